// OAuth2 of the e-mail account against the loopback token endpoint, and the XOAUTH2 login that uses
// its tokens.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <string>
#include <vector>

#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/LoopbackServers.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"
#include "TarnXFixtures.h"

namespace krv {

// Points the provider's endpoints at the loopback server.
struct TkrvTarnXOAuth2TestAccess {
  // The base is scheme, host and port with no trailing slash. The paths follow it directly: the
  // tests expect "/token" for token requests and base + "/authorize?" for the authorisation
  // address.
  static void UseEndpoint(TkrvTarnX& tarn, const std::string& base) { tarn.FOAuth2EndpointOverride = base; }
};

namespace {

using nlohmann::json;

// What the token endpoint knows: a code or refresh token listed here is answered with its object,
// while the tests use unlisted ones ("CODIGO-VENCIDO", "1//revogado") to get a refusal. The two
// access tokens differ, so an assertion on the stored value also shows which grant produced it.
const char* const TokenConfig = R"({
  "client_id": "cliente-123", "client_secret": "segredo",
  "codes":   {"CODIGO-OK": {"access_token": "ya29.do-codigo", "refresh_token": "1//refresh-do-codigo",
                            "expires_in": 3599, "token_type": "Bearer"}},
  "refresh": {"1//refresh-antigo": {"access_token": "ya29.renovado", "refresh_token": "1//refresh-novo",
                                    "expires_in": 3600, "token_type": "Bearer"}}
})";

