// The DPEC contingency engine: the declaration of a batch built, signed, sent to the national service of
// the authority simulator and queried by key and by registration; its checks and failures; its folders
// and configuration section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/ContingenciaTestEnv.h"
#include "engine/krvNFeDPEC.h"
#include "support/FakeServices.h"
#include "support/TestPki.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Takes a DPEC engine through steps that build on one another: MontarDPEC turns a batch of NF-e
// into the declaration, AssinarDPEC wraps and signs it, EnviarDPEC posts it and returns the
// registration, and ConsultarDPEC finds that registration again. DPECTest works against the
// authority simulator and reads the log folder and the count of posted requests, which show how
// far a failing call got. DPECDanfeTest prints instead: a recording double takes the place of the
// DANFE component, and the operations and parameters it receives are what the tests compare.
class DPECTest : public ContingenciaTest {
protected:
  // NfeRecepcao is the address of the send and NfeConsulta that of the query; a later test
  // rewrites this file without one of them to provoke a failure. The CNPJ set here reappears in
  // the Id and in the ideDec of the declarations, independent of the notes in the batch.
  DPECTest() {
    Escrever(Arquivo("nfeServidoresHomDPEC.ini"),
             ServidoresAN({{"NfeRecepcao", "SCERecepcaoRFB"}, {"NfeConsulta", "SCEConsultaRFB"}}));
    ConfigurarNoSimulador(Dpec, "nfeServidoresHomDPEC.ini");
    Dpec.SetCNPJ("12345678000195");
    // The templates the product ships.
    Dpec.SetDiretorioTemplates(SourceDir() + "resources/Templates/");
  }

  // A batch of two NF-e: the first for a company, the second for a person, from different issuers' IE.
  static std::string Lote(int aNumero) {
    TNFe20Opcoes empresa;
    // The batch takes two consecutive numbers, aNumero and aNumero + 1, so the two notes have
    // different keys.
    empresa.Numero = aNumero;
    empresa.VNF = "21.00";
    TNFe20Opcoes pessoa;
    pessoa.Numero = aNumero + 1;
    pessoa.DestTag = "CPF";
    pessoa.DestDoc = "12345678909";
    // This IE is the one expected in the header of the declaration, which shows that the header
    // follows the last note of the batch and not the first.
    pessoa.IE = "220033445566";
    pessoa.VST = "1.50";
    return NFe20(empresa) + NFe20(pessoa);
  }
  // Steps by two because a batch uses two numbers: the first call gives 7002 for notes 7002 and
  // 7003, the next gives 7004. The counter is shared by the tests of the process, so their batches
  // do not overlap.
  static int NovoNumero() {
    static int numero = 7000;
    return numero += 2;
  }
  // The log files of a kind: "<identifier>-<kind>.xml", the identifier being a lot or a time stamp.
  std::vector<std::string> Logs(const std::string& aTipo) const {
    std::vector<std::string> logs;
    const std::string fim = "-" + aTipo + ".xml";
    // The mask alone is too wide: "*-sit-dpec.xml" also matches the request logs ending in
    // "-ped-sit-dpec.xml". Requiring digits before the suffix drops those, since their prefix
    // still ends in "-ped".
    for (const std::string& nome : rtl::ListFiles(Modulo() + "Log/", "*" + fim))
      if (rtl::IsDigits(nome.substr(0, nome.size() - fim.size()))) logs.push_back(nome);
    return logs;
  }

  TkrvNFeDPEC Dpec;
};

