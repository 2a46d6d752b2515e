// The request builders of the events: the shared checks and value routines, the catalogue of event types
// (one row each: code, description, authority, checks, body) and the one builder sequence that every row
// runs. A builder returns the unsigned infEvento text; values are written through TkrvXmlWriter, so each is
// escaped once and none can add markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeEventosCodigos.h"
#include "common/krvNFeType.h"
#include "events/krvNFeEventosBase.h"

namespace krv {

class TkrvAdicionaPedidoProrrogacao;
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
  // the recipient's manifestation: the CNPJ or CPF of the one who manifests
  std::string aCNPJCPF;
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
  // the tax authority's answer to an extension request or to its cancellation
  std::string aIdPedido, aStatPrazo, aStatCancPedido, aJustStatusResp, aJustOutra;
  std::vector<std::string> aNumItens, aStatPedido, aJustStatus, aJustStaOutra;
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

// The arguments every event has; each operation sets its own besides.
TArgumentosEvento ArgumentosEvento(const std::string& aChaveNFe, const std::string& aDataHoraEvento,
                                   const std::string& aFusoHorario, int aSequenciaEvento);
// The CC-e's: those, the authority and the correction text.
TArgumentosEvento ArgumentosCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                const std::string& aDataHoraEvento, const std::string& aOrgao, int aSequenciaEvento,
                                const std::string& aFusoHorario);
// The NF-e cancellation's: those, the authorisation protocol and the justification.
TArgumentosEvento ArgumentosCancelamentoNFe(const std::string& aNotaID, const std::string& aNumProtocolo,
                                            const std::string& aJustificativa, const std::string& aDataHoraEvento,
                                            int aSequenciaEvento, const std::string& aFusoHorario);
// The recipient's manifestation's: those, the one who manifests and the justification.
TArgumentosEvento ArgumentosManifestacao(const std::string& aChaveNFe, const std::string& aCNPJCPF,
                                         const std::string& aJustificativa, const std::string& aDHEvento,
                                         const std::string& aFusoHorario, int aSequenciaEvento);
// Those, the authority and the application version, which the delivery, interested-party, reconciliation
// and tax-reform events all have.
TArgumentosEvento ArgumentosComAplicativo(const std::string& aChaveNFe, const std::string& aOrgao,
                                          const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo,
                                          const std::string& aFusoHorario, int aSequenciaEvento);
// The extension request's: those, the authority, the NF-e's authorisation protocol, the request's type
// (111500 or 111501) and the items of aItens, number and quantity pairwise.
TArgumentosEvento ArgumentosPedidoProrrogacao(const std::string& aChaveNFe, const std::string& aNumProtocolo,
                                              const std::string& aDataHoraEvento, const std::string& aOrgao,
                                              const std::string& aTpEvento, int aSequenciaEvento,
                                              const std::string& aFusoHorario,
                                              const TkrvAdicionaPedidoProrrogacao& aItens);
// Its cancellation's: those, the request's protocol and the cancellation's type (111502 or 111503).
TArgumentosEvento ArgumentosCancelamentoPedidoProrrogacao(const std::string& aChaveNFe,
                                                          const std::string& aNumProtocolo,
                                                          const std::string& aDataHoraEvento,
                                                          const std::string& aTpEvento, int aSequenciaEvento,
                                                          const std::string& aFusoHorario);

// ---- The catalogue: one row per event code, every fact of the event in it ----
enum class TOrigemOrgao { Argumento, UFComponente, Nacional };

struct TContextoEvento;
struct TRegraEvento;

// How a batch goes out: not at all (the event has no send of this family), through the operation's own
// send (its accent message, and only the schema check unless the signature is checked too) or through the
// base's batch send.
enum class TEnvioLote { Nenhum, Proprio, ProprioAssinado, Base };

struct TEnvioEventoDef {
  TEnvioLote Lote = TEnvioLote::Nenhum;
  bool ChecarTamanho = false;
  const char* Comando = "";  // schema command of the batch
  const char* TipoEnvio = "";
  const char* TipoRetorno = "";
  bool LogPorEvento = false;  // the kinds get the first event's key and sequence before them
  const char* TemplateLote = kTemplateLoteEventos;
  TPastaTemplate PastaTemplate = TPastaTemplate::UF;
};

// The code a signer sets first: when the component holds none, always, or never.
enum class TRegraCodigo { SeVazio, Sempre, Nenhuma };
struct TAssinaturaEventoDef {
  const char* Nome = nullptr;  // nullptr: the event signs as it is
  const char* Codigo = "";
  TRegraCodigo Regra = TRegraCodigo::Nenhuma;
};

