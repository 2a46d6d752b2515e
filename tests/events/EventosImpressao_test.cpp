// The correction letter's print operations as the DANFE component receives them, its e-mail to the loopback
// SMTP server over TLS, and the CC-e template.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "common/krvNFeData.h"
#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "support/FakeServices.h"
#include "support/LoopbackServers.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

using nlohmann::json;

// The distribution file of a CC-e whose answer carries aCStat.
std::string ProcCCe(const std::string& aCStat) {
  // One namespace on the root covers both the event and its answer, neither of which declares one.
  // The event is unsigned, and texts for different codes differ in cStat alone, so the code
  // decides the outcome in the tests below.
  return std::string("<procEventoNFe xmlns=\"") + test::kNFeNs + "\" versao=\"1.00\"><evento versao=\"1.00\">" +
         test::InfEventoDe("110110", 1) + "</evento>" + test::RetEventoDe(aCStat, "110110", 1) + "</procEventoNFe>";
}

std::string Base64(const std::string& aBytes) {
  // EVP_EncodeBlock writes four characters for each started group of three bytes and then a
  // terminating NUL, which the extra 1 makes room for. Its return value leaves the NUL out, so the
  // resize drops it: 4 bytes reserve 9 characters and return 8. An empty input gives an empty
  // string.
  std::string out(4 * ((aBytes.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                      reinterpret_cast<const unsigned char*>(aBytes.data()),
                                                      static_cast<int>(aBytes.size()))));
  return out;
}

class EventosImpressaoTest : public ::testing::Test {
protected:
  EventosImpressaoTest() {
    // These four settings are the common lines the print test expects, in the same order, so the
    // two have to change together.
    eventos.ImpressaoCCeSettings()->SetQtdeCopias(2);
    eventos.ImpressaoCCeSettings()->SetModeloRTM("modelos\\cce.rtm");
    eventos.ImpressaoCCeSettings()->SetLogotipoEmitente("logo.bmp");
    eventos.ImpressaoCCeSettings()->SetLineDelimiter("|");
    rtl::WriteTextFile(dir / "cce.xml", ProcCCe("135"));
  }

  // The parameters the component was handed, as name=value lines.
  std::vector<std::string> Linhas(std::size_t aOperacao) const {
    // Splits the recorded parameter text into lines and keeps their order. The index is checked by
    // at, so asking for an operation that never took place throws instead of reading past the end.
    rtl::TStringList l;
    l.SetText(danfe.Operations.at(aOperacao).Params);
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
  }

  test::TempDir dir;
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvEmailSettings email;
  test::FakeDanfeState danfe;
  test::FakeNFeDanfe componente{danfe};
  // Declared last because it is built from the addresses of the members above and the folder's
  // path; it is also destroyed first, before anything it points to.
  TkrvNFeEventos eventos{&tarn, &utils, &email, &componente, dir.Path()};
};

TEST_F(EventosImpressaoTest, PrintOperationsHandTheLetterAndRebuiltParametersToTheDanfe) {
  const std::vector<std::string> comuns = {"QtdeCopias=2", "ArquivoRtm=modelos\\cce.rtm", "LogotipoEmitente=logo.bmp",
                                           "LineDelimiter=|"};
  eventos.ImprimirCCe(ProcCCe("135"), "Impressora Fiscal");
  eventos.VisualizarCCe(dir / "cce.xml");  // a path reaches the component as it is
  eventos.ExportarCCe(ProcCCe("136"), dir / "cce.pdf");
  eventos.EditarModeloCCe(ProcCCe("135"));

  ASSERT_EQ(danfe.Operations.size(), 4u);
  // Each operation adds its own line to the common ones. The preview comes after a print and the
  // edit after an export, yet neither may carry Impressora or SalvarComo: parameters left over
  // from the operation before would show up here.
  std::vector<std::string> impressao = comuns;
  impressao.push_back("Impressora=Impressora Fiscal");
  std::vector<std::string> exportacao = comuns;
  // The slash binds tighter than the plus, so the path is joined first and the prefix put before
  // it.
  exportacao.push_back("SalvarComo=" + dir / "cce.pdf");
  const struct {
    const char* Nome;
    std::string XML;
    std::vector<std::string> Params;
  } esperado[] = {{"Imprimir", ProcCCe("135"), impressao},
                  {"Visualizar", dir / "cce.xml", comuns},
                  {"Exportar", ProcCCe("136"), exportacao},
                  {"Editar", ProcCCe("135"), comuns}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(danfe.Operations[i].Name, esperado[i].Nome);
    EXPECT_EQ(danfe.Operations[i].XML, esperado[i].XML) << i;
    EXPECT_EQ(Linhas(i), esperado[i].Params) << i;
  }
  EXPECT_EQ(eventos.ImpressaoCCeSettings()->SalvarComo(), dir / "cce.pdf");
}

