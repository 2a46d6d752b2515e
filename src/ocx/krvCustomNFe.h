// TkrvCustomQuelbix: the members of IkrvCustomNFe, implemented once for every coclass. TInterface is
// the coclass's default interface, which derives from IkrvCustomNFe; each vtable method (generated from
// the contract's table) hands its DISPID to the engine session, where the member table says what it reaches.
#pragma once

#include "krvMemberThunks.h"
#include "ocx/krvComObject.h"

namespace krv::ocx {

template <class TInterface>
class TkrvCustomQuelbixT : public TkrvAutomationObject<TInterface> {
public:
  using TkrvAutomationObject<TInterface>::TkrvAutomationObject;

  KRV_THUNKS_IkrvCustomNFe
};

// The coclass krvCustomNFe.
class TkrvCustomQuelbix final : public TkrvCustomQuelbixT<IkrvCustomNFe> {
public:
  using TkrvCustomQuelbixT<IkrvCustomNFe>::TkrvCustomQuelbixT;
};

HRESULT CreatekrvCustomNFe(const TCoclassInfo& aInfo, REFIID aIid, void** aObject);

}  // namespace krv::ocx
