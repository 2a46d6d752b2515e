/*
 * Converts the shared enumerations to and from their texts, through constant tables in which an
 * entry's position is the ordinal of its enumerator. Going to text never raises: an ordinal
 * outside its table gives an empty text or a default. Coming from text, an unknown value either
 * raises with the accepted values in the message, the log folder being passed on to the exception,
 * or falls back to a default. Schema packages are also mapped by ranges to manual versions, and
 * some event codes are checked against short lists. There is no mutable shared state, so calls
 * need no particular order.
 */
#include "common/krvNFeType.h"

#include <array>

#include "common/krvNFeEventosCodigos.h"
#include "common/krvNFeException.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// The order must follow TVersaoManual, since the position is cast straight to the enumerator.
constexpr std::array<const char*, kVersaoManualCount> kVersoesManual = {"2.0.2a", "3.0", "4.0",
                                                                       "5.0",    "5.0a", "6.0"};

// Same order as TVersaoEsquema. An entry added to the enumeration needs its text at the same
// position and a higher count; too few texts would still compile and leave null pointers at the
// end.
constexpr std::array<const char*, kVersaoEsquemaCount> kVersoesEsquema = {
    "pl_005a", "pl_005b", "pl_005c", "pl_005d",  "pl_005f",  "pl_006e", "pl_006f", "pl_006g", "pl_006i",
    "pl_006j", "pl_006m", "pl_006n", "pl_006p",  "pl_006q",  "pl_006r", "pl_006s", "pl_006t", "pl_006u",
    "pl_006v", "pl_008a", "pl_008b", "pl_008c",  "pl_008d",  "pl_008e", "pl_008f", "pl_008g", "pl_008h",
    "pl_008i", "pl_008i1", "pl_008i2", "pl_009", "pl_009g", "pl_009i", "pl_009j", "pl_009k", "pl_009m",
    "pl_009n", "pl_009o", "pl_009p",  "pl_009q",  "pl_010a", "pl_010b"};

// Kept in capitals because TextoParaModoOperacao raises only the caller's text to upper case
// before comparing.
constexpr std::array<const char*, 4> kModosOperacao = {"NORMAL", "SVCAN", "SVCRS", "EPEC"};
constexpr std::array<const char*, 5> kCertificadoKinds = {"MEMORY", "LOCALMACHINE", "FILE", "ACTIVEDIRECTORY",
                                                         "SMARTCARD"};
constexpr std::array<const char*, 3> kFrenteVerso = {"DESABILITADO", "VERTICAL", "HORIZONTAL"};
constexpr std::array<const char*, 4> kUseTLS = {"NoTLSSupport", "UseImplicitTLS", "UseRequireTLS",
                                               "UseExplicitTLS"};

// The text of an ordinal, or aOutside when the ordinal is not in the table.
template <std::size_t N>
std::string TextOf(const std::array<const char*, N>& table, int ordinal, const char* aOutside) {
  // The sign is tested before the cast to an unsigned size. With 4 entries, ordinals 0 to 3 read
  // the table, while -1 and 4 give aOutside.
  return ordinal >= 0 && static_cast<std::size_t>(ordinal) < N ? table[ordinal] : aOutside;
}

// The ordinal of a text compared without regard to case, or -1.
template <std::size_t N>
int IndexOfText(const std::array<const char*, N>& table, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (rtl::SameText(table[i], text)) return static_cast<int>(i);
  return -1;
}

// Codes of the event fields that stand for themselves in the XML.
std::string CodeIfListed(int aTipo, std::initializer_list<int> listed) {
  for (int code : listed)
    if (code == aTipo) return rtl::IntToStr(aTipo);
  // The empty text marks an unlisted code; zero cannot, because 0 is a valid code in some lists.
  return {};
}

}  // namespace

std::string VersaoManualParaTexto(TVersaoManual aVersao) { return TextOf(kVersoesManual, aVersao, ""); }

TVersaoManual TextoParaVersaoManual(std::string_view aTexto, std::string_view aPathLog) {
  // The match is exact, including case: "5.0a" gives vm50a, but "5.0A" raises.
  for (int i = 0; i < kVersaoManualCount; ++i)
    if (aTexto == kVersoesManual[i]) return static_cast<TVersaoManual>(i);
  throw EkrvNFeVersaoManualException::CreateFmt(
      "Versão do Manual informada: %s não é suportada. \rUtilize: 2.0.2a, 3.0, 4.0, 5.0, 5.0a ou 6.0", {aTexto},
      aPathLog);
}

std::string VersaoEsquemaParaTexto(TVersaoEsquema aVersao) { return TextOf(kVersoesEsquema, aVersao, ""); }

TVersaoEsquema TextoParaVersaoEsquema(std::string_view aTexto, std::string_view aPathLog) {
  const int i = IndexOfText(kVersoesEsquema, rtl::LowerCase(aTexto));
  if (i >= 0) return static_cast<TVersaoEsquema>(i);
  // The full set is built only on failure, so that the message lists every supported package from
  // the table itself.
  TVersoesEsquema todas;
  for (int v = 0; v < kVersaoEsquemaCount; ++v) todas.Include(static_cast<TVersaoEsquema>(v));
  throw EkrvNFeVersaoManualException::CreateFmt(
      "Versão de Esquema informado: %s não é suportada. \rUtilize as seguintes versões: %s",
      {aTexto, ConjuntoVersaoEsquemaParaTexto(todas)}, aPathLog);
}

