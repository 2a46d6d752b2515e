// PostSOAP: one SOAP request over HTTPS with the client certificate, on libcurl. The connection (and its
// TLS session) is kept for the next call while the certificate, CA bundle and proxy stay the same.
// PostHttps: one plain HTTPS POST on a transfer of its own (the usage telemetry).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/glue/krvCurl.h"
#include "interop/tarnwick/krvTarnX.h"
#include "interop/tarnwick/glue/krvTarnXState.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"

namespace krv {

namespace {

const char kSoap12Ns[] = "http://www.w3.org/2003/05/soap-envelope";
const char kSoap11Ns[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr int kMaxConnectMs = 30000;

// SOAP 1.2 unless the envelope is declared in the 1.1 namespace.
bool IsSoap11(const std::string& content) {
  // Whichever namespace appears first decides. With both present, the 1.1 one wins only at the
  // smaller offset, so a 1.1 name quoted inside a 1.2 message does not change the version. With
  // neither, v11 is npos and the answer is 1.2.
  size_t v12 = content.find(kSoap12Ns);
  size_t v11 = content.find(kSoap11Ns);
  return v11 != std::string::npos && (v12 == std::string::npos || v11 < v12);
}

// Accepts a null node, so the result of a failed Child lookup can be passed straight in and reads
// as empty text.
std::string Text(xmlNode* n) { return n ? rtl::Trim(tarnxml::NodeText(n)) : std::string(); }

// Finds the first direct child element by local name, whatever its prefix or namespace. A null
// parent gives null, which lets lookups be nested without a test at each level.
xmlNode* Child(xmlNode* parent, const char* localName) {
  for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST localName)) return n;
  return nullptr;
}

bool IsSoapNs(xmlNode* n) {
  return n && n->ns && (xmlStrEqual(n->ns->href, BAD_CAST kSoap12Ns) || xmlStrEqual(n->ns->href, BAD_CAST kSoap11Ns));
}

// Whether the text has a start tag named Fault, with or without a prefix. A reply without one is not
// parsed here: the caller parses it once for what it wants.
bool HasFaultTag(const std::string& text) {
  // Bounds the backward walk for each hit, so a reply full of long names cannot make the scan
  // quadratic.
  constexpr std::size_t kMaxPrefix = 64;
  auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t at = text.find("Fault"); at != std::string::npos; at = text.find("Fault", at + 1)) {
    // Compares the whole name: "<FaultDetail>" is passed over here because a name character
    // follows the match.
    if (at + 5 < text.size() && isNameChar(text[at + 5])) continue;  // a longer name
    if (at > 0 && text[at - 1] == '<') return true;
    if (at == 0 || text[at - 1] != ':') continue;
    // Walks back over the prefix to find its "<". In "<soap:Fault>" the match is at 6 and the
    // colon at 5; p stops at 1, where text[0] is "<", so it counts. In "</soap:Fault>" the walk
    // stops at "/", so an end tag does not.
    std::size_t p = at - 1;
    while (p > 0 && at - p <= kMaxPrefix && isNameChar(text[p - 1])) --p;
    if (p > 0 && p < at - 1 && text[p - 1] == '<') return true;
  }
  return false;
}

// The text of a SOAP Fault in the reply ("reason [code]"), or "" when the reply carries none. The reply
// comes from outside: it goes through the safe parser like any other.
std::string SoapFaultText(const tarn::TCurlBody& body) {
  // The cheap text scan decides whether to parse at all. A hit is only a hint, since the tag may
  // sit in a comment or in another vocabulary; the checks on the parsed tree below settle it.
  if (!HasFaultTag(body.Data)) return "";
  const tarnxml::XmlDocPtr doc = tarnxml::ParseXml(body.Data, body.Max);
  if (!doc) return "";
  xmlNode* env = xmlDocGetRootElement(doc.get());
  if (!env || !IsSoapNs(env) || !xmlStrEqual(env->name, BAD_CAST "Envelope")) return "";
  xmlNode* fault = Child(Child(env, "Body"), "Fault");
  // Child matched the local name only, so the namespace is tested here: a Fault element of the
  // service's own is not a SOAP fault.
  if (!fault || !IsSoapNs(fault)) return "";
  std::string reason, code;
  if (xmlNode* r = Child(fault, "Reason")) {  // SOAP 1.2
    // Takes the first Text when a reply carries several languages, and the Reason element's whole
    // text when it has none.
    reason = Text(Child(r, "Text") ? Child(r, "Text") : r);
    xmlNode* c = Child(fault, "Code");
    code = Text(Child(c, "Value"));
    // The subcode is usually the more specific part. Value "env:Sender" with subcode "ns:E1" gives
    // "env:Sender / ns:E1".
    if (xmlNode* sub = Child(Child(c, "Subcode"), "Value")) code += " / " + Text(sub);
  } else {  // SOAP 1.1
    reason = Text(Child(fault, "faultstring"));
    code = Text(Child(fault, "faultcode"));
  }
  // PostSOAP reads an empty result as "no fault", so a fault that gives no reason must still yield
  // some text.
  if (reason.empty()) reason = "falha sem descrição";
  return code.empty() ? reason : reason + " [" + code + "]";
}