TEST_F(EventosImpressaoTest, ALetterTheAuthorityDidNotRegisterIsNeitherPrintedNorParameterised) {
  rtl::WriteTextFile(dir / "recusada.xml", ProcCCe("573"));
  const std::vector<std::function<void()>> operacoes = {
      [&] { eventos.ImprimirCCe(ProcCCe("573"), "Impressora"); },
      [&] { eventos.VisualizarCCe(dir / "recusada.xml"); },
      [&] { eventos.EditarModeloCCe("<procEventoNFe/>"); },
      [&] { eventos.ExportarCCe(ProcCCe("573"), dir / "cce.pdf"); },
  };
  for (const auto& operacao : operacoes)
    EXPECT_EQ(test::MessageOf<EkrvEventoCheckParams>(operacao), "A CCe não está Autorizada.");
  // The check must run before the parameters are built, otherwise the settings would hold lines
  // although nothing was printed.
  EXPECT_EQ(eventos.PrintSettings().Count(), 0);
  EXPECT_TRUE(danfe.Operations.empty());
  EXPECT_NE(rtl::ReadTextFile(dir / "nfeeventos_exception.log").find("A CCe não está Autorizada."),
            std::string::npos);
}

TEST_F(EventosImpressaoTest, WithoutATemplateTheLetterTakesTheOneBelowTheTemplateRoot) {
  rtl::ForceDirectories(dir / "Templates/vm60");
  const std::string padrao = "ArquivoRtm=" + dir / "Templates/" + "cce\\Impressao\\ModeloCCe.rtm";
  // An empty and a blank model both count as missing. The version folder is dropped whether it
  // ends in a slash, in a backslash with other letter case, or in no separator: all three give
  // Templates/ followed by the default model's path.
  const struct {
    std::string Modelo, DiretorioTemplates;
  } casos[] = {{"", dir / "Templates/vm60/"}, {"   ", dir / "Templates\\VM60\\"}, {"", dir / "Templates/vm60"}};
  for (const auto& c : casos) {
    eventos.ImpressaoCCeSettings()->SetModeloRTM(c.Modelo);
    eventos.SetDiretorioTemplates(c.DiretorioTemplates);
    eventos.VisualizarCCe(ProcCCe("135"));
    EXPECT_EQ(Linhas(danfe.Operations.size() - 1).at(1), padrao) << c.DiretorioTemplates;
  }
}

