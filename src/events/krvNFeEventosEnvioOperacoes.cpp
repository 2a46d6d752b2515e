// The event send operations: each event's catalogue row says how its batch goes out and whether a
// registered event gets a recipient file; one routine runs every row. The field forms build and sign through the
// catalogue (krvNFeEventosMontagem.cpp) and hand the signed text to the row.
#include <string_view>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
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
  if (aEvento.Destinatario.Sufixo) GerarArquivoDestinatario(aEvento, aXml, resposta, envio, retorno);
  return resposta;
}

void TkrvNFeEventos::GerarArquivoDestinatario(const TEventoDef& aEvento, const std::string& aXml,
                                              const std::string& aRetorno, const std::string& aArquivoLogEnvio,
                                              const std::string& aArquivoLogRetorno) {
  const std::string cStat = FUtils->GetValueTag("cStat", aRetorno, "infEvento", 0);
  if (cStat != "135" && cStat != "136") return;
  const std::string pastaLog = FUtils->ExpandPath(DiretorioLog());
  const std::string logRetorno = rtl::JoinPath(pastaLog, aArquivoLogRetorno);
  // Without the answer log (logs not saved) there is nothing to build the file from.
  if (!rtl::FileExists(logRetorno) && rtl::LowerCase(aArquivoLogRetorno).find("retenvevento") == std::string::npos)
    return;
  PassoDestinatario([&] {
    // The answer names the file: only the key of the event that was sent may do so.
    const std::string chave = FUtils->GetValueTag("chNFe", aRetorno, "infEvento", 0);
    if (!ChaveAcesso(chave) || chave != ObterValorTag("chNFe", aXml))
      throw EkrvEventoXmlDestinatario::CreateFmt("A chave da resposta não é a do evento enviado: %s", {chave},
                                                 DiretorioLogErro());
    const std::string pasta = FUtils->ExpandPath(DiretorioXmlDestinatario());
    if (!rtl::DirectoryExists(pasta)) rtl::ForceDirectories(pasta);
    GerarXMLDestinatarioDe(aEvento, ObterReferenciaIdEvento(aXml).substr(1),
                           rtl::JoinPath(pastaLog, aArquivoLogEnvio), logRetorno,
                           rtl::JoinPath(pasta, chave + aEvento.Destinatario.Sufixo));
    rtl::MakeDurable({pasta});
  });
}

void TkrvNFeEventos::PassoDestinatario(const std::function<void()>& aPasso) {
  try {
    aPasso();
  } catch (const std::exception& e) {
    const auto* rtlErro = dynamic_cast<const rtl::Exception*>(&e);
    FUltimaFalhaXmlDestinatario = e.what();
    AppendErrorLog(DiretorioLogErro(), kNomeLogNFeEventos, rtlErro ? rtlErro->ClassName() : "Exception",
                   "Evento registrado sem o XML Destinatário: " + FUltimaFalhaXmlDestinatario);
  }
}

std::string TkrvNFeEventos::SalvarDestinatario(const std::string& aArquivo, const std::string& aTexto, bool aComBOM) {
  const std::string pasta = rtl::ExtractFilePath(aArquivo);
  if (!pasta.empty() && !rtl::DirectoryExists(pasta)) rtl::ForceDirectories(pasta);
  // Every line ends in CR LF, the last one too.
  std::string texto = rtl::ToCrLf(aTexto);
  if (texto.size() < 2 || texto.compare(texto.size() - 2, 2, "\r\n") != 0) texto += "\r\n";
  rtl::WriteTextFile(aArquivo, texto, aComBOM);
  rtl::MakeDurable({pasta.empty() ? std::string(".") : pasta});
  return aArquivo;
}

// ======== The operations ========

