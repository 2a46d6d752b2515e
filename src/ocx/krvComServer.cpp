// The in-process server: the coclass table, the class factories, the DLL exports and self-registration.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "ocx/krvComObject.h"
#include "ocx/krvCustomNFe.h"
#include "ocx/krvHostPaths.h"
#include "ocx/krvNFeDPECX.h"
#include "ocx/krvNFeScanX.h"
#include "ocx/krvQuelbix.h"

namespace krv::ocx {

namespace {

const IID* const kCustomNFeChain[] = {&IID_IkrvCustomNFe, nullptr};
const IID* const kQuelbixChain[] = {&IID_IkrvQuelbix, &IID_IkrvCustomNFe, nullptr};
const IID* const kNFeSCANChain[] = {&IID_IkrvNFeSCAN, &IID_IkrvQuelbix, &IID_IkrvCustomNFe, nullptr};
const IID* const kNFeDPECXChain[] = {&IID_IkrvNFeDPECX, &IID_IkrvCustomNFe, nullptr};

// Every coclass is multi-instance: each CreateInstance makes a new object with its own engine.
const TCoclassInfo kCoclasses[] = {
    {&CLSID_krvCustomNFe, "krvCustomNFe", "Quelbix.krvCustomNFe", "Both", kCustomNFeChain,
     TEngineKind::ekCustomNFe, CreatekrvCustomNFe},
    {&CLSID_krvQuelbix, "krvQuelbix", "Quelbix.krvQuelbix", "Both", kQuelbixChain, TEngineKind::ekNFe,
     CreatekrvQuelbix},
    {&CLSID_krvNFeSCAN, "krvNFeSCAN", "Quelbix.krvNFeSCAN", "Neutral", kNFeSCANChain,
     TEngineKind::ekNFeSCAN, CreatekrvNFeSCAN},
    {&CLSID_krvNFeDPECX, "krvNFeDPECX", "Quelbix.krvNFeDPECX", "Neutral", kNFeDPECXChain,
     TEngineKind::ekNFeDPEC, CreatekrvNFeDPECX},
};

class TkrvClassFactory final : public IClassFactory, protected TkrvServerObject {
public:
  explicit TkrvClassFactory(const TCoclassInfo& aInfo) : FInfo(aInfo) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID aIid, void** aObject) override {
    if (!aObject) return E_POINTER;
    *aObject = nullptr;
    if (!IsEqualIID(aIid, IID_IUnknown) && !IsEqualIID(aIid, IID_IClassFactory)) return E_NOINTERFACE;
    *aObject = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return CountUp(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountDown(); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* aOuter, REFIID aIid, void** aObject) override {
    if (!aObject) return E_POINTER;
    *aObject = nullptr;
    if (aOuter) return CLASS_E_NOAGGREGATION;
    return FInfo.Create(FInfo, aIid, aObject);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL aLock) override {
    if (aLock)
      AddServerReference();
    else
      ReleaseServerReference();
    return S_OK;
  }

private:
  const TCoclassInfo& FInfo;
};

// Registry texts are built in UTF-8 and widened only for the call (no wide C++ strings in this module).
class TWide {
public:
  explicit TWide(const std::string& aText) : FText(Utf8ToBstr(aText)) {}
  ~TWide() { SysFreeString(FText); }
  TWide(const TWide&) = delete;
  TWide& operator=(const TWide&) = delete;
  LPOLESTR Get() const { return FText ? FText : const_cast<LPOLESTR>(L""); }
  UINT Length() const { return SysStringLen(FText); }

private:
  BSTR FText;
};

std::string GuidText(REFGUID aGuid) {
  WCHAR text[40];
  const int length = StringFromGUID2(aGuid, text, 40);
  return WideToUtf8(text, length > 0 ? static_cast<size_t>(length - 1) : 0);
}

bool SetKey(const std::string& aKey, const char* aName, const std::string& aValue) {
  const TWide key(aKey);
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.Get(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const TWide value(aValue);
  const TWide name(aName ? aName : "");
  const LONG rc = RegSetValueExW(handle, aName ? name.Get() : nullptr, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.Get()),
                                 static_cast<DWORD>((value.Length() + 1) * sizeof(WCHAR)));
  RegCloseKey(handle);
  return rc == ERROR_SUCCESS;
}

LONG DeleteKeyTree(const std::string& aKey) {
  const TWide key(aKey);
  return RegDeleteTreeW(HKEY_CLASSES_ROOT, key.Get());
}

HRESULT LoadModuleTypeLib(BSTR aPath, ITypeLib** aLib) {
  return aPath ? LoadTypeLibEx(aPath, REGKIND_NONE, aLib) : E_FAIL;
}

}  // namespace

}  // namespace krv::ocx

