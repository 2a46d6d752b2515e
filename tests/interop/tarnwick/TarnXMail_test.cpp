// SendEmail against the loopback SMTP server in its three modes, with the test PKI's certificates.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/LoopbackServers.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"
#include "TarnXFixtures.h"

namespace krv {
namespace {

using nlohmann::json;
using test::TSmtpServerOptions;
using test::TSmtpTestServer;

// Sends messages with SendEmail to a loopback SMTP server and compares what the server recorded
// with what was asked for. The fixture fills in working settings and writes two attachments; a
// test then starts a server, copies its port into the settings, which can only be done once the
// server runs, changes what it is about and sends. Messages() shows what was delivered, and
// Events() how far the dialogue got, which is how the failure tests prove that no login was
// attempted or no connection opened.
std::string Base64(const std::string& bytes) {
  // Four characters for every three bytes, rounded up, and one more for the NUL that
  // EVP_EncodeBlock appends. For 5 bytes that makes 4 * 2 + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  // The return value leaves out the NUL, so the resize cuts it off: 9 becomes 8 in the example.
  out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                 reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 static_cast<int>(bytes.size()))));
  return out;
}

// A loopback port nothing listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0 from the initialiser, which lets the system choose a free one at bind;
  // getsockname then tells which.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The socket never listened and is closed before the number is handed out, so a connection to
  // the port is refused.
  close(fd);
  // The field is in network byte order. Unconverted, port 8080 would read as 36895 on a
  // little-endian machine.
  return ntohs(a.sin_port);
}

std::vector<json> Parse(const std::vector<std::string>& texts) {
  std::vector<json> out;
  for (const auto& t : texts) out.push_back(json::parse(t));
  return out;
}

// Adds each comparison as 0 or 1. Records are read as const JSON, where looking up an absent key
// is not allowed, so each one must have an event field.
int Count(const std::vector<json>& events, const std::string& kind) {
  int n = 0;
  for (const auto& e : events) n += e["event"] == kind;
  return n;
}

// Returns the first header whose name matches exactly, case included. An absent header and an
// empty one both give an empty string.
std::string Header(const json& message, const std::string& name) {
  for (const auto& h : message["headers"])
    if (h[0] == name) return h[1];
  return "";
}

class TarnXMail : public ::testing::Test {
protected:
  void SetUp() override {
    // Every byte value, line breaks of both kinds and a NUL: what a PDF or a signed XML may hold.
    std::string binary;
    // 40 rounds of 256 values make 10240 bytes, so the data spans many lines once encoded for the
    // mail.
    for (int round = 0; round < 40; ++round)
      for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
    // Entry i here is the content of path i in the next list; the loop that writes the files and
    // the later comparison both rely on that order.
    FAttachmentData = {binary, "<?xml version=\"1.0\"?>\r\n<nfeProc>ação</nfeProc>\n"};
    FAttachments = {Dir / "danfe.pdf", Dir / "35240112345678000195550010000000011000000019-nfe.xml"};
    for (size_t i = 0; i < FAttachments.size(); ++i) rtl::WriteBinaryFile(FAttachments[i], FAttachmentData[i]);

    auto& s = Tarn.EmailSettings();
    s.EmailRemetente = "emissor@empresa.com.br";
    s.NomeRemetente = "Empresa Teste";
    s.ServidorSmtp = "127.0.0.1";
    s.Usuario = "emissor";
    s.Senha = "s3nha";
    s.Assunto = "NF-e emitida: nº 1 – ação";
    s.Mensagem = "Segue a nota fiscal eletrônica.\nAtenciosamente.";
    s.CC = "contador@escritorio.com.br";
    // Two addresses in one setting, separated by a semicolon and a space; the server must see them
    // as two recipients.
    s.CCo = "arquivo@empresa.com.br; auditoria@empresa.com.br";
    s.TimeOut = 20000;
    // A single attempt keeps a failure from being repeated. Tests about retries set their own
    // number.
    s.QtdeTentativas = 1;
    // Mail has no bundle setting of its own here: the CA for the SMTP server's certificate is
    // taken from the HTTP settings.
    Tarn.HttpSettings().ArquivoCadeiaCertificados = test::TestPki().CaCert;
  }

