/*
 * Drives the DANFE print component with a recording report engine in place of the real one, so
 * that each test can inspect the settings the component hands over. The fixture registers a
 * factory whose engines write to one state it owns; a test sets version, XML and parameters,
 * starts a report call and reads the last record. Failing jobs are checked by their exception, and
 * by whether the engine was reached at all. The last test stands outside the fixture and registers
 * the installed engines itself, clearing them at its end.
 */
#include <gtest/gtest.h>

#include "DanfeTestUtil.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "rtl/Exception.h"

namespace krv::test {
namespace {

// The report engine stands apart from the component; this one records each call with the print
// settings it received, and fails when asked to.
struct TRelatorio {
  std::string Chamada;
  TkrvPrintSettings Settings;
};
// Lives in the fixture rather than in the engine, because the factory builds engines on demand and
// the test must still read the calls once an engine is gone.
struct TEstadoMotor {
  std::vector<TRelatorio> Chamadas;
  bool Falhar = false;
};

class TMotorGravador : public TkrvReportEngine {
public:
  explicit TMotorGravador(TEstadoMotor& aEstado) : FEstado(aEstado) {}
  void PrintReport() override { Gravar("Print"); }
  void PreviewReport() override { Gravar("Preview"); }
  void EditReport() override { Gravar("Edit"); }
  void ExportReport() override { Gravar("Export"); }

private:
  void Gravar(const char* aChamada) {
    // Recorded before the throw below, so a call that fails still shows up: the failure test finds
    // "Preview" as the last call.
    FEstado.Chamadas.push_back({aChamada, PrintSettings()});
    // A plain standard exception, not the component's own type, so the tests can see that the
    // component turns it into EkrvException with the same message.
    if (FEstado.Falhar) throw std::runtime_error("falha do motor");
  }
  TEstadoMotor& FEstado;
};

class DanfeImpressao : public ::testing::Test {
protected:
  void SetUp() override {
    // The factory is shared by the whole process and this lambda holds the fixture's address, so
    // the previous one is kept and must be put back before the fixture dies.
    FAnterior = SetReportEngineFactory([this] { return std::make_unique<TMotorGravador>(Motor); });
    // The recorder doesn't read the templates; they exist because the component refuses a template
    // file it cannot find.
    for (const char* modelo : {"retrato.rtm", "paisagem.rtm", "cce.rtm"}) rtl::WriteTextFile(Dir / modelo, "{}");
  }
  void TearDown() override { SetReportEngineFactory(std::move(FAnterior)); }

  // Parameters naming this test's templates, followed by aExtra.
  std::string Params(const std::string& aExtra = "") const {
    // Each parameter is a Name=value line ending in CRLF. The fixed part closes with one, so
    // aExtra starts on a fresh line and must end its own lines likewise.
    return "ModeloRetrato=" + (Dir / "retrato.rtm") + "\r\nModeloPaisagem=" + (Dir / "paisagem.rtm") +
           "\r\nArquivoRtm=" + (Dir / "cce.rtm") + "\r\nSalvarComo=" + (Dir / "saida.pdf") + "\r\n" + aExtra;
  }
  std::string Data(const std::string& aNome) const { return SourceDir() + "tests/danfe/data/" + aNome; }
  // Needs at least one recorded call. The reference can dangle after the next call, since the
  // vector may grow; copy the settings when they must outlast it.
  const TRelatorio& Ultima() const { return Motor.Chamadas.back(); }
  // The dataset names of the JSON handed to the engine.
  std::vector<std::string> DataSetsEnviados() const {
    // Lists the top level alone: the items sit inside the record of Dados and don't appear here.
    std::vector<std::string> nomes;
    for (const auto& d : LerJson(Ultima().Settings.DataJson)) nomes.push_back(d["Name"]);
    return nomes;
  }

