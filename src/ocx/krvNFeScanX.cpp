/*
 * Creates the SCAN coclass by instantiating the shared factory with TkrvNFeSCANX.
 */
#include "ocx/krvNFeScanX.h"

namespace krv::ocx {

HRESULT CreatekrvNFeSCAN(const TCoclassInfo& aInfo, REFIID aIid, void** aObject) {
  return CreateAutomationObject<TkrvNFeSCANX>(aInfo, aIid, aObject);
}

}  // namespace krv::ocx