TEST_F(DPECTest, ADeclarationIsBuiltSignedSentAndQueried) {
  const int numero = NovoNumero();
  const std::string lote = Lote(numero);
  const std::string chave1 = ExtrairChaveNFe(lote);
  // The search starts at the end of the first note, so the first key found from there is that of
  // the second.
  const std::string chave2 = ExtrairChaveNFe(lote.substr(lote.find("</NFe>")));

  const std::string declaracao = Dpec.MontarDPEC(lote);
  // The whole text is compared, so the order of the elements counts too. The recipient's tag
  // follows the note, CNPJ for the company and CPF for the person, and a note with no ST value set
  // is declared with 0.00.
  EXPECT_EQ(declaracao,
            "<infDPEC Id=\"DPEC12345678000195\"><ideDec><cUF>35</cUF><tpAmb>2</tpAmb><verProc>1.0</verProc>"
            "<CNPJ>12345678000195</CNPJ><IE>220033445566</IE></ideDec>"
            "<resNFe><chNFe>" + chave1 + "</chNFe><CNPJ>99999999000191</CNPJ><UF>SP</UF><vNF>21.00</vNF>"
            "<vICMS>3.78</vICMS><vST>0.00</vST></resNFe>"
            "<resNFe><chNFe>" + chave2 + "</chNFe><CPF>12345678909</CPF><UF>SP</UF><vNF>21.00</vNF>"
            "<vICMS>3.78</vICMS><vST>1.50</vST></resNFe></infDPEC>");

  const std::string assinada = Dpec.AssinarDPEC(declaracao);
  // The envDPEC element with its namespace and version is added by the signing step; MontarDPEC
  // returns the bare infDPEC.
  EXPECT_THAT(assinada, StartsWith("<envDPEC xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><infDPEC"));
  std::string saida;
  // The signature is checked by xmlsec against the test CA, independently of the engine that made
  // it; its output is shown when the check fails.
  EXPECT_TRUE(XmlsecVerifies(assinada, "infDPEC", TestPki().CaCert, &saida)) << saida;

  // The second argument is the lot, and it becomes the identifier in the names of the send's log
  // files.
  const std::string retorno = Dpec.EnviarDPEC(assinada, "31");
  ASSERT_THAT(retorno, StartsWith("<retDPEC")) << retorno;  // the answer inside the result element
  EXPECT_THAT(retorno, HasSubstr("<cStat>124</cStat>"));
  const std::string registro = ObterValorTag("nRegDPEC", retorno);
  // Stops the test here because the queries below need the registration: ConsultarDPEC refuses one
  // that does not have 15 characters.
  ASSERT_EQ(registro.size(), 15u) << retorno;
  EXPECT_EQ(Logs("envdpec").size(), 1u);
  EXPECT_EQ(Logs("retdpec").size(), 1u);

  const std::string porRegistro = Dpec.ConsultarDPEC(pcRegDpec, registro);
  EXPECT_THAT(porRegistro, HasSubstr("<cStat>125</cStat>"));
  EXPECT_THAT(porRegistro, HasSubstr("<nRegDPEC>" + registro + "</nRegDPEC>"));
  // Asking by the second note's key gives the same registration, so one registration covers the
  // whole batch.
  const std::string porChave = Dpec.ConsultarDPEC(pcChaveNFe, chave2);
  EXPECT_THAT(porChave, HasSubstr("<cStat>125</cStat>"));
  EXPECT_THAT(porChave, HasSubstr("<nRegDPEC>" + registro + "</nRegDPEC>"));
  EXPECT_EQ(Logs("ped-sit-dpec").size(), 2u);  // no identifier: named by the time
  EXPECT_EQ(Logs("sit-dpec").size(), 2u);

  // A declaration changed after signing is refused by the authority.
  const std::string alterada = rtl::StringReplace(assinada, "<vST>1.50</vST>", "<vST>0.50</vST>");
  // Changing vST after signing breaks the digest over infDPEC. The refusal comes back as an
  // ordinary reply and not as an exception, so a caller has to read cStat.
  EXPECT_THAT(Dpec.EnviarDPEC(alterada, "32"), HasSubstr("<cStat>297</cStat>"));
}

