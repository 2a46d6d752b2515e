// A C++ host of the automation server under Wine: early binding through the vtables, the registry and the
// type library as a host sees them, IDispatch with named arguments. Prints "ok"/"FAIL" lines and closes
// with "N passed, N failed"; the exit code is the number of failures.
//
//   krv_com_client.exe registered <quelbix.dll as registered> <member table> <enumeration table>
//   krv_com_client.exe objects <work folder, Windows form> <password of <work folder>empresa.pfx>
//   krv_com_client.exe hostfolder
//   krv_com_client.exe unregistered
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Quelbix.h"
#include "Quelbix_i.c"
#include "ocx/krvComPtr.h"

namespace {

// Check updates both counters; gFailed also becomes the exit code of the process.
int gPassed = 0;
int gFailed = 0;

// Records one result and prints it without stopping the run. aDetail appears only beside a
// failure, so callers can pass the value they found unconditionally.
void Check(const std::string& aName, bool aOk, const std::string& aDetail = {}) {
  (aOk ? gPassed : gFailed)++;
  const bool detail = !aOk && !aDetail.empty();
  std::printf("%s %s%s%s\n", aOk ? "ok  " : "FAIL", aName.c_str(), detail ? " -- " : "", detail ? aDetail.c_str() : "");
}

// Text between UTF-16 and UTF-8 without wide C++ strings (this file is built with a 2-byte wchar_t).
std::string Narrow(const WCHAR* aText, int aLength = -1) {
  if (!aText) return {};
  // A negative length means a terminated text. An explicit one is needed for a BSTR, which may
  // hold zeros inside, and for a text whose length is already known.
  if (aLength < 0) aLength = lstrlenW(aText);
  // WideCharToMultiByte treats a length of 0 as an error, so the empty text is answered before it
  // is called.
  if (aLength == 0) return {};
  // The first call only measures and the second converts. As the length is given explicitly, the
  // result holds no terminator.
  const int size = WideCharToMultiByte(CP_UTF8, 0, aText, aLength, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, aText, aLength, result.data(), size, nullptr, nullptr);
  return result;
}
// SysStringLen gives 0 for a null BSTR, so a null and an empty text both become "".
std::string NarrowBstr(BSTR aText) { return Narrow(aText, static_cast<int>(SysStringLen(aText))); }

// Owns one BSTR for its lifetime. Built from "" it holds an empty but non-null BSTR; built without
// arguments it holds null.
class TBstr {
public:
  TBstr() = default;
  explicit TBstr(const std::string& aText) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0);
    // Allocated without contents at the measured number of UTF-16 units, which can differ from the
    // UTF-8 byte count; SysAllocStringLen adds the terminator.
    FText = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), FText, length);
  }
  ~TBstr() { SysFreeString(FText); }
  // A copy would free the same BSTR twice.
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  BSTR Get() const { return FText; }
  // For out parameters: the old text is freed first, because the callee overwrites the pointer
  // without looking at it.
  BSTR* Out() {
    SysFreeString(FText);
    FText = nullptr;
    return &FText;
  }
  std::string Text() const { return NarrowBstr(FText); }

private:
  BSTR FText = nullptr;
};

// Two characters of prefix, eight digits and the terminator make 11 of the 16 bytes. E_UNEXPECTED
// reads as 0x8000FFFF.
std::string Hex(HRESULT aHr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(aHr));
  return text;
}

