// The SCAN contingency engine: NF-e issued through the national environment of the older manual, on the
// authority simulator; the rewrite of each NF-e to the SCAN series, emission type and key; the manual
// versions it refuses; its configuration section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "engine/ContingenciaTestEnv.h"
#include "engine/krvNFeSCAN.h"
#include "support/TestPki.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kNfe = "http://www.portalfiscal.inf.br/nfe";

std::string Envelope(const std::string& aServico) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/"
         "soap-envelope\"><soap12:Header><nfeCabecMsg xmlns=\"" + kNfe + "/wsdl/" + aServico +
         "\"><cUF>%s</cUF><versaoDados>2.00</versaoDados></nfeCabecMsg></soap12:Header><soap12:Body><nfeDadosMsg "
         "xmlns=\"" + kNfe + "/wsdl/" + aServico + "\">%s</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

// The part of the NF-e between <ide> and </ide>.
std::string Ide(const std::string& aNFe) { return ObterValorTag("ide", aNFe); }

class SCANTest : public ContingenciaTest {
protected:
  SCANTest() {
    // The older manual's messages are the issuer's template files, in the national folder.
    const std::string pasta = Modulo() + "Templates/vm50/AN/";
    Escrever(pasta + "assinar_nota.xml", "<NFe xmlns=\"" + kNfe + "\">%s%s</NFe>");
    Escrever(pasta + "pedido_enviarnota.xml",
             "<enviNFe xmlns=\"" + kNfe + "\" versao=\"2.00\"><idLote>%s</idLote>%s%s</enviNFe>");
    Escrever(pasta + "pedido_enviarnfe.soap", Envelope("NfeRecepcao2"));
    Escrever(pasta + "pedido_consultarecibo.xml",
             "<consReciNFe xmlns=\"" + kNfe + "\" versao=\"2.00\"><tpAmb>%s</tpAmb><nRec>%s</nRec></consReciNFe>");
    Escrever(pasta + "pedido_consultarecibo.soap", Envelope("NfeRetRecepcao2"));
    Escrever(pasta + "pedido_status.xml", "<consStatServ xmlns=\"" + kNfe +
                                              "\" versao=\"2.00\"><tpAmb>%s</tpAmb><cUF>%s</cUF><xServ>STATUS</xServ>"
                                              "</consStatServ>");
    Escrever(pasta + "pedido_status.soap", Envelope("NfeStatusServico2"));
    Escrever(pasta + "pedido_consultanf.xml", "<consSitNFe xmlns=\"" + kNfe +
                                                  "\" versao=\"2.01\"><tpAmb>%s</tpAmb><xServ>CONSULTAR</xServ>"
                                                  "<chNFe>%s</chNFe></consSitNFe>");
    Escrever(pasta + "pedido_consultanf.soap", Envelope("NfeConsulta2"));
    Escrever(pasta + "envioxml_dest.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"2.00\" xmlns=\"" +
                                              kNfe + "\">%s<protNFe versao=\"2.00\">%s</protNFe></nfeProc>");
    Escrever(Arquivo("nfeServidoresHomSCAN.ini"),
             ServidoresAN({{"NfeRecepcao2", "NfeRecepcao2"},
                           {"NfeRetRecepcao2", "NfeRetRecepcao2"},
                           {"NfeStatusServico2", "NfeStatusServico2"},
                           {"NfeConsulta2", "NfeConsulta2"}}));
    EsquemasVm50();
    ConfigurarNoSimulador(Scan, "nfeServidoresHomSCAN.ini");
    Scan.SetCNPJ("12345678000195");
    Scan.SetDiretorioTemplates(Modulo() + "Templates/");
  }

  static int NovoNumero() {
    static int numero = 5000;
    return ++numero;
  }

  TkrvNFeSCAN Scan;
};