// The status line's reason phrase, from the last response head (a proxy's CONNECT answer comes first).
size_t HeaderLine(char* data, size_t size, size_t count, void* userp) {
  // libcurl hands over one header line, not null-terminated, so its length comes from the
  // arguments.
  const size_t n = size * count;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // In "HTTP/1.1 500 Server Error" the second space is at 12, and the phrase is what follows it.
    // Each new status line overwrites the last, and one without a phrase clears it.
    size_t sp1 = line.find(' ');
    size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    *static_cast<std::string*>(userp) = sp2 == std::string::npos ? std::string() : rtl::Trim(line.substr(sp2 + 1));
  }
  // Any other count would make libcurl abort the transfer with a write error.
  return n;
}

// Only the text is lowered, so part must be given in lower case.
bool Contains(const std::string& text, const char* part) { return rtl::LowerCase(text).find(part) != std::string::npos; }

// An address as it may appear in a message: a login written into it ("user:password@") is left out.
std::string Shown(const std::string& address) {
  size_t start = address.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  // Only the part before the path, query or fragment is searched, so an "@" further on is not
  // taken for the end of a login: "u:p@q@h/x@y" becomes "h/x@y".
  const size_t end = address.find_first_of("/?#", start);
  const size_t at = address.substr(0, end).rfind('@');  // the last one: a careless password may hold another
  if (at == std::string::npos || at < start) return address;
  return address.substr(0, start) + address.substr(at + 1);
}

