// The service status, the query of an NF-e by its key, the registration and GTIN queries; the wrapping
// of an operation's one call into the web-service object; and the distribution file that follows a
// query or a synchronous send.
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatario.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

constexpr const char* kFalhaStatus = "Erro ao consultar status do serviço: ";
constexpr const char* kFalhaConsultaNF = "Erro ao consultar NF-e: ";
constexpr const char* kFalhaCadastro = "Erro ao consultar cadastro: ";
constexpr const char* kFalhaGTIN = "Erro ao consultar GTIN: ";

// The document element of the registration query; only the length is checked, as the authority does
// the rest. The document is a value of the message (aEscapado, as markup takes it): it never adds markup.
std::string MontarDocumentoCadastro(const std::string& aTpDocumento, const std::string& aDocumento,
                                    const std::string& aEscapado, std::string_view aPathLog) {
  const std::size_t tamanho = rtl::Utf8Length(aDocumento);
  if (aTpDocumento == "CNPJ") {
    if (tamanho != 14)
      throw EkrvCheckParams::CreateFmt("O CNPJ %s deve conter exatamente 14 dígitos.", {aDocumento}, aPathLog);
  } else if (aTpDocumento == "CPF") {
    if (tamanho != 11)
      throw EkrvCheckParams::CreateFmt("O CPF %s deve conter exatamente 11 dígitos.", {aDocumento}, aPathLog);
  } else if (aTpDocumento == "IE") {
    if (tamanho < 3)
      throw EkrvCheckParams::CreateFmt("A Inscrição Estadual %s deve conter pelo menos 3 dígitos.", {aDocumento},
                                       aPathLog);
  } else {
    throw EkrvCheckParams::CreateFmt("Tipo de Documento: %s inválido. Informe: [CNPJ, CPF ou IE]", {aTpDocumento},
                                     aPathLog);
  }
  return rtl::Format("<%s>%s</%s>", {aTpDocumento, aEscapado, aTpDocumento});
}

bool ServicoCadastroAusente(const std::string& aMensagem) {
  const std::string texto = rtl::UpperCase(aMensagem);
  return texto.find(rtl::UpperCase("Servidor para CadConsulta3 não definido no arquivo")) != std::string::npos ||
         texto.find(rtl::UpperCase("Servidor para CadConsulta4 não definido no arquivo")) != std::string::npos;
}

}  // namespace

bool TkrvNFe::RespostaComArquivoDestinatario(std::string_view aCStat) {
  return CStatAutorizacao(aCStat) || CStatDenegacao(aCStat);
}

void TkrvCustomNFe::FalharWebService(std::string_view aPrefixoFalha, const std::exception& aFalha) {
  throw EkrvNFeException(std::string(aPrefixoFalha) + aFalha.what(), DiretorioLogErro());
}

// ---- Operations ----------------------------------------------------------------------------------------

std::string TkrvNFe::StatusDoServico() {
  return ExecutarOperacao("StatusDoServico", [&] {
    AtualizarNFeData();
    UpdateIniServidores();
    VerificarCertificado();
    const std::string pedido = ObterNFeInterface().GetPedido_Status();
    ValidarEsquemaXml(pedido, "STATUS");
    GravarLog(pedido, "ped-sta", "", "");
    const std::string resposta = ChamarWebService(
        kFalhaStatus, [&](TkrvNFEInterface& ws) { return ws.StatusDoServico(TPedidoMontado{pedido}); });
    GravarLog(resposta, "sta", "", "");
    return resposta;
  });
}

std::string TkrvNFe::ConsultarNF(const std::string& aNotaID) {
  return ExecutarOperacao("ConsultarNF", [&] {
    AtualizarNFeData();
    UpdateIniServidores();
    VerificarCertificado();
    if (ObterUtils().RemoveAccents(aNotaID) != aNotaID)
      throw EkrvNFeCheckParams::CreateFmt("ID da Nota não pode conter acentos: %s", {aNotaID}, DiretorioLogErro());
    const std::string pedido = ObterNFeInterface().GetPedido_ConsultarNF(aNotaID);
    ValidarEsquemaXml(pedido, "CONSULTANF");
    RegistrarAcaoTelemetria("ConsultarNF");
    const std::string resposta = ChamarWebService(
        kFalhaConsultaNF, [&](TkrvNFEInterface& ws) { return ws.ConsultarNF(TPedidoMontado{pedido}); });
    GravarLog(pedido, "ped-sit", aNotaID, "");
    const std::string logResposta = ObterUtils().GetLogFileName("sit", aNotaID);
    GravarLog(resposta, "sit", aNotaID, logResposta);
    if (SalvarLogsEmDisco() && RespostaComArquivoDestinatario(ObterValorTag("cStat", resposta)))
      GerarXmlDestinatarioRegistrando("ConsultarNF", [&] { GerarXmlDestinatarioConsulta(aNotaID, logResposta); });
    return resposta;
  });
}