// Half an hour from now in UTC, in the form 2030-01-31T12:30:00Z. The fields are zero-padded and
// run from year to second, so comparing two such strings as text compares the times. It serves
// both as the expiry of a valid token and as a lower bound for a renewed one.
std::string FutureExpiry() {
  std::time_t t = std::time(nullptr) + 1800;
  std::tm tm{};
  // UTC, because the format writes a literal Z; local time would shift the expiry by the zone's
  // offset.
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A form field of a recorded token request, decoded.
std::string Field(const json& request, const std::string& name) {
  const std::string body = request["body"];
  // The name must start the item and be followed by "=", so looking for "refresh_token" skips
  // "grant_type=refresh_token", where it is the value.
  for (const auto& item : rtl::Split(body, '&'))
    if (item.rfind(name + "=", 0) == 0) {
      int n = 0;
      // Length 0 lets curl measure the input, and n receives the decoded length.
      // "1%2F%2Frefresh-antigo" becomes "1//refresh-antigo". The buffer belongs to curl, hence the
      // copy and curl_free.
      char* raw = curl_easy_unescape(nullptr, item.c_str() + name.size() + 1, 0, &n);
      std::string value(raw, static_cast<size_t>(n));
      curl_free(raw);
      return value;
    }
  // Distinguishes a field that was not sent from one sent empty, which gives "".
  return "<absent>";
}

// Each test gets its own token server and client, so the recorded requests start at none and no
// tokens carry over.
class TarnXOAuth2 : public ::testing::Test {
protected:
  TarnXOAuth2()
      : Tokens(test::THttpsServerOptions{test::TestPki().ServerCert, test::TestPki().ServerKey, false, TokenConfig}) {
    // Tokens is built in the initialiser list, so its port is known by now.
    TkrvTarnXOAuth2TestAccess::UseEndpoint(Tarn, "https://127.0.0.1:" + std::to_string(Tokens.Port()));
    // The loopback certificate is checked against the test CA, so HTTPS to the token server needs
    // this file.
    Tarn.HttpSettings().ArquivoCadeiaCertificados = test::TestPki().CaCert;
    auto& s = Tarn.EmailSettings();
    s.ProvedorOAuth = "Google";
    s.ClientId = "cliente-123";
    s.ClientSecret = "segredo";
    s.UseOAuth2 = true;
    s.EmailRemetente = s.Usuario = "emissor@gmail.com";
    s.ServidorSmtp = "127.0.0.1";
    s.Assunto = "NF-e";
    s.Mensagem = "Segue a nota.";
    // The default for the STARTTLS servers; a test with an implicit TLS server has to change it.
    s.UseTLS = tarn::ttUseRequireTLS;
    s.TimeOut = 20000;
  }

  std::vector<json> TokenRequests() const {
    std::vector<json> out;
    for (const auto& r : Tokens.Requests()) out.push_back(json::parse(r));
    return out;
  }

  test::TempDir Dir;
  test::THttpsTestServer Tokens;
  TkrvTarnX Tarn;
};

TEST_F(TarnXOAuth2, ExpiredTokenIsRenewedBeforeTheXoauth2Login) {
  test::TSmtpServerOptions o = test::TlsSmtpOptions("starttls");
  o.User = "emissor@gmail.com";
  // The SMTP server is given the renewed token while the settings below hold the expired one, so
  // the login depends on the renewal coming first.
  o.Token = "ya29.renovado";
  test::TSmtpTestServer smtp(o);
  // A reference, so the checks after SendEmail see what the renewal wrote.
  auto& s = Tarn.EmailSettings();
  s.Porta = smtp.Port();
  s.AccessToken = "ya29.vencido";
  s.ExpireIn = "2001-01-01T00:00:00Z";
  s.RefreshToken = "1//refresh-antigo";

  Tarn.SendEmail("cliente@destino.com.br", "");

  const auto requests = TokenRequests();
  // Fatal on a mismatch, because the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/token");
  EXPECT_EQ(Field(requests[0], "grant_type"), "refresh_token");
  EXPECT_EQ(Field(requests[0], "refresh_token"), "1//refresh-antigo");
  EXPECT_EQ(Field(requests[0], "client_id"), "cliente-123");
  EXPECT_EQ(Field(requests[0], "client_secret"), "segredo");

  std::vector<json> auths;
  for (const auto& e : smtp.Events())
    if (json ev = json::parse(e); ev["event"] == "auth") auths.push_back(ev);
  // Exactly one attempt: the expired token was not tried before the renewed one.
  ASSERT_EQ(auths.size(), 1u);
  EXPECT_EQ(auths[0]["mechanism"], "XOAUTH2");
  EXPECT_EQ(auths[0]["secret"], "ya29.renovado");
  EXPECT_EQ(auths[0]["ok"], true);
  EXPECT_EQ(smtp.Messages().size(), 1u);

  // The renewed tokens are in the settings, for the engine to read back and store.
  EXPECT_EQ(s.AccessToken, "ya29.renovado");
  EXPECT_EQ(s.RefreshToken, "1//refresh-novo");
  // The server grants 3600 seconds and the bound is 1800 from now, which leaves half an hour of
  // slack for a slow run. The old 2001 expiry would fail.
  EXPECT_GT(s.ExpireIn, FutureExpiry());  // about an hour from now, in the same sortable form
}

TEST_F(TarnXOAuth2, ValidTokenIsUsedAsItIs) {
  test::TSmtpServerOptions o = test::TlsSmtpOptions("implicit");
  o.User = "emissor@gmail.com";
  o.Token = "ya29.valido";
  test::TSmtpTestServer smtp(o);
  auto& s = Tarn.EmailSettings();
  s.Porta = smtp.Port();
  s.UseTLS = tarn::ttUseImplicitTLS;
  s.AccessToken = "ya29.valido";
  s.ExpireIn = FutureExpiry();
  // A usable refresh token is present, so the absence of token requests comes from the expiry
  // still being ahead, not from a renewal being impossible.
  s.RefreshToken = "1//refresh-antigo";

  Tarn.SendEmail("cliente@destino.com.br", "");
  EXPECT_TRUE(TokenRequests().empty());
  EXPECT_EQ(smtp.Messages().size(), 1u);
  EXPECT_EQ(s.AccessToken, "ya29.valido");
}

TEST_F(TarnXOAuth2, RenewalThatCannotBeMadeStopsBeforeConnecting) {
  test::TSmtpServerOptions o = test::TlsSmtpOptions("starttls");
  test::TSmtpTestServer smtp(o);
  auto& s = Tarn.EmailSettings();
  s.Porta = smtp.Port();
  struct Case {
    std::string Refresh, Expiry, Expected;
  } cases[] = {
      {"1//revogado", "2001-01-01T00:00:00Z", "recusou a requisição de tokens (HTTP 400): invalid_grant"},
      {"", "", "expirou e não há refresh token"},
      {"1//revogado", "3599", "invalid_grant"},  // an expiry of unknown form counts as expired
  };
  // The cases share one settings object, so each sets all three values again. The first and third
  // reach the endpoint and are refused; the second has nothing to send and gets a different
  // message.
  for (const auto& c : cases) {
    s.AccessToken = "ya29.vencido";
    s.RefreshToken = c.Refresh;
    s.ExpireIn = c.Expiry;
    try {
      Tarn.SendEmail("cliente@destino.com.br", "");
      ADD_FAILURE() << c.Expected;
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
      // The refresh tokens in this file begin with "1//", so finding that prefix would mean the
      // error text had leaked one.
      EXPECT_EQ(std::string(e.what()).find("1//"), std::string::npos) << "a token in the message";
    }
    EXPECT_EQ(s.AccessToken, "ya29.vencido");
    EXPECT_EQ(s.RefreshToken, c.Refresh);
  }
  // Checked once after the loop: none of the three failures led to an SMTP event.
  EXPECT_TRUE(smtp.Events().empty());
}

TEST_F(TarnXOAuth2, CodeIsExchangedForTokensWithTheRedirectOfTheAuthorisation) {
  const std::string url = Tarn.OAuth2AuthorizationRequest("http://localhost:8080/retorno");
  EXPECT_EQ(url.rfind("https://127.0.0.1:" + std::to_string(Tokens.Port()) + "/authorize?response_type=code", 0), 0u)
      << url;

  // Only the code is passed here. The redirect_uri checked below is the one given to
  // OAuth2AuthorizationRequest, so that call must come first on the same object.
  Tarn.OAuth2AuthCodeToTokens("CODIGO-OK");
  const auto requests = TokenRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Field(requests[0], "grant_type"), "authorization_code");
  EXPECT_EQ(Field(requests[0], "code"), "CODIGO-OK");
  EXPECT_EQ(Field(requests[0], "redirect_uri"), "http://localhost:8080/retorno");
  auto& s = Tarn.EmailSettings();
  EXPECT_EQ(s.AccessToken, "ya29.do-codigo");
  EXPECT_EQ(s.RefreshToken, "1//refresh-do-codigo");
  // Twenty characters is the length of the sortable UTC form: ten of date, T, eight of time, Z.
  EXPECT_EQ(s.ExpireIn.size(), 20u);

  // A refused code leaves the tokens as they were.
  try {
    Tarn.OAuth2AuthCodeToTokens("CODIGO-VENCIDO");
    ADD_FAILURE() << "a refused code gave tokens";
  } catch (const ETarnwickException& e) {
    EXPECT_NE(std::string(e.what()).find("Token has been expired or revoked."), std::string::npos) << e.what();
  }
  EXPECT_EQ(s.AccessToken, "ya29.do-codigo");
}

