// TkrvQuelbix: the coclass krvQuelbix over the NF-e engine, with the members of IkrvQuelbix that the
// type library carries.
#pragma once

#include "ocx/krvCustomNFe.h"

namespace krv::ocx {

template <class TInterface>
class TkrvQuelbixT : public TkrvCustomQuelbixT<TInterface> {
public:
  using TkrvCustomQuelbixT<TInterface>::TkrvCustomQuelbixT;

  KRV_THUNKS_IkrvQuelbix
};

class TkrvQuelbix final : public TkrvQuelbixT<IkrvQuelbix> {
public:
  using TkrvQuelbixT<IkrvQuelbix>::TkrvQuelbixT;
};

HRESULT CreatekrvQuelbix(const TCoclassInfo& aInfo, REFIID aIid, void** aObject);

}  // namespace krv::ocx
