// The shared part of the web-service classes: address lookup, templates, request messages and the
// service operations driven by each version's table of services.
#include "engine/krvNFEInterface.h"

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

constexpr std::string_view kDeclaracaoXml = R"(<?xml version="1.0"?>)";

// An action or namespace as the tables write it: "/..." follows the NF-e namespace, others stand whole.
std::string EnderecoNFe(std::string_view aTexto) {
  return aTexto.starts_with('/') ? std::string(kNamespaceNFe) + std::string(aTexto) : std::string(aTexto);
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------------------------

std::string TkrvNFEInterface::GetWSAddress(const std::string& aWSName, bool aValidar) {
  std::string secao;
  switch (FNFEData.ModoOperacao) {
    case moSVCAN:
      secao = "SVCAN";
      break;
    case moSVCRS:
      secao = "SVCRS";
      break;
    // EPEC keeps the state's services for everything it does not send to the national environment,
    // as the events component does.
    case moNormal:
    case moEPEC:
      secao = FNFEData.UF;
      break;
  }
  const rtl::TCustomIniFile* ini = FNFEData.ServersIni;
  // No servers file was open at the last configuration push: no service has an address.
  const std::string endereco = ini && !secao.empty() ? rtl::Trim(ini->ReadString(secao, aWSName, "")) : std::string();
  if (endereco.empty() && aValidar) {
    const std::string arquivo =
        ini ? ini->FileName()
            : (FNFEData.Ambiente == akProducao ? FNFEData.ArquivoServidoresProd : FNFEData.ArquivoServidoresHom);
    throw EkrvNFeAddressException::CreateFmt("Servidor para %s não definido no arquivo: %s", {aWSName, arquivo},
                                             FDiretorioLogErro);
  }
  return endereco;
}

std::string TkrvNFEInterface::GetDiretorioTemplatesUF() {
  return rtl::IncludeTrailingPathDelimiter(FNFEData.DiretorioTemplates) + FNFEData.UF + "/";
}

std::string TkrvNFEInterface::CarregarTemplatePedido(const std::string& aNome) {
  if (FNFEData.VersaoManual >= vm50a)
    return TkrvNFeTemplates::LoadTemplate(FNFEData.VersaoManual, FNFEData.UF, aNome, &FNFEData);
  const std::string arquivo = rtl::ResolveCaseInsensitive(
      rtl::IncludeTrailingPathDelimiter(FUtils->ExpandPath(GetDiretorioTemplatesUF())) + aNome);
  if (!rtl::FileExists(arquivo))
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template não encontrado: %s", {arquivo},
                                                   FDiretorioLogErro);
  return FUtils->RemoveAccents(FUtils->LoadFromFile(arquivo));
}

std::string TkrvNFEInterface::LimparXml(const std::string& aTexto) {
  std::string texto = aTexto;
  const auto pos = texto.find(kDeclaracaoXml);
  if (pos != std::string::npos) texto.erase(pos, kDeclaracaoXml.size());
  return rtl::StringReplace(texto, "\r\n", "");
}

std::string TkrvNFEInterface::EscaparXml(const std::string& aTexto) { return FUtils->Escape(aTexto); }

// ---- Request messages ---------------------------------------------------------------------------------------

std::string TkrvNFEInterface::GetPedido_Status() {
  return rtl::Format(CarregarTemplatePedido("pedido_status.xml"), {FNFEData.AmbienteStr, FNFEData.LocalCode});
}

std::string TkrvNFEInterface::GetPedido_CancelarNF(const std::string& aCancelamentoAssinado) {
  return LimparXml(rtl::Format(CarregarTemplatePedido("pedido_cancelarnf.xml"), {aCancelamentoAssinado}));
}

std::string TkrvNFEInterface::GetPedido_ConsultarNF(const std::string& aNotaID) {
  return rtl::Format(CarregarTemplatePedido("pedido_consultanf.xml"),
                     {FNFEData.AmbienteStr, FUtils->EscapeValue(aNotaID)});
}

