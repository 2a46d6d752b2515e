#include "ocx/krvHostPaths.h"

#include <memory>
#include <mutex>
#include <string>

// Wine's conversions between DOS and Unix file names (kernel32); both allocate on the process heap.
extern "C" char* CDECL wine_get_unix_file_name(LPCWSTR aDosName);
extern "C" WCHAR* CDECL wine_get_dos_file_name(LPCSTR aUnixName);

namespace krv::ocx {

namespace {

// What Wine's conversions hand back, given back to the process heap however the scope is left.
struct THeapFree {
  void operator()(void* aBlock) const { HeapFree(GetProcessHeap(), 0, aBlock); }
};
template <class T>
using THeapText = std::unique_ptr<T, THeapFree>;

HMODULE gModule = nullptr;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveForm(const std::string& s) {
  return s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' &&
         IsSeparator(s[2]);
}

bool IsNetworkForm(const std::string& s) { return s.size() >= 2 && IsSeparator(s[0]) && IsSeparator(s[1]); }

// The Unix name of a DOS path, "" when Wine cannot map it.
std::string UnixNameOf(const std::string& aDos) {
  const TBstr dos(aDos);
  const THeapText<char> name(dos ? wine_get_unix_file_name(dos.Get()) : nullptr);
  return name ? std::string(name.get()) : std::string();
}

class TWineHostPaths final : public THostPaths {
public:
  std::string ToEngine(const std::string& aHostPath) const noexcept override {
    try {
      const bool drive = IsDriveForm(aHostPath);
      if (!drive && !IsNetworkForm(aHostPath)) return aHostPath;
      std::string path = aHostPath;
      for (char& c : path)
        if (c == '/') c = '\\';
      const bool folder = path.back() == '\\';
      while (path.size() > 3 && path.back() == '\\') path.pop_back();
      // Wine maps only paths whose parent folders exist: map the longest part that does and append
      // the rest, so a folder the engine is about to create converts too.
      std::string rest;
      std::string unixName = UnixNameOf(path);
      while (unixName.empty() && drive) {
        const size_t cut = path.find_last_of('\\');
        if (cut == std::string::npos || cut < 2) break;
        std::string head = path.substr(0, cut);
        if (head.size() == 2) head += '\\';
        if (head == path) break;
        rest = path.substr(cut + 1) + (rest.empty() ? "" : "/" + rest);
        path = head;
        unixName = UnixNameOf(path);
      }
      if (unixName.empty()) return aHostPath;
      if (!rest.empty()) {
        if (unixName.back() != '/') unixName += '/';
        unixName += rest;
      }
      if (folder && unixName.back() != '/') unixName += '/';
      return unixName;
    } catch (...) {
      return aHostPath;
    }
  }

  std::string ToHost(const std::string& aEnginePath) const noexcept override {
    try {
      // A Windows form the engine kept as the host wrote it, maybe with a subfolder it added: in Windows
      // spelling throughout.
      if (IsDriveForm(aEnginePath) || IsNetworkForm(aEnginePath)) {
        std::string host = aEnginePath;
        for (char& c : host)
          if (c == '/') c = '\\';
        return host;
      }
      if (aEnginePath.empty() || aEnginePath[0] != '/') return aEnginePath;
      std::string path = aEnginePath;
      for (char& c : path)
        if (c == '\\') c = '/';
      const THeapText<WCHAR> dos(wine_get_dos_file_name(path.c_str()));
      if (!dos) return aEnginePath;
      std::string result = WideToUtf8(dos.get(), lstrlenW(dos.get()));
      if (path.back() == '/' && (result.empty() || result.back() != '\\')) result += '\\';
      return result;
    } catch (...) {
      return aEnginePath;
    }
  }
};

}  // namespace

HMODULE ModuleHandle() { return gModule; }
void SetModuleHandle(HMODULE aModule) { gModule = aModule; }

TBstr ModulePath() {
  WCHAR path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(gModule, path, MAX_PATH);
  return TBstr::Adopt(length > 0 && length < MAX_PATH ? SysAllocStringLen(path, length) : nullptr);
}

std::shared_ptr<const THostPaths> WineHostPaths() {
  static const auto paths = std::make_shared<const TWineHostPaths>();
  return paths;
}

void HandHostProgramFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    WCHAR exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::string host = WideToUtf8(exe, length);
    const size_t cut = host.find_last_of("\\/");
    if (cut == std::string::npos) return;
    const std::string folder = WineHostPaths()->ToEngine(host.substr(0, cut + 1));
    if (!folder.empty() && folder[0] == '/') SetHostProgramFolder(folder);
  });
}

}  // namespace krv::ocx