std::string TkrvNFe::ConsultarCadastro(const std::string& aDocumento, const std::string& aTpDocumento,
                                       const std::string& aUF) {
  return ExecutarOperacao("ConsultaCadastro", "ConsultarCadastro", [&] {
    // The state names a section of the servers file and, for the older manual versions, a folder of
    // templates: only the states of the list are taken, in upper case as the UF setting keeps them.
    const std::string uf = rtl::UpperCase(aUF.empty() ? UF() : aUF);
    if (uf.empty() || FLocalList.IndexOfName(uf) < 0)
      throw EkrvCheckParams::CreateFmt("a sigla da UF %s, é inválida.", {aUF.empty() ? UF() : aUF},
                                       DiretorioLogErro());
    AtualizarNFeData();
    VerificarCertificado();

    std::string pedido, resposta;
    {
      TNFeData& dados = NFeData();
      struct TRestaurar {
        TNFeData& Dados;
        std::string UF, LocalCode;
        TVersaoManual Versao;
        ~TRestaurar() {
          Dados.UF = UF;
          Dados.LocalCode = LocalCode;
          Dados.VersaoManual = Versao;
        }
      } restaurar{dados, dados.UF, dados.LocalCode, dados.VersaoManual};
      dados.UF = uf;
      dados.LocalCode = FLocalList.Values(uf);

      TkrvNFEInterface& ws = ObterNFeInterface();
      // A state that still serves only the layout 3.10 query is asked in that layout. Only a 4.00
      // engine falls back: the older versions have their own services and templates.
      if (rtl::Trim(ws.GetWSAddress("CadConsulta4", false)).empty() &&
          !rtl::Trim(ws.GetWSAddress("CadConsulta3", false)).empty() && VersaoManual() == vm60)
        dados.VersaoManual = vm50a;

      const std::string documento =
          MontarDocumentoCadastro(aTpDocumento, aDocumento, ObterUtils().EscapeValue(aDocumento), DiretorioLogErro());
      pedido = ws.GetPedido_ConsultaCadastro(uf, documento);
      ValidarEsquemaXml(pedido, "CONSULTACADASTRO");
      try {
        resposta = ws.ConsultarCadastro(TPedidoMontado{pedido});
      } catch (const std::exception& e) {
        if (ServicoCadastroAusente(e.what()))
          throw EkrvNFeException::CreateFmt("A UF %s não possui serviço definido para ConsultarCadastro.", {uf},
                                            DiretorioLogErro());
        FalharWebService(kFalhaCadastro, e);
      }
    }
    GravarLog(pedido, "ped-cad", aDocumento, "");
    GravarLog(resposta, "cad", aDocumento, "");
    return resposta;
  });
}

std::string TkrvNFe::ConsultarGTIN(const std::string& aGTIN) {
  return ExecutarOperacao("ConsultarGTIN", [&] {
    AtualizarNFeData();
    VerificarCertificado();
    const std::string pedido = ObterNFeInterface().GetPedido_ConsultaGTIN(aGTIN);
    ValidarEsquemaXml(pedido, "CONSULTAGTIN");
    GravarLog(pedido, "ped-gtin", aGTIN, "");
    const std::string resposta =
        ChamarWebService(kFalhaGTIN, [&](TkrvNFEInterface& ws) { return ws.ConsultarGTIN(TPedidoMontado{pedido}); });
    GravarLog(resposta, "gtin", aGTIN, ObterUtils().GetLogFileName("gtin", aGTIN));
    return resposta;
  });
}

// ---- Distribution file of a query -------------------------------------------------------------------------

void TkrvNFe::GerarXmlDestinatarioConsulta(const std::string& aChave, const std::string& aLogResposta) {
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario());
  // The link file the send left for the key; a key that cannot name a file has none.
  if (!rtl::IsSafeFileName(aChave) || !rtl::FileExists(rtl::ResolvePath(rtl::ConfineToFolder(pasta, aChave)))) return;
  TkrvNFeXmlDestinatario destinatario;
  PrepararXmlDestinatario(destinatario);
  destinatario.SetChaveNFe(aChave);
  destinatario.SetLogConsChave(DiretorioLog() + aLogResposta);
  destinatario.SetSalvarComo(pasta + aChave + "-nfe.xml");
  destinatario.GerarXmlDestinatario(aChave, DiretorioLogErro());
}

void TkrvNFe::PrepararXmlDestinatario(TkrvNFeXmlDestinatario& aDestinatario) {
  aDestinatario.SetOnXmlDestinatario([this](const std::string& aArquivo) { NotificarXmlDestinatario(aArquivo); });
  aDestinatario.SetTemplate(LoadTemplate("envioxml_dest.xml"));
  aDestinatario.SetDiretorioXmlDestinatario(rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario()));
  aDestinatario.SetDiretorioLog(DiretorioLog());
}

void TkrvNFe::GerarXmlDestinatarioRegistrando(std::string_view aOperacao, const std::function<void()>& aPasso) {
  try {
    aPasso();
  } catch (const std::exception& e) {
    // The family's exceptions wrote their error-log line when made; anything else gets one here.
    const auto* krv = dynamic_cast<const EkrvException*>(&e);
    const auto* rtlExc = dynamic_cast<const rtl::Exception*>(&e);
    const std::string classe = rtlExc ? rtlExc->ClassName() : "Exception";
    if (!krv) AppendErrorLog(DiretorioLogErro(), kNomeLogNFe, classe, e.what());
    RegistrarExcecaoTelemetria(aOperacao, classe, e.what());
  }
}

void TkrvNFe::NotificarXmlDestinatario(const std::string& aFileName) {
  if (fOnXmlDestinatario) fOnXmlDestinatario(aFileName);
}

}  // namespace krv
