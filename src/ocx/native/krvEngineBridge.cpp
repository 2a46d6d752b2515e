// The bridge's entry points: the sessions of the four coclasses and the host's program folder.
#include "ocx/krvEngineBridge.h"

#include "rtl/Paths.h"
#include "rtl/System.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeDPEC.h"
#include "engine/krvNFeSCAN.h"
#include "ocx/native/krvEngineSession.h"

namespace krv::ocx {

namespace {

// The engine each coclass creates; none for krvCustomNFe (its engine members fail with a clear message).
std::unique_ptr<TkrvCustomNFe> CreateEngine(TEngineKind aKind) {
  switch (aKind) {
    case TEngineKind::ekNFe:
      return std::make_unique<TkrvNFe>();
    case TEngineKind::ekNFeSCAN:
      return std::make_unique<TkrvNFeSCAN>();
    case TEngineKind::ekNFeDPEC:
      return std::make_unique<TkrvNFeDPEC>();
    case TEngineKind::ekCustomNFe:
      break;
  }
  return nullptr;
}

}  // namespace

TBridgeStatus CreateEngineSession(TEngineKind aKind, std::shared_ptr<const THostPaths> aPaths,
                                  std::unique_ptr<TEngineSession>& aSession) noexcept {
  // A host's Windows paths, wherever the engine meets them (properties, arguments, INI files, the settings
  // it pushes to the library), resolve through the host's mapping at the moment of use.
  if (aPaths) {
    try {
      rtl::SetForeignPathMapper([aPaths](std::string_view aPath) { return aPaths->ToEngine(std::string(aPath)); });
    } catch (...) {
    }
  }
  return OpenSession(aKind, std::move(aPaths), [aKind] { return CreateEngine(aKind); }, aSession);
}

void SetHostProgramFolder(const std::string& aFolder) noexcept {
  try {
    if (rtl::GetEnv("QUELBIX_MODULE_DIR").empty()) rtl::SetModuleDir(aFolder);
  } catch (...) {
  }
}

}  // namespace krv::ocx
