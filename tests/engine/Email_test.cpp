// The recipient's documents by e-mail, through the library's real sender to the loopback SMTP server: the
// attachments arrive byte for byte, a login never travels without TLS, and each check fails with its own
// message.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFe.h"
#include "support/FakeServices.h"
#include "support/LoopbackServers.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv {
namespace {

using nlohmann::json;
using test::MensagemDe;

// Sends documents with a TkrvNFe set up by the fixture to an SMTP server that the test itself
// starts, then compares what the server recorded as JSON. The server comes first, because its port
// is known only then and has to be copied into the e-mail settings. Documents are found in
// XmlDestinatario by key and suffix, such as "-nfe.xml", "-caneve.xml" or "-cce.xml". The DANFE
// component is a recording double. Tests of the checks need no server, since they fail before a
// connection is made.
constexpr const char* kChave = "43180906929383000163550010000000261000010301";

std::string Base64(const std::string& bytes) {
  // Base64 makes 4 characters of every 3 bytes begun, and EVP_EncodeBlock adds a terminating NUL,
  // hence the extra 1. Six bytes need 4 * 2 + 1 = 9 characters of room; the function returns 8,
  // and the resize drops the NUL. Empty input gives an empty string.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                 reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 static_cast<int>(bytes.size()))));
  return out;
}

// The mode chooses how the server offers TLS: "starttls", "implicit" or "plain" for none. The
// login matches the one the fixture puts into the settings, so a failed delivery is not due to
// wrong credentials.
test::TSmtpServerOptions Servidor(const std::string& aModo) {
  test::TSmtpServerOptions o;
  o.Mode = aModo;
  o.CertFile = test::TestPki().ServerCert;
  o.KeyFile = test::TestPki().ServerKey;
  o.User = "emissor";
  o.Password = "s3nha";
  return o;
}

class EmailTest : public test::EngineTest {
protected:
  EmailTest() {
    nfe.SetDiagnosticMode(false);
    // The test server's certificate comes from the test PKI, so its CA has to be the chain that
    // the sender trusts.
    nfe.SetArquivoCadeiaCertificados(test::TestPki().CaCert);
    nfe.SetDiretorioXmlDestinatario(Arquivo("XmlDestinatario/"));
    // A reference to the engine's own settings: the setters act on nfe directly and nothing has to
    // be assigned back. The port is left to each test.
    TkrvEmailSettings& e = nfe.EmailSettings();
    e.SetServidorSmtp("127.0.0.1");
    e.SetUsuario("emissor");
    e.SetSenha("s3nha");
    e.SetAutenticacao(true);
    e.SetEmailRemetente("emissor@empresa.com.br");
    e.SetEmailDestinatario("cliente@destino.com.br");
    e.SetAssunto("NF-e emitida");
    e.SetMensagem("Segue a nota.");
    // TLS is required and not just preferred, which is what makes the delivery to a plain server
    // fail further down.
    e.SetUseTLS(utUseRequireTLS);
    e.SetTimeOut(20000);
    // One attempt, so a delivery that is meant to fail is not repeated.
    e.SetQtdeTentativas(1);
    nota = test::SampleText("nfe_layout4_com_prot.xml");
    EscreverModelosDanfe();
  }
  void Distribuir(const std::string& aNome, const std::string& aTexto) { Escrever(Arquivo("XmlDestinatario/" + aNome), aTexto); }
  // Parses the messages recorded so far into a separate list; mail that arrives later needs a new
  // call.
  static std::vector<json> Mensagens(const test::TSmtpTestServer& aServidor) {
    std::vector<json> out;
    for (const auto& m : aServidor.Messages()) out.push_back(json::parse(m));
    return out;
  }