using namespace krv::ocx;

extern "C" BOOL WINAPI DllMain(HINSTANCE aInstance, DWORD aReason, LPVOID) {
  if (aReason == DLL_PROCESS_ATTACH) {
    SetModuleHandle(aInstance);
    DisableThreadLibraryCalls(aInstance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID aClsid, REFIID aIid, LPVOID* aObject) {
  if (!aObject) return E_POINTER;
  *aObject = nullptr;
  for (const TCoclassInfo& info : kCoclasses) {
    if (!IsEqualCLSID(aClsid, *info.Clsid)) continue;
    auto* factory = new (std::nothrow) TkrvClassFactory(info);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(aIid, aObject);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ServerInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
  BSTR path = ModulePath();
  ITypeLib* lib = nullptr;
  if (FAILED(LoadModuleTypeLib(path, &lib))) {
    SysFreeString(path);
    return SELFREG_E_TYPELIB;
  }
  TLIBATTR* attr = nullptr;
  lib->GetLibAttr(&attr);
  const std::string libId = GuidText(attr->guid);
  const std::string version = std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum);
  lib->ReleaseTLibAttr(attr);

  const std::string modulePath = BstrToUtf8(path);
  bool ok = true;
  for (const TCoclassInfo& info : kCoclasses) {
    const std::string clsidKey = "CLSID\\" + GuidText(*info.Clsid);
    ok = ok && SetKey(clsidKey, nullptr, info.Name);
    ok = ok && SetKey(clsidKey + "\\InprocServer32", nullptr, modulePath);
    ok = ok && SetKey(clsidKey + "\\InprocServer32", "ThreadingModel", info.ThreadingModel);
    ok = ok && SetKey(clsidKey + "\\ProgID", nullptr, info.ProgId);
    ok = ok && SetKey(clsidKey + "\\Version", nullptr, version);
    ok = ok && SetKey(clsidKey + "\\TypeLib", nullptr, libId);
    ok = ok && SetKey(info.ProgId, nullptr, info.Name);
    ok = ok && SetKey(std::string(info.ProgId) + "\\Clsid", nullptr, GuidText(*info.Clsid));
  }
  HRESULT hr = ok ? S_OK : SELFREG_E_CLASS;
  if (SUCCEEDED(hr) && FAILED(RegisterTypeLib(lib, path, nullptr))) hr = SELFREG_E_TYPELIB;
  lib->Release();
  SysFreeString(path);
  return hr;
}

STDAPI DllUnregisterServer() {
  HRESULT hr = S_OK;
  for (const TCoclassInfo& info : kCoclasses) {
    for (const std::string& key : {"CLSID\\" + GuidText(*info.Clsid), std::string(info.ProgId)}) {
      const LONG rc = DeleteKeyTree(key);
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) hr = SELFREG_E_CLASS;
    }
  }
  BSTR path = ModulePath();
  ITypeLib* lib = nullptr;
  const HRESULT loaded = LoadModuleTypeLib(path, &lib);
  SysFreeString(path);
  if (FAILED(loaded)) return SELFREG_E_TYPELIB;
  TLIBATTR* attr = nullptr;
  lib->GetLibAttr(&attr);
  const HRESULT unreg = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                                          sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  if (FAILED(unreg) && unreg != TYPE_E_REGISTRYACCESS) hr = SELFREG_E_TYPELIB;
  lib->ReleaseTLibAttr(attr);
  lib->Release();
  return hr;
}
