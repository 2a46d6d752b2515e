// The base of every event operation: the configuration the engine copies in before each use, the
// outside-library objects it lends, service addresses from the servers file, templates, the event Id, the
// schema check through "Mapping.txt", the batch-size check, and the signing and posting of event batches
// and of the query services (krvNFeEventosEnvio.cpp).
//
// Failures carry DiretorioLogErro. The authority's answers are returned, never judged here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/krvNFeOperacao.h"
#include "common/krvNFeType.h"
#include "common/krvNFeXmlUtils.h"
#include "events/krvNFeEventosConfig.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"

namespace krv {

class TkrvTarnX;
class TkrvTarnUtils;
class TkrvEmailSettings;
namespace rtl {
class TIniFile;
}

// The services the events post to, of the common list: one row each (krvNFeEventosEnvio.cpp).
using TServicoEvento = TServicoNFe;

// Where an event step's template file lies before 5.0a: the state's folder (or the name itself, when a file
// of that name exists), the CC-e's folder ("cce\" and the state below the template root), or the template
// root (the template folder without its manual version).
enum class TPastaTemplate { UF, CCe, Raiz };

// One batch send of events: the events' row of the service pipeline with what this send sets
// (krvNFeEventosEnvio.cpp). The batch is the template filled with the number and the signed events,
// unless the send gives it whole.
struct TEnvioLoteEvento {
  std::string NumLote = {};
  std::string Id = {};  // names both logs; the batch number when empty
  std::string TemplateLote = "evento_envio.xml";
  TPastaTemplate PastaTemplate = TPastaTemplate::UF;
  std::string Comando = {};  // schema command of the batch; empty: the send checks it itself, or not at all
  bool ChecarAssinatura = true;  // the certificate and the batch's signature, before the schema
  std::string TipoEnvio = {}, TipoRetorno = {};
  bool RespostaComEnvelope = false;  // the answer returned as posted, not taken out of its SOAP envelope
  std::function<void()> Verificar = {};       // the send's checks before its batch is built
  std::function<std::string()> Lote = {};     // a batch given whole, with its own checks
  std::string PrefixoFalha = {};  // every failure raised again as EkrvNFeException, this text before its message
};

class TkrvEventos : protected TkrvExecutorServico {
public:
  TkrvEventos(TkrvTarnX* aTarn, TkrvTarnUtils* aUtils, TkrvEmailSettings* aEmailSettings);
  virtual ~TkrvEventos();
  TkrvEventos(const TkrvEventos&) = delete;
  TkrvEventos& operator=(const TkrvEventos&) = delete;

