/*
 * Runs two Python servers for tests, the authority simulator and a CONNECT proxy, and builds the
 * SOAP texts and tool checks that go with them. Each server object owns a private folder and a
 * child process: the constructor turns its options into arguments and starts the script, and the
 * recorded requests are read back from the folder. Addresses carry the port of the running
 * process, so they hold only while the object lives. The SOAP helpers use one service table and
 * need no server.
 */
#include "support/SefazSim.h"

#include <unistd.h>

#include <cstdio>
#include <utility>
#include <stdexcept>

#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "support/LoopbackServers.h"
#include "support/SchemaFolder.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv::test {

namespace {

const char kWsdl[] = "http://www.portalfiscal.inf.br/nfe/wsdl/";

struct TServiceRow {
  const char* Service;  // name in the address
  const char* Wsdl;     // WSDL namespace after kWsdl
  const char* Method;   // operation of the SOAP action
  const char* Wrapper;  // element around nfeDadosMsg, or nullptr
};

const TServiceRow kServices[] = {
    {"NFeStatusServico4", "NFeStatusServico4", "nfeStatusServicoNF", nullptr},
    {"NFeAutorizacao4", "NFeAutorizacao4", "nfeAutorizacaoLote", nullptr},
    {"NFeRetAutorizacao4", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote", nullptr},
    {"NFeConsultaProtocolo4", "NFeConsultaProtocolo4", "nfeConsultaNF", nullptr},
    {"NFeInutilizacao4", "NFeInutilizacao4", "nfeInutilizacaoNF", nullptr},
    {"CadConsultaCadastro4", "CadConsultaCadastro4", "consultaCadastro", nullptr},
    {"ccgConsGTIN", "ccgConsGtin", "ccgConsGTIN", "ccgConsGTIN"},
    {"NFeRecepcaoEvento4", "NFeRecepcaoEvento4", "nfeRecepcaoEvento", nullptr},
    {"NFeDistribuicaoDFe", "NFeDistribuicaoDFe", "nfeDistDFeInteresse", "nfeDistDFeInteresse"},
};

// Takes the bare name of a layout 4.00 service. A name with a state folder, such as
// "SP/NFeAutorizacao4", matches no row and throws, although Url accepts it.
const TServiceRow& Row(const std::string& service) {
  for (const auto& r : kServices)
    if (rtl::SameText(r.Service, service)) return r;
  throw std::invalid_argument("unknown simulator service: " + service);
}

// The requests a server recorded in its folder, one JSON object a line.
std::vector<std::string> RequestLog(const std::string& folder) {
  std::vector<std::string> lines;
  const std::string file = rtl::JoinPath(folder, "requests.jsonl");
  if (!rtl::FileExists(file)) return lines;
  for (auto& line : rtl::Split(rtl::ReadBinaryFile(file), '\n'))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

TSefazSim::TSefazSim() : TSefazSim(TSefazSimOptions{}) {}

TSefazSim::TSefazSim(const TSefazSimOptions& o) : FFolder(rtl::MakePrivateTempDir("sefazsim", o.StateBase)) {
  const TTestPki& pki = TestPki();
  // Certificate and key fall back separately, so a test that gives its own ServerCert gives the
  // matching ServerKey too.
  std::vector<std::string> args{
      "--cert", o.ServerCert.empty() ? pki.ServerCert : o.ServerCert,
      "--key", o.ServerKey.empty() ? pki.ServerKey : o.ServerKey,
      "--schemas", o.SchemasDir.empty() ? SchemasDir() + "PL_009_V4" : o.SchemasDir,
      "--reform-schemas", o.ReformSchemasDir.empty() ? SchemasDir() + "PL_010_V1.30" : o.ReformSchemasDir,
      "--state-dir", FFolder,
      "--uf", o.UF,
      "--cstat", SharedDir() + "data/cstat.json"};
  // One switch per code: {"228", "703"} becomes --off 228 --off 703.
  for (const std::string& code : o.RulesOff) args.insert(args.end(), {"--off", code});
  if (o.RequireClientCert) args.insert(args.end(), {"--client-ca", o.ClientCa.empty() ? pki.CaCert : o.ClientCa});
  // The first two checks are passed only to turn them off, the third only to turn it on, so the
  // default options add just --check-replies.
  if (!o.Validate) args.push_back("--no-validate");
  if (!o.VerifySignatures) args.push_back("--no-verify");
  if (o.CheckReplies) args.push_back("--check-replies");
  // The launcher takes scripts of tests/support; the simulator is a tool of its own.
  FProcess = StartRecording("../../tools/sefaz-sim/sefaz_sim.py", args, FFolder);
}

TSefazSim::~TSefazSim() {
  // The process goes first: as a member it would outlive this body and could still write into the
  // folder while it is being removed.
  FProcess.reset();
  rtl::RemoveTree(FFolder);
}

int TSefazSim::Port() const { return FProcess->Port(); }

// The service and the query go in as they are, without lookup or escaping: "ES/NFeAutorizacao4"
// with "fault=404" ends in /ws/ES/NFeAutorizacao4.asmx?fault=404.
std::string TSefazSim::Url(const std::string& service, const std::string& query) const {
  return "https://127.0.0.1:" + std::to_string(Port()) + "/ws/" + service + ".asmx" +
         (query.empty() ? std::string() : "?" + query);
}

void TSefazSim::SetFaults(const std::string& json) {
  // This is the folder given as --state-dir, so a running simulator can take the change without a
  // restart.
  const std::string file = rtl::JoinPath(FFolder, "faults.json");
  if (json.empty()) rtl::DeleteFile(file);
  else rtl::WriteFileAtomic(file, json);
}

std::vector<std::string> TSefazSim::Requests() const {
  return RequestLog(FFolder);
}

std::string TSefazSim::ServersIni(const std::string& uf) const {
  // Servers-file key -> simulator service.
  static const std::pair<const char*, const char*> kEstado[] = {
      {"NfeStatusServico4", "NFeStatusServico4"},  {"NfeRecepcao4", "NFeAutorizacao4"},
      {"NfeRetRecepcao4", "NFeRetAutorizacao4"},   {"NfeConsulta4", "NFeConsultaProtocolo4"},
      {"NfeInutilizacao4", "NFeInutilizacao4"},    {"CadConsulta4", "CadConsultaCadastro4"},
      {"nfeRecepcaoEvento4", "NFeRecepcaoEvento4"}, {"NfeConsulta2", "NFeConsultaProtocolo4"},
      {"GTINConsulta1", "ccgConsGTIN"},
      // Layout 3.10, as manual 5.0a names its services.
      {"NfeStatusServico3", "NfeStatusServico3"},  {"NfeRecepcao3", "NfeAutorizacao"},
      {"NfeRetRecepcao3", "NfeRetAutorizacao"},    {"NfeConsulta3", "NfeConsulta3"},
  };
  static const std::pair<const char*, const char*> kNacional[] = {
      {"nfeRecepcaoEvento4", "NFeRecepcaoEvento4"},
      {"nfeDistDFeInteresse", "NFeDistribuicaoDFe"},
      {"nfeConsultaDFe", "NFeDistribuicaoDFe"},
  };
  std::string ini = "[PORTAL]\r\nendereco=https://hom.nfe.fazenda.gov.br/portal/webServices.aspx\r\n";
  // With uf "SP", NfeRecepcao4 gets the path /ws/SP/NFeAutorizacao4.asmx; the same keys repeat
  // under SVCAN and SVCRS.
  for (const std::string& section : {uf, std::string("SVCAN"), std::string("SVCRS")}) {
    ini += "\r\n[" + section + "]\r\n";
    for (const auto& [key, service] : kEstado) ini += std::string(key) + "=" + Url(section + "/" + service) + "\r\n";
  }
  ini += "\r\n[AN]\r\n";
  for (const auto& [key, service] : kNacional) ini += std::string(key) + "=" + Url(std::string("AN/") + service) + "\r\n";
  return ini;
}

void LinkSchemaFolder(const std::string& folder, const std::string& package, const std::string& manual) {
  LaySchemaFolder(folder, package, manual, SourceDir(), SchemasDir());
}

TSefazSimOptions SampleAuthority() {
  TSefazSimOptions o;
  o.UF = "43";
  o.RulesOff = {"228", "703"};
  return o;
}

// The reference points into the map of TestClient, whose entries are never removed, so it stays
// valid until the program ends.
const std::string& SampleIssuerP12() { return TestClient("06929383000163").P12; }

TConnectProxy::TConnectProxy(const std::string& user, const std::string& password)
    : FFolder(rtl::MakePrivateTempDir("proxy")) {
  // The log takes the file name RequestLog reads, so both servers share one reader.
  std::vector<std::string> args{"--log", rtl::JoinPath(FFolder, "requests.jsonl")};
  if (!user.empty()) args.insert(args.end(), {"--user", user, "--password", password});
  FProcess = StartRecording("../../tools/sefaz-sim/connect_proxy.py", args, FFolder);
}

TConnectProxy::~TConnectProxy() {
  FProcess.reset();
  rtl::RemoveTree(FFolder);
}

std::string TConnectProxy::Address() const { return "127.0.0.1:" + std::to_string(FProcess->Port()); }

std::vector<std::string> TConnectProxy::Requests() const {
  return RequestLog(FFolder);
}

std::string SoapEnvelope(const std::string& service, const std::string& message) {
  const TServiceRow& r = Row(service);
  const std::string ns = std::string(kWsdl) + r.Wsdl;
  // The wrapper's default namespace passes down to nfeDadosMsg and to a message that declares none
  // of its own; in the other form the ws prefix keeps it off the message. The message is inserted
  // as it stands, so it must not begin with an XML declaration.
  if (r.Wrapper)
    return "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><" +
           std::string(r.Wrapper) + " xmlns=\"" + ns + "\"><nfeDadosMsg>" + message + "</nfeDadosMsg></" + r.Wrapper +
           "></soap12:Body></soap12:Envelope>";
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:ws=\"" + ns +
         "\"><soap:Header/><soap:Body><ws:nfeDadosMsg>" + message + "</ws:nfeDadosMsg></soap:Body></soap:Envelope>";
}

std::string SoapAction(const std::string& service) {
  const TServiceRow& r = Row(service);
  return std::string(kWsdl) + r.Wsdl + "/" + r.Method;
}

namespace {

// Runs a tool on the text written to a private file; true when it exits with 0.
bool RunOnFile(const std::string& xml, const std::string& commandBeforeFile, std::string* output) {
  const std::string dir = rtl::MakePrivateTempDir("xmltool");
  const std::string file = rtl::JoinPath(dir, "doc.xml");
  rtl::WriteBinaryFile(file, xml);
  std::string text;
  FILE* p = popen((commandBeforeFile + " '" + file + "' 2>&1").c_str(), "r");
  // Stays -1 when the pipe cannot be opened, which counts as a failed check. pclose gives the
  // whole wait status, so a missing tool (127 from the shell) or one killed by a signal is not 0
  // either.
  int rc = -1;
  if (p) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    rc = pclose(p);
  }
  rtl::RemoveTree(dir);
  if (output) *output = text;
  return rc == 0;
}

}  // namespace

bool XmlsecVerifies(const std::string& xml, const std::string& signedElement, const std::string& trustedCa,
                    std::string* output) {
  // Without a DTD the parser does not know Id as an ID attribute, so the signature's "#..."
  // reference would find no element unless --id-attr names it.
  std::string cmd = "xmlsec1 --verify --id-attr:Id 'http://www.portalfiscal.inf.br/nfe:" + signedElement + "'";
  // --insecure skips only the certificate chain; the digest and the signature value are still
  // checked.
  cmd += trustedCa.empty() ? std::string(" --insecure") : " --trusted-pem '" + trustedCa + "'";
  return RunOnFile(xml, cmd, output);
}

bool XmllintValidates(const std::string& xml, const std::string& xsdFile, std::string* output) {
  // --nonet keeps xmllint off the network, so whatever the schema includes must be found locally.
  return RunOnFile(xml, "xmllint --noout --nonet --schema '" + xsdFile + "'", output);
}

}  // namespace krv::test
