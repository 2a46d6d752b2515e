// TkrvNFeSCANX: the coclass krvNFeSCAN, all of IkrvQuelbix over the SCAN contingency engine.
#pragma once

#include "ocx/krvQuelbix.h"

namespace krv::ocx {

class TkrvNFeSCANX final : public TkrvQuelbixT<IkrvNFeSCAN> {
public:
  using TkrvQuelbixT<IkrvNFeSCAN>::TkrvQuelbixT;

  KRV_THUNKS_IkrvNFeSCAN
};

HRESULT CreatekrvNFeSCAN(const TCoclassInfo& aInfo, REFIID aIid, void** aObject);

}  // namespace krv::ocx
