// One operation of the engine on a service of the authority, run by one pipeline (TkrvNFe::ExecutarServico):
//
//   count the action; under the guard: the call's own checks, configuration push, servers-file refresh,
//   certificate check, the checks of the distribution files to come; build the request; check it against
//   its schema; log it (before the call, or with the reply; a send log that a link file still needs is
//   never replaced); link the keys of a batch to its log; post it; log the reply; refuse a reply without
//   cStat; handle the reply.
//
// What an operation is, is a row (TOperacaoServico): its usage names, its service, its schema command,
// its log kinds, which of the steps it takes and how its reply is handled. The rows are below, one per
// operation. What depends on the call's arguments (the identifier of the logs, the request builder, the
// checks of the arguments) comes with the call (TChamadaServico).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/krvNFEInterface.h"
#include "engine/krvNFeTiposLog.h"

namespace krv {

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
};

// The request and the reply of one post, with the file names their logs take.
struct TTrocaServico {
  std::string Pedido, ArquivoPedido;
  std::string Resposta;
};

// ---- The rows -----------------------------------------------------------------------------------------

inline constexpr TOperacaoServico kOperacaoStatus{
    .Acao = "StatusDoServico",
    .NomeFalha = "StatusDoServico",
    .PrefixoFalha = "Erro ao consultar status do serviço: ",
    .Servico = TServicoNFe::Status,
    .Comando = "STATUS",
    .LogPedido = kLogPedidoStatus,
    .LogResposta = kLogStatus,
};

// The action is counted twice per call.
inline constexpr TOperacaoServico kOperacaoConsultaNF{
    .Acao = "ConsultarNF",
    .NomeFalha = "ConsultarNF",
    .PrefixoFalha = "Erro ao consultar NF-e: ",
    .Servico = TServicoNFe::Consulta,
    .Comando = "CONSULTANF",
    .LogPedido = kLogPedidoSituacao,
    .LogResposta = kLogSituacao,
    .LogDoPedido = TLogDoPedido::ComAResposta,
    .ContarNaChamada = true,
    .Resposta = TTratamentoResposta::ArquivoDaChave,
};

// The state's own failure replaces the prefix when it has no registration service (TChamadaServico::Falha).
inline constexpr TOperacaoServico kOperacaoCadastro{
    .Acao = "ConsultaCadastro",
    .NomeFalha = "ConsultarCadastro",
    .PrefixoFalha = "Erro ao consultar cadastro: ",
    .Servico = TServicoNFe::Cadastro,
    .Comando = "CONSULTACADASTRO",
    .LogPedido = kLogPedidoCadastro,
    .LogResposta = kLogCadastro,
    .LogDoPedido = TLogDoPedido::ComAResposta,
    .AtualizarServidores = false,
};

inline constexpr TOperacaoServico kOperacaoGTIN{
    .Acao = "ConsultarGTIN",
    .NomeFalha = "ConsultarGTIN",
    .PrefixoFalha = "Erro ao consultar GTIN: ",
    .Servico = TServicoNFe::GTIN,
    .Comando = "CONSULTAGTIN",
    .LogPedido = kLogPedidoGTIN,
    .LogResposta = kLogGTIN,
    .AtualizarServidores = false,
};

// The batch message comes from ValidarLoteParaEnvio, which checks the certificate and the schema.
inline constexpr TOperacaoServico kOperacaoEnvio{
    .Acao = "EnviarNF",
    .NomeFalha = "EnviarNF",
    .PrefixoFalha = "Erro ao enviar NF-e: ",
    .Servico = TServicoNFe::Envio,
    .LogPedido = kLogEnvioLote,
    .LogResposta = kLogRecibo,
    .VerificarCertificado = false,
    .VincularChaves = true,
    .ConferirDestinatario = true,
    .ExigirCStat = true,
    .Resposta = TTratamentoResposta::VinculoDoRecibo,
};

inline constexpr TOperacaoServico kOperacaoEnvioSincrono{
    .Acao = "EnviarNFSincrono",
    .NomeFalha = "EnviarNFSincrono",
    .PrefixoFalha = "Erro ao enviar NF-e (síncrono): ",
    .Servico = TServicoNFe::EnvioSincrono,
    .LogPedido = kLogEnvioLoteSincrono,
    .LogResposta = kLogRetornoSincrono,
    .ArquivoResposta = kArquivoRetornoSincrono,
    .VerificarCertificado = false,
    .VincularChaves = true,
    .ConferirDestinatario = true,
    .ExigirCStat = true,
    .Resposta = TTratamentoResposta::ArquivoDoProtocolo,
};

inline constexpr TOperacaoServico kOperacaoRecibo{
    .Acao = "ConsultarRecibo",
    .NomeFalha = "ConsultarRecibo",
    .PrefixoFalha = "Erro ao consultar recibo: ",
    .Servico = TServicoNFe::Recibo,
    .Comando = "CONSULTARECIBO",
    .LogPedido = kLogPedidoRecibo,
    .LogResposta = kLogProcessamentoRecibo,
    .ConferirDestinatario = true,
    .ExigirCStat = true,
    .Resposta = TTratamentoResposta::ArquivosDoLote,
};

// The request is checked against its schema by the call: a CPF issuer's is not.
inline constexpr TOperacaoServico kOperacaoInutilizacao{
    .Acao = "InutilizarNF",
    .NomeFalha = "InutilizarNF",
    .PrefixoFalha = "Erro ao inutilizar NF-e: ",
    .Servico = TServicoNFe::Inutilizacao,
    .LogPedido = kLogPedidoInutilizacao,
    .LogResposta = kLogInutilizacao,
    .AtualizarServidores = false,
    .ContarSoFalhaDaChamada = true,
    .Resposta = TTratamentoResposta::DaChamada,
};

// The DPEC declaration, signed by the caller and checked against its schema by the call; every failure of
// the post becomes the call's own (TChamadaServico::Falha). The DPEC operations are not counted.
inline constexpr TOperacaoServico kOperacaoEnvioDPEC{
    .Acao = "EnviarDPEC",
    .NomeFalha = "EnviarDPEC",
    .PrefixoFalha = "Erro ao enviar DPEC: ",
    .Servico = TServicoNFe::RecepcaoDPEC,
    .LogPedido = kLogEnvioDPEC,
    .LogResposta = kLogRetornoDPEC,
    .AtualizarServidores = false,
    .VerificarCertificado = false,
    .ServidoresNaChamada = true,
};

inline constexpr TOperacaoServico kOperacaoConsultaDPEC{
    .Acao = "ConsultarDPEC",
    .NomeFalha = "ConsultarDPEC",
    .PrefixoFalha = "Erro no envio do pacote de consulta DPEC: ",
    .Servico = TServicoNFe::ConsultaDPEC,
    .LogPedido = kLogPedidoSituacaoDPEC,
    .LogResposta = kLogSituacaoDPEC,
    .AtualizarServidores = false,
    .ServidoresNaChamada = true,
};

}  // namespace krv
