// The batch conversions through the converter facade: what the engine hands the converter, the telemetry
// names by layout kind, the schema-package check, and the converter the engine installs itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/DateTime.h"
#include "rtl/IniFile.h"
#include "datasets/krvNFeDataSets.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvTelemetria.h"
#include "rules/krvNFeConverter.h"
#include "support/TestEnv.h"

namespace krv::test {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What the engine asked of its converter.
struct TPedidoConversao {
  // The directories are those in force when the conversion was called, so a setter called too late
  // shows up as an empty or old value here.
  std::string Operacao, Texto, Versao, DiretorioTemplates, DiretorioLogErro;
  TLayoutConvKind Layout = lkTXTDic;
  TVersaoEsquema Esquema = pl_005a;
  bool Exportacao = false;
};

// Stands in for the real converter: it converts nothing and appends each request to a list owned
// by the fixture, so the requests can still be read after the engine has dropped the converter.
class TConversorGravador : public TkrvNFeConverter {
public:
  TConversorGravador(std::vector<TPedidoConversao>& aPedidos, bool aFalhar) : FPedidos(aPedidos), FFalhar(aFalhar) {}
  // The two setters only hold their values; the conversion methods copy them into the request,
  // which is how the tests see that the engine set them first.
  void SetDiretorioTemplates(const std::string& aValue) override { FTemplates = aValue; }
  void SetDiretorioLogErro(const std::string& aValue) override { FLogErro = aValue; }
  std::string ConvertToXml(const std::string& aArqTxt, const std::string& Versao, TLayoutConvKind aLayotConv,
                           TVersaoEsquema aVersaoEsquema, bool aExportacao) override {
    // The values follow the field order of TPedidoConversao. The first five are all strings, so
    // swapping two of them would still compile and record the wrong thing.
    FPedidos.push_back({"ConvertToXml", aArqTxt, Versao, FTemplates, FLogErro, aLayotConv, aVersaoEsquema, aExportacao});
    return "<NFe/>";
  }
  std::unique_ptr<TkrvNFeDataSets> ConvertXmlToDataSet(const std::string& aXML, const std::string& Versao,
                                                       TVersaoEsquema aVersaoEsquema, bool aExportacao) override {
    // The reverse conversion has no layout kind, so lkTXTDic only fills the field and tells
    // nothing about the call.
    FPedidos.push_back({"ConvertXmlToDataSet", aXML, Versao, FTemplates, FLogErro, lkTXTDic, aVersaoEsquema, aExportacao});
    // The request is recorded before the throw, so a failing conversion still leaves its entry in
    // the list.
    if (FFalhar) throw EkrvNFEConvertDateException("Data inválida: 31/02/2024", "");
    return std::make_unique<TkrvNFeDataSets>();
  }

private:
  std::vector<TPedidoConversao>& FPedidos;
  bool FFalhar;
  std::string FTemplates, FLogErro;
};

class ConversoesTest : public EngineTest {
protected:
  // Replaces the process-wide factory and keeps the previous one for the destructor. The lambda
  // holds this fixture's address, so it must not stay installed after the test. Call it once per
  // test: a second call would save the recorder's own factory as the one to restore.
  void InstalarConversor(bool aFalhar = false) {
    FAnterior = SetNFeConverterFactory(
        [this, aFalhar] { return std::unique_ptr<TkrvNFeConverter>(std::make_unique<TConversorGravador>(FPedidos, aFalhar)); });
    FInstalado = true;
  }
  ~ConversoesTest() override {
    // The flag, not FAnterior, tells whether there is something to restore: a test that never
    // installed the recorder must leave the engine's own factory alone, and FAnterior is empty
    // then.
    if (FInstalado) SetNFeConverterFactory(FAnterior);
  }
  // Gives the counter as the text stored in the file of the current period, or an empty string
  // when the key was never counted; hence the tests compare with "1" and not with a number.
  std::string Contagem(const std::string& aChave) const {
    const rtl::TMemIniFile ini(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
    return ini.ReadString("DIAGNOSTIC", aChave, "");
  }
  // Turns the telemetry on for a test that reads counters. The log folder set here has to match
  // the one Contagem reads below the module folder.
  static void Contar(TkrvNFe& aNFe) {
    aNFe.SetDiagnosticMode(true);
    aNFe.SetCnpjSoftwareHouse("11222333000181");
    aNFe.SetDiretorioLog("Log\\");
  }

  // Belongs to the fixture because the recorder keeps a reference to it; the engines are locals of
  // the test bodies and are gone before it is destroyed.
  std::vector<TPedidoConversao> FPedidos;

private:
  TkrvNFeConverterFactory FAnterior;
  bool FInstalado = false;
};

TEST_F(ConversoesTest, ABatchReachesTheConverterWithTheLayoutVersionOfTheManual) {
  InstalarConversor();
  // Each row pairs a manual with a schema package it accepts and the layout version the converter
  // must be given, for example vm50a with pl_008i2 and 3.10.
  struct {
    TVersaoManual Manual;
    TVersaoEsquema Esquema;
    const char* Versao;
  } casos[] = {{vm60, pl_010b, "4.00"}, {vm50a, pl_008i2, "3.10"}};
  for (const auto& c : casos) {
    // Emptied for each row, so that the size check below proves one conversion per call.
    FPedidos.clear();
    TkrvNFe nfe;
    nfe.SetDiagnosticMode(false);
    nfe.SetVersaoManual(c.Manual);
    nfe.SetDiretorioTemplates("Modelos\\");
    EXPECT_EQ(nfe.ConverterLoteParaXml("lote.tx2", lkTXTDataSet, c.Esquema, true), "<NFe/>");
    ASSERT_EQ(FPedidos.size(), 1u);
    const TPedidoConversao& p = FPedidos[0];
    EXPECT_EQ(p.Texto, "lote.tx2");
    EXPECT_EQ(p.Versao, c.Versao);
    EXPECT_EQ(p.Layout, lkTXTDataSet);
    EXPECT_EQ(p.Esquema, c.Esquema);
    EXPECT_TRUE(p.Exportacao);
    // Compared with the engine's getter because the engine may store the folder in another form
    // than the one set; the check for "Modelos" rules out two empty values passing as equal.
    EXPECT_EQ(p.DiretorioTemplates, nfe.DiretorioTemplates());
    EXPECT_THAT(p.DiretorioTemplates, HasSubstr("Modelos"));
    EXPECT_EQ(p.DiretorioLogErro, nfe.DiretorioLogErro());
  }
}

TEST_F(ConversoesTest, EachLayoutKindIsCountedUnderItsOwnName) {
  InstalarConversor();
  TkrvNFe nfe;
  Contar(nfe);
  // Each kind is converted once, so each counter must be exactly 1; two kinds sharing a name would
  // leave a 2 and a missing counter.
  for (TLayoutConvKind k : {lkTXTDic, lkTXTDataSet, lkTXTRec, lkTXTJson}) nfe.ConverterLoteParaXml("x", k, pl_010b, false);
  for (const char* nome : {"ConverterLoteParaXml_DIC", "ConverterLoteParaXml_TX2", "ConverterLoteParaXml_REC",
                           "ConverterLoteParaXml_JSON"})
    EXPECT_EQ(Contagem(nome), "1") << nome;
}

TEST_F(ConversoesTest, APackageOfAnotherManualIsRefusedBeforeTheConverter) {
  InstalarConversor();
  TkrvNFe nfe;
  Contar(nfe);
  nfe.SetVersaoManual(vm50a);
  // pl_010b does not belong to vm50a. The message lists the packages that manual accepts, and the
  // empty request list shows that the check ran before any conversion.
  EXPECT_EQ(MensagemDe<EkrvNFeVersaoEsquemaException>([&] { nfe.ConverterLoteParaXml("x", lkTXTRec, pl_010b, false); }),
            "Versão esquema não condiz com a versão manual definida, utilize ( pl_008a, pl_008b, pl_008c, pl_008d, "
            "pl_008e, pl_008f, pl_008g, pl_008h, pl_008i, pl_008i1, pl_008i2 ).");
  EXPECT_TRUE(FPedidos.empty());
  // A failure is counted under the operation's name, a dot and the exception class.
  EXPECT_EQ(Contagem("ConverterLoteParaXml_REC.EkrvNFeVersaoEsquemaException"), "1");
}

// No test factory: the engine's own converter, which reads the dictionary of its template folder.
TEST_F(ConversoesTest, TheEngineConvertsThroughTheConverterItInstalls) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  // REC batches and NF-e XML are read with the same dictionary.
  EXPECT_THAT(MensagemDe<EkrvTemplateNotFoundException>([&] { nfe.ConverterLoteParaXml("x", lkTXTRec, pl_010b, false); }),
              AllOf(StartsWith("Arquivo de template do conversor não encontrado: "), EndsWith("Conversor/NFeDataSets.xml")));
  // The reverse wraps the same cause in EkrvNFeDataSetException behind a prefix of its own, while
  // the batch conversion lets the template exception through.
  EXPECT_THAT(MensagemDe<EkrvNFeDataSetException>([&] { nfe.ConverteXmlParaDataSet("<NFe/>", pl_010b); }),
              AllOf(StartsWith("Ocorreu um erro durante a conversão do XML com a seguinte mensagem: Arquivo de template do "
                               "conversor não encontrado: "),
                    EndsWith("Conversor/NFeDataSets.xml")));
  // A TX2 batch reaches the dictionary below the engine's template folder.
  EXPECT_THAT(MensagemDe<EkrvTemplateNotFoundException>(
                  [&] { nfe.ConverterLoteParaXml("INCLUIR\r\nSALVAR\r\n", lkTXTDataSet, pl_010b, false); }),
              AllOf(StartsWith("Arquivo de template do conversor não encontrado: " + Modulo() + "Templates/vm60/"),
                    EndsWith("Conversor/NFeDataSets.xml")));
}

TEST_F(ConversoesTest, TheReverseDetectsThePackageAndReadsAFile) {
  InstalarConversor();
  const std::string nfe400 = rtl::ReadTextFile(SamplesDir() + "nfe_layout4_com_prot.xml");
  // Pedido is the package asked for and Recebido the one the converter must get. With pl_006s the
  // version attribute decides, whatever its letter case: 4.00 gives pl_010b, 3.10 gives pl_008i2
  // and 2.00 keeps pl_006s. In the last row pl_009 is kept although the same sample is passed.
  struct {
    std::string Xml;
    TVersaoEsquema Pedido, Recebido;
  } casos[] = {
      {nfe400, pl_006s, pl_010b},
      {"<NFe><infNFe VERSAO=\"3.10\"/></NFe>", pl_006s, pl_008i2},
      {"<NFe><infNFe versao=\"2.00\"/></NFe>", pl_006s, pl_006s},
      {nfe400, pl_009, pl_009},
  };
  // One engine serves all the rows, so a package detected for one document must not carry over to
  // the next.
  TkrvNFe motor;
  motor.SetDiagnosticMode(false);
  for (const auto& c : casos) {
    FPedidos.clear();
    EXPECT_NE(motor.ConverteXmlParaDataSet(c.Xml, c.Pedido), nullptr);
    ASSERT_EQ(FPedidos.size(), 1u);
    EXPECT_EQ(FPedidos[0].Esquema, c.Recebido);
    // The reverse passes no layout version, unlike the batch conversion, where it follows the
    // manual.
    EXPECT_EQ(FPedidos[0].Versao, "");
    EXPECT_FALSE(FPedidos[0].Exportacao);
    EXPECT_EQ(FPedidos[0].DiretorioTemplates, motor.DiretorioTemplates());
    EXPECT_EQ(FPedidos[0].DiretorioLogErro, motor.DiretorioLogErro());
  }
  // A file name: the converter gets its text.
  FPedidos.clear();
  Escrever(Arquivo("nota.xml"), nfe400);
  // The argument is now a path, and detection has to work on the text read from it: pl_006s still
  // becomes pl_010b.
  motor.ConverteXmlParaDataSet(Arquivo("nota.xml"), pl_006s);
  ASSERT_EQ(FPedidos.size(), 1u);
  EXPECT_EQ(FPedidos[0].Texto, nfe400);
  EXPECT_EQ(FPedidos[0].Esquema, pl_010b);
}

TEST_F(ConversoesTest, AFailureOfTheReverseCarriesItsCause) {
  // With true, the recorder throws a date exception from the reverse conversion.
  InstalarConversor(true);
  TkrvNFe nfe;
  Contar(nfe);
  EXPECT_EQ(MensagemDe<EkrvNFeDataSetException>([&] { nfe.ConverteXmlParaDataSet("<NFe/>", pl_010b); }),
            "Ocorreu um erro durante a conversão do XML com a seguinte mensagem: Data inválida: 31/02/2024");
  // The counter is spelt ConverterXmlParaDataSet, with an r that the method called above does not
  // have; whoever reads the telemetry depends on this spelling.
  EXPECT_EQ(Contagem("ConverterXmlParaDataSet.EkrvNFeDataSetException"), "1");
}

}  // namespace
}  // namespace krv::test
