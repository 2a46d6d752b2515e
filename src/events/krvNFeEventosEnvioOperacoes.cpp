// The event send operations: each event's catalogue row says how its batch goes out and whether a
// registered event gets a recipient file; one routine runs every row. The field forms build and sign through the
// catalogue (krvNFeEventosMontagem.cpp) and hand the signed text to the row.
#include <algorithm>
#include <string_view>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlCancDestinatario.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "events/krvNFeEventos.h"
#include "events/krvNFeEventosUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"

namespace krv {

namespace {
constexpr int kLimiteLoteKB = 500;
}  // namespace

// ======== The routine every row runs ========

std::string TkrvNFeEventos::EnviarCampos(const TEventoDef& aEvento, const std::string& aIdLote,
                                         TArgumentosEvento aArgs) {
  const std::string codigo = aEvento.CodigoDoArgumento ? aArgs.aTpEvento : aEvento.Codigo;
  FTpEvento = codigo;
  const std::string evento = MontarEvento(codigo, std::move(aArgs));
  return EnviarOperacao(aEvento, aIdLote, AssinarPorEvento(codigo, evento));
}

std::string TkrvNFeEventos::EnviarEventoLote(const TEventoDef& aEvento, const std::string& aIdLote,
                                             const std::string& aXml, std::string& aArquivoLogEnvio,
                                             std::string& aArquivoLogRetorno) {
  if (aIdLote != TkrvTarnUtils::RemoveAccents(aIdLote))
    throw EkrvEventoCheckParams::CreateFmt("Numero do Lote não pode conter acentos: %s", {aIdLote}, DiretorioLogErro());
  const TEnvioEventoDef& envio = aEvento.Envio;
  return EnviarLote({.NumLote = aIdLote,
                     .TemplateLote = envio.TemplateLote,
                     .PastaTemplate = envio.PastaTemplate,
                     .Comando = envio.Comando,
                     .ChecarAssinatura = envio.Lote == TEnvioLote::ProprioAssinado,
                     .TipoEnvio = envio.TipoEnvio,
                     .TipoRetorno = envio.TipoRetorno},
                    aXml, &aArquivoLogEnvio, &aArquivoLogRetorno);
}

std::string TkrvNFeEventos::EnviarOperacao(const TEventoDef& aEvento, const std::string& aIdLote,
                                           const std::string& aXml) {
  const TEnvioEventoDef& operacao = aEvento.Envio;
  if (operacao.Lote == TEnvioLote::Nenhum)
    throw EkrvEventosException(std::string("Operação de envio desconhecida: ") + aEvento.Codigo, "");
  FUltimaFalhaXmlDestinatario.clear();
  if (operacao.ChecarTamanho) ValidarTamanhoLote(aXml, kLimiteLoteKB);
  std::string envio, retorno, resposta;
  if (operacao.Lote == TEnvioLote::Base) {
    std::string tipoEnvio = operacao.TipoEnvio, tipoRetorno = operacao.TipoRetorno;
    // Each reconciliation of a key keeps its own pair of logs.
    if (operacao.LogPorEvento) {
      // The signed text may hold several evento elements side by side: found as text, not parsed.
      const std::string prefixo =
          ObterValorTag("chNFe", aXml) + "-" + ObterValorTag("nSeqEvento", aXml) + "-";
      tipoEnvio = prefixo + tipoEnvio;
      tipoRetorno = prefixo + tipoRetorno;
    }
    resposta = EnviarLoteEventos(aIdLote, operacao.TemplateLote, operacao.Comando, aXml, tipoEnvio, tipoRetorno, envio,
                                 retorno);
  } else {
    resposta = EnviarEventoLote(aEvento, aIdLote, aXml, envio, retorno);
  }
  if (aEvento.Destinatario.Sufixo) GerarArquivoDestinatario(aEvento, aXml, resposta, retorno);
  return resposta;
}

void TkrvNFeEventos::GerarArquivoDestinatario(const TEventoDef& aEvento, const std::string& aXml,
                                              const std::string& aRetorno, const std::string& aArquivoLogRetorno) {
  const std::string cStat = FUtils->GetValueTag("cStat", aRetorno, "infEvento", 0);
  if (cStat != "135" && cStat != "136") return;
  // Without the logs (not saved) there is no file, as a host that keeps no logs expects.
  if (!FUtils->SalvarLogs() && rtl::LowerCase(aArquivoLogRetorno).find("retenvevento") == std::string::npos) return;
  std::string idEvento;
  PassoDestinatario(aRetorno, aArquivoLogRetorno, idEvento, [&] {
    idEvento = ObterReferenciaIdEvento(aXml).substr(1);
    // The answer names the file: only the key of the event that was sent may do so.
    const std::string chave = FUtils->GetValueTag("chNFe", aRetorno, "infEvento", 0);
    if (!ChaveAcesso(chave) || chave != ObterValorTag("chNFe", aXml))
      throw EkrvEventoXmlDestinatario::CreateFmt("A chave da resposta não é a do evento enviado: %s",
                                                 {rtl::Excerpt(chave, 60)}, DiretorioLogErro());
    // Built from this send's own texts: another send of the same lot may have replaced its logs meanwhile.
    // The signed text may hold several evento elements side by side: read under one root, as they stand.
    const std::string eventos = "<eventos>" + std::string(SemDeclaracaoXml(aXml)) + "</eventos>";
    const std::string xml = MontarXMLDestinatarioDe(aEvento, idEvento, eventos, aRetorno);
    GravarArquivoDestinatario(
        {rtl::JoinPath(FUtils->ExpandPath(DiretorioXmlDestinatario()), chave + aEvento.Destinatario.Sufixo),
         xml});
  });
}

void TkrvNFeEventos::PassoDestinatario(const std::string& aRetorno, const std::string& aArquivoLogRetorno,
                                       const std::string& aIdEvento, const std::function<void()>& aPasso) {
  try {
    aPasso();
  } catch (const std::exception& e) {
    FUltimaFalhaXmlDestinatario = e.what();
    // The event is registered: the host is told which one, under which protocol, and where the answer is.
    std::string motivo = rtl::Trim(FUltimaFalhaXmlDestinatario);
    while (!motivo.empty() && motivo.back() == '.') motivo.pop_back();
    const std::string onde =
        FUtils->SalvarLogs() && !aArquivoLogRetorno.empty()
            ? rtl::Format(" A resposta da SEFAZ está no log %s.",
                          {rtl::JoinPath(FUtils->ExpandPath(DiretorioLog()), aArquivoLogRetorno)})
            : std::string();
    const std::string protocolo = rtl::Excerpt(rtl::Trim(FUtils->GetValueTag("nProt", aRetorno, "infEvento", 0)), 60);
    throw EkrvEventoXmlDestinatario::CreateFmt(
        "A SEFAZ registrou o evento %s com o protocolo %s, mas o XML de destinatário não foi gerado: %s.%s",
        {aIdEvento.empty() ? std::string("enviado") : aIdEvento, protocolo, motivo, onde}, DiretorioLogErro());
  }
}

// ======== The operations ========

std::string TkrvNFeEventos::EnviarCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                      const std::string& aDataHoraEvento, const std::string& aOrgao,
                                      const std::string& aIdLote, int aSequenciaEvento,
                                      const std::string& aFusoHorario) {
  return EnviarCampos(Evento(kEventoCCe), aIdLote,
                      ArgumentosCCe(aChaveNFe, aTextoCorrecao, aDataHoraEvento, aOrgao, aSequenciaEvento,
                                    aFusoHorario));
}

