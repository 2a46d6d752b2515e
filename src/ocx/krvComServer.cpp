// The in-process server: the coclass table, the class factories, the DLL exports and self-registration.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <memory>
#include <string>
#include <type_traits>

#include "ocx/krvBstr.h"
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

std::string GuidText(REFGUID aGuid) {
  WCHAR text[40];
  const int length = StringFromGUID2(aGuid, text, 40);
  return WideToUtf8(text, length > 0 ? static_cast<size_t>(length - 1) : 0);
}

// An open registry key, closed however the scope is left.
struct TKeyClose {
  void operator()(HKEY aKey) const { RegCloseKey(aKey); }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyClose>;

// Registry texts are built in UTF-8 and widened only for the call (no wide C++ strings in this module).
bool SetKey(const std::string& aKey, const char* aName, const std::string& aValue) {
  const TBstr key(aKey);
  const TBstr value(aValue);
  const TBstr name(aName ? aName : "");
  HKEY raw = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.Text(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const TKey handle(raw);
  return RegSetValueExW(handle.get(), aName ? name.Text() : nullptr, 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.Text()),
                        static_cast<DWORD>((value.Length() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

LONG DeleteKeyTree(const std::string& aKey) {
  const TBstr key(aKey);
  return RegDeleteTreeW(HKEY_CLASSES_ROOT, key.Text());
}

// A 32-bit and a 64-bit build of this module can be registered in one WoW64 system: the class keys are kept
// apart by the two registry views, while the ProgID and type library keys are shared. This is the other
// view (on a system of one view it reads this module's own).
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
const char* const kSyskind = sizeof(void*) == 8 ? "win64" : "win32";
const char* const kOtherSyskind = sizeof(void*) == 8 ? "win32" : "win64";

// A key of the other view, opened for reading; empty when it does not exist.
TKey OpenInOtherView(const std::string& aKey) {
  const TBstr key(aKey);
  HKEY raw = nullptr;
  const LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.Text(), 0, KEY_READ | kOtherView, &raw);
  return TKey(rc == ERROR_SUCCESS ? raw : nullptr);
}

// The default value of a key in the other view; empty when there is none.
std::string OtherViewValue(const std::string& aKey) {
  const TKey handle = OpenInOtherView(aKey);
  if (!handle) return {};
  WCHAR data[512];
  DWORD size = sizeof data - sizeof(WCHAR);
  DWORD type = 0;
  if (RegQueryValueExW(handle.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  size_t length = size / sizeof(WCHAR);
  while (length > 0 && data[length - 1] == 0) --length;
  return WideToUtf8(data, length);
}

std::string HexText(unsigned aValue) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[aValue % 16]);
    aValue /= 16;
  } while (aValue);
  return text;
}

// The type library this module carries, with its attributes.
class TModuleTypeLib {
public:
  TModuleTypeLib() : FPath(ModulePath()) {
    ITypeLib* lib = nullptr;
    if (!FPath || FAILED(LoadTypeLibEx(FPath.Get(), REGKIND_NONE, &lib))) return;
    FLib.reset(lib);
    if (FAILED(FLib->GetLibAttr(&FAttr))) FAttr = nullptr;
  }
  ~TModuleTypeLib() {
    if (FAttr) FLib->ReleaseTLibAttr(FAttr);
  }
  TModuleTypeLib(const TModuleTypeLib&) = delete;
  TModuleTypeLib& operator=(const TModuleTypeLib&) = delete;

  bool Loaded() const { return FAttr != nullptr; }
  const TBstr& Path() const { return FPath; }
  ITypeLib* Lib() const { return FLib.get(); }
  const TLIBATTR& Attr() const { return *FAttr; }

private:
  TBstr FPath;
  TComPtr<ITypeLib> FLib;
  TLIBATTR* FAttr = nullptr;
};

// Runs a registration step; nothing throws through the exports.
template <class F>
HRESULT Guarded(F&& aBody, HRESULT aOnFailure) noexcept {
  try {
    return aBody();
  } catch (...) {
    return aOnFailure;
  }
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
    const TComPtr<TkrvClassFactory> factory(new (std::nothrow) TkrvClassFactory(info));
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(aIid, aObject);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ServerInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
  return Guarded(
      [] {
        const TModuleTypeLib lib;
        if (!lib.Loaded()) return SELFREG_E_TYPELIB;
        const std::string libId = GuidText(lib.Attr().guid);
        const std::string version =
            std::to_string(lib.Attr().wMajorVerNum) + "." + std::to_string(lib.Attr().wMinorVerNum);
        const std::string modulePath = lib.Path().Utf8();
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
        if (!ok) return SELFREG_E_CLASS;
        return FAILED(RegisterTypeLib(lib.Lib(), lib.Path().Get(), nullptr)) ? SELFREG_E_TYPELIB : S_OK;
      },
      SELFREG_E_CLASS);
}

// Unregistering leaves what a build of the other bitness registered: a ProgID stays while a class of the
// other view still names it, and the type library (with its interface keys) while the other view's
// registration of it stands; then only this module's syskind entry goes.
STDAPI DllUnregisterServer() {
  return Guarded(
      [] {
        HRESULT hr = S_OK;
        const auto remove = [&hr](const std::string& aKey) {
          const LONG rc = DeleteKeyTree(aKey);
          if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) hr = SELFREG_E_CLASS;
        };
        for (const TCoclassInfo& info : kCoclasses) {
          const std::string clsidKey = "CLSID\\" + GuidText(*info.Clsid);
          remove(clsidKey);
          if (OtherViewValue(clsidKey + "\\ProgID") != info.ProgId) remove(info.ProgId);
        }
        const TModuleTypeLib lib;
        if (!lib.Loaded()) return SELFREG_E_TYPELIB;
        const TLIBATTR& attr = lib.Attr();
        // The registry spells a type library's version and locale in hexadecimal.
        const std::string localeKey = "TypeLib\\" + GuidText(attr.guid) + "\\" + HexText(attr.wMajorVerNum) +
                                      "." + HexText(attr.wMinorVerNum) + "\\" + HexText(attr.lcid);
        if (OpenInOtherView(localeKey + "\\" + kOtherSyskind)) {
          remove(localeKey + "\\" + kSyskind);
          return hr;
        }
        const HRESULT unreg = UnRegisterTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid,
                                                sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
        if (FAILED(unreg) && unreg != TYPE_E_REGISTRYACCESS) hr = SELFREG_E_TYPELIB;
        return hr;
      },
      SELFREG_E_CLASS);
}
