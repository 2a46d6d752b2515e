/*
 * Makes a small certificate world with OpenSSL and writes it as PEM and PKCS#12 files into one
 * private folder. The first request builds two CAs, then the server and client certificates they
 * sign, and keeps the test CA and the client key in memory. Later requests for other companies
 * sign with those and are cached by CNPJ. One process-wide holder owns it all, built once and then
 * shared, with a lock around the cache.
 */
#include "support/TestPki.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "rtl/Paths.h"

namespace krv::test {

namespace {

// These deleters free keys and certificates when Fail throws halfway through the making.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
  void operator()(X509* p) const { X509_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Reports the oldest error in OpenSSL's queue, usually the cause of those after it.
[[noreturn]] void Fail(const std::string& what) {
  char buf[256] = "";
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  throw std::runtime_error("test PKI: " + what + ": " + buf);
}

Key NewKey() {
  Key k(EVP_RSA_gen(2048));
  if (!k) Fail("RSA key");
  return k;
}

// The context lets OpenSSL work out values: "hash" is taken from the public key of cert, and
// "keyid:always" from the subject key identifier of issuer. Both must therefore be set before the
// call that needs them.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) Fail("extension");
  // X509_add_ext stores a copy, at the end for -1, so the original is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

struct Subject {
  std::string CN, O, OU;
};

// A certificate valid from `fromDays` to `toDays` (days from now), signed by issuer (self when null).
Cert MakeCert(const Subject& subj, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long fromDays, long toDays,
              bool ca, const char* san, const char* usage) {
  // Needs no lock of its own: MakeCert runs either inside the one-time setup or under ClientsLock.
  // The first certificate gets 1001, and no two share a number.
  static long serial = 1000;
  Cert c(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), ++serial);
  // A start of -1 puts the beginning a day back, so a certificate is already valid when a test
  // uses it at once.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), fromDays * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), toDays * 86400L);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(subj.O.c_str()), -1,
                             -1, 0);
  if (!subj.OU.empty())
    X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(subj.OU.c_str()),
                               -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(subj.CN.c_str()), -1,
                             -1, 0);
  // A self-signed certificate is its own signer, so its subject must be complete before it is
  // copied as the issuer name.
  X509* signer = issuer ? issuer : c.get();
  X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
  AddExt(c.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExt(c.get(), signer, NID_subject_key_identifier, "hash");
  // Left out of a self-signed certificate, which has no other key to point to.
  if (issuer) AddExt(c.get(), signer, NID_authority_key_identifier, "keyid:always");
  AddExt(c.get(), signer, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment,nonRepudiation");
  if (usage) AddExt(c.get(), signer, NID_ext_key_usage, usage);
  if (san) AddExt(c.get(), signer, NID_subject_alt_name, san);
  // Signing comes last because the signature covers every field and extension set above.
  if (!X509_sign(c.get(), issuerKey ? issuerKey : key, EVP_sha256())) Fail("sign certificate");
  return c;
}

// Writes one object per file: the certificate when cert is given, otherwise the key, unencrypted.
void WritePem(const std::string& file, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f) throw std::runtime_error("test PKI: cannot write " + file);
  bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  if (!ok) Fail("PEM " + file);
}

// A null key gives a file with the certificate alone. With both algorithm numbers 0, OpenSSL picks
// its own defaults.
void WriteP12(const std::string& file, const std::string& password, X509* cert, EVP_PKEY* key, X509* ca,
              int keyNid = 0, int certNid = 0) {
  STACK_OF(X509)* chain = sk_X509_new_null();
  if (ca) sk_X509_push(chain, ca);
  PKCS12* p12 = PKCS12_create(password.c_str(), "teste", key, cert, chain, keyNid, certNid, 0, 0, 0);
  // Frees only the list; the CA certificate in it still belongs to the caller.
  sk_X509_free(chain);
  if (!p12) Fail("PKCS#12 " + file);
  FILE* f = std::fopen(file.c_str(), "wb");
  bool ok = f && i2d_PKCS12_fp(f, p12) == 1;
  if (f) std::fclose(f);
  PKCS12_free(p12);
  if (!ok) Fail("write " + file);
}

struct Holder {
  TTestPki Pki;
  // Kept for the certificates of other companies, never freed: OpenSSL may have cleaned up before the
  // holder goes, and held here they stay reachable until the process ends.
  EVP_PKEY* CaKey = nullptr;
  EVP_PKEY* ClientKey = nullptr;
  X509* Ca = nullptr;
  // Guards Clients; the other members are set once in Make and only read afterwards.
  std::mutex ClientsLock;
  std::map<std::string, TTestClient> Clients;
  ~Holder() {
    if (!Pki.Dir.empty()) rtl::RemoveTree(Pki.Dir);
  }
};

void Make(Holder& h) {
  TTestPki& p = h.Pki;
  p.Dir = rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("krvpki"));
  p.Password = "senha-teste";
  p.ClientName = "EMPRESA TESTE LTDA:12345678000195";
  const std::string& d = p.Dir;

  Key caKey = NewKey();
  Cert ca = MakeCert({"AC TESTE QUELBIX", "ICP-Brasil", "Autoridade Certificadora de Teste"}, caKey.get(), nullptr,
                     nullptr, -1, 3650, true, nullptr, nullptr);
  Key serverKey = NewKey();
  Cert server = MakeCert({"127.0.0.1", "Servidor de Teste", ""}, serverKey.get(), ca.get(), caKey.get(), -1, 365,
                         false, "IP:127.0.0.1,DNS:localhost", "serverAuth");
  // Uses the same key and CA as the good server certificate, so the host name is what makes a
  // client refuse it.
  Cert wrongHost = MakeCert({"outro.servidor.exemplo", "Servidor de Teste", ""}, serverKey.get(), ca.get(),
                            caKey.get(), -1, 365, false, "DNS:outro.servidor.exemplo", "serverAuth");
  Key clientKey = NewKey();
  Subject client{p.ClientName, "ICP-Brasil", "Certificado PJ A1"};
  Cert clientCert = MakeCert(client, clientKey.get(), ca.get(), caKey.get(), -1, 365, false,
                             nullptr, "clientAuth,emailProtection");
  // Valid for 370 days that ended 30 days ago, with the subject and key of the valid client.
  Cert expired = MakeCert(client, clientKey.get(), ca.get(), caKey.get(), -400, -30, false, nullptr, "clientAuth");

