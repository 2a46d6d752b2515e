// Dispatch conventions of the automation layer on the native side: the enumeration conversions between
// type-library values and the engine's enumerations, with their messages, and the text forms of lists
// and dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/krvNFeType.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"

namespace krv::ocx {

// A checked conversion: the type library's values paired with the engine's, in one table each. A value
// outside the table fails with the conversion's message (a plain exception, which writes no error log).
template <class E>
struct TEnumConversion {
  struct TPar {
    std::int32_t Com;
    E Engine;
  };
  const TPar* Pares;
  std::size_t Count;
  const char* Mensagem;

  E ParaEngine(std::int32_t aCom) const;
  std::int32_t ParaCom(E aEngine) const;
};

extern const TEnumConversion<TAmbienteKind> kConvAmbiente;
extern const TEnumConversion<TCertificadoKind> kConvTipoCertificado;
extern const TEnumConversion<TModoOperacao> kConvModoOperacaoNFe;
extern const TEnumConversion<TImprimirFrenteVersoKind> kConvImprimirFrenteVerso;
extern const TEnumConversion<TUseTLS> kConvUseTLS;

// The event enumerations convert without failing: a value outside the type library's list takes the
// fall-back kind (the first, or "other" for the delivery failure). The type-library enumerations of the
// actors and motives reach the engine as their numbers.
TTipoPedidoProrrogacao TipoPedidoProrrogacaoDoCom(std::int32_t aCom);
TTipoCancelamentoPedidoProrrogacao TipoCancelamentoPedidoProrrogacaoDoCom(std::int32_t aCom);
int TipoAtorInteressadoDoCom(std::int32_t aCom);
int TipoAutorizacaoAtorInteressadoDoCom(std::int32_t aCom);
int TipoAtorComprovanteEntregaDoCom(std::int32_t aCom);
int TipoInsucessoEntregaDoCom(std::int32_t aCom);
// The low byte, unchecked.
TNSUKind TipoNSUDoCom(std::int32_t aCom);

// A list as text with a delimiter: every item followed by it, the last included; "" for no items.
std::string ListaComDelimitador(const rtl::TStringList& aLista, std::string_view aDelimitador);

// Dates as the host reads them: the short date of the process's format settings; with the time, the
// long time after a blank, left out when the value is exactly midnight.
std::string DataCurta(rtl::TDateTime aData);
std::string DataHora(rtl::TDateTime aData);

}  // namespace krv::ocx