// The recipient file: its name (key + suffix), written by the event's send or its own operation; whether a
// downloaded DF-e document of the event takes that name too; the message of its member when the answer does
// not authorise the event (after "Não foi possível gerar o XML Destinatário: ").
struct TDestinatarioEventoDef {
  const char* Sufixo = nullptr;  // nullptr: the send writes none
  bool NomeiaDFe = false;
  const char* Mensagem = nullptr;  // nullptr: no recipient-file member
  const char* Template = kTemplateDestinatarioEvento;
};

// What reaches the engine's caller when an event operation fails, and what the telemetry counts.
enum class TFalhaEventos {
  EmbrulharContar,  // counted as the engine's failure with the prefix, then raised as the engine's
  Embrulhar,        // raised as the engine's failure with the prefix, not counted
  Contar,           // counted with its own class, then raised unchanged
  ContarEmbrulhar,  // counted with its own class, then raised as the engine's failure with the prefix
  Passar,           // raised unchanged, not counted
};

// The engine's steps before the call.
enum : unsigned {
  kPassoSVCRS = 1,        // the component in SVC-RS mode
  kPassoNacional = 2,     // the national environment's servers ("AN")
  kPassoSemChecagem = 4,  // the component without the web-service object's checks
  kPassoReforma = 8,      // the servers of the tax-reform event batches
};

// One engine operation handed to the events component: telemetry action, failure handling and text, the
// steps before the call.
struct TEncaminhamentoEventos {
  const char* Acao = nullptr;  // nullptr: the event has no such operation
  TFalhaEventos Falha = TFalhaEventos::Passar;
  const char* Prefixo = "";  // ends in ": "
  unsigned Passos = 0;
  const char* NomeFalha = nullptr;  // counted under the action unless given
};

// The engine's operations of an event: from its fields, from the signed XML (the fields' row when it has
// no action), building, signing and its recipient file.
struct TMotorEventoDef {
  TEncaminhamentoEventos Campos = {}, Xml = {}, Montar = {}, Assinar = {}, Destinatario = {};
  const TEncaminhamentoEventos& XmlOuCampos() const { return Xml.Acao ? Xml : Campos; }
};

struct TEventoDef {
  const char* Codigo = "";
  const char* Descricao = "";
  TOrigemOrgao Orgao = TOrigemOrgao::Argumento;
  const std::vector<TRegraEvento>* Regras = nullptr;
  void (*Corpo)(TkrvXmlWriter&, const TContextoEvento&) = nullptr;  // detEvento after descEvento; nullptr:
                                                                     // built by its own operation
  const char* MensagemFalha = nullptr;  // "%s": the caught message; nullptr: failures pass unchanged
  bool CodigoDoArgumento = false;       // the event code is the caller's aTpEvento (a family of codes)
  int TipoManifestacao = 0;             // the recipient's manifestation type (1 to 4); 0: none
  TEnvioEventoDef Envio = {};
  TAssinaturaEventoDef Assinatura = {};
  TDestinatarioEventoDef Destinatario = {};
  TMotorEventoDef Motor = {};
};

// Every event, in one table.
const std::vector<TEventoDef>& Eventos();
// The row of an event code: nullptr for an unknown code; Evento raises for one (a code of this program).
const TEventoDef* AcharEvento(std::string_view aCodigo);
const TEventoDef& Evento(std::string_view aCodigo);
// The events the catalogue's builder checks and writes (the rows with a body and checks).
const std::vector<TEventoDef>& CatalogoEventos();

// A signer: its name, the code it sets first, and the events that use it (from the catalogue's rows).
struct TAssinanteDef {
  const char* Nome;
  const char* Codigo;
  TRegraCodigo Regra;
  std::vector<std::string> Eventos;
};
const std::vector<TAssinanteDef>& Assinantes();

