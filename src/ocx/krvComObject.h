// The dispatch conventions every automation object shares: reference counting, QueryInterface over the
// interface chain, IDispatch through the type information of the default interface, error objects,
// and the conversion of COM values to and from the engine bridge.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>

#include <memory>
#include <string>
#include <vector>

#include "Quelbix.h"
#include "ocx/krvBstr.h"
#include "ocx/krvComPtr.h"
#include "ocx/krvEngineBridge.h"

namespace krv::ocx {

// A coclass as the server registers and creates it.
struct TCoclassInfo {
  const CLSID* Clsid;
  const char* Name;             // the coclass name, also its help string
  const char* ProgId;           // "Quelbix." + Name
  const char* ThreadingModel;   // "Both" or "Neutral"
  const IID* const* Interfaces; // the default interface first, then every interface it derives from
  TEngineKind Engine;
  HRESULT (*Create)(const TCoclassInfo& aInfo, REFIID aIid, void** aObject);
};

// Type information carried by this module's type library, loaded once and shared.
HRESULT GetModuleTypeInfo(REFGUID aGuid, ITypeInfo** aInfo);

// Live objects and server locks, for DllCanUnloadNow.
void AddServerReference();
void ReleaseServerReference();
bool ServerInUse();

// The reference count of every COM object of this module: the object holds the server while it lives
// and deletes itself on its last Release.
class TkrvServerObject {
protected:
  TkrvServerObject() { AddServerReference(); }
  virtual ~TkrvServerObject() { ReleaseServerReference(); }
  TkrvServerObject(const TkrvServerObject&) = delete;
  TkrvServerObject& operator=(const TkrvServerObject&) = delete;

  ULONG CountUp() { return static_cast<ULONG>(InterlockedIncrement(&FRefCount)); }
  ULONG CountDown() {
    const LONG count = InterlockedDecrement(&FRefCount);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

private:
  LONG FRefCount = 1;
};

inline TBridgeValue TextArg(BSTR aText) { return TBridgeValue::OfText(BstrToUtf8(aText)); }
// An in/out text argument: the client's current value.
inline TBridgeValue TextArgRef(BSTR* aText) { return TextArg(aText ? *aText : nullptr); }
inline TBridgeValue BoolArg(VARIANT_BOOL aValue) { return TBridgeValue::OfBool(aValue != 0); }
template <class T>
TBridgeValue IntArg(T aValue) {
  return TBridgeValue::OfInt(static_cast<std::int32_t>(aValue));
}

// The non-template part of an automation object: its coclass, its engine session and the member frame.
class TkrvComCore {
public:
  explicit TkrvComCore(const TCoclassInfo& aInfo) : FInfo(aInfo) {}
  TkrvComCore(const TkrvComCore&) = delete;
  TkrvComCore& operator=(const TkrvComCore&) = delete;

  const TCoclassInfo& Info() const { return FInfo; }
  HRESULT Open();  // creates the session; the error object carries the message on failure

  // Sets the calling thread's error object (source: ProgID, GUID: the default interface) and returns
  // the failure's result code.
  HRESULT Fail(const TBridgeStatus& aStatus) const;

  HRESULT GetText(std::int32_t aDispId, BSTR* aValue);
  HRESULT PutText(std::int32_t aDispId, BSTR aValue);
  HRESULT GetBool(std::int32_t aDispId, VARIANT_BOOL* aValue);
  HRESULT PutBool(std::int32_t aDispId, VARIANT_BOOL aValue);
  // Numbers and enumerations cross as their value.
  template <class T>
  HRESULT GetInt(std::int32_t aDispId, T* aValue) {
    if (!aValue) return E_POINTER;
    TBridgeValue value;
    const HRESULT hr = Get(aDispId, value);
    if (SUCCEEDED(hr)) *aValue = static_cast<T>(value.Int);
    return hr;
  }
  template <class T>
  HRESULT PutInt(std::int32_t aDispId, T aValue) {
    return Put(aDispId, IntArg(aValue));
  }

  // Methods: the arguments in parameter order, the result by its type (or none); aOut names the in/out
  // text arguments (their place and the client's variable), written back after a successful call.
  using TOutTexts = std::vector<std::pair<std::size_t, BSTR*>>;
  HRESULT CallText(std::int32_t aDispId, std::vector<TBridgeValue> aArgs, BSTR* aResult, const TOutTexts& aOut = {});
  HRESULT CallBool(std::int32_t aDispId, std::vector<TBridgeValue> aArgs, VARIANT_BOOL* aResult,
                   const TOutTexts& aOut = {});
  HRESULT CallVoid(std::int32_t aDispId, std::vector<TBridgeValue> aArgs, const TOutTexts& aOut = {});
  template <class T>
  HRESULT CallInt(std::int32_t aDispId, std::vector<TBridgeValue> aArgs, T* aResult, const TOutTexts& aOut = {}) {
    if (!aResult) return E_POINTER;
    TBridgeValue result;
    const HRESULT hr = Call(aDispId, aArgs, result, aOut);
    if (SUCCEEDED(hr)) *aResult = static_cast<T>(result.Int);
    return hr;
  }

private:
  // The session's answer, its failure set as the error object.
  HRESULT Get(std::int32_t aDispId, TBridgeValue& aValue);
  HRESULT Put(std::int32_t aDispId, const TBridgeValue& aValue);
  HRESULT Call(std::int32_t aDispId, std::vector<TBridgeValue>& aArgs, TBridgeValue& aResult, const TOutTexts& aOut);

