// TkrvTarnX costs: signing throughput on one core against the xmlsec1 command-line tool on the same
// NF-e (the ratio is reported by the tool's benchmark), and one status round trip to the local authority
// simulator over a kept connection, over a new connection resuming the TLS session, and with a new
// object each time (full handshake, certificate read again).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace {

using namespace krv;
using namespace krv::test;

const char kNFeId[] = "NFe43180906929383000163550010000000261000010301";

std::string SampleNFe() { return rtl::ReadTextFile(SamplesDir() + "signNFe_modelo_55.xml"); }

void UseClient(TkrvTarnX& t) {
  const TTestPki& pki = TestPki();
  for (auto* s : {&t.HttpSettings().CertificatePath, &t.SignerSettings().CertificatePath}) *s = pki.ClientP12;
  t.HttpSettings().CertificatePassword = t.SignerSettings().CertificatePassword = pki.Password;
  t.HttpSettings().ArquivoCadeiaCertificados = pki.CaCert;
  t.SignerSettings().ElementToSign = "infNFe";
}

double gOurRate = 0;  // NF-e per second of SignXmlById, for the ratio

void BM_SignXmlById(benchmark::State& state) {
  TkrvTarnX tarn;
  UseClient(tarn);
  const std::string nfe = SampleNFe();
  benchmark::DoNotOptimize(tarn.SignXmlById(nfe, kNFeId));  // certificate read once, as in real use
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(tarn.SignXmlById(nfe, kNFeId));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  gOurRate = static_cast<double>(state.iterations()) / secs;
  state.counters["NFe/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SignXmlById)->Unit(benchmark::kMicrosecond);

// The same NF-e as a template for the tool: our own signature with its values emptied.
std::string Template(TkrvTarnX& tarn) {
  std::string t = tarn.SignXmlById(SampleNFe(), kNFeId);
  for (const char* tag : {"DigestValue", "SignatureValue", "X509Certificate"}) {
    const std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
    size_t a = t.find(open) + open.size();
    t.erase(a, t.find(close, a) - a);
  }
  return t;
}

void BM_Xmlsec1SignTool(benchmark::State& state) {
  const TTestPki& pki = TestPki();
  TkrvTarnX tarn;
  UseClient(tarn);
  const std::string dir = rtl::MakePrivateTempDir("benchsign");
  const std::string file = rtl::JoinPath(dir, "nfe.xml");
  rtl::WriteBinaryFile(file, Template(tarn));
  const std::string cmd = "xmlsec1 --sign --id-attr:Id 'http://www.portalfiscal.inf.br/nfe:infNFe' --privkey-pem '" +
                          pki.ClientKey + "," + pki.ClientCert + "' '" + file + "' 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[8192];
    size_t total = 0, n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) total += n;
    if (!p || pclose(p) != 0 || total == 0) {
      state.SkipWithError("xmlsec1 --sign failed");
      break;
    }
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double toolRate = static_cast<double>(state.iterations()) / secs;
  state.counters["NFe/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (gOurRate > 0 && toolRate > 0) state.counters["SignXmlById_x"] = gOurRate / toolRate;
  rtl::RemoveTree(dir);
}
BENCHMARK(BM_Xmlsec1SignTool)->Unit(benchmark::kMillisecond)->UseRealTime();

const char kStatus[] =
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
    "<xServ>STATUS</xServ></consStatServ>";

// Transport only: the simulator's own schema and signature checks are off.
TSefazSim& Sim() {
  static TSefazSim sim([] {
    TSefazSimOptions o;
    o.Validate = false;
    o.VerifySignatures = false;
    o.CheckReplies = false;
    return o;
  }());
  return sim;
}

void Status(TkrvTarnX& t, const std::string& query) {
  benchmark::DoNotOptimize(t.PostSOAP(Sim().Url("NFeStatusServico4", query),
                                      SoapEnvelope("NFeStatusServico4", kStatus), SoapAction("NFeStatusServico4")));
}

void BM_StatusKeptConnection(benchmark::State& state) {
  TkrvTarnX tarn;
  UseClient(tarn);
  Status(tarn, "");
  for (auto _ : state) Status(tarn, "");
}
BENCHMARK(BM_StatusKeptConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusNewConnectionResumedSession(benchmark::State& state) {
  TkrvTarnX tarn;
  UseClient(tarn);
  Status(tarn, "close=1");
  for (auto _ : state) Status(tarn, "close=1");  // the server closes after each answer
}
BENCHMARK(BM_StatusNewConnectionResumedSession)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusNewObjectEachTime(benchmark::State& state) {
  for (auto _ : state) {
    TkrvTarnX tarn;
    UseClient(tarn);
    Status(tarn, "");
  }
}
BENCHMARK(BM_StatusNewObjectEachTime)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