  // ---- Configuration: one record, handed in whole (setting it checks nothing and opens nothing) ----
  const TkrvEventosConfig& Configuracao() const { return FConfig; }
  void Configurar(const TkrvEventosConfig& aConfig);
  bool ValidarEsquemaAntesEnvio() const { return FConfig.ValidarEsquemaAntesEnvio; }
  void SetValidarEsquemaAntesEnvio(bool aValue) { FConfig.ValidarEsquemaAntesEnvio = aValue; }
  const TOnLogEventNFe& OnLog() const { return FConfig.OnLog; }
  void SetOnLog(TOnLogEventNFe aValue) { FConfig.OnLog = std::move(aValue); }
  const std::string& CNPJ() const { return FConfig.CNPJ; }
  void SetCNPJ(std::string aValue) { FConfig.CNPJ = std::move(aValue); }
  const std::string& ArquivoServidoresProd() const { return FConfig.ArquivoServidoresProd; }
  void SetArquivoServidoresProd(std::string aValue) { FConfig.ArquivoServidoresProd = std::move(aValue); }
  const std::string& ArquivoServidoresHom() const { return FConfig.ArquivoServidoresHom; }
  void SetArquivoServidoresHom(std::string aValue) { FConfig.ArquivoServidoresHom = std::move(aValue); }
  const std::string& DiretorioEsquemas() const { return FConfig.DiretorioEsquemas; }  // ends with a separator
  void SetDiretorioEsquemas(std::string aValue) { FConfig.DiretorioEsquemas = std::move(aValue); }
  const std::string& DiretorioLog() const { return FConfig.DiretorioLog; }
  void SetDiretorioLog(std::string aValue) { FConfig.DiretorioLog = std::move(aValue); }
  const std::string& DiretorioTemplates() const { return FConfig.DiretorioTemplates; }
  void SetDiretorioTemplates(std::string aValue) { FConfig.DiretorioTemplates = std::move(aValue); }
  TkrvEmailSettings* EmailSettings() const { return FEmailSettings; }
  TAmbienteKind Ambiente() const { return FConfig.Ambiente; }
  void SetAmbiente(TAmbienteKind aValue) { FConfig.Ambiente = aValue; }
  const std::string& UFWS() const { return FConfig.UFWS; }
  void SetUFWS(std::string aValue) { FConfig.UFWS = std::move(aValue); }
  const std::string& DiretorioXmlDestinatario() const { return FConfig.DiretorioXmlDestinatario; }
  void SetDiretorioXmlDestinatario(std::string aValue) { FConfig.DiretorioXmlDestinatario = std::move(aValue); }
  TVersaoManual VersaoManual() const { return FConfig.VersaoManual; }
  void SetVersaoManual(TVersaoManual aValue) { FConfig.VersaoManual = aValue; }
  const std::string& DiretorioLogErro() const { return FConfig.DiretorioLogErro; }
  void SetDiretorioLogErro(std::string aValue) { FConfig.DiretorioLogErro = std::move(aValue); }
  TModoOperacao ModoOperacao() const { return FConfig.ModoOperacao; }
  void SetModoOperacao(TModoOperacao aValue) { FConfig.ModoOperacao = aValue; }
  const std::string& CNPJSH() const { return FConfig.CNPJSH; }
  void SetCNPJSH(std::string aValue) { FConfig.CNPJSH = std::move(aValue); }
  const std::string& VersaoProduto() const { return FConfig.VersaoProduto; }
  void SetVersaoProduto(std::string aValue) { FConfig.VersaoProduto = std::move(aValue); }
  const std::string& Key() const { return FConfig.Key; }
  void SetKey(std::string aValue) { FConfig.Key = std::move(aValue); }

  virtual rtl::TDateTime DataHoraEvento() const { return FDataHoraEvento; }
  virtual void SetDataHoraEvento(rtl::TDateTime aValue) { FDataHoraEvento = aValue; }
  virtual int SeqEvento() const { return FSeqEvento; }
  virtual void SetSeqEvento(int aValue) { FSeqEvento = aValue; }
  virtual const std::string& Orgao() const { return FOrgao; }
  virtual void SetOrgao(std::string aValue) { FOrgao = std::move(aValue); }
  virtual const std::string& UF() const { return FConfig.UF; }
  virtual void SetUF(std::string aValue) { FConfig.UF = std::move(aValue); }

  // The next event goes to the national environment (cUF 91) / the state of the tax-reform batches.
  void ConfigurarWsNacional();
  void ConfigurarWsEventosReforma();

  // "ID" + event code + key + the sequence with at least two digits.
  virtual std::string GerarIdEvento(const std::string& aChaveNFe, int aSeqEvento);
  // The code of the event being built.
  virtual std::string ObterTpEvento() const = 0;

