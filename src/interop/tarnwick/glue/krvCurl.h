// libcurl as every transport of this library uses it (SOAP, SMTP, OAuth2, downloads): RAII handles,
// one TLS set-up that always verifies the peer and its host name against the system store plus an extra
// CA bundle, the client certificate from memory, a capped reply body and readable error texts.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

namespace krv::tarn {

struct TCredential;  // krvTarnXCert.h

// Starts libcurl once per process (thread-safe; later calls do nothing).
void CurlGlobalInit();

// One easy handle. Throws ETarnwickException when libcurl cannot give one.
class TCurlHandle {
public:
  TCurlHandle();
  ~TCurlHandle();
  TCurlHandle(const TCurlHandle&) = delete;
  TCurlHandle& operator=(const TCurlHandle&) = delete;

  CURL* get() const { return FHandle; }
  // Options back to their defaults; live connections and the TLS session cache stay.
  void Reset();

private:
  CURL* FHandle = nullptr;
};

// A header or recipient list.
class TCurlList {
public:
  TCurlList() = default;
  ~TCurlList();
  TCurlList(const TCurlList&) = delete;
  TCurlList& operator=(const TCurlList&) = delete;

  void Append(const std::string& line);  // throws ETarnwickException when out of memory
  curl_slist* get() const { return FList; }

private:
  curl_slist* FList = nullptr;
};

// TLS trust and identity of one transfer.
struct TCurlTls {
  std::string CABundle;                       // PEM file trusted beside the system store; "" for none
  std::shared_ptr<const TCredential> Client;  // client certificate and key; null for none
};

// Peer and host name always verified; TLS 1.2 at least; the system store plus tls.CABundle; the client
// certificate and key handed to OpenSSL in memory (never written to disk). Throws ETarnwickException
// when CABundle is set but missing. `tls` must outlive the transfer (libcurl keeps a pointer to it).
void CurlSetupTls(CURL* handle, const TCurlTls& tls);

// Collects a reply body up to Max bytes; past the cap the transfer fails and Overflow is set.
struct TCurlBody {
  std::string Data;
  std::size_t Max = std::size_t{64} << 20;
  bool Overflow = false;
};
void CurlSetupBody(CURL* handle, TCurlBody& body);

// The error buffer of a handle, and the text of a failed transfer.
class TCurlError {
public:
  void Attach(CURL* handle);  // CURLOPT_ERRORBUFFER; the object must outlive the transfer
  // The buffer's text when libcurl wrote one, else curl_easy_strerror(code).
  std::string Text(CURLcode code) const;

private:
  char FBuffer[CURL_ERROR_SIZE] = {};
};

// A text libcurl allocated (an escaped value, a URL part).
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};
using CurlTextPtr = std::unique_ptr<char, CurlFree>;

// Sets an option and throws ETarnwickException when libcurl refuses it.
void CurlSet(CURL* handle, CURLoption option, long value);
void CurlSet(CURL* handle, CURLoption option, const std::string& value);
void CurlSetPtr(CURL* handle, CURLoption option, const void* value);

}  // namespace krv::tarn

// ---- shared by mail, OAuth2 and downloads ----------------------------------------------------------------
namespace krv::tarn {

// The extra CA bundle a setting names (ArquivoCadeiaCertificados), as a file-system path; "" for none.
std::string CABundlePath(const std::string& setting);

// Only the configured proxy ("" for none, with optional login): the environment's proxy variables never
// redirect a transfer.
void CurlSetupProxy(CURL* handle, const std::string& proxy, const std::string& user, const std::string& password);

// One transfer on a handle of its own (mail, OAuth2, downloads, the local updater): the error buffer
// attached, no signals, the address and the protocols it may use ("https", "smtp,smtps", ...), its
// time-out, no proxy until UseProxy, and the reply body collected up to maxBody bytes.
class TCurlTransfer {
public:
  TCurlTransfer(const std::string& url, const std::string& protocols, long timeoutMs,
                std::size_t maxBody = TCurlBody{}.Max);
  TCurlTransfer(const TCurlTransfer&) = delete;
  TCurlTransfer& operator=(const TCurlTransfer&) = delete;

  CURL* get() const { return FHandle.get(); }
  // The server verified against the system store plus the bundle that the setting names (CABundlePath);
  // no client certificate.
  void UseTls(const std::string& caBundleSetting);
  void UseProxy(const std::string& proxy, const std::string& user, const std::string& password);

  CURLcode Perform();
  long ResponseCode() const;  // the last response's status (0 when none)
  std::string ErrorText(CURLcode code) const { return FError.Text(code); }
  const TCurlBody& Body() const { return FBody; }
  std::string TakeBody() { return std::move(FBody.Data); }

private:
  TCurlHandle FHandle;
  TCurlError FError;
  TCurlTls FTls;  // libcurl keeps pointers to these three for the transfer
  TCurlBody FBody;
};

}  // namespace krv::tarn
