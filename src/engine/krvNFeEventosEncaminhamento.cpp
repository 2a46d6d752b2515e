// The engine's event operations: each is one row (telemetry action, failure handling and text, the
// component's mode and server, how the component is reached) and a call on the events component with
// the row's argument preparation. One frame runs every row.
#include <functional>
#include <string>
#include <string_view>

#include "common/krvNFeException.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

// What reaches the caller when a row fails, and what the telemetry counts.
enum class TFalhaEventos {
  EmbrulharContar,  // counted as the engine's failure with the prefix, then raised as the engine's
  Embrulhar,        // raised as the engine's failure with the prefix, not counted
  Contar,           // counted with its own class, then raised unchanged
  ContarEmbrulhar,  // counted with its own class, then raised as the engine's failure with the prefix
  Passar,           // raised unchanged, not counted
};

namespace {

// Steps before the call.
enum : unsigned {
  kSVCRS = 1,        // the component in SVC-RS mode
  kNacional = 2,     // the national environment's servers ("AN")
  kSemChecagem = 4,  // the component without the web-service object's checks
  kReforma = 8,      // the servers of the tax-reform event batches
};

}  // namespace

struct TEncaminhamentoEventos {
  const char* Acao;
  TFalhaEventos Falha;
  const char* Prefixo = "";  // ends in ": "
  unsigned Passos = 0;
  const char* NomeFalha = nullptr;  // counted under the action unless given
};

