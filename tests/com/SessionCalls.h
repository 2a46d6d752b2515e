// The native tests' ways into a session of the automation layer: a host whose paths are the engine's own,
// and member calls that report a refused status as a test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ocx/krvEngineBridge.h"

namespace krv::test {

// The tests name the engine's own files: both spellings are one.
class TSamePaths final : public ocx::THostPaths {
public:
  std::string ToEngine(const std::string& aPath) const noexcept override { return aPath; }
  std::string ToHost(const std::string& aPath) const noexcept override { return aPath; }
};

// Members of the session a fixture owns, reached through Session().
class TSessionCalls {
protected:
  virtual ~TSessionCalls() = default;
  virtual ocx::TEngineSession& Session() = 0;

  ocx::TBridgeValue Get(std::int32_t aId) {
    ocx::TBridgeValue value;
    const ocx::TBridgeStatus status = Session().Get(aId, value);
    EXPECT_TRUE(status.Ok()) << aId << ": " << status.Message;
    return value;
  }
  ocx::TBridgeStatus Put(std::int32_t aId, const ocx::TBridgeValue& aValue) { return Session().Put(aId, aValue); }
  void PutOk(std::int32_t aId, const ocx::TBridgeValue& aValue) {
    const ocx::TBridgeStatus status = Put(aId, aValue);
    ASSERT_TRUE(status.Ok()) << aId << ": " << status.Message;
  }
  ocx::TBridgeStatus Call(std::int32_t aId, std::vector<ocx::TBridgeValue> aArgs, ocx::TBridgeValue& aResult) {
    return Session().Call(aId, aArgs, aResult);
  }
  ocx::TBridgeValue CallOk(std::int32_t aId, std::vector<ocx::TBridgeValue> aArgs) {
    ocx::TBridgeValue result;
    const ocx::TBridgeStatus status = Call(aId, std::move(aArgs), result);
    EXPECT_TRUE(status.Ok()) << aId << ": " << status.Message;
    return result;
  }
};

}  // namespace krv::test