TEST_F(EventosImpressaoTest, ExportFormatFollowsTheTargetsExtensionAndAnEmptyTargetExportsNothing) {
  // The comparison looks at the last extension and minds letter case: cce.HTML sends no format,
  // and cce.html.pdf sends none either.
  const struct {
    std::string Alvo;
    std::string Formato;  // "" when the parameter is not sent
  } casos[] = {{dir / "cce.html", "2"}, {dir / "cce.htm", "2"}, {dir / "cce.HTML", ""},
               {dir / "cce.pdf", ""},   {dir / "cce.html.pdf", ""}};
  for (const auto& c : casos) {
    eventos.ExportarCCe(ProcCCe("135"), c.Alvo);
    const auto& op = danfe.Operations.back();
    EXPECT_EQ(op.Param("FormatoExportacao"), c.Formato) << c.Alvo;
    EXPECT_EQ(Linhas(danfe.Operations.size() - 1).back(), "SalvarComo=" + c.Alvo);
  }
  const std::size_t antes = danfe.Operations.size();
  // An empty target is not an error: no operation is recorded, and the path of the last case is
  // cleared from the settings, so a later reader does not find a stale one.
  EXPECT_NO_THROW(eventos.ExportarCCe(ProcCCe("135"), ""));
  EXPECT_EQ(danfe.Operations.size(), antes);
  EXPECT_EQ(eventos.ImpressaoCCeSettings()->SalvarComo(), "");
}

// The letter names neither party: the note it corrects goes along, as its distribution file in the
// recipient folder, when that file is there.
TEST_F(EventosImpressaoTest, TheNoteTheLetterCorrectsGoesAlongFromTheRecipientFolder) {
  const std::string pasta = dir / "destinatario";
  rtl::CreateDir(pasta);
  eventos.SetDiretorioXmlDestinatario(pasta);
  // Returns what follows the seven characters of "XmlNFe=", or an empty text when no line starts
  // with them; a missing parameter and an empty one look the same here.
  const auto nfe = [&](std::size_t aOperacao) {
    for (const std::string& linha : Linhas(aOperacao))
      if (linha.rfind("XmlNFe=", 0) == 0) return linha.substr(7);
    return std::string();
  };
  eventos.ExportarCCe(ProcCCe("135"), dir / "cce.pdf");
  EXPECT_EQ(nfe(0), "");
  const std::string arquivo = rtl::JoinPath(pasta, test::kChaveEvento + "-nfe.xml");
  // The file's content has no key, so the note is found by its name alone: the key inside the
  // letter plus "-nfe.xml".
  rtl::WriteTextFile(arquivo, "<nfeProc/>");
  eventos.ExportarCCe(ProcCCe("135"), dir / "cce.pdf");
  eventos.VisualizarCCe(dir / "cce.xml");
  EXPECT_EQ(nfe(1), arquivo);
  EXPECT_EQ(nfe(2), arquivo);
}

TEST_F(EventosImpressaoTest, WithoutADanfeComponentPrintingSaysItIsNotAvailable) {
  TkrvNFeEventos semDanfe{&tarn, &utils, &email, nullptr, dir.Path()};
  // The letter is a registered one, so that the missing component and not the authorisation check
  // is what stops the print.
  EXPECT_EQ(test::MessageOf<EkrvNFeReportException>([&] { semDanfe.ImprimirCCe(ProcCCe("135"), ""); }),
            "A impressão do DANFE não está disponível nesta instalação.");
}

TEST_F(EventosImpressaoTest, TheLettersTemplateComesFromTheStatesFolderBeforeVersion5aAndBuiltInAfter) {
  rtl::ForceDirectories(dir / "Templates/cce/RS");
  rtl::WriteTextFile(dir / "Templates/cce/RS/evento_cce.xml", "<xCorrecao>Correção de endereço</xCorrecao>");
  eventos.SetUF("RS");
  eventos.SetVersaoManual(vm50);
  eventos.SetDiretorioTemplates(dir / "Templates\\vm50\\");
  // The file is found although the name comes in another letter case, and its accents are gone
  // from the result. The folder is built from the template root without its vm50 part, then cce
  // and the UF.
  EXPECT_EQ(eventos.CarregarTemplateCCe("EVENTO_CCE.xml"), "<xCorrecao>Correcao de endereco</xCorrecao>");
  EXPECT_EQ(test::MessageOf<EkrvEventoFileNotFoundException>([&] { eventos.CarregarTemplateCCe("outro.xml"); }),
            "Arquivo de template não encontrado: " + dir / "Templates/cce/RS/outro.xml");

  eventos.SetVersaoManual(vm60);
  const std::string embutido = TkrvNFeTemplates::LoadTemplate(vm60, "RS", "evento_envio.xml", nullptr);
  // Two empty texts would compare equal below and prove nothing. No evento_envio.xml was written
  // to the folder, so the text can only be the built-in one.
  ASSERT_FALSE(embutido.empty());
  EXPECT_EQ(eventos.CarregarTemplateCCe("evento_envio.xml"), embutido);
}

