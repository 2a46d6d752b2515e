// Text between BSTRs (UTF-16) and the engine's UTF-8, and the owner of a BSTR. The shell is built with a
// 2-byte wchar_t that the C++ library does not share: no wide C++ strings here, Win32 calls only.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace krv::ocx {

// A null BSTR reads as "", "" is returned as null.
std::string BstrToUtf8(BSTR aText);
std::string WideToUtf8(const WCHAR* aText, size_t aLength);
BSTR Utf8ToBstr(const std::string& aText);

// Owns one BSTR and frees it on every way out of its scope.
class TBstr {
public:
  TBstr() = default;
  explicit TBstr(const std::string& aText) : FText(Utf8ToBstr(aText)) {}
  // Takes over a BSTR that the caller would otherwise free.
  static TBstr Adopt(BSTR aText) noexcept {
    TBstr owner;
    owner.FText = aText;
    return owner;
  }
  ~TBstr() { SysFreeString(FText); }
  TBstr(TBstr&& aOther) noexcept : FText(aOther.Detach()) {}
  TBstr& operator=(TBstr&& aOther) noexcept {
    if (this != &aOther) {
      SysFreeString(FText);
      FText = aOther.Detach();
    }
    return *this;
  }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;

  BSTR Get() const { return FText; }
  // For calls that take a text and cannot take null: "" when empty.
  LPOLESTR Text() const { return FText ? FText : const_cast<LPOLESTR>(L""); }
  UINT Length() const { return SysStringLen(FText); }
  std::string Utf8() const { return BstrToUtf8(FText); }
  explicit operator bool() const { return FText != nullptr; }
  // Hands the BSTR to a caller that frees it (an out parameter).
  BSTR Detach() noexcept {
    BSTR text = FText;
    FText = nullptr;
    return text;
  }

private:
  BSTR FText = nullptr;
};

}  // namespace krv::ocx