std::string TkrvNFEInterface::GetPedido_ConsultaRecibo(const std::string& aNumRecibo) {
  return rtl::Format(CarregarTemplatePedido("pedido_consultarecibo.xml"),
                     {FNFEData.AmbienteStr, FUtils->EscapeValue(aNumRecibo)});
}

std::string TkrvNFEInterface::GetPedido_InutilizarNF(const std::string& aInutilizacaoAssinado) {
  return LimparXml(rtl::Format(CarregarTemplatePedido("pedido_inutilizarnf.xml"), {aInutilizacaoAssinado}));
}

std::string TkrvNFEInterface::GetPedido_ConsultaCadastro(const std::string& aUF, const std::string& aXmlDocumento) {
  return rtl::Format(CarregarTemplatePedido("pedido_consultacadastro.xml"), {FUtils->EscapeValue(aUF), aXmlDocumento});
}

std::string TkrvNFEInterface::GetPedido_ConsultaGTIN(const std::string& aGTIN) {
  return rtl::Format(CarregarTemplatePedido("consulta_gtin.xml"), {FUtils->EscapeValue(aGTIN)});
}

// ---- Service operations ----------------------------------------------------------------------------------

const TServicoWS* TkrvNFEInterface::Servico(TServicoNFe) const { return nullptr; }

const TServicoWS* TkrvNFEInterface::ProcurarServico(std::span<const TServicoWS> aTabela, TServicoNFe aServico) {
  for (const TServicoWS& linha : aTabela)
    if (linha.Servico == aServico) return &linha;
  return nullptr;
}

std::string TkrvNFEInterface::Postar(const TServicoWS& aServico, const std::string& aEndereco,
                                     const std::string& aEnvelope, const std::string& aConteudo) {
  const std::string envelope = aServico.CodigoLocal ? rtl::Format(aEnvelope, {FNFEData.LocalCode, aConteudo})
                                                    : rtl::Format(aEnvelope, {aConteudo});
  const std::string resposta = FTarn->PostSOAP(aEndereco, envelope, EnderecoNFe(aServico.Acao));
  return aServico.ExtrairRetorno ? ExtrairRetorno(resposta) : resposta;
}

std::string TkrvNFEInterface::ExtrairRetorno(const std::string& aResposta) {
  const std::span<const char* const> xpaths = XPathsRetorno();
  if (xpaths.empty()) return aResposta;
  try {
    const std::string declaracao = rtl::Format(R"(xmlns:soap="%s")", {FUtils->GetXMLNamespace(aResposta)});
    for (const char* xpath : xpaths) {
      std::string no;
      if (FUtils->XPathSelectSingleNode(aResposta, xpath, no, declaracao, false) && !no.empty()) return no;
    }
  } catch (const std::exception&) {
    // A reply that cannot be read goes back whole: the caller reports what the authority sent.
  }
  return aResposta;
}

std::string TkrvNFEInterface::CompactarLote(const std::string&) { throw rtl::EAbstractError(); }

std::string TkrvNFEInterface::MontarChave(const std::string& aDtEmissao, const std::string& aUF,
                                          const std::string& aCNPJCPF, const std::string& aModelo,
                                          const std::string& aSerie, const std::string& aNRNota,
                                          const std::string& aCodSistema, const std::string& aTpEmis) {
  return MontarChaveNFe(aDtEmissao, aUF, aCNPJCPF, aModelo, aSerie, aNRNota, aTpEmis, aCodSistema, "");
}

std::string TkrvNFEInterface::CalculaChaveNFe(const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&) {
  throw rtl::EAbstractError();
}

std::string TkrvNFEInterface::ChamarPedido(const TServicoWS* aServico, const std::function<std::string()>& aPedido) {
  return Chamar(aServico, [&] {
    const bool comoEsta = aServico->Servico == TServicoNFe::Status || aServico->Servico == TServicoNFe::GTIN;
    return comoEsta ? aPedido() : EscaparXml(aPedido());
  });
}

std::string TkrvNFEInterface::StatusDoServico() {
  return ChamarPedido(Servico(TServicoNFe::Status), [&] { return GetPedido_Status(); });
}

