// TkrvTarnX costs: signing throughput against the plain xmlsec1 loop (bench/xmlsec_loop.cpp, run as
// child processes of this one over the same NF-e and key) on one core and on eight (eight threads of ours,
// one object each, against eight loop processes started together; both sides held to the same cores),
// against the xmlsec1 command-line tool,
// and one status round trip to the local authority simulator over a kept connection, over a new
// connection resuming the TLS session, and with a new object each time (full handshake, certificate read
// again), the last two against the first (x_kept).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BenchComum.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

extern char** environ;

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

using Clock = std::chrono::steady_clock;
const double kSecondsPerRound = krv::bench::Curto() ? 0.05 : 0.75;
const int kRounds = krv::bench::Contagem(10);  // ours and the loop take turns, so that the machine's load falls on both alike

// NF-e per second of aThreads threads of ours, each with its own object (certificate read before the clock).
double OurRate(int aThreads) {
  const std::string nfe = SampleNFe();
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<long> counts(aThreads);
  std::vector<double> seconds(aThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < aThreads; ++t)
    threads.emplace_back([&, t] {
      TkrvTarnX tarn;
      UseClient(tarn);
      benchmark::DoNotOptimize(tarn.SignXmlById(nfe, kNFeId));
      ++ready;
      while (!go) std::this_thread::yield();
      const auto start = Clock::now();
      do {
        benchmark::DoNotOptimize(tarn.SignXmlById(nfe, kNFeId));
        ++counts[t];
        seconds[t] = std::chrono::duration<double>(Clock::now() - start).count();
      } while (seconds[t] < kSecondsPerRound);
    });
  while (ready < aThreads) std::this_thread::yield();
  go = true;
  for (std::thread& t : threads) t.join();
  double rate = 0;
  for (int t = 0; t < aThreads; ++t) rate += static_cast<double>(counts[t]) / seconds[t];
  return rate;
}

// NF-e per second of aProcesses loop processes started together; negative when one fails.
double LoopRate(int aProcesses, const std::string& aTemplate) {
  const TTestPki& pki = TestPki();
  const std::string secs = std::to_string(kSecondsPerRound);
  std::vector<std::string> args{KRV_XMLSEC_LOOP, aTemplate, pki.ClientKey, pki.ClientCert, secs};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  struct TChild {
    pid_t Pid;
    FILE* Out;
  };
  std::vector<TChild> children;
  for (int i = 0; i < aProcesses; ++i) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return -1;
    }
    children.push_back({pid, fdopen(fds[0], "r")});
  }
  double rate = 0;
  bool ok = true;
  for (const TChild& c : children) {
    long count = 0;
    double seconds = 0;
    ok = ok && c.Out && std::fscanf(c.Out, "%ld %lf", &count, &seconds) == 2 && seconds > 0;
    if (c.Out) std::fclose(c.Out);
    int status = 0;
    waitpid(c.Pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok) rate += static_cast<double>(count) / seconds;
  }
  return ok ? rate : -1;
}

// The calling thread held to the last aWidth processors it may run on, for as long as the object lives;
// the threads it starts and the processes it spawns inherit that: both sides run on the same cores, which
// takes the differences between cores of a shared machine out of the comparison.
class TMesmosNucleos {
public:
  explicit TMesmosNucleos(int aWidth) {
    if (sched_getaffinity(0, sizeof(FAntes), &FAntes) != 0) return;
    cpu_set_t escolhidos;
    CPU_ZERO(&escolhidos);
    int faltam = aWidth;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && faltam > 0; --cpu)
      if (CPU_ISSET(cpu, &FAntes)) {
        CPU_SET(cpu, &escolhidos);
        --faltam;
      }
    FFixado = faltam == 0 && sched_setaffinity(0, sizeof(escolhidos), &escolhidos) == 0;
  }
  ~TMesmosNucleos() {
    if (FFixado) sched_setaffinity(0, sizeof(FAntes), &FAntes);
  }
  TMesmosNucleos(const TMesmosNucleos&) = delete;
  TMesmosNucleos& operator=(const TMesmosNucleos&) = delete;

private:
  cpu_set_t FAntes{};
  bool FFixado = false;
};

// Ours against the loop at one width: aWidth threads of ours, aWidth loop processes, on the same aWidth
// cores.
void CompareWithLoop(benchmark::State& state, int aWidth) {
  const TMesmosNucleos nucleos(aWidth);
  TkrvTarnX tarn;
  UseClient(tarn);
  const std::string dir = rtl::MakePrivateTempDir("benchloop");
  const std::string file = rtl::JoinPath(dir, "nfe.xml");
  rtl::WriteBinaryFile(file, Template(tarn));
  double ours = 0, loop = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      ours += OurRate(aWidth);
      const double l = LoopRate(aWidth, file);
      if (l < 0) {
        state.SkipWithError("the xmlsec loop failed");
        break;
      }
      loop += l;
    }
  }
  rtl::RemoveTree(dir);
  if (loop <= 0) return;
  state.counters["NFe/s"] = ours / kRounds;
  state.counters["loop_NFe/s"] = loop / kRounds;
  state.counters["x_loop"] = ours / loop;
}

void BM_SignOneCoreVsXmlsecLoop(benchmark::State& state) { CompareWithLoop(state, 1); }
BENCHMARK(BM_SignOneCoreVsXmlsecLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Eight threads in one process against eight processes: what sharing one process costs.
void BM_SignEightThreadsVsEightLoopProcesses(benchmark::State& state) { CompareWithLoop(state, 8); }
BENCHMARK(BM_SignEightThreadsVsEightLoopProcesses)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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

// Seconds per round trip over a kept connection: the partner of the other two, which report x_kept, how
// many times longer theirs takes.
double gSegundosMantida = 0;

// Times the benchmark's round trips and reports them against the kept connection's.
template <typename F>
void RoundTrips(benchmark::State& state, F&& aTrip) {
  const auto start = Clock::now();
  for (auto _ : state) aTrip();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count() /
                         static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (gSegundosMantida == 0)
    gSegundosMantida = seconds;
  else if (gSegundosMantida > 0)
    state.counters["x_kept"] = seconds / gSegundosMantida;
}

void BM_StatusKeptConnection(benchmark::State& state) {
  TkrvTarnX tarn;
  UseClient(tarn);
  Status(tarn, "");
  RoundTrips(state, [&] { Status(tarn, ""); });
}
BENCHMARK(BM_StatusKeptConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusNewConnectionResumedSession(benchmark::State& state) {
  TkrvTarnX tarn;
  UseClient(tarn);
  Status(tarn, "close=1");
  RoundTrips(state, [&] { Status(tarn, "close=1"); });  // the server closes after each answer
}
BENCHMARK(BM_StatusNewConnectionResumedSession)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusNewObjectEachTime(benchmark::State& state) {
  RoundTrips(state, [] {
    TkrvTarnX tarn;
    UseClient(tarn);
    Status(tarn, "");
  });
}
BENCHMARK(BM_StatusNewObjectEachTime)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
