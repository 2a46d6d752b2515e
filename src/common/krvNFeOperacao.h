// One operation on a service of the authority, run by one pipeline (TkrvExecutorServico::ExecutarServico):
//
//   count the action; under the guard: the call's own checks, configuration push, servers-file refresh,
//   certificate check, the checks of the distribution files to come; build the request; check it against
//   its schema; log it (before the call, or with the reply; a send log that a link file still needs is
//   never replaced); link the keys of a batch to its log; post it; log the reply; refuse a reply without
//   cStat; handle the reply.
//
// What an operation is, is a row (TOperacaoServico): its usage names, its service, its schema command,
// its log kinds, which of the steps it takes and how its reply is handled. Each component that runs them
// keeps its rows, one per operation (engine/krvNFeOperacoes.h, events/krvNFeEventosOperacoes.h). What
// depends on the call's arguments (the identifier of the logs, the request builder, the checks of the
// arguments) comes with the call (TChamadaServico).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace krv {

// The services a version class can declare.
enum class TServicoNFe {
  Status,
  Cancelamento,
  Consulta,
  Inutilizacao,
  Envio,
  EnvioCompactado,
  EnvioSincrono,
  EnvioSincronoCompactado,
  Recibo,
  Cadastro,
  CadastroLayout310,  // the registration query of a state served only in layout 3.10 (record at vm50a)
  GTIN,
  RecepcaoDPEC,  // the DPEC declaration of NF-e issued in contingency, at the national environment
  ConsultaDPEC,
  RecepcaoEvento,  // the batches of events, at the state's or the national event reception
  // The documents addressed to the company, at the national environment (posted by the events).
  ConsultaNFeDestinadas,
  DistribuicaoDFe,
  DistribuicaoDFeInteresse,
  DownloadNFe,
};

// Where the request log is written.
enum class TLogDoPedido : std::uint8_t {
  AntesDaChamada,  // so that a failed call leaves the request behind
  ComAResposta,    // after the call, before the reply's log: a failed call leaves no log
};

// What follows the reply's log when logs are written to disk. The authority has decided by then: a failure
// there is raised naming what the authority answered and the log that holds it.
enum class TTratamentoResposta : std::uint8_t {
  Nenhum,
  ArquivoDaChave,       // the first cStat authorises or denies: the key's distribution file from the reply log
  ArquivoDoProtocolo,   // the same, by the cStat of the protocol (infProt)
  ArquivosDoLote,       // a processed batch: the distribution files of its NF-e from the reply log
  VinculoDoRecibo,      // the receipt number (15 digits) linked to the send log
  DaChamada,            // the call's own handling (TChamadaServico::Tratar)
};

struct TOperacaoServico {
  std::string_view Acao = {};                       // usage action, counted when the operation starts
  std::string_view NomeFalha = {};                  // usage name of its failures
  std::string_view PrefixoFalha = {};               // the text before the message of a failed call
  TServicoNFe Servico = TServicoNFe::Status;        // where the request is posted
  std::string_view Comando = {};                    // schema command; empty when the builder checks it
  std::string_view LogPedido = {};                  // request log kind
  std::string_view LogResposta = {};                // reply log kind
  std::string_view ArquivoResposta = {};            // kind naming the reply log's file, when not LogResposta
  TLogDoPedido LogDoPedido = TLogDoPedido::AntesDaChamada;
  bool RespostaSemId = false;                       // the reply's log without the call's Id: named by its time
  bool AtualizarServidores = true;                  // servers-file refresh among the pre-steps
  bool VerificarCertificado = true;                 // certificate check among the pre-steps
  bool ContarNaChamada = false;                     // the action counted again right before the call
  bool VincularChaves = false;                      // link files for the request's keys, after its log
  // The checks that the distribution files of the answer need, among the pre-steps when logs go to disk:
  // a configuration fault stops the call before the NF-e leaves.
  bool ConferirDestinatario = false;
  // A reply without cStat leaves the outcome unknown: a failure, never a result.
  bool ExigirCStat = false;
  // The web-service object is fetched inside the post's wrap: a servers file that names no address, or
  // none at all, is the post's failure.
  bool ServidoresNaChamada = false;
  // Only the failure of the post is counted under NomeFalha: those of the checks, the request and its
  // log go to the caller uncounted.
  bool ContarSoFalhaDaChamada = false;
  TTratamentoResposta Resposta = TTratamentoResposta::Nenhum;
};