std::string TkrvNFEInterface::StatusDoServico(TPedidoMontado aPedido) {
  return ChamarPedido(Servico(TServicoNFe::Status), [&] { return aPedido.Texto; });
}

std::string TkrvNFEInterface::CancelarNF(const std::string& aCancelamentoAssinado) {
  return ChamarPedido(Servico(TServicoNFe::Cancelamento), [&] { return GetPedido_CancelarNF(aCancelamentoAssinado); });
}

std::string TkrvNFEInterface::ConsultarNF(const std::string& aNotaID) {
  return ChamarPedido(Servico(TServicoNFe::Consulta), [&] { return GetPedido_ConsultarNF(aNotaID); });
}

std::string TkrvNFEInterface::ConsultarNF(TPedidoMontado aPedido) {
  return ChamarPedido(Servico(TServicoNFe::Consulta), [&] { return aPedido.Texto; });
}

std::string TkrvNFEInterface::InutilizarNF(const std::string& aInutilizacaoAssinada) {
  return ChamarPedido(Servico(TServicoNFe::Inutilizacao),
                      [&] { return GetPedido_InutilizarNF(aInutilizacaoAssinada); });
}

std::string TkrvNFEInterface::EnviarNF(const std::string&, const std::string& aLoteNotas, bool aCompactado) {
  // A version without the compressed service sends the batch uncompressed.
  const TServicoWS* compactado = aCompactado ? Servico(TServicoNFe::EnvioCompactado) : nullptr;
  if (compactado) return Chamar(compactado, [&] { return CompactarLote(EscaparXml(aLoteNotas)); });
  return Chamar(Servico(TServicoNFe::Envio), [&] { return EscaparXml(aLoteNotas); });
}

std::string TkrvNFEInterface::EnviarNFSincrono(const std::string&, const std::string& aLoteNota, bool aCompactado) {
  if (!Servico(TServicoNFe::EnvioSincrono)) throw rtl::EAbstractError();
  const TServicoWS* compactado = aCompactado ? Servico(TServicoNFe::EnvioSincronoCompactado) : nullptr;
  if (compactado) return Chamar(compactado, [&] { return CompactarLote(EscaparXml(aLoteNota)); });
  return Chamar(Servico(TServicoNFe::EnvioSincrono), [&] { return EscaparXml(aLoteNota); });
}

std::string TkrvNFEInterface::ConsultarRecibo(const std::string& aNumRecibo) {
  return ChamarPedido(Servico(TServicoNFe::Recibo), [&] { return GetPedido_ConsultaRecibo(aNumRecibo); });
}

std::string TkrvNFEInterface::ConsultarRecibo(TPedidoMontado aPedido) {
  return ChamarPedido(Servico(TServicoNFe::Recibo), [&] { return aPedido.Texto; });
}

const TServicoWS* TkrvNFEInterface::ServicoCadastro() const {
  if (!Servico(TServicoNFe::Cadastro)) return nullptr;
  // The engine sets the record to 5.0a for a state that still serves only the layout 3.10 query.
  const TServicoWS* servico = FNFEData.VersaoManual == vm50a ? Servico(TServicoNFe::CadastroLayout310) : nullptr;
  return servico ? servico : Servico(TServicoNFe::Cadastro);
}

std::string TkrvNFEInterface::ConsultarCadastro(const std::string& aUF, const std::string& aXmlDocumento) {
  return ChamarPedido(ServicoCadastro(), [&] { return GetPedido_ConsultaCadastro(aUF, aXmlDocumento); });
}

std::string TkrvNFEInterface::ConsultarCadastro(TPedidoMontado aPedido) {
  return ChamarPedido(ServicoCadastro(), [&] { return aPedido.Texto; });
}

std::string TkrvNFEInterface::ConsultarGTIN(const std::string& aGTIN) {
  return ChamarPedido(Servico(TServicoNFe::GTIN), [&] { return GetPedido_ConsultaGTIN(aGTIN); });
}

std::string TkrvNFEInterface::ConsultarGTIN(TPedidoMontado aPedido) {
  return ChamarPedido(Servico(TServicoNFe::GTIN), [&] { return aPedido.Texto; });
}

}  // namespace krv