namespace {

using L = TEncaminhamentoEventos;
constexpr TFalhaEventos WR = TFalhaEventos::EmbrulharContar, W = TFalhaEventos::Embrulhar, R = TFalhaEventos::Contar,
                        P = TFalhaEventos::Passar;

const L kEnviarCCe{"EnviarCCe_param", WR, "Erro ao enviar CCe: "};
const L kEnviarCCeXml{"EnviarCCe_xml", WR, "Erro ao enviar CCe: ", 0, "EnviarCCe"};
const L kEnviarEPEC{"EnviarEPEC", WR, "Erro ao enviar EPEC: ", kNacional};
const L kManifestacao{"EnviarManifestacaoDestinatario", R, "", kNacional};
const L kCancelarNFe{"CancelarNFeEvento", R};
const L kPedidoProrrogacao{"EnviarPedidoProrrogacao", WR, "Erro ao enviar o Pedido de Prorrogação: "};
const L kCancelarPedido{"CancelarPedidoProrrogacao", WR, "Erro ao enviar o cancelamento do Pedido de Prorrogação: "};
const L kAtor{"EnviarAtorInteressado", WR, "Erro ao enviar o Ator Interessado: ", kNacional};
const L kAtorXml{"EnviarAtorInteressado_xml", WR, "Erro ao enviar o Ator Interessado: ", kNacional};
const L kComprovante{"EnviarComprovanteEntrega", WR, "Erro ao enviar o Comprovante Entrega: ", kNacional};
const L kComprovanteXml{"EnviarComprovanteEntrega_xml", WR, "Erro ao enviar o Comprovante Entrega: ", kNacional};
const L kCancComprovante{"CancelarComprovanteEntrega", WR, "Erro ao enviar o Cancelamento do Comprovante Entrega: ",
                         kNacional};
const L kCancComprovanteXml{"CancelarComprovanteEntrega_xml", WR,
                            "Erro ao enviar o Cancelamento do Comprovante Entrega: ", kNacional};
const L kInsucesso{"EnviarInsucessoEntrega", WR, "Erro ao enviar o Insucesso na Entrega: ", kSVCRS | kNacional};
const L kInsucessoXml{"EnviarInsucessoEntrega_xml", WR, "Erro ao enviar o Insucesso na Entrega: ",
                      kSVCRS | kNacional};
const L kCancInsucesso{"CancelarInsucessoEntrega", WR, "Erro ao enviar o Cancelamento do Insucesso na Entrega: ",
                       kSVCRS | kNacional};
const L kCancInsucessoXml{"CancelarInsucessoEntrega_xml", WR,
                          "Erro ao enviar o Cancelamento do Insucesso na Entrega: ", kSVCRS | kNacional};
const L kConciliacao{"EnviarConciliacaoFinanceira", WR, "Erro ao enviar a Conciliação Financeira: ",
                     kSVCRS | kNacional};
const L kConciliacaoXml{"EnviarConciliacaoFinanceira_xml", WR, "Erro ao enviar a Conciliação financeira: ",
                        kSVCRS | kNacional};
const L kCancConciliacao{"CancelarConciliacaoFinanceira", WR,
                         "Erro ao enviar o Cancelamento da Conciliação Financeira: ", kSVCRS | kNacional};
const L kCancConciliacaoXml{"CancelarConciliacaoFinanceira_xml", WR, "Erro ao cancelar a Conciliação financeira: ",
                            kSVCRS | kNacional};
const L kAtualizacaoData{"EnviarAtualizacaoDataEntrega", W,
                         "Erro ao enviar evento de Atualização de Data de Entrega: "};
const L kAtualizacaoDataXml{"EnviarAtualizacaoDataEntrega_xml", W,
                            "Erro ao enviar evento de Atualização de Data de Entrega com XML pronto: "};
const L kAceiteDebito{"EnviarAceiteDebito", W, "Erro ao enviar evento de Aceite de Débito: "};
const L kAceiteDebitoXml{"EnviarAceiteDebito_xml", W, "Erro ao enviar evento de Aceite de Débito com XML pronto: "};
const L kApropriacao{"EnviarApropriacaoCredito", WR, "Erro ao enviar o evento de Apropriação de Crédito: "};
const L kApropriacaoXml{"EnviarApropriacaoCredito_xml", WR,
                        "Erro ao enviar o evento de Apropriação de Crédito com XML pronto: "};
const L kCombustivel{"EnviarApropriacaoCreditoCombustivel", W, "Erro ao enviar evento de Crédito Combustível: "};
const L kCombustivelXml{"EnviarApropriacaoCreditoCombustivel_xml", W,
                        "Erro ao enviar evento de Crédito Combustível com XML pronto: "};
const L kPresumido{"EnviarApropriacaoCreditoPresumido", W, "Erro ao enviar evento de Crédito Presumido: "};
const L kPresumidoXml{"EnviarApropriacaoCreditoPresumido_xml", W,
                      "Erro ao enviar evento de Crédito Presumido com XML pronto: "};
const L kConsumo{"EnviarConsumoPessoal", WR, "Erro ao enviar o evento de Consumo Pessoal: ", kNacional};
const L kConsumoXml{"EnviarConsumoPessoal_xml", WR, "Erro ao enviar o evento de Consumo Pessoal com XML pronto: "};
const L kPagamento{"EnviarEfetivoPagamento", WR, "Erro ao enviar o evento de Efetivo Pagamento: "};
const L kPagamentoXml{"EnviarEfetivoPagamento_xml", WR,
                      "Erro ao enviar o evento de Efetivo Pagamento com XML pronto: "};
const L kImobilizacao{"EnviarImobilizacaoItem", WR, "Erro ao enviar o evento de Imobilização de Item: "};
const L kImobilizacaoXml{"EnviarImobilizacaoItem_xml", WR,
                         "Erro ao enviar o evento de Imobilização de Item com XML pronto: "};
const L kFornecimento{"EnviarFornecimentoNaoRealizado", W, "Erro ao enviar evento de Fornecimento Não Realizado: "};
const L kFornecimentoXml{"EnviarFornecimentoNaoRealizado_xml", W,
                         "Erro ao enviar evento de Fornecimento Não Realizado com XML pronto: "};
const L kPerecimento{"EnviarPerecimentoTransporte", W, "Erro ao enviar evento de Perecimento: "};
const L kPerecimentoXml{"EnviarPerecimentoTransporte_xml", W, "Erro ao enviar evento de Perecimento com XML pronto: "};
const L kPerca{"EnviarInformePerecimentoPerca", WR, "Erro ao enviar o evento de Perecimento ou Perca: ", kSemChecagem};
const L kPercaXml{"EnviarPerecimentoPerca_xml", WR,
                  "Erro ao enviar o evento de Informe Perecimento ou Perca com XML pronto: "};
const L kCancEvento{"EnviarCancelamentoDeEvento", WR, "Erro ao enviar o evento de Cancelamento de Evento: "};
const L kCancEventoXml{"EnviarCancelamentoDeEvento_xml", WR,
                       "Erro ao enviar o evento de Cancelamento de Evento com XML pronto: "};
const L kTransfIBS{"EnviarManifestacaoTransferenciaIBS", WR,
                   "Erro ao enviar o evento de Manifestação de Transferência de Crédito IBS: "};
const L kTransfIBSXml{"EnviarManifestacaoTransferenciaIBS_xml", WR,
                      "Erro ao enviar o evento de Manifestação de Transferência de Crédito IBS com XML pronto: "};
const L kTransfCBS{"EnviarManifestacaoTransferenciaCBS", WR,
                   "Erro ao enviar o evento de Manifestação de Transferência de Crédito CBS: "};
const L kTransfCBSXml{"EnviarManifestacaoTransferenciaCBS_xml", WR,
                      "Erro ao enviar o evento de Manifestação de Transferência de Crédito CBS com XML pronto: "};
const L kEventosDataSet{"EnviarEventoGenericoDataSet", TFalhaEventos::ContarEmbrulhar,
                        "Erro ao enviar evento genérico DataSet: ", kReforma};
const L kEventosTX2{"EnviarEventoGenericoTX2", TFalhaEventos::ContarEmbrulhar, "Erro ao enviar evento genérico TX2: ",
                    kReforma};
const L kMontarCCe{"MontarXmlCCe", R, "", kSemChecagem};
const L kMontarEPEC{"MontarEPEC", R, "", kSemChecagem};
const L kAssinarCCe{"AssinarCCe", R, "", kSemChecagem};
const L kAssinarEPEC{"AssinarEPEC", R};

// The recipient files: the engine's member, the component's, the telemetry action and the failure handling.
struct TXmlDestinatarioEvento {
  std::string_view Membro;
  const char* MembroEventos;
  L Linha;
};

const TXmlDestinatarioEvento kXmlDestinatario[] = {
    {"GerarXMLCCeDestinatario", "GerarXMLCCeDestinatario", {"GerarXMLCCeDestinatario", R, "", kSemChecagem}},
    {"GerarXMLEPECDestinatario", "GerarXMLEPECDestinatario", {"GerarXMLEPECDestinatario", R, "", kSemChecagem}},
    {"GerarXMLManifestoDestinatario", "GerarXMLManifestoDestinatario",
     {"GerarXMLManifestoDestinatario", R, "", kSemChecagem}},
    {"GerarXMLAtorInteressadoDestinatario", "GerarXMLDestinatarioAtorInteressado",
     {"GerarXMLAtorInteressadoDestinatario", R, "", kSemChecagem}},
    {"GerarXMLComprovanteEntregaDestinatario", "GerarXMLDestinatarioComprovanteEntrega",
     {"GerarXMLComprovanteEntregaDestinatario", R, "", kSemChecagem}},
    {"GerarXMLCancelamentoComprovanteEntregaDestinatario", "GerarXMLDestinatarioCancelamentoComprovanteEntrega",
     {"GerarXMLCancelamentoComprovanteEntregaDestinatario", R, "", kSemChecagem}},
    {"GerarXMLInsucessoEntregaDestinatario", "GerarXMLDestinatarioInsucessoEntrega",
     {"GerarXMLInsucessoEntregaDestinatario", R, "", kSemChecagem}},
    {"GerarXMLCancelamentoInsucessoEntregaDestinatario", "GerarXMLDestinatarioCancelamentoInsucessoEntrega",
     {"GerarXMLCancelamentoInsucessoEntregaDestinatario", R, "", kSemChecagem}},
    {"GerarXMLConciliacaoFinanceiraDestinatario", "GerarXMLDestinatarioConciliacaoFinanceira",
     {"GerarXMLConciliacaoFinanceiraDestinatario", R, "", kSemChecagem}},
    {"GerarXMLCancelamentoConciliacaoFinanceiraDestinatario", "GerarXMLDestinatarioCancelamentoConciliacaoFinanceira",
     {"GerarXMLCancelamentoConciliacaoFinanceiraDestinatario", R, "", kSemChecagem}},
    {"GerarXMLApropriacaoCreditoDestinatario", "GerarXMLDestinatarioApropriacaoCredito",
     {"GerarXMLApropriacaoCreditoDestinatario", R, "", kSemChecagem}},
    {"GerarXMLDestinatarioAceiteDebito", "GerarXMLDestinatarioAceiteDebito",
     {"GerarXMLDestinatarioAceiteDebito", P, "", kSemChecagem}},
    {"GerarXMLDestinatarioApropriacaoCreditoCombustivel", "GerarXMLDestinatarioApropriacaoCreditoCombustivel",
     {"GerarXMLDestinatarioApropriacaoCreditoCombustivel", P, "", kSemChecagem}},
    {"GerarXMLDestinatarioApropriacaoCreditoPresumido", "GerarXMLDestinatarioApropriacaoCreditoPresumido",
     {"GerarXMLDestinatarioApropriacaoCreditoPresumido", P, "", kSemChecagem}},
    {"GerarXMLDestinatarioAtualizacaoDataEntrega", "GerarXMLDestinatarioAtualizacaoDataEntrega",
     {"GerarXMLDestinatarioAtualizacaoDataEntrega", P, "", kSemChecagem}},
    {"GerarXMLDestinatarioCancelamentoDeEvento", "GerarXMLDestinatarioCancelamentoDeEvento",
     {"GerarXMLDestinatarioCancelamentoDeEvento", R, "", kSemChecagem}},
    {"GerarXMLDestinatarioConsumoPessoal", "GerarXMLDestinatarioConsumoPessoal",
     {"GerarXMLDestinatarioConsumoPessoal", R, "", kSemChecagem}},
    {"GerarXMLDestinatarioEfetivoPagamento", "GerarXMLDestinatarioEfetivoPagamento",
     {"GerarXMLDestinatarioEfetivoPagamento", R, "", kSemChecagem}},
    {"GerarXMLDestinatarioFornecimentoNaoRealizado", "GerarXMLDestinatarioFornecimentoNaoRealizado",
     {"GerarXMLDestinatarioFornecimentoNaoRealizado", P, "", kSemChecagem}},
    {"GerarXMLDestinatarioImobilizacaoItem", "GerarXMLDestinatarioImobilizacaoItem",
     {"GerarXMLDestinatarioImobilizacaoItem", R, "", kSemChecagem}},
    {"GerarXMLDestinatarioManifestacaoTransfCBS", "GerarXMLDestinatarioManifestacaoTransfCBS",
     {"GerarXMLDestinatarioManifestacaoTransfCBS", R, "", kSemChecagem}},
    {"GerarXMLDestinatarioPerecimentoPerca", "GerarXMLDestinatarioPerecimentoPerca",
     {"GerarXMLInformePerecimentoDestinatario", R, "", kSemChecagem}},
    {"GerarXMLDestinatarioPerecimentoTransporte", "GerarXMLDestinatarioPerecimentoTransporte",
     {"GerarXMLDestinatarioPerecimentoTransporte", P, "", kSemChecagem}},
};

}  // namespace

