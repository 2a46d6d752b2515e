// The one door between the COM shell (built by Wine's compiler against the Windows API, with a 2-byte
// wchar_t) and the native engine (built by g++). Only standard types without wchar_t cross it: text is
// UTF-8 in std::string, enumerations travel as their type-library values. Nothing throws through it:
// every failure comes back as a status carrying the result code and the Portuguese message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krv::ocx {

// The engine behind each coclass.
enum class TEngineKind { ekCustomNFe, ekNFe, ekNFeSCAN, ekNFeDPEC };

// An argument, a property value or a result.
struct TBridgeValue {
  enum class TKind { vkEmpty, vkText, vkBool, vkInt };
  TKind Kind = TKind::vkEmpty;
  std::string Text;
  bool Bool = false;
  std::int32_t Int = 0;

  static TBridgeValue OfText(std::string aText) {
    TBridgeValue v;
    v.Kind = TKind::vkText;
    v.Text = std::move(aText);
    return v;
  }
  static TBridgeValue OfBool(bool aBool) {
    TBridgeValue v;
    v.Kind = TKind::vkBool;
    v.Bool = aBool;
    return v;
  }
  static TBridgeValue OfInt(std::int32_t aInt) {
    TBridgeValue v;
    v.Kind = TKind::vkInt;
    v.Int = aInt;
    return v;
  }
};

inline constexpr std::int32_t kResultOk = 0;
// Every failure of the system reaches the host as E_UNEXPECTED with its message.
inline constexpr std::int32_t kResultUnexpected = static_cast<std::int32_t>(0x8000FFFFu);

struct TBridgeStatus {
  std::int32_t Code = kResultOk;
  std::string Message;  // UTF-8; empty on success
  bool Ok() const { return Code >= 0; }
};

// Converts paths between the host's spelling (Windows forms under Wine) and the engine's (Linux).
// Relative forms pass unchanged both ways; they stay relative to the program folder.
class THostPaths {
public:
  virtual ~THostPaths() = default;
  virtual std::string ToEngine(const std::string& aHostPath) const noexcept = 0;
  virtual std::string ToHost(const std::string& aEnginePath) const noexcept = 0;
};

// One automation object's engine and its own fields, reached by the DISPIDs of the type library.
class TEngineSession {
public:
  virtual ~TEngineSession() = default;
  virtual TBridgeStatus Get(std::int32_t aDispId, TBridgeValue& aValue) noexcept = 0;
  virtual TBridgeStatus Put(std::int32_t aDispId, const TBridgeValue& aValue) noexcept = 0;
  // aArgs in parameter order; an in/out argument comes back in its place.
  virtual TBridgeStatus Call(std::int32_t aDispId, std::vector<TBridgeValue>& aArgs,
                             TBridgeValue& aResult) noexcept = 0;
};

// Creates the session of a coclass: its engine, the objects it hands the engine and the initial
// folders. A failure leaves aSession empty and carries the message.
TBridgeStatus CreateEngineSession(TEngineKind aKind, std::shared_ptr<const THostPaths> aPaths,
                                  std::unique_ptr<TEngineSession>& aSession) noexcept;

// The host executable's folder (Linux form), taken as the program folder unless QUELBIX_MODULE_DIR
// names another.
void SetHostProgramFolder(const std::string& aFolder) noexcept;

}  // namespace krv::ocx
