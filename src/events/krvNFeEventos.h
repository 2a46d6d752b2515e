// The NF-e events component: everything the engine asks of events goes through one object of this class.
// It derives from the events base, supplies the event code being built, and adds the builders and signers
// (krvNFeEventosMontagem.cpp), the sends, the recipient files, the distribution DF-e queries, EPEC and the
// CC-e print and e-mail. The engine creates it once, lends it its outside-library objects, e-mail settings
// and DANFE component, and configures it before each use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/krvNFePedidoProrrogacao.h"
#include "common/krvNFeType.h"
#include "events/krvNFeEventosBase.h"
#include "events/krvNFeEventosCampos.h"
#include "events/krvNFeEventosMontagem.h"
#include "rtl/StringList.h"

namespace krv {

namespace table {
class TTable;
}
class TkrvNFeDanfe;

// The CC-e print settings; the engine fills copies, logo, template and line delimiter each time it configures
// the component.
class TkrvImpressaoCCeSettings {
public:
  const std::string& LogotipoEmitente() const { return fLogotipoEmitente; }
  void SetLogotipoEmitente(std::string aValue) { fLogotipoEmitente = std::move(aValue); }
  const std::string& ModeloRTM() const { return fModeloRTM; }
  void SetModeloRTM(std::string aValue) { fModeloRTM = std::move(aValue); }
  int QtdeCopias() const { return fQtdeCopias; }
  void SetQtdeCopias(int aValue) { fQtdeCopias = aValue; }
  const std::string& SalvarComo() const { return fSalvarComo; }
  void SetSalvarComo(std::string aValue) { fSalvarComo = std::move(aValue); }
  const std::string& Impressora() const { return fImpressora; }
  void SetImpressora(std::string aValue) { fImpressora = std::move(aValue); }
  const std::string& LineDelimiter() const { return fLineDelimiter; }
  void SetLineDelimiter(std::string aValue) { fLineDelimiter = std::move(aValue); }
  // "ModeloRTM=", "LogotipoEmitente=" and "QtdeCopias=" lines, each ended by a line break.
  std::string GetParams() const;

private:
  std::string fLogotipoEmitente;
  std::string fModeloRTM;
  int fQtdeCopias = 1;
  std::string fSalvarComo;
  std::string fImpressora;
  std::string fLineDelimiter;
};

class TkrvNFeEventos : public TkrvEventos {
public:
  // The DANFE component is lent, never owned; it may be null where nothing is printed.
  TkrvNFeEventos(TkrvTarnX* aTarn, TkrvTarnUtils* aUtils, TkrvEmailSettings* aEmailSettings,
                 TkrvNFeDanfe* aDanfeNFe = nullptr, const std::string& aDiretorioLogErro = {});
  ~TkrvNFeEventos() override;

  std::string ObterTpEvento() const override { return FTpEvento; }
  const std::string& TpEvento() const { return FTpEvento; }
  void SetTpEvento(std::string aValue) { FTpEvento = std::move(aValue); }

  // ---- Component properties ----
  // Every setting at once, the base's and the component's own; the CC-e print settings go into the print
  // settings object in use.
  void Configurar(const TkrvNFeEventosConfig& aConfig);
  const TkrvNFeEventosProprios& ConfiguracaoPropria() const { return FProprios; }
  TkrvImpressaoCCeSettings* ImpressaoCCeSettings() const { return FImpressaoCCeSettings; }
  void SetImpressaoCCeSettings(TkrvImpressaoCCeSettings* aValue) { FImpressaoCCeSettings = aValue; }
  bool AnexarDanfePDF() const { return FProprios.AnexarDanfePDF; }
  void SetAnexarDanfePDF(bool aValue) { FProprios.AnexarDanfePDF = aValue; }
  const std::string& DiretorioTemporario() const { return FProprios.DiretorioTemporario; }
  void SetDiretorioTemporario(std::string aValue) { FProprios.DiretorioTemporario = std::move(aValue); }
  TkrvAdicionaPedidoProrrogacao* ItensQuantidade() const { return FItensQuantidade; }
  void SetItensQuantidade(TkrvAdicionaPedidoProrrogacao* aValue) { FItensQuantidade = aValue; }
  const std::string& DiretorioDownloads() const { return FProprios.DiretorioDownloads; }
  void SetDiretorioDownloads(std::string aValue) { FProprios.DiretorioDownloads = std::move(aValue); }
  void SetOnDownloadNFe(TOnDownloadNFeEvent aValue) { FProprios.OnDownloadNFe = std::move(aValue); }
  void SetOnXmlCanDestinatario(TOnXmlCanDestinatarioEvent aValue) { FProprios.OnXmlCanDestinatario = std::move(aValue); }
  bool SalvarLogsEmDisco() const { return FSalvarLogsEmDisco; }
  void SetSalvarLogsEmDisco(bool aValue) { FSalvarLogsEmDisco = aValue; }
  TkrvNFeDanfe* DanfeNFe() const { return FDanfeNFe; }
  const rtl::TStringList& PrintSettings() const { return FPrintSettings; }