TEST_F(DPECTest, AnEmptyBatchDeclaresNothing) {
  // With no note to read, IE stays empty and there is no resNFe, but the header is still complete
  // because its other values do not come from the batch. No exception is raised.
  EXPECT_EQ(Dpec.MontarDPEC(""),
            "<infDPEC Id=\"DPEC12345678000195\"><ideDec><cUF>35</cUF><tpAmb>2</tpAmb><verProc>1.0</verProc>"
            "<CNPJ>12345678000195</CNPJ><IE></IE></ideDec></infDPEC>");
}

TEST_F(DPECTest, TheQueryChecksItsParameterBeforeAnythingIsPosted) {
  // Taken before the bad parameters and compared after them: an equal count shows that the checks
  // run ahead of the post.
  const std::size_t antes = Sim().Requests().size();
  // The lengths 43 and 45 lie on both sides of the 44 a key needs, and 14 lies just under the 15
  // of a registration. The accented case has 44 characters but 45 bytes in UTF-8; a count of bytes
  // would give the length message instead of the one about accents.
  struct Caso {
    TParamConsDPEC Tipo;
    std::string Parametro;
    std::string Mensagem;
  } casos[] = {
      {pcChaveNFe, std::string(43, '1'), "A Chave da Nota deve possuir 44 dígitos."},
      {pcChaveNFe, std::string(45, '1'), "A Chave da Nota deve possuir 44 dígitos."},
      {pcRegDpec, std::string(14, '1'), "O Registro de DPEC deve possuir 15 dígitos."},
      // Characters, not bytes: 44 characters with an accented one.
      {pcChaveNFe, std::string(43, '1') + "é", "O Parâmetro não pode conter acentos: " + std::string(43, '1') + "é"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Parametro);
    EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { Dpec.ConsultarDPEC(c.Tipo, c.Parametro); }), c.Mensagem);
  }
  EXPECT_EQ(Sim().Requests().size(), antes);

  // Fifteen characters pass; an unknown registration is the authority's answer.
  EXPECT_THAT(Dpec.ConsultarDPEC(pcRegDpec, "359999999999999"), HasSubstr("<cStat>126</cStat>"));
  // A parameter is a value of the message: markup in it is escaped.
  EXPECT_THAT(Dpec.ConsultarDPEC(pcChaveNFe, std::string(43, '1') + "<"), HasSubstr("<cStat>127</cStat>"));
  // The length is checked on the raw value, 43 digits and "<" making 44 characters. Escaping comes
  // later and lengthens the text in the message to 47, which would fail the check if the order
  // were reversed.
  EXPECT_THAT(Sim().Requests().back(), HasSubstr("<chNFe>" + std::string(43, '1') + "&lt;</chNFe>"));
}