// Host and port of an address, for messages. The login is removed first through Shown, and the
// port stays because it helps to tell services on one machine apart.
std::string HostOf(const std::string& address) {
  const std::string url = Shown(address);
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A failed transfer in the system's words. The library's own text stays at the end for diagnosis.
std::string TransferFailure(CURLcode code, const std::string& detail, const std::string& rawUrl, int timeoutMs,
                            bool withClientCert, const tarn::TCurlBody& body, const std::string& rawProxy,
                            long proxyStatus) {
  const std::string url = Shown(rawUrl), proxy = Shown(rawProxy), host = HostOf(url);
  // The proxy's own answer is tested before the libcurl code because it is the more exact cause. A
  // successful CONNECT (2xx) falls through, and the caller passes 0 when no proxy is configured.
  if (proxyStatus == 407) return rtl::Format("O proxy %s recusou a autenticação (407)", {proxy});
  if (proxyStatus >= 300)
    return rtl::Format("O proxy %s recusou a conexão com %s (%d)", {proxy, host, static_cast<int>(proxyStatus)});
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return rtl::Format("Tempo limite de %d ms esgotado na comunicação com %s", {timeoutMs, host});
    case CURLE_COULDNT_RESOLVE_HOST:
      return rtl::Format("Servidor não encontrado: %s", {host});
    case CURLE_COULDNT_RESOLVE_PROXY:
      return rtl::Format("Proxy não encontrado: %s", {proxy});
    case CURLE_COULDNT_CONNECT:
      // With a proxy the connection being opened is the one to the proxy, so the message names it
      // and not the service.
      if (!proxy.empty()) return rtl::Format("Não foi possível conectar ao proxy %s: %s", {proxy, detail});
      return rtl::Format("Não foi possível conectar ao servidor %s: %s", {host, detail});
    case CURLE_PEER_FAILED_VERIFICATION:
      // libcurl has a single code for every verification failure; only its text tells a wrong host
      // name from an untrusted chain.
      if (Contains(detail, "subject name") || Contains(detail, "host name") || Contains(detail, "hostname"))
        return rtl::Format("O nome do servidor %s não confere com o certificado que ele apresentou: %s", {host, detail});
      return rtl::Format("Certificado do servidor %s não é confiável: %s", {host, detail});
    case CURLE_SSL_CACERT_BADFILE:
      return rtl::Format("Arquivo da cadeia de certificados inválido: %s", {detail});
    case CURLE_SSL_CERTPROBLEM:
      return rtl::Format("O certificado do cliente não pôde ser usado na conexão com %s: %s", {host, detail});
    case CURLE_WRITE_ERROR:
      // The same code covers any refusal by a write callback. Only the Overflow flag shows that
      // the size limit was the reason; otherwise the general message at the end is used.
      if (body.Overflow)
        return rtl::Format("Resposta de %s excede o tamanho máximo de %d bytes",
                           {host, static_cast<long long>(body.Max)});
      break;
    case CURLE_PROXY:
      return rtl::Format("O proxy %s recusou a conexão: %s", {proxy, detail});
    default:
      break;
  }
  // Under TLS 1.3 a server can reject the client certificate after the client regards the
  // handshake as done. The alert then arrives as a send or receive error, so those codes are
  // examined as well.
  const bool tls = code == CURLE_SSL_CONNECT_ERROR || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR;
  if (tls && Contains(detail, "alert")) {
    if (!withClientCert)
      return rtl::Format("O servidor %s exige o certificado digital do cliente, e nenhum foi configurado: %s",
                         {host, detail});
    return rtl::Format("O servidor %s recusou o certificado digital do cliente: %s", {host, detail});
  }
  // The send, receive and handshake codes come here when their text mentions no alert.
  if (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
      code == CURLE_PARTIAL_FILE || code == CURLE_SSL_CONNECT_ERROR)
    return rtl::Format("A conexão com %s foi encerrada antes da resposta completa: %s", {host, detail});
  if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT)
    return rtl::Format("Endereço do serviço inválido: %s", {url});
  return rtl::Format("Falha na comunicação com %s: %s", {host, detail});
}

}  // namespace