  // ---- Builders (krvNFeEventosMontagem.cpp) ----
  // The request of the catalogue's event aCodigo from the arguments: its checks first (their failure
  // reaches the caller as it is), then the text inside the row's failure wrapper.
  std::string MontarEvento(std::string_view aCodigo, TArgumentosEvento aArgs);
  // The request of the row aEvento from arguments already checked, its author aAutor (a CNPJ, or a CPF of
  // 11 digits): the one writer of every event built field by field.
  std::string EscreverEvento(const TEventoDef& aEvento, const TArgumentosEvento& aArgs, const std::string& aAutor);

  std::string MontarXmlCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                           const std::string& aDataHoraEvento, const std::string& aOrgao, int aSequenciaEvento,
                           const std::string& aFusoHorario);
  // One EPEC event per infNFe of a signed NF-e batch, in document order, inside an envEvento batch; the
  // input is logged as "epec-lot".
  std::string MontarXmlEPEC(const std::string& aIdLote, const std::string& aXmlEnvio, const std::string& aDHEvento,
                            const std::string& aFusoHorario);

  // ---- Signers: each row of the signer table gives the code it sets when the component has none ----
  // The signer of the operation of event aCodigo (the CC-e's, the delivery failure's, ...).
  std::string AssinarPorEvento(std::string_view aCodigo, const std::string& aXml);
  std::string AssinarCCe(const std::string& aXml) { return AssinarPorEvento(kEventoCCe, aXml); }
  // The EPEC events of the batch signed, in a batch of the input's idLote ("1" when it has none).
  std::string AssinarEPEC(const std::string& aXml);

  // ---- CC-e print and e-mail ----
  // The print parameters rebuilt: copies, report template, logo and line delimiter.
  virtual void PreencherParametrosCCe();
  // The print operations take an authorised CC-e: its distribution file's text, or the path of that file,
  // handed to the DANFE component unchanged; any other raises EkrvEventoCheckParams "A CCe não está
  // Autorizada." before a parameter is built. The DANFE component's failures reach the caller.
  virtual void ImprimirCCe(const std::string& aXmlCCe, const std::string& aImpressora);
  virtual void VisualizarCCe(const std::string& aXmlCCe);
  virtual void EditarModeloCCe(const std::string& aXmlCCe);
  // Export to aSalvarComo (HTML for ".htm" and ".html", else PDF). There is no save dialog here: an empty
  // target is a cancelled one, and nothing is exported.
  virtual void ExportarCCe(const std::string& aXmlCCe, const std::string& aSalvarComo);
  // E-mails the CC-e distribution file aFileName, with its print as PDF when AnexarDanfePDF, to the
  // recipient of the e-mail settings; every failure is raised again as EkrvNFeException "Erro ao enviar
  // CCe ao destinatario: " + its message.
  void EnviarCCeDestinatario(const std::string& aFileName);
  // The CC-e builder's template: before 5.0a the file of the state's "cce" folder, without accents;
  // from 5.0a on the built-in text.
  std::string CarregarTemplateCCe(const std::string& aNomeTemplate);