  // Declared before the installer that refers to it and before nfe, so the state outlives both of
  // them.
  test::FakeDanfeState danfe;
  test::ScopedFakeDanfe instalar{danfe};
  TkrvNFe nfe;
  std::string nota;
};

TEST_F(EmailTest, TheDistributionFileAndItsDanfeArriveByteForByteOverTls) {
  test::TSmtpTestServer servidor(Servidor("starttls"));
  nfe.EmailSettings().SetPorta(servidor.Port());
  Distribuir(std::string(kChave) + "-nfe.xml", nota);
  nfe.SetAnexarDanfePDF(true);

  // Only the key is given: the document is then taken from the distribution folder and the
  // recipient from the settings.
  nfe.EnviarNotaDestinatario(kChave, "", "");

  const auto mensagens = Mensagens(servidor);
  // Stops the test when the count is wrong, as the lines below index the first message.
  ASSERT_EQ(mensagens.size(), 1u);
  const json& m = mensagens[0];
  EXPECT_EQ(m["tls"], true);
  EXPECT_EQ(m["rcpt_to"], json({"cliente@destino.com.br"}));
  ASSERT_EQ(m["attachments"].size(), 2u);
  EXPECT_EQ(m["attachments"][0]["filename"], std::string(kChave) + "-nfe.xml");
  // The expected data is read from the file as bytes, so a change of encoding or line ends on the
  // way would show.
  EXPECT_EQ(m["attachments"][0]["data"], Base64(rtl::ReadBinaryFile(Arquivo("XmlDestinatario/" + std::string(kChave) + "-nfe.xml"))));
  EXPECT_EQ(m["attachments"][1]["filename"], std::string(kChave) + ".pdf");
  EXPECT_EQ(m["attachments"][1]["data"], Base64("%PDF-1.4\n% placeholder\n%%EOF\n"));
  // The DANFE was made from the distribution file, as a PDF, for the issuer.
  ASSERT_EQ(danfe.Operations.size(), 1u);
  EXPECT_EQ(danfe.Operations[0].Name, "Exportar");
  EXPECT_EQ(danfe.Operations[0].Param("FormatoExportacao"), "1");
  EXPECT_NE(danfe.Operations[0].XML.find(kChave), std::string::npos);
  // The working copies went with the call; the distribution folder keeps its file.
  EXPECT_FALSE(rtl::FileExists(danfe.Operations[0].Param("SalvarComo")));
  EXPECT_TRUE(rtl::FileExists(Arquivo("XmlDestinatario/" + std::string(kChave) + "-nfe.xml")));
}

TEST_F(EmailTest, ALoginIsNeverSentToAServerWithoutTls) {
  test::TSmtpTestServer servidor(Servidor("plain"));
  nfe.EmailSettings().SetPorta(servidor.Port());
  // The name has no "-nfe" here. The call still gets as far as the delivery, so a file named by
  // the key alone is found as well.
  Distribuir(std::string(kChave) + ".xml", nota);
  nfe.SetAnexarDanfePDF(false);
  const std::string msg = MensagemDe<EkrvNFeEnviarNotaDestinatarioException>([&] { nfe.EnviarNotaDestinatario(kChave, "", ""); });
  // rfind with position 0 tests for a prefix; whatever detail follows the recipient is left open.
  EXPECT_EQ(msg.rfind("Erro ao enviar e-mail ao destinatário: cliente@destino.com.br", 0), 0u) << msg;
  // Looks at the events of the session and not only at the missing message, because a login could
  // have been sent before the delivery failed.
  for (const auto& e : servidor.Events()) EXPECT_NE(json::parse(e)["event"], "auth");
  EXPECT_TRUE(servidor.Messages().empty());
}

TEST_F(EmailTest, SettingsAreCheckedInOrderBeforeAnythingIsSent) {
  TkrvEmailSettings& e = nfe.EmailSettings();
  // Server and port are both emptied at once: the message names the server, which proves that it
  // is checked first. From here each step repairs one field and breaks the next.
  e.SetServidorSmtp("");
  e.SetPorta(0);
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ValidarConfiguracaoEmail(); }),
            "O campo ServidorSmtp da configuração de e-mail está vazio.");
  e.SetServidorSmtp("127.0.0.1");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ValidarConfiguracaoEmail(); }),
            "O campo Porta da configuração de e-mail está vazio.");
  e.SetPorta(25);
  e.SetUsuario("");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ValidarConfiguracaoEmail(); }),
            "O campo Usuário da configuração de e-mail está vazio.");
  e.SetUsuario("emissor");
  e.SetSenha("");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ValidarConfiguracaoEmail(); }),
            "O campo Senha da configuração de e-mail está vazio.");
  e.SetUseOAuth2(true);  // the token stands in for the password
  EXPECT_NO_THROW(nfe.ValidarConfiguracaoEmail());
  // The message text is still required under OAuth2, which replaces only the password.
  e.SetMensagem("");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ValidarConfiguracaoEmail(); }),
            "O campo Mensagem da configuração de e-mail está vazio.");
}

