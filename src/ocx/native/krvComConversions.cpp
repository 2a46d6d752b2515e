/*
 * Turns the plain integers of the automation side into engine enumerations and back, and lists and
 * dates into text. Two policies live side by side: the table conversions search a fixed list of
 * pairs and throw on an unknown value, while the event conversions go through ValorOuPadrao and
 * quietly settle for a default. The tables are constants that the conversion objects only point
 * to, so nothing here changes after start-up.
 */
#include "ocx/native/krvComConversions.h"

#include <cmath>
#include <initializer_list>

#include "rtl/Exception.h"

namespace krv::ocx {

// Searches the table from the start, so the first matching pair wins. With kConvAmbiente, 2 gives
// akHomologacao, while 0 and 3 match no pair and throw.
template <class E>
E TEnumConversion<E>::ParaEngine(std::int32_t aCom) const {
  for (std::size_t i = 0; i < Count; ++i)
    if (Pares[i].Com == aCom) return Pares[i].Engine;
  throw rtl::Exception(Mensagem);
}

// The reverse search over the same pairs. An engine value without a pair throws the same message,
// so an enumerator added to the engine needs a row before it can be read back.
template <class E>
std::int32_t TEnumConversion<E>::ParaCom(E aEngine) const {
  for (std::size_t i = 0; i < Count; ++i)
    if (Pares[i].Engine == aEngine) return Pares[i].Com;
  throw rtl::Exception(Mensagem);
}

namespace {

// Takes the array by reference so that N is deduced and the count cannot disagree with the table.
// Only the pointers are stored: table and message must live as long as the conversion, as the
// static arrays and literals here do.
template <class E, std::size_t N>
constexpr TEnumConversion<E> Conversao(const typename TEnumConversion<E>::TPar (&aPares)[N], const char* aMensagem) {
  return {aPares, N, aMensagem};
}

// Starts at 1, so a zero is refused rather than read as production.
const TEnumConversion<TAmbienteKind>::TPar kAmbiente[] = {{1, akProducao}, {2, akHomologacao}};
// The type library numbers the store kinds apart from the engine; all five map by name.
const TEnumConversion<TCertificadoKind>::TPar kTipoCertificado[] = {
    {0, ckFile}, {1, ckSmartCard}, {2, ckMemory}, {3, ckLocalMachine}, {4, ckActiveDiretory}};
const TEnumConversion<TModoOperacao>::TPar kModoOperacao[] = {
    {0, moNormal}, {1, moSVCAN}, {2, moSVCRS}, {3, moEPEC}};
const TEnumConversion<TImprimirFrenteVersoKind>::TPar kFrenteVerso[] = {
    {0, fvDesabilitado}, {1, fvVertical}, {2, fvHorizontal}};
const TEnumConversion<TUseTLS>::TPar kUseTLS[] = {
    {0, utNoTLSSupport}, {1, utUseImplicitTLS}, {2, utUseRequireTLS}, {3, utUseExplicitTLS}};

}  // namespace

// External linkage comes from the extern declarations in the header; without them a const at
// namespace scope would be private to this file. The messages list the accepted numbers by hand,
// so a changed table needs its text changed too.
const TEnumConversion<TAmbienteKind> kConvAmbiente =
    Conversao<TAmbienteKind>(kAmbiente, "Tipos de Ambiente:  1-Produção / 2-Homologação");
const TEnumConversion<TCertificadoKind> kConvTipoCertificado = Conversao<TCertificadoKind>(
    kTipoCertificado,
    "Tipos de Certificado: 0-ckFile / 1-ckSmartCard / 2-ckMemory / 3-ckLocalMashine / 4-ckActiveDirectory");
const TEnumConversion<TModoOperacao> kConvModoOperacaoNFe =
    Conversao<TModoOperacao>(kModoOperacao, "Modos de Operação: 0-Normal / 1-SVCAN / 2-SVCRS / 3-EPEC");
const TEnumConversion<TImprimirFrenteVersoKind> kConvImprimirFrenteVerso = Conversao<TImprimirFrenteVersoKind>(
    kFrenteVerso, "Imprimir Frente Verso: 0-Desabilitado / 1-Vertical / 2-Horizontal");
const TEnumConversion<TUseTLS> kConvUseTLS = Conversao<TUseTLS>(
    kUseTLS, "UseTLS: 0-NoTLSSupport / 1-UseImplicitTLS / 2-UseRequireTLS / 3-UseExplicitTLS");

// The member bodies are defined in this file alone, so other files link against these
// instantiations. A further enumeration needs its table, its conversion object and a line here, or
// its callers fail to link.
template struct TEnumConversion<TAmbienteKind>;
template struct TEnumConversion<TCertificadoKind>;
template struct TEnumConversion<TModoOperacao>;
template struct TEnumConversion<TImprimirFrenteVersoKind>;
template struct TEnumConversion<TUseTLS>;

namespace {

// Returns aCom itself when it is listed, otherwise aPadrao. The default is not checked against the
// list, so each caller must pass one that its own cast or engine call accepts.
std::int32_t ValorOuPadrao(std::int32_t aCom, std::initializer_list<std::int32_t> aValores, std::int32_t aPadrao) {
  for (std::int32_t v : aValores)
    if (v == aCom) return aCom;
  return aPadrao;
}

}  // namespace

// Compares against the engine's own enumerators, so the incoming number must equal the
// enumerator's numeric value; there is no table between the two numberings.
TTipoPedidoProrrogacao TipoPedidoProrrogacaoDoCom(std::int32_t aCom) {
  return static_cast<TTipoPedidoProrrogacao>(ValorOuPadrao(aCom, {tEPP1, tEPP2}, tEPP1));
}
TTipoCancelamentoPedidoProrrogacao TipoCancelamentoPedidoProrrogacaoDoCom(std::int32_t aCom) {
  return static_cast<TTipoCancelamentoPedidoProrrogacao>(ValorOuPadrao(aCom, {tECPP1, tECPP2}, tECPP1));
}
int TipoAtorInteressadoDoCom(std::int32_t aCom) { return ValorOuPadrao(aCom, {1, 2, 3}, 1); }
int TipoAutorizacaoAtorInteressadoDoCom(std::int32_t aCom) { return ValorOuPadrao(aCom, {0, 1}, 0); }
// The accepted numbers have gaps: 5 passes through, but 4, 7 and 8 become 1.
int TipoAtorComprovanteEntregaDoCom(std::int32_t aCom) { return ValorOuPadrao(aCom, {1, 2, 3, 5, 6, 9}, 1); }
// The default is the last value here, not the first: 0 or 5 becomes 4.
int TipoInsucessoEntregaDoCom(std::int32_t aCom) { return ValorOuPadrao(aCom, {1, 2, 3, 4}, 4); }
// Masking keeps the result within 0 to 255 but does not check that it names a kind: 258 (0x102)
// gives 2, and -1 gives 255.
TNSUKind TipoNSUDoCom(std::int32_t aCom) { return static_cast<TNSUKind>(aCom & 0xFF); }

// Items "a" and "b" with ";" give "a;b;". Items are not escaped, so one that contains the
// delimiter reads back as two.
std::string ListaComDelimitador(const rtl::TStringList& aLista, std::string_view aDelimitador) {
  std::string texto;
  for (const std::string& item : aLista.Items()) {
    texto += item;
    texto += aDelimitador;
  }
  return texto;
}

std::string DataCurta(rtl::TDateTime aData) { return rtl::DateToStr(aData); }

// The midnight test works on the decoded parts down to the millisecond, so a value one millisecond
// past midnight already gets its time part. A real event at exactly midnight looks the same as a
// date without a time.
std::string DataHora(rtl::TDateTime aData) {
  int hora = 0, minuto = 0, segundo = 0, milis = 0;
  rtl::DecodeTime(aData, hora, minuto, segundo, milis);
  if (hora == 0 && minuto == 0 && segundo == 0 && milis == 0) return rtl::DateToStr(aData);
  // The time pattern is read from the format settings at each call, so a change to them shows in
  // the next text.
  return rtl::DateToStr(aData) + " " + rtl::FormatDateTime(rtl::FormatSettings().LongTimeFormat, aData);
}

}  // namespace krv::ocx
