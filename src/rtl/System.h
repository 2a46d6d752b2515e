// Process facts the system reports: thread and process ids, a millisecond tick, environment.
#pragma once

#include <cstdint>
#include <string>

namespace krv::rtl {

std::uint32_t GetCurrentThreadId();
std::uint32_t GetCurrentProcessId();
std::uint64_t GetTickCount();  // milliseconds of a monotonic clock
std::string GetEnv(const char* name);  // "" when unset
std::string HomeConfigDir();  // $XDG_CONFIG_HOME or ~/.config, ending in "/"

}  // namespace krv::rtl