TEST_F(DPECTest, TheFailuresOfTheSendAndTheQueryAreTheirOwn) {
  // One signed declaration serves all the sends below; they differ only in configuration and lot.
  const std::string assinada = Dpec.AssinarDPEC(Dpec.MontarDPEC(Lote(NovoNumero())));

  // No address for the service: the request log stays, no reply log.
  Escrever(Arquivo("nfeServidoresHomDPEC.ini"), ServidoresAN({{"NfeConsulta", "SCEConsultaRFB?fault=http500"}}));
  // The servers file now has no NfeRecepcao entry, so the send fails for want of an address.
  EXPECT_EQ(MensagemDe<EkrvSoapException>([&] { Dpec.EnviarDPEC(assinada, "41"); }), "Erro ao enviar DPEC");
  EXPECT_EQ(Logs("envdpec").size(), 1u);
  EXPECT_TRUE(Logs("retdpec").empty());
  // The query does have an address, but it answers with HTTP 500. The exception type is the one of
  // the send, so only the message tells a caller which operation failed.
  EXPECT_EQ(MensagemDe<EkrvSoapException>([&] { Dpec.ConsultarDPEC(pcRegDpec, "359999999999999"); }),
            "Erro no envio do pacote de consulta DPEC");
  EXPECT_TRUE(Logs("sit-dpec").empty());

  // Without a servers file, or with one that is not there, there is no address either.
  for (const char* arquivo : {"", "faltando.ini"}) {
    Dpec.SetArquivoServidoresHom(arquivo);
    EXPECT_EQ(MensagemDe<EkrvSoapException>([&] { Dpec.EnviarDPEC(assinada, "41"); }), "Erro ao enviar DPEC") << arquivo;
    EXPECT_EQ(MensagemDe<EkrvSoapException>([&] { Dpec.ConsultarDPEC(pcRegDpec, "359999999999999"); }),
              "Erro no envio do pacote de consulta DPEC")
        << arquivo;
  }
  // Puts the valid name back, so that the next failure can only come from the schema check and not
  // from a missing address.
  Dpec.SetArquivoServidoresHom("nfeServidoresHomDPEC.ini");

  // With the schema check on, a declaration whose schema the folder lacks is not sent.
  Escrever(Arquivo("nfeServidoresHomDPEC.ini"), ServidoresAN({{"NfeRecepcao", "SCERecepcaoRFB"}}));
  // Counted again here because the failing query above did reach the simulator.
  const std::size_t antes = Sim().Requests().size();
  Dpec.SetDiretorioEsquemas(Modulo() + "Esquemas/");
  Dpec.SetValidarEsquemaAntesEnvio(true);
  EXPECT_THAT(MensagemDe<EkrvNFeSchemaValidationException>([&] { Dpec.EnviarDPEC(assinada, "42"); }),
              StartsWith("Validation Error "));
  EXPECT_EQ(Sim().Requests().size(), antes);
  // Still the single file of lot 41, whose repeated sends share one name. Lot 42 left no log, so
  // the schema check comes before the request is logged.
  EXPECT_EQ(Logs("envdpec").size(), 1u);

  // A text without Id cannot be signed.
  EXPECT_EQ(MensagemDe<EkrvSignatureException>([&] { Dpec.AssinarDPEC("<infDPEC><ideDec/></infDPEC>"); }),
            "Campo Id não encontrado para o DPEC");
}

TEST_F(DPECTest, ANewEnginePrintsTwoCopiesWithTheDPECPhraseFromItsOwnFolders) {
  // A local engine is used because the fixture's Dpec has already been configured, and the
  // defaults could not be seen on it.
  TkrvNFeDPEC dpec;
  EXPECT_FALSE(dpec.DiagnosticMode());
  EXPECT_EQ(dpec.VersaoManual(), vm50);
  EXPECT_EQ(dpec.DanfeSettings().QtdeCopias(), 2);
  EXPECT_EQ(dpec.DanfeSettings().FraseContingencia(),
            "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil");

  dpec.SetDiretorioTemplates(Modulo() + "Templates/");
  dpec.SetDiretorioEsquemas(Modulo() + "Esquemas/");
  // The setter takes the base folder, while the getter returns it with the manual version and DPEC
  // appended. Feeding the getter's value back into the setter would therefore not be neutral.
  EXPECT_EQ(dpec.DiretorioTemplates(), Modulo() + "Templates/vm50/DPEC/");
  EXPECT_EQ(dpec.GetDiretorioTemplatesUF(), Modulo() + "Templates/vm50/DPEC/");
  EXPECT_EQ(dpec.DiretorioEsquemas(), Modulo() + "Esquemas/vm50/DPEC/");
  // A folder that does not exist is named as a folder by the lookup that fails.
  EXPECT_EQ(MensagemDe<EkrvTemplateNotFoundException>([&] { dpec.LoadTemplate("assinar_dpec.xml"); }),
            "Arquivo de template não encontrado: " + Modulo() + "Templates/vm50/DPEC/assinar_dpec.xml");
}

