// The help strings of the registered type library, as a host's object browser reads them: one line per
// member of each interface, "interface<TAB>name<TAB>help string", each property once. Exit code 1 when the
// library cannot be loaded.
//
//   krv_ajuda_tipos.exe
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <set>
#include <string>

#include "Quelbix.h"
#include "Quelbix_i.c"
#include "ocx/krvComPtr.h"

namespace {

template <class T>
using TPtr = krv::ocx::TComPtr<T>;

// UTF-8 of a BSTR (this file is built with a 2-byte wchar_t).
std::string Narrow(BSTR aText) {
  const int length = static_cast<int>(SysStringLen(aText));
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, aText, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, aText, length, result.data(), size, nullptr, nullptr);
  return result;
}

// The members an interface declares itself (its vtable part, without the inherited ones).
void Listar(ITypeLib* aLib, const IID& aIid, const char* aNome) {
  ITypeInfo* dispRaw = nullptr;
  if (FAILED(aLib->GetTypeInfoOfGuid(aIid, &dispRaw))) return;
  TPtr<ITypeInfo> disp(dispRaw);
  HREFTYPE ref = 0;
  ITypeInfo* vtblRaw = nullptr;
  if (FAILED(disp->GetRefTypeOfImplType(-1, &ref)) || FAILED(disp->GetRefTypeInfo(ref, &vtblRaw))) return;
  TPtr<ITypeInfo> vtbl(vtblRaw);
  TYPEATTR* ta = nullptr;
  vtbl->GetTypeAttr(&ta);
  const UINT count = ta->cFuncs;
  vtbl->ReleaseTypeAttr(ta);
  std::set<MEMBERID> vistos;  // a property's get and put share one id and one help string
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(vtbl->GetFuncDesc(i, &f))) continue;
    const MEMBERID id = f->memid;
    vtbl->ReleaseFuncDesc(f);
    if (!vistos.insert(id).second) continue;
    BSTR nome = nullptr, ajuda = nullptr;
    vtbl->GetDocumentation(id, &nome, &ajuda, nullptr, nullptr);
    std::printf("%s\t%s\t%s\n", aNome, Narrow(nome).c_str(), Narrow(ajuda).c_str());
    SysFreeString(nome);
    SysFreeString(ajuda);
  }
}

}  // namespace

int main() {
  CoInitialize(nullptr);
  // Wine reads a type library from a module's resources only once the module is loaded.
  IUnknown* keep = nullptr;
  CoCreateInstance(CLSID_krvQuelbix, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&keep));
  TPtr<IUnknown> carregado(keep);
  ITypeLib* raw = nullptr;
  const HRESULT hr = LoadRegTypeLib(LIBID_Quelbix, 1, 0, MAKELCID(0x409, SORT_DEFAULT), &raw);
  int status = 1;
  if (SUCCEEDED(hr)) {
    TPtr<ITypeLib> lib(raw);
    Listar(lib.get(), IID_IkrvCustomNFe, "IkrvCustomNFe");
    Listar(lib.get(), IID_IkrvQuelbix, "IkrvQuelbix");
    Listar(lib.get(), IID_IkrvNFeSCAN, "IkrvNFeSCAN");
    Listar(lib.get(), IID_IkrvNFeDPECX, "IkrvNFeDPECX");
    status = 0;
  } else {
    std::fprintf(stderr, "biblioteca de tipos não carregada: 0x%08lx\n", static_cast<unsigned long>(hr));
  }
  carregado.reset();
  CoUninitialize();
  return status;
}