// Checks the address and action, resolves the certificate, picks the kept or a new handle, sends,
// and then judges the reply. It returns the body only for a 2xx status without a SOAP Fault;
// everything else leaves as an exception.
std::string TkrvTarnX::PostSOAP(const std::string& aURL, const std::string& aContent,
                                const std::string& aSoapAction) {
  const TTarnHttpSettings& s = FHttpSettings;
  const std::string url = rtl::Trim(aURL);
  const bool https = rtl::StartsText("https://", url);
  if (!https && !rtl::StartsText("http://", url))
    throw ETarnwickException(rtl::Format("Endereço do serviço inválido: %s", {Shown(url)}));
  if (!https && s.ConexaoSegura)
    throw ETarnwickException(rtl::Format("Conexão segura exigida: o endereço %s não usa https", {Shown(url)}));
  // The action is written between quotes in a header. A quote would end the value early, and a
  // line break would start another header.
  if (aSoapAction.find_first_of("\"\r\n") != std::string::npos)
    throw ETarnwickException("Ação SOAP inválida: contém aspas ou quebra de linha");

  // The client certificate, when one is configured.
  tarn::TCurlTls tls;
  // A file needs a path and a store certificate needs a name, but a smart card counts as
  // configured even without a name.
  const bool hasCert = s.CertificateKind == tarn::tckFile ? !rtl::Trim(s.CertificatePath).empty()
                                                          : !tarn::CleanCertificateName(s.CertificateName).empty() ||
                                                                s.CertificateKind == tarn::tckSmartCard;
  // A plain http address has no TLS handshake to present a certificate in, so none is resolved
  // even if configured.
  if (https && hasCert) {
    tls.Client = State().Credentials.Resolve(
        tarn::TCertRef{s.CertificateKind, s.CertificatePath, s.CertificateName, s.CertificatePassword, s.PIN},
        CertificateStoreDir());
    // The validity check comes before any connection, so a certificate that fails it is reported
    // as such and not as a refusal by the server.
    tarn::CheckValidity(*tls.Client);
  }
  tls.CABundle = tarn::CABundlePath(s.ArquivoCadeiaCertificados);

  // A kept connection carries the identity it was opened with: any change opens a new one.
  const std::string identity = (tls.Client ? tls.Client->Fingerprint : std::string("-")) + '\n' + tls.CABundle +
                               '\n' + s.Proxy + '\n' + s.ProxyUser + '\n' +
                               std::to_string(std::hash<std::string>{}(s.ProxyPassword));
  tarn::TTarnXState& st = State();
  if (!st.Soap || st.SoapIdentity != identity) {
    // The old handle goes first. If creating the new one throws, Soap stays null and the next call
    // builds a handle whatever identity is recorded.
    st.Soap.reset();
    st.Soap = std::make_unique<tarn::TCurlHandle>();
    st.SoapIdentity = identity;
  } else {
    // Clears the options of the previous call; libcurl keeps the live connection and the TLS
    // session through a reset.
    st.Soap->Reset();
  }
  CURL* h = st.Soap->get();

  const int timeoutMs = s.TimeOut > 0 ? s.TimeOut : tarn::DefaultTimeOutMs;
  tarn::TCurlList headers;
  const bool soap11 = IsSoap11(aContent);
  if (soap11) {
    headers.Append("Content-Type: text/xml; charset=utf-8");
    // SOAP 1.1 carries the action in a header of its own, sent with empty quotes when there is
    // none. SOAP 1.2 makes it a parameter of Content-Type, which is left out when empty.
    headers.Append("SOAPAction: \"" + aSoapAction + "\"");
  } else {
    headers.Append(aSoapAction.empty() ? std::string("Content-Type: application/soap+xml; charset=utf-8")
                                       : "Content-Type: application/soap+xml; charset=utf-8; action=\"" +
                                             aSoapAction + "\"");
  }
  headers.Append("Expect:");  // no 100-continue round trip

  tarn::TCurlBody body;
  body.Max = s.TamanhoMaximoResposta > 0 ? s.TamanhoMaximoResposta : tarn::DefaultMaxReplyBytes;
  tarn::TCurlError error;
  std::string reason;
  // However the call ends, the handle forgets this call's buffers (an exception may leave here half-way).
  struct TForget {
    // Declared after headers, body, error and reason, so it is destroyed before them and the
    // handle never points at dead buffers. Soap is null here when a failed transfer has already
    // dropped the handle.
    tarn::TTarnXState& St;
    ~TForget() {
      if (St.Soap) St.Soap->Reset();
    }
  } forget{st};
  error.Attach(h);
  tarn::CurlSet(h, CURLOPT_URL, url);
  tarn::CurlSet(h, CURLOPT_PROTOCOLS_STR, std::string(https ? "https" : "http,https"));
  // A redirect is not followed: it comes back as a 3xx status and is reported as a failure, so the
  // message goes to the configured address only.
  tarn::CurlSet(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which would be unsafe with several
  // threads.
  tarn::CurlSet(h, CURLOPT_NOSIGNAL, 1L);
  tarn::CurlSet(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  tarn::CurlSet(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  // Connecting gets at most 30 seconds of the total: a limit of 60000 ms allows 30000 here, one of
  // 10000 allows all 10000.
  tarn::CurlSet(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(timeoutMs, kMaxConnectMs)));
  tarn::CurlSet(h, CURLOPT_TCP_KEEPALIVE, 1L);
  tarn::CurlSet(h, CURLOPT_POST, 1L);
  // libcurl keeps this pointer and copies nothing, so aContent must stay unchanged until the
  // transfer ends. The size is given separately because libcurl would otherwise measure the text
  // up to its first zero byte.
  tarn::CurlSetPtr(h, CURLOPT_POSTFIELDS, aContent.data());
  if (curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aContent.size())) != CURLE_OK)
    throw ETarnwickException("Mensagem grande demais para envio");
  tarn::CurlSetPtr(h, CURLOPT_HTTPHEADER, headers.get());
  tarn::CurlSet(h, CURLOPT_ACCEPT_ENCODING, std::string(""));
  const std::string proxy = rtl::Trim(s.Proxy);
  tarn::CurlSetupProxy(h, s.Proxy, s.ProxyUser, s.ProxyPassword);
  if (https) tarn::CurlSetupTls(h, tls);
  tarn::CurlSetupBody(h, body);
  if (curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HeaderLine) != CURLE_OK)
    throw ETarnwickException("A biblioteca de comunicação recusou a leitura da resposta");
  tarn::CurlSetPtr(h, CURLOPT_HEADERDATA, &reason);

  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    // The error text and the proxy status must be read before the handle is dropped below.
    const std::string detail = error.Text(rc);
    long proxyStatus = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    st.Soap.reset();  // a failed connection is not kept
    throw ETarnwickException(TransferFailure(rc, detail, url, timeoutMs, tls.Client != nullptr, body, proxy,
                                             proxy.empty() ? 0 : proxyStatus));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const std::string fault = SoapFaultText(body);
  // Tested before the fault, so a 404 is reported as a wrong address even if its body holds a SOAP
  // Fault.
  if (status == 404)
    throw ETarnwickException(rtl::Format("Falha na comunicação com %s: Not Found (404)", {Shown(url)}));
  if (status < 200 || status > 299) {
    // SOAP services commonly send a fault with status 500; its text says more than the reason
    // phrase, so it is preferred.
    if (!fault.empty())
      throw ETarnwickException(
          rtl::Format("Erro SOAP retornado por %s (HTTP %d): %s", {HostOf(url), static_cast<int>(status), fault}));
    const std::string phrase = reason.empty() ? std::string("HTTP") : reason;
    throw ETarnwickException(
        rtl::Format("Falha na comunicação com %s: %s (%d)", {Shown(url), phrase, static_cast<int>(status)}));
  }
  // A fault under a 2xx status is a failure too, so callers need not look for one.
  if (!fault.empty()) throw ETarnwickException(rtl::Format("Erro SOAP retornado por %s: %s", {HostOf(url), fault}));
  return std::move(body.Data);
}