TEST_F(DPECTest, ItsConfigurationLivesInTheSectionDPEC) {
  // Set before the load so that the empty logo expected below proves that LoadConfig overwrites
  // the setting even when the section has no such key.
  Dpec.DanfeSettings().SetLogotipoEmitente("logo.bmp");
  const std::string ini = Arquivo("dpec.ini");
  // The other sections hold competing values: UF=PR or one of their logos showing up below would
  // mean that the wrong section was read.
  Escrever(ini, "[DPEC]\r\nUF=RS\r\n[NFE]\r\nUF=PR\r\nLogotipoEmitente=outro.bmp\r\n[DANFE]\r\nLogotipoEmitente=danfe.bmp\r\n");
  // Whatever section the caller names, after the load the engine is back on DPEC.
  Dpec.SetSectionINI("NFE");
  Dpec.LoadConfig(ini);
  EXPECT_EQ(Dpec.SectionINI(), "DPEC");
  EXPECT_EQ(Dpec.UF(), "RS");
  EXPECT_EQ(Dpec.DanfeSettings().LogotipoEmitente(), "");  // the section has no logo
  EXPECT_THAT(Dpec.ArquivoServidoresHom(), HasSubstr("nfeServidoresHomDPEC.ini"));
  EXPECT_THAT(Dpec.ArquivoServidoresProd(), HasSubstr("nfeServidoresProdDPEC.ini"));

  Dpec.DanfeSettings().SetLogotipoEmitente("empresa.bmp");
  Dpec.SaveConfig(Arquivo("salva.ini"));
  // Reads the saved file with a separate ini reader, so the result does not depend on LoadConfig.
  rtl::TMemIniFile salva(Arquivo("salva.ini"));
  EXPECT_EQ(salva.ReadString("DPEC", "LogotipoEmitente", ""), "empresa.bmp");
  EXPECT_EQ(salva.ReadString("DPEC", "ArquivoServidoresHom", ""), "nfeServidoresHomDPEC.ini");
  EXPECT_FALSE(salva.ValueExists("DPEC", "MaxSizeLoteEnvio"));  // no NF-e settings
  // Usage is not counted, even in diagnostic mode without a software house.
  Escrever(ini, "[DPEC]\r\nLogotipoEmitente=novo.bmp\r\nDiagnosticMode=1\r\n");
  Dpec.LoadConfig(ini);
  EXPECT_EQ(Dpec.DanfeSettings().LogotipoEmitente(), "novo.bmp");
  EXPECT_TRUE(Dpec.DiagnosticMode());
  // No expectation follows: the step passes when the save ends without an exception.
  Dpec.SaveConfig(Arquivo("salva.ini"));
}

// The DANFE of NF-e declared by DPEC, through the DANFE component's interface (a recording double here).
class DPECDanfeTest : public EngineTest {
protected:
  DPECDanfeTest() {
    // The template files must be in place before an operation runs, because the engine looks them
    // up while it puts the print parameters together and gives up when one cannot be found.
    Dpec.SetDiretorioTemplates(Modulo() + "Templates/");
    for (const char* modelo : {"Retrato.rtm", "Paisagem.rtm", "RetratoCanc.rtm", "resumo.rtm"})
      Escrever(Pasta() + modelo, "rtm");
  }
  std::string Pasta() const { return Modulo() + "Templates/vm50/DPEC/Danfe/"; }
  // Needs at least one recorded operation, as back() on an empty container is undefined. The
  // result refers into Estado and is not a copy.
  const FakeDanfeState::Operation& Ultima() const { return Estado.Operations.back(); }

  // The order of these members matters: Fake refers to Estado, so Estado is built first and
  // destroyed last, and Dpec is gone before the double is removed.
  FakeDanfeState Estado;
  ScopedFakeDanfe Fake{Estado};
  TkrvNFeDPEC Dpec;
  const std::string Nota = NFe20();
};

