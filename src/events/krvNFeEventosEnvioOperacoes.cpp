// The event send operations: one row per operation says how its batch goes out and whether a registered
// event gets a recipient file; one routine runs every row. The field forms build and sign through the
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

// How a batch goes out: through the operation's own send (its accent message, and only the schema check
// unless the signature is checked too) or through the base's batch send.
enum class TEnvioLote { Proprio, ProprioAssinado, Base };

struct TkrvNFeEventos::TOperacaoEnvio {
  const char* Nome;
  const char* Codigo;  // the catalogue's event; empty: the caller's aTpEvento
  TEnvioLote Envio;
  bool ChecarTamanho;
  const char* Comando;  // schema command of the batch
  const char* TipoEnvio;
  const char* TipoRetorno;
  bool LogPorEvento;  // the kinds get the first event's key and sequence before them
  const char* Sufixo;        // recipient file: key + suffix; nullptr: none
  const char* Destinatario;  // the recipient-file member that builds it
};

namespace {

constexpr int kLimiteLoteKB = 500;
constexpr TEnvioLote P = TEnvioLote::Proprio, B = TEnvioLote::Base;

const TkrvNFeEventos::TOperacaoEnvio kOperacoes[] = {
    {"EnviarCCe", "110110", TEnvioLote::ProprioAssinado, true, "ENVIOCCE", "env-lot", "rec", false, "-cce.xml",
     "GerarXMLCCeDestinatario"},
    {"EnviarComprovanteEntrega", "110130", P, true, "ENVIOCOMPROVANTEENTREGA", "cent-env", "cent-ret", false,
     "-cent.xml", "GerarXMLDestinatarioComprovanteEntrega"},
    {"CancelarComprovanteEntrega", "110131", P, true, "CANCELACOMPROVANTEENTREGA", "canccent-env", "canccent-ret",
     false, "-canccent.xml", "GerarXMLDestinatarioCancelamentoComprovanteEntrega"},
    {"EnviarInsucessoEntrega", "110192", P, true, "ENVIOINSUCESSOENTREGA", "ient-env", "ient-ret", false, "-ient.xml",
     "GerarXMLDestinatarioInsucessoEntrega"},
    {"CancelarInsucessoEntrega", "110193", P, true, "CANCELAINSUCESSOENTREGA", "cancient-env", "cancient-ret", false,
     "-cancient.xml", "GerarXMLDestinatarioCancelamentoInsucessoEntrega"},
    {"EnviarAtorInteressado", "110150", P, true, "ENVIOATORINTERESSADO", "atorint-env", "atorint-ret", false,
     "-atorint.xml", "GerarXMLDestinatarioAtorInteressado"},
    {"EnviarConciliacaoFinanceira", "110750", B, true, "ENVIOCONCILIACAOFINANCEIRA", "econf-env", "econf-ret", true,
     "-econf.xml", "GerarXMLDestinatarioConciliacaoFinanceira"},
    {"CancelarConciliacaoFinanceira", "110751", B, true, "CANCELACONCILIACAOFINANCEIRA", "canceconf-env",
     "canceconf-ret", false, "-canceconf.xml", "GerarXMLDestinatarioCancelamentoConciliacaoFinanceira"},
    {"EnviarPedidoProrrogacao", "", P, true, "ENVIAPEDIDOPRORROGACAO", "eppenv-lot", "epprec", false, nullptr,
     nullptr},
    {"EnviarCancelamentoDeEvento", "110001", B, false, "ENVIOCANCELAMENTOEVENTO", "cancevt-env", "cancevt-ret", false,
     nullptr, nullptr},
    {"EnviarApropriacaoCreditoPresumido", "211110", B, false, "ENVIOAPROPRIACAOCREDITOPRESUMIDO", "credpres-env",
     "credpres-ret", false, nullptr, nullptr},
    {"EnviarConsumoPessoal", "211120", B, false, "ENVIOCONSUMOPESSOAL", "conspes-env", "conspes-ret", false, nullptr,
     nullptr},
    {"EnviarPerecimentoTransporte", "211124", B, false, "ENVIOPERECIMENTOTRANSPORTE", "pertrans-env", "pertrans-ret",
     false, nullptr, nullptr},
    {"EnviarAceiteDebito", "211128", B, false, "ENVIOACEITEDEBITO", "aceitedeb-env", "aceitedeb-ret", false, nullptr,
     nullptr},
    {"EnviarImobilizacaoItem", "211130", B, false, "ENVIOIMOBILIZACAOITEM", "imob-env", "imob-ret", false, nullptr,
     nullptr},
    {"EnviarApropriacaoCreditoCombustivel", "211140", B, false, "ENVIOAPROPRIACAOCREDITOCOMBUSTIVEL", "credcomb-env",
     "credcomb-ret", false, nullptr, nullptr},
    {"EnviarApropriacaoCredito", "211150", B, true, "ENVIOAPROPRIACAODECREDITOIBSCBS", "apcred-env", "apcred-ret",
     false, "-apcred.xml", "GerarXMLDestinatarioApropriacaoCredito"},
    {"EnviarEfetivoPagamento", "112110", B, false, "ENVIOEFETIVOPAGAMENTO", "pag-env", "pag-ret", false, nullptr,
     nullptr},
    {"EnviarOcorrenciaPercaTransporteFornecedor", "112130", P, true, "ENVIOINFOPERECIMENTO", "infperca-env",
     "infperca-ret", false, "-infperca.xml", "GerarXMLDestinatarioPerecimentoPerca"},
    {"EnviarFornecimentoNaoRealizado", "112140", B, false, "ENVIOFORNECIMENTONAOREALIZADO", "fornnaoreal-env",
     "fornnaoreal-ret", false, nullptr, nullptr},
    {"EnviarAtualizacaoDataEntrega", "112150", B, false, "ENVIOATUALIZACAODATAENTREGA", "attdata-env", "attdata-ret",
     false, nullptr, nullptr},
    // The transfer manifestation's file is a procEventoNFe like its twins' (its member's template).
    {"EnviarManifestacaoTransferenciaIBS", "212110", P, true, "ENVIOMANIFESTRANSFIBS", "manifestoptc-env",
     "manifestoptc-ret", false, "-manifestoptc.xml", "GerarXMLDestinatarioManifestacaoTransferenciaCredito"},
    {"EnviarManifestacaoTransferenciaCBS", "212120", B, true, "ENVIOMANIFESTACAOTRANSFCBS", "manifcbs-env",
     "manifcbs-ret", false, nullptr, nullptr},
};

const TkrvNFeEventos::TOperacaoEnvio& Operacao(std::string_view aNome) {
  for (const auto& op : kOperacoes)
    if (aNome == op.Nome) return op;
  throw EkrvEventosException("Operação de envio desconhecida: " + std::string(aNome), "");
}

}  // namespace