std::string GuidText(REFGUID aGuid) {
  // A GUID text with its braces has 38 characters and a terminator, so 40 is enough.
  WCHAR text[40];
  StringFromGUID2(aGuid, text, 40);
  return Narrow(text);
}

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through. Used where case
// does not matter, as in paths and GUID texts.
std::string Upper(std::string aText) {
  for (char& c : aText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return aText;
}

template <class T>
using TPtr = krv::ocx::TComPtr<T>;

// ---- Registry ------------------------------------------------------------------------------------

struct TCoclass {
  // One row per creatable class; the registry checks, the removal checks and the coclass part of
  // the type library check all walk this table, so a new class is covered by adding a row.
  const CLSID* Clsid;
  const char* Name;
  const char* ProgId;
  const char* ThreadingModel;
  const IID* DefaultIid;
};
const TCoclass kCoclasses[] = {
    {&CLSID_krvCustomNFe, "krvCustomNFe", "Quelbix.krvCustomNFe", "Both", &IID_IkrvCustomNFe},
    {&CLSID_krvQuelbix, "krvQuelbix", "Quelbix.krvQuelbix", "Both", &IID_IkrvQuelbix},
    {&CLSID_krvNFeSCAN, "krvNFeSCAN", "Quelbix.krvNFeSCAN", "Neutral", &IID_IkrvNFeSCAN},
    {&CLSID_krvNFeDPECX, "krvNFeDPECX", "Quelbix.krvNFeDPECX", "Neutral", &IID_IkrvNFeDPECX},
};
// Read after unregistering, to see that no Interface key is left.
const IID* const kInterfaces[] = {&IID_IkrvCustomNFe, &IID_IkrvQuelbix, &IID_IkrvNFeSCAN, &IID_IkrvNFeDPECX};

// Any failure to open the key, not just its absence, reads as false.
bool KeyExists(const std::string& aKey) {
  TBstr key(aKey);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.Get(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The value of a key ("" for its default value); "<missing>" when absent.
std::string KeyValue(const std::string& aKey, const std::string& aName = {}) {
  TBstr key(aKey);
  TBstr name(aName);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.Get(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<missing>";
  // Room for 1024 UTF-16 units; a longer value makes the query fail and reads as "<missing>".
  WCHAR data[1024];
  DWORD size = sizeof data;
  DWORD type = 0;
  // A null name asks for the default value of the key.
  const LONG rc = RegQueryValueExW(handle, aName.empty() ? nullptr : name.Get(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "<missing>";
  // The size is in bytes and includes the terminator: "Both" is stored in 10 bytes, so 10 / 2 - 1
  // = 4 characters are converted.
  return Narrow(data, static_cast<int>(size / sizeof(WCHAR)) - 1);
}

// Compares each key written at registration with kCoclasses. Paths and GUID texts are compared in
// upper case because their spelling may vary; names, ProgIDs and threading models must match
// exactly.
void CheckRegistered(const std::string& aDll) {
  const std::string libId = GuidText(LIBID_Quelbix);
  for (const TCoclass& c : kCoclasses) {
    const std::string clsid = GuidText(*c.Clsid);
    const std::string base = "CLSID\\" + clsid;
    const std::string prefix = std::string("registry ") + c.ProgId + " ";
    Check(prefix + "CLSID", KeyValue(base) == c.Name, KeyValue(base));
    Check(prefix + "InprocServer32", Upper(KeyValue(base + "\\InprocServer32")) == Upper(aDll),
          KeyValue(base + "\\InprocServer32"));
    Check(prefix + "ThreadingModel", KeyValue(base + "\\InprocServer32", "ThreadingModel") == c.ThreadingModel,
          KeyValue(base + "\\InprocServer32", "ThreadingModel"));
    Check(prefix + "ProgID", KeyValue(base + "\\ProgID") == c.ProgId, KeyValue(base + "\\ProgID"));
    Check(prefix + "Version", KeyValue(base + "\\Version") == "1.0", KeyValue(base + "\\Version"));
    Check(prefix + "TypeLib", Upper(KeyValue(base + "\\TypeLib")) == Upper(libId), KeyValue(base + "\\TypeLib"));
    Check(prefix + "ProgID key", KeyValue(c.ProgId) == c.Name, KeyValue(c.ProgId));
    Check(prefix + "ProgID Clsid", Upper(KeyValue(std::string(c.ProgId) + "\\Clsid")) == Upper(clsid));
    CLSID found{};
    TBstr progId(c.ProgId);
    // Asks COM itself for the class, which shows that the keys read above work together.
    Check(prefix + "CLSIDFromProgID",
          SUCCEEDED(CLSIDFromProgID(progId.Get(), &found)) && IsEqualCLSID(found, *c.Clsid));
  }
  Check("registry TypeLib registered", KeyExists("TypeLib\\" + libId + "\\1.0"));
}

// The counterpart of CheckRegistered, for a run after the server has been unregistered; here a key
// that can be opened is the failure.
void CheckUnregistered() {
  for (const TCoclass& c : kCoclasses) {
    Check(std::string("no key left: CLSID of ") + c.Name, !KeyExists("CLSID\\" + GuidText(*c.Clsid)));
    Check(std::string("no key left: ") + c.ProgId, !KeyExists(c.ProgId));
  }
  Check("no key left: TypeLib", !KeyExists("TypeLib\\" + GuidText(LIBID_Quelbix)));
  for (const IID* iid : kInterfaces)
    Check("no key left: Interface " + GuidText(*iid), !KeyExists("Interface\\" + GuidText(*iid)));
}

// ---- Type library against the member table ----------------------------------------------------------

std::vector<std::vector<std::string>> ReadTable(const std::string& aPath) {
  // Blank lines and lines starting with "#" carry no data. Rows come back with at least eight
  // fields, so callers can index up to 7 without checking.
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(aPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::string field;
    // getline yields nothing after a trailing tab, so empty last columns are lost here and put
    // back by the padding.
    std::istringstream split(line);
    while (std::getline(split, field, '\t')) fields.push_back(field);
    while (fields.size() < 8) fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// An empty text gives no parts, so a method without arguments adds none to its description.
std::vector<std::string> Split(const std::string& aText, char aSeparator) {
  std::vector<std::string> parts;
  if (aText.empty()) return parts;
  std::string part;
  std::istringstream split(aText);
  while (std::getline(split, part, aSeparator)) parts.push_back(part);
  return parts;
}

// A parameter type as the member table writes it.
std::string TypeText(ITypeInfo* aInfo, const TYPEDESC& aType) {
  switch (aType.vt) {
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_I4: return "long";
    case VT_INT: return "int";
    case VT_I2: return "short";
    // A pointer is written as its target plus "*", at any depth: a pointer to VT_BSTR gives
    // "BSTR*".
    case VT_PTR: return TypeText(aInfo, *aType.lptdesc) + "*";
    // Enumerations and interfaces are only referenced here by a handle; their name comes from the
    // type information it leads to.
    case VT_USERDEFINED: {
      ITypeInfo* ref = nullptr;
      if (FAILED(aInfo->GetRefTypeInfo(aType.hreftype, &ref))) return "?";
      BSTR name = nullptr;
      ref->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
      std::string text = NarrowBstr(name);
      SysFreeString(name);
      ref->Release();
      return text;
    }
    // An unforeseen type still gives a text, which shows up as a readable mismatch instead of
    // passing.
    default: return "vt" + std::to_string(aType.vt);
  }
}

// One function of the interface, as the table describes it: "DISPID kind name(arg:type=default;...) -> result".
struct TFunc {
  std::string Name;
  std::string Text;
  // False for a member that the table lists but the type library need not carry yet; such members
  // count only in the progress line and for a complete interface.
  bool InTypeLibrary;
};

// Turns the table rows of one interface into the same text that DescribeFunction makes from the
// type library, so both sides compare as strings. As used here, the columns are interface, DISPID,
// name, kind, type, arguments, name of the value and the "yes" mark.
std::vector<TFunc> ExpectedFunctions(const std::vector<std::vector<std::string>>& aRows, const std::string& aIface) {
  std::vector<TFunc> funcs;
  for (const auto& r : aRows) {
    if (r[0] != aIface) continue;
    const bool built = r[7] == "yes";
    const std::string& id = r[1];
    const std::string& name = r[2];
    const std::string& kind = r[3];
    const std::string& type = r[4];
    if (kind == "property" || kind == "readonly") {
      // A property of type BSTR with DISPID 701 and value name v gives "701 get
      // UF(v:BSTR*!retval)". A writable one adds its put right after the get, so the order of the
      // type library matters too.
      funcs.push_back({name, id + " get " + name + "(" + r[6] + ":" + type + "*!retval)", built});
      if (kind == "property") funcs.push_back({name, id + " put " + name + "(" + r[6] + ":" + type + ")", built});
      continue;
    }
    std::string args;
    for (const std::string& a : Split(r[5], ';')) args += (args.empty() ? "" : ";") + a;
    // A type of "-" means no result. Otherwise the result is written as a last pointer argument,
    // which is how a vtable method returns it beside its HRESULT.
    if (type != "-") args += (args.empty() ? "" : ";") + r[6] + ":" + type + "*!retval";
    funcs.push_back({name, id + " method " + name + "(" + args + ")", built});
  }
  return funcs;
}

// Describes one function from the type library in the notation of ExpectedFunctions; a change of
// format must be made in both.
std::string DescribeFunction(ITypeInfo* aInfo, UINT aIndex) {
  FUNCDESC* f = nullptr;
  if (FAILED(aInfo->GetFuncDesc(aIndex, &f))) return "?";
  BSTR names[64] = {};
  UINT count = 0;
  // The first name is the function's own and the parameters follow, so parameter i is at i + 1.
  // count tells how many names were filled in.
  aInfo->GetNames(f->memid, names, 64, &count);
  std::string text = std::to_string(f->memid) + " ";
  // Whatever is neither a get nor a put is written as a method.
  text += f->invkind == INVOKE_PROPERTYGET ? "get " : f->invkind == INVOKE_PROPERTYPUT ? "put " : "method ";
  text += NarrowBstr(names[0]) + "(";
  for (SHORT i = 0; i < f->cParams; ++i) {
    const ELEMDESC& p = f->lprgelemdescParam[i];
    const USHORT flags = p.paramdesc.wParamFlags;
    // A property's put parameter has no name of its own in the type library: the table calls it Value.
    std::string name = static_cast<UINT>(i + 1) < count ? NarrowBstr(names[i + 1]) : std::string("Value");
    // An in/out parameter is a pointer; the table marks it with the "*" alone.
    text += (i ? ";" : "") + name + ":" + TypeText(aInfo, p.tdesc);
    if (flags & PARAMFLAG_FHASDEFAULT) {
      // pparamdescex may be read only when the default flag is set. A default that is not a text
      // is written as "?".
      const VARIANT& v = p.paramdesc.pparamdescex->varDefaultValue;
      text += "=\"" + (V_VT(&v) == VT_BSTR ? NarrowBstr(V_BSTR(&v)) : std::string("?")) + "\"";
    }
    if (flags & PARAMFLAG_FRETVAL) text += "!retval";
  }
  text += ")";
  // The names belong to the caller and are freed one by one; the FUNCDESC goes back to the type
  // information that made it.
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  aInfo->ReleaseFuncDesc(f);
  return text;
}

// Opens the registered library and compares it with the two tables in three passes: interfaces,
// enumerations, coclasses. A type that cannot be found is one failure and the pass goes on with
// the next; only a library that does not load ends the function.
void CheckTypeLibrary(const std::string& aMembers, const std::string& aEnums) {
  // Wine reads a type library from a module's resources only once the module is loaded (an ELF winelib
  // module cannot be mapped as a data file), so an object is created first.
  IUnknown* keep = nullptr;
  CoCreateInstance(CLSID_krvQuelbix, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&keep));
  // Holds the object until the function returns, which keeps the module loaded while the library
  // is read.
  TPtr<IUnknown> loaded(keep);
  ITypeLib* raw = nullptr;
  // The library is version 1.0 and its locale, 0x409, is the 1033 checked below.
  const HRESULT hr = LoadRegTypeLib(LIBID_Quelbix, 1, 0, MAKELCID(0x409, SORT_DEFAULT), &raw);
  Check("type library registered and loaded", SUCCEEDED(hr), Hex(hr));
  if (FAILED(hr)) return;
  TPtr<ITypeLib> lib(raw);
  TLIBATTR* attr = nullptr;
  lib->GetLibAttr(&attr);
  Check("library version 1.0, locale 1033", attr->wMajorVerNum == 1 && attr->wMinorVerNum == 0 && attr->lcid == 1033);
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, help = nullptr;
  // Index -1 stands for the library itself rather than one of its types.
  lib->GetDocumentation(-1, &name, &help, nullptr, nullptr);
  Check("library name and help string", NarrowBstr(name) == "Quelbix" && NarrowBstr(help) == "Quelbix");
  SysFreeString(name);
  SysFreeString(help);

  // Interfaces: flags, version, help string, parent, and their functions against the member table.
  const auto rows = ReadTable(aMembers);
  struct TIface {
    const char* Name;
    const IID* Iid;
    const char* Parent;
    bool Complete;  // every member of the table is in the type library
  };
  const TIface ifaces[] = {{"IkrvCustomNFe", &IID_IkrvCustomNFe, "IDispatch", true},
                           {"IkrvQuelbix", &IID_IkrvQuelbix, "IkrvCustomNFe", false},
                           {"IkrvNFeSCAN", &IID_IkrvNFeSCAN, "IkrvQuelbix", false},
                           {"IkrvNFeDPECX", &IID_IkrvNFeDPECX, "IkrvCustomNFe", false}};
  // Totals over the four interfaces for the progress line: listed counts the table's functions,
  // implemented those that matched.
  int implemented = 0, listed = 0;
  for (const TIface& x : ifaces) {
    const std::string prefix = std::string("typelib ") + x.Name + " ";
    ITypeInfo* dispRaw = nullptr;
    if (FAILED(lib->GetTypeInfoOfGuid(*x.Iid, &dispRaw))) {
      Check(prefix + "present", false);
      continue;
    }
    TPtr<ITypeInfo> disp(dispRaw);
    TYPEATTR* ta = nullptr;
    disp->GetTypeAttr(&ta);
    // Copied out before ReleaseTypeAttr, after which the structure may no longer be read.
    const WORD dispFlags = ta->wTypeFlags;
    // The interfaces are at version 1.1, although the library that holds them is 1.0.
    const bool version = ta->wMajorVerNum == 1 && ta->wMinorVerNum == 1;
    disp->ReleaseTypeAttr(ta);
    BSTR doc = nullptr;
    disp->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr);
    Check(prefix + "help string", NarrowBstr(doc) == x.Name);
    SysFreeString(doc);

    // The vtable part of the dual interface holds its own functions; its parent is the base interface.
    HREFTYPE ref = 0;
    ITypeInfo* vtblRaw = nullptr;
    // Looking up a dual interface by its GUID gives the dispatch half; index -1 leads from there
    // to the vtable half.
    if (FAILED(disp->GetRefTypeOfImplType(-1, &ref)) || FAILED(disp->GetRefTypeInfo(ref, &vtblRaw))) {
      Check(prefix + "vtable interface", false);
      continue;
    }
    TPtr<ITypeInfo> vtbl(vtblRaw);
    // The dispatch part of a dual interface is dual and dispatchable, its vtable part OLE automation too.
    vtbl->GetTypeAttr(&ta);
    const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
    Check(prefix + "dual, dispatchable, OLE automation, version 1.1",
          (dispFlags & dual) == dual && (ta->wTypeFlags & (dual | TYPEFLAG_FOLEAUTOMATION)) == (dual | TYPEFLAG_FOLEAUTOMATION) &&
              version,
          "flags " + Hex(dispFlags) + " / " + Hex(ta->wTypeFlags));
    vtbl->ReleaseTypeAttr(ta);
    ITypeInfo* parent = nullptr;
    std::string parentName = "?";
    // On the vtable half, index 0 is the interface it inherits from. If either step fails the name
    // stays "?", which matches no expected parent.
    if (SUCCEEDED(vtbl->GetRefTypeOfImplType(0, &ref)) && SUCCEEDED(vtbl->GetRefTypeInfo(ref, &parent))) {
      BSTR pn = nullptr;
      parent->GetDocumentation(MEMBERID_NIL, &pn, nullptr, nullptr, nullptr);
      parentName = NarrowBstr(pn);
      SysFreeString(pn);
      parent->Release();
    }
    Check(prefix + "derives from " + x.Parent, parentName == x.Parent, parentName);

    vtbl->GetTypeAttr(&ta);
    const UINT count = ta->cFuncs;
    vtbl->ReleaseTypeAttr(ta);
    const std::vector<TFunc> expected = ExpectedFunctions(rows, x.Name);
    listed += static_cast<int>(expected.size());
    // The type library carries the rows marked for it, in the table's order, and nothing else.
    std::vector<std::string> carried;
    // Unmarked rows are dropped before the comparison, so position i here lines up with function i
    // of the library.
    for (const TFunc& f : expected)
      if (f.InTypeLibrary) carried.push_back(f.Text);
    // With unequal counts allMatch starts false, but the loop still runs, so the functions that do
    // not fit are named as well.
    bool allMatch = count == carried.size();
    if (!allMatch)
      Check(prefix + "as many functions as the table marks", false,
            std::to_string(count) + " for " + std::to_string(carried.size()));
    for (UINT i = 0; i < count; ++i) {
      const std::string actual = DescribeFunction(vtbl.get(), i);
      // The position is part of the test: two right functions in swapped order give two failures,
      // because the vtable slots would be swapped.
      if (i < carried.size() && carried[i] == actual) {
        ++implemented;
        continue;
      }
      Check(prefix + "function " + std::to_string(i) + " matches the table", false,
            actual + (i < carried.size() ? " for " + carried[i] : std::string()));
      allMatch = false;
    }
    // One line stands for the whole interface on success, instead of one for each function.
    if (allMatch) Check(prefix + std::to_string(count) + " functions match the table", true);
    // The check above passes when 10 of 12 listed members are marked and present. A complete
    // interface must have all 12.
    if (x.Complete)
      Check(prefix + "every member of the table in the type library", count == expected.size(),
            std::to_string(count) + " of " + std::to_string(expected.size()));
  }
  std::printf("     type library: %d of the %d functions of the member table implemented\n", implemented, listed);

  // Enumerations: GUID, name, values in order.
  for (const auto& r : ReadTable(aEnums)) {
    // An enumeration row holds a name, a GUID text and the values as one list, such as "a=1,b=2".
    GUID guid{};
    TBstr text(r[1]);
    CLSIDFromString(text.Get(), &guid);
    ITypeInfo* infoRaw = nullptr;
    if (FAILED(lib->GetTypeInfoOfGuid(guid, &infoRaw))) {
      Check("enumeration " + r[0], false, "not found by its GUID");
      continue;
    }
    TPtr<ITypeInfo> info(infoRaw);
    TYPEATTR* ea = nullptr;
    info->GetTypeAttr(&ea);
    BSTR en = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &en, nullptr, nullptr, nullptr);
    std::string values;
    // Builds that list in declaration order, so a renamed, renumbered or moved constant changes
    // the text.
    for (WORD i = 0; i < ea->cVars; ++i) {
      VARDESC* vd = nullptr;
      info->GetVarDesc(i, &vd);
      BSTR vn = nullptr;
      info->GetDocumentation(vd->memid, &vn, nullptr, nullptr, nullptr);
      values += (i ? "," : "") + NarrowBstr(vn) + "=" + std::to_string(V_I4(vd->lpvarValue));
      SysFreeString(vn);
      info->ReleaseVarDesc(vd);
    }
    Check("enumeration " + r[0], ea->typekind == TKIND_ENUM && NarrowBstr(en) == r[0] && values == r[2], values);
    SysFreeString(en);
    info->ReleaseTypeAttr(ea);
  }

  // Coclasses: name, help string, default interface.
  for (const TCoclass& c : kCoclasses) {
    ITypeInfo* infoRaw = nullptr;
    if (FAILED(lib->GetTypeInfoOfGuid(*c.Clsid, &infoRaw))) {
      Check(std::string("coclass ") + c.Name, false);
      continue;
    }
    TPtr<ITypeInfo> info(infoRaw);
    BSTR cn = nullptr, ch = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &cn, &ch, nullptr, nullptr);
    // The default interface must be the first one listed and must also carry the default flag.
    INT flags = 0;
    info->GetImplTypeFlags(0, &flags);
    HREFTYPE ref = 0;
    ITypeInfo* def = nullptr;
    TYPEATTR* da = nullptr;
    // Stays false if a reference cannot be followed, so a broken link fails the check below.
    bool defaultOk = false;
    if (SUCCEEDED(info->GetRefTypeOfImplType(0, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &def))) {
      def->GetTypeAttr(&da);
      defaultOk = IsEqualIID(da->guid, *c.DefaultIid) && (flags & IMPLTYPEFLAG_FDEFAULT);
      def->ReleaseTypeAttr(da);
      def->Release();
    }
    Check(std::string("coclass ") + c.Name + " name, help string, default interface",
          NarrowBstr(cn) == c.Name && NarrowBstr(ch) == c.Name && defaultOk);
    SysFreeString(cn);
    SysFreeString(ch);
  }
}

// ---- Objects through their vtables and IDispatch -----------------------------------------------------

std::string ErrorDescription(IUnknown* aObject, REFIID aIid, std::string* aSource = nullptr, GUID* aGuid = nullptr) {
  // Follows the steps an automation client takes after a failed call. Each way it can go wrong
  // returns its own text in angle brackets, which then shows in the failure line.
  ISupportErrorInfo* support = nullptr;
  if (FAILED(aObject->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) return "<no ISupportErrorInfo>";
  // S_FALSE is how an object says no here, and SUCCEEDED would accept it, so the comparison is
  // with S_OK.
  const bool supported = support->InterfaceSupportsErrorInfo(aIid) == S_OK;
  support->Release();
  if (!supported) return "<not supported>";
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the error object away from the thread: it can be read once per failure, and
  // before another call replaces it.
  if (GetErrorInfo(0, &info) != S_OK || !info) return "<no error info>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::string description = NarrowBstr(text);
  SysFreeString(text);
  if (aSource) {
    BSTR source = nullptr;
    info->GetSource(&source);
    *aSource = NarrowBstr(source);
    SysFreeString(source);
  }
  if (aGuid) info->GetGUID(aGuid);
  info->Release();
  return description;
}

// A text property read through the vtable ("<failed>" when the read fails).
template <class O, class I>
std::string Read(O* aObject, HRESULT (STDMETHODCALLTYPE I::*aGet)(BSTR*)) {
  // The object and the interface are separate template parameters because a pointer to an
  // inherited member has the type of the interface that declares it.
  BSTR text = nullptr;
  if (FAILED((aObject->*aGet)(&text))) return "<failed>";
  std::string result = NarrowBstr(text);
  SysFreeString(text);
  return result;
}

template <class T>
TPtr<T> Create(REFCLSID aClsid, REFIID aIid, HRESULT* aHr = nullptr) {
  T* object = nullptr;
  const HRESULT hr = CoCreateInstance(aClsid, nullptr, CLSCTX_INPROC_SERVER, aIid, reinterpret_cast<void**>(&object));
  if (aHr) *aHr = hr;
  // The smart pointer takes over the reference from CoCreateInstance and is null on failure, so
  // callers can test it directly.
  return TPtr<T>(SUCCEEDED(hr) ? object : nullptr);
}

// Drops the reference it obtains, so the object's count is the same afterwards; the check on the
// last Release depends on that.
bool Answers(IUnknown* aObject, REFIID aIid) {
  IUnknown* other = nullptr;
  if (FAILED(aObject->QueryInterface(aIid, reinterpret_cast<void**>(&other)))) return false;
  other->Release();
  return true;
}

// Calls a member by name with named text arguments, as a scripting client does. The values travel
// as BSTR variants, and the caller owns aResult.
HRESULT InvokeNamed(IDispatch* aDisp, const char* aMember, const std::vector<std::pair<std::string, std::string>>& aArgs,
                    WORD aFlags, VARIANT* aResult, EXCEPINFO* aExcep) {
  // Kept by pointer because TBstr can be neither copied nor moved into a vector.
  std::vector<TBstr*> names;
  names.push_back(new TBstr(aMember));
  for (const auto& a : aArgs) names.push_back(new TBstr(a.first));
  std::vector<LPOLESTR> raw;
  for (TBstr* n : names) raw.push_back(n->Get());
  std::vector<DISPID> ids(raw.size());
  // The member and its parameters are resolved together: ids[0] is the member and ids[i + 1] the
  // i-th argument. If a name is unknown, nothing is invoked and the error is returned.
  HRESULT hr = aDisp->GetIDsOfNames(IID_NULL, raw.data(), static_cast<UINT>(raw.size()), LOCALE_USER_DEFAULT, ids.data());
  if (SUCCEEDED(hr)) {
    // Arguments go in reverse order, as DISPPARAMS wants them.
    std::vector<VARIANT> values(aArgs.size());
    std::vector<DISPID> named(aArgs.size());
    for (size_t i = 0; i < aArgs.size(); ++i) {
      // With two arguments, the first goes to slot 1 and the second to slot 0; its DISPID must be
      // stored in the same slot.
      const size_t at = aArgs.size() - 1 - i;
      VariantInit(&values[at]);
      V_VT(&values[at]) = VT_BSTR;
      TBstr text(aArgs[i].second);
      // A copy of its own: VariantClear frees the text in the variant, while TBstr frees the one
      // it holds.
      V_BSTR(&values[at]) = SysAllocStringLen(text.Get(), SysStringLen(text.Get()));
      named[at] = ids[i + 1];
    }
    DISPPARAMS params = {values.data(), named.data(), static_cast<UINT>(values.size()), static_cast<UINT>(named.size())};
    UINT argErr = 0;
    hr = aDisp->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, aFlags, &params, aResult, aExcep, &argErr);
    for (VARIANT& v : values) VariantClear(&v);
  }
  // Runs on both paths, since the names exist even when they could not be resolved.
  for (TBstr* n : names) delete n;
  return hr;
}

HRESULT PutByDispatch(IDispatch* aDisp, DISPID aId, const std::string& aValue, WORD aFlags) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_BSTR;
  TBstr text(aValue);
  V_BSTR(&value) = SysAllocStringLen(text.Get(), SysStringLen(text.Get()));
  // A property put passes its value as an argument named DISPID_PROPERTYPUT; IDispatch expects
  // this for an assignment. aFlags lets the caller choose a put or a put by reference.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {&value, &put, 1, 1};
  const HRESULT hr = aDisp->Invoke(aId, IID_NULL, LOCALE_USER_DEFAULT, aFlags, &params, nullptr, nullptr, nullptr);
  VariantClear(&value);
  return hr;
}

// One long scenario on live objects, whose order matters: later steps read the state that earlier
// ones left, and the end counts on each reference having been given back. aWork is joined directly
// to file names, so it must end with a separator.
void CheckObjects(const std::string& aWork, const std::string& aPassword) {
  const char* const kAmbienteMessage = "Tipos de Ambiente:  1-Produção / 2-Homologação";

  HRESULT hr = S_OK;
  auto nfe = Create<IkrvQuelbix>(CLSID_krvQuelbix, IID_IkrvQuelbix, &hr);
  Check("CoCreateInstance krvQuelbix", nfe != nullptr, Hex(hr));
  // The rest needs this object, so the run ends here with the failure already recorded.
  if (!nfe) return;

  // Properties through the vtable.
  TBstr uf("rs");
  TBstr got;
  // The text goes in as "rs" and must be read back as "RS".
  Check("put_UF through the vtable", SUCCEEDED(nfe->put_UF(uf.Get())));
  Check("get_UF reads the engine's upper case", Read(nfe.get(), &IkrvQuelbix::get_UF) == "RS");
  // To an automation client a null BSTR is an empty text, so Read would not tell the two apart;
  // the pointer itself is checked.
  Check("an empty text comes back as a null BSTR", SUCCEEDED(nfe->get_Proxy(got.Out())) && got.Get() == nullptr);
  // VARIANT_TRUE is -1. A client that passes 1 must be understood too, and the next check requires
  // the value to be read back as -1.
  Check("VARIANT_BOOL 1 is true", SUCCEEDED(nfe->put_ValidarEsquemaAntesEnvio(1)));
  VARIANT_BOOL flag = 0;
  Check("a true Boolean reads -1", SUCCEEDED(nfe->get_ValidarEsquemaAntesEnvio(&flag)) && flag == VARIANT_TRUE);

  // A failing member: E_UNEXPECTED and the error object with the message, source and interface.
  hr = nfe->put_Ambiente(static_cast<Ambiente>(3));
  std::string source;
  GUID guid{};
  // Read straight after the failed call, before another member can replace the thread's error
  // object.
  const std::string description = ErrorDescription(nfe.get(), IID_IkrvQuelbix, &source, &guid);
  Check("Ambiente = 3 fails with E_UNEXPECTED", hr == E_UNEXPECTED, Hex(hr));
  Check("error description (UTF-16 round trip)", description == kAmbienteMessage, description);
  Check("error source is the ProgID", source == "Quelbix.krvQuelbix", source);
  Check("error GUID is the default interface", IsEqualGUID(guid, IID_IkrvQuelbix));
  // Starts at the value that is not expected, so a getter that wrote nothing would fail the check.
  Ambiente ambiente = akProducao;
  Check("a rejected write changes nothing", SUCCEEDED(nfe->get_Ambiente(&ambiente)) && ambiente == akHomologacao);

  // An object without engine: every engine member fails in order, its BSTR result set to null.
  auto custom = Create<IkrvCustomNFe>(CLSID_krvCustomNFe, IID_IkrvCustomNFe, &hr);
  Check("CoCreateInstance krvCustomNFe", custom != nullptr, Hex(hr));
  if (custom) {
    BSTR stale = SysAllocString(L"stale");
    // The same pointer is kept in stale: the member must only set its result to null, and the text
    // remains for this function to free.
    BSTR result = stale;
    hr = custom->get_UF(&result);
    Check("krvCustomNFe member fails with E_UNEXPECTED", hr == E_UNEXPECTED, Hex(hr));
    Check("failing member hands back no text", result == nullptr);
    SysFreeString(stale);
    Check("krvCustomNFe message",
          ErrorDescription(custom.get(), IID_IkrvCustomNFe) ==
              "O objeto krvCustomNFe não possui componente NF-e próprio: utilize o objeto krvQuelbix.");
    TBstr path("C:\\NFe\\Log\\x-ped-can.xml");
    // This field works without an engine, in contrast to get_UF above.
    custom->put_UltimoLogCancelamento(path.Get());
    const std::string back = Read(custom.get(), &IkrvCustomNFe::get_UltimoLogCancelamento);
    Check("krvCustomNFe keeps its last-log field", back == "C:\\NFe\\Log\\x-ped-can.xml", back);
  }

  // QueryInterface answers the default interface and every one it derives from.
  auto scan = Create<IUnknown>(CLSID_krvNFeSCAN, IID_IUnknown);
  auto dpec = Create<IUnknown>(CLSID_krvNFeDPECX, IID_IUnknown);
  // Following the interface chain, this class must answer the three interfaces and IDispatch, and
  // refuse that of the sibling class.
  Check("krvNFeSCAN answers IkrvNFeSCAN, IkrvQuelbix, IkrvCustomNFe",
        scan && Answers(scan.get(), IID_IkrvNFeSCAN) && Answers(scan.get(), IID_IkrvQuelbix) &&
            Answers(scan.get(), IID_IkrvCustomNFe) && Answers(scan.get(), IID_IDispatch) &&
            !Answers(scan.get(), IID_IkrvNFeDPECX));
  Check("krvNFeDPECX answers IkrvNFeDPECX and IkrvCustomNFe only",
        dpec && Answers(dpec.get(), IID_IkrvNFeDPECX) && Answers(dpec.get(), IID_IkrvCustomNFe) &&
            !Answers(dpec.get(), IID_IkrvQuelbix));
  Check("ISupportErrorInfo and IProvideClassInfo",
        Answers(nfe.get(), IID_ISupportErrorInfo) && Answers(nfe.get(), IID_IProvideClassInfo));
  IProvideClassInfo* provide = nullptr;
  ITypeInfo* classInfo = nullptr;
  // Stays null if any step fails; it then reads as "" and the comparison fails.
  BSTR className = nullptr;
  if (SUCCEEDED(nfe->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provide)))) {
    if (SUCCEEDED(provide->GetClassInfo(&classInfo))) {
      classInfo->GetDocumentation(MEMBERID_NIL, &className, nullptr, nullptr, nullptr);
      classInfo->Release();
    }
    provide->Release();
  }
  Check("IProvideClassInfo gives the coclass", NarrowBstr(className) == "krvQuelbix");
  SysFreeString(className);

  // IDispatch through the type information.
  IDispatch* disp = nfe.get();
  UINT count = 0;
  ITypeInfo* info = nullptr;
  Check("GetTypeInfoCount is 1", SUCCEEDED(disp->GetTypeInfoCount(&count)) && count == 1);
  Check("GetTypeInfo(1) is DISP_E_BADINDEX", disp->GetTypeInfo(1, 0, &info) == DISP_E_BADINDEX);
  TBstr member("DiretorioLog");
  LPOLESTR names[] = {member.Get()};
  DISPID id = 0;
  Check("GetIDsOfNames DiretorioLog = 111",
        SUCCEEDED(disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) && id == 111);
  // 701 is the DISPID of UF. The value "MG" written here is the one later saved and loaded.
  hr = PutByDispatch(disp, 701, "mg", DISPATCH_PROPERTYPUTREF);
  Check("a put by reference counts as a put", SUCCEEDED(hr) && Read(nfe.get(), &IkrvQuelbix::get_UF) == "MG", Hex(hr));
  EXCEPINFO excep{};
  VARIANT result;
  VariantInit(&result);
  hr = PutByDispatch(disp, 108, "0", DISPATCH_PROPERTYPUT);
  // Through the vtable a failing member returns its own HRESULT; through Invoke the failure comes
  // back as this code.
  Check("IDispatch failure is DISP_E_EXCEPTION", hr == DISP_E_EXCEPTION, Hex(hr));

  // Named arguments: SaveConfig(aConfigFile:=...) on one object, LoadConfig(aConfigFile:=...) on another.
  const std::string config = aWork + "named.ini";
  TBstr cnpj("12345678000195");
  TBstr softwareHouse("11222333000181");
  nfe->put_CNPJ(cnpj.Get());
  nfe->put_CnpjSoftwareHouse(softwareHouse.Get());
  // The settings go to a file that the second object then loads, so both named calls are tested
  // with real data.
  hr = InvokeNamed(disp, "SaveConfig", {{"aConfigFile", config}}, DISPATCH_METHOD, &result, &excep);
  Check("SaveConfig with a named argument", SUCCEEDED(hr),
        Hex(hr) + " " + NarrowBstr(excep.bstrDescription));
  auto other = Create<IkrvQuelbix>(CLSID_krvQuelbix, IID_IkrvQuelbix);
  if (other) {
    other->put_CnpjSoftwareHouse(softwareHouse.Get());
    hr = InvokeNamed(other.get(), "LoadConfig", {{"aConfigFile", config}}, DISPATCH_METHOD, &result, &excep);
    Check("LoadConfig with a named argument", SUCCEEDED(hr), Hex(hr) + " " + NarrowBstr(excep.bstrDescription));
    const std::string loaded = Read(other.get(), &IkrvQuelbix::get_CNPJ) + " " + Read(other.get(), &IkrvQuelbix::get_UF);
    // Both parts come from the file: "MG" was written through IDispatch, the CNPJ through the
    // vtable.
    Check("the second object reads the first one's settings", loaded == "12345678000195 MG", loaded);
    TBstr sp("SP");
    other->put_UF(sp.Get());
    // The second object now has "SP"; a setting shared between objects would show up in the first
    // one.
    Check("two objects keep separate settings", Read(nfe.get(), &IkrvQuelbix::get_UF) == "MG");
  }

  // Named arguments out of their order, and an optional one left out (the store's certificate opens
  // with the configured password).
  TBstr password(aPassword);
  nfe->put_SenhaCertificado(password.Get());
  // Invoke overwrites the variant, so a text left from the call before is freed first; the same is
  // done before each reuse below.
  VariantClear(&result);
  // The names are given with aSenha first, so a server that ignored them and went by position
  // would mix up password and path.
  hr = InvokeNamed(disp, "GetNomeCertificadoViaCaminho", {{"aSenha", aPassword}, {"aCaminho", aWork + "empresa.pfx"}},
                   DISPATCH_METHOD, &result, &excep);
  Check("named arguments in another order", SUCCEEDED(hr) && V_VT(&result) == VT_BSTR &&
                                                NarrowBstr(V_BSTR(&result)) == "EMPRESA TESTE LTDA:12345678000195",
        Hex(hr) + " " + NarrowBstr(excep.bstrDescription));
  VariantClear(&result);
  // No arguments at all, so the member must fill in its optional one itself.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  hr = disp->Invoke(112, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, &excep, nullptr);
  Check("an optional argument left out takes its default", SUCCEEDED(hr) && V_VT(&result) == VT_BSTR &&
                                                              NarrowBstr(V_BSTR(&result)) == "EMPRESA TESTE LTDA:12345678000195|",
        Hex(hr) + " " + (V_VT(&result) == VT_BSTR ? NarrowBstr(V_BSTR(&result)) : std::string("not a text")));
  VariantClear(&result);

  // An in/out text and a long result through the vtable: the errors replace what the client held.
  {
    TBstr xml("<nfeProc/>");
    BSTR errors = SysAllocString(L"o que o cliente tinha");
    // Starts as true, so the false required below shows that the member wrote its answer.
    VARIANT_BOOL valid = VARIANT_TRUE;
    // For an in/out text the member replaces the BSTR it was given, and whatever comes back is
    // freed here.
    hr = nfe->ValidarArquivoXmlDestinatario(xml.Get(), &errors, &valid);
    const std::string text = errors ? NarrowBstr(errors) : std::string();
    Check("in/out: a broken distribution file is not valid", SUCCEEDED(hr) && valid == VARIANT_FALSE, Hex(hr));
    Check("in/out: its errors come back in the argument", !text.empty() && text != "o que o cliente tinha", text);
    SysFreeString(errors);
    TBstr uf("RS");
    LONG code = 0;
    hr = nfe->ObterCodigoUF(uf.Get(), &code);
    Check("a long result", SUCCEEDED(hr) && code == 43, Hex(hr) + " " + std::to_string(code));
    BSTR none = SysAllocString(L"x");
    TBstr empty("");
    hr = nfe->EnviarNotaDestinatarioAnexos(empty.Get(), empty.Get(), empty.Get(), &none);
    // The variable holds a text before the call, so finding null shows that the member cleared it
    // although it failed.
    Check("a failed member leaves a null result", FAILED(hr) && none == nullptr, Hex(hr));
  }

  // The server's own exports: the module is loaded by now.
  HMODULE module = GetModuleHandleW(L"quelbix.dll");
  auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  auto getClass = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  Check("server exports found", canUnload && getClass);
  if (!canUnload || !getClass) return;
  Check("DllCanUnloadNow is S_FALSE while objects live", canUnload() == S_FALSE);
  void* factory = nullptr;
  // An interface's GUID serves as a class that the server does not have.
  Check("unknown CLSID gives CLASS_E_CLASSNOTAVAILABLE",
        getClass(IID_IkrvQuelbix, IID_IClassFactory, &factory) == CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* cf = nullptr;
  getClass(CLSID_krvQuelbix, IID_IClassFactory, reinterpret_cast<void**>(&cf));
  IUnknown* outer = nfe.get();
  IUnknown* aggregated = nullptr;
  // A non-null outer object asks for aggregation; the rest of the call is valid, so the refusal is
  // due to that alone.
  Check("aggregation is refused", cf && cf->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&aggregated)) ==
                                            CLASS_E_NOAGGREGATION);
  // The lock is taken before the objects go, so that it becomes the reason for the S_FALSE
  // expected further down.
  if (cf) cf->LockServer(TRUE);
  other.reset();
  custom.reset();
  scan.reset();
  dpec.reset();
  // release gives up the pointer without dropping the reference, so the Release that follows is
  // the last one and returns the count left. A reference leaked by an earlier step on this object
  // would show here.
  Check("the last Release returns 0", nfe.release()->Release() == 0);
  Check("DllCanUnloadNow is S_FALSE while the server is locked", canUnload() == S_FALSE);
  if (cf) {
    cf->LockServer(FALSE);
    cf->Release();
  }
  // The class factory is unlocked and released as well by now, since a live factory may also keep
  // the server loaded.
  Check("DllCanUnloadNow is S_OK once nothing is alive", canUnload() == S_OK);
}