// The signed-XML sends of the component and the engine: member and event, one line each.
#define KRV_EVENTOS_ENVIO_XML(X)                                                                             \
  X(EnviarCCe, kEventoCCe) X(EnviarComprovanteEntrega, kEventoComprovanteEntrega)                           \
  X(CancelarComprovanteEntrega, kEventoCancelamentoComprovanteEntrega)                                      \
  X(EnviarInsucessoEntrega, kEventoInsucessoEntrega)                                                        \
  X(CancelarInsucessoEntrega, kEventoCancelamentoInsucessoEntrega)                                          \
  X(EnviarAtorInteressado, kEventoAtorInteressado) X(EnviarConciliacaoFinanceira, kEventoConciliacaoFinanceira) \
  X(CancelarConciliacaoFinanceira, kEventoCancelamentoConciliacaoFinanceira)                                \
  X(EnviarPedidoProrrogacao, kEventoPedidoProrrogacaoICMS)                                                  \
  X(EnviarCancelamentoDeEvento, kEventoCancelamentoDeEvento)                                                \
  X(EnviarApropriacaoCreditoPresumido, kEventoCreditoPresumido) X(EnviarConsumoPessoal, kEventoConsumoPessoal) \
  X(EnviarPerecimentoTransporte, kEventoPerecimentoTransporte) X(EnviarAceiteDebito, kEventoAceiteDebito)   \
  X(EnviarImobilizacaoItem, kEventoImobilizacaoItem)                                                        \
  X(EnviarApropriacaoCreditoCombustivel, kEventoCreditoCombustivel)                                         \
  X(EnviarApropriacaoCredito, kEventoApropriacaoCredito) X(EnviarEfetivoPagamento, kEventoEfetivoPagamento) \
  X(EnviarOcorrenciaPercaTransporteFornecedor, kEventoPerecimentoFornecedor)                                \
  X(EnviarFornecimentoNaoRealizado, kEventoFornecimentoNaoRealizado)                                        \
  X(EnviarAtualizacaoDataEntrega, kEventoAtualizacaoDataEntrega)                                            \
  X(EnviarManifestacaoTransferenciaIBS, kEventoTransferenciaIBS)                                            \
  X(EnviarManifestacaoTransferenciaCBS, kEventoTransferenciaCBS)

// The component's recipient-file members: member and event.
#define KRV_EVENTOS_DESTINATARIO(X)                                                                          \
  X(GerarXMLCCeDestinatario, kEventoCCe) X(GerarXMLDestinatarioAceiteDebito, kEventoAceiteDebito)           \
  X(GerarXMLDestinatarioApropriacaoCredito, kEventoApropriacaoCredito)                                      \
  X(GerarXMLDestinatarioApropriacaoCreditoCombustivel, kEventoCreditoCombustivel)                           \
  X(GerarXMLDestinatarioApropriacaoCreditoPresumido, kEventoCreditoPresumido)                               \
  X(GerarXMLDestinatarioAtorInteressado, kEventoAtorInteressado)                                            \
  X(GerarXMLDestinatarioAtualizacaoDataEntrega, kEventoAtualizacaoDataEntrega)                              \
  X(GerarXMLDestinatarioCancelamentoComprovanteEntrega, kEventoCancelamentoComprovanteEntrega)              \
  X(GerarXMLDestinatarioCancelamentoInsucessoEntrega, kEventoCancelamentoInsucessoEntrega)                  \
  X(GerarXMLDestinatarioComprovanteEntrega, kEventoComprovanteEntrega)                                      \
  X(GerarXMLDestinatarioConciliacaoFinanceira, kEventoConciliacaoFinanceira)                                \
  X(GerarXMLDestinatarioConsumoPessoal, kEventoConsumoPessoal)                                              \
  X(GerarXMLDestinatarioEfetivoPagamento, kEventoEfetivoPagamento)                                          \
  X(GerarXMLDestinatarioFornecimentoNaoRealizado, kEventoFornecimentoNaoRealizado)                          \
  X(GerarXMLDestinatarioImobilizacaoItem, kEventoImobilizacaoItem)                                          \
  X(GerarXMLDestinatarioInsucessoEntrega, kEventoInsucessoEntrega)                                          \
  X(GerarXMLDestinatarioManifestacaoTransferenciaCredito, kEventoTransferenciaIBS)                          \
  X(GerarXMLDestinatarioPerecimentoPerca, kEventoPerecimentoFornecedor)                                     \
  X(GerarXMLDestinatarioPerecimentoTransporte, kEventoPerecimentoTransporte)                                \
  X(GerarXMLDestinatarioManifestacaoTransfCBS, kEventoTransferenciaCBS)                                     \
  X(GerarXMLEPECDestinatario, kEventoEPEC) X(GerarXMLManifestoDestinatario, kEventoConfirmacaoOperacao)     \
  X(GerarXMLDestinatarioCancelamentoConciliacaoFinanceira, kEventoCancelamentoConciliacaoFinanceira)        \
  X(GerarXMLDestinatarioCancelamentoDeEvento, kEventoCancelamentoDeEvento)

}  // namespace krv