std::string TkrvNFe::EncaminharEventos(const TEncaminhamentoEventos& aLinha,
                                       const std::function<std::string(TkrvNFeEventos&)>& aChamada) {
  RegistrarAcaoTelemetria(aLinha.Acao);
  const std::string_view nomeFalha = aLinha.NomeFalha ? aLinha.NomeFalha : aLinha.Acao;
  auto embrulhar = [&](const std::string& aMensagem) {
    return EkrvNFeException(aLinha.Prefixo + aMensagem, DiretorioLogErro());
  };
  try {
    // The push sets UF, UFWS and the mode again: the row's steps last for this call only.
    ConfigurarEventos();
    TkrvNFeEventos& eventos = EventosSemChecagem();
    if (aLinha.Passos & kSVCRS) eventos.SetModoOperacao(moSVCRS);
    if (aLinha.Passos & kNacional) eventos.ConfigurarWsNacional();
    if (aLinha.Passos & kReforma) eventos.ConfigurarWsEventosReforma();
    return aChamada((aLinha.Passos & kSemChecagem) ? eventos : ObterEventos());
  } catch (const std::exception& e) {
    const rtl::Exception* rtlFalha = dynamic_cast<const rtl::Exception*>(&e);
    const std::string mensagem = rtlFalha ? rtlFalha->Message() : e.what();
    const char* classe = rtlFalha ? rtlFalha->ClassName() : "Exception";
    switch (aLinha.Falha) {
      case TFalhaEventos::EmbrulharContar:
        RegistrarExcecaoTelemetria(nomeFalha, "EkrvNFeException", aLinha.Prefixo + mensagem);
        throw embrulhar(mensagem);
      case TFalhaEventos::Embrulhar:
        throw embrulhar(mensagem);
      case TFalhaEventos::Contar:
        RegistrarExcecaoTelemetria(nomeFalha, classe, mensagem);
        throw;
      case TFalhaEventos::ContarEmbrulhar:
        RegistrarExcecaoTelemetria(nomeFalha, classe, mensagem);
        throw embrulhar(mensagem);
      case TFalhaEventos::Passar:
        throw;
    }
    throw;
  }
}

