// The contingency coclasses on the native side: the engines the bridge creates for them, the members their
// interfaces add, and the inherited members acting on those engines (configuration sections, version
// refusal, folders, log hook).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "engine/krvNFeDPEC.h"
#include "engine/krvNFeSCAN.h"
#include "ocx/native/krvEngineSession.h"
#include "com/SessionCalls.h"
#include "support/FakeServices.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv::ocx {
namespace {

constexpr std::int32_t kSerie = 1610743808;
constexpr std::int32_t kTpEmis = 1610743810;

using test::TSamePaths;

TBridgeValue Text(const std::string& aText) { return TBridgeValue::OfText(aText); }
TBridgeValue Int(std::int32_t aValue) { return TBridgeValue::OfInt(aValue); }

// A session as the bridge opens it for the coclass, over the engine it creates.
class Contingencia : public ::testing::Test, protected test::TSessionCalls {
protected:
  void Open(TEngineKind aKind) {
    const TBridgeStatus status = CreateEngineSession(aKind, std::make_shared<TSamePaths>(), FSession);
    ASSERT_TRUE(status.Ok()) << status.Message;
  }
  TkrvCustomNFe& Engine() { return *static_cast<TkrvEngineSession&>(*FSession).Engine(); }

  TEngineSession& Session() override { return *FSession; }
  // The message a failing call leaves; "<no failure>" when it succeeds.
  std::string Failure(std::int32_t aId, std::vector<TBridgeValue> aArgs) {
    TBridgeValue result;
    const TBridgeStatus status = Call(aId, std::move(aArgs), result);
    if (status.Ok()) return "<no failure>";
    EXPECT_EQ(status.Code, kResultUnexpected);
    return status.Message;
  }

