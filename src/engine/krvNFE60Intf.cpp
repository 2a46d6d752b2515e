#include "engine/krvNFE60Intf.h"

namespace krv {

namespace {

using enum TServicoNFe;

// The asynchronous compressed send and the synchronous one differ in the spelling of their action.
// The result elements of the receipt and registration queries are passed as the authority's older
// services named them; the reply is found by XPath, not by them.
constexpr TServicoWS kServicos60[] = {
    {Status, "NfeStatusServico4", "pedido_status.soap", "/wsdl/NfeStatusServico4/nfeStatusServicoNF", false, true},
    {Consulta, "NfeConsulta4", "pedido_consultanf.soap", "/wsdl/NfeConsulta4/nfeConsultaNF", false, true},
    {Inutilizacao, "NfeInutilizacao4", "pedido_inutilizarnf.soap", "/wsdl/NfeInutilizacao4/nfeInutilizacaoNF", false, true},
    {Envio, "NfeRecepcao4", "pedido_enviarnfe.soap", "/wsdl/NfeAutorizacao4/NfeAutorizacaoLote", false, true},
    {EnvioCompactado, "NfeRecepcao4", "pedido_enviarnfezip.soap", "/wsdl/NfeAutorizacao4/nfeAutorizacaoLoteZIP", false, true},
    {EnvioSincrono, "NfeRecepcao4", "pedido_enviarnfe.soap", "/wsdl/NfeAutorizacao4/NfeAutorizacaoLote", false, true},
    {EnvioSincronoCompactado, "NfeRecepcao4", "pedido_enviarnfezip.soap", "/wsdl/NfeAutorizacao4/NfeAutorizacaoLoteZip", false, true},
    {Recibo, "NfeRetRecepcao4", "pedido_consultarecibo.soap", "/wsdl/NFeRetAutorizacao4/NFeRetAutorizacao4", false, true},
    {Cadastro, "CadConsulta4", "pedido_consultacadastro.soap", "/wsdl/CadConsultaCadastro4/consultaCadastro", false, true},
    {CadastroLayout310, "CadConsulta3", "pedido_consultacadastro.soap", "/wsdl/CadConsultaCadastro2/consultaCadastro2", true, true},
    {GTIN, "GTINConsulta1", "consulta_gtin.soap", "https://dfe-servico.svrs.rs.gov.br/ws/ccgConsGTIN/ccgConsGTIN", false, true},
};

// The GTIN reply element is reached only when the body query finds nothing.
constexpr TRetornoWS kRetornos60[] = {
    {.NomeLocal = "retConsStatServ"}, {.NomeLocal = "retConsReciNFe"}, {.NomeLocal = "retConsSitNFe"},
    {.NomeLocal = "retEnviNFe"},      {.NomeLocal = "retInutNFe"},     {.NomeLocal = "retConsCad"},
    {.XPath = "./soap:Envelope/soap:Body/*"}, {.NomeLocal = "retConsGTIN"},
};

}  // namespace

const TServicoWS* TkrvNFE60Intf::Servico(TServicoNFe aServico) const {
  const TServicoWS* servico = ProcurarServico(kServicos60, aServico);
  return servico ? servico : TkrvNFE50aIntf::Servico(aServico);
}

std::span<const TRetornoWS> TkrvNFE60Intf::Retornos() const { return kRetornos60; }

}  // namespace krv