std::string TkrvNFe::EncaminharXmlDestinatario(std::string_view aMembro, const std::string& aIDEvento,
                                               const std::string& aLogEvento, const std::string& aLogRetEvento,
                                               const std::string& aSalvarComo) {
  for (const TXmlDestinatarioEvento& d : kXmlDestinatario) {
    if (d.Membro != aMembro) continue;
    return EncaminharEventos(d.Linha, [&](TkrvNFeEventos& e) {
      const std::string xml = e.GerarXMLDestinatarioDe(d.MembroEventos, aIDEvento, aLogEvento, aLogRetEvento,
                                                       aSalvarComo);
      return aMembro == "GerarXMLEPECDestinatario" ? TkrvTarnUtils::RemoveBOM(xml) : xml;
    });
  }
  throw EkrvNFeException("Arquivo de destinatário de evento desconhecido: " + std::string(aMembro),
                         DiretorioLogErro());
}

#define KRV_XML_DESTINATARIO_EVENTO(Nome)                                                                 \
  std::string TkrvNFe::Nome(const std::string& aIDEvento, const std::string& aLogEvento,                  \
                            const std::string& aLogRetEvento, const std::string& aSalvarComo) {           \
    return EncaminharXmlDestinatario(#Nome, aIDEvento, aLogEvento, aLogRetEvento, aSalvarComo);           \
  }
KRV_XML_DESTINATARIO_EVENTOS(KRV_XML_DESTINATARIO_EVENTO)
#undef KRV_XML_DESTINATARIO_EVENTO

// ---- Sends and cancellations ----

std::string TkrvNFe::EnviarCCe(const std::string& aNotaID, const std::string& aTextoCorrecao,
                               const std::string& aDataHoraEvento, const std::string& aOrgao,
                               const std::string& aIdLote, int aSequenciaEvento, const std::string& aFusoHorario) {
  return EncaminharEventos(kEnviarCCe, [&](TkrvNFeEventos& e) {
    const std::string texto = ObterUtils().DynamicRemoveAccents(aTextoCorrecao, CaracteresRemoverAcentos());
    return e.EnviarCCe(aNotaID, texto, aDataHoraEvento, aOrgao, aIdLote, aSequenciaEvento, aFusoHorario);
  });
}

std::string TkrvNFe::EnviarCCe(const std::string& aIdLote, const std::string& aXmlCCe) {
  return EncaminharEventos(kEnviarCCeXml, [&](TkrvNFeEventos& e) { return e.EnviarCCe(aIdLote, aXmlCCe); });
}

std::string TkrvNFe::EnviarEPEC(const std::string& aXMLEpecAssinado) {
  return EncaminharEventos(kEnviarEPEC, [&](TkrvNFeEventos& e) { return e.EnviarEPEC(aXMLEpecAssinado); });
}

std::string TkrvNFe::EnviarManifestacaoDestinatario(int aTpEvento, const std::string& aNotaID,
                                                    const std::string& aCNPJCPF, const std::string& aJustificativa,
                                                    const std::string& aDataHoraEvento, int aSequenciaEvento,
                                                    const std::string& aFusoHorario, const std::string&) {
  return EncaminharEventos(kManifestacao, [&](TkrvNFeEventos& e) {
    const std::string justificativa =
        TkrvTarnUtils::Escape(ObterUtils().DynamicRemoveAccents(aJustificativa, CaracteresRemoverAcentos()));
    return e.ManifestacaoDestinatario(aTpEvento, aNotaID, aCNPJCPF, justificativa, aDataHoraEvento, aFusoHorario,
                                      aSequenciaEvento);
  });
}

std::string TkrvNFe::CancelarNFeEvento(const std::string& aNotaID, const std::string& aNumProtocolo,
                                       const std::string& aJustificativa, const std::string& aDataHoraEvento,
                                       int aSequenciaEvento, const std::string& aFusoHorario,
                                       const std::string& aIdLote) {
  return EncaminharEventos(kCancelarNFe, [&](TkrvNFeEventos& e) {
    const std::string justificativa =
        TkrvTarnUtils::Escape(ObterUtils().DynamicRemoveAccents(aJustificativa, CaracteresRemoverAcentos()));
    return e.CancelarNFeEvento(aIdLote, aNotaID, aNumProtocolo, justificativa, aDataHoraEvento, aSequenciaEvento,
                               aFusoHorario);
  });
}

std::string TkrvNFe::EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                             const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                             const std::string& aOrgao, TTipoPedidoProrrogacao aTpEvento,
                                             int aSequenciaEvento, const std::string& aFusoHorario) {
  return EncaminharEventos(kPedidoProrrogacao, [&](TkrvNFeEventos& e) {
    std::string resposta = e.EnviarPedidoProrrogacao(aIdLote, aChaveNFe, aNumProtocolo, aDataHoraEvento, aOrgao,
                                                     TipoPedidoProrrogacaoParaTexto(aTpEvento), aSequenciaEvento,
                                                     aFusoHorario);
    e.ItensQuantidade()->LimparLista();
    return resposta;
  });
}

std::string TkrvNFe::EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aXmlPedProrrogacao) {
  return EncaminharEventos(kPedidoProrrogacao,
                           [&](TkrvNFeEventos& e) { return e.EnviarPedidoProrrogacao(aIdLote, aXmlPedProrrogacao); });
}

std::string TkrvNFe::CancelarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                               const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                               TTipoCancelamentoPedidoProrrogacao aTpEvento, int aSequenciaEvento,
                                               const std::string& aFusoHorario) {
  return EncaminharEventos(kCancelarPedido, [&](TkrvNFeEventos& e) {
    return e.CancelarPedidoProrrogacao(aIdLote, aChaveNFe, aNumProtocolo, aDataHoraEvento,
                                       TipoCancelamentoPedidoProrrogacaoParaTexto(aTpEvento), aSequenciaEvento,
                                       aFusoHorario);
  });
}