// ---- E-mail ----

class EventosEmailCCeTest : public EventosImpressaoTest {
protected:
  EventosEmailCCeTest() {
    email.SetServidorSmtp("127.0.0.1");
    // Members are initialised before a constructor's body runs, so the server already has its
    // port. The component was given the address of this email object, so settings made after its
    // construction still reach it.
    email.SetPorta(servidor.Port());
    email.SetUseTLS(utUseImplicitTLS);
    email.SetAutenticacao(true);
    email.SetUsuario("emissor");
    email.SetSenha("s3nha");
    email.SetEmailRemetente("emissor@empresa.com.br");
    email.SetEmailDestinatario("cliente@destino.com.br");
    email.SetAssunto("Carta de correção – NF-e nº 26");
    email.SetMensagem("Segue a carta de correção.");
    email.SetCC("contador@escritorio.com.br");
    email.SetQtdeTentativas(1);
    email.SetTimeOut(20000);
    // Tokens are the engine's to push: the letter's e-mail leaves them where they are.
    email.SetAccessToken("token-do-motor");
    tarn.HttpSettings().ArquivoCadeiaCertificados = test::TestPki().CaCert;
    rtl::ForceDirectories(dir / "tmp");
    eventos.SetDiretorioTemporario(dir / "tmp/");
  }

  // Static because it runs while the members are being initialised. User and password must equal
  // those given to the email settings above.
  static test::TSmtpServerOptions Opcoes() {
    test::TSmtpServerOptions o;
    o.Mode = "implicit";
    o.CertFile = test::TestPki().ServerCert;
    o.KeyFile = test::TestPki().ServerKey;
    o.User = "emissor";
    o.Password = "s3nha";
    return o;
  }

  std::vector<json> Mensagens() const {
    std::vector<json> out;
    for (const auto& m : servidor.Messages()) out.push_back(json::parse(m));
    return out;
  }

  test::TSmtpTestServer servidor{Opcoes()};
};

TEST_F(EventosEmailCCeTest, TheLetterArrivesOverTlsWithItsXmlAndItsPrintAttached) {
  // A name holding its extension twice loses both before the PDF's.
  const std::string arquivo = dir / "carta.xml.xml";
  // The byte order mark and the final line break tell bytes from text: the attachment must hold
  // both, while the text handed to the print has lost the mark and kept the break.
  const std::string bytes = "\xEF\xBB\xBF" + ProcCCe("135") + "\r\n";
  rtl::WriteBinaryFile(arquivo, bytes);
  eventos.SetAnexarDanfePDF(true);

  eventos.EnviarCCeDestinatario(arquivo);

  const auto mensagens = Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  const json& m = mensagens[0];
  EXPECT_EQ(m["tls"], true);
  EXPECT_EQ(m["mail_from"], "emissor@empresa.com.br");
  EXPECT_EQ(m["rcpt_to"], json({"cliente@destino.com.br", "contador@escritorio.com.br"}));
  ASSERT_EQ(m["attachments"].size(), 2u);
  EXPECT_EQ(m["attachments"][0]["filename"], "carta.xml.xml");
  EXPECT_EQ(m["attachments"][0]["data"], Base64(bytes));
  EXPECT_EQ(m["attachments"][1]["filename"], "carta.pdf");
  EXPECT_EQ(m["attachments"][1]["data"], Base64(rtl::ReadBinaryFile(dir / "tmp/carta.pdf")));

  // The print was exported from the file's text, to the temporary folder.
  ASSERT_EQ(danfe.Operations.size(), 1u);
  EXPECT_EQ(danfe.Operations[0].Name, "Exportar");
  EXPECT_EQ(danfe.Operations[0].XML, ProcCCe("135") + "\r\n");
  EXPECT_EQ(danfe.Operations[0].Param("SalvarComo"), dir / "tmp/carta.pdf");
  EXPECT_EQ(tarn.EmailSettings().Assunto, "Carta de correção – NF-e nº 26");
  EXPECT_EQ(tarn.EmailSettings().AccessToken, "");
}

