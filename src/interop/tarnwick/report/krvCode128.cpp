/*
 * Turns a string of digits into one flat list of bar and space widths: a start symbol, one symbol
 * per pair of digits, a check symbol and the stop. A symbol's value is its row in the width table,
 * so the order of the rows is the encoding itself; the widths are summed at compile time.
 */
#include "interop/tarnwick/report/krvCode128.h"

#include <array>

namespace krv::report {

namespace {

// Bar and space widths of the symbol values 0 to 105 (105 starts set C) and the stop.
constexpr std::array<std::string_view, 107> kPadroes{
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr bool LargurasCorretas() {
  for (std::size_t i = 0; i < kPadroes.size(); ++i) {
    int soma = 0;
    for (char c : kPadroes[i]) soma += c - '0';
    if (soma != (i + 1 == kPadroes.size() ? 13 : 11)) return false;
  }
  return true;
}
static_assert(LargurasCorretas(), "every symbol is 11 modules wide, the stop 13");

constexpr int kInicioC = 105;
constexpr int kParada = 106;

// Six widths, bar first and space last, let symbols join end to end and still alternate; the stop
// has a seventh, so the code ends on a bar. aValor must be 0 to 106, as it indexes the table
// directly.
void Acrescentar(std::vector<int>& aModulos, int aValor) {
  for (char c : kPadroes[static_cast<std::size_t>(aValor)]) aModulos.push_back(c - '0');
}

}  // namespace

std::vector<int> Code128C(std::string_view aDigitos) {
  if (aDigitos.empty() || aDigitos.size() % 2 != 0) return {};
  // Checked before any pair is computed, since another character could give a value outside the
  // table.
  for (char c : aDigitos)
    if (c < '0' || c > '9') return {};
  std::vector<int> modulos;
  Acrescentar(modulos, kInicioC);
  int soma = kInicioC;
  for (std::size_t i = 0; i < aDigitos.size(); i += 2) {
    const int valor = (aDigitos[i] - '0') * 10 + (aDigitos[i + 1] - '0');
    // Pairs are weighted from 1 and the start value counts once: "1234" gives 105 + 12*1 + 34*2 =
    // 185, and 185 % 103 = 82 is the check symbol.
    soma += valor * static_cast<int>(i / 2 + 1);
    Acrescentar(modulos, valor);
  }
  Acrescentar(modulos, soma % 103);
  Acrescentar(modulos, kParada);
  return modulos;
}

}  // namespace krv::report
