// PostSOAP over mutual TLS against the local authority simulator: the reply whole, the SOAP version of
// the envelope, a kept connection, and one clear message for each way a call can fail. PostHttps against
// the loopback file server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnX.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"
#include "support/LoopbackServers.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"
#include "TarnXFixtures.h"

namespace krv::test {
namespace {

// Posts SOAP envelopes and plain bodies to loopback HTTPS servers and checks both ends: the reply
// or exception text at the client, and the recorded request at the server. Most tests go through
// Status, whose query string tells the simulator how to answer. The simulator lives for the whole
// suite, so LastRequest has to be read right after the call it describes, while the fixture's
// service object is new in each test. Tests that need another server certificate, prepared reply
// files or a proxy start a server of their own.
const char kStatus[] =
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
    "<xServ>STATUS</xServ></consStatServ>";

class TarnXHttp : public TSefazSimSuite {
protected:
  // Takes the object as an argument because several tests use their own instead of the fixture's
  // tarn. An empty query gives the normal answer; fault=404, delay=3000 or close=1 select another
  // behaviour.
  std::string Status(TkrvTarnX& t, const std::string& query = "") {
    return t.PostSOAP(Sim->Url("NFeStatusServico4", query), SoapEnvelope("NFeStatusServico4", kStatus),
                      SoapAction("NFeStatusServico4"));
  }
  // Needs at least one request to have reached the simulator, since back() on an empty list is
  // undefined.
  nlohmann::json LastRequest() const { return nlohmann::json::parse(Sim->Requests().back()); }
};

TEST_F(TarnXHttp, StatusComesBackAsTheWholeEnvelope) {
  const std::string reply = Status(tarn);
  // Searching backwards from position 0 can match only at the start, so nothing may precede the
  // XML declaration.
  EXPECT_EQ(reply.rfind("<?xml", 0), 0u);
  EXPECT_NE(reply.find("<soap:Envelope"), std::string::npos);
  EXPECT_NE(reply.find("</soap:Envelope>"), std::string::npos);
  EXPECT_NE(reply.find("<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"),
            std::string::npos);
  EXPECT_NE(reply.find("<cStat>107</cStat><xMotivo>Serviço em Operação</xMotivo>"), std::string::npos);
  const auto req = LastRequest();
  // In SOAP 1.2 the action travels as a parameter of the content type, which is why the separate
  // SOAPAction header must be absent.
  EXPECT_EQ(req["contentType"], "application/soap+xml; charset=utf-8; action=\"" +
                                    SoapAction("NFeStatusServico4") + "\"");
  EXPECT_TRUE(req["soapAction"].is_null());
}

// PostSOAP gets no version argument: the envelope's namespace is all that tells the two versions
// apart, and the headers have to follow it.
TEST_F(TarnXHttp, Soap11EnvelopesGoWithTheirOwnHeaders) {
  const std::string env11 =
      std::string("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>") + kStatus +
      "</soap:Body></soap:Envelope>";
  // The simulator speaks SOAP 1.2 only, as the authority does for layout 4.00: its Fault is raised.
  const std::string message = Failure([&] {
    tarn.PostSOAP(Sim->Url("NFeStatusServico4"), env11, "urn:status");
  });
  EXPECT_NE(message.find("Erro SOAP retornado por 127.0.0.1"), std::string::npos) << message;
  EXPECT_NE(message.find("VersionMismatch"), std::string::npos) << message;
  const auto req = LastRequest();
  EXPECT_EQ(req["contentType"], "text/xml; charset=utf-8");
  // The caller passes the action bare; the quotes that SOAP 1.1 puts around the header value are
  // added on the way out.
  EXPECT_EQ(req["soapAction"], "\"urn:status\"");
}

// A row provokes its failure on the client side through Setup, on the server side through Query,
// or with both, as the time-out does with a limit of 300 ms against a delay of 3000.
struct TFailCase {
  const char* Case;
  std::function<void(TkrvTarnX&)> Setup;
  std::string Query;
  const char* Message;
};

TEST_F(TarnXHttp, EachFailureHasItsOwnMessageAndLeavesTheObjectUsable) {
  const TTestPki& pki = TestPki();
  // For rows whose failure comes from the simulator alone.
  auto none = [](TkrvTarnX&) {};
  const TFailCase cases[] = {
      {"no client certificate", [](TkrvTarnX& t) { t.HttpSettings().CertificatePath = ""; }, "",
       "exige o certificado digital do cliente"},
      {"client certificate of another CA", [&](TkrvTarnX& t) { UseClientCertificate(t, pki.OtherCaP12); }, "",
       "recusou o certificado digital do cliente"},
      {"expired client certificate", [&](TkrvTarnX& t) { UseClientCertificate(t, pki.ExpiredP12); }, "",
       "Certificado vencido em"},
      {"server CA not trusted", [](TkrvTarnX& t) { t.HttpSettings().ArquivoCadeiaCertificados = ""; }, "",
       "Certificado do servidor 127.0.0.1:"},
      {"IgnoreInvalidCertificates does not switch verification off",
       [](TkrvTarnX& t) {
         // Without a bundle the test CA is unknown. The flag set next must not change the outcome,
         // so the row still expects the message about trust.
         t.HttpSettings().ArquivoCadeiaCertificados = "";
         t.HttpSettings().IgnoreInvalidCertificates = true;
       },
       "", "não é confiável"},
      {"CA bundle missing", [](TkrvTarnX& t) { t.HttpSettings().ArquivoCadeiaCertificados = "/nao/existe/ca.pem"; },
       "", "Arquivo da cadeia de certificados não encontrado: /nao/existe/ca.pem"},
      {"404", none, "fault=404", "Not Found (404)"},
      {"500 with a SOAP Fault", none, "fault=soapfault", "(HTTP 500): Erro interno simulado do servidor [soap:Receiver]"},
      {"500 without one", none, "fault=http500", "Internal Server Error (500)"},
      {"time-out", [](TkrvTarnX& t) { t.HttpSettings().TimeOut = 300; }, "delay=3000",
       "Tempo limite de 300 ms esgotado na comunicação com 127.0.0.1:"},
      {"dropped connection", none, "fault=drop", "foi encerrada antes da resposta completa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // A new object has no kept connection, so the rows about certificates go through a handshake
    // of their own instead of reusing an open connection.
    TkrvTarnX t;
    UseClientCertificate(t);
    c.Setup(t);
    const std::string message = Failure([&] { Status(t, c.Query); });
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    // The same object, set right again, answers: a failed call leaves nothing behind.
    UseClientCertificate(t);
    // UseClientCertificate does not touch the time limit, so without this line the time-out row
    // would take its 300 ms into the second call.
    t.HttpSettings().TimeOut = 0;
    EXPECT_NE(Status(t).find("<cStat>107</cStat>"), std::string::npos);
  }
}

TEST_F(TarnXHttp, RefusesAddressesAndActionsItShouldNotSend) {
  // The port is the simulator's real one, so the refusal must come from the scheme and not from a
  // failed connection.
  const std::string plain = "http://127.0.0.1:" + std::to_string(Sim->Port()) + "/ws/NFeStatusServico4.asmx";
  EXPECT_NE(Failure([&] { tarn.PostSOAP(plain, kStatus, ""); }).find("Conexão segura exigida"),
            std::string::npos);
  // A scheme other than HTTP is turned down as an invalid address, a different message from the
  // one for plain http.
  EXPECT_NE(Failure([&] { tarn.PostSOAP("file:///etc/passwd", kStatus, ""); })
                .find("Endereço do serviço inválido"),
            std::string::npos);
  // The quote would end the action's value and the line break would start a header line of its
  // own, so such an action is rejected as a whole.
  EXPECT_NE(Failure([&] {
              tarn.PostSOAP(Sim->Url("NFeStatusServico4"), kStatus, "a\"\r\nX-Injetado: 1");
            }).find("Ação SOAP inválida"),
            std::string::npos);
}

TEST_F(TarnXHttp, RepliesBeyondTheSetCapFail) {
  EXPECT_EQ(tarn.HttpSettings().TamanhoMaximoResposta, tarn::DefaultMaxReplyBytes);
  const std::size_t size = Status(tarn).size();
  // The cap is inclusive: one byte less than the reply fails, and exactly its size passes below.
  // Both steps rely on the simulator answering with the same length each time.
  tarn.HttpSettings().TamanhoMaximoResposta = size - 1;
  const std::string message = Failure([&] { Status(tarn); });
  // The message gives the cap that was set, not the size of the reply.
  EXPECT_NE(message.find(rtl::Format("excede o tamanho máximo de %d bytes", {static_cast<long long>(size - 1)})),
            std::string::npos) << message;
  tarn.HttpSettings().TamanhoMaximoResposta = size;
  EXPECT_EQ(Status(tarn).size(), size);
}

// The caller parses the answer it takes out; the transport reads a reply only for a Fault element.
TEST(TarnXHttpReply, OnlyAReplyWithAFaultTagIsParsedByTheTransport) {
  const TTestPki& pki = TestPki();
  THttpsTestServer server(THttpsServerOptions{pki.ServerCert, pki.ServerKey, false, ""});
  // The prefix is e and not the usual soap, so a Fault cannot be found by looking for one fixed
  // prefix.
  const std::string open = "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>";
  const std::string close = "</e:Body></e:Envelope>";
  // None of these is a Fault element: the word stands in text, once with a prefix and right before
  // a tag, and Faults merely begins with the same letters.
  rtl::WriteBinaryFile(rtl::JoinPath(server.Root(), "texto"),
                       open + "<ret><xMotivo>Fault: Rejeicao a:Fault</xMotivo><Faults/></ret>" + close);
  rtl::WriteBinaryFile(rtl::JoinPath(server.Root(), "falha"),
                       open + "<e:Fault><e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text>Recusado"
                              "</e:Text></e:Reason></e:Fault>" + close);
  TkrvTarnX t;
  t.HttpSettings().ArquivoCadeiaCertificados = pki.CaCert;
  // The counter runs on across calls, so only its change over one call means anything: 0 for the
  // ordinary reply, 1 for the Fault.
  std::size_t before = tarnxml::ParseCount();
  EXPECT_NE(t.PostSOAP(server.Url("/files/texto"), kStatus, "").find("Rejeicao"), std::string::npos);
  EXPECT_EQ(tarnxml::ParseCount(), before);
  before = tarnxml::ParseCount();
  const std::string message = Failure([&] { t.PostSOAP(server.Url("/files/falha"), kStatus, ""); });
  // The message joins the Fault's reason text with its code in brackets.
  EXPECT_NE(message.find("Recusado [e:Receiver]"), std::string::npos) << message;
  EXPECT_EQ(tarnxml::ParseCount(), before + 1);
}

TEST_F(TarnXHttp, AMalformedBodyIsReturnedAsItCame) {
  // Taking the answer out of the envelope is the caller's step; a 200 is not a transport failure.
  const std::string reply = Status(tarn, "fault=malformed");
  // The answer's opening tag is there but the envelope's closing tag is not, and the call still
  // returns without an exception.
  EXPECT_NE(reply.find("<retConsStatServ"), std::string::npos);
  EXPECT_EQ(reply.find("</soap:Envelope>"), std::string::npos);
}

TEST_F(TarnXHttp, TheConnectionIsKeptWhileItsIdentityStays) {
  TempDir tmp;
  Status(tarn);
  // The peer value stands for the client's end of the connection: equal values mean that the
  // connection was reused, different ones that a new one was opened.
  const int first = LastRequest()["peer"];
  Status(tarn);
  EXPECT_EQ(LastRequest()["peer"], first);
  // Another trust bundle: the kept connection was opened under the old one.
  rtl::CopyFile(TestPki().CaCert, tmp / "cadeia.pem", false);
  // The copy holds the same bytes as the first bundle, so the change of path alone is enough to
  // give up the kept connection.
  tarn.HttpSettings().ArquivoCadeiaCertificados = tmp / "cadeia.pem";
  Status(tarn);
  const int second = LastRequest()["peer"];
  EXPECT_NE(second, first);
  // A server that closes after answering: the next call opens a new connection by itself, resuming the
  // TLS session of the old one.
  Status(tarn, "close=1");
  // This request still went over the kept connection, because the server closes it only after
  // answering. The new peer shows up with the following call.
  EXPECT_EQ(LastRequest()["peer"], second);
  Status(tarn);
  EXPECT_NE(LastRequest()["peer"], second);
  EXPECT_TRUE(LastRequest()["tlsResumed"].get<bool>());
}

TEST_F(TarnXHttp, GoesThroughTheConfiguredProxyWithItsLogin) {
  TConnectProxy proxy("usuario", "s3nh@-do-proxy");
  tarn.HttpSettings().Proxy = proxy.Address();
  tarn.HttpSettings().ProxyUser = "usuario";
  // The password contains an @, which would split a proxy address in the wrong place if the login
  // were pasted into it unescaped.
  tarn.HttpSettings().ProxyPassword = "s3nh@-do-proxy";
  EXPECT_NE(Status(tarn).find("<cStat>107</cStat>"), std::string::npos);
  ASSERT_FALSE(proxy.Requests().empty());
  const auto connect = nlohmann::json::parse(proxy.Requests().back());
  // The proxy is asked for a tunnel to host and port only; the path and the envelope pass inside
  // TLS.
  EXPECT_EQ(connect["target"], "127.0.0.1:" + std::to_string(Sim->Port()));
  EXPECT_TRUE(connect["authorised"].get<bool>());

  // A wrong login: the proxy's refusal, and no secret in the message.
  TkrvTarnX other;
  // A second object is needed, since tarn may still hold the tunnel opened with the right login
  // and would then not have to authenticate again.
  UseClientCertificate(other);
  // Here the login is part of the address, further down it comes in separate fields; the password
  // must stay out of the message either way.
  other.HttpSettings().Proxy = "http://usuario:senha-errada@" + proxy.Address();
  std::string message = Failure([&] { Status(other); });
  // The address is quoted with the login taken out.
  EXPECT_NE(message.find("O proxy http://" + proxy.Address() + " recusou a autenticação (407)"), std::string::npos)
      << message;
  EXPECT_EQ(message.find("senha-errada"), std::string::npos) << message;
  other.HttpSettings().Proxy = proxy.Address();
  other.HttpSettings().ProxyUser = "usuario";
  other.HttpSettings().ProxyPassword = "s3nh@-errada";
  message = Failure([&] { Status(other); });
  EXPECT_NE(message.find("recusou a autenticação (407)"), std::string::npos) << message;
  // Looks for the start of the password only, so a message that cut it short at the @ would be
  // caught as well.
  EXPECT_EQ(message.find("s3nh@"), std::string::npos) << message;
}

struct TServerCase {
  const char* Case;
  std::string Cert;
  const char* Message;
};

TEST(TarnXHttpServer, TheServersCertificateAndNameAreAlwaysChecked) {
  const TTestPki& pki = TestPki();
  const TServerCase cases[] = {
      {"certificate of an unknown CA", pki.OtherServerCert, "Certificado do servidor 127.0.0.1:"},
      {"certificate for another host", pki.WrongHostCert, "não confere com o certificado que ele apresentou"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TSefazSimOptions o;
    o.ServerCert = c.Cert;
    TSefazSim sim(o);
    TkrvTarnX t;
    UseClientCertificate(t);
    // Set on purpose: both rows must fail with the flag on, which shows that it lifts neither the
    // check of the issuer nor that of the host name.
    t.HttpSettings().IgnoreInvalidCertificates = true;
    const std::string message = Failure([&] {
      t.PostSOAP(sim.Url("NFeStatusServico4"), SoapEnvelope("NFeStatusServico4", kStatus),
                 SoapAction("NFeStatusServico4"));
    });
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    EXPECT_TRUE(sim.Requests().empty());  // nothing reached the server
  }
}

// The body goes as it is, with no content type; the status comes back for the caller to judge; the
// server is verified and the reply capped.
TEST(TarnXHttpsPost, PostsTheBodyAsItIsToAVerifiedServer) {
  const TTestPki& pki = TestPki();
  THttpsTestServer server(THttpsServerOptions{pki.ServerCert, pki.ServerKey, false, ""});
  rtl::WriteBinaryFile(rtl::JoinPath(server.Root(), "ok"), "recebido");
  TkrvTarnX t;
  // The last argument caps the reply in bytes; the 8 bytes of recebido fit well within 64.
  const TkrvTarnX::TReply reply = t.PostHttps(server.Url("/files/ok"), "eyJhIjoxfQ==", pki.CaCert, 5000, 10000, 64);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "recebido");
  const auto request = nlohmann::json::parse(server.Requests().back());
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["body"], "eyJhIjoxfQ==");
  EXPECT_FALSE(request["headers"].contains("Content-Type"));
  // An error status is returned as a value here, while PostSOAP raises an exception for the same
  // 404.
  EXPECT_EQ(t.PostHttps(server.Url("/files/ausente"), "x", pki.CaCert, 0, 0, 1024).Status, 404);

  const std::size_t before = server.Requests().size();
  // In the second row substr(5) drops the letters https and keeps the rest from the colon on, so
  // only the scheme differs from the working address.
  struct TCase {
    const char* Case;
    std::function<void()> Call;
    const char* Message;
  } cases[] = {
      {"untrusted server", [&] { t.PostHttps(server.Url("/files/ok"), "x", "", 0, 0, 64); }, "certificate"},
      {"plain address", [&] { t.PostHttps("http" + server.Url("/files/ok").substr(5), "x", pki.CaCert, 0, 0, 64); },
       "não usa https"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string message = Failure(c.Call);
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
  }
  EXPECT_EQ(server.Requests().size(), before);  // nothing reached the server
  // Kept out of the table because this request has to reach the server to get its 4096 bytes,
  // which would upset the count compared just above.
  EXPECT_NE(Failure([&] { t.PostHttps(server.Url("/oversized/4096"), "x", pki.CaCert, 0, 0, 1024); })
                .find("excede o tamanho máximo de 1024 bytes"),
            std::string::npos);
}

}  // namespace
}  // namespace krv::test