// The whole road: the NF-e rewritten and signed, sent to the national SCAN service, its receipt queried
// and its distribution file built; the simulator checks every message against the layout 2.00 schemas
// and the signature, so a malformed rewrite or a signature over the old key is refused there.
TEST_F(SCANTest, AnNFeIssuedInSCANIsRewrittenSignedAuthorisedAndDistributed) {
  TNFe20Opcoes o;
  o.Numero = NovoNumero();
  const std::string assinada = Scan.AssinarNota(NFe20(o));

  // Series 900 and emission type 3 in the NF-e's own ide; the referenced paper NF keeps its series.
  const std::string ide = Ide(assinada);
  EXPECT_EQ(ObterValorTag("serie", ide), "900");
  EXPECT_EQ(ObterValorTag("tpEmis", ide), "3");
  EXPECT_EQ(ObterValorTag("serie", ObterValorTag("refNF", ide)), "1");
  // The key of the new series and emission type, computed here from its parts.
  const std::string corpo = "35" + Emissao20().substr(2, 2) + Emissao20().substr(5, 2) + "12345678000195" "55" "900" +
                            std::string(9 - std::to_string(o.Numero).size(), '0') + std::to_string(o.Numero) + "3" +
                            ObterValorTag("cNF", ide);
  const std::string chave = corpo + Modulo11(corpo, 9, false);
  EXPECT_EQ(ExtrairChaveNFe(assinada), chave);
  EXPECT_EQ(ObterValorTag("cDV", ide), chave.substr(43));
  std::string saida;
  EXPECT_TRUE(XmlsecVerifies(assinada, "infNFe", TestPki().CaCert, &saida)) << saida;

  const std::string envio = Scan.EnviarNF("71", assinada, false);
  ASSERT_THAT(envio, HasSubstr("<cStat>103</cStat>")) << envio;
  const std::string recibo = ObterNumeroRecibo(envio);
  const std::string consulta = Scan.ConsultarRecibo(recibo);
  ASSERT_THAT(consulta, HasSubstr("<cStat>104</cStat>")) << consulta;
  EXPECT_THAT(consulta, HasSubstr("<chNFe>" + chave + "</chNFe>"));
  EXPECT_THAT(consulta, HasSubstr("<cStat>100</cStat>"));

  const std::string arquivo = Modulo() + "XmlDestinatario/" + chave + "-nfe.xml";
  ASSERT_TRUE(rtl::FileExists(arquivo));
  EXPECT_TRUE(XmllintValidates(Texto(arquivo), SchemasDir() + "PL_006u/procNFe_v2.00.xsd", &saida)) << saida;
  EXPECT_TRUE(XmlsecVerifies(Texto(arquivo), "infNFe", TestPki().CaCert, &saida)) << saida;

  // The national environment knows it by its new key.
  const std::string situacao = Scan.ConsultarNF(chave);
  EXPECT_THAT(situacao, HasSubstr("<retConsSitNFe xmlns=\"" + kNfe + "\" versao=\"2.01\">"));
  EXPECT_THAT(situacao, HasSubstr("<cStat>100</cStat>"));
}

TEST_F(SCANTest, TheNationalStatusServiceAnswersInLayout200) {
  const std::string status = Scan.StatusDoServico();
  EXPECT_THAT(status, HasSubstr("<retConsStatServ xmlns=\"" + kNfe + "\" versao=\"2.00\">"));
  EXPECT_THAT(status, HasSubstr("<cStat>107</cStat>"));
  EXPECT_THAT(status, HasSubstr("<cUF>35</cUF>"));
}

TEST_F(SCANTest, ANewEngineIssuesInSeries900WithEmissionType3ThroughTheNationalEnvironment) {
  TkrvNFeSCAN scan;
  EXPECT_EQ(scan.VersaoManual(), vm50);
  EXPECT_EQ(scan.Serie(), "900");
  EXPECT_EQ(scan.TpEmis(), "3");
  EXPECT_FALSE(scan.DiagnosticMode());

  Scan.AtualizarNFeData();
  EXPECT_EQ(Scan.NFeData().UF, "AN");
  EXPECT_EQ(Scan.ConfiguracaoEventos().UFWS, "AN");
  EXPECT_EQ(Scan.ConfiguracaoEventos().UF, "SP");
  EXPECT_EQ(Scan.GetDiretorioTemplatesUF(), Modulo() + "Templates/vm50/AN/");
}