  // ---- Event sends ----
  // Each operation has two forms: from the event's fields (built, signed, then sent by the other form),
  // and from the signed evento elements, sent as one envEvento batch. Both return the authority's answer,
  // whatever its cStat; a registered event (135 or 136 for the first event) gets its recipient file.
  // When that file cannot be made, the failure is recorded (UltimaFalhaXmlDestinatario) and raised as
  // EkrvEventoXmlDestinatario naming the event, its protocol and the log that holds the answer.
  std::string EnviarCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                        const std::string& aDataHoraEvento, const std::string& aOrgao, const std::string& aIdLote,
                        int aSequenciaEvento, const std::string& aFusoHorario);
  std::string EnviarCCe(const std::string& aIdLote, const std::string& aXmlCCe);
  std::string EnviarComprovanteEntrega(const std::string& aIdLote, const std::string& aXmlComprovanteEntrega);
  std::string CancelarComprovanteEntrega(const std::string& aIdLote, const std::string& aXmlCancelaComprovanteEntrega);
  std::string EnviarInsucessoEntrega(const std::string& aIdLote, const std::string& aXmlInsucessoEntrega);
  std::string CancelarInsucessoEntrega(const std::string& aIdLote,
                                       const std::string& aXmlCancelamentoInsucessoEntrega);
  std::string EnviarAtorInteressado(const std::string& aIdLote, const std::string& aXmlAtorInteressado);
  std::string EnviarConciliacaoFinanceira(const std::string& aIdLote, const std::string& aXmlConciliacaoFinanceira);
  std::string CancelarConciliacaoFinanceira(const std::string& aIdLote, const std::string& aXmlConciliacaoFinanceira);
  // The items come from ItensQuantidade.
  std::string EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                      const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                      const std::string& aOrgao, const std::string& aTpEvento, int aSequenciaEvento,
                                      const std::string& aFusoHorario);
  std::string EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aXmlPedProrrogacao);
  // The tax authority's answer to an extension request (411500, 411501) or to its cancellation (411502,
  // 411503), built from the arguments, signed and sent as an extension request is. An item's justStaOutra
  // line may be missing; aRespPedido and aRespCancPedido have no element of the layout and are not written.
  std::string EnviarEventoFisco(const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aIdPedido,
                                const std::string& aStatPrazo, const rtl::TStringList& aNumItens,
                                const rtl::TStringList& aStatPedido, const rtl::TStringList& aRespPedido,
                                const rtl::TStringList& aJustStatus, const rtl::TStringList& aJustStaOutra,
                                const std::string& aRespCancPedido, const std::string& aStatCancPedido,
                                const std::string& aJustStatusResp, const std::string& aJustOutra,
                                const std::string& aDataHoraEvento, const std::string& aOrgao,
                                const std::string& aTpEvento, int aSequenciaEvento, const std::string& aFusoHorario);
  std::string EnviarCancelamentoDeEvento(const std::string& aIdLote, const std::string& aXmlCancelamento);
  std::string EnviarApropriacaoCreditoPresumido(const std::string& aIdLote, const std::string& aXml);
  std::string EnviarConsumoPessoal(const std::string& aIdLote, const std::string& aXmlConsumo);
  std::string EnviarPerecimentoTransporte(const std::string& aIdLote, const std::string& aXml);
  std::string EnviarAceiteDebito(const std::string& aIdLote, const std::string& aXml);
  std::string EnviarImobilizacaoItem(const std::string& aIdLote, const std::string& aXmlImobilizacaoItem);
  std::string EnviarApropriacaoCreditoCombustivel(const std::string& aIdLote, const std::string& aXml);
  std::string EnviarApropriacaoCredito(const std::string& aIdLote, const std::string& aXmlApropriacaoCredito);
  std::string EnviarEfetivoPagamento(const std::string& aIdLote, const std::string& aXmlPagamento);
  std::string EnviarOcorrenciaPercaTransporteFornecedor(const std::string& aIdLote, const std::string& aXmlPerecimento);
  std::string EnviarFornecimentoNaoRealizado(const std::string& aIdLote, const std::string& aXml);
  std::string EnviarAtualizacaoDataEntrega(const std::string& aIdLote, const std::string& aXml);
  std::string EnviarManifestacaoTransferenciaIBS(const std::string& aIdLote, const std::string& aXmlManifestacao);
  std::string EnviarManifestacaoTransferenciaCBS(const std::string& aIdLote, const std::string& aXmlManifestacao);
  // The field forms of the shared list (events/krvNFeEventosCampos.h): each builds its record and sends it
  // through EnviarCampos.
#define KRV_CAMPOS_EVENTO(Nome, Codigo, Parametros, Proprios) std::string Nome Parametros;
  KRV_EVENTOS_CAMPOS(KRV_CAMPOS_EVENTO)
