// Wine's drive mapping in miniature for the native tests of the automation layer: drive C: is a folder
// of the test, as Wine maps it to a folder of its prefix.
#pragma once

#include <string>

#include "rtl/Paths.h"
#include "ocx/krvEngineBridge.h"

namespace krv::test {

class TDriveC final : public ocx::THostPaths {
public:
  explicit TDriveC(std::string aRoot) : FRoot(std::move(aRoot)) {}
  std::string ToEngine(const std::string& aHost) const noexcept override {
    if (aHost.size() < 3 || (aHost[0] != 'C' && aHost[0] != 'c') || aHost[1] != ':' || (aHost[2] != '\\' && aHost[2] != '/'))
      return aHost;
    return FRoot + rtl::FixSeparators(aHost.substr(3));
  }
  std::string ToHost(const std::string& aEngine) const noexcept override {
    if (aEngine.rfind(FRoot, 0) != 0) return aEngine;
    std::string host = "C:\\" + aEngine.substr(FRoot.size());
    for (char& c : host)
      if (c == '/') c = '\\';
    return host;
  }

private:
  std::string FRoot;
};

}  // namespace krv::test