// ======== The routine every row runs ========

std::string TkrvNFeEventos::EnviarCampos(const TOperacaoEnvio& aOperacao, const std::string& aIdLote,
                                         TArgumentosEvento aArgs) {
  const std::string codigo = *aOperacao.Codigo ? aOperacao.Codigo : aArgs.aTpEvento;
  FTpEvento = codigo;
  const std::string evento = MontarEvento(codigo, std::move(aArgs));
  return EnviarOperacao(aOperacao, aIdLote, AssinarPorEvento(codigo, evento));
}

std::string TkrvNFeEventos::EnviarEventoLote(const TOperacaoEnvio& aOperacao, const std::string& aIdLote,
                                             const std::string& aXml, std::string& aArquivoLogEnvio,
                                             std::string& aArquivoLogRetorno) {
  if (aIdLote != TkrvTarnUtils::RemoveAccents(aIdLote))
    throw EkrvEventoCheckParams::CreateFmt("Numero do Lote não pode conter acentos: %s", {aIdLote}, DiretorioLogErro());
  const bool assinado = aOperacao.Envio == TEnvioLote::ProprioAssinado;
  const std::string lote = MontarLote(aIdLote, assinado ? "envioCCe.xml" : "evento_envio.xml", aXml);
  if (assinado)
    ValidarLoteAssinado(lote, aOperacao.Comando);
  else
    ValidarEsquema(lote, aOperacao.Comando);
  aArquivoLogEnvio = TkrvTarnUtils::GetLogFileName(aOperacao.TipoEnvio, aIdLote);
  FUtils->Log(TkrvTarnUtils::RemoveBOM(lote), aOperacao.TipoEnvio, aIdLote, aArquivoLogEnvio, DiretorioLog());
  const std::string resposta =
      TkrvEventosXMLUtils::Eventos_DesenveloparSOAP(PostarRecepcaoEvento(TkrvTarnUtils::Escape(lote)));
  aArquivoLogRetorno = TkrvTarnUtils::GetLogFileName(aOperacao.TipoRetorno, aIdLote);
  FUtils->Log(TkrvTarnUtils::RemoveBOM(resposta), aOperacao.TipoRetorno, aIdLote, aArquivoLogRetorno, DiretorioLog());
  return resposta;
}