  Key otherKey = NewKey();
  Cert otherCa = MakeCert({"AC DESCONHECIDA", "Outra Raiz", ""}, otherKey.get(), nullptr, nullptr, -1, 3650, true,
                          nullptr, nullptr);
  // Same subject and key as the good client, so a refusal comes from the unknown CA.
  Cert otherClient = MakeCert(client, clientKey.get(), otherCa.get(), otherKey.get(), -1, 365, false, nullptr,
                              "clientAuth");
  Cert otherServer = MakeCert({"127.0.0.1", "Servidor Desconhecido", ""}, serverKey.get(), otherCa.get(),
                              otherKey.get(), -1, 365, false, "IP:127.0.0.1,DNS:localhost", "serverAuth");

  p.CaCert = d + "ca.pem";
  WritePem(p.CaCert, ca.get(), nullptr);
  p.ServerCert = d + "server.pem";
  p.ServerKey = d + "server-key.pem";
  WritePem(p.ServerCert, server.get(), nullptr);
  WritePem(p.ServerKey, nullptr, serverKey.get());
  p.WrongHostCert = d + "wrong-host.pem";
  p.WrongHostKey = p.ServerKey;
  WritePem(p.WrongHostCert, wrongHost.get(), nullptr);

  p.ClientP12 = d + "cliente.pfx";
  WriteP12(p.ClientP12, p.Password, clientCert.get(), clientKey.get(), ca.get());
  p.ClientCert = d + "cliente.pem";
  p.ClientKey = d + "cliente-key.pem";
  WritePem(p.ClientCert, clientCert.get(), nullptr);
  WritePem(p.ClientKey, nullptr, clientKey.get());
  p.LegacyP12 = d + "cliente-legado.pfx";
  // The key is encrypted with 3DES and the certificates with 40-bit RC2; RC2 needs the legacy
  // provider that TheHolder loads before calling Make.
  WriteP12(p.LegacyP12, p.Password, clientCert.get(), clientKey.get(), ca.get(), NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
           NID_pbe_WithSHA1And40BitRC2_CBC);
  p.ExpiredP12 = d + "cliente-vencido.pfx";
  WriteP12(p.ExpiredP12, p.Password, expired.get(), clientKey.get(), ca.get());
  p.NoKeyP12 = d + "cliente-sem-chave.pfx";
  WriteP12(p.NoKeyP12, p.Password, clientCert.get(), nullptr, nullptr);

  p.OtherCaCert = d + "outra-ca.pem";
  WritePem(p.OtherCaCert, otherCa.get(), nullptr);
  p.OtherCaP12 = d + "cliente-outra-ca.pfx";
  WriteP12(p.OtherCaP12, p.Password, otherClient.get(), clientKey.get(), otherCa.get());
  p.OtherServerCert = d + "outro-servidor.pem";
  p.OtherServerKey = p.ServerKey;
  WritePem(p.OtherServerCert, otherServer.get(), nullptr);
  // Ownership passes to the holder only after every file is written; a failure before this point
  // still frees the three through their smart pointers.
  h.CaKey = caKey.release();
  h.ClientKey = clientKey.release();
  h.Ca = ca.release();
}

Holder& TheHolder() {
  static Holder holder;
  static std::once_flag once;
  std::call_once(once, [] {
    // RC2 for the legacy file; loading a provider turns off the implicit default one. Kept for the
    // process (held here so that they stay reachable).
    static OSSL_PROVIDER* providers[] = {OSSL_PROVIDER_load(nullptr, "default"), OSSL_PROVIDER_load(nullptr, "legacy")};
    (void)providers;
    Make(holder);
  });
  return holder;
}

}  // namespace

const TTestPki& TestPki() { return TheHolder().Pki; }

const TTestClient& TestClient(const std::string& aCnpj) {
  Holder& h = TheHolder();
  // Held while the certificate is made, so two threads asking for the same company cannot both
  // write its files.
  std::lock_guard<std::mutex> lock(h.ClientsLock);
  auto found = h.Clients.find(aCnpj);
  if (found != h.Clients.end()) return found->second;
  TTestClient c;
  c.Name = "EMPRESA " + aCnpj + ":" + aCnpj;
  Cert cert = MakeCert({c.Name, "ICP-Brasil", "Certificado PJ A1"}, h.ClientKey, h.Ca, h.CaKey, -1, 365, false,
                       nullptr, "clientAuth,emailProtection");
  c.P12 = h.Pki.Dir + "cliente-" + aCnpj + ".pfx";
  WriteP12(c.P12, h.Pki.Password, cert.get(), h.ClientKey, h.Ca);
  c.Cert = h.Pki.Dir + "cliente-" + aCnpj + ".pem";
  WritePem(c.Cert, cert.get(), nullptr);
  // Inserted only once both files exist, so a failed attempt leaves no entry and is made again on
  // the next call. A std::map does not move its elements, so references handed out earlier stay
  // valid as others are added.
  return h.Clients.emplace(aCnpj, std::move(c)).first->second;
}

}  // namespace krv::test