// Without QUELBIX_MODULE_DIR the program folder is the host executable's folder.
void CheckHostFolder() {
  WCHAR exe[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::string folder = Narrow(exe, static_cast<int>(length));
  // The folder keeps its trailing backslash, so names can be appended directly.
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  auto nfe = Create<IkrvQuelbix>(CLSID_krvQuelbix, IID_IkrvQuelbix);
  if (!nfe) return Check("CoCreateInstance krvQuelbix", false);
  const std::string config = Read(nfe.get(), &IkrvQuelbix::get_ConfigINI);
  const std::string log = Read(nfe.get(), &IkrvQuelbix::get_DiretorioLog);
  // Compared in upper case, as the spelling of a Windows path may differ in case.
  Check("program folder is the host's: ConfigINI", Upper(config) == Upper(folder + "nfeConfig.ini"), config);
  Check("program folder is the host's: DiretorioLog", Upper(log) == Upper(folder + "Log\\"), log);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // COM must be ready before an object is created. The check functions release what they hold
  // before they return, so nothing is left when CoUninitialize runs.
  CoInitialize(nullptr);
  // A mode with too few arguments falls through to the usage line.
  if (mode == "registered" && argc > 4) {
    CheckRegistered(argv[2]);
    CheckTypeLibrary(argv[3], argv[4]);
  } else if (mode == "objects" && argc > 3) {
    CheckObjects(argv[2], argc > 3 ? argv[3] : "");
  } else if (mode == "hostfolder") {
    CheckHostFolder();
  } else if (mode == "unregistered") {
    CheckUnregistered();
  } else {
    // Recorded as a failure, so a mistyped command gives exit code 1 and cannot pass for a run
    // without errors.
    Check("usage: registered <dll> <members.tsv> <enums.tsv> | objects <work> | hostfolder | unregistered", false);
  }
  CoUninitialize();
  std::printf("%d passed, %d failed\n", gPassed, gFailed);
  return gFailed;
}