// Unlike PostSOAP, it hands any HTTP status back to the caller together with the body. Only a bad
// address, a failed transfer or an oversized reply throws.
TkrvTarnX::TReply TkrvTarnX::PostHttps(const std::string& aURL, const std::string& aBody,
                                       const std::string& aCABundle, int aConnectTimeOutMs, int aTimeOutMs,
                                       std::size_t aMaxReply) {
  const std::string url = rtl::Trim(aURL);
  if (!rtl::StartsText("https://", url))
    throw ETarnwickException(rtl::Format("Conexão segura exigida: o endereço %s não usa https", {Shown(url)}));
  tarn::TCurlTransfer transfer(url, "https", aTimeOutMs > 0 ? aTimeOutMs : tarn::DefaultTimeOutMs, aMaxReply);
  CURL* h = transfer.get();
  transfer.UseTls(aCABundle);
  tarn::CurlSet(h, CURLOPT_FOLLOWLOCATION, 0L);
  // With 0 or less no separate connect limit is set here, and the total time-out still applies.
  if (aConnectTimeOutMs > 0) tarn::CurlSet(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(aConnectTimeOutMs));
  tarn::CurlSet(h, CURLOPT_POST, 1L);
  tarn::CurlSetPtr(h, CURLOPT_POSTFIELDS, aBody.data());
  if (curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aBody.size())) != CURLE_OK)
    throw ETarnwickException("Mensagem grande demais para envio");
  tarn::TCurlList headers;
  headers.Append("Content-Type:");  // libcurl would name the body a form
  headers.Append("Expect:");
  // Neither the list nor aBody is copied by libcurl; both live until Perform has returned.
  tarn::CurlSetPtr(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode rc = transfer.Perform();
  // Tested before rc, since stopping at the limit also makes the transfer fail and the general
  // text would hide the cause.
  if (transfer.Body().Overflow)
    throw ETarnwickException(rtl::Format("Resposta de %s excede o tamanho máximo de %d bytes",
                                         {HostOf(url), static_cast<long long>(aMaxReply)}));
  if (rc != CURLE_OK) throw ETarnwickException(transfer.ErrorText(rc));
  return TReply{transfer.ResponseCode(), transfer.TakeBody()};
}

}  // namespace krv