std::string TkrvNFeEventos::EnviarOperacao(const TOperacaoEnvio& aOperacao, const std::string& aIdLote,
                                           const std::string& aXml) {
  FUltimaFalhaXmlDestinatario.clear();
  if (aOperacao.ChecarTamanho) ValidarTamanhoLote(aXml, kLimiteLoteKB);
  std::string envio, retorno, resposta;
  if (aOperacao.Envio == TEnvioLote::Base) {
    std::string tipoEnvio = aOperacao.TipoEnvio, tipoRetorno = aOperacao.TipoRetorno;
    // Each reconciliation of a key keeps its own pair of logs.
    if (aOperacao.LogPorEvento) {
      // The signed text may hold several evento elements side by side: found as text, not parsed.
      const std::string prefixo =
          ObterValorTag("chNFe", aXml) + "-" + ObterValorTag("nSeqEvento", aXml) + "-";
      tipoEnvio = prefixo + tipoEnvio;
      tipoRetorno = prefixo + tipoRetorno;
    }
    resposta = EnviarLoteEventos(aIdLote, "evento_envio.xml", aOperacao.Comando, aXml, tipoEnvio, tipoRetorno, envio,
                                 retorno);
  } else {
    resposta = EnviarEventoLote(aOperacao, aIdLote, aXml, envio, retorno);
  }
  if (aOperacao.Sufixo) GerarArquivoDestinatario(aOperacao, aXml, resposta, envio, retorno);
  return resposta;
}