struct TTrocaServico;

struct TChamadaServico {
  // Identifier of both logs, and the key or receipt the reply's handling takes.
  std::string Id = {};
  // The checks of the arguments that come before the pre-steps.
  std::function<void()> Verificar = {};
  // The request, after the checks of the arguments that come after the pre-steps.
  std::function<std::string()> Pedido = {};
  // A batch for the compressed service.
  bool Compactado = false;
  // A failed post; the failure that it does not raise as its own comes back as EkrvNFeException with
  // the operation's prefix.
  std::function<void(const std::exception&)> Falha = {};
  // The reply's handling of a row that leaves it to the call.
  std::function<void(const TTrocaServico&)> Tratar = {};
  // The reply kept whole, SOAP envelope and all, where the component's post takes the answer out of it.
  bool RespostaComEnvelope = false;
};

// The request and the reply of one post, with the file names their logs take.
struct TTrocaServico {
  std::string Pedido, ArquivoPedido;
  std::string Resposta, ArquivoResposta;
};

// ---- The pipeline ---------------------------------------------------------------------------------------

// The order of the steps, the same for every row; what a step does on the component that runs it (its
// checks, its servers file and envelope, its post, its logs, its replies) is that component's.
class TkrvExecutorServico {
 public:
  virtual ~TkrvExecutorServico() = default;

  // The whole operation of aOperacao's row: counted, then every step under the guard.
  std::string ExecutarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada);
  // The steps after the count, under the guard.
  std::string ExecutarServicoGuardado(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada);
  // The request built, checked against its schema and (when the row says so) logged; its keys linked;
  // then posted.
  TTrocaServico ChamarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada);
  // The request's log when it goes with the reply, the reply's log and the reply's handling.
  void RegistrarTroca(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                      const TTrocaServico& aTroca);

 protected:
  TkrvExecutorServico() = default;
  TkrvExecutorServico(const TkrvExecutorServico&) = default;
  TkrvExecutorServico& operator=(const TkrvExecutorServico&) = default;

  // The usage action counted.
  virtual void ContarAcaoServico(std::string_view aAcao) = 0;
  // aCorpo under the guard that counts its failure under aNomeFalha and lets it go on.
  virtual std::string GuardarServico(std::string_view aNomeFalha, const std::function<std::string()>& aCorpo) = 0;
  // The pre-steps of the row: configuration push, servers-file refresh, certificate check.
  virtual void PassosIniciais(const TOperacaoServico& aOperacao) = 0;
  // The request against the schema of aComando.
  virtual void ValidarPedidoServico(const std::string& aPedido, const std::string& aComando) = 0;
  // The file name a log of aTipo takes for aId.
  virtual std::string NomeLogServico(const std::string& aTipo, const std::string& aId) = 0;
  // aTexto logged as aTipo for aId (in aArquivo; by kind and id when empty).
  virtual void GravarLogServico(const std::string& aTexto, const std::string& aTipo, const std::string& aId,
                                const std::string& aArquivo) = 0;
  // The send log of a request whose keys are linked to it, under a name no link holds; returns the name.
  virtual std::string GravarLogVinculado(const std::string& aPedido, const std::string& aTipo,
                                         const std::string& aId) = 0;
  // The servers-file lookup of the row's service, before its post.
  virtual void ConferirServidores(const TOperacaoServico& aOperacao) = 0;
  // The envelope of the request, its post to the row's address and the reply out of its envelope.
  virtual std::string PostarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                                    const std::string& aPedido) = 0;
  // A failed post raised as the operation's failure (its prefix and the failure's text).
  [[noreturn]] virtual void FalharPostagem(std::string_view aPrefixoFalha, const std::exception& aFalha) = 0;
  // The folder of the error logs handed to the failures raised here.
  virtual std::string PastaLogErroServico() = 0;
  // " A resposta da SEFAZ está no log <file>." when logs go to disk; empty otherwise.
  virtual std::string OndeEstaResposta(const std::string& aArquivoResposta) = 0;
  // The reply's handling after its log, for a row whose Resposta is not Nenhum.
  virtual void TratarResposta(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                              const TTrocaServico& aTroca, const std::string& aArquivoResposta) = 0;
};

}  // namespace krv