TEST_F(SCANTest, RefusesTheLayoutsItCannotIssueAndKeepsItsVersion) {
  const char* kRecusa =
      "O Modo SCAN não suporta a versão 3.10 ou 4.00 da NF-e (vm50a ou vm60). Deve-se utilizar a vm50 ou utilizar o "
      "modo SVC.";
  for (TVersaoManual versao : {vm50a, vm60}) {
    SCOPED_TRACE(VersaoManualParaTexto(versao));
    EXPECT_EQ(MensagemDe<EkrvNFeVersaoManualException>([&] { Scan.SetVersaoManual(versao); }), kRecusa);
    EXPECT_EQ(Scan.VersaoManual(), vm50);
  }
  Scan.SetVersaoManual(vm40);
  EXPECT_EQ(Scan.VersaoManual(), vm40);
  EXPECT_EQ(MensagemDe<EkrvNFeVersaoManualException>([&] { Scan.SetVersaoManual(vm60); }), kRecusa);
  EXPECT_EQ(Scan.VersaoManual(), vm40);
}

// The versions whose key has no emission type: refused before anything is signed, never sent with a key
// the authority cannot take.
TEST_F(SCANTest, TheOlderKeyWithoutEmissionTypeFailsClearly) {
  for (TVersaoManual versao : {vm202a, vm30}) {
    SCOPED_TRACE(VersaoManualParaTexto(versao));
    Scan.SetVersaoManual(versao);
    std::string nota = NFe20();
    const std::string original = nota;
    EXPECT_EQ(MensagemDe<EkrvNFeVersaoManualException>([&] { Scan.PrepararNotaParaAssinatura(nota); }),
              "O Modo SCAN não gera a chave de acesso das versões 2.0.2a e 3.0 do manual (chave sem tipo de "
              "emissão). Deve-se utilizar a vm40 ou a vm50.");
    EXPECT_EQ(nota, original);
  }
}

TEST_F(SCANTest, TheSeriesMustLieBetween900And999) {
  const char* kFaixa = "A Faixa de Séries a ser utilizada pelo SCAN é 900 até 999";
  struct Caso {
    const char* Serie;
    const char* Mensagem;  // nullptr: accepted
  } casos[] = {
      {"899", kFaixa},
      {"900", nullptr},
      {"999", nullptr},
      {"1000", kFaixa},
      {"", "Obrigatório informar a Série para emissão em contingência SCAN (900 a 999)"},
      {"abc", "'abc' is not a valid integer value"},
      {" 900", "' 900' is not a valid integer value"},
      {"900abc", "'900abc' is not a valid integer value"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Serie);
    Scan.SetSerie(c.Serie);
    std::string nota = NFe20();
    if (!c.Mensagem) {
      EXPECT_NO_THROW(Scan.PrepararNotaParaAssinatura(nota));
      EXPECT_EQ(ObterValorTag("serie", Ide(nota)), c.Serie);
    } else {
      EXPECT_EQ(MensagemDe<rtl::Exception>([&] { Scan.PrepararNotaParaAssinatura(nota); }), c.Mensagem);
    }
  }
  std::string vazia;
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { Scan.PrepararNotaParaAssinatura(vazia); }),
            "Obrigatório informar o XML que será tratado");
}

TEST_F(SCANTest, TheRewriteTakesItsEmissionTypeAndRefusesANoteWithoutKey) {
  Scan.SetTpEmis("");
  std::string nota = NFe20();
  Scan.PrepararNotaParaAssinatura(nota);
  EXPECT_EQ(Scan.TpEmis(), "3");  // for good
  EXPECT_EQ(ObterValorTag("tpEmis", nota), "3");
  EXPECT_THAT(nota, HasSubstr("<NFe xmlns=\"" + kNfe + "\"><NFe"));  // then the inherited preparation

  // An Id written after versao, or none at all: the key is read from the attribute, or the note refused.
  std::string depois = rtl::StringReplace(NFe20(), "<infNFe Id=\"NFe", "<infNFe versao=\"2.00\" Id=\"NFe");
  depois = rtl::StringReplace(depois, "\" versao=\"2.00\">", "\">");
  Scan.PrepararNotaParaAssinatura(depois);
  EXPECT_EQ(ObterValorTag("cDV", depois), ExtrairChaveNFe(depois).substr(43));
  EXPECT_EQ(ExtrairChaveNFe(depois).substr(22, 3), "900");
  std::string semId = rtl::StringReplace(NFe20(), "Id=\"NFe", "Ref=\"NFe");
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { Scan.PrepararNotaParaAssinatura(semId); }),
            "Chave de acesso não encontrada no Id do infNFe (NFe seguido de 44 dígitos)");
}

