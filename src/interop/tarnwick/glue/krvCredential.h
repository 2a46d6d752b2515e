// A loaded credential (certificate, key, chain) and where it comes from: a PKCS#12 file, or the store
// folder that stands in for the Windows certificate stores.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/Paths.h"

namespace krv::tarn {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// A certificate with its private key, as one PKCS#12 holds them. Immutable once loaded.
struct TCredential {
  X509Ptr Cert;
  EvpPkeyPtr Key;
  std::vector<X509Ptr> Chain;  // the other certificates of the file (intermediates), in file order
  std::string SubjectName;     // the subject's CN (the whole subject when it has none)
  std::time_t NotBefore = 0;
  std::time_t NotAfter = 0;
  std::string Fingerprint;     // SHA-256 of the certificate (raw bytes): its identity in caches
  std::string Source;          // the file it came from
};
using TCredentialPtr = std::shared_ptr<const TCredential>;

// Opens PKCS#12 bytes (legacy algorithms included). Throws ETarnwickException: not PKCS#12, wrong
// password, no certificate, no private key, key not matching the certificate.
TCredentialPtr LoadPkcs12(const std::string& bytes, const std::string& password, const std::string& source);

// Throws when the credential is outside its validity now.
void CheckValidity(const TCredential& cred);

// What a settings object says about its certificate.
struct TCertRef {
  int Kind = 0;
  std::string Path;
  std::string Name;
  std::string Password;
  std::string PIN;
};

// Loaded credentials by file, reused while the file is unchanged.
class TCredentialCache {
public:
  // The PKCS#12 file at path (a setting's path: "\" or "/", relative to the program folder).
  TCredentialPtr LoadFile(const std::string& path, const std::string& password);
  // The credential a settings object names: the file, or the store certificate of that name.
  TCredentialPtr Resolve(const TCertRef& ref, const std::string& storeDir);
  // The store's certificates that open with one of the passwords: file name -> credential.
  std::vector<std::pair<std::string, TCredentialPtr>> OpenStore(const std::string& storeDir,
                                                                const std::vector<std::string>& passwords);

private:
  struct TEntry {
    rtl::TFileStamp Stamp;
    std::string Password;
    TCredentialPtr Cred;
  };
  std::mutex FLock;
  std::map<std::string, TEntry> FFiles;
};

// The name as the engine gives it (a string list's text): line breaks and blanks at the ends removed.
std::string CleanCertificateName(const std::string& name);
// A certificate's time as a local date-time of the runtime layer.
double ToLocalDateTime(std::time_t t);

}  // namespace krv::tarn
