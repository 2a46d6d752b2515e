// The shared part of the web-service classes: address lookup, templates, request messages and the
// service operations driven by each version's table of services.
#include "engine/krvNFEInterface.h"

#include <utility>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// Searched for as exact text, so a declaration that also carries an encoding is left in place.
constexpr std::string_view kDeclaracaoXml = R"(<?xml version="1.0"?>)";

// An action or namespace as the tables write it: "/..." follows the NF-e namespace, others stand whole.
std::string EnderecoNFe(std::string_view aTexto) {
  // For example, "/wsdl/NfeConsulta4/nfeConsultaNF" is appended to kNamespaceNFe, while the GTIN
  // action, which starts with "https", is passed unchanged.
  return aTexto.starts_with('/') ? std::string(kNamespaceNFe) + std::string(aTexto) : std::string(aTexto);
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------------------------

std::string TkrvNFEInterface::GetWSAddress(const std::string& aWSName, bool aValidar) {
  std::string secao;
  // Both contingency modes read a section shared by all states. A mode without a case, or an empty
  // UF, leaves the section empty, which counts as having no address.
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
  // Without aValidar the empty string goes back to the caller, which has to test for it.
  if (endereco.empty() && aValidar) {
    // With no INI open, the message names the configured file of the current environment, so the
    // user knows which one to look at.
    const std::string arquivo =
        ini ? ini->FileName()
            : (FNFEData.Ambiente == akProducao ? FNFEData.ArquivoServidoresProd : FNFEData.ArquivoServidoresHom);
    throw EkrvNFeAddressException::CreateFmt("Servidor para %s não definido no arquivo: %s", {aWSName, arquivo},
                                             FDiretorioLogErro);
  }
  return endereco;
}

std::string TkrvNFEInterface::GetDiretorioTemplatesUF() {
  // A template folder "/t" and the UF "SP" give "/t/SP/".
  return rtl::IncludeTrailingPathDelimiter(FNFEData.DiretorioTemplates) + FNFEData.UF + "/";
}

std::string TkrvNFEInterface::CarregarTemplatePedido(const std::string& aNome) {
  // The comparison needs the enum values to stay in version order. The version is the record's,
  // not the class's: with a 6.0 object and the record set to 5.0a, templates are loaded for 5.0a.
  if (FNFEData.VersaoManual >= vm50a)
    return TkrvNFeTemplates::LoadTemplate(FNFEData.VersaoManual, FNFEData.UF, aNome, &FNFEData);
  const std::string arquivo = rtl::ResolveCaseInsensitive(
      rtl::IncludeTrailingPathDelimiter(FUtils->ExpandPath(GetDiretorioTemplatesUF())) + aNome);
  // A missing file ends the operation here, before anything is posted.
  if (!rtl::FileExists(arquivo))
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template não encontrado: %s", {arquivo},
                                                   FDiretorioLogErro);
  return FUtils->RemoveAccents(FUtils->LoadFromFile(arquivo));
}

std::string TkrvNFEInterface::LimparXml(const std::string& aTexto) {
  // For example, the declaration followed by "\r\n<a>\r\n</a>" becomes "<a></a>". A lone LF is
  // kept, and so is a second declaration.
  std::string texto = aTexto;
  const auto pos = texto.find(kDeclaracaoXml);
  if (pos != std::string::npos) texto.erase(pos, kDeclaracaoXml.size());
  return rtl::StringReplace(texto, "\r\n", "");
}

std::string TkrvNFEInterface::EscaparXml(const std::string& aTexto) { return FUtils->Escape(aTexto); }

// ---- Request messages ---------------------------------------------------------------------------------------

std::string TkrvNFEInterface::GetPedido_Status() {
  // Values fill the template by position: environment first, then state code.
  return rtl::Format(CarregarTemplatePedido("pedido_status.xml"), {FNFEData.AmbienteStr, FNFEData.LocalCode});
}

std::string TkrvNFEInterface::GetPedido_CancelarNF(const std::string& aCancelamentoAssinado) {
  // Cleaning runs on the filled text, so it reaches the signed document as well as the template.
  return LimparXml(rtl::Format(CarregarTemplatePedido("pedido_cancelarnf.xml"), {aCancelamentoAssinado}));
}

std::string TkrvNFEInterface::GetPedido_ConsultarNF(const std::string& aNotaID) {
  // The value is escaped here so that it cannot break the message, and once more with the whole
  // message in Postar, because the message travels as text inside the envelope.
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
  // Only aUF is escaped; any value inside aXmlDocumento must arrive already escaped.
  return rtl::Format(CarregarTemplatePedido("pedido_consultacadastro.xml"), {FUtils->EscapeValue(aUF), aXmlDocumento});
}

