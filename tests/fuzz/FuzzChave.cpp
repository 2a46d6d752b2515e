// The access-key routines on any text: decoding, validation, extraction from a document, check digits
// and the key built from parts cut out of the input. A refused input raises the system's exceptions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"

using namespace krv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (TVersaoManual v : {vm202a, vm40, vm60}) {
    try {
      const TkrvDecodeChaveNFe parts = DecodificarChaveNFe(text, v, "");
      const bool valid = ChaveNFeValida(text, v, "");
      // A key is its parts in order.
      if (parts.cUF + parts.AAMM + parts.CNPJ + parts.Modelo + parts.Serie + parts.nNF + parts.tpEmis + parts.cNF +
              parts.cDV != text)
        std::abort();
      (void)valid;
    } catch (const rtl::Exception&) {
    }
  }
  (void)ExtrairChaveNFe(text);
  try {
    (void)Modulo11(text, 9, false);
    (void)Modulo11(text, 7, true);
  } catch (const rtl::Exception&) {
  }
  // Parts cut at fixed places, as the fields of a document would give them.
  auto part = [&](std::size_t from, std::size_t count) { return from < size ? text.substr(from, count) : std::string_view(); };
  try {
    const std::string key = MontarChaveNFe(part(0, 25), part(25, 2), part(27, 14), part(41, 2), part(43, 3),
                                           part(46, 9), part(55, 1), part(56, 8), "");
    if (key.size() != 44 || !ChaveNFeValida(key, vm40, "")) std::abort();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