#undef KRV_CAMPOS_EVENTO
  // The last recipient file that could not be made after its event was registered ("" when the latest
  // send that registered an event made its file).
  const std::string& UltimaFalhaXmlDestinatario() const { return FUltimaFalhaXmlDestinatario; }

 public:
  // The field form of an event's send, from its arguments as one record: built and signed as the
  // catalogue says, then sent.
  std::string EnviarCampos(const TEventoDef& aEvento, const std::string& aIdLote, TArgumentosEvento aArgs);

 private:
  std::string EnviarOperacao(const TEventoDef& aEvento, const std::string& aIdLote, const std::string& aXml);
  std::string EnviarEventoLote(const TEventoDef& aEvento, const std::string& aIdLote, const std::string& aXml,
                               std::string& aArquivoLogEnvio, std::string& aArquivoLogRetorno);
  void GerarArquivoDestinatario(const TEventoDef& aEvento, const std::string& aXml, const std::string& aRetorno,
                                const std::string& aArquivoLogRetorno);
  // Runs the recipient-file step of a registered event (aIdEvento, answered by aRetorno, logged as
  // aArquivoLogRetorno): a failure is recorded (UltimaFalhaXmlDestinatario) and raised as
  // EkrvEventoXmlDestinatario naming the event, its protocol and the log that holds the answer.
  void PassoDestinatario(const std::string& aRetorno, const std::string& aArquivoLogRetorno,
                         const std::string& aIdEvento, const std::function<void()>& aPasso);
  std::string FUltimaFalhaXmlDestinatario;

 public:

  // ---- Events from a description (krvNFeEventosLote.cpp) ----
  // One tax-reform event or event cancellation, its kind found in "Documento", sent through the field form
  // of its send; the answer comes back. From a dataset: the first record the header, each further record
  // an item. From a TX2 text: key=value lines, the items in INCLUIRPARTE/SALVARPARTE parts.
  std::string EnviarEventosDataSet(table::TTable* aDataSet);
  std::string EnviarEventosTX2(const std::string& aEventoTX2);

  // ---- Cancellations and manifestation ----
  // The NF-e cancellation by event 110111; its recipient file (key + "-caneve.xml") on cStat 135 or 155.
  std::string CancelarNFeEvento(const std::string& aIdLote, const std::string& aNotaID,
                                const std::string& aNumProtocolo, const std::string& aJustificativa,
                                const std::string& aDataHoraEvento, int aSequenciaEvento,
                                const std::string& aFusoHorario);
  // The same from its arguments as one record (key, moment, time zone, sequence, protocol and justification).
  std::string CancelarNFeEvento(const std::string& aIdLote, TArgumentosEvento aArgs);
  // The cancellation of an extension request, aTpEvento "111502" or "111503".
  std::string CancelarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                        const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                        const std::string& aTpEvento, int aSequenciaEvento,
                                        const std::string& aFusoHorario);
  // The same from its arguments as one record (key, moment, time zone, sequence, protocol and code).
  std::string CancelarPedidoProrrogacao(const std::string& aIdLote, TArgumentosEvento aArgs);
  std::string CancelarPedidoProrrogacao(const std::string& aIdLote, const std::string& aXmlCancelamentoPedProrrogacao);
  // The recipient's manifestation, aTpEvento 1 to 4 (210200, 210210, 210220, 210240); its recipient file
  // on cStat 135 or 136.
  std::string ManifestacaoDestinatario(int aTpEvento, const std::string& aChaveNFe, const std::string& aCNPJCPF,
                                       const std::string& aJustificativa, const std::string& aDHEvento,
                                       const std::string& aFusoHorario, int aSequenciaEvento);
  // The same from its arguments as one record (key, moment, time zone, sequence, the one who manifests and
  // the justification).
  std::string ManifestacaoDestinatario(int aTpEvento, TArgumentosEvento aArgs);
  void SetOnXmlManDestinatario(TOnXmlManDestinatarioEvent aValue) { fOnXmlManDestinatario = std::move(aValue); }
  // True when the answer (a text, or the name of a file holding it) has "135" or "136" as the cStat of
  // its first retEvento.
  bool EventoAutorizado(const std::string& aLogRetorno) const;

  // ---- Recipient files ----
  // The procEventoNFe of a sent event from its send log (text, name or path) and the authority's answer
  // (text or path), written to aSalvarComo when given; EkrvEventoXmlDestinatario when the answer does not
  // authorise the event (cStat 135 or 136 of its first retEvento).
