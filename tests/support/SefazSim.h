// The local authority simulator (tools/sefaz-sim) for a test: started on a free loopback port with the
// test PKI's server certificate, demanding a client certificate of the test CA, validating against the
// official layout 4.00 schemas; stopped by the destructor.
//
//   krv::test::TSefazSim sim;                               // or TSefazSim sim(options)
//   tarn.PostSOAP(sim.Url("NFeStatusServico4"), envelope, action);
//   tarn.PostSOAP(sim.Url("NFeStatusServico4", "fault=404"), ...);   // one request with a fault
//   sim.SetFaults(R"({"*": {"delay": "3000"}})");             // every request from now on
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace krv::test {

class TLoopbackProcess;

struct TSefazSimOptions {
  std::string ServerCert, ServerKey;  // PEM; empty: the test PKI's server certificate for 127.0.0.1
  std::string ClientCa;               // CA of the client certificates; empty: the test CA
  bool RequireClientCert = true;
  std::string SchemasDir;             // empty: the shared PL_009_V4 package
  std::string ReformSchemasDir;       // of NF-e with tax-reform groups; empty: the shared PL_010_V1.30 package
  bool Validate = true;               // xmllint on each message (215 when it fails)
  bool VerifySignatures = true;       // xmlsec1 on each NF-e, event and voiding (297)
  bool CheckReplies = true;           // the simulator refuses to send a reply outside its schema
  std::string UF = "35";              // state code of the authority an address naming no state reaches
  // Codes of the authority's rules turned off for every request, each for a reason the test names (the
  // emission-date rules 228 and 703 for an NF-e issued years ago).
  std::vector<std::string> RulesOff;
  // Folder the simulator's own files (request log, scratch files of its checks) go under; empty: the
  // system's temporary folder.
  std::string StateBase;
};

class TSefazSim {
public:
  TSefazSim();
  explicit TSefazSim(const TSefazSimOptions& options);
  ~TSefazSim();
  TSefazSim(const TSefazSim&) = delete;
  TSefazSim& operator=(const TSefazSim&) = delete;

  int Port() const;
  // "https://127.0.0.1:<port>/ws/<service>.asmx", with "?" + query when given ("UF/<service>" reaches
  // the authority of that state, e.g. "ES/NFeAutorizacao4"; a bare name, that of the option UF). Services are the WSDL
  // names: NFeStatusServico4, NFeAutorizacao4, NFeRetAutorizacao4, NFeConsultaProtocolo4,
  // NFeInutilizacao4, CadConsultaCadastro4, ccgConsGTIN, NFeRecepcaoEvento4, NFeDistribuicaoDFe.
  std::string Url(const std::string& service, const std::string& query = "") const;
  // Fault switches for every later request (JSON, see tools/sefaz-sim/sefaz_sim.py); "" clears them.
  void SetFaults(const std::string& json);
  // One JSON object per request received (path, service, contentType, soapAction, peer (the client's
  // port: a kept connection keeps it), tlsResumed, body, status, cStat).
  std::vector<std::string> Requests() const;
  // A homologation servers file in which the state `uf`, SVCAN, SVCRS and AN reach this simulator, each
  // section's addresses under a folder of its name ("/ws/SP/NFeAutorizacao4.asmx": the simulator answers
  // there as that state's authority), with the portal line a genuine file carries.
  std::string ServersIni(const std::string& uf = "SP") const;

private:
  std::string FFolder;
  std::unique_ptr<TLoopbackProcess> FProcess;
};

// The simulator as the authority of the real NF-e samples (Rio Grande do Sul's), with the emission-date
// rules (228, 703) off: the samples were issued in 2018.
TSefazSimOptions SampleAuthority();
// The PKCS#12 of a test certificate of the samples' issuer (an authority refuses what another company signs).
const std::string& SampleIssuerP12();

// A loopback HTTP proxy (CONNECT tunnels only) for the transport's proxy settings: with a user, a
// request without that login gets 407. tools/sefaz-sim/connect_proxy.py.
class TConnectProxy {
public:
  explicit TConnectProxy(const std::string& user = "", const std::string& password = "");
  ~TConnectProxy();
  TConnectProxy(const TConnectProxy&) = delete;
  TConnectProxy& operator=(const TConnectProxy&) = delete;

  std::string Address() const;  // "127.0.0.1:<port>", as the Proxy setting takes it
  // One JSON object per request (method, target, authorised).
  std::vector<std::string> Requests() const;

private:
  std::string FFolder;
  std::unique_ptr<TLoopbackProcess> FProcess;
};

// Fills `folder` (created when missing) as an installation lays out the schema folder of the official
// package `package` of the shared schemas (support/SchemaFolder.h): the Mapping.txt of its manual version
// (`manual` names it for a package the installation does not lay), its files linked in place, and the
// folders the installation adds below it.
void LinkSchemaFolder(const std::string& folder, const std::string& package = "PL_009_V4",
                      const std::string& manual = "");

// A SOAP 1.2 envelope of layout 4.00 around a message, as the engine builds it for that service.
std::string SoapEnvelope(const std::string& service, const std::string& message);
// The SOAP action of a layout 4.00 service's operation, e.g. ".../wsdl/NFeStatusServico4/nfeStatusServicoNF".
std::string SoapAction(const std::string& service);

// The authority's two checks, with the same command-line tools the simulator runs. `output` receives
// what the tool printed (for a failing assertion's message).
// xmlsec1 --verify of the first Signature, the element `signedElement` (infNFe, infEvento, ...) of the
// NF-e namespace carrying the Id; the signer's certificate must chain to trustedCa ("" skips that check).
bool XmlsecVerifies(const std::string& xml, const std::string& signedElement, const std::string& trustedCa,
                    std::string* output = nullptr);
// xmllint --schema of the whole text.
bool XmllintValidates(const std::string& xml, const std::string& xsdFile, std::string* output = nullptr);

}  // namespace krv::test
