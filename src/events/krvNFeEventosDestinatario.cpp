// The recipient files of sent events on request: one row per member gives the message raised when the
// answer does not authorise the event and the distribution template; every member runs the same steps.
#include <string_view>

#include "common/krvNFeException.h"
#include "events/krvNFeEventos.h"

namespace krv {

namespace {

struct TDestinatarioDef {
  const char* Membro;
  const char* Mensagem;  // after "Não foi possível gerar o XML Destinatário: "
  const char* Template;
};

constexpr const char* kEvento = "eventoxml_dest.xml";

// The transfer manifestation and the acquirer's perishing build a procEventoNFe like their twins: no
// template of their own exists.
constexpr TDestinatarioDef kDestinatarios[] = {
    {"GerarXMLCCeDestinatario", "A CCe não está autorizada.", kEvento},
    {"GerarXMLDestinatarioAceiteDebito", "O evento de Aceite de Débito não está autorizado.", kEvento},
    {"GerarXMLDestinatarioApropriacaoCredito", "O evento de Apropriação de Crédito não está autorizado.", kEvento},
    {"GerarXMLDestinatarioApropriacaoCreditoCombustivel", "O evento de Crédito Combustível não está autorizado.",
     kEvento},
    {"GerarXMLDestinatarioApropriacaoCreditoPresumido", "O evento de Crédito Presumido não está autorizado.",
     kEvento},
    {"GerarXMLDestinatarioAtorInteressado", "O evento Ator Interessado não está autorizado.", kEvento},
    {"GerarXMLDestinatarioAtualizacaoDataEntrega",
     "O evento de Atualização de Data de Entrega não está autorizado.", kEvento},
    {"GerarXMLDestinatarioCancelamentoComprovanteEntrega",
     "O cancelamento do comprovante de entrega não está autorizado.", kEvento},
    {"GerarXMLDestinatarioCancelamentoInsucessoEntrega",
     "O cancelamento do Insucesso na entrega não está autorizado.", kEvento},
    {"GerarXMLDestinatarioComprovanteEntrega", "O comprovante de entrega não está autorizado.", kEvento},
    {"GerarXMLDestinatarioConciliacaoFinanceira", "A Conciliação Financeira não está autorizada.", kEvento},
    {"GerarXMLDestinatarioConsumoPessoal", "O evento de Consumo Pessoal não está autorizado.", kEvento},
    {"GerarXMLDestinatarioEfetivoPagamento", "O evento de Efetivo Pagamento não está autorizado.", kEvento},
    {"GerarXMLDestinatarioFornecimentoNaoRealizado",
     "O evento de Fornecimento não Realizado não está autorizado.", kEvento},
    {"GerarXMLDestinatarioImobilizacaoItem", "O evento de Imobilização de Item não está autorizado.", kEvento},
    {"GerarXMLDestinatarioInsucessoEntrega", "O insucesso na entrega não está autorizado.", kEvento},
    {"GerarXMLDestinatarioManifestacaoTransferenciaCredito", "A Manifestação não está autorizada.", kEvento},
    {"GerarXMLDestinatarioPerecimentoPerca", "O evento de Informe Perecimento ou Perca.", kEvento},
    {"GerarXMLDestinatarioPerecimentoTransporte",
     "O evento de Perecimento no Transporte não está autorizado.", kEvento},
    {"GerarXMLDestinatarioManifestacaoTransfCBS",
     "O evento de Manifestação de Transferência de Crédito CBS não está autorizado.", kEvento},
    {"GerarXMLEPECDestinatario", "O EPEC não está autorizado.", "manxmlevento_dest.xml"},
    {"GerarXMLManifestoDestinatario", "A Manifestação não está autorizada.", "manxmlevento_dest.xml"},
    {"GerarXMLDestinatarioCancelamentoConciliacaoFinanceira",
     "O cancelamento da Conciliação Financeira não está autorizado.", kEvento},
    {"GerarXMLDestinatarioCancelamentoDeEvento", "O evento de Cancelamento de Evento não está autorizado.",
     kEvento},
};

}  // namespace

std::string TkrvNFeEventos::GerarXMLDestinatarioDe(std::string_view aMembro, const std::string& aIDEvento,
                                                   const std::string& aLogEvento, const std::string& aLogRetEvento,
                                                   const std::string& aSalvarComo) {
  const TDestinatarioDef* def = nullptr;
  for (const TDestinatarioDef& d : kDestinatarios)
    if (aMembro == d.Membro) def = &d;
  if (!def) throw EkrvEventosException("Arquivo de destinatário desconhecido: " + std::string(aMembro), DiretorioLogErro());
  if (!EventoAutorizado(aLogRetEvento))
    throw EkrvEventoXmlDestinatario(std::string("Não foi possível gerar o XML Destinatário: ") + def->Mensagem,
                                    DiretorioLogErro());
  return GerarXmlDestinatario(aIDEvento, aLogEvento, aLogRetEvento, aSalvarComo, def->Template);
}

}  // namespace krv
