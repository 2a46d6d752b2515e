/*
 * Creates this coclass by instantiating the shared factory template with its class.
 */
#include "ocx/krvCustomNFe.h"

namespace krv::ocx {

HRESULT CreatekrvCustomNFe(const TCoclassInfo& aInfo, REFIID aIid, void** aObject) {
  return CreateAutomationObject<TkrvCustomQuelbix>(aInfo, aIid, aObject);
}

}  // namespace krv::ocx