  // User and password match the ones SetUp puts in the settings, so a login succeeds unless a test
  // changes one side.
  TSmtpServerOptions Options(const std::string& mode) const {
    TSmtpServerOptions o = test::TlsSmtpOptions(mode);
    o.User = "emissor";
    o.Password = "s3nha";
    return o;
  }

  // The list is one path per line, with a line break after the last one too, so the trailing break
  // must not count as an empty third path.
  std::string AttachmentText() const { return FAttachments[0] + "\r\n" + FAttachments[1] + "\r\n"; }

  test::TempDir Dir;
  TkrvTarnX Tarn;
  std::vector<std::string> FAttachments, FAttachmentData;
};

struct TlsCase {
  const char* Name;
  const char* ServerMode;
  int UseTLS;
  bool Login;
  bool Html;
};

// The test library finds this by argument type and uses it to show a parameter by name; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.Name; }

class TarnXMailModes : public TarnXMail, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(TarnXMailModes, MessageWithAttachmentsCopiesAndBlindCopiesArrives) {
  const TlsCase& c = GetParam();
  TSmtpServerOptions o = Options(c.ServerMode);
  // Without a user the server asks for no login, in step with Autenticacao being off on the
  // client.
  if (!c.Login) o.User.clear();
  TSmtpTestServer server(o);
  auto& s = Tarn.EmailSettings();
  s.Porta = server.Port();
  s.UseTLS = c.UseTLS;
  s.Autenticacao = c.Login;
  s.ConteudoHtml = c.Html;
  if (c.Html) s.Mensagem = "<p>Segue a <b>nota</b>.</p>";

  Tarn.SendEmail("cliente@destino.com.br", AttachmentText());

  const auto messages = Parse(server.Messages());
  ASSERT_EQ(messages.size(), 1u);
  const json& m = messages[0];
  // Holds for both ways of getting TLS, from the first byte or through STARTTLS; only the plain
  // server records false.
  EXPECT_EQ(m["tls"], std::string(c.ServerMode) != "plain");
  EXPECT_EQ(m["auth"].is_null(), !c.Login);
  EXPECT_EQ(m["mail_from"], "emissor@empresa.com.br");
  // The order is part of the check: recipient first, then the copy, then the blind copies as they
  // are listed in the setting.
  EXPECT_EQ(m["rcpt_to"], json({"cliente@destino.com.br", "contador@escritorio.com.br", "arquivo@empresa.com.br",
                                "auditoria@empresa.com.br"}));
  EXPECT_EQ(Header(m, "To"), "cliente@destino.com.br");
  EXPECT_EQ(Header(m, "Cc"), "contador@escritorio.com.br");
  EXPECT_EQ(Header(m, "From"), "Empresa Teste <emissor@empresa.com.br>");
  // The subject contains accents, a degree sign and a dash, so equality means that its header
  // encoding can be read back without loss.
  EXPECT_EQ(Header(m, "Subject"), s.Assunto);
  EXPECT_FALSE(Header(m, "Date").empty());
  // Blind copies travel in the envelope only.
  const std::string head = m["raw_headers"];
  EXPECT_EQ(head.find("arquivo@"), std::string::npos) << head;
  EXPECT_EQ(head.find("auditoria@"), std::string::npos) << head;
  EXPECT_EQ(Header(m, "Bcc"), "");

  EXPECT_EQ(m["body_type"], c.Html ? "text/html" : "text/plain");
  // The lone line feed of the setting arrives as a carriage return and line feed, the line ending
  // that mail requires.
  EXPECT_EQ(m["body"], c.Html ? "<p>Segue a <b>nota</b>.</p>" : "Segue a nota fiscal eletrônica.\r\nAtenciosamente.");
  ASSERT_EQ(m["attachments"].size(), 2u);
  EXPECT_EQ(m["attachments"][0]["filename"], "danfe.pdf");
  // The file holds arbitrary bytes and no PDF, so this type can only come from the file name.
  EXPECT_EQ(m["attachments"][0]["content_type"], "application/pdf");
  EXPECT_EQ(m["attachments"][1]["filename"], "35240112345678000195550010000000011000000019-nfe.xml");
  // Compared in encoded form, which keeps bytes that are not valid text out of the JSON and out of
  // failure messages.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(m["attachments"][i]["data"], Base64(FAttachmentData[i])) << i;
}

