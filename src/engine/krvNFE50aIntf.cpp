/*
 * Adds the synchronous and compressed sends to what version 4.0 offers and tells the base how to
 * cut replies down. Servico picks the row, the base posts with it, calls CompactarLote when the
 * row is a compressed one, and walks Retornos over the reply when the row's last flag is set.
 */
#include "engine/krvNFE50aIntf.h"

#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

using enum TServicoNFe;

// Envio and EnvioSincrono share key, envelope and action, so only the posted content can tell them
// apart. The compressed rows use the same key, hence the same address, with another envelope and
// action.
constexpr TServicoWS kServicos50a[] = {
    {Status, "NfeStatusServico3", "pedido_status.soap", "/wsdl/NfeStatusServico3/nfeStatusServicoNF", true, true},
    {Consulta, "NfeConsulta3", "pedido_consultanf.soap", "/wsdl/NfeConsulta3/nfeConsultaNF", true, true},
    {Inutilizacao, "NfeInutilizacao3", "pedido_inutilizarnf.soap", "/wsdl/NfeInutilizacao3/nfeInutilizacaoNF", true, true},
    {Envio, "NfeRecepcao3", "pedido_enviarnfe.soap", "/wsdl/NfeAutorizacao/NfeAutorizacaoLote", true, true},
    {EnvioCompactado, "NfeRecepcao3", "pedido_enviarnfezip.soap", "/wsdl/NfeAutorizacao/nfeAutorizacaoLoteZip", true, true},
    {EnvioSincrono, "NfeRecepcao3", "pedido_enviarnfe.soap", "/wsdl/NfeAutorizacao/NfeAutorizacaoLote", true, true},
    {EnvioSincronoCompactado, "NfeRecepcao3", "pedido_enviarnfezip.soap", "/wsdl/NfeAutorizacao/NfeAutorizacaoLoteZip", true, true},
    {Recibo, "NfeRetRecepcao3", "pedido_consultarecibo.soap", "/wsdl/NfeRetAutorizacao/NfeRetAutorizacaoLote", true, true},
    {Cadastro, "CadConsulta3", "pedido_consultacadastro.soap", "/wsdl/CadConsultaCadastro2/consultaCadastro2", true, true},
};

// A status reply matches none of the names: it comes back as the first child of the SOAP body.
constexpr TRetornoWS kRetornos50a[] = {
    {.NomeLocal = "retConsReciNFe"}, {.NomeLocal = "retConsSitNFe"}, {.NomeLocal = "retEnviNFe"},
    {.NomeLocal = "retInutNFe"},     {.XPath = "./soap:Envelope/soap:Body/*"},
};

}  // namespace

const TServicoWS* TkrvNFE50aIntf::Servico(TServicoNFe aServico) const {
  const TServicoWS* servico = ProcurarServico(kServicos50a, aServico);
  // Cancelamento is found this way in the 4.0 table; GTIN is in neither and yields null.
  return servico ? servico : TkrvNFE50Intf::Servico(aServico);
}

std::span<const TRetornoWS> TkrvNFE50aIntf::Retornos() const { return kRetornos50a; }

// Postar escapes the batch before calling this, so it must not be escaped again here.
std::string TkrvNFE50aIntf::CompactarLote(const std::string& aLoteEscapado) {
  return FUtils->CompressBase64Gz(aLoteEscapado);
}

}  // namespace krv
