// The engine's event operations: what each hands the events component, what it counts, how it reports a
// failure, and the component's mode and servers for the call; then a CC-e and a cancellation through the
// real component against the simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "engine/SimuladorEnv.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "rtl/Paths.h"

namespace krv::test {
namespace {

// The component's view of one post: the batch and the servers and mode it went out with.
struct TPostagem {
  // Copied during the post, while the servers and mode chosen for that call are in force. Read
  // from the component after the call, they could already be the engine's own again.
  std::string Lote, UF, UFWS;
  TModoOperacao Modo;
};

// The real component up to the wire: it builds, checks and logs as always, signs by marking the event,
// skips the schema and records each post, answering with a refusal (or failing when told to).
class TEventosGravador : public TkrvNFeEventos {
public:
  using TkrvNFeEventos::TkrvNFeEventos;
  // Grows through the whole test and is not emptied, so tests compare its size before and after a
  // call or read the last entry.
  std::vector<TPostagem> Postagens;
  std::string Falha;  // when set, the post fails with it

  std::string PostarRecepcaoEvento(const std::string& aLote) override {
    // Recorded before the failure is thrown, so a post that fails is in the list as well. An empty
    // list therefore means that the call stopped before reaching the wire.
    Postagens.push_back({aLote, UF(), UFWS(), ModoOperacao()});
    if (!Falha.empty()) throw std::runtime_error(Falha);
    // The event inside is refused as a duplicate, but the refusal is an ordinary answer: the send
    // returns this text to its caller, and nothing is raised or counted as a failure.
    return "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
           "<cStat>128</cStat><retEvento versao=\"1.00\"><infEvento><cStat>573</cStat>"
           "<xMotivo>Rejeicao: Duplicidade de Evento</xMotivo></infEvento></retEvento></retEnvEvento>";
  }
  // Accepts any document, which the tests need because their ready events carry a marca element
  // and a signature that holds nothing but a value.
  void ValidarEsquema(const std::string&, const std::string&) override {}
  // The builders hand over the infEvento alone; a host's signed text is already an evento.
  std::string AssinarEvento(const std::string& aXml) override {
    // Looks for the last closing tag, so the mark lands at the end of the outer evento. Given
    // "<evento>A</evento>" the result is A, then the mark, then the closing tag; given a bare
    // infEvento, with no such tag, the text is wrapped in a new evento first.
    const std::size_t fim = aXml.rfind("</evento>");
    if (fim != std::string::npos) return aXml.substr(0, fim) + kAssinatura + aXml.substr(fim);
    return "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" + aXml + kAssinatura + "</evento>";
  }
  // A fixed mark in place of a computed signature, shared with EventoPronto so that built events
  // and ready ones end alike.
  static constexpr const char* kAssinatura =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>c2lnbmVk</SignatureValue></Signature>";
};

// Holds the three arguments of one counted exception as owned strings, because the views passed to
// the hook are only sure to be valid during the call.
struct TFalhaContada {
  std::string Nome, Classe, Mensagem;
};

// An engine whose telemetry is kept in two lists and whose events component is the recorder.
// Everything between a public event method and the post is still the engine's own code, which is
// what the tests examine.
class TNFeGravador : public TkrvNFe {
public:
  // The cast is right only because CriarEventos below builds a TEventosGravador; if it returned
  // another type, this would be undefined behaviour. The accessor also works with no servers file
  // set, which the builders test depends on.
  TEventosGravador& Eventos() { return static_cast<TEventosGravador&>(EventosSemChecagem()); }
  std::vector<std::string> Acoes;
  std::vector<TFalhaContada> Falhas;

