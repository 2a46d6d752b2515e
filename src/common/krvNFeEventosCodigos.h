// The event codes and the recipient-file template most events share. Code refers to an event by these
// names, never by its text; the events' catalogue (src/events) holds every other fact of each code.
#pragma once

namespace krv {

// The codes are C strings, so == between two pointers compares addresses; compare the text, for
// example through std::string_view.
inline constexpr const char* kEventoCancelamentoDeEvento = "110001";
inline constexpr const char* kEventoCCe = "110110";
// Despite being one above 110110, this code is named for cancelling the NF-e, not the CCe. Never
// derive a cancellation code by adding one, even though 110130 and 110131 fit that pattern.
inline constexpr const char* kEventoCancelamentoNFe = "110111";
inline constexpr const char* kEventoComprovanteEntrega = "110130";
inline constexpr const char* kEventoCancelamentoComprovanteEntrega = "110131";
inline constexpr const char* kEventoEPEC = "110140";
inline constexpr const char* kEventoAtorInteressado = "110150";
inline constexpr const char* kEventoInsucessoEntrega = "110192";
inline constexpr const char* kEventoCancelamentoInsucessoEntrega = "110193";
inline constexpr const char* kEventoConciliacaoFinanceira = "110750";
inline constexpr const char* kEventoCancelamentoConciliacaoFinanceira = "110751";
inline constexpr const char* kEventoPedidoProrrogacaoICMS = "111500";
inline constexpr const char* kEventoPedidoProrrogacaoSegundoPrazo = "111501";
// In this group the cancellation lies two above its request: 111500 goes with 111502, and 111501
// with 111503.
inline constexpr const char* kEventoCancelamentoPedidoProrrogacaoICMS = "111502";
inline constexpr const char* kEventoCancelamentoPedidoProrrogacaoSegundoPrazo = "111503";
// The four Fisco codes mirror the group above with a leading 4 in place of the 1, in the same
// order: 111502 corresponds to 411502.
inline constexpr const char* kEventoFiscoPedidoProrrogacaoICMS = "411500";
inline constexpr const char* kEventoFiscoPedidoProrrogacaoSegundoPrazo = "411501";
inline constexpr const char* kEventoFiscoCancelamentoProrrogacaoICMS = "411502";
inline constexpr const char* kEventoFiscoCancelamentoProrrogacaoSegundoPrazo = "411503";
// The list goes back from 411503 to 112110 here: it is grouped by subject, not sorted, so a search
// must not rely on ascending order.
inline constexpr const char* kEventoEfetivoPagamento = "112110";
inline constexpr const char* kEventoPerecimentoFornecedor = "112130";
inline constexpr const char* kEventoFornecimentoNaoRealizado = "112140";
inline constexpr const char* kEventoAtualizacaoDataEntrega = "112150";
inline constexpr const char* kEventoConfirmacaoOperacao = "210200";
inline constexpr const char* kEventoCienciaOperacao = "210210";
inline constexpr const char* kEventoDesconhecimentoOperacao = "210220";
// The step from 210220 is twenty, not ten, so these codes cannot be produced by counting.
inline constexpr const char* kEventoOperacaoNaoRealizada = "210240";
inline constexpr const char* kEventoCreditoPresumido = "211110";
inline constexpr const char* kEventoConsumoPessoal = "211120";
// This code and 211128 fall between the multiples of ten, so compare all six digits rather than a
// shortened prefix.
inline constexpr const char* kEventoPerecimentoTransporte = "211124";
inline constexpr const char* kEventoAceiteDebito = "211128";
inline constexpr const char* kEventoImobilizacaoItem = "211130";
inline constexpr const char* kEventoCreditoCombustivel = "211140";
inline constexpr const char* kEventoApropriacaoCredito = "211150";
inline constexpr const char* kEventoTransferenciaIBS = "212110";
inline constexpr const char* kEventoTransferenciaCBS = "212120";

// The built-in or installed template of an event's recipient file, unless its row names another.
inline constexpr const char* kTemplateDestinatarioEvento = "eventoxml_dest.xml";

}  // namespace krv