#define KRV_XML_DESTINATARIO(Nome, Codigo)                                                            \
  std::string Nome(const std::string& aIDEvento, const std::string& aLogEvento, const std::string& aLogRetEvento, \
                   const std::string& aSalvarComo) {                                                   \
    return GerarXMLDestinatarioDe(Evento(Codigo), aIDEvento, aLogEvento, aLogRetEvento, aSalvarComo);  \
  }
  KRV_EVENTOS_DESTINATARIO(KRV_XML_DESTINATARIO)
#undef KRV_XML_DESTINATARIO
  // The recipient file of the event aEvento, by its row's message and template.
  std::string GerarXMLDestinatarioDe(const TEventoDef& aEvento, const std::string& aIDEvento,
                                     const std::string& aLogEvento, const std::string& aLogRetEvento,
                                     const std::string& aSalvarComo);
  // The same from the texts of the send itself (the signed events and the answer), unsaved.
  std::string MontarXMLDestinatarioDe(const TEventoDef& aEvento, const std::string& aIDEvento,
                                      const std::string& aEnvio, const std::string& aRetorno);

  // ---- Distribution DF-e ----
  // The national environment's documents addressed to aCNPJCPF: those after aNSU (nkUltimo), the one of
  // aNSU (nkEspecifico) or the one of aChaveConsultada (nkConsChNFe, whose first document is saved as
  // "<key>-nfe.xml" in the downloads folder). The answer as the post returned it.
  std::string ConsultarDistribuicaoDFe(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                       const std::string& aNSU, TNSUKind aTipoNSU,
                                       const std::string& aChaveConsultada);
  // The older destined-NF-e query for the component's CNPJ; a blank aUltNSU asks from the start.
  std::string ConsultarNFeDestinadas(int aIndNFe, int aIndEmi, const std::string& aUltNSU);
  // The older download of up to ten NF-e (keys separated by commas): each one delivered is saved as
  // "<key>-NFe.xml" (an nfeProc) in the downloads folder and announced by OnDownloadNFe.
  std::string DownloadNFe(const std::string& aChavesNFe);

  // ---- EPEC and the tax-authority event ----
  // Sends a signed EPEC batch (envEvento) and returns the authority's answer (retEnvEvento, out of the
  // transport's envelope), whatever its cStat. The batch and the answer are logged as "epec-env" and
  // "epec-ret"; when the event is registered (136) and logs are saved to disk, the answer's key +
  // "-epec.xml" is written to the recipient folder from them.
  std::string EnviarEPEC(const std::string& aXmlEPECAssinado);
  // The EPEC builder's templates: a file of the template root before 5.0a, the built-in text after.
  std::string CarregarTemplateEPEC(const std::string& aNomeTemplate);
  // A file of the EPEC schemas, below the schema root (the schema folder without its manual version).
  std::string ObterArquivoEsquemaEPEC(const std::string& aArquivo = "epec\\envEPEC_v1.00.xsd") const;

protected:
  void DispararOnDownloadNFe(const std::string& aFileName) const;
  void DispararOnXmlCanDestinatario(const std::string& aFileName) const;
  void DispararOnXmlManDestinatario(const std::string& aFileName) const;

private:
  // The answers' files of the distribution queries: the NF-e of a by-key answer, saved under aChave; the
  // NF-e a download answer delivered, each under the asked key (of aChaves) it names, then announced.
  void GravarNFeDaChave(const std::string& aResposta, const std::string& aChave);
  void GravarNFeBaixadas(const std::string& aResposta, const rtl::TStringList& aChaves);
  std::string MontarEventoEPEC(const std::string& aNFe, const std::string& aDhEvento, const std::string& aFuso);

  TkrvNFeDanfe* FDanfeNFe;  // lent
  rtl::TStringList FPrintSettings;
  std::string FTpEvento;
  TkrvNFeEventosProprios FProprios;  // the print settings live in the print settings object
  TOnXmlManDestinatarioEvent fOnXmlManDestinatario;
  std::unique_ptr<TkrvImpressaoCCeSettings> FImpressaoCCeSettingsProprio;
  TkrvImpressaoCCeSettings* FImpressaoCCeSettings;  // the owned one unless the host replaced the reference
  std::unique_ptr<TkrvAdicionaPedidoProrrogacao> FItensQuantidadeProprio;
  TkrvAdicionaPedidoProrrogacao* FItensQuantidade;
  bool FSalvarLogsEmDisco = false;
};

}  // namespace krv
