// Credentials: PKCS#12 files, the store folder that stands in for the Windows stores, validity and
// subject name.
#include "interop/tarnwick/glue/krvCredential.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/krvTarnX.h"  // the certificate kinds

namespace krv::tarn {

namespace {

// Older PKCS#12 files (RC2, 3DES) need the legacy provider; loading it switches off the automatic
// default provider, so both are loaded, once, and kept for the process.
void LoadProviders() {
  // A thread that arrives while another is loading waits here, so no PKCS#12 is opened before the
  // providers are in place.
  static std::once_flag once;
  std::call_once(once, [] {
    // Held for the process; the legacy one may be absent on some systems: modern files still open.
    static OSSL_PROVIDER* providers[] = {OSSL_PROVIDER_load(nullptr, "default"), OSSL_PROVIDER_load(nullptr, "legacy")};
    (void)providers;
    // A legacy provider that fails to load leaves an entry in OpenSSL's error queue, which could
    // later be reported as the reason for some other failure.
    ERR_clear_error();
  });
}

// OPENSSL_free is a macro, so it needs a wrapper to serve as a deleter.
struct OpenSslFree {
  void operator()(void* p) const { OPENSSL_free(p); }
};
// Frees the stack and the certificates still in it; those already shifted out belong to whoever
// took them.
struct X509StackFree {
  void operator()(STACK_OF(X509)* s) const { sk_X509_pop_free(s, X509_free); }
};
struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// Reports the oldest queued error, normally the nearest to the cause, and drops the rest. Empty
// when nothing is queued.
std::string OpenSslError() {
  unsigned long e = ERR_get_error();
  std::string text;
  if (e) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    text = buf;
  }
  ERR_clear_error();
  return text;
}

// Certificate times are UTC, hence timegm and not mktime. A time that is missing or cannot be read
// gives 0, which CheckValidity treats as long past.
std::time_t AsnToTime(const ASN1_TIME* t) {
  struct tm tm {};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return timegm(&tm);
}

std::string CommonName(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  // Starting from -1 searches from the beginning, so the first CN is used when there are several.
  int idx = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (idx >= 0) {
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
    unsigned char* raw = nullptr;
    // Converts whatever string type the certificate uses to UTF-8 in a buffer OpenSSL allocates. A
    // negative length means failure, and the code then falls through to the whole subject.
    const int len = ASN1_STRING_to_UTF8(&raw, data);
    const std::unique_ptr<unsigned char, OpenSslFree> utf8(raw);
    if (len >= 0) return std::string(reinterpret_cast<const char*>(utf8.get()), static_cast<size_t>(len));
  }
  const std::unique_ptr<char, OpenSslFree> line(X509_NAME_oneline(name, nullptr, 0));
  return line ? std::string(line.get()) : std::string();
}

// The digest may contain zero bytes, so the string is built with its length: 32 bytes for SHA-256,
// not printable text.
std::string Fingerprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(cert, EVP_sha256(), md, &n);
  return std::string(reinterpret_cast<const char*>(md), n);
}

std::string ShowDate(std::time_t t) { return rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", ToLocalDateTime(t)); }

bool IsPkcs12Name(const std::string& name) {
  std::string ext = rtl::LowerCase(rtl::ExtractFileExt(name));
  return ext == ".pfx" || ext == ".p12";
}

}  // namespace