std::string TkrvNFe::EnviarAtorInteressado(const std::string& aChaveNFe, const std::string& aOrgao,
                                           const std::string& aDataHoraEvento, const std::string& aIdLote,
                                           const std::string& aOrgaoAutor, const std::string& aCnpjCpfAutorizado,
                                           const std::string& aVersaoAplicativo, int aSequenciaEvento, int aTpAutor,
                                           int aTpAutorizacao, const std::string& aFusoHorario) {
  return EncaminharEventos(kAtor, [&](TkrvNFeEventos& e) {
    return e.EnviarAtorInteressado(aChaveNFe, aOrgao, aDataHoraEvento, aIdLote, aOrgaoAutor, aCnpjCpfAutorizado,
                                   TipoAtorInteressadoParaTexto(aTpAutor),
                                   TipoAutorizacaoAtorInteressadoParaTexto(aTpAutorizacao), aVersaoAplicativo,
                                   aSequenciaEvento, aFusoHorario);
  });
}

std::string TkrvNFe::EnviarAtorInteressado(const std::string& aIdLote, const std::string& aXmlAtorInteressado) {
  return EncaminharEventos(kAtorXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarAtorInteressado(aIdLote, aXmlAtorInteressado); });
}

std::string TkrvNFe::EnviarComprovanteEntrega(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraEntrega,
    const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aNumDocIdent,
    const std::string& aNomeAssinanteComp, const std::string& aLatitude, const std::string& aLongitude,
    const std::string& aPathImagemEntrega, int aSequenciaEvento, int aTpAutor) {
  return EncaminharEventos(kComprovante, [&](TkrvNFeEventos& e) {
    return e.EnviarComprovanteEntrega(aChaveNFe, aOrgao, aDataHoraEvento, aIdLote, aOrgaoAutor, aDataHoraEntrega,
                                      aVersaoAplicativo, TipoAtorComprovanteEntregaParaTexto(aTpAutor), aFusoHorario,
                                      aNumDocIdent, aNomeAssinanteComp, aLatitude, aLongitude, aPathImagemEntrega,
                                      aSequenciaEvento);
  });
}

std::string TkrvNFe::EnviarComprovanteEntrega(const std::string& aIdLote, const std::string& aXmlComprovanteEntrega) {
  return EncaminharEventos(kComprovanteXml, [&](TkrvNFeEventos& e) {
    return e.EnviarComprovanteEntrega(aIdLote, aXmlComprovanteEntrega);
  });
}

std::string TkrvNFe::CancelarComprovanteEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                const std::string& aNumProtocoloEvento, const std::string& aOrgao,
                                                const std::string& aOrgaoAutor, const std::string& aVersaoAplicativo,
                                                const std::string& aDataHoraEvento, const std::string& aFusoHorario,
                                                int aSequenciaEvento, int aTpAutor) {
  return EncaminharEventos(kCancComprovante, [&](TkrvNFeEventos& e) {
    return e.CancelarComprovanteEntrega(aIdLote, aChaveNFe, aNumProtocoloEvento, aOrgao, aDataHoraEvento,
                                        aOrgaoAutor, aVersaoAplicativo, TipoAtorComprovanteEntregaParaTexto(aTpAutor),
                                        aFusoHorario, aSequenciaEvento);
  });
}

std::string TkrvNFe::CancelarComprovanteEntrega(const std::string& aIdLote,
                                                const std::string& aXmlCancelamentoComprovanteEntrega) {
  return EncaminharEventos(kCancComprovanteXml, [&](TkrvNFeEventos& e) {
    return e.CancelarComprovanteEntrega(aIdLote, aXmlCancelamentoComprovanteEntrega);
  });
}

std::string TkrvNFe::EnviarInsucessoEntrega(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraTentativaEntrega,
    const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aNumTentativa,
    const std::string& aLatitude, const std::string& aLongitude, const std::string& aPathImagemTentativaEntrega,
    const std::string& aJustMotivo, int aSequenciaEvento, int aTpMotivo) {
  return EncaminharEventos(kInsucesso, [&](TkrvNFeEventos& e) {
    return e.EnviarInsucessoEntrega(aChaveNFe, aOrgao, aDataHoraEvento, aIdLote, aOrgaoAutor,
                                    aDataHoraTentativaEntrega, aVersaoAplicativo, aFusoHorario, aNumTentativa,
                                    aLatitude, aLongitude, aPathImagemTentativaEntrega,
                                    TipoInsucessoEntregaParaTexto(aTpMotivo), aJustMotivo, aSequenciaEvento);
  });
}

std::string TkrvNFe::EnviarInsucessoEntrega(const std::string& aIdLote, const std::string& aXmlInsucessoEntrega) {
  return EncaminharEventos(kInsucessoXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarInsucessoEntrega(aIdLote, aXmlInsucessoEntrega); });
}

