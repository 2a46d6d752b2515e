/*
 * Wraps libcurl for the transports. A transfer gets a handle, its options go through checked
 * setters that throw on refusal, and TLS, proxy, error buffer and reply body are attached before
 * the transfer runs. While it runs, libcurl calls back here twice: once per TLS context to install
 * trust and client identity, and for each chunk of the reply. libcurl holds raw pointers to the
 * TLS settings, body and error buffer, so these must stay at the same address until the transfer
 * ends. Trust stores are shared process-wide, one per CA bundle path.
 */
#include "interop/tarnwick/glue/krvCurl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <memory>
#include <mutex>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/glue/krvCredential.h"

namespace krv::tarn {

void CurlGlobalInit() {
  static std::once_flag once;
  // When the lambda throws, call_once leaves the flag unset, so the next handle tries the
  // initialisation again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw ETarnwickException("Não foi possível iniciar a biblioteca de comunicação (libcurl)");
  });
}

TCurlHandle::TCurlHandle() {
  CurlGlobalInit();
  FHandle = curl_easy_init();
  if (!FHandle) throw ETarnwickException("Não foi possível criar a conexão (libcurl)");
}

TCurlHandle::~TCurlHandle() {
  if (FHandle) curl_easy_cleanup(FHandle);
}

void TCurlHandle::Reset() { curl_easy_reset(FHandle); }

TCurlList::~TCurlList() {
  if (FList) curl_slist_free_all(FList);
}

void TCurlList::Append(const std::string& line) {
  // On failure curl_slist_append returns null and leaves the old list intact. FList is replaced
  // only after the check, so the destructor still frees the lines already added.
  curl_slist* next = curl_slist_append(FList, line.c_str());
  if (!next) throw ETarnwickException("Memória insuficiente para a requisição");
  FList = next;
}

namespace {

void CheckOption(CURLcode code, CURLoption option) {
  if (code != CURLE_OK)
    throw ETarnwickException(rtl::Format("Opção de comunicação não suportada (%d)", {static_cast<int>(option)}));
}

}  // namespace

// curl_easy_setopt is variadic and reads a long for numeric options, which is why callers write 1L
// or cast; a plain int could be read with the wrong width.
void CurlSet(CURL* handle, CURLoption option, long value) {
  CheckOption(curl_easy_setopt(handle, option, value), option);
}

// libcurl copies string options, so the argument may be a temporary.
void CurlSet(CURL* handle, CURLoption option, const std::string& value) {
  CheckOption(curl_easy_setopt(handle, option, value.c_str()), option);
}

// For data pointers, libcurl keeps the address and not the content, so the target must outlive its
// use. Null puts an option such as CURLOPT_CAINFO back to unset.
void CurlSetPtr(CURL* handle, CURLoption option, const void* value) {
  CheckOption(curl_easy_setopt(handle, option, value), option);
}

namespace {

struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// The trust of one CA bundle: OpenSSL's default locations (the system store) plus the bundle's
// certificates. Built once per bundle and process (the system store is large), rebuilt when the bundle
// file changes; shared by every connection, which only reads it.
X509_STORE* TrustStore(const std::string& bundle) {
  struct TEntry {
    rtl::TFileStamp Stamp;
    std::unique_ptr<X509_STORE, StoreFree> Store;
  };
  static std::mutex lock;
  static std::map<std::string, TEntry> stores;
  // The stamp is taken before the bundle is loaded. If the file changes in between, the entry
  // keeps the older stamp and the next call rebuilds it.
  const rtl::TFileStamp stamp = bundle.empty() ? rtl::TFileStamp{} : rtl::FileStamp(bundle);
  std::lock_guard<std::mutex> guard(lock);
  TEntry& e = stores[bundle];
  if (!e.Store || e.Stamp != stamp) {
    // Built aside and moved into the entry only when complete. A failed build leaves the entry's
    // store and stamp as they were, so the next call tries again.
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1 ||
        (!bundle.empty() && X509_STORE_load_file(store.get(), bundle.c_str()) != 1)) {
      // OpenSSL's error queue belongs to the thread; entries left in it could be taken for the
      // failure of a later, unrelated TLS call.
      ERR_clear_error();
      return nullptr;
    }
    e.Store = std::move(store);
    e.Stamp = stamp;
  }
  return e.Store.get();
}

// Runs inside libcurl once the OpenSSL context is made: sets the trust store and the client identity.
// Returning an error code aborts the connection.
CURLcode SslContextHook(CURL*, void* sslctx, void* userptr) {
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  const auto* tls = static_cast<const TCurlTls*>(userptr);
  X509_STORE* store = TrustStore(tls->CABundle);
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  // set1 takes a reference of its own, so a context that has the store keeps it alive after the
  // map replaces its entry.
  SSL_CTX_set1_cert_store(ctx, store);
  if (tls->Client) {
    const TCredential& c = *tls->Client;
    // The certificate goes first: OpenSSL then compares the key with it and refuses a pair that
    // doesn't match.
    if (SSL_CTX_use_certificate(ctx, c.Cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, c.Key.get()) != 1) {
      ERR_clear_error();
      return CURLE_SSL_CERTPROBLEM;
    }
    for (const auto& extra : c.Chain) {
      // add1: the context takes its own reference
      if (SSL_CTX_add1_chain_cert(ctx, extra.get()) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CERTPROBLEM;
      }
    }
  }
  return CURLE_OK;
}