  const TCoclassInfo& FInfo;
  std::unique_ptr<TEngineSession> FSession;
};

// IUnknown, IDispatch, ISupportErrorInfo and IProvideClassInfo over the default interface TInterface.
template <class TInterface>
class TkrvAutomationObject : public TInterface,
                             public ISupportErrorInfo,
                             public IProvideClassInfo,
                             protected TkrvServerObject {
public:
  explicit TkrvAutomationObject(const TCoclassInfo& aInfo) : FCore(aInfo) {}

  // Called by the class factory once the object exists, before any client sees it.
  virtual HRESULT Initialize() {
    ITypeInfo* info = nullptr;
    const HRESULT hr = GetModuleTypeInfo(**FCore.Info().Interfaces, &info);
    FTypeInfo.reset(info);
    if (FAILED(hr)) return hr;
    return FCore.Open();
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID aIid, void** aObject) override {
    if (!aObject) return E_POINTER;
    *aObject = nullptr;
    if (IsEqualIID(aIid, IID_IUnknown) || IsEqualIID(aIid, IID_IDispatch) || IsChainInterface(aIid))
      *aObject = static_cast<TInterface*>(this);
    else if (IsEqualIID(aIid, IID_ISupportErrorInfo))
      *aObject = static_cast<ISupportErrorInfo*>(this);
    else if (IsEqualIID(aIid, IID_IProvideClassInfo))
      *aObject = static_cast<IProvideClassInfo*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return CountUp(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountDown(); }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* aCount) override {
    if (!aCount) return E_POINTER;
    *aCount = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT aIndex, LCID, ITypeInfo** aInfo) override {
    if (!aInfo) return E_POINTER;
    *aInfo = nullptr;
    if (aIndex != 0) return DISP_E_BADINDEX;
    FTypeInfo->AddRef();
    *aInfo = FTypeInfo.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID aIid, LPOLESTR* aNames, UINT aCount, LCID,
                                          DISPID* aIds) override {
    if (!IsEqualIID(aIid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(FTypeInfo.get(), aNames, aCount, aIds);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID aId, REFIID aIid, LCID, WORD aFlags, DISPPARAMS* aParams,
                                   VARIANT* aResult, EXCEPINFO* aExcep, UINT* aArgErr) override {
    if (!IsEqualIID(aIid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // A write by reference counts as a plain write: no member takes an object.
    if (aFlags & DISPATCH_PROPERTYPUTREF)
      aFlags = static_cast<WORD>((aFlags & ~DISPATCH_PROPERTYPUTREF) | DISPATCH_PROPERTYPUT);
    return DispInvoke(static_cast<TInterface*>(this), FTypeInfo.get(), aId, aFlags, aParams, aResult, aExcep,
                      aArgErr);
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID aIid) override {
    return IsChainInterface(aIid) ? S_OK : S_FALSE;
  }

  // IProvideClassInfo
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** aInfo) override {
    if (!aInfo) return E_POINTER;
    *aInfo = nullptr;
    return GetModuleTypeInfo(*FCore.Info().Clsid, aInfo);
  }

protected:
  TkrvComCore FCore;

private:
  bool IsChainInterface(REFIID aIid) const {
    for (const IID* const* i = FCore.Info().Interfaces; *i; ++i)
      if (IsEqualIID(aIid, **i)) return true;
    return false;
  }

  TComPtr<ITypeInfo> FTypeInfo;
};

// Creates an object of an automation class, runs its Initialize and hands out the interface asked for.
// The creation's own reference goes on every way out; nothing throws to the class factory's caller.
template <class TObject>
HRESULT CreateAutomationObject(const TCoclassInfo& aInfo, REFIID aIid, void** aObject) noexcept {
  if (!aObject) return E_POINTER;
  *aObject = nullptr;
  const TComPtr<TObject> object(new (std::nothrow) TObject(aInfo));
  if (!object) return E_OUTOFMEMORY;
  try {
    const HRESULT hr = object->Initialize();
    return SUCCEEDED(hr) ? object->QueryInterface(aIid, aObject) : hr;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace krv::ocx