std::string TkrvNFeEventos::EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                                    const std::string& aNumProtocolo,
                                                    const std::string& aDataHoraEvento, const std::string& aOrgao,
                                                    const std::string& aTpEvento, int aSequenciaEvento,
                                                    const std::string& aFusoHorario) {
  return EnviarCampos(Evento(kEventoPedidoProrrogacaoICMS), aIdLote,
                      ArgumentosPedidoProrrogacao(aChaveNFe, aNumProtocolo, aDataHoraEvento, aOrgao, aTpEvento,
                                                  aSequenciaEvento, aFusoHorario, *FItensQuantidade));
}

std::string TkrvNFeEventos::EnviarEventoFisco(
    const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aIdPedido,
    const std::string& aStatPrazo, const rtl::TStringList& aNumItens, const rtl::TStringList& aStatPedido,
    const rtl::TStringList& /*aRespPedido*/, const rtl::TStringList& aJustStatus,
    const rtl::TStringList& aJustStaOutra, const std::string& /*aRespCancPedido*/,
    const std::string& aStatCancPedido, const std::string& aJustStatusResp, const std::string& aJustOutra,
    const std::string& aDataHoraEvento, const std::string& aOrgao, const std::string& aTpEvento,
    int aSequenciaEvento, const std::string& aFusoHorario) {
  const bool doFisco = aTpEvento == kEventoFiscoPedidoProrrogacaoICMS ||
                       aTpEvento == kEventoFiscoPedidoProrrogacaoSegundoPrazo ||
                       aTpEvento == kEventoFiscoCancelamentoProrrogacaoICMS ||
                       aTpEvento == kEventoFiscoCancelamentoProrrogacaoSegundoPrazo;
  ChecarParametro(!doFisco, "tpEvento do Fisco deve ser 411500, 411501, 411502 ou 411503.", DiretorioLogErro());
  auto linhas = [](const rtl::TStringList& aLista) {
    std::vector<std::string> v;
    for (int i = 0; i < aLista.Count(); ++i) v.push_back(aLista[i]);
    return v;
  };
  TArgumentosEvento a = ArgumentosEvento(aChaveNFe, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  a.aOrgao = aOrgao;
  a.aIdPedido = aIdPedido;
  a.aStatPrazo = aStatPrazo;
  a.aNumItens = linhas(aNumItens);
  a.aStatPedido = linhas(aStatPedido);
  a.aJustStatus = linhas(aJustStatus);
  a.aJustStaOutra = linhas(aJustStaOutra);
  a.aStatCancPedido = aStatCancPedido;
  a.aJustStatusResp = aJustStatusResp;
  a.aJustOutra = aJustOutra;
  FTpEvento = aTpEvento;
  const std::string evento = MontarEvento(aTpEvento, std::move(a));
  return EnviarPedidoProrrogacao(aIdLote, AssinarPorEvento(aTpEvento, evento));
}

// The field forms of the list the engine shares: one line each.
#define KRV_CAMPOS_EVENTO(Nome, Codigo, Parametros, Proprios)                                                  \
  std::string TkrvNFeEventos::Nome Parametros {                                                                \
    TArgumentosEvento a = ArgumentosComAplicativo(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,       \
                                                  aFusoHorario, aSequenciaEvento);                             \
    Proprios;                                                                                                  \
    return EnviarCampos(Evento(Codigo), aIdLote, std::move(a));                                                \
  }
KRV_EVENTOS_CAMPOS(KRV_CAMPOS_EVENTO)
#undef KRV_CAMPOS_EVENTO

// The signed forms: each its event's row.
#define KRV_ENVIO_XML(Nome, Codigo)                                                        \
  std::string TkrvNFeEventos::Nome(const std::string& aIdLote, const std::string& aXml) { \
    return EnviarOperacao(Evento(Codigo), aIdLote, aXml);                                 \
  }
KRV_EVENTOS_ENVIO_XML(KRV_ENVIO_XML)
#undef KRV_ENVIO_XML

}  // namespace krv