TEST_F(SCANTest, ItsConfigurationLivesInTheSectionSCAN) {
  const std::string ini = Arquivo("scan.ini");
  Escrever(ini, "[SCAN]\r\nUF=RS\r\nSerie=901\r\nTpEmis=3\r\n[NFE]\r\nUF=PR\r\nSerie=955\r\n");
  Scan.SetSectionINI("NFE");
  Scan.LoadConfig(ini);
  EXPECT_EQ(Scan.SectionINI(), "SCAN");
  EXPECT_EQ(Scan.UF(), "RS");
  EXPECT_EQ(Scan.Serie(), "901");
  EXPECT_THAT(Scan.ArquivoServidoresHom(), HasSubstr("nfeServidoresHomSCAN.ini"));
  EXPECT_THAT(Scan.ArquivoServidoresProd(), HasSubstr("nfeServidoresProdSCAN.ini"));

  Scan.SetSerie("950");
  Scan.SetTpEmis("3");
  Scan.SetSectionINI("OUTRA");
  Scan.SaveConfig(Arquivo("salva.ini"));
  rtl::TMemIniFile salva(Arquivo("salva.ini"));
  EXPECT_EQ(salva.ReadString("SCAN", "Serie", ""), "950");
  EXPECT_EQ(salva.ReadString("SCAN", "TpEmis", ""), "3");
  EXPECT_EQ(salva.ReadString("SCAN", "ArquivoServidoresHom", ""), "nfeServidoresHomSCAN.ini");
  EXPECT_FALSE(salva.SectionExists("OUTRA"));

  // A load that fails leaves the SCAN settings as they were.
  Escrever(ini, "[SCAN]\r\nSerie=960\r\nVersaoManual=9.9\r\n");
  EXPECT_THROW(Scan.LoadConfig(ini), rtl::Exception);
  EXPECT_EQ(Scan.Serie(), "950");
}

TEST_F(SCANTest, TheFailuresOfTheNationalServicesCarryTheirMessages) {
  TNFe20Opcoes o;
  o.Numero = NovoNumero();
  const std::string assinada = Scan.AssinarNota(NFe20(o));
  // No address for the service in the national section.
  Escrever(Arquivo("nfeServidoresHomSCAN.ini"), ServidoresAN({{"NfeRetRecepcao2", "NfeRetRecepcao2"}}));
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { Scan.EnviarNF("72", assinada, false); }),
            "Erro ao enviar NF-e: Servidor para NfeRecepcao2 não definido no arquivo: " +
                Arquivo("nfeServidoresHomSCAN.ini"));
  // A message outside the layout 2.00 schema is refused by the authority, and the reply comes back.
  Escrever(Arquivo("nfeServidoresHomSCAN.ini"), ServidoresAN({{"NfeRecepcao2", "NfeRecepcao2"}}));
  const std::string foraDoSchema = rtl::StringReplace(assinada, "<indPag>0</indPag>", "<indPag>7</indPag>");
  EXPECT_THAT(Scan.EnviarNF("73", foraDoSchema, false), HasSubstr("<cStat>225</cStat>"));
  // A note that fails the contingency check is not signed.
  std::string semJustificativa = rtl::StringReplace(NFe20(o), "<xJust>SEFAZ DE ORIGEM FORA DO AR</xJust>", "");
  semJustificativa = rtl::StringReplace(semJustificativa, "<dhCont>" + Emissao20() + "</dhCont>", "");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { Scan.AssinarNota(semJustificativa); }),
            "557 - Rejeição: A Justificativa de entrada em contingência deve ser informada");
}

}  // namespace
}  // namespace krv::test