std::string TkrvNFeEventos::EnviarCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                      const std::string& aDataHoraEvento, const std::string& aOrgao,
                                      const std::string& aIdLote, int aSequenciaEvento,
                                      const std::string& aFusoHorario) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aTextoCorrecao = aTextoCorrecao;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aOrgao = aOrgao;
  a.aSequenciaEvento = aSequenciaEvento;
  a.aFusoHorario = aFusoHorario;
  return EnviarCampos(Evento(kEventoCCe), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarComprovanteEntrega(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraEntrega,
    const std::string& aVersaoAplicativo, const std::string& aTpAutor, const std::string& aFusoHorario,
    const std::string& aNumDocIdent, const std::string& aNomeAssinanteComp, const std::string& aLatitude,
    const std::string& aLongitude, const std::string& aPathImagemEntrega, int aSequenciaEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aOrgao = aOrgao;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aOrgaoAutor = aOrgaoAutor;
  a.aDataHoraEntrega = aDataHoraEntrega;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aTpAutor = aTpAutor;
  a.aFusoHorario = aFusoHorario;
  a.aNumDocIdent = aNumDocIdent;
  a.aNomeAssinanteComp = aNomeAssinanteComp;
  a.aLatitude = aLatitude;
  a.aLongitude = aLongitude;
  a.aPathImagemEntrega = aPathImagemEntrega;
  a.aSequenciaEvento = aSequenciaEvento;
  return EnviarCampos(Evento(kEventoComprovanteEntrega), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::CancelarComprovanteEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                       const std::string& aNumProtocoloEvento,
                                                       const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                       const std::string& aOrgaoAutor,
                                                       const std::string& aVersaoAplicativo,
                                                       const std::string& aTpAutor, const std::string& aFusoHorario,
                                                       int aSequenciaEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aNumProtocoloEvento = aNumProtocoloEvento;
  a.aOrgao = aOrgao;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aOrgaoAutor = aOrgaoAutor;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aTpAutor = aTpAutor;
  a.aFusoHorario = aFusoHorario;
  a.aSequenciaEvento = aSequenciaEvento;
  return EnviarCampos(Evento(kEventoCancelamentoComprovanteEntrega), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarInsucessoEntrega(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraTentativaEntrega,
    const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aNumTentativa,
    const std::string& aLatitude, const std::string& aLongitude, const std::string& aPathImagemTentativaEntrega,
    const std::string& aTpMotivo, const std::string& aJustMotivo, int aSequenciaEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aOrgao = aOrgao;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aOrgaoAutor = aOrgaoAutor;
  a.aDataHoraTentativaEntrega = aDataHoraTentativaEntrega;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aFusoHorario = aFusoHorario;
  a.aNumTentativa = aNumTentativa;
  a.aLatitude = aLatitude;
  a.aLongitude = aLongitude;
  a.aPathImagemTentativaEntrega = aPathImagemTentativaEntrega;
  a.aTpMotivo = aTpMotivo;
  a.aJustMotivo = aJustMotivo;
  a.aSequenciaEvento = aSequenciaEvento;
  return EnviarCampos(Evento(kEventoInsucessoEntrega), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::CancelarInsucessoEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                     const std::string& aNumProtocoloEvento, const std::string& aOrgao,
                                                     const std::string& aOrgaoAutor,
                                                     const std::string& aVersaoAplicativo,
                                                     const std::string& aDataHoraEvento,
                                                     const std::string& aFusoHorario, int aSequenciaEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aNumProtocoloEvento = aNumProtocoloEvento;
  a.aOrgao = aOrgao;
  a.aOrgaoAutor = aOrgaoAutor;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aFusoHorario = aFusoHorario;
  a.aSequenciaEvento = aSequenciaEvento;
  return EnviarCampos(Evento(kEventoCancelamentoInsucessoEntrega), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarAtorInteressado(const std::string& aChaveNFe, const std::string& aOrgao,
                                                  const std::string& aDataHoraEvento, const std::string& aIdLote,
                                                  const std::string& aOrgaoAutor,
                                                  const std::string& aCnpjCpfAutorizado, const std::string& aTpAutor,
                                                  const std::string& aTpAutorizacao,
                                                  const std::string& aVersaoAplicativo, int aSequenciaEvento,
                                                  const std::string& aFusoHorario) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aOrgao = aOrgao;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aOrgaoAutor = aOrgaoAutor;
  a.aCnpjCpfAutorizado = aCnpjCpfAutorizado;
  a.aTpAutor = aTpAutor;
  a.aTpAutorizacao = aTpAutorizacao;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aSequenciaEvento = aSequenciaEvento;
  a.aFusoHorario = aFusoHorario;
  return EnviarCampos(Evento(kEventoAtorInteressado), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarConciliacaoFinanceira(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aVersaoAplicativo,
    const std::string& aDataHoraEvento, const std::string& aIdLote, const std::string& aFusoHorario,
    int aSequenciaEvento, const std::string& aIndicadorPagamento, const std::string& aTipoPagamento,
    const std::string& aDescricaoPagamento, const std::string& aValorPagamento, const std::string& aDataPagamento,
    const std::string& aCNPJPagamento, const std::string& aUFPagamento, const std::string& aCNPJInstituicaoFinanceira,
    const std::string& aBandeira, const std::string& aNumeroAutorizacao, const std::string& aCNPJRecebedor,
    const std::string& aUFRecebedor) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aOrgao = aOrgao;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aFusoHorario = aFusoHorario;
  a.aSequenciaEvento = aSequenciaEvento;
  a.aIndicadorPagamento = aIndicadorPagamento;
  a.aTipoPagamento = aTipoPagamento;
  a.aDescricaoPagamento = aDescricaoPagamento;
  a.aValorPagamento = aValorPagamento;
  a.aDataPagamento = aDataPagamento;
  a.aCNPJPagamento = aCNPJPagamento;
  a.aUFPagamento = aUFPagamento;
  a.aCNPJInstituicaoFinanceira = aCNPJInstituicaoFinanceira;
  a.aBandeira = aBandeira;
  a.aNumeroAutorizacao = aNumeroAutorizacao;
  a.aCNPJRecebedor = aCNPJRecebedor;
  a.aUFRecebedor = aUFRecebedor;
  return EnviarCampos(Evento(kEventoConciliacaoFinanceira), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::CancelarConciliacaoFinanceira(const std::string& aChaveNFe, const std::string& aOrgao,
                                                          const std::string& aVersaoAplicativo,
                                                          const std::string& aDataHoraEvento,
                                                          const std::string& aIdLote, const std::string& aFusoHorario,
                                                          int aSequenciaEvento,
                                                          const std::string& aNumProtocoloEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aOrgao = aOrgao;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aFusoHorario = aFusoHorario;
  a.aSequenciaEvento = aSequenciaEvento;
  a.aNumProtocoloEvento = aNumProtocoloEvento;
  return EnviarCampos(Evento(kEventoCancelamentoConciliacaoFinanceira), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                                    const std::string& aNumProtocolo,
                                                    const std::string& aDataHoraEvento, const std::string& aOrgao,
                                                    const std::string& aTpEvento, int aSequenciaEvento,
                                                    const std::string& aFusoHorario) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aNumProtocolo = aNumProtocolo;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aOrgao = aOrgao;
  a.aTpEvento = aTpEvento;
  a.aSequenciaEvento = aSequenciaEvento;
  a.aFusoHorario = aFusoHorario;
  for (int i = 0; i < FItensQuantidade->Itens().Count(); ++i) {
    a.aItens.push_back(FItensQuantidade->Itens()[i]);
    a.aQuantidades.push_back(i < FItensQuantidade->Quantidade().Count() ? FItensQuantidade->Quantidade()[i] : "");
  }
  return EnviarCampos(Evento(kEventoPedidoProrrogacaoICMS), aIdLote, std::move(a));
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

// The tax-reform events share their first arguments.
namespace {
TArgumentosEvento Reforma(const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
                          const std::string& aVersaoAplicativo, const std::string& aFusoHorario, int aSequenciaEvento) {
  TArgumentosEvento a = ArgumentosEvento(aChaveNFe, aDataHoraEvento, aFusoHorario, aSequenciaEvento);
  a.aOrgao = aOrgao;
  a.aVersaoAplicativo = aVersaoAplicativo;
  return a;
}
}  // namespace

std::string TkrvNFeEventos::EnviarCancelamentoDeEvento(const std::string& aIdLote, const std::string& aChaveNFe,
                                                       const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                       const std::string& aVersaoAplicativo,
                                                       const std::string& aFusoHorario,
                                                       const std::string& aTpEventoAut,
                                                       const std::string& aNProtEvento, int aSequenciaEvento) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aTpEventoAut = aTpEventoAut;
  a.aNumProtocoloEvento = aNProtEvento;
  return EnviarCampos(Evento(kEventoCancelamentoDeEvento), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarApropriacaoCreditoPresumido(const std::string& aIdLote, const std::string& aChaveNFe,
                                                              const std::string& aOrgao,
                                                              const std::string& aDataHoraEvento,
                                                              const std::string& aVersaoAplicativo,
                                                              const std::string& aFusoHorario, int aSequenciaEvento,
                                                              const TkrvCreditoPresumidoItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensCreditoPresumido = aItens;
  return EnviarCampos(Evento(kEventoCreditoPresumido), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarConsumoPessoal(const std::string& aIdLote, const std::string& aChaveNFe,
                                                 const std::string& aOrgao, const std::string& aTpAutor,
                                                 const std::string& aDataHoraEvento,
                                                 const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                                 int aSequenciaEvento,
                                                 const TkrvConsumoPessoalItensArray& aConsumoItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aTpAutor = aTpAutor;
  a.aConsumoItens = aConsumoItens;
  return EnviarCampos(Evento(kEventoConsumoPessoal), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarPerecimentoTransporte(const std::string& aIdLote, const std::string& aChaveNFe,
                                                        const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                        const std::string& aVersaoAplicativo,
                                                        const std::string& aFusoHorario, int aSequenciaEvento,
                                                        const TkrvPerecimentoTransporteItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensTransporte = aItens;
  return EnviarCampos(Evento(kEventoPerecimentoTransporte), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarAceiteDebito(const std::string& aIdLote, const std::string& aChaveNFe,
                                               const std::string& aOrgao, const std::string& aDataHoraEvento,
                                               const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                               int aSequenciaEvento, const std::string& aIndAceitacao) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aIndAceitacao = aIndAceitacao;
  return EnviarCampos(Evento(kEventoAceiteDebito), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarImobilizacaoItem(const std::string& aIdLote, const std::string& aChaveNFe,
                                                   const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                   const std::string& aVersaoAplicativo,
                                                   const std::string& aFusoHorario, int aSequenciaEvento,
                                                   const TkrvImobilizacaoItensArray& aImobilizacaoItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aImobilizacaoItens = aImobilizacaoItens;
  return EnviarCampos(Evento(kEventoImobilizacaoItem), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarApropriacaoCreditoCombustivel(
    const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,
    const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
    int aSequenciaEvento, const TkrvCreditoCombustivelItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensCombustivel = aItens;
  return EnviarCampos(Evento(kEventoCreditoCombustivel), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarApropriacaoCredito(const std::string& aIdLote, const std::string& aChaveNFe,
                                                     const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                     const std::string& aVersaoAplicativo,
                                                     const std::string& aFusoHorario, int aSequenciaEvento,
                                                     const TkrvCreditoItensArray& aCreditoItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aCreditoItens = aCreditoItens;
  return EnviarCampos(Evento(kEventoApropriacaoCredito), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarEfetivoPagamento(const std::string& aIdLote, const std::string& aChaveNFe,
                                                   const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                   const std::string& aVersaoAplicativo,
                                                   const std::string& aFusoHorario, int aSequenciaEvento) {
  return EnviarCampos(Evento(kEventoEfetivoPagamento), aIdLote,
                      Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento));
}

std::string TkrvNFeEventos::EnviarOcorrenciaPercaTransporteFornecedor(
    const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aTpAutor,
    const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
    int aSequenciaEvento, const TkrvPerecidoItemArray& aItensPerecimento) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aTpAutor = aTpAutor;
  a.aItensPerecimento = aItensPerecimento;
  return EnviarCampos(Evento(kEventoPerecimentoFornecedor), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarFornecimentoNaoRealizado(const std::string& aIdLote, const std::string& aChaveNFe,
                                                           const std::string& aOrgao,
                                                           const std::string& aDataHoraEvento,
                                                           const std::string& aVersaoAplicativo,
                                                           const std::string& aFusoHorario, int aSequenciaEvento,
                                                           const TkrvFornecimentoNaoRealizadoItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensNaoFornecidos = aItens;
  return EnviarCampos(Evento(kEventoFornecimentoNaoRealizado), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarAtualizacaoDataEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                         const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                         const std::string& aVersaoAplicativo,
                                                         const std::string& aFusoHorario,
                                                         const std::string& aDPrevEntrega, int aSequenciaEvento) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aDPrevEntrega = aDPrevEntrega;
  return EnviarCampos(Evento(kEventoAtualizacaoDataEntrega), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarManifestacaoTransferenciaIBS(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aTpAutor,
    const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aIndAceite,
    int aSequenciaEvento) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aOrgaoAutor = aOrgaoAutor;
  a.aTpAutor = aTpAutor;
  a.aIndAceitacao = aIndAceite;
  return EnviarCampos(Evento(kEventoTransferenciaIBS), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarManifestacaoTransferenciaCBS(const std::string& aIdLote,
                                                               const std::string& aChaveNFe, const std::string& aOrgao,
                                                               const std::string& aDataHoraEvento,
                                                               const std::string& aVersaoAplicativo,
                                                               const std::string& aFusoHorario, int aSequenciaEvento,
                                                               const std::string& aIndAceitacao) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aIndAceitacao = aIndAceitacao;
  return EnviarCampos(Evento(kEventoTransferenciaCBS), aIdLote, std::move(a));
}

// The signed forms: each its event's row.
#define KRV_ENVIO_XML(Nome, Codigo)                                                        \
  std::string TkrvNFeEventos::Nome(const std::string& aIdLote, const std::string& aXml) { \
    return EnviarOperacao(Evento(Codigo), aIdLote, aXml);                                 \
  }
KRV_EVENTOS_ENVIO_XML(KRV_ENVIO_XML)
#undef KRV_ENVIO_XML

}  // namespace krv
