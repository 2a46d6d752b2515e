// TkrvCustomQuelbix: the members of IkrvCustomNFe, implemented once for every coclass. TInterface is
// the coclass's default interface, which derives from IkrvCustomNFe; each accessor hands its DISPID to
// the engine session, where the member table says what it reaches.
#pragma once

#include "ocx/krvComObject.h"
#include "ocx/krvCustomNFeMembers.h"

namespace krv::ocx {

#define KRV_GET_Text(Name, Id, Type) \
  HRESULT STDMETHODCALLTYPE get_##Name(BSTR* Value) override { return this->FCore.GetText(Id, Value); }
#define KRV_PUT_Text(Name, Id, Type) \
  HRESULT STDMETHODCALLTYPE put_##Name(BSTR Value) override { return this->FCore.PutText(Id, Value); }
#define KRV_GET_Bool(Name, Id, Type) \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* Value) override { return this->FCore.GetBool(Id, Value); }
#define KRV_PUT_Bool(Name, Id, Type) \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL Value) override { return this->FCore.PutBool(Id, Value); }
#define KRV_GET_Int(Name, Id, Type)                                    \
  HRESULT STDMETHODCALLTYPE get_##Name(Type* Value) override {          \
    if (!Value) return E_POINTER;                                      \
    LONG value = 0;                                                    \
    const HRESULT hr = this->FCore.GetInt(Id, &value);                 \
    if (SUCCEEDED(hr)) *Value = static_cast<Type>(value);              \
    return hr;                                                         \
  }
#define KRV_PUT_Int(Name, Id, Type) \
  HRESULT STDMETHODCALLTYPE put_##Name(Type Value) override { return this->FCore.PutInt(Id, static_cast<LONG>(Value)); }

#define KRV_PROPERTY_THUNKS(Name, Id, Type, Kind) KRV_GET_##Kind(Name, Id, Type) KRV_PUT_##Kind(Name, Id, Type)
#define KRV_READONLY_THUNKS(Name, Id, Type, Kind) KRV_GET_##Kind(Name, Id, Type)
#define KRV_METHOD_NONE(Name, Id)

template <class TInterface>
class TkrvCustomQuelbixT : public TkrvAutomationObject<TInterface> {
public:
  using TkrvAutomationObject<TInterface>::TkrvAutomationObject;

  KRV_IKRVCUSTOMNFE_MEMBERS(KRV_PROPERTY_THUNKS, KRV_READONLY_THUNKS, KRV_METHOD_NONE)

  HRESULT STDMETHODCALLTYPE ListarCertificados(BSTR aDelimiter, BSTR* Value) override {
    return this->FCore.CallText(112, {TextArg(aDelimiter)}, Value);
  }
  HRESULT STDMETHODCALLTYPE RemoverCertificado(BSTR CertificateName, VARIANT_BOOL* Value) override {
    return this->FCore.CallBool(113, {TextArg(CertificateName)}, Value);
  }
  HRESULT STDMETHODCALLTYPE EmailAddCC(BSTR Email) override { return this->FCore.CallVoid(720, {TextArg(Email)}); }
  HRESULT STDMETHODCALLTYPE EmailAddCCO(BSTR Email) override { return this->FCore.CallVoid(721, {TextArg(Email)}); }
  HRESULT STDMETHODCALLTYPE GetVencimentoCertificado(BSTR* Value) override {
    return this->FCore.CallText(900, {}, Value);
  }
  HRESULT STDMETHODCALLTYPE SaveConfig(BSTR aConfigFile) override {
    return this->FCore.CallVoid(909, {TextArg(aConfigFile)});
  }
  HRESULT STDMETHODCALLTYPE GetValidadeInicialCertificado(BSTR* Value) override {
    return this->FCore.CallText(933, {}, Value);
  }
  HRESULT STDMETHODCALLTYPE GetVencimentoCertificadoDataHora(BSTR* Value) override {
    return this->FCore.CallText(938, {}, Value);
  }
  HRESULT STDMETHODCALLTYPE GetNomeCertificadoViaCaminho(BSTR aCaminho, BSTR aSenha, BSTR* Value) override {
    return this->FCore.CallText(950, {TextArg(aCaminho), TextArg(aSenha)}, Value);
  }
};

#undef KRV_METHOD_NONE

// The coclass krvCustomNFe.
class TkrvCustomQuelbix final : public TkrvCustomQuelbixT<IkrvCustomNFe> {
public:
  using TkrvCustomQuelbixT<IkrvCustomNFe>::TkrvCustomQuelbixT;
};

HRESULT CreatekrvCustomNFe(const TCoclassInfo& aInfo, REFIID aIid, void** aObject);

}  // namespace krv::ocx
