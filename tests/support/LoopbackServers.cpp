/*
 * Runs a Python script as a child process, learns its port from the first line it prints, and ends
 * it with the owning object. The two server classes turn their options into script arguments and
 * hand the script a private folder; the test later reads the files written there. The folder must
 * outlive the process, so each destructor stops the process first and removes the folder second.
 */
#include "support/LoopbackServers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv::test {

namespace {

// A server that has not said where it listens after this long is taken as broken (a guard against a
// hung test run, not a measurement).
constexpr int StartupGuardMs = 30000;

// A file that does not exist yet gives an empty list, so a test may ask before anything was
// recorded. Empty pieces are dropped, such as the one after the final newline.
std::vector<std::string> ReadLines(const std::string& fileName) {
  std::vector<std::string> lines;
  if (!rtl::FileExists(fileName)) return lines;
  for (auto& line : rtl::Split(rtl::ReadBinaryFile(fileName), '\n'))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::unique_ptr<TLoopbackProcess> StartRecording(const std::string& script, const std::vector<std::string>& args,
                                                 const std::string& folder) {
  try {
    return std::make_unique<TLoopbackProcess>(script, args);
  } catch (...) {
    // The caller is still in its constructor, so its destructor will not run and nothing else
    // would remove the folder.
    rtl::RemoveTree(folder);
    throw;
  }
}

TLoopbackProcess::TLoopbackProcess(const std::string& script, const std::vector<std::string>& args) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the started program; only the copy dup2 makes on
  // stdout survives the exec.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv{"python3", "-B", SourceDir() + "tests/support/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers borrow the strings in argv, which must not change from here until the exec.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // fork and exec rather than posix_spawn: the server must die with the test process, even when the test
  // aborts, or it would keep the test runner's output pipe open and hold the whole run.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent id
    // reveals that case.
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    execvp("python3", cargv.data());
    _exit(127);
  }
  // While the parent held its own write end, read would not report end of file when the child
  // exits early.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    throw std::runtime_error("cannot start python3 for " + script);
  }
  FPid = pid;

  std::string text;
  // The line may arrive in pieces, so text grows until it holds a newline. "PORT 40123" has its
  // newline at 10, and substr(5, 5) gives "40123". Another first line, a timeout or an early exit
  // leaves FPort at 0, which is the failure test below.
  for (;;) {
    auto nl = text.find('\n');
    if (nl != std::string::npos) {
      if (text.compare(0, 5, "PORT ") == 0) FPort = std::stoi(text.substr(5, nl - 5));
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, StartupGuardMs) <= 0) break;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (FPort <= 0) {
    // Throwing from the constructor skips the destructor, so the child has to be ended and reaped
    // here.
    Stop();
    throw std::runtime_error(script + " did not start: " + text);
  }
}

TLoopbackProcess::~TLoopbackProcess() { Stop(); }

// Waits until the child has really exited, so it writes nothing more afterwards. Setting FPid to
// -1 makes a second call, such as the destructor's, do nothing.
void TLoopbackProcess::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  int status = 0;
  while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
  }
  FPid = -1;
}

TSmtpTestServer::TSmtpTestServer(const TSmtpServerOptions& o) : FFolder(rtl::MakePrivateTempDir("smtp")) {
  std::vector<std::string> args{"--mode", o.Mode, "--out", FFolder};
  if (!o.CertFile.empty()) args.insert(args.end(), {"--cert", o.CertFile, "--key", o.KeyFile});
  if (!o.User.empty()) args.insert(args.end(), {"--user", o.User});
  if (!o.Password.empty()) args.insert(args.end(), {"--password", o.Password});
  if (!o.Token.empty()) args.insert(args.end(), {"--token", o.Token});
  if (o.DropConnections > 0) args.insert(args.end(), {"--drop-connections", std::to_string(o.DropConnections)});
  FProcess = StartRecording("smtp_server.py", args, FFolder);
}

TSmtpTestServer::~TSmtpTestServer() {
  // Left to member destruction, the process would end only after the folder had been removed under
  // it.
  FProcess.reset();
  rtl::RemoveTree(FFolder);
}

std::vector<std::string> TSmtpTestServer::Messages() const {
  std::vector<std::string> messages;
  // Files are numbered from 1 without gaps; the first missing number ends the list.
  for (int i = 1;; ++i) {
    std::string name = rtl::JoinPath(FFolder, "msg-" + std::to_string(i) + ".json");
    if (!rtl::FileExists(name)) break;
    messages.push_back(rtl::ReadBinaryFile(name));
  }
  return messages;
}

std::vector<std::string> TSmtpTestServer::Events() const { return ReadLines(rtl::JoinPath(FFolder, "events.jsonl")); }

THttpsTestServer::THttpsTestServer(const THttpsServerOptions& o)
    : FFolder(rtl::MakePrivateTempDir("https")), FPlain(o.Plain) {
  // The served files get a subfolder, which keeps the request log and oauth.json outside the root.
  FRoot = rtl::JoinPath(FFolder, "root");
  rtl::ForceDirectories(FRoot);
  std::vector<std::string> args{"--root", FRoot, "--log", FFolder};
  if (o.Plain)
    args.push_back("--plain");
  else
    args.insert(args.end(), {"--cert", o.CertFile, "--key", o.KeyFile});
  if (!o.OAuthConfig.empty()) {
    std::string config = rtl::JoinPath(FFolder, "oauth.json");
    rtl::WriteBinaryFile(config, o.OAuthConfig);
    args.insert(args.end(), {"--oauth", config});
  }
  FProcess = StartRecording("https_server.py", args, FFolder);
}

THttpsTestServer::~THttpsTestServer() {
  FProcess.reset();
  rtl::RemoveTree(FFolder);
}

std::string THttpsTestServer::Url(const std::string& path) const {
  return std::string(FPlain ? "http" : "https") + "://127.0.0.1:" + std::to_string(Port()) + path;
}

std::vector<std::string> THttpsTestServer::Requests() const {
  return ReadLines(rtl::JoinPath(FFolder, "requests.jsonl"));
}

}  // namespace krv::test
