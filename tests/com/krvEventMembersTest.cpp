// The event members of the automation object: each reaches its engine operation with the arguments in
// their order, the enumerations converted with their fall-backs, without a server behind the engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/krvNFe.h"
#include "ocx/native/krvEngineSession.h"
#include "com/SessionCalls.h"

namespace krv::ocx {
namespace {


// The engine's event operations, answering with what they were handed.
class TEventosGravados : public TkrvNFe {
public:
  std::string CancelarNFeEvento(const std::string& aNotaID, const std::string& aNumProtocolo,
                                const std::string& aJustificativa, const std::string& aDataHoraEvento,
                                int aSequenciaEvento, const std::string& aFusoHorario,
                                const std::string& aIdLote) override {
    // Joining the arguments with bars makes their order part of the answer: two texts swapped on
    // the way, such as protocol and justification, would change the string the test compares.
    return aNotaID + "|" + aNumProtocolo + "|" + aJustificativa + "|" + aDataHoraEvento + "|" +
           std::to_string(aSequenciaEvento) + "|" + aFusoHorario + "|" + aIdLote;
  }
  // The parameters left unnamed do not enter the answer, so a mix-up among them would go unnoticed
  // here; the batch, key, kind, sequence and time zone are what this operation proves.
  std::string EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                      const std::string&, const std::string&, const std::string&,
                                      TTipoPedidoProrrogacao aTpEvento, int aSequenciaEvento,
                                      const std::string& aFusoHorario) override {
    return aIdLote + "|" + aChaveNFe + "|" + std::to_string(aTpEvento) + "|" + std::to_string(aSequenciaEvento) +
           "|" + aFusoHorario;
  }
  // Of the fifteen arguments five are echoed. The two integers at the end are the easiest to swap,
  // since the compiler would accept either order.
  std::string EnviarInsucessoEntrega(const std::string& aChaveNFe, const std::string&, const std::string&,
                                     const std::string& aIdLote, const std::string&, const std::string&,
                                     const std::string&, const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&, const std::string& aJustMotivo,
                                     int aSequenciaEvento, int aTpMotivo) override {
    return aChaveNFe + "|" + aIdLote + "|" + aJustMotivo + "|" + std::to_string(aSequenciaEvento) + "|" +
           std::to_string(aTpMotivo);
  }
  std::string ConsultarDistribuicaoDFe(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                       const std::string& aNSU, TNSUKind aTipoNSU) override {
    // The enumeration is written as its number, so a value without a name still shows up
    // unchanged.
    return aCodigoUF + "|" + aCNPJCPF + "|" + aNSU + "|" + std::to_string(aTipoNSU);
  }
};

// The session owns the answering engine outright, and no test needs to look at it: what the engine
// was handed comes back as the result of the call.
class EventMembers : public ::testing::Test, protected test::TSessionCalls {
protected:
  EventMembers()
      : FSession(TEngineKind::ekNFe, std::make_shared<test::TSamePaths>(), std::make_unique<TEventosGravados>()) {
    FSession.Initialize();
  }
  TEngineSession& Session() override { return FSession; }
  // Returns only the text of the result, which is where each of these operations leaves its
  // answer.
  std::string Chamar(std::int32_t aDispId, std::vector<TBridgeValue> aArgs) {
    return CallOk(aDispId, std::move(aArgs)).Text;
  }
  static TBridgeValue T(const std::string& aTexto) { return TBridgeValue::OfText(aTexto); }
  static TBridgeValue I(std::int32_t aValor) { return TBridgeValue::OfInt(aValor); }
  TkrvEngineSession FSession;
};

TEST_F(EventMembers, ReachTheirEngineOperationsInOrder) {
  // The cancellation without a batch number sends batch 1; the other takes the client's.
  EXPECT_EQ(Chamar(954, {T("chave"), T("prot"), T("just"), T("dh"), I(2), T("-03:00")}),
            "chave|prot|just|dh|2|-03:00|1");
  // The first six arguments are the same as for 954, so the difference in the answers comes from
  // the seventh alone: "77" in place of the fixed "1".
  EXPECT_EQ(Chamar(956, {T("chave"), T("prot"), T("just"), T("dh"), I(2), T("-03:00"), T("77")}),
            "chave|prot|just|dh|2|-03:00|77");
  // The delimiter argument is not read.
  EXPECT_EQ(Chamar(361, {T("5"), T("chave"), T("prot"), T("dh"), T("35"), I(1), I(3), T("fuso"), T(";")}),
            "5|chave|1|3|fuso");
  // Sequence and reason are given different values, 4 and 3, so that exchanging them would show.
  // The reason 3 is inside its list and passes as it is.
  EXPECT_EQ(Chamar(384, {T("chave"), T("35"), T("dh"), T("6"), T("35"), T("dt"), T("1.0"), T("fuso"), T("2"),
                         T("lat"), T("lon"), T("img"), T("motivo"), I(4), I(3)}),
            "chave|6|motivo|4|3");
  EXPECT_EQ(Chamar(357, {T("35"), T("12345678000195"), T("000000000000001"), I(1)}),
            "35|12345678000195|000000000000001|1");
}

TEST_F(EventMembers, EnumerationsOutsideTheirListTakeTheirFallBack) {
  // 5 is no kind of extension request and becomes 0, while the sequence 1 beside it is kept. The
  // empty time zone leaves the answer ending in a bar.
  EXPECT_EQ(Chamar(361, {T("5"), T("chave"), T("p"), T("d"), T("35"), I(5), I(1), T(""), T("")}), "5|chave|0|1|");
  // The reason 7 falls back to 4, not to 0 as the request kind above does, so each enumeration has
  // its own fall-back value.
  EXPECT_EQ(Chamar(384, {T("c"), T(""), T(""), T("6"), T(""), T(""), T(""), T(""), T(""), T(""), T(""), T(""),
                         T("m"), I(1), I(7)}),
            "c|6|m|1|4");
  // The NSU kind passes unchecked: 2 is the query by access key.
  EXPECT_EQ(Chamar(357, {T("35"), T("1"), T("0"), I(2)}), "35|1|0|2");
}

}  // namespace
}  // namespace krv::ocx
