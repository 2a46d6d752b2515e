// TkrvQuelbix: the coclass krvQuelbix over the NF-e engine. The members of IkrvQuelbix join as the
// operations they reach are built.
#pragma once

#include "ocx/krvCustomNFe.h"

namespace krv::ocx {

template <class TInterface>
class TkrvQuelbixT : public TkrvCustomQuelbixT<TInterface> {
public:
  using TkrvCustomQuelbixT<TInterface>::TkrvCustomQuelbixT;

  HRESULT STDMETHODCALLTYPE LoadConfig(BSTR aConfigFile) override {
    return this->FCore.CallVoid(234, {TextArg(aConfigFile)});
  }
};

class TkrvQuelbix final : public TkrvQuelbixT<IkrvQuelbix> {
public:
  using TkrvQuelbixT<IkrvQuelbix>::TkrvQuelbixT;
};

HRESULT CreatekrvQuelbix(const TCoclassInfo& aInfo, REFIID aIid, void** aObject);

}  // namespace krv::ocx