  // The base method is not called, so the action is only noted here. The same goes for the
  // exception hook below.
  void RegistrarAcaoTelemetria(std::string_view aAcao) override { Acoes.emplace_back(aAcao); }
  void RegistrarExcecaoTelemetria(std::string_view aNome, std::string_view aClasse,
                                  std::string_view aMensagem) noexcept override {
    Falhas.push_back({std::string(aNome), std::string(aClasse), std::string(aMensagem)});
  }

protected:
  TObjetoProprio<TkrvNFeEventos> CriarEventos() override {
    // The component receives pointers to the engine's own helpers, so those must stay alive as
    // long as it does. The deleter destroys it through the base pointer, which needs a virtual
    // destructor in TkrvNFeEventos.
    return TObjetoProprio<TkrvNFeEventos>(
        new TEventosGravador(&ObterTarn(), &ObterUtils(), &EmailSettings(), &ObterDanfe(), DiretorioLogErro()),
        [](TkrvNFeEventos* e) { delete e; });
  }
};

// A signed-looking event of its own mark, as a host that built and signed it hands it over.
std::string EventoPronto(const std::string& aChave, const std::string& aMarca) {
  // Each ready event has the same code, 110110, and the sequence 01, whichever operation sends it,
  // so only the marca text tells which one reached the wire.
  return "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID110110" + aChave +
         "01\"><cOrgao>35</cOrgao><chNFe>" + aChave + "</chNFe><nSeqEvento>1</nSeqEvento><marca>" + aMarca +
         "</marca></infEvento>" + TEventosGravador::kAssinatura + "</evento>";
}

class EncaminhamentoTest : public SimuladorTest {
protected:
  EncaminhamentoTest() {
    Configurar(nfe);
    nfe.SetDiretorioLog(Modulo() + "Log/");
    nfe.SetDiretorioXmlDestinatario(Modulo() + "XmlDestinatario/");
    nfe.SetDiretorioLogErro(Modulo() + "Erros/");
  }
  TNFeGravador nfe;
  // One key serves every event of a test. The note it comes from is not sent, which does no harm
  // because the recorder answers instead of an authority.
  const std::string chave = Chave(NovaNFe());
};

// Tells the failure test what to expect of a row: W means the exception is wrapped with the row's
// prefix but not counted, and WR means it is wrapped and counted exactly once.
enum TKind { WR, W, R };
// Bits that a row may combine. kNacional expects both UF and UFWS to be AN, kSVCRS expects the
// mode moSVCRS, and a row with both has the value 3 and expects all of that. With kNenhum the post
// keeps SP and the normal mode.
constexpr unsigned kNenhum = 0, kNacional = 1, kSVCRS = 2;

// Every send of an event that the host built and signed, as the engine's row says it goes.
struct TCasoPronto {
  // Serves twice: as the action the engine must count and as the marca inside the event, so a row
  // that reached the wrong method would show up in one or the other.
  const char* Acao;
  // A lambda rather than a method pointer, because many of these names are overloaded with a form
  // that takes separate fields, and the call with two strings picks the ready-XML one.
  std::function<std::string(TkrvNFe&, const std::string&, const std::string&)> Enviar;  // (nfe, idLote, xml)
  TKind Kind;
  const char* Prefixo;
  unsigned Passos;
  // The name the failure is counted under when it is not the action's. Null means they agree; only
  // the CC-e row differs, counting the action as EnviarCCe_xml and its failure as EnviarCCe.
  const char* NomeFalha = nullptr;
};

const std::vector<TCasoPronto>& CasosProntos() {
  using S = const std::string&;
  // Built once and read by both the success and the failure test, so a row added here is covered
  // by the two of them. Action and method names need not match: the EnviarPerecimentoPerca_xml row
  // calls EnviarOcorrenciaPercaTransporteFornecedor.
  static const std::vector<TCasoPronto> casos = {
      {"EnviarCCe_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarCCe(l, x); }, WR, "Erro ao enviar CCe: ", kNenhum,
       "EnviarCCe"},
      {"EnviarPedidoProrrogacao", [](TkrvNFe& n, S l, S x) { return n.EnviarPedidoProrrogacao(l, x); }, WR,
       "Erro ao enviar o Pedido de Prorrogação: ", kNenhum},
      {"EnviarAtorInteressado_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarAtorInteressado(l, x); }, WR,
       "Erro ao enviar o Ator Interessado: ", kNacional},
      {"EnviarComprovanteEntrega_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarComprovanteEntrega(l, x); }, WR,
       "Erro ao enviar o Comprovante Entrega: ", kNacional},
      {"CancelarComprovanteEntrega_xml", [](TkrvNFe& n, S l, S x) { return n.CancelarComprovanteEntrega(l, x); }, WR,
       "Erro ao enviar o Cancelamento do Comprovante Entrega: ", kNacional},
      {"EnviarInsucessoEntrega_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarInsucessoEntrega(l, x); }, WR,
       "Erro ao enviar o Insucesso na Entrega: ", kNacional | kSVCRS},
      {"CancelarInsucessoEntrega_xml", [](TkrvNFe& n, S l, S x) { return n.CancelarInsucessoEntrega(l, x); }, WR,
       "Erro ao enviar o Cancelamento do Insucesso na Entrega: ", kNacional | kSVCRS},
      {"EnviarConciliacaoFinanceira_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarConciliacaoFinanceira(l, x); },
       WR, "Erro ao enviar a Conciliação financeira: ", kNacional | kSVCRS},
      {"CancelarConciliacaoFinanceira_xml",
       [](TkrvNFe& n, S l, S x) { return n.CancelarConciliacaoFinanceira(l, x); }, WR,
       "Erro ao cancelar a Conciliação financeira: ", kNacional | kSVCRS},
      {"EnviarAtualizacaoDataEntrega_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarAtualizacaoDataEntrega(l, x); },
       W, "Erro ao enviar evento de Atualização de Data de Entrega com XML pronto: ", kNenhum},
      {"EnviarAceiteDebito_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarAceiteDebito(l, x); }, W,
       "Erro ao enviar evento de Aceite de Débito com XML pronto: ", kNenhum},
      {"EnviarApropriacaoCredito_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarApropriacaoCredito(l, x); }, WR,
       "Erro ao enviar o evento de Apropriação de Crédito com XML pronto: ", kNenhum},
      {"EnviarApropriacaoCreditoCombustivel_xml",
       [](TkrvNFe& n, S l, S x) { return n.EnviarApropriacaoCreditoCombustivel(l, x); }, W,
       "Erro ao enviar evento de Crédito Combustível com XML pronto: ", kNenhum},
      {"EnviarApropriacaoCreditoPresumido_xml",
       [](TkrvNFe& n, S l, S x) { return n.EnviarApropriacaoCreditoPresumido(l, x); }, W,
       "Erro ao enviar evento de Crédito Presumido com XML pronto: ", kNenhum},
      {"EnviarConsumoPessoal_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarConsumoPessoal(l, x); }, WR,
       "Erro ao enviar o evento de Consumo Pessoal com XML pronto: ", kNenhum},
      {"EnviarEfetivoPagamento_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarEfetivoPagamento(l, x); }, WR,
       "Erro ao enviar o evento de Efetivo Pagamento com XML pronto: ", kNenhum},
      {"EnviarImobilizacaoItem_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarImobilizacaoItem(l, x); }, WR,
       "Erro ao enviar o evento de Imobilização de Item com XML pronto: ", kNenhum},
      {"EnviarFornecimentoNaoRealizado_xml",
       [](TkrvNFe& n, S l, S x) { return n.EnviarFornecimentoNaoRealizado(l, x); }, W,
       "Erro ao enviar evento de Fornecimento Não Realizado com XML pronto: ", kNenhum},
      {"EnviarPerecimentoTransporte_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarPerecimentoTransporte(l, x); }, W,
       "Erro ao enviar evento de Perecimento com XML pronto: ", kNenhum},
      {"EnviarPerecimentoPerca_xml",
       [](TkrvNFe& n, S l, S x) { return n.EnviarOcorrenciaPercaTransporteFornecedor(l, x); }, WR,
       "Erro ao enviar o evento de Informe Perecimento ou Perca com XML pronto: ", kNenhum},
      {"EnviarCancelamentoDeEvento_xml", [](TkrvNFe& n, S l, S x) { return n.EnviarCancelamentoDeEvento(l, x); }, WR,
       "Erro ao enviar o evento de Cancelamento de Evento com XML pronto: ", kNenhum},
      {"EnviarManifestacaoTransferenciaIBS_xml",
       [](TkrvNFe& n, S l, S x) { return n.EnviarManifestacaoTransferenciaIBS(l, x); }, WR,
       "Erro ao enviar o evento de Manifestação de Transferência de Crédito IBS com XML pronto: ", kNenhum},
      {"EnviarManifestacaoTransferenciaCBS_xml",
       [](TkrvNFe& n, S l, S x) { return n.EnviarManifestacaoTransferenciaCBS(l, x); }, WR,
       "Erro ao enviar o evento de Manifestação de Transferência de Crédito CBS com XML pronto: ", kNenhum},
  };
  return casos;
}

TEST_F(EncaminhamentoTest, EachReadyEventGoesOutAsItsRowSaysAndTheNextCallHasTheEnginesOwnServersAndMode) {
  for (const TCasoPronto& c : CasosProntos()) {
    SCOPED_TRACE(c.Acao);
    // The whole list is compared below, and the CC-e at the end of each round adds an action of
    // its own, so it has to be emptied every time.
    nfe.Acoes.clear();
    const std::size_t antes = nfe.Eventos().Postagens.size();
    const std::string xml = EventoPronto(chave, c.Acao);
    const std::string resposta = c.Enviar(nfe, "42", xml);
    EXPECT_NE(resposta.find("<cStat>573</cStat>"), std::string::npos) << resposta;
    EXPECT_EQ(nfe.Acoes, std::vector<std::string>{c.Acao});
    // Exactly one more post, so an operation that sent its batch twice would fail here. It is an
    // assertion that stops the test because the next line reads the last entry.
    ASSERT_EQ(nfe.Eventos().Postagens.size(), antes + 1);
    // This reference may dangle once another post is added to the vector, so every check on it
    // comes before the CC-e below, whose own post is then fetched anew.
    const TPostagem& p = nfe.Eventos().Postagens.back();
    EXPECT_NE(p.Lote.find("<marca>" + std::string(c.Acao) + "</marca>"), std::string::npos) << p.Lote;
    EXPECT_NE(p.Lote.find("<idLote>42</idLote>"), std::string::npos) << p.Lote;
    // SP is the state the engine is configured with. For EnviarInsucessoEntrega_xml, whose flags
    // make 3, the post must show AN and moSVCRS; for EnviarPedidoProrrogacao, with 0, it must show
    // SP and moNormal.
    const std::string uf = (c.Passos & kNacional) ? "AN" : "SP";
    EXPECT_EQ(p.UF, uf);
    EXPECT_EQ(p.UFWS, uf);
    EXPECT_EQ(p.Modo, (c.Passos & kSVCRS) ? moSVCRS : moNormal);

    // Whatever the row before changed, a CC-e goes out with the engine's state and mode.
    nfe.EnviarCCe("43", EventoPronto(chave, "depois"));
    const TPostagem& depois = nfe.Eventos().Postagens.back();
    EXPECT_EQ(depois.UF, "SP");
    EXPECT_EQ(depois.UFWS, "SP");
    EXPECT_EQ(depois.Modo, moNormal);
  }
  EXPECT_TRUE(nfe.Falhas.empty());
}

TEST_F(EncaminhamentoTest, AFailedReadyEventIsWrappedAndCountedAsItsRowSays) {
  // Stays set for all rows, so each operation gets as far as the post and fails there with the
  // same text.
  nfe.Eventos().Falha = "conexão recusada";
  for (const TCasoPronto& c : CasosProntos()) {
    SCOPED_TRACE(c.Acao);
    nfe.Falhas.clear();
    nfe.Acoes.clear();
    std::string mensagem;
    try {
      c.Enviar(nfe, "42", EventoPronto(chave, c.Acao));
      // Only notes the failure and goes on, so a row that raises nothing is reported and the
      // remaining rows still run. The empty message then fails the checks below as well.
      ADD_FAILURE() << "nothing was raised";
    } catch (const EkrvNFeException& e) {
      mensagem = e.Message();
    }
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the prefix. The next check makes sure the cause is still in it.
    EXPECT_EQ(mensagem.rfind(c.Prefixo, 0), 0u) << mensagem;
    EXPECT_NE(mensagem.find("conexão recusada"), std::string::npos) << mensagem;
    // The action is counted although the send failed, so the count stands for attempts and not for
    // successes.
    EXPECT_EQ(nfe.Acoes, std::vector<std::string>{c.Acao});
    if (c.Kind == W) {
      EXPECT_TRUE(nfe.Falhas.empty());
    } else {
      ASSERT_EQ(nfe.Falhas.size(), 1u);
      EXPECT_EQ(nfe.Falhas[0].Nome, c.NomeFalha ? c.NomeFalha : c.Acao);
      // The class counted is that of the wrapping exception the caller sees, not the runtime_error
      // thrown in the post, and the message counted is likewise the wrapped one.
      EXPECT_EQ(nfe.Falhas[0].Classe, "EkrvNFeException");
      EXPECT_EQ(nfe.Falhas[0].Mensagem, mensagem);
    }
  }
}

TEST_F(EncaminhamentoTest, TheFieldFormsHandOverTheirArgumentsPrepared) {
  // Accents come off every letter but those the setting keeps.
  nfe.SetCaracteresRemoverAcentos("ç");
  // Reads the last post each time it is called, so contem checks whichever operation was sent most
  // recently. It has to be used straight after the send it is about.
  const auto lote = [&] { return nfe.Eventos().Postagens.back().Lote; };
  auto contem = [&](const std::string& aTrecho) {
    EXPECT_NE(lote().find(aTrecho), std::string::npos) << aTrecho << "\n" << lote();
  };

  // The correction text without its accents, the key and the body in their places.
  nfe.EnviarCCe(chave, "Correção do endereço de entrega", "", "35", "44", 3, "");
  // With only ç on the list of kept letters, "Correção" loses its tilde and becomes "Correçao".
  // The simulator test empties the list, and there the same word arrives as "Correcao".
  contem("<xCorrecao>Correçao do endereço de entrega</xCorrecao>");
  contem("<chNFe>" + chave + "</chNFe>");
  contem("<nSeqEvento>3</nSeqEvento>");
  contem("<idLote>44</idLote>");
  // The form with separate fields is counted apart from the ready-XML form, whose action ends in
  // _xml.
  EXPECT_EQ(nfe.Acoes.back(), "EnviarCCe_param");

  // The justification without accents, escaped once.
  nfe.CancelarNFeEvento(chave, "143180000000001", "Pedido cancelado: Silva & Filhos não quiseram", "", 1, "", "45");
  contem("<xJust>Pedido cancelado: Silva &amp; Filhos nao quiseram</xJust>");
  contem("<nProt>143180000000001</nProt>");
  // A second escaping pass would turn the "&amp;" of "Silva &amp; Filhos" into "&amp;amp;", which
  // the first check alone would not explain.
  EXPECT_EQ(lote().find("&amp;amp;"), std::string::npos) << lote();
  EXPECT_EQ(nfe.Eventos().Postagens.back().UF, "SP");

  // The manifestation goes to the national environment, whatever the organ argument holds.
  nfe.EnviarManifestacaoDestinatario(2, chave, "52998224725", "", "", 1, "", "35");
  // A copy and not a reference, because the next send adds to the vector and may move its entries.
  const TPostagem primeira = nfe.Eventos().Postagens.back();
  nfe.EnviarManifestacaoDestinatario(2, chave, "52998224725", "", "", 1, "", "xx");
  EXPECT_EQ(primeira.UF, "AN");
  // Compares only the opening of the two batches, so a difference further on is not noticed. The
  // organ is the one argument that changed, from "35" to "xx", and it must leave no trace there.
  EXPECT_EQ(nfe.Eventos().Postagens.back().Lote.substr(0, 200), primeira.Lote.substr(0, 200));
  // The number 2 given as the manifestation becomes the event code 210210; further down, 4 becomes
  // 210240.
  contem("<tpEvento>210210</tpEvento>");

  // The enumerations as their event codes.
  nfe.CancelarPedidoProrrogacao("46", chave, "143180000000001", "", tECPP2, 1, "");
  contem("<tpEvento>111503</tpEvento>");
  EXPECT_EQ(nfe.Acoes.back(), "CancelarPedidoProrrogacao");
}

// The tax-reform field forms: the engine builds each event's arguments once and the batch holds them,
// with the code, key and application version every one of them has.
TEST_F(EncaminhamentoTest, TheTaxReformFieldFormsHandTheirArgumentsDownAsOneRecord) {
  struct TCaso {
    const char* Codigo;
    std::function<void(TkrvNFe&)> Enviar;
    // What only this event must contain, on top of the code, key and application version that the
    // loop checks for every row.
    std::vector<std::string> Trechos;
  };
  // In the 110001 row two codes meet: 110001 is the event being sent, and 211128 is the event it
  // cancels, which must land in tpEventoAut and not in tpEvento.
  const TCaso casos[] = {
      {"211128", [&](TkrvNFe& n) { n.EnviarAceiteDebito("51", chave, "35", "", "app-1", "", 1, "1"); },
       {"<indAceitacao>1</indAceitacao>"}},
      {"110001",
       [&](TkrvNFe& n) { n.EnviarCancelamentoDeEvento("52", chave, "35", "", "app-1", "", "211128", "143180000000002", 1); },
       {"<tpEventoAut>211128</tpEventoAut>", "<nProtEvento>143180000000002</nProtEvento>"}},
      {"112150", [&](TkrvNFe& n) { n.EnviarAtualizacaoDataEntrega("53", chave, "35", "", "app-1", "", "2026-01-31", 1); },
       {"<dPrevEntrega>2026-01-31</dPrevEntrega>"}},
      {"212120", [&](TkrvNFe& n) { n.EnviarManifestacaoTransferenciaCBS("54", chave, "35", "", "app-1", "", 1, "0"); },
       {"<indAceitacao>0</indAceitacao>"}},
  };
  for (const TCaso& caso : casos) {
    const std::size_t antes = nfe.Eventos().Postagens.size();
    caso.Enviar(nfe);
    // Stops the test if nothing was posted, since the last entry would then belong to the row
    // before and could mislead the checks.
    ASSERT_EQ(nfe.Eventos().Postagens.size(), antes + 1) << caso.Codigo;
    const std::string& lote = nfe.Eventos().Postagens.back().Lote;
    for (const std::string& trecho : std::vector<std::string>{"<tpEvento>" + std::string(caso.Codigo) + "</tpEvento>",
                                                              "<chNFe>" + chave + "</chNFe>", "<verAplic>app-1</verAplic>"})
      EXPECT_NE(lote.find(trecho), std::string::npos) << caso.Codigo << " " << trecho << "\n" << lote;
    for (const std::string& trecho : caso.Trechos)
      EXPECT_NE(lote.find(trecho), std::string::npos) << caso.Codigo << " " << trecho << "\n" << lote;
  }
}

// The delivery, interested-party, reconciliation, extension-request, NF-e cancellation and manifestation
// field forms: every argument the host gives reaches the batch in its element, the enumerations as their
// codes.
TEST_F(EncaminhamentoTest, TheDeliveryPartyReconciliationAndExtensionFormsHandEveryArgumentDown) {
  struct TCaso {
    const char* Codigo;
    // The batch number expected in idLote. It differs from row to row, so a batch left over from
    // the row before cannot satisfy the check.
    const char* Lote;
    std::function<void(TkrvNFe&)> Enviar;
    // One string often spans several neighbouring elements, so it also fixes their order and that
    // nothing stands between them. Those ending in an opening hash tag leave the hash value itself
    // unchecked.
    std::vector<std::string> Trechos;
  };
  // The 111502 row shows a derived value: cancelling with tECPP1 and sequence 2 must name the
  // request as ID, then 111500, the key and 02, so the code is that of the request and the
  // sequence is padded to two digits.
  const TCaso casos[] = {
      {"110130", "61",
       [&](TkrvNFe& n) {
         // Date and time zone come as separate arguments and must be joined: "2026-05-04T09:00:00"
         // and "-03:00" give one dhEntrega ending in "-03:00".
         n.EnviarComprovanteEntrega(chave, "35", "", "61", "35", "2026-05-04T09:00:00", "app-1", "-03:00", "123456789",
                                    "Maria Souza", "-30.0346", "-51.2177", "aW1hZ2Vt", 1, 1);
       },
       {"<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>app-1</verAplic>"
        "<dhEntrega>2026-05-04T09:00:00-03:00</dhEntrega><nDoc>123456789</nDoc><xNome>Maria Souza</xNome>"
        "<latGPS>-30.0346</latGPS><longGPS>-51.2177</longGPS><hashComprovante>"}},
      {"110131", "62",
       [&](TkrvNFe& n) {
         // The last argument is 2 here, where the delivery receipt above passes 1, so a tpAutor
         // written as a constant would fail one of the two rows.
         n.CancelarComprovanteEntrega("62", chave, "143180000000003", "35", "35", "app-1", "", "-03:00", 1, 2);
       },
       {"<cOrgaoAutor>35</cOrgaoAutor><tpAutor>2</tpAutor><verAplic>app-1</verAplic>"
        "<nProtEvento>143180000000003</nProtEvento>"}},
      {"110192", "63",
       [&](TkrvNFe& n) {
         // The closing 4 must come out as tpMotivo and the "2" given as text as nTentativa, so the
         // two numbers cannot be swapped without failing.
         n.EnviarInsucessoEntrega(chave, "92", "", "63", "35", "2026-05-04T08:00:00", "app-1", "-03:00", "2",
                                  "-30.0346", "-51.2177", "aW1hZ2Vt", "Cliente ausente", 1, 4);
       },
       {"<cOrgaoAutor>35</cOrgaoAutor><verAplic>app-1</verAplic>"
        "<dhTentativaEntrega>2026-05-04T08:00:00-03:00</dhTentativaEntrega><nTentativa>2</nTentativa>"
        "<tpMotivo>4</tpMotivo><xJustMotivo>Cliente ausente</xJustMotivo><latGPS>-30.0346</latGPS>"
        "<longGPS>-51.2177</longGPS><hashTentativaEntrega>"}},
      {"110193", "64",
       [&](TkrvNFe& n) { n.CancelarInsucessoEntrega("64", chave, "143180000000004", "92", "35", "app-1", "", "-03:00", 1); },
       {"<cOrgaoAutor>35</cOrgaoAutor><verAplic>app-1</verAplic><nProtEvento>143180000000004</nProtEvento>"}},
      {"110150", "65",
       [&](TkrvNFe& n) { n.EnviarAtorInteressado(chave, "35", "", "65", "35", "52998224725", "app-1", 1, 1, 1, "-03:00"); },
       {"<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>app-1</verAplic>"
        "<autXML><CPF>52998224725</CPF></autXML><tpAutorizacao>1</tpAutorizacao>"}},
      {"110750", "66",
       [&](TkrvNFe& n) {
         // Most of these arguments are plain strings, so the compiler would not notice two of them
         // exchanged. Different values for the payer's and receiver's CNPJ and state, RS and SP,
         // make such a swap visible.
         n.EnviarConciliacaoFinanceira(chave, "92", "app-1", "", "66", "-03:00", 1, "0", "03", "Cartao", "150.00",
                                       "2026-05-03", "06929383000163", "RS", "11222333000181", "01", "A1B2",
                                       "12345678000195", "SP");
       },
       {"<verAplic>app-1</verAplic><detPag><indPag>0</indPag><tPag>03</tPag><xPag>Cartao</xPag><vPag>150.00</vPag>"
        "<dPag>2026-05-03</dPag><CNPJPag>06929383000163</CNPJPag><UFPag>RS</UFPag><CNPJIF>11222333000181</CNPJIF>"
        "<tBand>01</tBand><cAut>A1B2</cAut><CNPJReceb>12345678000195</CNPJReceb><UFReceb>SP</UFReceb></detPag>"}},
      {"110751", "67",
       [&](TkrvNFe& n) { n.CancelarConciliacaoFinanceira(chave, "92", "app-1", "", "67", "-03:00", 1, "143180000000005"); },
       {"<verAplic>app-1</verAplic><nProtEvento>143180000000005</nProtEvento>"}},
      {"111502", "68",
       [&](TkrvNFe& n) { n.CancelarPedidoProrrogacao("68", chave, "143180000000006", "", tECPP1, 2, "-03:00"); },
       {"<nSeqEvento>2</nSeqEvento>", "<idPedidoCancelado>ID111500" + chave + "02</idPedidoCancelado>"
        "<nProt>143180000000006</nProt>"}},
      {"110111", "69",
       [&](TkrvNFe& n) {
         // A sequence of 2 and a zone of -02:00 differ from the values most rows use, so a default
         // put in place of the argument would be seen.
         n.CancelarNFeEvento(chave, "143180000000007", "Pedido cancelado pelo cliente", "2026-05-04T10:00:00", 2,
                             "-02:00", "69");
       },
       {"<dhEvento>2026-05-04T10:00:00-02:00</dhEvento>", "<nSeqEvento>2</nSeqEvento>",
        "<nProt>143180000000007</nProt><xJust>Pedido cancelado pelo cliente</xJust>"}},
      // The manifestation's batch is always the first.
      {"210240", "1",
       [&](TkrvNFe& n) {
         // An identifier of 11 digits must arrive in a CPF element, and the sequence 3 and zone
         // -04:00 must be passed on as given.
         n.EnviarManifestacaoDestinatario(4, chave, "52998224725", "Mercadoria nao entregue", "2026-05-04T11:00:00",
                                          3, "-04:00", "35");
       },
       {"<CPF>52998224725</CPF>", "<dhEvento>2026-05-04T11:00:00-04:00</dhEvento>", "<nSeqEvento>3</nSeqEvento>",
        "<xJust>Mercadoria nao entregue</xJust>"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Codigo);
    const std::size_t antes = nfe.Eventos().Postagens.size();
    caso.Enviar(nfe);
    ASSERT_EQ(nfe.Eventos().Postagens.size(), antes + 1);
    const std::string& lote = nfe.Eventos().Postagens.back().Lote;
    // Every row must show its batch number, event code and key, so these are added here and the
    // table holds only what differs.
    std::vector<std::string> trechos = {"<idLote>" + std::string(caso.Lote) + "</idLote>",
                                        "<tpEvento>" + std::string(caso.Codigo) + "</tpEvento>",
                                        "<chNFe>" + chave + "</chNFe>"};
    trechos.insert(trechos.end(), caso.Trechos.begin(), caso.Trechos.end());
    for (const std::string& trecho : trechos) EXPECT_NE(lote.find(trecho), std::string::npos) << trecho << "\n" << lote;
  }
  EXPECT_TRUE(nfe.Falhas.empty());
}

TEST_F(EncaminhamentoTest, AnExtensionRequestKeepsItsItemsUntilItWentOut) {
  // The list belongs to the component, and the reference is held across both sends to see what
  // each one leaves in it.
  TkrvAdicionaPedidoProrrogacao& itens = *nfe.Eventos().ItensQuantidade();
  itens.AdicionarItens("1", "2.0000");
  nfe.Eventos().Falha = "conexão recusada";
  const std::string mensagem = MensagemDe<EkrvNFeException>(
      [&] { nfe.EnviarPedidoProrrogacao("47", chave, "143180000000001", "", "35", tEPP2, 1, ""); });
  EXPECT_EQ(mensagem.rfind("Erro ao enviar o Pedido de Prorrogação: ", 0), 0u) << mensagem;
  // After a failed post the item is still there, so a host can repeat the request without adding
  // its items again.
  EXPECT_EQ(itens.Itens().Count(), 1);

  nfe.Eventos().Falha.clear();
  nfe.EnviarPedidoProrrogacao("48", chave, "143180000000001", "", "35", tEPP2, 1, "");
  const std::string lote = nfe.Eventos().Postagens.back().Lote;
  EXPECT_NE(lote.find("<tpEvento>111501</tpEvento>"), std::string::npos) << lote;
  // The quantity was added only once, before the failed attempt, so its presence shows that the
  // second send used the kept items.
  EXPECT_NE(lote.find("<qtdeItem>2.0000</qtdeItem>"), std::string::npos) << lote;
  // Success must empty both the items and their quantities, or the next extension request would
  // carry those of this one.
  EXPECT_EQ(itens.Itens().Count(), 0);
  EXPECT_EQ(itens.Quantidade().Count(), 0);
}

TEST_F(EncaminhamentoTest, TheBuildersAndRecipientFilesGoWithoutTheServerChecksAndCountTheirFailures) {
  // With no servers file every send must stop early, while building an XML and writing a recipient
  // file need no server and have to go on working.
  nfe.SetArquivoServidoresHom("");
  // The send checks the servers file first and reports it as its own failure.
  const std::string mensagem =
      MensagemDe<EkrvNFeException>([&] { nfe.EnviarCCe(chave, "Correcao", "", "35", "1", 1, ""); });
  // The exact text shows the check runs inside the operation's wrapping: the send's own prefix
  // comes first, then the reason.
  EXPECT_EQ(mensagem, "Erro ao enviar CCe: Arquivo de servidores de homologação não informado");
  EXPECT_TRUE(nfe.Eventos().Postagens.empty());

  // The builder still runs.
  const std::string cce = nfe.MontarXmlCCe(chave, "Correcao do endereco", "", "35", 1, "");
  EXPECT_NE(cce.find("<xCorrecao>Correcao do endereco</xCorrecao>"), std::string::npos) << cce;
  EXPECT_EQ(nfe.Acoes.back(), "MontarXmlCCe");

  // A recipient file counts its failure under its action with the component's class, or not at all.
  nfe.Falhas.clear();
  // The component's own exception type reaches the caller here, not a wrapping EkrvNFeException as
  // with the sends, and the counted message equals the one raised.
  const std::string naoAutorizada = MensagemDe<EkrvEventoXmlDestinatario>(
      [&] { nfe.GerarXMLCCeDestinatario("ID1", "nada", "nada", ""); });
  ASSERT_EQ(nfe.Falhas.size(), 1u);
  EXPECT_EQ(nfe.Falhas[0].Nome, "GerarXMLCCeDestinatario");
  EXPECT_EQ(nfe.Falhas[0].Classe, "EkrvEventoXmlDestinatario");
  EXPECT_EQ(nfe.Falhas[0].Mensagem, naoAutorizada);
  EXPECT_THROW(nfe.GerarXMLDestinatarioPerecimentoPerca("ID1", "nada", "nada", ""), EkrvEventoXmlDestinatario);
  // The action is not the name of the method called: GerarXMLDestinatarioPerecimentoPerca counts
  // as GerarXMLInformePerecimentoDestinatario, and its failure goes under that same name.
  EXPECT_EQ(nfe.Acoes.back(), "GerarXMLInformePerecimentoDestinatario");
  EXPECT_EQ(nfe.Falhas.back().Nome, "GerarXMLInformePerecimentoDestinatario");
  // Emptied so that the last check speaks only of the debit acceptance call, which counts its
  // action but not its failure.
  nfe.Falhas.clear();
  EXPECT_THROW(nfe.GerarXMLDestinatarioAceiteDebito("ID1", "nada", "nada", ""), EkrvEventoXmlDestinatario);
  EXPECT_EQ(nfe.Acoes.back(), "GerarXMLDestinatarioAceiteDebito");
  EXPECT_TRUE(nfe.Falhas.empty());
}

// ---- Through the real component, against the simulator ----

class EncaminhamentoSimuladorTest : public SimuladorTest {
protected:
  // Uses the plain engine without the recorder, so events are signed, checked against the schemas
  // and posted by the component's own code.
  EncaminhamentoSimuladorTest() {
    Configurar(nfe);
    nfe.SetDiretorioLog(Modulo() + "Log/");
    nfe.SetDiretorioXmlDestinatario(Modulo() + "XmlDestinatario/");
  }
  TkrvNFe nfe;
};

TEST_F(EncaminhamentoSimuladorTest, ACCeAndACancellationAreRegisteredWithTheirFiles) {
  // An NF-e the authority authorised: it takes events on no other.
  const std::string nota = NovaNFe();
  const std::string chave = Chave(nota);
  const std::string autorizada = nfe.EnviarNFSincrono("6", nfe.AssinarNota(nota), false);
  // Stops the test here unless the note was authorised, because both events below depend on it and
  // would fail for a reason that has nothing to do with them.
  ASSERT_EQ(ObterValorTagFilho("infProt", "cStat", autorizada), "100") << autorizada;
  // An empty list keeps no accented letter, so the cedilla goes as well as the tilde.
  nfe.SetCaracteresRemoverAcentos("");
  const std::string cce = nfe.EnviarCCe(chave, "Correção do endereço de entrega", "", "35", "7", 1, "");
  EXPECT_EQ(ObterValorTagFilho("infEvento", "cStat", cce), "135") << cce;
  EXPECT_TRUE(rtl::FileExists(Destinatario(chave + "-cce.xml")));
  // What the simulator received, as opposed to what the engine returned; the last request must
  // hold the correction with its accents already gone.
  const std::vector<std::string> pedidos = Pedidos("NFeRecepcaoEvento4");
  ASSERT_FALSE(pedidos.empty());
  EXPECT_NE(pedidos.back().find("Correcao do endereco de entrega"), std::string::npos) << pedidos.back();

  // The protocol number is taken from the authorisation's answer, so the cancellation refers to
  // the note registered above. Each event leaves a recipient file named by the key, with -cce for
  // the correction and -caneve for the cancellation.
  const std::string cancelamento =
      nfe.CancelarNFeEvento(chave, ObterValorTag("nProt", autorizada), "Pedido cancelado pelo cliente", "", 1, "", "8");
  EXPECT_EQ(ObterValorTagFilho("infEvento", "cStat", cancelamento), "135") << cancelamento;
  EXPECT_TRUE(rtl::FileExists(Destinatario(chave + "-caneve.xml")));
}

// An empty TX2 text is enough to make the operation fail; only the start of the message is
// checked, so the wording of the cause may change.
TEST_F(EncaminhamentoSimuladorTest, AFailedTX2EventBatchIsWrappedWithItsOperationsText) {
  EXPECT_THAT(MensagemDe<EkrvNFeException>([&] { nfe.EnviarEventosTX2(""); }),
              ::testing::StartsWith("Erro ao enviar evento genérico TX2: "));
}

TEST(EncaminhamentoIdCCe, TheIdCarriesTheCodeTheKeyAndTwoDigitsOfSequence) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  // The key must have exactly 44 characters, and one more is refused below.
  const std::string chave(44, '3');
  EXPECT_EQ(nfe.GerarIdCCe(chave, 1), "ID110110" + chave + "01");
  EXPECT_EQ(nfe.GerarIdCCe(chave, 20), "ID110110" + chave + "20");
  // Two digits are a minimum and not a limit: 1 is padded to 01, 20 stays as it is, and 100 makes
  // the Id one character longer without being cut or refused.
  EXPECT_EQ(nfe.GerarIdCCe(chave, 100), "ID110110" + chave + "100");
  EXPECT_EQ(MensagemDe<EkrvNFeGerarIdCCeException>([&] { nfe.GerarIdCCe(chave + "4", 1); }),
            "Chave inválida para Gerar ID da CCe.");
  // Sequences start at 1, so zero is refused with a message of its own, different from that for a
  // bad key.
  EXPECT_EQ(MensagemDe<EkrvNFeGerarIdCCeException>([&] { nfe.GerarIdCCe(chave, 0); }),
            "Sequência Evento inválida para Gerar ID da CCe.");
  // The retired queries raise the deprecation exception, and the full text is compared because it
  // tells the host which method to call in their place.
  EXPECT_EQ(MensagemDe<EkrvNFeDeprecatedException>([&] { nfe.ConsultarNFeDestinadas(0, 0, ""); }),
            "O método ConsultarNFeDestinadas está obsoleto. Utilize: ConsultarDistribuicaoDFe");
  EXPECT_EQ(MensagemDe<EkrvNFeDeprecatedException>([&] { nfe.DownloadNFe("x", "91"); }),
            "O método DownloadNFe está obsoleto. Utilize: ConsultarDistribuicaoDFeChave");
}

}  // namespace
}  // namespace krv::test