// The last argument turns Name into the test's name, so names must be unique and limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, TarnXMailModes,
                         ::testing::Values(TlsCase{"ImplicitTls", "implicit", tarn::ttUseImplicitTLS, true, false},
                                           TlsCase{"RequiredStartTls", "starttls", tarn::ttUseRequireTLS, true, true},
                                           TlsCase{"ExplicitStartTls", "starttls", tarn::ttUseExplicitTLS, true, false},
                                           TlsCase{"NoTlsWithoutLogin", "plain", tarn::ttNoTLSSupport, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A login is never made in the clear: the sender stops before the credential leaves the process. A TLS
// mode is never downgraded either: without a login the message and its NF-e would go in the clear.
TEST_F(TarnXMail, LoginWithoutTlsIsRefusedBeforeAnyCredentialIsSent) {
  struct Case {
    int UseTLS;
    const char* Expected;
    // Tells whether the sender has to connect to find out. A login with TLS switched off can be
    // refused from the settings alone; a missing STARTTLS shows only in the server's greeting
    // dialogue.
    bool Connects;
    bool Login = true;
  } cases[] = {
      {tarn::ttNoTLSSupport, "sem TLS recusada", false},
      {tarn::ttUseExplicitTLS, "não oferece TLS", true},  // the server offers no STARTTLS
      {tarn::ttUseRequireTLS, "não oferece TLS", true},
      {tarn::ttUseExplicitTLS, "não oferece TLS (STARTTLS); a mensagem não foi enviada.", true, false},
      {tarn::ttUseRequireTLS, "não oferece TLS", true, false},
  };
  for (const auto& c : cases) {
    TSmtpServerOptions o = Options("plain");
    if (!c.Login) o.User.clear();
    TSmtpTestServer server(o);
    auto& s = Tarn.EmailSettings();
    s.Porta = server.Port();
    s.UseTLS = c.UseTLS;
    s.Autenticacao = c.Login;
    try {
      Tarn.SendEmail("cliente@destino.com.br", "");
      // Reached only if SendEmail returns normally, so a missing exception counts as a failure.
      ADD_FAILURE() << "sent in mode " << c.UseTLS;
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
    }
    const auto events = Parse(server.Events());
    EXPECT_EQ(Count(events, "connect") > 0, c.Connects) << c.UseTLS;
    EXPECT_EQ(Count(events, "auth"), 0) << c.UseTLS;
    EXPECT_TRUE(server.Messages().empty());
  }
}

TEST_F(TarnXMail, ServerCertificateIsVerified) {
  TSmtpServerOptions o = Options("implicit");
  o.CertFile = test::TestPki().OtherServerCert;  // a CA the client does not trust
  // The key has to belong to the certificate set above, or the server could not complete its side
  // of the handshake.
  o.KeyFile = test::TestPki().OtherServerKey;
  TSmtpTestServer server(o);
  auto& s = Tarn.EmailSettings();
  s.Porta = server.Port();
  s.UseTLS = tarn::ttUseImplicitTLS;
  s.Autenticacao = true;
  try {
    Tarn.SendEmail("cliente@destino.com.br", "");
    ADD_FAILURE() << "sent to an untrusted server";
  } catch (const ETarnwickException& e) {
    EXPECT_NE(std::string(e.what()).find("Falha na conexão segura com o servidor SMTP"), std::string::npos) << e.what();
  }
  // The handshake fails before SMTP begins, so the login is never offered to the server.
  EXPECT_EQ(Count(Parse(server.Events()), "auth"), 0);
}

TEST_F(TarnXMail, WrongPasswordAndUnreachableServerHaveTheirOwnMessages) {
  TSmtpTestServer server(Options("starttls"));
  auto& s = Tarn.EmailSettings();
  s.UseTLS = tarn::ttUseRequireTLS;
  s.Autenticacao = true;
  // Three attempts are allowed so that the single connection counted below shows a deliberate stop
  // and not an exhausted limit.
  s.QtdeTentativas = 3;

  s.Porta = server.Port();
  s.Senha = "errada";
  try {
    Tarn.SendEmail("cliente@destino.com.br", "");
    ADD_FAILURE() << "sent with a wrong password";
  } catch (const ETarnwickException& e) {
    // The whole text is compared: it names the server and the user, and leaves no room for the
    // password.
    EXPECT_EQ(std::string(e.what()), "O servidor SMTP 127.0.0.1:" + std::to_string(server.Port()) +
                                         " recusou o usuário ou a senha (usuário emissor).");
  }
  // A refused login is not tried again: that would only risk locking the account.
  EXPECT_EQ(Count(Parse(server.Events()), "connect"), 1);

  // The password is still the wrong one, which does not matter because no connection gets as far
  // as a login.
  s.Porta = ClosedPort();
  try {
    Tarn.SendEmail("cliente@destino.com.br", "");
    ADD_FAILURE() << "sent to a closed port";
  } catch (const ETarnwickException& e) {
    // Anchored at position 0, so only the beginning is fixed and further detail may follow. The 3
    // shows that connection failures, unlike a refused login, use up all attempts.
    EXPECT_EQ(
        std::string(e.what()).rfind(
            "Não foi possível conectar ao servidor SMTP 127.0.0.1:" + std::to_string(s.Porta) + " (3 tentativa(s))", 0),
        0u)
        << e.what();
  }
}

TEST_F(TarnXMail, AttemptCountIsHonoured) {
  struct Case {
    int Attempts;
    bool Delivered;
  } cases[] = {{3, true}, {2, false}, {0, false}};  // 0 still makes one attempt
  for (const auto& c : cases) {
    TSmtpServerOptions o = Options("implicit");
    // The first two connections are dropped, so only a third can deliver: 3 attempts succeed,
    // while 2 and 0 fail.
    o.DropConnections = 2;
    TSmtpTestServer server(o);
    auto& s = Tarn.EmailSettings();
    s.Porta = server.Port();
    s.UseTLS = tarn::ttUseImplicitTLS;
    s.Autenticacao = true;
    s.QtdeTentativas = c.Attempts;
    bool delivered = true;
    try {
      Tarn.SendEmail("cliente@destino.com.br", AttachmentText());
    } catch (const ETarnwickException& e) {
      delivered = false;
      EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
    EXPECT_EQ(delivered, c.Delivered) << c.Attempts;
    // Gives 3, 2 and 1 connections for the settings 3, 2 and 0. The lower bound of 1 stands for
    // the attempt made even with 0.
    EXPECT_EQ(Count(Parse(server.Events()), "connect"), std::max(1, std::min(c.Attempts, 3))) << c.Attempts;
    EXPECT_EQ(server.Messages().size(), c.Delivered ? 1u : 0u);
  }
}

TEST_F(TarnXMail, BadInputFailsBeforeConnecting) {
  TSmtpTestServer server(Options("implicit"));
  auto& s = Tarn.EmailSettings();
  s.Porta = server.Port();
  s.UseTLS = tarn::ttUseImplicitTLS;
  s.Autenticacao = true;
  struct Case {
    std::string Recipient, Attachments, Cc, Expected;
  } cases[] = {
      {"cliente@destino.com.br", Dir / "falta.pdf", "", "Arquivo anexo não encontrado: "},
      {"", "", "", "Endereço de e-mail do destinatário não informado"},
      {"cliente@destino.com.br\r\nBcc: x@y.z", "", "", "Endereço de e-mail inválido em EmailDestinatario"},
      {"cliente@destino.com.br", "", "copia@x.com>\r\nX-Injetado: 1", "Endereço de e-mail inválido em CC"},
  };
  for (const auto& c : cases) {
    // Overwrites the fixture's copy address in every row, so an earlier row's value cannot cause
    // the next failure.
    s.CC = c.Cc;
    try {
      // Addresses with a line break are refused outright, since the text after it would become a
      // header of its own. The expected message names the field at fault, recipient or CC.
      Tarn.SendEmail(c.Recipient, c.Attachments);
      ADD_FAILURE() << c.Expected;
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
    }
  }
  // One server serves all rows, so a zero after the loop covers each of them.
  EXPECT_EQ(Count(Parse(server.Events()), "connect"), 0);
}

}  // namespace
}  // namespace krv