std::string TkrvNFe::CancelarInsucessoEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                              const std::string& aNumProtocoloEvento, const std::string& aOrgao,
                                              const std::string& aOrgaoAutor, const std::string& aVersaoAplicativo,
                                              const std::string& aDataHoraEvento, const std::string& aFusoHorario,
                                              int aSequenciaEvento) {
  return EncaminharEventos(kCancInsucesso, [&](TkrvNFeEventos& e) {
    return e.CancelarInsucessoEntrega(aIdLote, aChaveNFe, aNumProtocoloEvento, aOrgao, aOrgaoAutor,
                                      aVersaoAplicativo, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  });
}

std::string TkrvNFe::CancelarInsucessoEntrega(const std::string& aIdLote,
                                              const std::string& aXmlCancelamentoInsucessoEntrega) {
  return EncaminharEventos(kCancInsucessoXml, [&](TkrvNFeEventos& e) {
    return e.CancelarInsucessoEntrega(aIdLote, aXmlCancelamentoInsucessoEntrega);
  });
}

std::string TkrvNFe::EnviarConciliacaoFinanceira(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aVersaoAplicativo,
    const std::string& aDataHoraEvento, const std::string& aIdLote, const std::string& aFusoHorario,
    int aSequenciaEvento, const std::string& aIndicadorPagamento, const std::string& aTipoPagamento,
    const std::string& aDescricaoPagamento, const std::string& aValorPagamento, const std::string& aDataPagamento,
    const std::string& aCNPJPagamento, const std::string& aUFPagamento, const std::string& aCNPJInstituicaoFinanceira,
    const std::string& aBandeira, const std::string& aNumeroAutorizacao, const std::string& aCNPJRecebedor,
    const std::string& aUFRecebedor) {
  return EncaminharEventos(kConciliacao, [&](TkrvNFeEventos& e) {
    return e.EnviarConciliacaoFinanceira(aChaveNFe, aOrgao, aVersaoAplicativo, aDataHoraEvento, aIdLote,
                                         aFusoHorario, aSequenciaEvento, aIndicadorPagamento, aTipoPagamento,
                                         aDescricaoPagamento, aValorPagamento, aDataPagamento, aCNPJPagamento,
                                         aUFPagamento, aCNPJInstituicaoFinanceira, aBandeira, aNumeroAutorizacao,
                                         aCNPJRecebedor, aUFRecebedor);
  });
}

std::string TkrvNFe::EnviarConciliacaoFinanceira(const std::string& aIdLote,
                                                 const std::string& aXmlConciliacaoFinanceira) {
  return EncaminharEventos(kConciliacaoXml, [&](TkrvNFeEventos& e) {
    return e.EnviarConciliacaoFinanceira(aIdLote, aXmlConciliacaoFinanceira);
  });
}

std::string TkrvNFe::CancelarConciliacaoFinanceira(const std::string& aChaveNFe, const std::string& aOrgao,
                                                   const std::string& aVersaoAplicativo,
                                                   const std::string& aDataHoraEvento, const std::string& aIdLote,
                                                   const std::string& aFusoHorario, int aSequenciaEvento,
                                                   const std::string& aNumProtocoloEvento) {
  return EncaminharEventos(kCancConciliacao, [&](TkrvNFeEventos& e) {
    return e.CancelarConciliacaoFinanceira(aChaveNFe, aOrgao, aVersaoAplicativo, aDataHoraEvento, aIdLote,
                                           aFusoHorario, aSequenciaEvento, aNumProtocoloEvento);
  });
}

std::string TkrvNFe::CancelarConciliacaoFinanceira(const std::string& aIdLote,
                                                   const std::string& aXmlConciliacaoFinanceira) {
  return EncaminharEventos(kCancConciliacaoXml, [&](TkrvNFeEventos& e) {
    return e.CancelarConciliacaoFinanceira(aIdLote, aXmlConciliacaoFinanceira);
  });
}

std::string TkrvNFe::EnviarAtualizacaoDataEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                  const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                  const std::string& aVersaoAplicativo,
                                                  const std::string& aFusoHorario, const std::string& aDPrevEntrega,
                                                  int aSequenciaEvento) {
  return EncaminharEventos(kAtualizacaoData, [&](TkrvNFeEventos& e) {
    return e.EnviarAtualizacaoDataEntrega(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,
                                          aFusoHorario, aDPrevEntrega, aSequenciaEvento);
  });
}

std::string TkrvNFe::EnviarAtualizacaoDataEntrega(const std::string& aIdLote, const std::string& aXml) {
  return EncaminharEventos(kAtualizacaoDataXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarAtualizacaoDataEntrega(aIdLote, aXml); });
}

std::string TkrvNFe::EnviarAceiteDebito(const std::string& aIdLote, const std::string& aChaveNFe,
                                        const std::string& aOrgao, const std::string& aDataHoraEvento,
                                        const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                        int aSequenciaEvento, const std::string& aIndAceitacao) {
  return EncaminharEventos(kAceiteDebito, [&](TkrvNFeEventos& e) {
    return e.EnviarAceiteDebito(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario,
                                aSequenciaEvento, aIndAceitacao);
  });
}

std::string TkrvNFe::EnviarAceiteDebito(const std::string& aIdLote, const std::string& aXml) {
  return EncaminharEventos(kAceiteDebitoXml, [&](TkrvNFeEventos& e) { return e.EnviarAceiteDebito(aIdLote, aXml); });
}

std::string TkrvNFe::EnviarApropriacaoCredito(const std::string& aIdLote, const std::string& aChaveNFe,
                                              const std::string& aOrgao, const std::string& aDataHoraEvento,
                                              const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                              int aSequenciaEvento, const TkrvCreditoItensArray& aCreditoItens) {
  return EncaminharEventos(kApropriacao, [&](TkrvNFeEventos& e) {
    return e.EnviarApropriacaoCredito(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario,
                                      aSequenciaEvento, aCreditoItens);
  });
}

std::string TkrvNFe::EnviarApropriacaoCredito(const std::string& aIdLote, const std::string& aXmlApropriacaoCredito) {
  return EncaminharEventos(kApropriacaoXml, [&](TkrvNFeEventos& e) {
    return e.EnviarApropriacaoCredito(aIdLote, aXmlApropriacaoCredito);
  });
}

std::string TkrvNFe::EnviarApropriacaoCreditoCombustivel(const std::string& aIdLote, const std::string& aChaveNFe,
                                                         const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                         const std::string& aVersaoAplicativo,
                                                         const std::string& aFusoHorario, int aSequenciaEvento,
                                                         const TkrvCreditoCombustivelItensArray& aItens) {
  return EncaminharEventos(kCombustivel, [&](TkrvNFeEventos& e) {
    return e.EnviarApropriacaoCreditoCombustivel(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,
                                                 aFusoHorario, aSequenciaEvento, aItens);
  });
}

std::string TkrvNFe::EnviarApropriacaoCreditoCombustivel(const std::string& aIdLote, const std::string& aXml) {
  return EncaminharEventos(kCombustivelXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarApropriacaoCreditoCombustivel(aIdLote, aXml); });
}

