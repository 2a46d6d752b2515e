// TkrvNFeDPECX: the coclass krvNFeDPECX, the common members over the DPEC contingency engine.
#pragma once

#include "ocx/krvCustomNFe.h"

namespace krv::ocx {

class TkrvNFeDPECX final : public TkrvCustomQuelbixT<IkrvNFeDPECX> {
public:
  using TkrvCustomQuelbixT<IkrvNFeDPECX>::TkrvCustomQuelbixT;

  KRV_THUNKS_IkrvNFeDPECX
};

HRESULT CreatekrvNFeDPECX(const TCoclassInfo& aInfo, REFIID aIid, void** aObject);

}  // namespace krv::ocx
