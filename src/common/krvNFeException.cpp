#include "common/krvNFeException.h"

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

std::string ErrorLogFolder(std::string_view aPathLog) {
  if (aPathLog.empty())
    return rtl::ModuleDir();
  return rtl::IncludeTrailingPathDelimiter(rtl::ResolveCaseInsensitive(rtl::ResolvePath(aPathLog)));
}

}  // namespace

void SetErrorLogClock(std::function<rtl::TDateTime()> aClock) {
  std::lock_guard<std::mutex> guard(ClockLock());
  Clock() = std::move(aClock);
}

std::string ErrorLogLine(std::string_view aClassName, std::string_view aMsg) {
  return rtl::Format("[%s] %d - %s : %s",
                     {rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss:zzz", StampTime()),
                      static_cast<unsigned long long>(rtl::GetCurrentThreadId()), aClassName, rtl::OneLine(aMsg)});
}

void AppendErrorLog(std::string_view aPathLog, std::string_view aNomeLog, std::string_view aClassName,
                    std::string_view aMsg) noexcept {
  try {
    const std::string line = ErrorLogLine(aClassName, aMsg) + "\r\n";
    const std::string fileName = ErrorLogFolder(aPathLog) + std::string(aNomeLog);
    std::lock_guard<std::mutex> guard(AppendLock());
    rtl::AppendTextFile(fileName, line);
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