TEST_F(EmailTest, MissingDocumentsFailWithTheirOwnMessage) {
  // Any port other than 0 satisfies the settings check, so what fails next is the missing
  // document. Nothing is sent.
  nfe.EmailSettings().SetPorta(25);
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.EnviarNotaDestinatario(kChave, "", ""); }),
            std::string("Xml da NFe: ") + kChave + " na pasta XMLDestinatário não encontrado.");
  // The name is refused for its path parts before the file is looked for; otherwise the message
  // would be the one about a file not found. The suffix is already appended when the check runs.
  EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { nfe.EnviarNotaDestinatario("../../segredo", "", ""); }),
            "Nome de arquivo inválido: ../../segredo-nfe.xml");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.EnviarNotaCanceladaDestinatario(kChave, "", "", ""); }),
            std::string("Xml de Cancelamento da NFe: ") + kChave + " não foi encontrado na pasta XMLDestinatário.");
  // With explicit paths the failure has its own type and message, unlike the lookup by key above.
  EXPECT_EQ(MensagemDe<EkrvNFeEnviarNotaCanceladaDestinatario>(
                [&] { nfe.EnviarNotaCanceladaDestinatario(kChave, Arquivo("nao.xml"), Arquivo("nao.xml"), ""); }),
            "O Log informado está errado ou inválido.");

  const std::string pdf = Arquivo("danfe.pdf");
  // The PDF exists from here on, so the failures below are about the other attachments.
  Escrever(pdf, "%PDF");
  EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { nfe.EnviarNotaDestinatarioAnexos("", "", ""); }),
            "É necessário informar pelo menos um arquivo para Anexar no Email");
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.EnviarNotaDestinatarioAnexos(pdf, Arquivo("x.xml"), pdf + "," + Arquivo("outro.txt")); }),
            "Arquivo " + Arquivo("outro.txt") + " não encontrado para anexar ao email.")
      << "a missing further file is found before the PDF and XML checks";
  // The same missing XML as in the call before, now without further files, so its own check is
  // reached.
  EXPECT_EQ(MensagemDe<EkrvFileNotFoundException>([&] { nfe.EnviarNotaDestinatarioAnexos(pdf, Arquivo("x.xml"), ""); }),
            "Arquivo: [" + Arquivo("x.xml") + "] XML da NFe não foi encontrado");
}

TEST_F(EmailTest, CancellationAndFreeAttachmentsGoToTheirRecipient) {
  test::TSmtpTestServer servidor(Servidor("implicit"));
  nfe.EmailSettings().SetPorta(servidor.Port());
  // With implicit TLS the session is encrypted from the first byte, so the setting has to match
  // the server's mode; the fixture's value is for STARTTLS.
  nfe.EmailSettings().SetUseTLS(utUseImplicitTLS);
  const std::string cancelamento = "<procEventoNFe versao=\"1.00\">cancelada</procEventoNFe>";
  Distribuir(std::string(kChave) + "-caneve.xml", cancelamento);

  // The last argument overrides the recipient of the settings for this call only; the next mail
  // goes to the configured address again.
  nfe.EnviarNotaCanceladaDestinatario(kChave, "", "", "fiscal@destino.com.br");
  const std::string pdf = Arquivo("danfe.pdf");
  // The length is given because the literal contains a NUL: without it the string would end after
  // the 4 bytes of "%PDF". The byte 0xff is not valid UTF-8, so treating the attachment as text
  // would damage it.
  Escrever(pdf, std::string("%PDF\0\xff", 6));
  nfe.EnviarNotaDestinatarioAnexos(pdf, "", "");

  const auto mensagens = Mensagens(servidor);
  ASSERT_EQ(mensagens.size(), 2u);
  EXPECT_EQ(mensagens[0]["rcpt_to"], json({"fiscal@destino.com.br"}));
  ASSERT_EQ(mensagens[0]["attachments"].size(), 1u);
  EXPECT_EQ(mensagens[0]["attachments"][0]["filename"], std::string(kChave) + "-caneve.xml");
  EXPECT_EQ(mensagens[0]["attachments"][0]["data"], Base64(cancelamento));
  EXPECT_EQ(mensagens[1]["rcpt_to"], json({"cliente@destino.com.br"}));
  ASSERT_EQ(mensagens[1]["attachments"].size(), 1u);
  EXPECT_EQ(mensagens[1]["attachments"][0]["data"], Base64(std::string("%PDF\0\xff", 6)));

  // With neither an argument nor a configured address there is no one to send to, and the call
  // fails with its own message although the document exists.
  nfe.EmailSettings().SetEmailDestinatario("");
  EXPECT_EQ(MensagemDe<EkrvNFeEnviarNotaCanceladaDestinatario>([&] { nfe.EnviarNotaCanceladaDestinatario(kChave, "", "", ""); }),
            "O endereço de email do destinatário deve ser preenchido antes de executar o envio.");
}

