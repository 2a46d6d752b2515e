// The kinds of the request and reply logs. A log file is named "<identifier>-<kind>.xml"; the operations
// write their logs under these kinds, the host lists the log folder by them and the automation layer
// keeps the newest file of some of them. Kinds compare whole and case-sensitively.
#pragma once

namespace krv {

// Service status.
inline constexpr const char* kLogPedidoStatus = "ped-sta";
inline constexpr const char* kLogStatus = "sta";
// Query of an NF-e by its key.
inline constexpr const char* kLogPedidoSituacao = "ped-sit";
inline constexpr const char* kLogSituacao = "sit";
// Registration query.
inline constexpr const char* kLogPedidoCadastro = "ped-cad";
inline constexpr const char* kLogCadastro = "cad";
// GTIN query.
inline constexpr const char* kLogPedidoGTIN = "ped-gtin";
inline constexpr const char* kLogGTIN = "gtin";
// Asynchronous batch: the send (named by the lot) and its receipt.
inline constexpr const char* kLogEnvioLote = "env-lot";
inline constexpr const char* kLogRecibo = "rec";
// Synchronous batch: the send and the reply, both named by the key; the reply's file takes the name of
// its own kind.
inline constexpr const char* kLogEnvioLoteSincrono = "env-sinc-lot";
inline constexpr const char* kLogRetornoSincrono = "rec-sinc";
inline constexpr const char* kArquivoRetornoSincrono = "env-sinc-ret";
// Receipt query.
inline constexpr const char* kLogPedidoRecibo = "ped-rec";
inline constexpr const char* kLogProcessamentoRecibo = "pro-rec";
// Cancellation (by its own message and as an event).
inline constexpr const char* kLogPedidoCancelamento = "ped-can";
inline constexpr const char* kLogCancelamento = "can";
inline constexpr const char* kLogEnvioCancelamentoEvento = "caneve-env";
inline constexpr const char* kLogRetornoCancelamentoEvento = "caneve-ret";
// Number-range voiding.
inline constexpr const char* kLogPedidoInutilizacao = "ped-inu";
inline constexpr const char* kLogInutilizacao = "inu";
// The documents addressed to the company: the distribution DF-e, the older destined-NF-e query and the
// older download (each request named "1", each reply by the time of its writing).
inline constexpr const char* kLogEnvioDFe = "env-dfe";
inline constexpr const char* kLogRetornoDFe = "ret-dfe";
inline constexpr const char* kLogEnvioDestinadas = "cons-env";
inline constexpr const char* kLogRetornoDestinadas = "cons-ret";
inline constexpr const char* kLogEnvioDownload = "down-env";
inline constexpr const char* kLogRetornoDownload = "down-ret";
// The recipient's manifestation.
inline constexpr const char* kLogEnvioManifestacao = "mandest-env";
inline constexpr const char* kLogRetornoManifestacao = "mandest-ret";
// DPEC declaration (named by the lot) and its query (no identifier).
inline constexpr const char* kLogEnvioDPEC = "envdpec";
inline constexpr const char* kLogRetornoDPEC = "retdpec";
inline constexpr const char* kLogPedidoSituacaoDPEC = "ped-sit-dpec";
inline constexpr const char* kLogSituacaoDPEC = "sit-dpec";

}  // namespace krv
