/*
 * Carries property reads, property writes and method calls from COM signatures to the object's
 * engine session, and turns a failed status into the thread's error object and a result code. Open
 * has to succeed first, because the members use FSession without checking it. Results reach the
 * client's variables only after success. The module-wide reference count and the cached type
 * library also live here, and the library is given back when the count falls to zero.
 */
#include "ocx/krvComObject.h"

#include <mutex>

#include "ocx/krvHostPaths.h"

namespace krv::ocx {

namespace {

LONG gServerReferences = 0;

// Guards gTypeLib, both while it is loaded and while it is released. As a local static, the mutex
// is built on first use.
std::mutex& TypeLibLock() {
  static std::mutex lock;
  return lock;
}

ITypeLib* gTypeLib = nullptr;

}  // namespace

// On success the caller owns a reference to the type information and must release it.
HRESULT GetModuleTypeInfo(REFGUID aGuid, ITypeInfo** aInfo) {
  const std::lock_guard<std::mutex> guard(TypeLibLock());
  HRESULT hr = S_OK;
  if (!gTypeLib) {
    const TBstr path = ModulePath();
    // REGKIND_NONE loads the library without registering it, so creating an object does not write
    // to the registry.
    hr = path ? LoadTypeLibEx(path.Get(), REGKIND_NONE, &gTypeLib) : E_FAIL;
  }
  if (SUCCEEDED(hr)) hr = gTypeLib->GetTypeInfoOfGuid(aGuid, aInfo);
  return hr;
}

void AddServerReference() { InterlockedIncrement(&gServerReferences); }

void ReleaseServerReference() {
  if (InterlockedDecrement(&gServerReferences) != 0) return;
  // With nothing alive the module may be unloaded: give the type library back first.
  const std::lock_guard<std::mutex> guard(TypeLibLock());
  // The count is read again under the lock: another thread may have added a reference after the
  // decrement, and its objects may need the library.
  if (gServerReferences == 0 && gTypeLib) {
    gTypeLib->Release();
    gTypeLib = nullptr;
  }
}

// Exchanging 0 for 0 changes nothing; it is an atomic read of the count.
bool ServerInUse() { return InterlockedCompareExchange(&gServerReferences, 0, 0) != 0; }

HRESULT TkrvComCore::Open() {
  HandHostProgramFolder();
  const TBridgeStatus status = CreateEngineSession(FInfo.Engine, WineHostPaths(), FSession);
  return status.Ok() ? S_OK : Fail(status);
}

// Building the error object is best effort: if a COM call fails on the way, the client still gets
// the result code, only without the message.
HRESULT TkrvComCore::Fail(const TBridgeStatus& aStatus) const {
  ICreateErrorInfo* rawCreate = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&rawCreate))) {
    const TComPtr<ICreateErrorInfo> create(rawCreate);
    const TBstr description(aStatus.Message);
    const TBstr source(FInfo.ProgId);
    create->SetGUID(**FInfo.Interfaces);
    create->SetSource(source.Get());
    create->SetDescription(description.Get());
    create->SetHelpContext(0);
    IErrorInfo* rawInfo = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&rawInfo)))) {
      const TComPtr<IErrorInfo> info(rawInfo);
      // SetErrorInfo takes a reference of its own, so the local owner can release this one.
      SetErrorInfo(0, info.get());
    }
  }
  return static_cast<HRESULT>(aStatus.Code);
}

HRESULT TkrvComCore::Get(std::int32_t aDispId, TBridgeValue& aValue) {
  const TBridgeStatus status = FSession->Get(aDispId, aValue);
  return status.Ok() ? S_OK : Fail(status);
}

HRESULT TkrvComCore::Put(std::int32_t aDispId, const TBridgeValue& aValue) {
  const TBridgeStatus status = FSession->Put(aDispId, aValue);
  return status.Ok() ? S_OK : Fail(status);
}

HRESULT TkrvComCore::GetText(std::int32_t aDispId, BSTR* aValue) {
  // The pointer is checked before the engine is asked, so a bad call has no effect on the session.
  if (!aValue) return E_POINTER;
  *aValue = nullptr;
  TBridgeValue value;
  const HRESULT hr = Get(aDispId, value);
  if (SUCCEEDED(hr)) *aValue = Utf8ToBstr(value.Text);
  return hr;
}

HRESULT TkrvComCore::PutText(std::int32_t aDispId, BSTR aValue) { return Put(aDispId, TextArg(aValue)); }

HRESULT TkrvComCore::GetBool(std::int32_t aDispId, VARIANT_BOOL* aValue) {
  if (!aValue) return E_POINTER;
  TBridgeValue value;
  const HRESULT hr = Get(aDispId, value);
  // VARIANT_TRUE is -1, so a C++ true, which is 1, cannot be stored directly.
  if (SUCCEEDED(hr)) *aValue = value.Bool ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT TkrvComCore::PutBool(std::int32_t aDispId, VARIANT_BOOL aValue) { return Put(aDispId, BoolArg(aValue)); }

// aArgs is passed by reference because the session leaves the new texts of in/out arguments in it.
// With aOut holding {2, &x}, the text of the third argument ends up in x.
HRESULT TkrvComCore::Call(std::int32_t aDispId, std::vector<TBridgeValue>& aArgs, TBridgeValue& aResult,
                          const TOutTexts& aOut) {
  const TBridgeStatus status = FSession->Call(aDispId, aArgs, aResult);
  // On failure the client's in/out variables keep their old strings.
  if (!status.Ok()) return Fail(status);
  for (const auto& [index, target] : aOut) {
    // The client may pass null for a text it does not want back.
    if (!target || index >= aArgs.size()) continue;
    BSTR value = Utf8ToBstr(aArgs[index].Text);
    // By COM's rule for in/out strings, the callee frees the old value before storing the new one.
    SysFreeString(*target);
    *target = value;
  }
  return S_OK;
}

// Takes the arguments by value, so Call can change this copy without touching the caller's vector.
HRESULT TkrvComCore::CallText(std::int32_t aDispId, std::vector<TBridgeValue> aArgs, BSTR* aResult,
                              const TOutTexts& aOut) {
  if (!aResult) return E_POINTER;
  *aResult = nullptr;
  TBridgeValue result;
  const HRESULT hr = Call(aDispId, aArgs, result, aOut);
  // A member without a value of its own answers a null string.
  if (SUCCEEDED(hr) && result.Kind != TBridgeValue::TKind::vkEmpty) *aResult = Utf8ToBstr(result.Text);
  return hr;
}

HRESULT TkrvComCore::CallBool(std::int32_t aDispId, std::vector<TBridgeValue> aArgs, VARIANT_BOOL* aResult,
                              const TOutTexts& aOut) {
  if (!aResult) return E_POINTER;
  TBridgeValue result;
  const HRESULT hr = Call(aDispId, aArgs, result, aOut);
  if (SUCCEEDED(hr)) *aResult = result.Bool ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT TkrvComCore::CallVoid(std::int32_t aDispId, std::vector<TBridgeValue> aArgs, const TOutTexts& aOut) {
  // Any result is dropped; only the result code and the in/out texts reach the client.
  TBridgeValue result;
  return Call(aDispId, aArgs, result, aOut);
}

}  // namespace krv::ocx