void TkrvNFeEventos::GerarArquivoDestinatario(const TOperacaoEnvio& aOperacao, const std::string& aXml,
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
    GerarXMLDestinatarioDe(aOperacao.Destinatario, ObterReferenciaIdEvento(aXml).substr(1),
                           rtl::JoinPath(pastaLog, aArquivoLogEnvio), logRetorno,
                           rtl::JoinPath(pasta, chave + aOperacao.Sufixo));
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
  return EnviarCampos(Operacao("EnviarCCe"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("EnviarComprovanteEntrega"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("CancelarComprovanteEntrega"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("EnviarInsucessoEntrega"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("CancelarInsucessoEntrega"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("EnviarAtorInteressado"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("EnviarConciliacaoFinanceira"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("CancelarConciliacaoFinanceira"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("EnviarPedidoProrrogacao"), aIdLote, std::move(a));
}

// The tax-reform events share their first arguments.
namespace {
TArgumentosEvento Reforma(const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
                          const std::string& aVersaoAplicativo, const std::string& aFusoHorario, int aSequenciaEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aOrgao = aOrgao;
  a.aDataHoraEvento = aDataHoraEvento;
  a.aVersaoAplicativo = aVersaoAplicativo;
  a.aFusoHorario = aFusoHorario;
  a.aSequenciaEvento = aSequenciaEvento;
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
  return EnviarCampos(Operacao("EnviarCancelamentoDeEvento"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarApropriacaoCreditoPresumido(const std::string& aIdLote, const std::string& aChaveNFe,
                                                              const std::string& aOrgao,
                                                              const std::string& aDataHoraEvento,
                                                              const std::string& aVersaoAplicativo,
                                                              const std::string& aFusoHorario, int aSequenciaEvento,
                                                              const TkrvCreditoPresumidoItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensCreditoPresumido = aItens;
  return EnviarCampos(Operacao("EnviarApropriacaoCreditoPresumido"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("EnviarConsumoPessoal"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarPerecimentoTransporte(const std::string& aIdLote, const std::string& aChaveNFe,
                                                        const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                        const std::string& aVersaoAplicativo,
                                                        const std::string& aFusoHorario, int aSequenciaEvento,
                                                        const TkrvPerecimentoTransporteItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensTransporte = aItens;
  return EnviarCampos(Operacao("EnviarPerecimentoTransporte"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarAceiteDebito(const std::string& aIdLote, const std::string& aChaveNFe,
                                               const std::string& aOrgao, const std::string& aDataHoraEvento,
                                               const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
                                               int aSequenciaEvento, const std::string& aIndAceitacao) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aIndAceitacao = aIndAceitacao;
  return EnviarCampos(Operacao("EnviarAceiteDebito"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarImobilizacaoItem(const std::string& aIdLote, const std::string& aChaveNFe,
                                                   const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                   const std::string& aVersaoAplicativo,
                                                   const std::string& aFusoHorario, int aSequenciaEvento,
                                                   const TkrvImobilizacaoItensArray& aImobilizacaoItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aImobilizacaoItens = aImobilizacaoItens;
  return EnviarCampos(Operacao("EnviarImobilizacaoItem"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarApropriacaoCreditoCombustivel(
    const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,
    const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
    int aSequenciaEvento, const TkrvCreditoCombustivelItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensCombustivel = aItens;
  return EnviarCampos(Operacao("EnviarApropriacaoCreditoCombustivel"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarApropriacaoCredito(const std::string& aIdLote, const std::string& aChaveNFe,
                                                     const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                     const std::string& aVersaoAplicativo,
                                                     const std::string& aFusoHorario, int aSequenciaEvento,
                                                     const TkrvCreditoItensArray& aCreditoItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aCreditoItens = aCreditoItens;
  return EnviarCampos(Operacao("EnviarApropriacaoCredito"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarEfetivoPagamento(const std::string& aIdLote, const std::string& aChaveNFe,
                                                   const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                   const std::string& aVersaoAplicativo,
                                                   const std::string& aFusoHorario, int aSequenciaEvento) {
  return EnviarCampos(Operacao("EnviarEfetivoPagamento"), aIdLote,
                      Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento));
}

std::string TkrvNFeEventos::EnviarOcorrenciaPercaTransporteFornecedor(
    const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aTpAutor,
    const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,
    int aSequenciaEvento, const TkrvPerecidoItemArray& aItensPerecimento) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aTpAutor = aTpAutor;
  a.aItensPerecimento = aItensPerecimento;
  return EnviarCampos(Operacao("EnviarOcorrenciaPercaTransporteFornecedor"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarFornecimentoNaoRealizado(const std::string& aIdLote, const std::string& aChaveNFe,
                                                           const std::string& aOrgao,
                                                           const std::string& aDataHoraEvento,
                                                           const std::string& aVersaoAplicativo,
                                                           const std::string& aFusoHorario, int aSequenciaEvento,
                                                           const TkrvFornecimentoNaoRealizadoItensArray& aItens) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aItensNaoFornecidos = aItens;
  return EnviarCampos(Operacao("EnviarFornecimentoNaoRealizado"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarAtualizacaoDataEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                         const std::string& aOrgao, const std::string& aDataHoraEvento,
                                                         const std::string& aVersaoAplicativo,
                                                         const std::string& aFusoHorario,
                                                         const std::string& aDPrevEntrega, int aSequenciaEvento) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aDPrevEntrega = aDPrevEntrega;
  return EnviarCampos(Operacao("EnviarAtualizacaoDataEntrega"), aIdLote, std::move(a));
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
  return EnviarCampos(Operacao("EnviarManifestacaoTransferenciaIBS"), aIdLote, std::move(a));
}

std::string TkrvNFeEventos::EnviarManifestacaoTransferenciaCBS(const std::string& aIdLote,
                                                               const std::string& aChaveNFe, const std::string& aOrgao,
                                                               const std::string& aDataHoraEvento,
                                                               const std::string& aVersaoAplicativo,
                                                               const std::string& aFusoHorario, int aSequenciaEvento,
                                                               const std::string& aIndAceitacao) {
  TArgumentosEvento a = Reforma(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aIndAceitacao = aIndAceitacao;
  return EnviarCampos(Operacao("EnviarManifestacaoTransferenciaCBS"), aIdLote, std::move(a));
}

// The signed forms: each its row.
#define KRV_ENVIO_XML(Nome)                                                                \
  std::string TkrvNFeEventos::Nome(const std::string& aIdLote, const std::string& aXml) { \
    return EnviarOperacao(Operacao(#Nome), aIdLote, aXml);                                \
  }
KRV_ENVIO_XML(EnviarCCe)
KRV_ENVIO_XML(EnviarComprovanteEntrega)
KRV_ENVIO_XML(CancelarComprovanteEntrega)
KRV_ENVIO_XML(EnviarInsucessoEntrega)
KRV_ENVIO_XML(CancelarInsucessoEntrega)
KRV_ENVIO_XML(EnviarAtorInteressado)
KRV_ENVIO_XML(EnviarConciliacaoFinanceira)
KRV_ENVIO_XML(CancelarConciliacaoFinanceira)
KRV_ENVIO_XML(EnviarPedidoProrrogacao)
KRV_ENVIO_XML(EnviarCancelamentoDeEvento)
KRV_ENVIO_XML(EnviarApropriacaoCreditoPresumido)
KRV_ENVIO_XML(EnviarConsumoPessoal)
KRV_ENVIO_XML(EnviarPerecimentoTransporte)
KRV_ENVIO_XML(EnviarAceiteDebito)
KRV_ENVIO_XML(EnviarImobilizacaoItem)
KRV_ENVIO_XML(EnviarApropriacaoCreditoCombustivel)
KRV_ENVIO_XML(EnviarApropriacaoCredito)
KRV_ENVIO_XML(EnviarEfetivoPagamento)
KRV_ENVIO_XML(EnviarOcorrenciaPercaTransporteFornecedor)
KRV_ENVIO_XML(EnviarFornecimentoNaoRealizado)
KRV_ENVIO_XML(EnviarAtualizacaoDataEntrega)
KRV_ENVIO_XML(EnviarManifestacaoTransferenciaIBS)
KRV_ENVIO_XML(EnviarManifestacaoTransferenciaCBS)
#undef KRV_ENVIO_XML

}  // namespace krv