  virtual std::string ObterEnderecoServidor(const std::string& aServico);
  virtual bool ServidorDefinido(const std::string& aServico);
  virtual std::string ObterArquivoEsquema(const std::string& aComando);
  virtual void ValidarEsquema(const std::string& aXml, const std::string& aComando);
  virtual std::string ObterNamespace() const;
  virtual std::string ObterDiretorioTemplatesUF() const;
  // "#" + the Id of the first infEvento, up to its closing quote.
  virtual std::string ObterReferenciaIdEvento(const std::string& aXml);
  virtual int ObterNumEventos(const std::string& aXml);
  virtual std::string ObterEvento(int aIndex, const std::string& aXml);
  // True when the text's characters / 1000 are at most aLimiteKB; EkrvEventoMaxSizeException otherwise.
  virtual bool ValidarTamanhoLote(const std::string& aXml, int aLimiteKB);
  // The state code of UF from the state list; empty for an unknown UF.
  std::string CodigoUF() const;
  const rtl::TStringList& LocalList() const { return FLocalList; }

  // ---- Signing and posting (krvNFeEventosEnvio.cpp) ----
  virtual std::string AssinarEvento(const std::string& aXml);
  virtual std::string CompactarAssinatura(const std::string& aXml);
  // Envelope of a service's message, and the post of an event batch (with one repeat on "Not Found (404)").
  std::string MontarEnvelope(TServicoEvento aServico, const std::string& aMensagem);
  virtual std::string PostarEvento(const std::string& aLote, const std::string& aServico);
  virtual std::string PostarRecepcaoEvento(const std::string& aLote);

  // Sends, each a row of the service pipeline (krvNFeEventosOperacoes.h); empty log kinds take their
  // defaults. The answers of the batch sends are the SOAP body's first child; those of the queries come as
  // the post returned them.
  std::string EnviarLoteEventos(const std::string& aNumLote, const std::string& aTemplateLote,
                                const std::string& aComandoEsquema, const std::string& aEventosAssinados,
                                const std::string& aTipoLogEnvio, const std::string& aTipoLogRetorno,
                                std::string& aArquivoLogEnvio, std::string& aArquivoLogRetorno);
  std::string EnviarLoteEventos(const std::string& aNumLote, const std::string& aTemplateLote,
                                const std::string& aComandoEsquema, const std::string& aEventosAssinados,
                                const std::string& aTipoLogEnvio, const std::string& aTipoLogRetorno);
  // aArquivoLogRetorno, when given, receives the name of the answer's log.
  std::string EnviarLoteCancelamento(const std::string& aNumLote, const std::string& aChaveNFe,
                                     const std::string& aEventosAssinados, const std::string& aTipoLogEnvio,
                                     const std::string& aTipoLogRetorno, std::string* aArquivoLogRetorno = nullptr);
  virtual std::string ConsultarNF(const std::string& aChaveNFe);
  std::string EnviarConsultaDFe(const std::string& aPedido, const std::string& aTipoLogEnvio,
                                const std::string& aTipoLogRetorno);
  std::string EnviarConsultaNFeDestinadas(const std::string& aPedido, const std::string& aTipoLogEnvio,
                                          const std::string& aTipoLogRetorno);
  std::string EnviarDownloadNFe(const std::string& aPedido, const std::string& aTipoLogEnvio,
                                const std::string& aTipoLogRetorno);
  // A batch send of events through the service pipeline: the answer, and the file names of its two logs.
  std::string EnviarLote(const TEnvioLoteEvento& aEnvio, const std::string& aEventosAssinados,
                         std::string* aArquivoLogEnvio = nullptr, std::string* aArquivoLogRetorno = nullptr);
  // The recipient file of a sent event from its send and answer logs (file names or texts).
  virtual std::string GerarXmlDestinatario(const std::string& aIdEvento, const std::string& aLogEnvio,
                                           const std::string& aLogRetorno, const std::string& aSalvarComo,
                                           const std::string& aTemplate);

protected:
  // An event step's template: from 5.0a on the built-in text of the name; before, the installation's file
  // in the step's folder (accents removed), a missing one an error naming it.
  std::string CarregarTemplate(const std::string& aNomeTemplate, TPastaTemplate aPasta = TPastaTemplate::UF);
  void VerificarCertificado();
  void ValidarLoteAssinado(const std::string& aLote, const std::string& aComando);
  // The certificate, then a signature in the batch.
  void VerificarAssinaturaLote(const std::string& aLote);
  // The WSDL namespace of the event reception: the state section's "TargetNamespaceCCe", else the
  // standard's for the manual version.
  std::string NamespaceRecepcaoEvento();

