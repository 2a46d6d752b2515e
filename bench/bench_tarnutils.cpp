// The utility object against the command-line tool on the same files, in the same run: schema validation of
// the real authorised NF-e, and the reply taken out of a SOAP envelope by its element's local name (the tool
// by the XPath that names it).
//
// Each benchmark also runs `xmllint` on the same input (spawned repeatedly, timed once per benchmark) and
// reports the counters xmllint_per_s (runs per second of the tool) and ratio (our documents per second over
// the tool's). Run: build/bench/bench_tarnutils
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchComum.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kNFe = "http://www.portalfiscal.inf.br/nfe";
const std::string kReplyName = "retConsReciNFe";
const std::string kReplyXPath = "//*[local-name()=\"" + kReplyName + "\"]";

std::string NfeFile() { return krv::test::SamplesDir() + "nfe_layout4_com_prot.xml"; }
std::string ReplyFile() { return krv::test::SamplesDir() + "2017reconsrec.xml"; }
std::string Xsd() { return krv::test::SchemasDir() + "PL_010_V1.30/procNFe_v4.00.xsd"; }

// Runs the tool once with its output discarded; false when it could not run or failed.
bool RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Median seconds per run of the tool over a number of runs; negative when the tool is missing or fails.
double ToolSecondsPerRun(const std::vector<std::string>& args, int runs = krv::bench::Contagem(30)) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    if (!RunTool(args)) return -1;
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs body once per iteration, times it, and reports the comparison with the tool.
template <typename F>
void Compare(benchmark::State& state, const std::vector<std::string>& tool, F&& body) {
  const double toolSeconds = ToolSecondsPerRun(tool);
  if (toolSeconds < 0) {
    state.SkipWithError("xmllint is not available or failed on the sample");
    return;
  }
  double ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    body();
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double oursPerDoc = ours / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["xmllint_per_s"] = 1.0 / toolSeconds;
  state.counters["ratio"] = toolSeconds / oursPerDoc;
}

// Validation with the compiled schema kept, as every validation after the first runs.
void BM_ValidateNFeCached(benchmark::State& state) {
  krv::TkrvTarnUtils u;
  const std::string nfe = krv::rtl::ReadTextFile(NfeFile());
  u.ValidateSchema(nfe, kNFe, Xsd());  // compiles once
  Compare(state, {"xmllint", "--noout", "--schema", Xsd(), NfeFile()},
          [&] { benchmark::DoNotOptimize(u.ValidateSchema(nfe, kNFe, Xsd())); });
}
BENCHMARK(BM_ValidateNFeCached)->Unit(benchmark::kMicrosecond);

// Validation that compiles the package every time, as the tool does on each run: the main schema is a
// private copy whose change time moves before each validation, so the compiled-schema cache never holds.
void BM_ValidateNFeCompiling(benchmark::State& state) {
  krv::TkrvTarnUtils u;
  const std::string nfe = krv::rtl::ReadTextFile(NfeFile());
  const std::string folder = krv::rtl::MakePrivateTempDir("bench-xsd");
  const std::string xsd = krv::rtl::JoinPath(folder, krv::rtl::ExtractFileName(Xsd()));
  krv::rtl::CopyFile(Xsd(), xsd, true);
  krv::test::LinkSchemaFolder(folder, "PL_010_V1.30", "vm60");  // the schemas it includes, where it expects them
  long long age = 0;
  Compare(state, {"xmllint", "--noout", "--schema", Xsd(), NfeFile()}, [&] {
    krv::rtl::SetFileAgeSeconds(xsd, age++ % 2 ? 60 : 120);
    benchmark::DoNotOptimize(u.ValidateSchema(nfe, kNFe, xsd));
  });
  krv::rtl::RemoveTree(folder);
}
BENCHMARK(BM_ValidateNFeCompiling)->Unit(benchmark::kMillisecond);

// The reply taken out of its SOAP envelope as the engine takes it: parse, walk, outer XML.
void BM_XPathReply(benchmark::State& state) {
  krv::TkrvTarnUtils u;
  const std::string reply = krv::rtl::ReadTextFile(ReplyFile());
  std::string node;
  Compare(state, {"xmllint", "--xpath", kReplyXPath, ReplyFile()}, [&] {
    u.SelectFirstByLocalName(reply, kReplyName, node);
    benchmark::DoNotOptimize(node);
  });
}
BENCHMARK(BM_XPathReply)->Unit(benchmark::kMicrosecond);

// The same on a text kept in the XPath cache (repeated queries on one document, as the DANFE does).
void BM_XPathReplyCached(benchmark::State& state) {
  krv::TkrvTarnUtils u;
  const std::string reply = krv::rtl::ReadTextFile(ReplyFile());
  u.PreAddXPathCache(reply);
  std::string node;
  Compare(state, {"xmllint", "--xpath", kReplyXPath, ReplyFile()}, [&] {
    u.SelectFirstByLocalName(reply, kReplyName, node);
    benchmark::DoNotOptimize(node);
  });
  u.RemovePreAddedXPathCache(reply);
}
BENCHMARK(BM_XPathReplyCached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