std::string ConjuntoVersaoEsquemaParaTexto(const TVersoesEsquema& aVersoes) {
  std::string result;
  // Walking the ordinals makes the list follow the enumeration's order, whatever order the values
  // were included in. An empty set gives an empty text.
  for (int v = 0; v < kVersaoEsquemaCount; ++v) {
    if (!aVersoes.Contains(static_cast<TVersaoEsquema>(v))) continue;
    if (!result.empty()) result += ", ";
    result += kVersoesEsquema[v];
  }
  return result;
}

// Relies on the declaration order of TVersaoEsquema. For example, pl_006i is ordinal 8, between
// pl_006e (5) and pl_006j (9), so it gives vm40. No package leads to vm202a, and a package added
// after pl_010b raises until the last range is extended.
TVersaoManual VersaoEsquemaParaVersaoManual(TVersaoEsquema aVersao, std::string_view aPathLog) {
  const int v = aVersao;
  if (v >= pl_005a && v <= pl_005f) return vm30;
  if (v >= pl_006e && v <= pl_006j) return vm40;
  if (v >= pl_006m && v <= pl_006v) return vm50;
  if (v >= pl_008a && v <= pl_008i2) return vm50a;
  if (v >= pl_009 && v <= pl_010b) return vm60;
  throw EkrvNFeVersaoManualException(
      "A Versão de Esquema não está referenciada a nenhuma versão de Manual de Integração.", aPathLog);
}

std::string ModoOperacaoParaTexto(TModoOperacao aModo) { return TextOf(kModosOperacao, aModo, "NORMAL"); }

TModoOperacao TextoParaModoOperacao(std::string_view aTexto, std::string_view aPathLog) {
  const std::string upper = rtl::UpperCase(aTexto);
  for (std::size_t i = 0; i < kModosOperacao.size(); ++i)
    if (upper == kModosOperacao[i]) return static_cast<TModoOperacao>(i);
  throw EkrvNFeModoOperacaoException::CreateFmt(
      "Modo Operação informado: %s não é suportado. \rUtilize: Normal, EPEC, SVCAN ou SVCRS", {aTexto}, aPathLog);
}

// Anything other than akHomologacao, even a value outside the enumeration, gives the production
// code.
std::string AmbienteParaTexto(TAmbienteKind aAmbiente) { return aAmbiente == akHomologacao ? "2" : "1"; }

std::string CertificadoKindParaTexto(TCertificadoKind aKind) { return TextOf(kCertificadoKinds, aKind, "FILE"); }

TCertificadoKind TextoParaCertificadoKind(std::string_view aTexto) {
  const int i = IndexOfText(kCertificadoKinds, aTexto);
  // An unknown or empty text is not an error here, which is why no log folder is taken.
  return i >= 0 ? static_cast<TCertificadoKind>(i) : ckFile;
}

std::string ImprimirFrenteVersoParaTexto(TImprimirFrenteVersoKind aKind) {
  return TextOf(kFrenteVerso, aKind, "DESABILITADO");
}

TImprimirFrenteVersoKind TextoParaImprimirFrenteVerso(std::string_view aTexto) {
  const int i = IndexOfText(kFrenteVerso, aTexto);
  return i >= 0 ? static_cast<TImprimirFrenteVersoKind>(i) : fvDesabilitado;
}

std::string UseTLSParaTexto(TUseTLS aUseTLS) { return TextOf(kUseTLS, aUseTLS, "NoTLSSupport"); }

TUseTLS TextoParaUseTLS(std::string_view aTexto, std::string_view aPathLog) {
  const std::string upper = rtl::UpperCase(aTexto);
  // Both sides are raised to upper case because this table holds mixed-case texts.
  for (std::size_t i = 0; i < kUseTLS.size(); ++i)
    if (upper == rtl::UpperCase(kUseTLS[i])) return static_cast<TUseTLS>(i);
  throw EkrvNFeModoOperacaoException::CreateFmt(
      "UseTLS informado: %s não é suportado. \rUtilize: NoTLSSupport, UseImplicitTLS, UseRequireTLS ou "
      "UseExplicitTLS",
      {aTexto}, aPathLog);
}

std::string TipoPedidoProrrogacaoParaTexto(TTipoPedidoProrrogacao aTipo) {
  // Any value other than tEPP2 takes the code of the first extension.
  return aTipo == tEPP2 ? kEventoPedidoProrrogacaoSegundoPrazo : kEventoPedidoProrrogacaoICMS;
}

std::string TipoCancelamentoPedidoProrrogacaoParaTexto(TTipoCancelamentoPedidoProrrogacao aTipo) {
  return aTipo == tECPP2 ? kEventoCancelamentoPedidoProrrogacaoSegundoPrazo : kEventoCancelamentoPedidoProrrogacaoICMS;
}

std::string TipoAtorInteressadoParaTexto(int aTipo) { return CodeIfListed(aTipo, {1, 2, 3}); }
std::string TipoAutorizacaoAtorInteressadoParaTexto(int aTipo) { return CodeIfListed(aTipo, {0, 1}); }
// The list has gaps: 5 gives "5", but 4 gives an empty text.
std::string TipoAtorComprovanteEntregaParaTexto(int aTipo) { return CodeIfListed(aTipo, {1, 2, 3, 5, 6, 9}); }
std::string TipoInsucessoEntregaParaTexto(int aTipo) { return CodeIfListed(aTipo, {1, 2, 3, 4}); }

std::string BoolParaTexto(bool aValor) { return aValor ? "-1" : "0"; }

}  // namespace krv