  test::TempDir FTemp;
  std::unique_ptr<TEngineSession> FSession;
};

TEST_F(Contingencia, TheScanObjectCarriesTheScanSettingsOfItsEngine) {
  Open(TEngineKind::ekNFeSCAN);
  auto& scan = dynamic_cast<TkrvNFeSCAN&>(Engine());
  EXPECT_EQ(Get(kSerie).Text, "900");
  EXPECT_EQ(Get(kTpEmis).Text, "3");
  PutOk(kSerie, Text("901"));
  PutOk(kTpEmis, Text("6"));
  EXPECT_EQ(scan.Serie(), "901");
  EXPECT_EQ(scan.TpEmis(), "6");
  EXPECT_EQ(Get(kSerie).Text, "901");
  EXPECT_EQ(Get(kTpEmis).Text, "6");

  // The inherited members act on the same engine, with its refusals.
  EXPECT_EQ(Get(717).Text, "5.0");
  for (const char* refused : {"5.0a", "6.0"}) {
    TBridgeStatus status = FSession->Put(717, Text(refused));
    EXPECT_EQ(status.Message,
              "O Modo SCAN não suporta a versão 3.10 ou 4.00 da NF-e (vm50a ou vm60). Deve-se utilizar a vm50 ou "
              "utilizar o modo SVC.")
        << refused;
    EXPECT_EQ(Get(717).Text, "5.0");
  }
  EXPECT_EQ(CallOk(377, {Text("MG")}).Int, 31);
  // The SCAN rewrite before signing checks the series range (after the certificate).
  PutOk(924, Text(test::TestPki().ClientP12));
  PutOk(925, Text(test::TestPki().Password));
  PutOk(kSerie, Text("800"));
  EXPECT_EQ(Failure(215, {Text("<NFe><infNFe Id=\"NFe" + std::string(44, '3') + "\"><ide/></infNFe></NFe>")}),
            "A Faixa de Séries a ser utilizada pelo SCAN é 900 até 999");
}

TEST_F(Contingencia, TheScanObjectKeepsItsLastLogs) {
  Open(TEngineKind::ekNFeSCAN);
  PutOk(111, Text(FTemp / "Log/"));
  Engine().GravarLog("<retCancNFe/>", "can", "35123", "");
  EXPECT_NE(Get(383).Text.find("-can.xml"), std::string::npos) << Get(383).Text;
}

// Each contingency object reads and writes its own section of a file that holds them all.
TEST_F(Contingencia, EachObjectsConfigurationLivesInItsOwnSection) {
  const std::string ini = FTemp / "nfe.ini";
  rtl::WriteTextFile(ini, "[NFE]\nUF=PR\nSerie=1\n[SCAN]\nUF=RS\nSerie=950\nTpEmis=7\n[DPEC]\nUF=MG\n");
  const struct {
    TEngineKind Kind;
    std::int32_t LoadConfig;
    const char* Section;
    const char* UF;
  } objects[] = {
      {TEngineKind::ekNFeSCAN, 234, "SCAN", "RS"},
      {TEngineKind::ekNFeDPEC, 202, "DPEC", "MG"},
  };
  for (const auto& object : objects) {
    SCOPED_TRACE(object.Section);
    Open(object.Kind);
    CallOk(object.LoadConfig, {Text(ini)});
    EXPECT_EQ(Get(107).Text, object.Section);
    EXPECT_EQ(Get(701).Text, object.UF);

    PutOk(702, Text("12345678000195"));
    const std::string saved = FTemp / (std::string(object.Section) + ".ini");
    CallOk(909, {Text(saved)});
    rtl::TIniFile file(saved);
    EXPECT_EQ(file.ReadString(object.Section, "CNPJ", ""), "12345678000195");
    EXPECT_EQ(file.ReadString("NFE", "CNPJ", "<none>"), "<none>");
  }
  Open(TEngineKind::ekNFeSCAN);
  CallOk(234, {Text(ini)});
  EXPECT_EQ(Get(kSerie).Text, "950");
  EXPECT_EQ(Get(kTpEmis).Text, "7");
}

TEST_F(Contingencia, TheDpecObjectBuildsTheDeclarationOfABatch) {
  Open(TEngineKind::ekNFeDPEC);
  EXPECT_EQ(Get(719).Int, 2);  // the DPEC engine prints two copies
  PutOk(702, Text("12345678000195"));
  PutOk(701, Text("SP"));
  EXPECT_EQ(CallOk(614, {Text("")}).Text,
            "<infDPEC Id=\"DPEC12345678000195\"><ideDec><cUF>35</cUF><tpAmb>2</tpAmb><verProc>1.0</verProc>"
            "<CNPJ>12345678000195</CNPJ><IE></IE></ideDec></infDPEC>");

  const auto nfe = [](const std::string& aChave, const std::string& aDest, const std::string& aIE) {
    return "<NFe><infNFe Id=\"NFe" + aChave + "\"><emit><IE>" + aIE + "</IE></emit><dest>" + aDest +
           "<UF>RJ</UF></dest><total><ICMSTot><vICMS>1.80</vICMS><vST>0.00</vST><vNF>10.00</vNF></ICMSTot></total>"
           "</infNFe></NFe>";
  };
  const std::string k1(44, '1'), k2(44, '2');
  const std::string declaracao =
      CallOk(614, {Text(nfe(k1, "<CNPJ>99999999000191</CNPJ>", "111") + nfe(k2, "<CPF>12345678909</CPF>", "222"))})
          .Text;
  EXPECT_NE(declaracao.find("<resNFe><chNFe>" + k1 + "</chNFe><CNPJ>99999999000191</CNPJ><UF>RJ</UF>"),
            std::string::npos)
      << declaracao;
  EXPECT_NE(declaracao.find("<resNFe><chNFe>" + k2 + "</chNFe><CPF>12345678909</CPF><UF>RJ</UF>"), std::string::npos);
  EXPECT_NE(declaracao.find("<IE>222</IE>"), std::string::npos);
}

// Kinds outside the query's two are no failure: nothing is queried (a query would fail here, for want of
// a certificate and a server).
TEST_F(Contingencia, TheDpecQueryOfAnotherKindAnswersEmpty) {
  Open(TEngineKind::ekNFeDPEC);
  for (const std::int32_t kind : {2, -1}) {
    const TBridgeValue result = CallOk(204, {Int(kind), Text("35999999999999999999999999999999999999999999")});
    EXPECT_EQ(result.Kind, TBridgeValue::TKind::vkText) << kind;
    EXPECT_EQ(result.Text, "") << kind;
  }
  EXPECT_TRUE(rtl::ListFiles(rtl::ModuleDir() + "Log/", "*dpec.xml").empty());
}

// The DANFE members hand their arguments in order to the DPEC engine's own operations, which check the
// registration and its time first.
TEST_F(Contingencia, TheDpecDanfeMembersReachTheDpecOperations) {
  Open(TEngineKind::ekNFeDPEC);
  const std::string protocolo = "Número de Protocolo do DPEC não foi informado";
  const std::string dataHora = "Data Hora do DPEC não foi informado";
  const struct {
    std::int32_t Id;
    std::vector<TBridgeValue> Args;
    std::string Message;
  } cases[] = {
      {722, {Text("<NFe/>"), Text(""), Text("2010-05-10T10:00:00"), Text("")}, protocolo},
      {722, {Text("<NFe/>"), Text("135100000000001"), Text(""), Text("")}, dataHora},
      {723, {Text("<NFe/>"), Text(""), Text("2010-05-10T10:00:00"), Text(""), Text("impressora")}, protocolo},
      {723, {Text("<NFe/>"), Text("135100000000001"), Text(""), Text(""), Text("impressora")}, dataHora},
      {724, {Text("<NFe/>"), Text(""), Text("2010-05-10T10:00:00"), Text("")}, protocolo},
      {725, {Text("<NFe/>"), Text(""), Text("2010-05-10T10:00:00"), Text(""), Int(1), Text("x.pdf")}, protocolo},
      {725, {Text("<NFe/>"), Text("135100000000001"), Text(""), Text(""), Int(1), Text("x.pdf")}, dataHora},
  };
  for (const auto& c : cases) EXPECT_EQ(Failure(c.Id, c.Args), c.Message) << c.Id;
}

// On success each DANFE member answers an empty text, having handed the batch, the registration, its time,
// the template and its own argument to the DPEC operation (the DANFE component records what it got).
TEST_F(Contingencia, TheDpecDanfeMembersHandTheirArgumentsInOrderAndAnswerEmpty) {
  test::FakeDanfeState danfe;
  const test::ScopedFakeDanfe fake(danfe);
  const std::string modelos = FTemp / "Templates/vm50/DPEC/Danfe/";
  ASSERT_TRUE(rtl::ForceDirectories(modelos));
  for (const char* modelo : {"Retrato.rtm", "Paisagem.rtm", "RetratoCanc.rtm", "resumo.rtm"})
    rtl::WriteTextFile(modelos + modelo, "rtm");
  Open(TEngineKind::ekNFeDPEC);

  const std::string nota = "<NFe><infNFe Id=\"NFe" + std::string(44, '3') + "\"/></NFe>";
  const std::string registro = "351100000000001", hora = "2010-05-10T10:00:00";
  const struct {
    std::int32_t Id;
    std::vector<TBridgeValue> Args;
    const char* Operacao;
  } cases[] = {
      {723, {Text(nota), Text(registro), Text(hora), Text("meu.rtm"), Text("HP")}, "Imprimir"},
      {722, {Text(nota), Text(registro), Text(hora), Text("meu.rtm")}, "Visualizar"},
      {724, {Text(nota), Text(registro), Text(hora), Text("meu.rtm")}, "Editar"},
      {725, {Text(nota), Text(registro), Text(hora), Text("meu.rtm"), Int(1), Text(FTemp / "d.pdf")}, "Exportar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Operacao);
    const TBridgeValue result = CallOk(c.Id, c.Args);
    EXPECT_EQ(result.Kind, TBridgeValue::TKind::vkText);
    EXPECT_EQ(result.Text, "");
    ASSERT_FALSE(danfe.Operations.empty());
    const auto& op = danfe.Operations.back();
    EXPECT_EQ(op.Name, c.Operacao);
    EXPECT_EQ(op.XML, nota);
    EXPECT_EQ(op.Param("ProtocoloDPEC"), registro);
    EXPECT_EQ(op.Param("DataHoraDPEC"), hora);
  }
  ASSERT_EQ(danfe.Operations.size(), 4u);
  EXPECT_EQ(danfe.Operations[0].Param("Impressora"), "HP");
  EXPECT_EQ(danfe.Operations[1].Param("ModeloRetrato"), "meu.rtm");
  EXPECT_EQ(danfe.Operations[3].Param("SalvarComo"), FTemp / "d.pdf");
  EXPECT_EQ(danfe.Operations[3].Param("FormatoExportacao"), "1");
}

// Whichever interface reaches them, the folders are the DPEC engine's and the last cancellation log is the
// object's own field; the object hooks no log event, so no log changes that field.
TEST_F(Contingencia, TheDpecObjectKeepsItsFoldersAndHasNoLogHook) {
  Open(TEngineKind::ekNFeDPEC);
  PutOk(927, Text(FTemp / "LogErro/"));
  PutOk(928, Text(FTemp / "Temp/"));
  EXPECT_EQ(Engine().DiretorioLogErro(), FTemp / "LogErro/");
  EXPECT_EQ(Engine().DiretorioTemporario(), FTemp / "Temp/");
  EXPECT_EQ(Get(927).Text, FTemp / "LogErro/");
  EXPECT_EQ(Get(928).Text, FTemp / "Temp/");

  EXPECT_FALSE(Engine().OnLog());
  PutOk(929, Text("meu-ped-can.xml"));
  PutOk(111, Text(FTemp / "Log/"));
  Engine().GravarLog("<retCancNFe/>", "ped-can", "35123", "");
  EXPECT_EQ(Get(929).Text, "meu-ped-can.xml");
  TBridgeValue value;
  EXPECT_FALSE(FSession->Get(383, value).Ok());  // the last-log properties of IkrvQuelbix are not its members
}

// With the company's certificate: the declaration is signed from the shipped templates, and the query
// checks its parameter before anything is posted.
TEST_F(Contingencia, TheDpecObjectSignsAndChecksItsQueries) {
  const auto& pki = test::TestPki();
  Open(TEngineKind::ekNFeDPEC);
  PutOk(924, Text(pki.ClientP12));
  PutOk(925, Text(pki.Password));
  PutOk(101, Text(test::SourceDir() + "resources/Templates/"));
  PutOk(702, Text("12345678000195"));
  PutOk(701, Text("SP"));

  const std::string assinada = CallOk(201, {CallOk(614, {Text("")})}).Text;
  EXPECT_EQ(assinada.rfind("<envDPEC", 0), 0u) << assinada;
  EXPECT_NE(assinada.find("<infDPEC Id=\"DPEC12345678000195\">"), std::string::npos);
  EXPECT_NE(assinada.find("<Signature"), std::string::npos);

  EXPECT_EQ(Failure(204, {Int(0), Text(std::string(43, '1'))}), "A Chave da Nota deve possuir 44 dígitos.");
  EXPECT_EQ(Failure(204, {Int(1), Text(std::string(14, '1'))}), "O Registro de DPEC deve possuir 15 dígitos.");
  EXPECT_TRUE(rtl::ListFiles(rtl::ModuleDir() + "Log/", "*-ped-sit-dpec.xml").empty());
}

}  // namespace
}  // namespace krv::ocx