// tm counts years from 1900 and months from 0, so tm_year 125 and tm_mon 0 mean January 2025. The
// day and the time of day are encoded apart and added.
double ToLocalDateTime(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return rtl::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         rtl::EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

std::string CleanCertificateName(const std::string& name) { return rtl::Trim(name); }

// The checks run from the outside in: the container, the password, the contents, then whether key
// and certificate belong together. Validity dates are read but not judged here; that is left to
// CheckValidity.
TCredentialPtr LoadPkcs12(const std::string& bytes, const std::string& password, const std::string& source) {
  LoadProviders();
  ERR_clear_error();
  // d2i_PKCS12 advances the pointer it is given, so it gets a local one.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
  if (!p12) {
    ERR_clear_error();
    throw ETarnwickException(rtl::Format("O arquivo não é um certificado PKCS#12 válido: %s", {source}));
  }
  // An empty password may have been written as no password at all.
  const char* pass = password.c_str();
  // The MAC is checked apart from the parsing so that a wrong password gets its own message
  // instead of a general failure to open.
  if (PKCS12_verify_mac(p12.get(), pass, static_cast<int>(password.size())) != 1) {
    if (!password.empty() || PKCS12_verify_mac(p12.get(), nullptr, 0) != 1) {
      ERR_clear_error();
      throw ETarnwickException(rtl::Format("Senha do certificado inválida: %s", {source}));
    }
    // PKCS#12 derives different keys from an empty password and from none, so parsing must use the
    // form that passed the check.
    pass = nullptr;
  }
  EVP_PKEY* rawKey = nullptr;
  X509* rawCert = nullptr;
  STACK_OF(X509)* rawCa = nullptr;
  const bool parsed = PKCS12_parse(p12.get(), pass, &rawKey, &rawCert, &rawCa) == 1;
  // Ownership is taken before the result is tested, so each throw below releases whatever was
  // parsed.
  EvpPkeyPtr key(rawKey);
  X509Ptr cert(rawCert);
  std::unique_ptr<STACK_OF(X509), X509StackFree> ca(rawCa);
  if (!parsed) {
    std::string why = OpenSslError();
    throw ETarnwickException(rtl::Format("Não foi possível abrir o certificado %s: %s", {source, why}));
  }
  auto cred = std::make_shared<TCredential>();
  cred->Key = std::move(key);
  cred->Cert = std::move(cert);
  // In file order; each certificate leaves the stack as Chain takes it.
  while (ca && sk_X509_num(ca.get()) > 0) {
    // Owned on its own first, so the certificate is not leaked if growing the vector throws.
    X509Ptr extra(sk_X509_shift(ca.get()));
    cred->Chain.push_back(std::move(extra));
  }
  cred->Source = source;
  // Without a key OpenSSL hands every certificate back as a CA certificate.
  if (!cred->Key)
    throw ETarnwickException(rtl::Format("O certificado não possui chave privada: %s", {source}));
  if (!cred->Cert)
    throw ETarnwickException(rtl::Format("O arquivo não contém o certificado do titular: %s", {source}));
  if (X509_check_private_key(cred->Cert.get(), cred->Key.get()) != 1) {
    ERR_clear_error();
    throw ETarnwickException(rtl::Format("A chave privada não corresponde ao certificado: %s", {source}));
  }
  // Derived once, after the certificate has proved present and matched, since the credential is
  // read-only from the return on.
  cred->SubjectName = CommonName(cred->Cert.get());
  cred->NotBefore = AsnToTime(X509_get0_notBefore(cred->Cert.get()));
  cred->NotAfter = AsnToTime(X509_get0_notAfter(cred->Cert.get()));
  cred->Fingerprint = Fingerprint(cred->Cert.get());
  return cred;
}

// Both limits are inclusive: at exactly NotAfter the certificate still passes. Neither loading nor
// Resolve calls this, so an expired credential can be returned and its user has to check it.
void CheckValidity(const TCredential& cred) {
  std::time_t now = std::time(nullptr);
  if (now > cred.NotAfter)
    throw ETarnwickException(rtl::Format("Certificado vencido em %s: %s", {ShowDate(cred.NotAfter), cred.SubjectName}));
  if (now < cred.NotBefore)
    throw ETarnwickException(
        rtl::Format("Certificado válido somente a partir de %s: %s", {ShowDate(cred.NotBefore), cred.SubjectName}));
}

TCredentialPtr TCredentialCache::LoadFile(const std::string& path, const std::string& password) {
  if (rtl::Trim(path).empty()) throw ETarnwickException("Caminho do certificado não informado");
  // The resolved path is also the cache key, so different spellings of one file share an entry.
  const std::string file = rtl::ResolveCaseInsensitive(rtl::ResolvePath(path));
  // Taken before the bytes are read. If the file is replaced in between, the entry carries the old
  // stamp and the next call loads it again.
  const rtl::TFileStamp stamp = rtl::FileStamp(file);
  if (!stamp.exists || !stamp.regular)
    throw ETarnwickException(rtl::Format("Arquivo do certificado não encontrado: %s", {file}));
  {
    // The lock covers only the lookup; reading and decrypting happen without it. Two threads may
    // thus load the same file at once, and the later result replaces the earlier, which its
    // holders keep through their shared pointer.
    std::lock_guard<std::mutex> g(FLock);
    auto it = FFiles.find(file);
    // The password must match too, so a cached credential is not handed to a caller who gives
    // another one; that call goes through the full password check.
    if (it != FFiles.end() && it->second.Stamp == stamp && it->second.Password == password) return it->second.Cred;
  }
  std::string bytes;
  try {
    bytes = rtl::ReadBinaryFile(file);
  } catch (const std::exception&) {
    throw ETarnwickException(rtl::Format("Não foi possível ler o arquivo do certificado: %s", {file}));
  }
  TCredentialPtr cred = LoadPkcs12(bytes, password, file);
  std::lock_guard<std::mutex> g(FLock);
  // Reached only after a successful load, so failures are not remembered and an older entry
  // survives them.
  FFiles[file] = TEntry{stamp, password, cred};
  return cred;
}

std::vector<std::pair<std::string, TCredentialPtr>> TCredentialCache::OpenStore(
    const std::string& storeDir, const std::vector<std::string>& passwords) {
  std::vector<std::pair<std::string, TCredentialPtr>> found;
  // A missing folder counts as an empty store, which Resolve then reports as a certificate not
  // found.
  if (!rtl::DirectoryExists(storeDir)) return found;
  for (const std::string& name : rtl::ListFiles(storeDir)) {  // sorted: the same store, the same order
    if (!IsPkcs12Name(name)) continue;
    for (const std::string& pass : passwords) {
      try {
        found.emplace_back(name, LoadFile(rtl::JoinPath(storeDir, name), pass));
        // The first password that opens the file ends the attempts, so a file appears at most once
        // in the result.
        break;
      } catch (const ETarnwickException&) {
        // not openable with this password: try the next, or leave the file out
      }
    }
  }
  return found;
}

TCredentialPtr TCredentialCache::Resolve(const TCertRef& ref, const std::string& storeDir) {
  switch (ref.Kind) {
    case tckFile:
      return LoadFile(ref.Path, ref.Password);
    case tckSmartCard:
      throw ETarnwickException("Certificado em cartão inteligente (PKCS#11) ainda não é suportado");
    // These three kinds share one store folder and are looked up by subject name; the path in the
    // reference is not used.
    case tckMemory:
    case tckLocalMachine:
    case tckActiveDirectory: {
      const std::string name = CleanCertificateName(ref.Name);
      if (name.empty()) throw ETarnwickException("Nome do certificado não informado");
      std::vector<std::string> passwords{ref.Password};
      // Store files may have been saved without a password, so the empty one is tried after the
      // given one. When the given one is empty, a second attempt would only repeat it.
      if (!ref.Password.empty()) passwords.emplace_back();
      // Replaced only by a strictly later NotAfter, so on a tie the first file in sorted order
      // stays. Of two certificates ending in 2025 and 2026, the second is returned.
      TCredentialPtr best;
      for (auto& [file, cred] : OpenStore(storeDir, passwords)) {
        // The whole name must match, ignoring case; part of a name is not enough.
        if (!rtl::SameText(cred->SubjectName, name)) continue;
        // Renewed certificates keep their name: the one valid longest wins.
        if (!best || cred->NotAfter > best->NotAfter) best = cred;
      }
      if (!best) throw ETarnwickException(rtl::Format("Certificado não encontrado no repositório: %s", {name}));
      return best;
    }
    default:
      throw ETarnwickException(rtl::Format("Tipo de certificado não suportado: %d", {ref.Kind}));
  }
}

}  // namespace krv::tarn