  // ---- The service pipeline's steps on the events (krvNFeEventosEnvio.cpp) ----
  void ContarAcaoServico(std::string_view aAcao) override;
  std::string GuardarServico(std::string_view aNomeFalha, const std::function<std::string()>& aCorpo) override;
  void PassosIniciais(const TOperacaoServico& aOperacao) override;
  void ValidarPedidoServico(const std::string& aPedido, const std::string& aComando) override;
  std::string NomeLogServico(const std::string& aTipo, const std::string& aId) override;
  void GravarLogServico(const std::string& aTexto, const std::string& aTipo, const std::string& aId,
                        const std::string& aArquivo) override;
  std::string GravarLogVinculado(const std::string& aPedido, const std::string& aTipo,
                                 const std::string& aId) override;
  void ConferirServidores(const TOperacaoServico& aOperacao) override;
  std::string PostarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                            const std::string& aPedido) override;
  [[noreturn]] void FalharPostagem(std::string_view aPrefixoFalha, const std::exception& aFalha) override;
  std::string PastaLogErroServico() override;
  std::string OndeEstaResposta(const std::string& aArquivoResposta) override;
  void TratarResposta(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                      const TTrocaServico& aTroca, const std::string& aArquivoResposta) override;
  // The batch of the template filled with the number (accents and anything but up to 15 digits refused)
  // and the signed events, reduced to its root.
  std::string MontarLote(const std::string& aNumLote, const std::string& aTemplateLote,
                         const std::string& aEventosAssinados, TPastaTemplate aPasta = TPastaTemplate::UF);

  // A query of the documents addressed to the company through the service pipeline: aOperacao's row, its
  // request log of Id kIdLogConsulta, empty log kinds its row's.
  std::string EnviarConsulta(const TOperacaoServico& aOperacao, TChamadaServico aChamada,
                             const std::string& aTipoLogEnvio = "", const std::string& aTipoLogRetorno = "");

  // The log names of one send (of the Id aId and the kinds aTipos), held while the object lives, so that
  // no other send of any engine sharing the folders takes them meanwhile (TkrvLogsDoEnvio).
  std::unique_ptr<TkrvLogsDoEnvio> ReservarLogs(const std::string& aId, std::vector<std::string> aTipos);
  // The recipient file of an event from the texts of its own send: its evento (aIdEvento's, else the first)
  // in aEnvio and that event's retEvento in aRetorno, in the template aTemplate ("eventoxml_dest.xml" when
  // empty). Nothing is read from disk and nothing is written.
  std::string MontarXmlDestinatario(const std::string& aIdEvento, const std::string& aEnvio,
                                    const std::string& aRetorno, const std::string& aTemplate);

  // The log names of the batch send under way (EnviarLote), chosen with its first log.
  struct TLogsEmCurso {
    std::vector<std::string> Tipos;
    std::unique_ptr<TkrvLogsDoEnvio> Nomes;
  };
  TLogsEmCurso* FLogsEmCurso = nullptr;
  // The address of the query being posted, from its servers lookup to its post.
  std::string FEnderecoServico;

  TkrvTarnUtils* FUtils;  // lent
  TkrvTarnX* FTarn;       // lent

private:
  rtl::TIniFile& ObterServersIni();
  std::string LerServidor(const std::string& aServico, bool aEPECLeSecao);

  TkrvEventosConfig FConfig;
  TkrvEmailSettings* FEmailSettings;  // lent
  rtl::TDateTime FDataHoraEvento{};
  int FSeqEvento = 0;
  std::string FOrgao;
  std::unique_ptr<rtl::TIniFile> FServersIni;
  std::string FServersIniArquivo;
  rtl::TStringList FLocalList;
};

}  // namespace krv
