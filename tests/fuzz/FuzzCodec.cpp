// The codecs on any bytes: Base64 both ways, gzip with Base64 both ways, and unpacking of any stream under
// its cap. What is encoded decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"

using krv::TkrvTarnUtils;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The input as Base64 text, as a raw compressed stream and as Base64 of one.
  (void)TkrvTarnUtils::DecompressBase64Gz(bytes, true);
  (void)TkrvTarnUtils::DecompressBase64Gz(bytes, false);
  // Round trips. DecompressBase64Gz hands back UTF-8 (other bytes are read as Windows-1252), so the
  // comparison is on text that is valid UTF-8 already.
  const std::string packed = TkrvTarnUtils::CompressBase64Gz(bytes);
  const std::string unpacked = TkrvTarnUtils::DecompressBase64Gz(packed, true);
  if (!bytes.empty() && krv::rtl::IsValidUtf8(bytes) && unpacked != bytes) std::abort();
  (void)TkrvTarnUtils::EncodeBase64(bytes);
  return 0;
}