TEST_F(DPECDanfeTest, EachOperationPrintsTheDeclaredNFeWithItsRegistration) {
  struct Caso {
    const char* Operacao;
    std::function<void()> Chamada;
    // Null means that the operation does not hand on the template it was given, and the
    // Retrato.rtm of the settings is expected.
    const char* Modelo;  // "ModeloRetrato" the operation hands on
  } casos[] = {
      {"Imprimir", [&] { Dpec.ImprimirDanfe(Nota, "351100000000001", "2010-05-10T10:00:00", "meu.rtm", "HP"); },
       nullptr},
      {"Visualizar", [&] { Dpec.VisualizarDanfe(Nota, "351100000000001", "2010-05-10T10:00:00", "meu.rtm"); },
       "meu.rtm"},
      {"Editar", [&] { Dpec.EditarModeloDanfe(Nota, "351100000000001", "2010-05-10T10:00:00", "meu.rtm"); },
       "meu.rtm"},
      {"Exportar",
       [&] { Dpec.ExportarDanfe(Nota, "351100000000001", "2010-05-10T10:00:00", "meu.rtm", 1, Arquivo("d.pdf")); },
       "meu.rtm"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Operacao);
    c.Chamada();
    const FakeDanfeState::Operation& op = Ultima();
    EXPECT_EQ(op.Name, c.Operacao);
    EXPECT_EQ(op.XML, Nota);
    EXPECT_EQ(op.Param("ProtocoloDPEC"), "351100000000001");
    EXPECT_EQ(op.Param("DataHoraDPEC"), "2010-05-10T10:00:00");
    EXPECT_EQ(op.Param("QtdeCopias"), "2");
    EXPECT_EQ(op.Param("FraseContingencia"),
              "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil");
    // The print keeps the templates of the settings.
    EXPECT_EQ(op.Param("ModeloRetrato"), c.Modelo ? std::string(c.Modelo) : Pasta() + "Retrato.rtm");
  }
  // The first operation is the print, the only one of the four that is given a printer.
  EXPECT_EQ(Estado.Operations[0].Param("Impressora"), "HP");
  EXPECT_EQ(Ultima().Param("SalvarComo"), Arquivo("d.pdf"));
  EXPECT_EQ(Ultima().Param("FormatoExportacao"), "1");
  // Four operations but one creation: the engine keeps its component and uses it again.
  EXPECT_EQ(Estado.Created, 1);
}

TEST_F(DPECDanfeTest, AMissingRegistrationOrTimeFailsBeforeTheComponentIsUsed) {
  using TOperacao = std::function<void(const std::string&, const std::string&)>;
  const TOperacao operacoes[] = {
      [&](const std::string& p, const std::string& d) { Dpec.ImprimirDanfe(Nota, p, d, "", ""); },
      [&](const std::string& p, const std::string& d) { Dpec.VisualizarDanfe(Nota, p, d, ""); },
      [&](const std::string& p, const std::string& d) { Dpec.EditarModeloDanfe(Nota, p, d, ""); },
      [&](const std::string& p, const std::string& d) { Dpec.ExportarDanfe(Nota, p, d, "", 1, ""); },
  };
  // Each operation runs once without the registration and once without the time, with the other
  // value present, so each message can be tied to its cause.
  for (const TOperacao& op : operacoes) {
    EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { op("", "2010-05-10T10:00:00"); }),
              "Número de Protocolo do DPEC não foi informado");
    EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { op("351100000000001", ""); }), "Data Hora do DPEC não foi informado");
  }
  // Zero creations shows that the check comes before the component is even created, not merely
  // before it prints.
  EXPECT_EQ(Estado.Created, 0);
  EXPECT_TRUE(Estado.Operations.empty());
}

