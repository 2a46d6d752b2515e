/*
 * Converts text with the Win32 code page calls, each in two passes: the first measures the result,
 * the second fills a buffer of exactly that size.
 */
#include "ocx/krvBstr.h"

namespace krv::ocx {

std::string WideToUtf8(const WCHAR* aText, size_t aLength) {
  const int length = static_cast<int>(aLength);
  // A zero length is an error to WideCharToMultiByte, so empty text returns before it.
  if (!aText || length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, aText, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, aText, length, result.data(), size, nullptr, nullptr);
  return result;
}

std::string BstrToUtf8(BSTR aText) { return WideToUtf8(aText, SysStringLen(aText)); }

BSTR Utf8ToBstr(const std::string& aText) {
  if (aText.empty()) return nullptr;
  const int length = MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0);
  // SysAllocStringLen adds the terminator itself, so length counts only the text.
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (result) MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), result, length);
  return result;
}

}  // namespace krv::ocx
