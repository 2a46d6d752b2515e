#include "common/krvNFeException.h"

#include <cstdio>
#include <mutex>

#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/System.h"
#include "rtl/TextFile.h"

namespace krv {

namespace {

std::mutex& ClockLock() {
  static std::mutex lock;
  return lock;
}

std::function<rtl::TDateTime()>& Clock() {
  static std::function<rtl::TDateTime()> clock;
  return clock;
}

rtl::TDateTime StampTime() {
  std::lock_guard<std::mutex> guard(ClockLock());
  return Clock() ? Clock()() : rtl::Now();
}

// Lines of one process are appended one at a time, so concurrent raises never interleave.
std::mutex& AppendLock() {
  static std::mutex lock;
  return lock;
}

// The folder the raise site names; "" when it names none this system can reach (a drive or network form
// that the host's mapping of its paths does not map, or there is no such mapping).
std::string ErrorLogFolder(std::string_view aPathLog) {
  if (aPathLog.empty()) return rtl::ModuleDir();
  const rtl::TPathKind kind = rtl::ClassifyPath(aPathLog);
  const std::string path(aPathLog);
  if ((kind == rtl::TPathKind::pkDrive || kind == rtl::TPathKind::pkNetwork) && rtl::NativePath(path) == path) return {};
  return rtl::IncludeTrailingPathDelimiter(rtl::ResolveCaseInsensitive(rtl::ResolvePath(aPathLog)));
}

// Appends to folder + name; false when that cannot be done. A missing folder is made only when asked: the
// program folder is never made, a missing one is itself a failure being reported.
bool TryAppend(const std::string& folder, bool make, std::string_view aNomeLog, const std::string& line) {
  if (folder.empty() || (make && !rtl::DirectoryExists(folder) && !rtl::ForceDirectories(folder))) return false;
  try {
    rtl::AppendTextFile(folder + std::string(aNomeLog), line);
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

}  // namespace

void SetErrorLogClock(std::function<rtl::TDateTime()> aClock) {
  std::lock_guard<std::mutex> guard(ClockLock());
  Clock() = std::move(aClock);
}

// A message that quotes an outside text at length still makes a line of bounded size.
constexpr std::size_t kMaxLinhaLog = 10000;

std::string ErrorLogLine(std::string_view aClassName, std::string_view aMsg) {
  return rtl::Format("[%s] %d - %s : %s",
                     {rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss:zzz", StampTime()),
                      static_cast<unsigned long long>(rtl::GetCurrentThreadId()), aClassName, rtl::OneLine(rtl::Excerpt(aMsg, kMaxLinhaLog))});
}

void AppendErrorLog(std::string_view aPathLog, std::string_view aNomeLog, std::string_view aClassName,
                    std::string_view aMsg) noexcept {
  try {
    const std::string line = ErrorLogLine(aClassName, aMsg) + "\r\n";
    std::lock_guard<std::mutex> guard(AppendLock());
    if (TryAppend(ErrorLogFolder(aPathLog), !aPathLog.empty(), aNomeLog, line) ||
        TryAppend(rtl::ModuleDir(), false, aNomeLog, line))
      return;
    // Neither folder takes it: the line still reaches whoever reads the process's error output.
    const std::string where = std::string(aNomeLog) + ": " + line;
    std::fwrite(where.data(), 1, where.size(), stderr);
  } catch (...) {
    // The failure being raised matters more than its log line.
  }
}

EkrvException::EkrvException(std::string Msg, std::string_view aPathLog)
    : EkrvException(TClassTag{"EkrvException"}, std::string(), std::move(Msg), aPathLog) {}

EkrvException::EkrvException(TClassTag aClass, std::string aNomeLog, std::string Msg, std::string_view aPathLog)
    : rtl::Exception(std::move(Msg)), FNomeLog(std::move(aNomeLog)) {
  if (!FNomeLog.empty())
    AppendErrorLog(aPathLog, FNomeLog, aClass.Name, Message());
}

}  // namespace krv
