/*
 * Answers each query afresh from the kernel, clock or environment and keeps no state; the config
 * folder is built on the environment lookup.
 */
#include "rtl/System.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "rtl/Paths.h"

namespace krv::rtl {

std::uint32_t GetCurrentThreadId() { return static_cast<std::uint32_t>(::gettid()); }

std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint64_t GetTickCount() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  // getenv gives null for an unset name, and a std::string must not be built from null.
  return v ? std::string(v) : std::string();
}

std::string HomeConfigDir() {
  std::string dir = GetEnv("XDG_CONFIG_HOME");
  // A variable set but empty counts as unset; with HOME empty too, the result is /tmp/.config/.
  if (dir.empty()) {
    const std::string home = GetEnv("HOME");
    dir = (home.empty() ? std::string("/tmp") : home) + "/.config";
  }
  return IncludeTrailingPathDelimiter(dir);
}

}  // namespace krv::rtl