// The provider table itself (no loopback override).
TEST(TarnXOAuth2Providers, AuthorisationAddressFollowsTheProviderTable) {
  struct Case {
    std::string Provider, Tenant, Prefix, Scope;
  } cases[] = {
      {"Google", "", "https://accounts.google.com/o/oauth2/v2/auth?response_type=code&client_id=cli",
       "&scope=https%3A%2F%2Fmail.google.com%2F&access_type=offline&prompt=consent"},
      {"gmail", "", "https://accounts.google.com/o/oauth2/v2/auth?", "&scope=https%3A%2F%2Fmail.google.com%2F"},
      {"Microsoft", "", "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?response_type=code",
       "&scope=https%3A%2F%2Foutlook.office.com%2FSMTP.Send%20offline_access"},
      {"OFFICE365", "5f1a2b3c-0000-4000-8000-123456789abc",
       "https://login.microsoftonline.com/5f1a2b3c-0000-4000-8000-123456789abc/oauth2/v2.0/authorize?", "&scope="},
  };
  // The prefix must open the address, while the scope may stand anywhere in it. The rows also show
  // that names are matched without regard to case, that "gmail" means Google, and that an empty
  // tenant becomes "common".
  for (const auto& c : cases) {
    TkrvTarnX tarn;
    tarn.EmailSettings().ProvedorOAuth = c.Provider;
    tarn.EmailSettings().TenantId = c.Tenant;
    tarn.EmailSettings().ClientId = "cli";
    // The redirect has its own query: unless "&" is encoded as %26, y=2 would be read as a
    // parameter of the authorisation address.
    const std::string url = tarn.OAuth2AuthorizationRequest("http://localhost:8080/r?x=1&y=2");
    EXPECT_EQ(url.rfind(c.Prefix, 0), 0u) << url;
    EXPECT_NE(url.find(c.Scope), std::string::npos) << url;
    EXPECT_NE(url.find("&redirect_uri=http%3A%2F%2Flocalhost%3A8080%2Fr%3Fx%3D1%26y%3D2"), std::string::npos) << url;
  }

  // Each row has one wrong setting. The tenant becomes a segment of the address path, so one
  // containing "/" or "?" is refused rather than allowed to change the address.
  struct Bad {
    std::string Provider, Tenant, ClientId, Expected;
  } bad[] = {
      {"Yahoo", "", "cli", "Provedor OAuth2 não suportado: \"Yahoo\". Utilize Google ou Microsoft."},
      {"", "", "cli", "Provedor OAuth2 não suportado"},
      {"Microsoft", "evil.com/x?", "cli", "TenantId do OAuth2 inválido"},
      {"Google", "", "", "ClientId do OAuth2 não informado"},
  };
  for (const auto& c : bad) {
    TkrvTarnX tarn;
    tarn.EmailSettings().ProvedorOAuth = c.Provider;
    tarn.EmailSettings().TenantId = c.Tenant;
    tarn.EmailSettings().ClientId = c.ClientId;
    try {
      tarn.OAuth2AuthorizationRequest("http://localhost:8080/");
      ADD_FAILURE() << c.Expected;
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace krv
