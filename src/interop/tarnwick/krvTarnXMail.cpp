// SendEmail: one message over libcurl SMTP, built with curl_mime (text or HTML body, Base64
// attachments). Blind copies go in the envelope only. A login is never made without TLS, and the
// server's certificate is always verified (krvCurl.h); the refusal comes before any connection.
#include "interop/tarnwick/krvTarnX.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvCodec.h"
#include "interop/tarnwick/glue/krvCurl.h"

namespace krv {

namespace {

using tarn::TCurlList;

// Time-out when the setting is 0 or less: the configuration file's default.
constexpr long DefaultMailTimeOutMs = 30000;

// One parsed address. ParseMailbox fills it and lets only a checked Address through; the Name is
// still raw text, made fit for a header by HeaderMailbox.
struct TMailbox {
  std::string Name;     // display name, may be empty
  std::string Address;  // local@domain
};

bool IsAscii(std::string_view s) {
  // The bytes are read as unsigned: as signed char, a UTF-8 byte would be negative and never reach
  // 0x80.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// A header value never breaks its line: a CR or LF from the settings would start a header of its own.
using rtl::OneLine;

// RFC 2047 encoded words for text that is not ASCII, folded so that no line grows past the limit;
// a UTF-8 sequence is never split between two words.
std::string EncodeHeaderText(std::string_view raw) {
  std::string text = OneLine(raw);
  // ASCII text goes out as it is, without folding.
  if (IsAscii(text)) return text;
  // 45 is a multiple of 3, so a full chunk needs no padding. With 12 characters of framing a word
  // has 72, within the 75 that RFC 2047 allows.
  constexpr size_t ChunkBytes = 45;  // 60 Base64 characters per word
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = std::min(text.size(), i + ChunkBytes);
    while (end < text.size() && end > i && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // The line break plus space continues the same header; readers drop the blank between two
    // encoded words, so the text joins up again.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + tarncodec::Base64Encode(std::string_view(text).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

// An address the envelope can carry: one "@", no blanks, controls, brackets or quotes.
bool IsValidAddress(std::string_view a) {
  const auto at = a.find('@');
  // Refuses a missing "@", an empty part on either side and a second "@".
  if (at == std::string_view::npos || at == 0 || at + 1 == a.size() || a.find('@', at + 1) != std::string_view::npos)
    return false;
  // The address is later placed between "<" and ">" in SMTP commands and headers, so characters
  // that could close or split it are refused. Bytes from 0x80 up pass.
  for (unsigned char c : a)
    if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' || c == '\\' || c == '(' ||
        c == ')' || c == '[' || c == ']')
      return false;
  return true;
}

// "Nome <a@b>" or "a@b".
TMailbox ParseMailbox(const std::string& text, const char* field) {
  TMailbox box;
  std::string s = rtl::Trim(text);
  // The last "<" counts, so a display name may contain one. For "Nome <a@b>" lt is 5 and the
  // length 10, so the address is the 3 characters from position 6.
  const auto lt = s.rfind('<');
  if (lt != std::string::npos && !s.empty() && s.back() == '>') {
    box.Address = rtl::Trim(s.substr(lt + 1, s.size() - lt - 2));
    box.Name = rtl::Trim(s.substr(0, lt));
    // Removes one pair of surrounding quotes, because HeaderMailbox adds its own.
    if (box.Name.size() >= 2 && box.Name.front() == '"' && box.Name.back() == '"')
      box.Name = box.Name.substr(1, box.Name.size() - 2);
  } else {
    // Text with a "<" but no closing ">" comes here whole, and the check below then refuses it.
    box.Address = s;
  }
  if (!IsValidAddress(box.Address))
    throw ETarnwickException(rtl::Format("Endereço de e-mail inválido em %s: %s", {field, OneLine(text)}));
  return box;
}

// Addresses separated by ";" or ","; blank entries are skipped.
std::vector<TMailbox> ParseMailboxList(const std::string& list, const char* field) {
  std::vector<TMailbox> boxes;
  std::string item;
  // Ends one entry. An invalid address throws out of the whole list, so no message goes to only
  // part of the recipients.
  auto flush = [&] {
    if (!rtl::Trim(item).empty()) boxes.push_back(ParseMailbox(item, field));
    item.clear();
  };
  for (char c : list) {
    if (c == ';' || c == ',')
      flush();
    else
      item += c;
  }
  // The last entry has no separator after it. "a@b; ;c@d" yields two mailboxes: the blank one is
  // skipped and "c@d" is added here.
  flush();
  return boxes;
}

std::string HeaderMailbox(const TMailbox& box) {
  if (box.Name.empty()) return box.Address;
  std::string name = OneLine(box.Name);
  // An encoded word is not recognised inside quotes, so a name that is not ASCII is written
  // without them.
  if (!IsAscii(name)) return EncodeHeaderText(name) + " <" + box.Address + ">";
  std::string quoted = "\"";
  for (char c : name) {
    // Inside a quoted name a quote or backslash needs a backslash before it: Ana "X" is written as
    // "Ana \"X\"".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + box.Address + ">";
}

std::string HeaderMailboxList(const std::vector<TMailbox>& boxes) {
  std::string out;
  for (const auto& b : boxes) out += (out.empty() ? "" : ", ") + HeaderMailbox(b);
  return out;
}

// The date in mail header form. Day and month names come from fixed English tables, so the process
// locale cannot change them, and the time is taken in UTC to match the constant +0000.
std::string RfcDate(std::time_t t) {
  static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", Days[tm.tm_wday], tm.tm_mday,
                Months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// 16 random bytes as 32 hexadecimal digits, followed by the sender's domain with its "@". The
// address must contain an "@", which ParseMailbox has ensured; without one substr would throw.
std::string MessageId(const std::string& senderAddress) {
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1) throw ETarnwickException("Falha ao gerar o identificador da mensagem");
  const std::string id = tarncodec::HexEncode(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
  return "<" + id + senderAddress.substr(senderAddress.find('@')) + ">";
}

// Chooses by extension without regard to case, so "NOTA.XML" is application/xml. An unknown or
// absent extension gets the general binary type.
std::string ContentTypeOf(const std::string& fileName) {
  const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(fileName));
  if (ext == ".xml") return "application/xml";
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".txt") return "text/plain";
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

// A host name or address literal, and nothing that could change the URL built around it.
bool IsValidHost(std::string_view h) {
  if (h.empty()) return false;
  // An IPv6 literal keeps its brackets in the URL, where they separate its colons from the port.
  if (h.front() == '[') {
    if (h.back() != ']') return false;
    for (char c : h.substr(1, h.size() - 2))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    return true;
  }
  // A colon is refused here, so "mail:25" is no valid host: the port has its own setting. Refusing
  // "/" and "@" keeps a path or a login out of the URL.
  for (char c : h)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

// Owns the MIME tree of one attempt and frees it on every way out, exceptions included. Copying is
// disabled because two owners would free the same tree twice.
struct TCurlMime {
  curl_mime* Mime = nullptr;
  explicit TCurlMime(CURL* handle) : Mime(curl_mime_init(handle)) {
    if (!Mime) throw ETarnwickException("Memória insuficiente para montar a mensagem");
  }
  ~TCurlMime() { curl_mime_free(Mime); }
  TCurlMime(const TCurlMime&) = delete;
  TCurlMime& operator=(const TCurlMime&) = delete;

  // The part belongs to the tree and is freed with it; the caller must not free it.
  curl_mimepart* AddPart() {
    curl_mimepart* part = curl_mime_addpart(Mime);
    if (!part) throw ETarnwickException("Memória insuficiente para montar a mensagem");
    return part;
  }
};

// Turns a failed MIME call into an exception. These calls happen before the transfer, so the text
// comes from the code alone.
void Check(CURLcode code, const char* what) {
  if (code != CURLE_OK)
    throw ETarnwickException(rtl::Format("Falha ao montar a mensagem (%s): %s", {what, curl_easy_strerror(code)}));
}

// Failures another attempt cannot mend: trying again would only repeat them (or lock the account).
bool IsPermanent(CURLcode code) {
  switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    // Reading local data failed, for instance an attachment that can no longer be read; the server
    // has no part in it.
    case CURLE_READ_ERROR:
    case CURLE_OUT_OF_MEMORY:
      return true;
    // Other codes, such as time-outs and failed connections, get another attempt while any remain.
    default:
      return false;
  }
}

}  // namespace

// Sends one message to the addresses in aEmailAddress, with aAttachments naming one file per line.
// It returns on the first attempt that succeeds; after a permanent failure or the last attempt, it
// throws with a message chosen from the last code.
void TkrvTarnX::SendEmail(const std::string& aEmailAddress, const std::string& aAttachments) {
  const TTarnEmailSettings& s = FEmailSettings;

  // Everything is checked before a connection is opened.
  const bool login = s.Autenticacao || s.UseOAuth2;
  // The mode is a plain number from the settings and is compared with the ends of its range. A
  // value outside would otherwise be treated below as a mode that requires STARTTLS.
  if (s.UseTLS < tarn::ttNoTLSSupport || s.UseTLS > tarn::ttUseExplicitTLS)
    throw ETarnwickException(rtl::Format("Modo TLS do e-mail inválido: %d", {s.UseTLS}));
  if (login && s.UseTLS == tarn::ttNoTLSSupport)
    throw ETarnwickException(
        "Autenticação SMTP sem TLS recusada: o usuário e a senha seguiriam sem criptografia. "
        "Configure UseTLS como UseImplicitTLS, UseRequireTLS ou UseExplicitTLS.");
  const std::string host = rtl::Trim(s.ServidorSmtp);
  if (host.empty()) throw ETarnwickException("Servidor SMTP não informado");
  if (!IsValidHost(host)) throw ETarnwickException(rtl::Format("Servidor SMTP inválido: %s", {OneLine(host)}));
  // Port 0 is allowed and means that the URL carries none, so libcurl uses the default of the
  // scheme.
  if (s.Porta < 0 || s.Porta > 65535) throw ETarnwickException(rtl::Format("Porta SMTP inválida: %d", {s.Porta}));
  if (rtl::Trim(s.EmailRemetente).empty()) throw ETarnwickException("Endereço de e-mail do remetente não informado");

  TMailbox from = ParseMailbox(s.EmailRemetente, "EmailRemetente");
  // A configured sender name replaces one written inside EmailRemetente.
  if (!s.NomeRemetente.empty()) from.Name = s.NomeRemetente;
  const auto to = ParseMailboxList(aEmailAddress, "EmailDestinatario");
  const auto cc = ParseMailboxList(s.CC, "CC");
  const auto bcc = ParseMailboxList(s.CCo, "CCo");
  // At least one main recipient is required: addresses in CC or CCo alone are not enough.
  if (to.empty()) throw ETarnwickException("Endereço de e-mail do destinatário não informado");

  std::vector<std::string> attachments;
  // Line ends are made uniform first, so a split at "\n" works for any style; Trim then removes
  // the "\r" left on each name.
  for (const auto& line : rtl::Split(rtl::ToCrLf(aAttachments), '\n')) {
    const std::string name = rtl::Trim(line);
    if (name.empty()) continue;
    const std::string path = rtl::ResolvePath(name);
    // A missing file is found before the server is contacted; the message shows the name as it was
    // given, not the resolved path.
    if (!rtl::FileExists(path)) throw ETarnwickException(rtl::Format("Arquivo anexo não encontrado: %s", {name}));
    attachments.push_back(path);
  }

  // Runs after the checks, so a bad setting costs no token request, and before the loop, so every
  // attempt uses the renewed token.
  if (s.UseOAuth2) OAuth2RefreshIfExpired();

  const bool implicitTls = s.UseTLS == tarn::ttUseImplicitTLS;
  // "smtps" starts TLS with the first byte; "smtp" starts in the clear and, in the modes that
  // require it, is upgraded by STARTTLS.
  std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + host;
  if (s.Porta > 0) url += ":" + std::to_string(s.Porta);
  // Every TLS mode requires it: an opportunistic STARTTLS would let a server (or whoever stands between)
  // that strips it receive the login, the message and its NF-e in the clear.
  const long useSsl = s.UseTLS == tarn::ttNoTLSSupport ? CURLUSESSL_NONE : CURLUSESSL_ALL;

  const std::string body = rtl::ToCrLf(s.Mensagem);
  const std::string where = host + (s.Porta > 0 ? ":" + std::to_string(s.Porta) : std::string());
  const int attempts = s.QtdeTentativas > 0 ? s.QtdeTentativas : 1;
  const long timeOut = s.TimeOut > 0 ? s.TimeOut : DefaultMailTimeOutMs;

  CURLcode code = CURLE_OK;
  std::string error;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    // No proxy: the environment's ALL_PROXY would apply to SMTP too.
    tarn::TCurlTransfer transfer(url, implicitTls ? "smtps" : "smtp", timeOut);
    CURL* h = transfer.get();
    tarn::CurlSet(h, CURLOPT_USE_SSL, useSsl);
    transfer.UseTls(FHttpSettings.ArquivoCadeiaCertificados);
    // Connecting may use up the whole limit, in place of libcurl's own connect time-out.
    tarn::CurlSet(h, CURLOPT_CONNECTTIMEOUT_MS, timeOut);
    if (login) {
      tarn::CurlSet(h, CURLOPT_USERNAME, s.Usuario);
      if (s.UseOAuth2) {
        tarn::CurlSet(h, CURLOPT_XOAUTH2_BEARER, FEmailSettings.AccessToken);
        // Restricts the login to XOAUTH2, so libcurl does not choose another mechanism that the
        // server offers.
        tarn::CurlSet(h, CURLOPT_LOGIN_OPTIONS, std::string("AUTH=XOAUTH2"));
      } else {
        tarn::CurlSet(h, CURLOPT_PASSWORD, s.Senha);
      }
    }

    tarn::CurlSet(h, CURLOPT_MAIL_FROM, "<" + from.Address + ">");
    TCurlList rcpt;
    // The envelope lists all three groups and decides who receives the message. The headers below
    // name only To and Cc, which keeps the blind copies hidden.
    for (const auto* list : {&to, &cc, &bcc})
      for (const auto& b : *list) rcpt.Append("<" + b.Address + ">");
    tarn::CurlSetPtr(h, CURLOPT_MAIL_RCPT, rcpt.get());

    // libcurl holds on to these lists without copying them, so they are declared in the loop body
    // and live past Perform.
    TCurlList headers;
    headers.Append("Date: " + RfcDate(std::time(nullptr)));
    headers.Append("From: " + HeaderMailbox(from));
    headers.Append("To: " + HeaderMailboxList(to));
    if (!cc.empty()) headers.Append("Cc: " + HeaderMailboxList(cc));
    headers.Append("Subject: " + EncodeHeaderText(s.Assunto));
    headers.Append("Message-ID: " + MessageId(from.Address));
    tarn::CurlSetPtr(h, CURLOPT_HTTPHEADER, headers.get());

    TCurlMime mime(h);
    curl_mimepart* text = mime.AddPart();
    // Passing the size lets the text hold zero bytes; libcurl takes its own copy of the data.
    Check(curl_mime_data(text, body.data(), body.size()), "texto");
    Check(curl_mime_type(text, s.ConteudoHtml ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8"), "texto");
    // Keeps lines short and the content in ASCII, so accented text passes servers that accept only
    // 7-bit mail.
    Check(curl_mime_encoder(text, "quoted-printable"), "texto");
    // Without it libcurl would present the body as an attachment.
    TCurlList inlineHeader;
    inlineHeader.Append("Content-Disposition: inline");
    // The 0 leaves ownership with inlineHeader; with 1 the list would be freed twice.
    Check(curl_mime_headers(text, inlineHeader.get(), 0), "texto");
    for (const auto& path : attachments) {
      curl_mimepart* part = mime.AddPart();
      // Only the path is recorded here; the content is read during the transfer. The recipient
      // sees the file's base name.
      Check(curl_mime_filedata(part, path.c_str()), "anexo");
      Check(curl_mime_type(part, ContentTypeOf(path).c_str()), "anexo");
      Check(curl_mime_encoder(part, "base64"), "anexo");
    }
    tarn::CurlSetPtr(h, CURLOPT_MIMEPOST, mime.Mime);

    code = transfer.Perform();
    if (code == CURLE_OK) return;
    // The text is taken now because the transfer is destroyed at the end of this pass, while the
    // message is built after the loop.
    error = transfer.ErrorText(code);
    if (IsPermanent(code)) break;
  }

  // Reached only after a failure, since success returns from inside the loop.
  switch (code) {
    case CURLE_LOGIN_DENIED:
      if (s.UseOAuth2)
        throw ETarnwickException(
            rtl::Format("O servidor SMTP %s recusou o token OAuth2 do usuário %s.", {where, s.Usuario}));
      throw ETarnwickException(
          rtl::Format("O servidor SMTP %s recusou o usuário ou a senha (usuário %s).", {where, s.Usuario}));
    case CURLE_AUTH_ERROR:
      throw ETarnwickException(
          rtl::Format("O servidor SMTP %s não aceita o método de autenticação configurado: %s", {where, error}));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      // These codes are not permanent, so ending with one means the loop ran to its end and
      // attempts is the number really made.
      throw ETarnwickException(
          rtl::Format("Não foi possível conectar ao servidor SMTP %s (%d tentativa(s)): %s", {where, attempts, error}));
    case CURLE_USE_SSL_FAILED:
      throw ETarnwickException(
          rtl::Format("O servidor SMTP %s não oferece TLS (STARTTLS); a mensagem não foi enviada.", {where}));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    // Unlike the two codes above it, a failed handshake is retried first; it shares their message
    // once the attempts are used up.
    case CURLE_SSL_CONNECT_ERROR:
      throw ETarnwickException(rtl::Format("Falha na conexão segura com o servidor SMTP %s: %s", {where, error}));
    default:
      throw ETarnwickException(rtl::Format("Falha ao enviar e-mail pelo servidor SMTP %s: %s", {where, error}));
  }
}

}  // namespace krv
