// The request builders of the events: the shared checks and value routines, the catalogue of event types
// (one row each: code, description, authority, checks, body) and the one builder sequence that every row
// runs. A builder returns the unsigned infEvento text; values are written through TkrvXmlWriter, so each is
// escaped once and none can add markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"
#include "events/krvNFeEventosBase.h"

namespace krv {

class TkrvXmlWriter;

// ---- Shared routines ----
bool SomenteNumeros(std::string_view aTexto);  // true for the empty text
bool UFValida(std::int64_t aCodigo);           // the IBGE state codes, 90 and 91
// Six characters: sign, two digits, ":", two digits (not range-tested).
bool FusoHorarioValido(std::string_view aTexto);
bool SeguePadraoDataHora(std::string_view aTexto);  // "####-##-##T##:##:##"
// Blank, the mask (untrimmed), or a date-time the process's format settings read.
bool DataHoraValida(std::string_view aTexto);
// yyyy-mm-ddThh:nn:ss: blank gives now; the mask is kept as written; others are read with the process's
// format settings (EConvertError when they cannot be).
std::string FormatarDataHoraEvento(std::string_view aTexto);
// "," as ".", the decimals filled with zeros or cut (never rounded) to aCasas; blank gives 0.00...
std::string FormatarDecimal(std::string_view aValor, int aCasas);
// EkrvEventoCheckParams with the message when the condition holds.
void ChecarParametro(bool aCondicao, const std::string& aMensagem, const std::string& aPathLog);

// ---- The arguments of every builder (each a text unless said) ----
struct TArgumentosEvento {
  std::string aChaveNFe, aOrgao, aOrgaoAutor, aDataHoraEvento, aFusoHorario, aVersaoAplicativo, aTpAutor;
  int aSequenciaEvento = 1;
  std::string aTextoCorrecao;
  std::string aNumProtocoloEvento, aNumProtocolo, aJustificativa, aTpEvento;
  // delivery and its failure
  std::string aDataHoraEntrega, aNumDocIdent, aNomeAssinanteComp, aLatitude, aLongitude, aPathImagemEntrega;
  std::string aDataHoraTentativaEntrega, aNumTentativa, aPathImagemTentativaEntrega, aTpMotivo, aJustMotivo;
  // actor of interest
  std::string aCnpjCpfAutorizado, aTpAutorizacao;
  // reconciliation
  std::string aIndicadorPagamento, aTipoPagamento, aDescricaoPagamento, aValorPagamento, aDataPagamento,
      aCNPJPagamento, aUFPagamento, aCNPJInstituicaoFinanceira, aBandeira, aNumeroAutorizacao, aCNPJRecebedor,
      aUFRecebedor;
  // extension request: item numbers and quantities, pairwise
  std::vector<std::string> aItens, aQuantidades;
  // tax-reform events
  std::string aTpEventoAut, aIndAceitacao, aDPrevEntrega;
  TkrvCreditoItensArray aCreditoItens;
  TkrvCreditoCombustivelItensArray aItensCombustivel;
  TkrvCreditoPresumidoItensArray aItensCreditoPresumido;
  TkrvConsumoPessoalItensArray aConsumoItens;
  TkrvFornecimentoNaoRealizadoItensArray aItensNaoFornecidos;
  TkrvImobilizacaoItensArray aImobilizacaoItens;
  TkrvPerecidoItemArray aItensPerecimento;              // supplier's form
  TkrvPerecimentoTransporteItensArray aItensTransporte;  // acquirer's form
};

// ---- The catalogue ----
enum class TOrigemOrgao { Argumento, UFComponente, Nacional };

struct TContextoEvento;
struct TRegraEvento;

struct TEventoDef {
  const char* Codigo;
  const char* Descricao;
  const char* Nome;  // the builder's name, for tables and messages
  TOrigemOrgao Orgao;
  const std::vector<TRegraEvento>* Regras;
  void (*Corpo)(TkrvXmlWriter&, const TContextoEvento&);  // detEvento after descEvento
  const char* MensagemFalha;  // "%s": the caught message; nullptr: failures pass unchanged
};

// Every event the builders write, in one table; nullptr for an unknown code.
const std::vector<TEventoDef>& CatalogoEventos();
const TEventoDef* AcharEvento(std::string_view aCodigo);

// A signer: its name, the code it sets first (never when the component holds one, or always), and the
// events whose operations use it.
enum class TRegraCodigo { SeVazio, Sempre, Nenhuma };
struct TAssinanteDef {
  const char* Nome;
  const char* Codigo;
  TRegraCodigo Regra;
  std::vector<std::string> Eventos;
};
const std::vector<TAssinanteDef>& Assinantes();

}  // namespace krv
