// The service status, the query of an NF-e by its key, the registration and GTIN queries; the wrapping
// of a failed call into the web-service object; and the distribution file that follows a query or a
// synchronous send.
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeLeituraEnvio.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatario.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeOperacoes.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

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
  return ExecutarServico(kOperacaoStatus, {.Pedido = [&] { return ObterNFeInterface().GetPedido_Status(); }});
}

std::string TkrvNFe::ConsultarNF(const std::string& aNotaID) {
  return ExecutarServico(kOperacaoConsultaNF, {.Id = aNotaID, .Pedido = [&] {
    if (ObterUtils().RemoveAccents(aNotaID) != aNotaID)
      throw EkrvNFeCheckParams::CreateFmt("ID da Nota não pode conter acentos: %s", {aNotaID}, DiretorioLogErro());
    return ObterNFeInterface().GetPedido_ConsultarNF(aNotaID);
  }});
}

std::string TkrvNFe::ConsultarCadastro(const std::string& aDocumento, const std::string& aTpDocumento,
                                       const std::string& aUF) {
  const TOperacaoServico& operacao = kOperacaoCadastro;
  return ExecutarOperacao(operacao.Acao, operacao.NomeFalha, [&] {
    // The state names a section of the servers file and, for the older manual versions, a folder of
    // templates: only the states of the list are taken, in upper case as the UF setting keeps them.
    const std::string uf = rtl::UpperCase(aUF.empty() ? UF() : aUF);
    if (uf.empty() || FLocalList.IndexOfName(uf) < 0)
      throw EkrvCheckParams::CreateFmt("a sigla da UF %s, é inválida.", {aUF.empty() ? UF() : aUF},
                                       DiretorioLogErro());
    PassosIniciais(operacao);

    TChamadaServico chamada{.Id = aDocumento};
    chamada.Pedido = [&] {
      TkrvNFEInterface& ws = ObterNFeInterface();
      // A state that still serves only the layout 3.10 query is asked in that layout. Only a 4.00
      // engine falls back: the older versions have their own services and templates.
      if (rtl::Trim(ws.GetWSAddress("CadConsulta4", false)).empty() &&
          !rtl::Trim(ws.GetWSAddress("CadConsulta3", false)).empty() && VersaoManual() == vm60)
        NFeData().VersaoManual = vm50a;
      const std::string documento =
          MontarDocumentoCadastro(aTpDocumento, aDocumento, ObterUtils().EscapeValue(aDocumento), DiretorioLogErro());
      return ws.GetPedido_ConsultaCadastro(uf, documento);
    };
    chamada.Falha = [&](const std::exception& e) {
      if (ServicoCadastroAusente(e.what()))
        throw EkrvNFeException::CreateFmt("A UF %s não possui serviço definido para ConsultarCadastro.", {uf},
                                          DiretorioLogErro());
    };
    TTrocaServico troca;
    {
      // The record is the state's for the request and the call; the logs come after it is put back.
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
      troca = ChamarServico(operacao, chamada);
    }
    RegistrarTroca(operacao, chamada, troca);
    return troca.Resposta;
  });
}

std::string TkrvNFe::ConsultarGTIN(const std::string& aGTIN) {
  return ExecutarServico(kOperacaoGTIN,
                         {.Id = aGTIN, .Pedido = [&] { return ObterNFeInterface().GetPedido_ConsultaGTIN(aGTIN); }});
}

// ---- Distribution file of a query -------------------------------------------------------------------------

void TkrvNFe::GerarXmlDestinatarioConsulta(const std::string& aChave, const std::string& aResposta) {
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario());
  // The link file the send left for the key; a key that cannot name a file has none.
  if (!rtl::IsSafeFileName(aChave) || !rtl::FileExists(rtl::ResolvePath(rtl::ConfineToFolder(pasta, aChave)))) return;
  TkrvNFeXmlDestinatario destinatario;
  PrepararXmlDestinatario(destinatario);
  destinatario.SetChaveNFe(aChave);
  // The answer of this very call: another query of the key may have replaced its log meanwhile.
  destinatario.SetLogConsChave(aResposta);
  destinatario.SetSalvarComo(pasta + aChave + kSufixoNFeAutorizada);
  destinatario.GerarXmlDestinatario(aChave, DiretorioLogErro());
}

void TkrvNFe::PrepararXmlDestinatario(TkrvNFeXmlDestinatario& aDestinatario) {
  aDestinatario.SetOnXmlDestinatario([this](const std::string& aArquivo) { NotificarXmlDestinatario(aArquivo); });
  aDestinatario.SetTemplate(LoadTemplate(kTemplateDestinatarioNFe));
  aDestinatario.SetDiretorioXmlDestinatario(rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario()));
  aDestinatario.SetDiretorioLog(DiretorioLog());
  aDestinatario.SetLeituraEnvio(FLeituraEnvio.get());
}

void TkrvNFe::NotificarXmlDestinatario(const std::string& aFileName) {
  if (fOnXmlDestinatario) fOnXmlDestinatario(aFileName);
}

}  // namespace krv