size_t BodyWrite(char* data, size_t size, size_t count, void* userp) {
  auto* body = static_cast<TCurlBody*>(userp);
  const size_t n = size * count;
  // Checked before appending, so Data never grows past Max. With Max 10 and 8 bytes held, a chunk
  // of 2 fits exactly, while a chunk of 3 is refused whole and Data stays at 8. Overflow lets the
  // caller tell this from other write errors.
  if (body->Data.size() + n > body->Max) {
    body->Overflow = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  body->Data.append(data, n);
  return n;
}

}  // namespace

void CurlSetupTls(CURL* handle, const TCurlTls& tls) {
  // Checked here so that the message can name the file; inside the hook a missing bundle would
  // surface only as a libcurl error code.
  if (!tls.CABundle.empty() && !rtl::FileExists(tls.CABundle))
    throw ETarnwickException(rtl::Format("Arquivo da cadeia de certificados não encontrado: %s", {tls.CABundle}));
  CurlSet(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  CurlSet(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  CurlSet(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // libcurl loads no trust of its own: the hook installs the shared store (system plus bundle).
  CurlSetPtr(handle, CURLOPT_CAINFO, nullptr);
  CurlSetPtr(handle, CURLOPT_CAPATH, nullptr);
  // Set directly because a function pointer doesn't convert to the const void* of CurlSetPtr.
  // libcurl refuses this option when its TLS backend doesn't support it.
  if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &SslContextHook) != CURLE_OK)
    throw ETarnwickException("A biblioteca de comunicação não permite configurar o TLS (OpenSSL)");
  CurlSetPtr(handle, CURLOPT_SSL_CTX_DATA, &tls);
}

void CurlSetupBody(CURL* handle, TCurlBody& body) {
  if (curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &BodyWrite) != CURLE_OK)
    throw ETarnwickException("A biblioteca de comunicação recusou a leitura da resposta");
  CurlSetPtr(handle, CURLOPT_WRITEDATA, &body);
}

void TCurlError::Attach(CURL* handle) {
  // An empty first character is how Text knows that libcurl wrote nothing and falls back to the
  // generic text for the code.
  FBuffer[0] = '\0';
  CurlSetPtr(handle, CURLOPT_ERRORBUFFER, FBuffer);
}

std::string TCurlError::Text(CURLcode code) const {
  std::string text = FBuffer[0] ? std::string(FBuffer) : std::string(curl_easy_strerror(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace krv::tarn

// ---- shared by mail, OAuth2 and downloads ----------------------------------------------------------------
namespace krv::tarn {

std::string CABundlePath(const std::string& setting) {
  const std::string s = rtl::Trim(setting);
  return s.empty() ? std::string() : rtl::ResolveCaseInsensitive(rtl::ResolvePath(s));
}

void CurlSetupProxy(CURL* handle, const std::string& proxy, const std::string& user, const std::string& password) {
  const std::string p = rtl::Trim(proxy);
  // Set even when empty: to libcurl an empty string means no proxy, whereas an unset option lets
  // the environment variables decide.
  CurlSet(handle, CURLOPT_PROXY, p);
  if (!p.empty() && !user.empty()) {
    CurlSet(handle, CURLOPT_PROXYUSERNAME, user);
    CurlSet(handle, CURLOPT_PROXYPASSWORD, password);
    CurlSet(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }
}

TCurlTransfer::TCurlTransfer(const std::string& url, const std::string& protocols, long timeoutMs,
                             std::size_t maxBody) {
  CURL* h = get();
  FError.Attach(h);
  FBody.Max = maxBody;
  CurlSetupBody(h, FBody);
  CurlSetupProxy(h, "", "", "");
  CurlSet(h, CURLOPT_URL, url);
  CurlSet(h, CURLOPT_PROTOCOLS_STR, protocols);
  // Keeps libcurl from using signals for time-outs, which would disturb a process with several
  // threads.
  CurlSet(h, CURLOPT_NOSIGNAL, 1L);
  // Limits the whole transfer, connecting included; 0 means no limit.
  CurlSet(h, CURLOPT_TIMEOUT_MS, timeoutMs);
}

void TCurlTransfer::UseTls(const std::string& caBundleSetting) {
  // FTls is a member because the hook reads it later, during Perform. Client stays null, so the
  // hook skips the identity step.
  FTls.CABundle = CABundlePath(caBundleSetting);
  CurlSetupTls(get(), FTls);
}

void TCurlTransfer::UseProxy(const std::string& proxy, const std::string& user, const std::string& password) {
  CurlSetupProxy(get(), proxy, user, password);
}

CURLcode TCurlTransfer::Perform() { return curl_easy_perform(get()); }

long TCurlTransfer::ResponseCode() const {
  long status = 0;
  curl_easy_getinfo(get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace krv::tarn
