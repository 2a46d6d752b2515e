// The engine's operations on the authority's services: one row each, run by the service pipeline
// (common/krvNFeOperacao.h) through the engine's channel (krvNFeOperacoes.cpp).
#pragma once

#include "common/krvNFeOperacao.h"
#include "common/krvNFeTiposLog.h"

namespace krv {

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
