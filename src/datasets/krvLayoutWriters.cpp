/*
 * Maps a schema package to its NF-e writer through a constant table expanded from the
 * KRV_LAYOUT_WRITERS list, indexed by the enumeration value after a check that rejects values
 * outside it.
 */
#include "datasets/krvLayoutWriters.h"

#include <array>


namespace krv {

namespace {

struct TEscritor {
  const char* Nome;
  std::unique_ptr<TkrvNFeCustomDataSet> (*Criar)();
};

#define KRV_LAYOUT_ROW(Class, Parent) \
  TEscritor{#Class, [] { return std::unique_ptr<TkrvNFeCustomDataSet>(std::make_unique<Class>()); }},
constexpr std::array kEscritores{KRV_LAYOUT_WRITERS(KRV_LAYOUT_ROW)};
#undef KRV_LAYOUT_ROW
// Catches a missing or extra row at compile time, but not two swapped rows: the list must follow
// the enumeration's order.
static_assert(kEscritores.size() == kVersaoEsquemaCount, "one writer class per schema package");

const TEscritor& Escritor(TVersaoEsquema aVersao, const std::string& aPathLog) {
  VersaoEsquemaParaVersaoManual(aVersao, aPathLog);  // refuses a value outside the enumeration
  return kEscritores[static_cast<std::size_t>(aVersao)];
}

}  // namespace

std::unique_ptr<TkrvNFeCustomDataSet> CriarEscritorNFe(TVersaoEsquema aVersaoEsquema, const std::string& aPathLog) {
  return Escritor(aVersaoEsquema, aPathLog).Criar();
}

const char* NomeClasseEscritorNFe(TVersaoEsquema aVersaoEsquema) { return Escritor(aVersaoEsquema, "").Nome; }

}  // namespace krv