std::string TkrvNFe::EnviarApropriacaoCreditoPresumido(const std::string& aIdLote, const std::string& aChaveNFe,
                                                       const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                       const std::string& aVersaoAplicativo,
                                                       const std::string& aFusoHorario, int aSequenciaEvento,
                                                       const TkrvCreditoPresumidoItensArray& aItens) {
  return EncaminharEventos(kPresumido, [&](TkrvNFeEventos& e) {
    return e.EnviarApropriacaoCreditoPresumido(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,
                                               aFusoHorario, aSequenciaEvento, aItens);
  });
}

std::string TkrvNFe::EnviarApropriacaoCreditoPresumido(const std::string& aIdLote, const std::string& aXml) {
  return EncaminharEventos(kPresumidoXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarApropriacaoCreditoPresumido(aIdLote, aXml); });
}

std::string TkrvNFe::EnviarConsumoPessoal(const std::string& aIdLote, const std::string& aChaveNFe,
                                          const std::string& aOrgao, const std::string& aTpAutor,
                                          const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo,
                                          const std::string& aFusoHorario, int aSequenciaEvento,
                                          const TkrvConsumoPessoalItensArray& aConsumoItens) {
  return EncaminharEventos(kConsumo, [&](TkrvNFeEventos& e) {
    return e.EnviarConsumoPessoal(aIdLote, aChaveNFe, aOrgao, aTpAutor, aDataHoraEvento, aVersaoAplicativo,
                                  aFusoHorario, aSequenciaEvento, aConsumoItens);
  });
}

std::string TkrvNFe::EnviarConsumoPessoal(const std::string& aIdLote, const std::string& aXmlConsumo) {
  return EncaminharEventos(kConsumoXml, [&](TkrvNFeEventos& e) { return e.EnviarConsumoPessoal(aIdLote, aXmlConsumo); });
}

std::string TkrvNFe::EnviarEfetivoPagamento(const std::string& aIdLote, const std::string& aChaveNFe,
                                            const std::string& aOrgao, const std::string& aDataHoraEvento,
                                            const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                            int aSequenciaEvento) {
  return EncaminharEventos(kPagamento, [&](TkrvNFeEventos& e) {
    return e.EnviarEfetivoPagamento(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario,
                                    aSequenciaEvento);
  });
}

std::string TkrvNFe::EnviarEfetivoPagamento(const std::string& aIdLote, const std::string& aXmlPagamento) {
  return EncaminharEventos(kPagamentoXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarEfetivoPagamento(aIdLote, aXmlPagamento); });
}

std::string TkrvNFe::EnviarImobilizacaoItem(const std::string& aIdLote, const std::string& aChaveNFe,
                                            const std::string& aOrgao, const std::string& aDataHoraEvento,
                                            const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                            int aSequenciaEvento,
                                            const TkrvImobilizacaoItensArray& aImobilizacaoItens) {
  return EncaminharEventos(kImobilizacao, [&](TkrvNFeEventos& e) {
    return e.EnviarImobilizacaoItem(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario,
                                    aSequenciaEvento, aImobilizacaoItens);
  });
}

std::string TkrvNFe::EnviarImobilizacaoItem(const std::string& aIdLote, const std::string& aXmlImobilizacaoItem) {
  return EncaminharEventos(kImobilizacaoXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarImobilizacaoItem(aIdLote, aXmlImobilizacaoItem); });
}

std::string TkrvNFe::EnviarFornecimentoNaoRealizado(const std::string& aIdLote, const std::string& aChaveNFe,
                                                    const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                    const std::string& aVersaoAplicativo,
                                                    const std::string& aFusoHorario, int aSequenciaEvento,
                                                    const TkrvFornecimentoNaoRealizadoItensArray& aItens) {
  return EncaminharEventos(kFornecimento, [&](TkrvNFeEventos& e) {
    return e.EnviarFornecimentoNaoRealizado(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,
                                            aFusoHorario, aSequenciaEvento, aItens);
  });
}

std::string TkrvNFe::EnviarFornecimentoNaoRealizado(const std::string& aIdLote, const std::string& aXml) {
  return EncaminharEventos(kFornecimentoXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarFornecimentoNaoRealizado(aIdLote, aXml); });
}

std::string TkrvNFe::EnviarPerecimentoTransporte(const std::string& aIdLote, const std::string& aChaveNFe,
                                                 const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                 const std::string& aVersaoAplicativo,
                                                 const std::string& aFusoHorario, int aSequenciaEvento,
                                                 const TkrvPerecimentoTransporteItensArray& aItens) {
  return EncaminharEventos(kPerecimento, [&](TkrvNFeEventos& e) {
    return e.EnviarPerecimentoTransporte(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,
                                         aFusoHorario, aSequenciaEvento, aItens);
  });
}

std::string TkrvNFe::EnviarPerecimentoTransporte(const std::string& aIdLote, const std::string& aXml) {
  return EncaminharEventos(kPerecimentoXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarPerecimentoTransporte(aIdLote, aXml); });
}

std::string TkrvNFe::EnviarOcorrenciaPercaTransporteFornecedor(
    const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aTpAutor,
    const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
    int aSequenciaEvento, const TkrvPerecidoItemArray& aItensPerecimento) {
  return EncaminharEventos(kPerca, [&](TkrvNFeEventos& e) {
    return e.EnviarOcorrenciaPercaTransporteFornecedor(aIdLote, aChaveNFe, aOrgao, aTpAutor, aDataHoraEvento,
                                                       aVersaoAplicativo, aFusoHorario, aSequenciaEvento,
                                                       aItensPerecimento);
  });
}

std::string TkrvNFe::EnviarOcorrenciaPercaTransporteFornecedor(const std::string& aIdLote,
                                                               const std::string& aXmlPerecimentoPerca) {
  return EncaminharEventos(kPercaXml, [&](TkrvNFeEventos& e) {
    return e.EnviarOcorrenciaPercaTransporteFornecedor(aIdLote, aXmlPerecimentoPerca);
  });
}

