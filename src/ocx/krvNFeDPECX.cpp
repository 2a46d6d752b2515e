/*
 * Creates this coclass by instantiating the shared factory template with its class.
 */
#include "ocx/krvNFeDPECX.h"

namespace krv::ocx {

HRESULT CreatekrvNFeDPECX(const TCoclassInfo& aInfo, REFIID aIid, void** aObject) {
  return CreateAutomationObject<TkrvNFeDPECX>(aInfo, aIid, aObject);
}

}  // namespace krv::ocx
