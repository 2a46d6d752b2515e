// The test PKI: certificate authorities, server and client certificates made with OpenSSL when a test
// first asks for them, in a private temporary folder removed when the test program ends. No key
// material is kept in the repository.
//
//   const auto& pki = krv::test::TestPki();
//   tarn.HttpSettings().CertificatePath = pki.ClientP12;
//   tarn.HttpSettings().CertificatePassword = pki.Password;
//   tarn.HttpSettings().ArquivoCadeiaCertificados = pki.CaCert;
#pragma once

#include <string>

namespace krv::test {

struct TTestPki {
  std::string Dir;            // the folder holding every file below, ending in "/"
  std::string Password;       // password of every PKCS#12 file below
  std::string ClientName;     // "EMPRESA TESTE LTDA:12345678000195"

  std::string CaCert;         // PEM: the test CA, trusted by the simulator and (as a bundle) by the client
  std::string ServerCert;     // PEM: server certificate for 127.0.0.1 and localhost, by the test CA
  std::string ServerKey;
  std::string WrongHostCert;  // PEM: server certificate of the test CA for another host name only
  std::string WrongHostKey;

  std::string ClientP12;      // the client (ICP-Brasil style subject), valid now, by the test CA
  std::string ClientCert;     // the same certificate and key as PEM (for the xmlsec1 tool)
  std::string ClientKey;
  std::string LegacyP12;      // the same client written with legacy algorithms (RC2, 3DES)
  std::string ExpiredP12;     // a client certificate of the test CA that expired
  std::string NoKeyP12;       // a PKCS#12 that holds the client certificate without its key

  std::string OtherCaCert;    // PEM: a CA no one trusts
  std::string OtherCaP12;     // a client certificate of that CA
  std::string OtherServerCert;  // PEM: server certificate for 127.0.0.1 by that CA
  std::string OtherServerKey;
};

// Made on first use, shared by the whole test program (thread-safe).
const TTestPki& TestPki();

// A client certificate of the test CA for another company, "EMPRESA <cnpj>:<cnpj>" (an authority
// refuses what a company signs for another's CNPJ base), its key the test client's; made on first ask.
struct TTestClient {
  std::string Name;  // "EMPRESA 06929383000163:06929383000163"
  std::string P12;   // password TestPki().Password
  std::string Cert;  // PEM
};
const TTestClient& TestClient(const std::string& aCnpj);

}  // namespace krv::test
