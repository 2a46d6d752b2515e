// The field forms of the events whose arguments the engine and the events component take alike: one row
// each, from which both declare their member and build its record. A row is the member, its event (a code
// of events/krvNFeEventosMontagem.h), its parameters, and the event's own arguments set on the record `a`,
// which ArgumentosComAplicativo has already filled with the key, authority, moment, time zone, sequence and
// application version every one of these events has.
#pragma once

// Expands X once per row with four arguments: the member name, the event code, the parenthesised
// parameter list, and the statements that fill `a`. The parentheses keep the list's commas inside
// one argument; the last argument separates its assignments with semicolons, because a bare comma
// would split it. It may be empty, as in EnviarEfetivoPagamento, and carries no closing semicolon.
// Rows spell the shared parameters alike but order them differently: EnviarConciliacaoFinanceira
// starts with aChaveNFe, EnviarAceiteDebito with aIdLote. Both are strings, so swapped arguments
// still compile. A // comment between rows would swallow the continued lines after it.
#define KRV_EVENTOS_CAMPOS(X)                                                                                          \
  X(EnviarConciliacaoFinanceira, kEventoConciliacaoFinanceira,                                                        \
    (const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aVersaoAplicativo,                   \
     const std::string& aDataHoraEvento, const std::string& aIdLote, const std::string& aFusoHorario,                 \
     int aSequenciaEvento, const std::string& aIndicadorPagamento, const std::string& aTipoPagamento,                 \
     const std::string& aDescricaoPagamento, const std::string& aValorPagamento,                                      \
     const std::string& aDataPagamento, const std::string& aCNPJPagamento, const std::string& aUFPagamento,           \
     const std::string& aCNPJInstituicaoFinanceira, const std::string& aBandeira,                                     \
     const std::string& aNumeroAutorizacao, const std::string& aCNPJRecebedor, const std::string& aUFRecebedor),      \
    a.aIndicadorPagamento = aIndicadorPagamento; a.aTipoPagamento = aTipoPagamento;                                   \
    a.aDescricaoPagamento = aDescricaoPagamento; a.aValorPagamento = aValorPagamento;                                 \
    a.aDataPagamento = aDataPagamento; a.aCNPJPagamento = aCNPJPagamento; a.aUFPagamento = aUFPagamento;              \
    a.aCNPJInstituicaoFinanceira = aCNPJInstituicaoFinanceira; a.aBandeira = aBandeira;                               \
    a.aNumeroAutorizacao = aNumeroAutorizacao; a.aCNPJRecebedor = aCNPJRecebedor; a.aUFRecebedor = aUFRecebedor)      \
  X(CancelarConciliacaoFinanceira, kEventoCancelamentoConciliacaoFinanceira,                                          \
    (const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aVersaoAplicativo,                   \
     const std::string& aDataHoraEvento, const std::string& aIdLote, const std::string& aFusoHorario,                 \
     int aSequenciaEvento, const std::string& aNumProtocoloEvento),                                                   \
    a.aNumProtocoloEvento = aNumProtocoloEvento)                                                                      \
  X(EnviarAtualizacaoDataEntrega, kEventoAtualizacaoDataEntrega,                                                      \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     const std::string& aDPrevEntrega, int aSequenciaEvento),                                                         \
    a.aDPrevEntrega = aDPrevEntrega)                                                                                  \
  X(EnviarAceiteDebito, kEventoAceiteDebito,                                                                          \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const std::string& aIndAceitacao),                                                         \
    a.aIndAceitacao = aIndAceitacao)                                                                                  \
  X(EnviarApropriacaoCredito, kEventoApropriacaoCredito,                                                              \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const TkrvCreditoItensArray& aCreditoItens),                                               \
    a.aCreditoItens = aCreditoItens)                                                                                  \
  X(EnviarApropriacaoCreditoCombustivel, kEventoCreditoCombustivel,                                                   \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const TkrvCreditoCombustivelItensArray& aItens),                                           \
    a.aItensCombustivel = aItens)                                                                                     \
  X(EnviarApropriacaoCreditoPresumido, kEventoCreditoPresumido,                                                       \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const TkrvCreditoPresumidoItensArray& aItens),                                             \
    a.aItensCreditoPresumido = aItens)                                                                                \
  X(EnviarConsumoPessoal, kEventoConsumoPessoal,                                                                      \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aTpAutor, const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo,           \
     const std::string& aFusoHorario, int aSequenciaEvento, const TkrvConsumoPessoalItensArray& aConsumoItens),       \
    a.aTpAutor = aTpAutor; a.aConsumoItens = aConsumoItens)                                                           \
  X(EnviarEfetivoPagamento, kEventoEfetivoPagamento,                                                                  \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento),                                                                                           \
    )                                                                                                                 \
  X(EnviarImobilizacaoItem, kEventoImobilizacaoItem,                                                                  \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const TkrvImobilizacaoItensArray& aImobilizacaoItens),                                     \
    a.aImobilizacaoItens = aImobilizacaoItens)                                                                        \
  X(EnviarFornecimentoNaoRealizado, kEventoFornecimentoNaoRealizado,                                                  \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const TkrvFornecimentoNaoRealizadoItensArray& aItens),                                     \
    a.aItensNaoFornecidos = aItens)                                                                                   \
  X(EnviarPerecimentoTransporte, kEventoPerecimentoTransporte,                                                        \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const TkrvPerecimentoTransporteItensArray& aItens),                                        \
    a.aItensTransporte = aItens)                                                                                      \
  X(EnviarOcorrenciaPercaTransporteFornecedor, kEventoPerecimentoFornecedor,                                          \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aTpAutor, const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo,           \
     const std::string& aFusoHorario, int aSequenciaEvento, const TkrvPerecidoItemArray& aItensPerecimento),          \
    a.aTpAutor = aTpAutor; a.aItensPerecimento = aItensPerecimento)                                                   \
  X(EnviarCancelamentoDeEvento, kEventoCancelamentoDeEvento,                                                          \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     const std::string& aTpEventoAut, const std::string& aNProtEvento, int aSequenciaEvento),                         \
    a.aTpEventoAut = aTpEventoAut; a.aNumProtocoloEvento = aNProtEvento)                                              \
  X(EnviarManifestacaoTransferenciaIBS, kEventoTransferenciaIBS,                                                      \
    (const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,                     \
     const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aTpAutor,                         \
     const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aIndAceite,            \
     int aSequenciaEvento),                                                                                           \
    a.aOrgaoAutor = aOrgaoAutor; a.aTpAutor = aTpAutor; a.aIndAceitacao = aIndAceite)                                 \
  X(EnviarManifestacaoTransferenciaCBS, kEventoTransferenciaCBS,                                                      \
    (const std::string& aIdLote, const std::string& aChaveNFe, const std::string& aOrgao,                             \
     const std::string& aDataHoraEvento, const std::string& aVersaoAplicativo, const std::string& aFusoHorario,       \
     int aSequenciaEvento, const std::string& aIndAceitacao),                                                         \
    a.aIndAceitacao = aIndAceitacao)
