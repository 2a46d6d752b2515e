/*
 * Creates the main coclass by instantiating the shared factory with TkrvQuelbix.
 */
#include "ocx/krvQuelbix.h"

namespace krv::ocx {

HRESULT CreatekrvQuelbix(const TCoclassInfo& aInfo, REFIID aIid, void** aObject) {
  return CreateAutomationObject<TkrvQuelbix>(aInfo, aIid, aObject);
}

}  // namespace krv::ocx