TEST_F(EventosEmailCCeTest, WithoutThePrintOnlyTheXmlTravels) {
  // The PDF option is left untouched here, so this also fixes its default as off.
  eventos.EnviarCCeDestinatario(dir / "cce.xml");
  const auto mensagens = Mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  ASSERT_EQ(mensagens[0]["attachments"].size(), 1u);
  EXPECT_EQ(mensagens[0]["attachments"][0]["data"], Base64(rtl::ReadBinaryFile(dir / "cce.xml")));
  EXPECT_TRUE(danfe.Operations.empty());
}

TEST_F(EventosEmailCCeTest, EveryFailureComesBackUnderTheSendsOwnMessage) {
  const std::string prefixo = "Erro ao enviar CCe ao destinatario: ";
  rtl::WriteTextFile(dir / "recusada.xml", ProcCCe("573"));
  const struct {
    const char* Caso;
    std::string Arquivo;
    bool ComPdf;
    std::function<void()> Preparar;
    std::string Mensagem;
  } casos[] = {
      {"no file", "", false, [] {}, "É necessário informar o arquivo XML para Anexar no Email."},
      {"missing file", dir / "nada.xml", false, [] {},
       "Arquivo: [" + dir / "nada.xml" + "] XML da CCe não foi encontrado"},
      {"not registered", dir / "recusada.xml", true, [] {}, "A CCe não está Autorizada."},
      // An export that writes nothing, and a PDF of an earlier send in its place: that one is not sent.
      {"no PDF",
       dir / "cce.xml",
       true,
       [&] {
         danfe.WriteExportFile = false;
         rtl::WriteTextFile(dir / "tmp/cce.pdf", "%PDF antigo");
       },
       "Arquivo não Encontrado: " + dir / "tmp/cce.pdf" + " "},
      {"print failure", dir / "cce.xml", true,
       [&] { danfe.Fail = [](const auto&) { throw EkrvNFeReportException("Arquivo RTM não definido.", ""); }; },
       "Arquivo RTM não definido."},
      {"mail failure", dir / "cce.xml", false, [&] { email.SetEmailDestinatario(""); },
       "Endereço de e-mail do destinatário não informado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    eventos.SetAnexarDanfePDF(c.ComPdf);
    c.Preparar();
    // Whatever type the cause had, the caller sees an EkrvNFeException whose text is the prefix
    // followed by the cause's own message.
    EXPECT_EQ(test::MessageOf<EkrvNFeException>([&] { eventos.EnviarCCeDestinatario(c.Arquivo); }),
              prefixo + c.Mensagem);
    // Undoes what Preparar changed, so that each case fails for its own reason and not for the one
    // before it.
    danfe.WriteExportFile = true;
    danfe.Fail = nullptr;
    email.SetEmailDestinatario("cliente@destino.com.br");
  }
  EXPECT_TRUE(servidor.Messages().empty());
  // These failures are logged in nfe_exception.log, not in the nfeeventos_exception.log of the
  // print checks; the text looked for is that of the missing file.
  EXPECT_NE(rtl::ReadTextFile(dir / "nfe_exception.log").find(prefixo + "Arquivo: ["), std::string::npos);
}

}  // namespace
}  // namespace krv