std::string TkrvNFe::EnviarCancelamentoDeEvento(const std::string& aIdLote, const std::string& aChaveNFe,
                                                const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                                const std::string& aTpEventoAut, const std::string& aNProtEvento,
                                                int aSequenciaEvento) {
  return EncaminharEventos(kCancEvento, [&](TkrvNFeEventos& e) {
    return e.EnviarCancelamentoDeEvento(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario,
                                        aTpEventoAut, aNProtEvento, aSequenciaEvento);
  });
}

std::string TkrvNFe::EnviarCancelamentoDeEvento(const std::string& aIdLote, const std::string& aXmlCancelamento) {
  return EncaminharEventos(kCancEventoXml,
                           [&](TkrvNFeEventos& e) { return e.EnviarCancelamentoDeEvento(aIdLote, aXmlCancelamento); });
}

std::string TkrvNFe::EnviarManifestacaoTransferenciaIBS(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aTpAutor,
    const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aIndAceite,
    int aSequenciaEvento) {
  return EncaminharEventos(kTransfIBS, [&](TkrvNFeEventos& e) {
    return e.EnviarManifestacaoTransferenciaIBS(aChaveNFe, aOrgao, aDataHoraEvento, aIdLote, aOrgaoAutor, aTpAutor,
                                                aVersaoAplicativo, aFusoHorario, aIndAceite, aSequenciaEvento);
  });
}

std::string TkrvNFe::EnviarManifestacaoTransferenciaIBS(const std::string& aIdLote,
                                                        const std::string& aXmlManifestacao) {
  return EncaminharEventos(kTransfIBSXml, [&](TkrvNFeEventos& e) {
    return e.EnviarManifestacaoTransferenciaIBS(aIdLote, aXmlManifestacao);
  });
}

std::string TkrvNFe::EnviarManifestacaoTransferenciaCBS(const std::string& aIdLote, const std::string& aChaveNFe,
                                                        const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                        const std::string& aVersaoAplicativo,
                                                        const std::string& aFusoHorario, int aSequenciaEvento,
                                                        const std::string& aIndAceitacao) {
  return EncaminharEventos(kTransfCBS, [&](TkrvNFeEventos& e) {
    return e.EnviarManifestacaoTransferenciaCBS(aIdLote, aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,
                                                aFusoHorario, aSequenciaEvento, aIndAceitacao);
  });
}

std::string TkrvNFe::EnviarManifestacaoTransferenciaCBS(const std::string& aIdLote,
                                                        const std::string& aXmlManifestacao) {
  return EncaminharEventos(kTransfCBSXml, [&](TkrvNFeEventos& e) {
    return e.EnviarManifestacaoTransferenciaCBS(aIdLote, aXmlManifestacao);
  });
}

// ---- Generic event batches ----

std::string TkrvNFe::EnviarEventosDataSet(TkrvDataSet* aDataSet) {
  return EncaminharEventos(kEventosDataSet, [&](TkrvNFeEventos& e) { return e.EnviarEventosDataSet(aDataSet); });
}

std::string TkrvNFe::EnviarEventosTX2(const std::string& aEventoTX2) {
  return EncaminharEventos(kEventosTX2, [&](TkrvNFeEventos& e) { return e.EnviarEventosTX2(aEventoTX2); });
}

// ---- The CC-e Id, and the retired queries ----

std::string TkrvNFe::GerarIdCCe(const std::string& aChaveNFe, int aSeqEvento) {
  return ExecutarOperacao("GerarIdCCe", [&] {
    if (aChaveNFe.size() != 44)
      throw EkrvNFeGerarIdCCeException("Chave inválida para Gerar ID da CCe.", DiretorioLogErro());
    if (aSeqEvento <= 0)
      throw EkrvNFeGerarIdCCeException("Sequência Evento inválida para Gerar ID da CCe.", DiretorioLogErro());
    const std::string sequencia = std::to_string(aSeqEvento);
    return "ID110110" + aChaveNFe + (aSeqEvento < 10 ? "0" : "") + sequencia;
  });
}

std::string TkrvNFe::ConsultarNFeDestinadas(int, int, const std::string&) {
  FalharObsoleto("ConsultarNFeDestinadas", "O método ConsultarNFeDestinadas está obsoleto. Utilize: ConsultarDistribuicaoDFe");
}

std::string TkrvNFe::DownloadNFe(const std::string&, const std::string&) {
  FalharObsoleto("DownloadNFe", "O método DownloadNFe está obsoleto. Utilize: ConsultarDistribuicaoDFeChave");
}

// ---- Building and signing ----

std::string TkrvNFe::MontarXmlCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                  const std::string& aDataHoraEvento, const std::string& aOrgao, int aSequenciaEvento,
                                  const std::string& aFusoHorario) {
  return EncaminharEventos(kMontarCCe, [&](TkrvNFeEventos& e) {
    return e.MontarXmlCCe(aChaveNFe, aTextoCorrecao, aDataHoraEvento, aOrgao, aSequenciaEvento, aFusoHorario);
  });
}

std::string TkrvNFe::MontarEPEC(const std::string& aIdLote, const std::string& aXmlEnvio, const std::string& aDHEvento,
                                const std::string& aFusoHorario) {
  return EncaminharEventos(kMontarEPEC, [&](TkrvNFeEventos& e) {
    return e.MontarXmlEPEC(aIdLote, aXmlEnvio, aDHEvento, aFusoHorario);
  });
}

std::string TkrvNFe::AssinarCCe(const std::string& aXmlCCe) {
  return EncaminharEventos(kAssinarCCe, [&](TkrvNFeEventos& e) { return e.AssinarCCe(aXmlCCe); });
}

std::string TkrvNFe::AssinarEPEC(const std::string& aXMLEpec) {
  return EncaminharEventos(kAssinarEPEC, [&](TkrvNFeEventos& e) { return e.AssinarEPEC(aXMLEpec); });
}

}  // namespace krv