  TempDir Dir;
  TEstadoMotor Motor;

private:
  TkrvReportEngineFactory FAnterior;
};

TEST_F(DanfeImpressao, KindAndTemplateOfTheDocument) {
  const std::string nfe = FixtureA();
  const std::string paisagem = rtl::StringReplace(nfe, "<tpImp>1</tpImp>", "<tpImp>2</tpImp>");
  const std::string semTpImp = rtl::StringReplace(nfe, "<tpImp>1</tpImp>", "");
  rtl::WriteTextFile(Dir / "paisagem.xml", paisagem);
  const std::string cce = rtl::ReadTextFile(Data("cce.xml"));
  // Each row pairs a document with the template and the data it must select. The same cancellation
  // XML, for example, gives NumProtCancelamento by default, but the note's CodBarraDadosNFe once
  // ImprimirTarjaCancelada=1 asks for the stamp.
  const struct {
    const char* Caso;
    std::string Xml;
    std::string Extra;
    const char* Modelo;
    const char* Campo;  // a field only that kind's data has
  } casos[] = {
      {"NF-e retrato", nfe, "", "retrato.rtm", "CodBarraDadosNFe"},
      {"NF-e paisagem", paisagem, "", "paisagem.rtm", "CodBarraDadosNFe"},
      {"NF-e sem tpImp", semTpImp, "ValidarRegrasNegocio=0\r\n", "retrato.rtm", "CodBarraDadosNFe"},
      {"NF-e paisagem por nome de arquivo", Dir / "paisagem.xml", "", "paisagem.rtm", "CodBarraDadosNFe"},
      {"CC-e mesmo com resNFe", rtl::StringReplace(cce, "</eventos>", "<resNFe/></eventos>"), "", "cce.rtm",
       "xCorrecao"},
      {"CC-e por nome de arquivo", Data("cce.xml"), "", "cce.rtm", "xCorrecao"},
      {"cancelamento", rtl::ReadTextFile(Data("cancelamento.xml")), "", "retrato.rtm", "NumProtCancelamento"},
      {"cancelamento com tarja", rtl::ReadTextFile(Data("cancelamento.xml")),
       "ImprimirTarjaCancelada=1\r\nValidarRegrasNegocio=0\r\n", "retrato.rtm", "CodBarraDadosNFe"},
      {"resumo em maiúsculas", rtl::StringReplace(rtl::ReadTextFile(Data("resumos.xml")), "resNFe", "RESNFE"),
       "", "retrato.rtm", "cSitNFe"},
  };
  // One component serves all rows, so a kind or orientation left over from the row before would
  // show up as a wrong template.
  TkrvNFeDanfeImpressao danfe;
  danfe.SetVersao(vm60);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    danfe.SetXML(caso.Xml);
    danfe.SetParams(Params(caso.Extra));
    danfe.Exportar();
    EXPECT_EQ(Ultima().Chamada, "Export");
    EXPECT_EQ(Ultima().Settings.Template, Dir / caso.Modelo);
    // The settings carry the XML as the caller gave it: for the rows that pass a file name this is
    // the path, not the file's content.
    EXPECT_EQ(Ultima().Settings.Xml, caso.Xml);
    // A plain text search, which relies on Name being the first key of a field's object and on
    // JSON written without spaces.
    EXPECT_NE(Ultima().Settings.DataJson.find(std::string("{\"Name\":\"") + caso.Campo + "\""), std::string::npos);
  }
  // The line delimiter of the parameters reaches the correction text.
  danfe.SetXML(Data("cce.xml"));
  danfe.SetParams(Params("LineDelimiter=|\r\n"));
  danfe.Exportar();
  EXPECT_EQ(ValorJson(LerJson(Ultima().Settings.DataJson), "Dados[0]/xCorrecao"),
            "Peso bruto: 12,5 kg\r\nVolumes: 2 & caixas");
}

TEST_F(DanfeImpressao, DataSetsAreEmptiedAfterSuccessOnly) {
  TkrvNFeDanfeImpressao danfe;
  danfe.SetVersao(vm60);
  danfe.SetXML(FixtureA());
  danfe.SetParams(Params());
  danfe.Imprimir();
  // The record was taken during the call, so it still shows the full data although the component's
  // datasets are empty by now.
  EXPECT_EQ(DataSetsEnviados(), (std::vector<std::string>{"Dados"}));
  EXPECT_EQ(NumRegistros(LerJson(Ultima().Settings.DataJson), "Dados[0]/DadosItens"), 2u);
  TkrvNFeDanfeDadosBase& dados = *danfe.Dados();
  for (std::size_t i = 0; i < kDanfeDataSetCount; ++i)
    if (table::TTable* d = dados.DataSet(static_cast<TDanfeDataSet>(i))) {
      EXPECT_EQ(d->RecordCount(), 0) << d->Name();
    }

  Motor.Falhar = true;
  try {
    // Runs without setting the XML again: the data is filled anew from the XML kept since the
    // first job, hence the one record left in Dados after the failure.
    danfe.Visualizar();
    FAIL() << "no failure";
  } catch (const EkrvException& e) {
    // The catch would also accept a derived class; comparing the name pins the exact type.
    EXPECT_STREQ(e.ClassName(), "EkrvException");
    EXPECT_EQ(e.Message(), "falha do motor");
  }
  EXPECT_EQ(Ultima().Chamada, "Preview");
  EXPECT_EQ(dados.DataSet(TDanfeDataSet::Dados)->RecordCount(), 1);
}

TEST_F(DanfeImpressao, FailuresBeforeTheReport) {
  const struct {
    const char* Caso;
    bool Versao;
    std::string Xml;
    std::string Params;
    std::string Mensagem;  // empty: the message names the value
  } casos[] = {
      {"sem versão", false, FixtureA(), Params(), "Versão do Manual não definida para a impressão."},
      {"XML vazio", true, "", Params(), "XML para impressão da Danfe está vazio."},
      {"sem parâmetros", true, FixtureA(), "", "Arquivo RTM não definido."},
      {"modelo ausente", true, FixtureA(), "ModeloRetrato=" + (Dir / "nada.rtm") + "\r\n",
       "Arquivo RTM \"" + (Dir / "nada.rtm") + "\" não encontrado."},
      {"versão desconhecida", false, FixtureA(), "VersaoManual=9.9\r\n" + Params(), ""},
      {"booleano inválido", true, FixtureA(), Params("ImprimirVolume=sim\r\n"), "'sim' is not a valid boolean value"},
      {"inteiro inválido", true, FixtureA(), Params("QtdeCopias=dois\r\n"), "'dois' is not a valid integer value"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    // A new component for each row, since a version set by an earlier row would hide the missing
    // one.
    TkrvNFeDanfeImpressao danfe;
    if (caso.Versao) danfe.SetVersao(vm60);
    danfe.SetXML(caso.Xml);
    danfe.SetParams(caso.Params);
    try {
      danfe.Exportar();
      FAIL() << "no failure";
    } catch (const EkrvException& e) {
      EXPECT_STREQ(e.ClassName(), "EkrvException");
      if (caso.Mensagem.empty()) {
        EXPECT_NE(e.Message().find("9.9"), std::string::npos);
      } else {
        EXPECT_EQ(e.Message(), caso.Mensagem);
      }
    }
  }
  // No row got as far as a report call on the engine.
  EXPECT_TRUE(Motor.Chamadas.empty());
}

TEST_F(DanfeImpressao, ParametersReachTheirTargets) {
  TkrvNFeDanfeImpressao danfe;
  // Deliberately differs from the VersaoManual=6.0 below, so that reading vm60 afterwards proves
  // the parameter won.
  danfe.SetVersao(vm50a);
  danfe.SetXML(FixtureA());
  rtl::WriteTextFile(Dir / "logo.png", "png");
  danfe.SetParams(Params("VersaoManual=6.0\r\nQtdeCopias=3\r\nFormatoExportacao=2\r\nImprimirFrenteVerso=vertical\r\n"
                         "Impressora=Fila1\r\nLogotipoEmitente=" + (Dir / "logo.png") + "\r\n"));
  danfe.Imprimir();
  EXPECT_EQ(danfe.Versao(), vm60);
  TkrvPrintSettings ps = Ultima().Settings;
  EXPECT_EQ(ps.Copies, 3);
  EXPECT_EQ(ps.ExportFormat, 2);
  EXPECT_EQ(ps.Duplex, 1);
  EXPECT_EQ(ps.Printer, "Fila1");
  EXPECT_EQ(ps.Logo, Dir / "logo.png");
  EXPECT_EQ(ps.SaveAs, Dir / "saida.pdf");

  // The next job keeps its copies, but not the HTML format, the printer nor a logo that is gone.
  danfe.SetParams(Params("FormatoExportacao=1\r\nImprimirFrenteVerso=DESABILITADO\r\nLogotipoEmitente=" +
                         (Dir / "sem-logo.png") + "\r\n"));
  danfe.Exportar();
  ps = Ultima().Settings;
  EXPECT_EQ(ps.Copies, 3);
  EXPECT_EQ(ps.ExportFormat, 1);
  EXPECT_EQ(ps.Duplex, 0);
  EXPECT_EQ(ps.Printer, "");
  EXPECT_EQ(ps.Logo, "");

  // An export whose parameters name no target fails instead of writing over the last one.
  danfe.SetParams("ModeloRetrato=" + (Dir / "retrato.rtm") + "\r\n");
  EXPECT_EQ(MessageOf<EkrvException>([&] { danfe.Exportar(); }),
            "Arquivo de destino da exportação não informado (SalvarComo).");
  // Printing needs no target file, so the same parameters that stopped the export are enough here.
  danfe.Imprimir();
  EXPECT_EQ(Ultima().Chamada, "Print");
}

// A stamp is asked for by "1" alone; other truths of the boolean keys do not count.
TEST_F(DanfeImpressao, StampParameters) {
  // Every value also goes to ImprimirVolume, which takes them all without an error, so "-1" and
  // "TrUe" pass as booleans there and still leave the stamp off.
  const struct {
    const char* Valor;
    bool Tarja;
  } casos[] = {{"-1", false}, {"0", false}, {"1", true}, {"TrUe", false}, {"false", false}, {"", false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Valor);
    TkrvNFeDanfeImpressao danfe;
    danfe.SetVersao(vm60);
    danfe.SetXML(FixtureA());
    danfe.SetParams(Params(std::string("ImprimirVolume=") + caso.Valor + "\r\nImprimirTarjaCancelada=" + caso.Valor +
                           "\r\n"));
    // Applies the parameters without starting a report.
    danfe.CarregarParametros();
    EXPECT_EQ(danfe.Dados()->ImprimirTarjaCancelada(), caso.Tarja);
  }
}

TEST_F(DanfeImpressao, VersionReplacesThePrintData) {
  TkrvNFeDanfeImpressao danfe;
  danfe.SetVersao(vm60);
  // Settings made on the print data are lost when the version changes: the 10 set here reads 68
  // afterwards. Set the version first, and fetch Dados() again after changing it.
  danfe.Dados()->SetInfCplMaxCol(10);
  danfe.SetVersao(vm50a);
  EXPECT_EQ(danfe.Dados()->VersaoManual(), vm50a);
  EXPECT_EQ(danfe.Dados()->InfCplMaxCol(), 68);
}

TEST(DanfeInstalacao, EnginesCreateThePrintComponent) {
  InstalarDanfe();
  auto danfe = TkrvNFeDanfe::Create();
  EXPECT_NE(dynamic_cast<TkrvNFeDanfeImpressao*>(danfe.get()), nullptr);
  EXPECT_NE(dynamic_cast<TkrvNFeDanfeDados30*>(CreateNFeDanfeDados30().get()), nullptr);
  // The PDF engine comes with it.
  TempDir dir;
  rtl::WriteTextFile(dir / "retrato.rtm", "{}");
  danfe->SetVersao(vm60);
  danfe->SetXML(FixtureA());
  danfe->SetParams("ModeloRetrato=" + (dir / "retrato.rtm") + "\r\nSalvarComo=" + (dir / "a.pdf") + "\r\n");
  danfe->Exportar();
  // A PDF file opens with this five-byte signature, which shows that a real engine wrote the file.
  EXPECT_EQ(rtl::ReadBinaryFile(dir / "a.pdf").substr(0, 5), "%PDF-");
  // The factories are global, so they are cleared for the tests that follow; the check below also
  // depends on the missing report engine.
  SetNFeDanfeFactory(nullptr);
  SetNFeDanfeDados30Factory(nullptr);
  SetReportEngineFactory(nullptr);
  // Without an engine every report call says so, in the component's failure.
  TkrvNFeDanfeImpressao semMotor;
  semMotor.SetVersao(vm60);
  semMotor.SetXML(FixtureA());
  semMotor.SetParams("ModeloRetrato=" + (dir / "retrato.rtm") + "\r\nSalvarComo=" + (dir / "b.pdf") + "\r\n");
  EXPECT_EQ(MessageOf<EkrvException>([&] { semMotor.Exportar(); }),
            "O motor de relatórios não está disponível nesta instalação: não é possível imprimir, visualizar, "
            "editar nem exportar o documento.");
}

}  // namespace
}  // namespace krv::test
