// OAuth2 of the e-mail account: the provider table, the authorisation address for the host's browser
// step, the exchange of the authorisation code and the renewal of an expired access token. Tokens are
// left in EmailSettings (the engine reads them back and stores them) and never appear in a message.
// ExpireIn holds the access token's expiry as UTC text, "yyyy-mm-ddThh:nn:ssZ".
#include "interop/tarnwick/krvTarnX.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/glue/krvCurl.h"

namespace krv {

namespace {

// One row per provider; ProvedorOAuth names it (any of its names, ignoring case). "%s" in the
// endpoints of a tenant-form row takes TenantId ("common" when empty).
struct TOAuth2Provider {
  std::initializer_list<std::string_view> Names;
  const char* Authorization;
  const char* Token;
  const char* Scope;
  const char* ExtraAuthorizationParams;
  bool TenantForm;
};

const TOAuth2Provider Providers[] = {
    {{"GOOGLE", "GMAIL"},
     "https://accounts.google.com/o/oauth2/v2/auth",
     "https://oauth2.googleapis.com/token",
     "https://mail.google.com/",
     "&access_type=offline&prompt=consent",  // a refresh token is given only with these
     false},
    {{"MICROSOFT", "OUTLOOK", "OFFICE365", "HOTMAIL"},
     "https://login.microsoftonline.com/%s/oauth2/v2.0/authorize",
     "https://login.microsoftonline.com/%s/oauth2/v2.0/token",
     "https://outlook.office.com/SMTP.Send offline_access",
     "&response_mode=query",
     true},
};

// A token is renewed this long before its expiry, so that it does not lapse during the send.
constexpr std::time_t RenewMarginSeconds = 60;
constexpr std::time_t DefaultLifetimeSeconds = 3600;
constexpr std::size_t MaxTokenReply = std::size_t{1} << 20;

struct TEndpoints {
  std::string Authorization, Token, Scope, Extra;
};

const TOAuth2Provider& FindProvider(const std::string& name) {
  const std::string n = rtl::Trim(name);
  for (const auto& p : Providers)
    for (auto alias : p.Names)
      if (rtl::SameText(n, alias)) return p;
  throw ETarnwickException(rtl::Format("Provedor OAuth2 não suportado: \"%s\". Utilize Google ou Microsoft.", {n}));
}

// A tenant is a GUID or a domain name; anything else could change the address it is put into.
std::string TenantOf(const std::string& tenantId) {
  const std::string t = rtl::Trim(tenantId);
  if (t.empty()) return "common";
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
      throw ETarnwickException(rtl::Format("TenantId do OAuth2 inválido: %s", {t}));
  return t;
}

TEndpoints EndpointsOf(const TTarnEmailSettings& s, const std::string& override) {
  const TOAuth2Provider& p = FindProvider(s.ProvedorOAuth);
  TEndpoints e{p.Authorization, p.Token, p.Scope, p.ExtraAuthorizationParams};
  if (p.TenantForm) {
    const std::string tenant = TenantOf(s.TenantId);
    e.Authorization = rtl::Format(p.Authorization, {tenant});
    e.Token = rtl::Format(p.Token, {tenant});
  }
  if (!override.empty()) {
    e.Authorization = override + "/authorize";
    e.Token = override + "/token";
  }
  return e;
}

std::string Escape(const std::string& value) {
  const tarn::CurlTextPtr escaped(curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
  if (!escaped) throw ETarnwickException("Memória insuficiente para a requisição OAuth2");
  return std::string(escaped.get());
}

std::string Param(const char* name, const std::string& value) { return std::string("&") + name + "=" + Escape(value); }

std::string FormatExpiry(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The expiry as this library writes it, or as a local date-time text; false when it is neither (an
// expiry of unknown meaning counts as expired, which costs one renewal).
bool ParseExpiry(const std::string& text, std::time_t& result) {
  const std::string t = rtl::Trim(text);
  int y, mo, d, h, mi, se;
  char z = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z) == 7 && z == 'Z') {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    result = timegm(&tm);
    return true;
  }
  rtl::TDateTime local;
  if (!rtl::IsDigits(t) && rtl::TryStrToDateTime(t, local)) {
    result = static_cast<std::time_t>(rtl::DateTimeToUnix(local) - rtl::LocalUtcOffsetMinutes(local) * 60);
    return true;
  }
  return false;
}

// Tokens travel in SMTP commands and INI files: printable ASCII only.
bool IsTokenText(const std::string& t) {
  if (t.empty()) return false;
  for (unsigned char c : t)
    if (c <= ' ' || c >= 0x7F) return false;
  return true;
}

// Text from the provider shown to the user: one line, bounded.
std::string ShortText(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  if (s.size() > 300) s = rtl::Utf8LeftStr(s, 300) + "...";
  return rtl::EnsureUtf8(s);
}

}  // namespace

std::string TkrvTarnX::OAuth2AuthorizationRequest(const std::string& aRedirectionEndpoint) {
  const TTarnEmailSettings& s = FEmailSettings;
  const TEndpoints e = EndpointsOf(s, FOAuth2EndpointOverride);
  if (rtl::Trim(s.ClientId).empty()) throw ETarnwickException("ClientId do OAuth2 não informado");
  if (rtl::Trim(aRedirectionEndpoint).empty())
    throw ETarnwickException("Endereço de redirecionamento do OAuth2 não informado");
  FOAuth2RedirectUri = rtl::Trim(aRedirectionEndpoint);
  std::string query = Param("client_id", rtl::Trim(s.ClientId)) + Param("redirect_uri", FOAuth2RedirectUri) +
                      Param("scope", e.Scope) + e.Extra;
  return e.Authorization + "?response_type=code" + query;
}

void TkrvTarnX::OAuth2AuthCodeToTokens(const std::string& aAuthCode) {
  const std::string code = rtl::Trim(aAuthCode);
  if (code.empty()) throw ETarnwickException("Código de autorização do OAuth2 não informado");
  std::string form = "grant_type=authorization_code" + Param("code", code);
  // The provider demands the address of the authorisation step; without that step in this object the
  // provider's own answer says what is missing.
  if (!FOAuth2RedirectUri.empty()) form += Param("redirect_uri", FOAuth2RedirectUri);
  OAuth2TokenRequest(form);
}

void TkrvTarnX::OAuth2RefreshIfExpired() {
  const TTarnEmailSettings& s = FEmailSettings;
  std::time_t expiry = 0;
  if (!s.AccessToken.empty() && ParseExpiry(s.ExpireIn, expiry) && expiry - RenewMarginSeconds > std::time(nullptr))
    return;
  if (rtl::Trim(s.RefreshToken).empty())
    throw ETarnwickException(
        "O token de acesso OAuth2 do e-mail expirou e não há refresh token: autorize a conta novamente "
        "(OAuth2AuthorizationRequest e OAuth2AuthCodeToTokens).");
  OAuth2TokenRequest("grant_type=refresh_token" + Param("refresh_token", rtl::Trim(s.RefreshToken)));
}

void TkrvTarnX::OAuth2TokenRequest(const std::string& aGrantForm) {
  TTarnEmailSettings& s = FEmailSettings;
  const TEndpoints e = EndpointsOf(s, FOAuth2EndpointOverride);
  if (rtl::Trim(s.ClientId).empty()) throw ETarnwickException("ClientId do OAuth2 não informado");
  std::string form = aGrantForm + Param("client_id", rtl::Trim(s.ClientId));
  if (!s.ClientSecret.empty()) form += Param("client_secret", s.ClientSecret);

  tarn::TCurlTransfer transfer(
      e.Token, "https", FHttpSettings.TimeOut > 0 ? FHttpSettings.TimeOut : tarn::DefaultTimeOutMs, MaxTokenReply);
  CURL* h = transfer.get();
  transfer.UseTls(FHttpSettings.ArquivoCadeiaCertificados);
  transfer.UseProxy(FHttpSettings.Proxy, FHttpSettings.ProxyUser, FHttpSettings.ProxyPassword);
  tarn::CurlSet(h, CURLOPT_POSTFIELDS, form);  // libcurl keeps the pointer; form outlives the transfer
  tarn::CurlSet(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
  tarn::TCurlList headers;
  headers.Append("Accept: application/json");
  headers.Append("Content-Type: application/x-www-form-urlencoded");
  tarn::CurlSetPtr(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = transfer.Perform();
  if (code != CURLE_OK) {
    if (transfer.Body().Overflow) throw ETarnwickException("A resposta do provedor OAuth2 excede o tamanho permitido");
    throw ETarnwickException(
        rtl::Format("Falha ao contatar o provedor OAuth2 (%s): %s", {e.Token, transfer.ErrorText(code)}));
  }
  const long status = transfer.ResponseCode();

  const nlohmann::json reply = nlohmann::json::parse(transfer.Body().Data, nullptr, false);
  auto text = [&](const char* key) {
    return reply.is_object() && reply.contains(key) && reply[key].is_string() ? reply[key].get<std::string>()
                                                                              : std::string();
  };
  if (status != 200 || !reply.is_object() || reply.contains("error")) {
    std::string reason = text("error");
    const std::string description = text("error_description");
    if (!description.empty()) reason += (reason.empty() ? "" : ": ") + description;
    if (reason.empty()) reason = reply.is_object() ? "resposta sem motivo" : "resposta que não é JSON";
    throw ETarnwickException(rtl::Format("O provedor OAuth2 recusou a requisição de tokens (HTTP %d): %s",
                                         {static_cast<int>(status), ShortText(reason)}));
  }

  const std::string access = text("access_token");
  const std::string refresh = text("refresh_token");
  if (!IsTokenText(access)) throw ETarnwickException("O provedor OAuth2 não devolveu um token de acesso válido");
  if (!refresh.empty() && !IsTokenText(refresh))
    throw ETarnwickException("O provedor OAuth2 devolveu um refresh token inválido");
  std::time_t lifetime = DefaultLifetimeSeconds;
  if (reply.contains("expires_in")) {
    const auto& v = reply["expires_in"];
    std::int64_t n = -1;
    if (v.is_number_integer())
      n = v.get<std::int64_t>();
    else if (v.is_string())
      n = rtl::StrToIntDef(v.get<std::string>(), -1);
    if (n >= 0 && n <= 10LL * 365 * 24 * 3600) lifetime = static_cast<std::time_t>(n);
  }

  s.AccessToken = access;
  if (!refresh.empty()) s.RefreshToken = refresh;  // a renewal may keep the old refresh token
  s.ExpireIn = FormatExpiry(std::time(nullptr) + lifetime);
}

}  // namespace krv
