// The events' operations on the authority's services: one row each, run by the service pipeline
// (common/krvNFeOperacao.h) through the events' steps (krvNFeEventosEnvio.cpp).
//
// The events count no usage and guard nothing (the engine's forwarders do), refresh no servers file and
// never judge an answer: each comes back as posted, after the call's own handling.
#pragma once

#include <string_view>

#include "common/krvNFeOperacao.h"
#include "common/krvNFeTiposLog.h"

namespace krv {

// The Id of the request log of the queries of the documents addressed to the company; their answer logs
// have none.
inline constexpr const char* kIdLogConsulta = "1";

// ---- The rows -----------------------------------------------------------------------------------------

// Every batch of events: its request checked by the send (certificate and signature), its address looked
// up by the post, every failure the send's own; the log names go back to the send (TEnvioLoteEvento).
inline constexpr TOperacaoServico kOperacaoEventosLote{
    .Servico = TServicoNFe::RecepcaoEvento,
    .AtualizarServidores = false,
    .VerificarCertificado = false,
    .ServidoresNaChamada = true,
    .Resposta = TTratamentoResposta::DaChamada,
};

// The NF-e query by key, logged under the key; no certificate check.
inline constexpr TOperacaoServico kOperacaoEventosConsultaNF{
    .Servico = TServicoNFe::Consulta,
    .Comando = "CONSULTANF",
    .LogPedido = kLogPedidoSituacao,
    .LogResposta = kLogSituacao,
    .AtualizarServidores = false,
    .VerificarCertificado = false,
};

// The queries of the documents addressed to the company: the certificate checked first; the request log
// of Id kIdLogConsulta, the answer's named by its time; the call handles the answer (the files it saves).
constexpr TOperacaoServico ConsultaDocumentos(TServicoNFe aServico, std::string_view aComando,
                                              std::string_view aLogPedido, std::string_view aLogResposta) {
  return {.Servico = aServico,
          .Comando = aComando,
          .LogPedido = aLogPedido,
          .LogResposta = aLogResposta,
          .RespostaSemId = true,
          .AtualizarServidores = false,
          .Resposta = TTratamentoResposta::DaChamada};
}

inline constexpr TOperacaoServico kOperacaoEventosDistribuicaoDFe =
    ConsultaDocumentos(TServicoNFe::DistribuicaoDFe, "DISTRIBUICAODFE", kLogEnvioDFe, kLogRetornoDFe);
inline constexpr TOperacaoServico kOperacaoEventosNFeDestinadas = ConsultaDocumentos(
    TServicoNFe::ConsultaNFeDestinadas, "CONSULTADESTINADAS", kLogEnvioDestinadas, kLogRetornoDestinadas);
inline constexpr TOperacaoServico kOperacaoEventosDownloadNFe =
    ConsultaDocumentos(TServicoNFe::DownloadNFe, "DOWNLOADNFE", kLogEnvioDownload, kLogRetornoDownload);

}  // namespace krv
