// Documents and settings shared by the TkrvTarnX tests: real NF-e and event samples, and a service
// object configured with the test PKI's client certificate.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/LoopbackServers.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv::test {

inline const char* kNFeNs = "http://www.portalfiscal.inf.br/nfe";

// The text from the first `from` to the end of the first `to` after it ("" when absent).
inline std::string Slice(const std::string& text, const std::string& from, const std::string& to) {
  size_t a = text.find(from);
  if (a == std::string::npos) return "";
  size_t b = text.find(to, a);
  return b == std::string::npos ? "" : text.substr(a, b + to.size() - a);
}

inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

// The message of the service's failure in call.
inline std::string Failure(const std::function<void()>& call) { return MessageOf<ETarnwickException>(call); }

// The loopback SMTP server in a TLS mode ("starttls", "implicit"), with the test PKI's server certificate.
inline TSmtpServerOptions TlsSmtpOptions(const std::string& mode) {
  TSmtpServerOptions o;
  o.Mode = mode;
  o.CertFile = TestPki().ServerCert;
  o.KeyFile = TestPki().ServerKey;
  return o;
}

// An unsigned layout 4.00 NF-e (a real sample, indented), and the Id of its infNFe.
inline std::string SampleNFe() { return SampleText("signNFe_modelo_55.xml"); }
inline const char* kSampleNFeId = "NFe43180906929383000163550010000000261000010301";
inline const char* kSampleChave = "43180906929383000163550010000000261000010301";

// The CC-e batch of a real request (its old signature is replaced when signed), and its infEvento Id.
inline std::string SampleEnvEvento() {
  return Slice(SampleText("req_evento_cce.xml"), "<envEvento", "</envEvento>");
}
inline const char* kSampleEventoId = "ID1101103515030082260200012455001000992346109923465601";

// A service object whose signer and HTTP settings name the test client certificate and trust the test CA.
inline void UseClientCertificate(TkrvTarnX& tarn, const std::string& p12 = TestPki().ClientP12) {
  const TTestPki& pki = TestPki();
  tarn.SignerSettings().CertificateKind = tarn::tckFile;
  tarn.SignerSettings().CertificatePath = p12;
  tarn.SignerSettings().CertificatePassword = pki.Password;
  tarn.HttpSettings().CertificateKind = tarn::tckFile;
  tarn.HttpSettings().CertificatePath = p12;
  tarn.HttpSettings().CertificatePassword = pki.Password;
  tarn.HttpSettings().ArquivoCadeiaCertificados = pki.CaCert;
}

// The NF-e signed with the certificate and authorised by the simulator as the state's authority (one
// takes events only on NF-e it authorised); sent again it is a duplicate (204), which leaves it authorised.
inline void AuthoriseNFe(const TSefazSim& sim, const std::string& uf, const std::string& p12, const std::string& nfe) {
  TkrvTarnX tarn;
  UseClientCertificate(tarn, p12);
  tarn.SignerSettings().ElementToSign = "infNFe";
  const std::size_t id = nfe.find("Id=\"NFe");
  const std::string signedNFe = tarn.SignXmlById(nfe, nfe.substr(id + 4, 47));
  const std::string batch = "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
                            "<indSinc>1</indSinc>" + signedNFe + "</enviNFe>";
  const std::string reply = tarn.PostSOAP(sim.Url(uf + "/NFeAutorizacao4"), SoapEnvelope("NFeAutorizacao4", batch),
                                          SoapAction("NFeAutorizacao4"));
  EXPECT_TRUE(reply.find("<cStat>100</cStat>") != std::string::npos ||
              reply.find("<cStat>204</cStat>") != std::string::npos) << reply;
}
// The sample NF-e authorised by its issuer (the simulator as SampleAuthority()).
inline void AuthoriseSampleNFe(const TSefazSim& sim) { AuthoriseNFe(sim, "RS", SampleIssuerP12(), SampleNFe()); }

// A suite that talks to the local authority simulator, started once for the suite, with a service object
// that uses the test client certificate in every test.
class TSefazSimSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Sim = new TSefazSim(); }
  static void TearDownTestSuite() {
    delete Sim;
    Sim = nullptr;
  }
  void SetUp() override { UseClientCertificate(tarn); }

  static inline TSefazSim* Sim = nullptr;
  TkrvTarnX tarn;
};

}  // namespace krv::test