std::string TkrvNFEInterface::GetPedido_ConsultaGTIN(const std::string& aGTIN) {
  return rtl::Format(CarregarTemplatePedido("consulta_gtin.xml"), {FUtils->EscapeValue(aGTIN)});
}

// ---- Service operations ----------------------------------------------------------------------------------

const TServicoWS* TkrvNFEInterface::Servico(TServicoNFe) const { return nullptr; }

const TServicoWS* TkrvNFEInterface::ProcurarServico(std::span<const TServicoWS> aTabela, TServicoNFe aServico) {
  // The first match wins, so a second row for the same service would never be used. The result
  // points into the table, which must therefore outlive it.
  for (const TServicoWS& linha : aTabela)
    if (linha.Servico == aServico) return &linha;
  return nullptr;
}

std::string TkrvNFEInterface::ExtrairRetorno(const std::string& aResposta) {
  const std::span<const TRetornoWS> retornos = Retornos();
  if (retornos.empty()) return aResposta;
  try {
    // Binding the prefix to the namespace of the reply itself lets the same XPath match whichever
    // SOAP version the authority answers in.
    const std::string declaracao = rtl::Format(R"(xmlns:soap="%s")", {FUtils->GetXMLNamespace(aResposta)});
    // Order matters: the query for the body's child matches whatever is there, so the named
    // elements it could hide have to be listed before it.
    for (const TRetornoWS& retorno : retornos) {
      std::string no;
      const bool achou = retorno.NomeLocal ? FUtils->SelectFirstByLocalName(aResposta, retorno.NomeLocal, no)
                                           : FUtils->XPathSelectSingleNode(aResposta, retorno.XPath, no, declaracao);
      // A match with empty text counts as not found, and the next row is tried.
      if (achou && !no.empty()) return no;
    }
  } catch (const std::exception&) {
    // A reply that cannot be read goes back whole: the caller reports what the authority sent.
  }
  return aResposta;
}

// Reached only through a compressed row, so a class that declares one must also override this or
// inherit an override.
std::string TkrvNFEInterface::CompactarLote(const std::string&) { throw rtl::EAbstractError(); }

std::string TkrvNFEInterface::MontarChave(const std::string& aDtEmissao, const std::string& aUF,
                                          const std::string& aCNPJCPF, const std::string& aModelo,
                                          const std::string& aSerie, const std::string& aNRNota,
                                          const std::string& aCodSistema, const std::string& aTpEmis) {
  // The last two values change places here: MontarChaveNFe takes aTpEmis before aCodSistema. All
  // are strings, so the compiler would not notice a mix-up.
  return MontarChaveNFe(aDtEmissao, aUF, aCNPJCPF, aModelo, aSerie, aNRNota, aTpEmis, aCodSistema, "");
}

std::string TkrvNFEInterface::CalculaChaveNFe(const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&) {
  throw rtl::EAbstractError();
}

const TServicoWS* TkrvNFEInterface::ServicoDoPedido(TServicoNFe aServico, bool aCompactado) const {
  using enum TServicoNFe;
  const TServicoWS* servico = Servico(aServico);
  // The plain row is required even for a compressed send: a table with EnvioCompactado but no
  // Envio would still give null.
  if (!servico) return nullptr;
  const TServicoWS* alternativo = nullptr;
  switch (aServico) {
    case Cadastro:
      // The engine sets the record to 5.0a for a state that still serves only the layout 3.10 query.
      if (FNFEData.VersaoManual == vm50a) alternativo = Servico(CadastroLayout310);
      break;
    // A version without the compressed service sends the batch uncompressed.
    case Envio:
      // On version 4.0 this lookup gives null, and the batch goes out through the NfeRecepcao2
      // row.
      if (aCompactado) alternativo = Servico(EnvioCompactado);
      break;
    case EnvioSincrono:
      if (aCompactado) alternativo = Servico(EnvioSincronoCompactado);
      break;
    default:
      break;
  }
  return alternativo ? alternativo : servico;
}

std::string TkrvNFEInterface::PostarPedido(TServicoNFe aServico, const std::string& aPedido, bool aCompactado) {
  return Postar(DestinoDoPedido(aServico, aCompactado), aPedido);
}

TkrvNFEInterface::TDestinoPedido TkrvNFEInterface::DestinoDoPedido(TServicoNFe aServico, bool aCompactado) {
  const TServicoWS* servico = ServicoDoPedido(aServico, aCompactado);
  if (!servico) throw rtl::EAbstractError();
  // Validation is on, so a missing address raises its exception before the envelope is even
  // loaded.
  std::string endereco = GetWSAddress(servico->Chave, true);
  // Servico is a reference to a row of a static table, which is why the struct can be returned and
  // kept.
  return {.Servico = *servico, .Endereco = std::move(endereco), .Modelo = CarregarTemplatePedido(servico->Envelope)};
}

