// The walk over the catalogue that sends every event: each row, built from realistic values on an NF-e
// issued now and authorised by the authority simulator (no rule turned off), goes through its own send
// as the engine reaches it, and the event the authority registered comes back with its recipient file
// where its row has one. A new row is walked without a new test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "events/EventosSimFixture.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {
namespace {

// The authority of the company's state as it stands today: every rule on.
class EventosCatalogoSimTest : public test::EventosSimTest {
protected:
  static void SetUpTestSuite() {
    test::TSefazSimOptions opcoes;
    opcoes.UF = "43";
    Sim = new test::TSefazSim(opcoes);
  }

  // The events whose author is the tax authority: a company's certificate cannot register them.
  static bool DoFisco(std::string_view aCodigo) {
    return aCodigo == kEventoFiscoPedidoProrrogacaoICMS || aCodigo == kEventoFiscoPedidoProrrogacaoSegundoPrazo ||
           aCodigo == kEventoFiscoCancelamentoProrrogacaoICMS ||
           aCodigo == kEventoFiscoCancelamentoProrrogacaoSegundoPrazo;
  }

  // The engine's steps before the call, from the row of the operation that sends the event (a family's
  // first row where the others share its send).
  void PassosDoMotor(const TEventoDef& aEvento) {
    unsigned passos = aEvento.Motor.Campos.Passos;
    if (!aEvento.Motor.Campos.Acao)
      for (const TEventoDef& e : Eventos())
        if (e.Corpo == aEvento.Corpo && e.Motor.Campos.Acao) {
          passos = e.Motor.Campos.Passos;
          break;
        }
    if (passos & kPassoSVCRS) eventos.SetModoOperacao(moSVCRS);
    if (passos & kPassoNacional) eventos.ConfigurarWsNacional();
  }

  // The event sent by the operation its row names: the catalogue's send from the arguments, or the
  // operation that builds its own request from them.
  std::string Enviar(const TEventoDef& aEvento, const std::string& aLote, const TArgumentosEvento& a) {
    if (aEvento.Envio.Lote != TEnvioLote::Nenhum) return eventos.EnviarCampos(aEvento, aLote, a);
    if (aEvento.TipoManifestacao != 0)
      return eventos.ManifestacaoDestinatario(aEvento.TipoManifestacao, a.aChaveNFe, eventos.CNPJ(), a.aJustificativa,
                                              a.aDataHoraEvento, a.aFusoHorario, a.aSequenciaEvento);
    if (aEvento.Codigo == std::string_view(kEventoCancelamentoNFe))
      return eventos.CancelarNFeEvento(aLote, a.aChaveNFe, a.aNumProtocolo, a.aJustificativa, a.aDataHoraEvento,
                                       a.aSequenciaEvento, a.aFusoHorario);
    if (aEvento.Codigo == std::string_view(kEventoCancelamentoPedidoProrrogacaoICMS) ||
        aEvento.Codigo == std::string_view(kEventoCancelamentoPedidoProrrogacaoSegundoPrazo))
      return eventos.CancelarPedidoProrrogacao(aLote, a.aChaveNFe, a.aNumProtocolo, a.aDataHoraEvento,
                                               aEvento.Codigo, a.aSequenciaEvento, a.aFusoHorario);
    if (DoFisco(aEvento.Codigo)) {
      auto lista = [](const std::vector<std::string>& aLinhas) {
        rtl::TStringList l;
        for (const std::string& linha : aLinhas) l.Add(linha);
        return l;
      };
      return eventos.EnviarEventoFisco(aLote, a.aChaveNFe, a.aIdPedido, a.aStatPrazo, lista(a.aNumItens),
                                       lista(a.aStatPedido), {}, lista(a.aJustStatus), lista(a.aJustStaOutra), "",
                                       a.aStatCancPedido, a.aJustStatusResp, a.aJustOutra, a.aDataHoraEvento,
                                       a.aOrgao, a.aTpEvento, a.aSequenciaEvento, a.aFusoHorario);
    }
    ADD_FAILURE() << "no send for the event " << aEvento.Codigo;
    return {};
  }
};

TEST_F(EventosCatalogoSimTest, EveryCatalogueEventIsSentAndARegisteredOneGetsItsRecipientFile) {
  int lote = 0;
  // Every event whose request is written field by field (the EPEC's is made of its NF-e).
  for (const TEventoDef& def : Eventos()) {
    if (!def.Corpo) continue;
    SCOPED_TRACE(def.Codigo);
    Configurar(eventos);
    eventos.SetModoOperacao(moNormal);
    eventos.SetTpEvento("");
    PassosDoMotor(def);
    // An NF-e of its own: a cancellation leaves no later event on its key.
    const std::string chave = NovaChave();
    const std::string agora = test::AgoraEmBrasilia();
    TArgumentosEvento a = test::ArgumentosValidos(def.Codigo, chave);
    a.aDataHoraEvento = a.aDataHoraEntrega = a.aDataHoraTentativaEntrega = agora.substr(0, 19);
    a.aFusoHorario = agora.substr(19);
    a.aDataPagamento = a.aDPrevEntrega = agora.substr(0, 10);

    const std::string resposta = Enviar(def, std::to_string(++lote), a);
    const std::string id = "ID" + std::string(def.Codigo) + chave + "01";
    const std::string cStat = Valor("cStat", resposta);
    ASSERT_EQ(cStat, DoFisco(def.Codigo) ? "576" : "135") << resposta;
    EXPECT_EQ(Valor("chNFe", resposta), chave);
    EXPECT_EQ(Valor("tpEvento", resposta), def.Codigo);
    const std::vector<std::string> arquivos = rtl::ListFiles(dir / "dest", chave + "*");
    if (!def.Destinatario.Sufixo || cStat != "135") {
      EXPECT_TRUE(arquivos.empty()) << arquivos.front();
      continue;
    }
    ASSERT_EQ(arquivos, std::vector<std::string>{chave + def.Destinatario.Sufixo});
    const std::string arquivo = rtl::ReadTextFile(Destinatario(arquivos.front()));
    // The signed event as it was registered, and the authority's answer to it.
    EXPECT_EQ(test::Count(arquivo, "<evento "), 1) << arquivo;
    EXPECT_NE(arquivo.find("<infEvento Id=\"" + id + "\">"), std::string::npos) << arquivo;
    std::string saida;
    EXPECT_TRUE(test::XmlsecVerifies(arquivo, "infEvento", test::TestPki().CaCert, &saida)) << saida << arquivo;
    // A procEventoNFe of the package that holds the event's own schema.
    const std::string pacote = test::SchemasDir() + "PL_009_V4/";
    const std::string esquema = (rtl::FileExists(pacote + "e" + def.Codigo + "_v1.00.xsd")
                                     ? pacote
                                     : test::SchemasDir() + "PL_010_V1.30/") + "procEventoNFe_v1.00.xsd";
    EXPECT_NO_THROW(utils.ValidateSchema(arquivo, test::kNFeNs, esquema)) << utils.SchemaErrors() << arquivo;
    const std::string retorno = test::Slice(resposta, "<retEvento", "</retEvento>");
    EXPECT_EQ(test::Slice(arquivo, "<retEvento", "</retEvento>"), retorno) << arquivo;
    EXPECT_FALSE(Valor("nProt", retorno).empty()) << retorno;
  }
}

}  // namespace
}  // namespace krv