TEST_F(EmailTest, ACCeNamedByItsKeyIsMailedFromTheDistributionFolder) {
  test::TSmtpTestServer servidor(Servidor("starttls"));
  nfe.EmailSettings().SetPorta(servidor.Port());
  Escrever(Arquivo("nfeServidoresHom.ini"), "[SP]\r\n");
  nfe.SetArquivoServidoresHom("nfeServidoresHom.ini");
  // Without the PDF the CC-e is the only attachment, as the count below expects.
  nfe.SetAnexarDanfePDF(false);
  const std::string cce = "<procEventoNFe versao=\"1.00\">cce</procEventoNFe>";
  Distribuir(std::string(kChave) + "-cce.xml", cce);

  nfe.EnviarCCeDestinatario(kChave);
  const auto mensagens = Mensagens(servidor);
  ASSERT_EQ(mensagens.size(), 1u);
  ASSERT_EQ(mensagens[0]["attachments"].size(), 1u);
  EXPECT_EQ(mensagens[0]["attachments"][0]["filename"], std::string(kChave) + "-cce.xml");
  EXPECT_EQ(mensagens[0]["attachments"][0]["data"], Base64(cce));
  // The check on path parts covers the CC-e too, with its own suffix in the message.
  EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { nfe.EnviarCCeDestinatario("../fora"); }),
            "Nome de arquivo inválido: ../fora-cce.xml");
}

TEST_F(EmailTest, TheConfigurationTestReturnsItsFailureAndKeepsTheHostsTexts) {
  test::TSmtpTestServer servidor(Servidor("starttls"));
  nfe.EmailSettings().SetPorta(servidor.Port());
  // The result is a text and an empty one means success; a failure is returned and not thrown.
  EXPECT_EQ(nfe.TestarEmailConfig(), "");
  const auto mensagens = Mensagens(servidor);
  ASSERT_EQ(mensagens.size(), 1u);
  bool assunto = false;
  // Each header is a pair of name and value. The loop goes through them all because the position
  // of the subject is not fixed.
  for (const auto& h : mensagens[0]["headers"]) assunto |= h[0] == "Subject" && h[1] == "Teste de configuração de e-mail do Componente NFe";
  EXPECT_TRUE(assunto);
  // The test mail went out under its own subject, yet the setting holds the host's text again.
  EXPECT_EQ(nfe.EmailSettings().Assunto(), "NF-e emitida");

  test::TSmtpTestServer semTls(Servidor("plain"));
  nfe.EmailSettings().SetPorta(semTls.Port());
  const std::string falha = nfe.TestarEmailConfig();
  EXPECT_EQ(falha.rfind("Erro ao testar configurações de email: ", 0), 0u) << falha;
  // The texts are put back after a failed delivery too, so the settings stay usable whatever the
  // result.
  EXPECT_EQ(nfe.EmailSettings().Assunto(), "NF-e emitida");
  EXPECT_EQ(nfe.EmailSettings().Mensagem(), "Segue a nota.");
}

}  // namespace
}  // namespace krv