std::string TkrvNFEInterface::Postar(TServicoNFe aServico, const std::function<std::string()>& aPedido,
                                     bool aCompactado) {
  // Keep this before aPedido(): an undeclared service, a missing address or a missing envelope is
  // then reported ahead of any error in building the request.
  const TDestinoPedido destino = DestinoDoPedido(aServico, aCompactado);
  return Postar(destino, aPedido());
}

std::string TkrvNFEInterface::Postar(const TDestinoPedido& aDestino, const std::string& aPedido) {
  using enum TServicoNFe;
  const TServicoWS& servico = aDestino.Servico;
  std::string conteudo;
  // The choice follows the row found, not the caller's aCompactado, so a send that fell back to
  // the plain row is escaped but not compressed.
  switch (servico.Servico) {
    case Status:
    case GTIN:
      conteudo = aPedido;
      break;
    case EnvioCompactado:
    case EnvioSincronoCompactado:
      // Escaping comes first, so what the authority unpacks is the escaped text.
      conteudo = CompactarLote(EscaparXml(aPedido));
      break;
    default:
      conteudo = EscaparXml(aPedido);
      break;
  }
  // The flag must agree with the envelope's placeholders: the 5.0a rows fill two, state code and
  // then content, while the 6.0 status row fills only the content.
  const std::string envelope = servico.CodigoLocal
                                   ? rtl::Format(aDestino.Modelo, {FNFEData.LocalCode, std::move(conteudo)})
                                   : rtl::Format(aDestino.Modelo, {std::move(conteudo)});
  const std::string resposta = FTarn->PostSOAP(aDestino.Endereco, envelope, EnderecoNFe(servico.Acao));
  return servico.ExtrairRetorno ? ExtrairRetorno(resposta) : resposta;
}

std::string TkrvNFEInterface::StatusDoServico() {
  // The lambda captures by reference, which holds because Postar calls it before returning.
  return Postar(TServicoNFe::Status, [&] { return GetPedido_Status(); });
}

std::string TkrvNFEInterface::CancelarNF(const std::string& aCancelamentoAssinado) {
  return Postar(TServicoNFe::Cancelamento, [&] { return GetPedido_CancelarNF(aCancelamentoAssinado); });
}

std::string TkrvNFEInterface::ConsultarNF(const std::string& aNotaID) {
  return Postar(TServicoNFe::Consulta, [&] { return GetPedido_ConsultarNF(aNotaID); });
}

std::string TkrvNFEInterface::InutilizarNF(const std::string& aInutilizacaoAssinada) {
  return Postar(TServicoNFe::Inutilizacao, [&] { return GetPedido_InutilizarNF(aInutilizacaoAssinada); });
}

std::string TkrvNFEInterface::EnviarNF(const std::string&, const std::string& aLoteNotas, bool aCompactado) {
  // The batch arrives already built, so it takes the direct path and no builder runs.
  return PostarPedido(TServicoNFe::Envio, aLoteNotas, aCompactado);
}

std::string TkrvNFEInterface::EnviarNFSincrono(const std::string&, const std::string& aLoteNota, bool aCompactado) {
  // Versions 3.0, 4.0 and 5.0 have no EnvioSincrono row, so this raises EAbstractError there,
  // compressed or not.
  return PostarPedido(TServicoNFe::EnvioSincrono, aLoteNota, aCompactado);
}

std::string TkrvNFEInterface::ConsultarRecibo(const std::string& aNumRecibo) {
  return Postar(TServicoNFe::Recibo, [&] { return GetPedido_ConsultaRecibo(aNumRecibo); });
}

std::string TkrvNFEInterface::ConsultarCadastro(const std::string& aUF, const std::string& aXmlDocumento) {
  // aUF only fills the message. The address still comes from the section chosen by the record's
  // mode and UF, so the record must already point to the state that answers the query.
  return Postar(TServicoNFe::Cadastro, [&] { return GetPedido_ConsultaCadastro(aUF, aXmlDocumento); });
}

std::string TkrvNFEInterface::ConsultarGTIN(const std::string& aGTIN) {
  // Of the version tables only that of 6.0 has a GTIN row; the earlier classes raise
  // EAbstractError.
  return Postar(TServicoNFe::GTIN, [&] { return GetPedido_ConsultaGTIN(aGTIN); });
}

}  // namespace krv