TEST_F(DPECDanfeTest, ThePreviewShowsTheZeroRegistrationAroundAWellFormedDocument) {
  Dpec.PreverDanfe("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Nota, "");
  const FakeDanfeState::Operation& op = Ultima();
  EXPECT_EQ(op.Name, "Visualizar");
  // The XML declaration is gone because it may stand only at the very start of a document; left
  // inside the root element it would make the text malformed.
  EXPECT_EQ(op.XML, "<root xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + Nota + "</root>");
  // A preview has no registration yet, so zeros in the full 15-digit form fill its place.
  EXPECT_EQ(op.Param("ProtocoloDPEC"), "000000000000000");
  EXPECT_EQ(op.Param("DataHoraDPEC"), "0000-00-00T00:00:00");
}

TEST_F(DPECDanfeTest, ThePrintParametersFollowTheirOrderAndFindTheirTemplates) {
  Dpec.DanfeSettings().SetModeloPaisagem("meu.rtm");           // only in the template folder
  Dpec.DanfeSettings().SetModeloRetratoCancelamento("x.rtm");  // nowhere: its alternative
  Escrever(Pasta() + "meu.rtm", "rtm");
  Dpec.PreverDanfe(Nota, "");
  rtl::TStringList p;
  // The parameters arrive as lines of name=value, which the string list splits into Names and
  // Values.
  p.SetText(Ultima().Params);
  const std::vector<std::string> chaves = {
      "QtdeCopias", "Versao", "ModeloRetrato", "ModeloPaisagem", "ModeloRetratoCancelamento", "ModeloDanfeXmlResumo",
      "LogotipoEmitente", "FraseContingencia", "FraseHomologacao", "VersaoManual", "LineDelimiter", "InfCplMaxCol",
      "InfCplMaxRow", "InfCplQuebrarLinhaAut", "ImprimirVolume", "ImprimirDuplicata", "MensagemPartilhaAutomatica",
      "MensagemFCP", "ImprimirUnidadeTributada", "ModeloRTMCCe", "ImprimirObsCont", "ImprimirFrenteVerso",
      "ImprimirLocalRetiradaEntrega", "ConfigTextoRodapeEsq", "ConfigTextoRodapeDir", "MensagemIcmsDesonerado",
      "EmailEmitente", "ImprimirVlrTotalDanfeSimplificado", "MensagemIcmsMonofasico", "ExibirAcrescimoEDesconto",
      "ProtocoloDPEC", "DataHoraDPEC"};
  // Must hold before the loop, which uses the positions of the expected list as indexes into the
  // received one. The two DPEC values come after the general settings.
  ASSERT_EQ(static_cast<std::size_t>(p.Count()), chaves.size());
  for (std::size_t i = 0; i < chaves.size(); ++i) EXPECT_EQ(p.Names(static_cast<int>(i)), chaves[i]);
  EXPECT_EQ(p.Values("Versao"), "5.0");
  // Three ways to a full path: a file under its default name, a bare name found in the template
  // folder, and for "x.rtm", found nowhere, the standard cancellation template.
  EXPECT_EQ(p.Values("ModeloRetrato"), Pasta() + "Retrato.rtm");
  EXPECT_EQ(p.Values("ModeloPaisagem"), Pasta() + "meu.rtm");
  EXPECT_EQ(p.Values("ModeloRetratoCancelamento"), Pasta() + "RetratoCanc.rtm");

  // A template found nowhere stops the operation before the component is used.
  Dpec.DanfeSettings().SetModeloRetrato("nenhum.rtm");
  // The standard template has to go as well, or it would stand in for "nenhum.rtm" as it did for
  // "x.rtm" and nothing would fail.
  rtl::DeleteFile(Pasta() + "Retrato.rtm");
  const std::size_t antes = Estado.Operations.size();
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { Dpec.PreverDanfe(Nota, ""); }),
            "Arquivo de Modelo Retrato não encontrado: \"nenhum.rtm\"");
  EXPECT_EQ(Estado.Operations.size(), antes);
}
}  // namespace
}  // namespace krv::test
