// Events described in a TX2 text or a dataset, sent to the authority simulator: each description must send
// exactly the event its field form sends (same infEvento), and a description naming no known kind, an
// empty dataset or a missing header field fails before anything is posted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datasets/table/krvTable.h"
#include "events/EventosSimFixture.h"
#include "rtl/Exception.h"

namespace krv {
namespace {

// The comparison works on the text the simulator received: a test gives one event twice, once as a
// description and once by fields, and EsperarMesmoEvento sets the two posted infEvento texts side
// by side.
class EventosLoteTest : public test::EventosSimTest {
protected:
  // The infEvento of the last request the simulator received.
  static std::string UltimoInfEvento() {
    const std::vector<std::string> pedidos = Sim->Requests();
    if (pedidos.empty()) return {};
    const std::string& p = pedidos.back();
    // The opening tag is searched without its closing bracket because it carries an Id attribute.
    // The piece runs to just before the end tag and covers the first event of the request; an
    // empty text means there was none.
    const std::size_t inicio = p.find("<infEvento"), fim = p.find("</infEvento>");
    return inicio == std::string::npos || fim == std::string::npos ? std::string() : p.substr(inicio, fim - inicio);
  }
  // The seven common header lines of a TX2 event.
  std::string Cabecalho(const std::string& aChave, const std::string& aSequencia = "1") const {
    // Documento is left to the caller, who puts it in front, and the closing line break lets the
    // kind's own lines follow directly.
    return "idLote=5\r\nChaveNota=" + aChave + "\r\nOrgao=43\r\nDataHoraEvento=" + FDataHora +
           "\r\nVersaoAplicativo=App 1.0\r\nFusoHorario=-03:00\r\nSequenciaEvento=" + aSequencia + "\r\n";
  }
  // The description sent first (registered), then the field form of the same event (its duplicate): both
  // posted the same infEvento.
  void EsperarMesmoEvento(const std::function<std::string()>& aDescricao, const std::function<std::string()>& aCampos,
                          const char* aTpEvento) {
    // The order matters: the same event is registered only once, so the description has to go
    // first to get 135. The field form then repeats the event, and its answer is not looked at.
    const std::string resposta = aDescricao();
    EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
    EXPECT_EQ(eventos.TpEvento(), aTpEvento);
    const std::string descrito = UltimoInfEvento();
    // Two empty texts would compare equal at the end, so an event has to have been found here.
    ASSERT_NE(descrito, "");
    const std::size_t postados = Sim->Requests().size();
    aCampos();
    // The field form must have posted one request of its own. Otherwise UltimoInfEvento would
    // return the description's event again and the comparison would hold by itself.
    ASSERT_EQ(Sim->Requests().size(), postados + 1);
    // What lies outside infEvento, such as idLote, takes no part in this comparison.
    EXPECT_EQ(UltimoInfEvento(), descrito);
  }

  // Taken once per test, so that both forms carry the same second; two calls of Now could differ.
  // The text has the form 2026-05-04T10:20:30 without an offset, which is passed apart as
  // FusoHorario.
  const std::string FDataHora = rtl::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", rtl::Now());
};

// The item-immobilisation batch: "Documento", the header, two parts.
std::string Imobilizacao(const std::string& aCabecalho) {
  // A part runs from INCLUIRPARTE to SALVARPARTE, and only the saved ones become items. The values
  // must stay equal to those of kImobilizados, which the field form sends.
  return "Documento=E211130\r\n" + aCabecalho +
         "INCLUIRPARTE=IMOBILIZACAO\r\nnItem_P24=1\r\nvIBS_P25=1.50\r\nvCBS_P26=2.00\r\nqImobilizado_P27=3.0000\r\n"
         "uImobilizado_P28=UN\r\nSALVARPARTE=\r\n"
         "INCLUIRPARTE=IMOBILIZACAO\r\nnItem_P24=2\r\nvIBS_P25=0.50\r\nvCBS_P26=1.00\r\nqImobilizado_P27=1.0000\r\n"
         "uImobilizado_P28=KG\r\nSALVARPARTE=\r\n";
}
const TkrvImobilizacaoItensArray kImobilizados{{"1", "1.50", "2.00", "3.0000", "UN"}, {"2", "0.50", "1.00", "1.0000", "KG"}};

TEST_F(EventosLoteTest, ATX2EventSendsWhatItsFieldFormSends) {
  const std::string chave = NovaChave();
  EsperarMesmoEvento([&] { return eventos.EnviarEventosTX2(Imobilizacao(Cabecalho(chave))); },
                     [&] {
                       return eventos.EnviarImobilizacaoItem("5", chave, "43", FDataHora, "App 1.0", "-03:00", 1,
                                                             kImobilizados);
                     },
                     "211130");
}

// Keys match by containment in table order, "Documento" only whole; a value keeps its further "=" signs;
// a part left open is not an item; letters for the sequence send 1.
TEST_F(EventosLoteTest, TheTX2KeysMatchAsTheFormatSays) {
  const std::string chave = NovaChave();
  // Traced line by line: documento matches whole in any letter case and gives E211130, Documento2
  // is not the whole key and is passed over, and the line without an equals sign is skipped.
  // VersaoAplicativo keeps everything after its first sign, App=1.0, and abc as the sequence
  // becomes 1. xImobilizacaoX still contains the part's name.
  const std::string tx2 = "documento=E211130\r\nDocumento2=E211150\r\nsem sinal de igual\r\n"
                          "xidLoteY=5\r\nCHAVENOTA=" + chave + "\r\nOrgao=43\r\nDataHoraEvento=" + FDataHora +
                          "\r\nVersaoAplicativo=App=1.0\r\nFusoHorario=-03:00\r\nSequenciaEvento=abc\r\n"
                          "INCLUIRPARTE=xImobilizacaoX\r\nnItem_P24=1\r\nvIBS_P25=1.50\r\nvCBS_P26=2.00\r\n"
                          "qImobilizado_P27=3.0000\r\nuImobilizado_P28=UN\r\nidLote=99\r\nsalvarparte=\r\n"
                          "INCLUIRPARTE=IMOBILIZACAO\r\nnItem_P24=2\r\n";
  EsperarMesmoEvento([&] { return eventos.EnviarEventosTX2(tx2); },
                     [&] {
                       return eventos.EnviarImobilizacaoItem("5", chave, "43", FDataHora, "App=1.0", "-03:00", 1,
                                                             {kImobilizados[0]});
                     },
                     "211130");
}

// The NF-e issued for an item consumed (an event of personal consumption names it).
const std::string kChaveReferenciada = test::kChaveEvento;

// Each case: the TX2 text past the header, and the field form of the event it describes.
TEST_F(EventosLoteTest, EachKindReachesItsOperationWithItsArgumentsInOrder) {
  struct TCaso {
    const char* Nome;
    std::string Documento, Linhas;
    // The component and the key come in as arguments because the table is built before the loop
    // makes a new key for each case.
    std::function<std::string(TkrvNFeEventos&, const std::string& aChave, const std::string& aDataHora)> Campos;
    const char* TpEvento;
  };
  const TCaso casos[] = {
      {"a part named CONSUMOCOMB fills a CONSUMO item of the personal consumption", "E211120",
       "tipoAutor=1\r\nINCLUIRPARTE=CONSUMOCOMB\r\nnItem_P24=1\r\nvIBS_P25=1.00\r\nvCBS_P26=2.00\r\n"
       "qConsumo_P28=1.0000\r\nuConsumo_P29=UN\r\nrefNF_P31=" + kChaveReferenciada + "\r\nnItemRefNFe_P32=2\r\n"
       "SALVARPARTE=\r\n",
       [](TkrvNFeEventos& ev, const std::string& c, const std::string& dh) {
         return ev.EnviarConsumoPessoal("5", c, "43", "1", dh, "App 1.0", "-03:00", 1,
                                        {{"1", "1.00", "2.00", "1.0000", "UN", kChaveReferenciada, "2"}});
       },
       "211120"},
      {"the same part is a fuel item of the fuel credit", "E211140",
       "INCLUIRPARTE=CONSUMOCOMB\r\nnItem_P24=1\r\nvIBS_P25=1.00\r\nvCBS_P26=2.00\r\nqComb_P28=10.0000\r\n"
       "uComb_P29=LT\r\nSALVARPARTE=\r\n",
       [](TkrvNFeEventos& ev, const std::string& c, const std::string& dh) {
         return ev.EnviarApropriacaoCreditoCombustivel("5", c, "43", dh, "App 1.0", "-03:00", 1,
                                                       {{"1", "1.00", "2.00", "10.0000", "LT"}});
       },
       "211140"},
      {"two credit parts are two items in order", "E211150",
       "INCLUIRPARTE=CREDITO\r\nnItem_P24=1\r\nvCredIBS_P25=1.00\r\nvCredCBS_P26=2.00\r\nSALVARPARTE=\r\n"
       "INCLUIRPARTE=CREDITO\r\nnItem_P24=2\r\nvCredIBS_P25=3.00\r\nvCredCBS_P26=4.00\r\nSALVARPARTE=\r\n",
       [](TkrvNFeEventos& ev, const std::string& c, const std::string& dh) {
         return ev.EnviarApropriacaoCredito("5", c, "43", dh, "App 1.0", "-03:00", 1,
                                            {{"1", "1.00", "2.00"}, {"2", "3.00", "4.00"}});
       },
       "211150"},
      {"the IBS transfer passes the organ as the author's", "E212110", "tipoAutor=8\r\nINDACEITACAO_P23=1\r\n",
       [](TkrvNFeEventos& ev, const std::string& c, const std::string& dh) {
         // The argument order differs from the other kinds: key, organ and date come before the
         // batch number. The single Orgao line of the header supplies both the organ and the
         // author's organ, 43 twice.
         return ev.EnviarManifestacaoTransferenciaIBS(c, "43", dh, "5", "43", "8", "App 1.0", "-03:00", "1", 1);
       },
       "212110"},
      {"the delivery date update", "E112150", "dPrevEntrega_P23=2027-01-15\r\n",
       [](TkrvNFeEventos& ev, const std::string& c, const std::string& dh) {
         return ev.EnviarAtualizacaoDataEntrega("5", c, "43", dh, "App 1.0", "-03:00", "2027-01-15", 1);
       },
       "112150"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // A fresh key for each case keeps a case from being answered as a duplicate of another, and
    // SCOPED_TRACE names the case that failed.
    const std::string chave = NovaChave();
    EsperarMesmoEvento(
        [&] { return eventos.EnviarEventosTX2("Documento=" + caso.Documento + "\r\n" + Cabecalho(chave) + caso.Linhas); },
        [&] { return caso.Campos(eventos, chave, FDataHora); }, caso.TpEvento);
  }
}

TEST_F(EventosLoteTest, ACancellationNamesTheCancelledEventAfterCANCELARE) {
  const std::string chave = NovaChave();
  // The credit must be registered first, because the cancellation names the protocol the simulator
  // gave it.
  const std::string credito = eventos.EnviarEventosTX2(
      "Documento=E211150\r\n" + Cabecalho(chave) +
      "INCLUIRPARTE=CREDITO\r\nnItem_P24=1\r\nvCredIBS_P25=1.00\r\nvCredCBS_P26=2.00\r\nSALVARPARTE=\r\n");
  ASSERT_EQ(Valor("cStat", credito), "135") << credito;
  const std::string protocolo = Valor("nProt", credito);
  EsperarMesmoEvento(
      [&] {
        // CANCELARE211150 holds two things: the request to cancel and the type of the event
        // cancelled, which the field form passes as 211150. The event sent is of type 110001, not
        // 211150.
        return eventos.EnviarEventosTX2("Documento=CANCELARE211150\r\n" + Cabecalho(chave) +
                                        "nProtEvento_p24=" + protocolo + "\r\n");
      },
      [&] {
        return eventos.EnviarCancelamentoDeEvento("5", chave, "43", FDataHora, "App 1.0", "-03:00", "211150", protocolo,
                                                  1);
      },
      "110001");
}

// The item-immobilisation batch as a dataset: the header record, then one record per item.
TEST_F(EventosLoteTest, ADataSetEventSendsWhatItsFieldFormSends) {
  const std::string chave = NovaChave();
  table::TTable ds("Eventos");
  // The first name is written in lower case and later asked for as Documento, just as nItem_P24 is
  // asked for as NITEM_P24: field lookup has to ignore letter case.
  for (const char* campo : {"documento", "idLote", "ChaveNota", "Orgao", "DataHoraEvento", "VersaoAplicativo",
                            "FusoHorario", "SequenciaEvento", "nItem_P24", "vIBS_P25", "vCBS_P26", "qImobilizado_P27",
                            "uImobilizado_P28"})
    ds.AddField({campo, table::TFieldType::ftString, 60});
  ds.Open();
  ds.Append();
  for (const auto& [campo, valor] : std::vector<std::pair<const char*, std::string>>{
           {"Documento", "E211130"}, {"idLote", "5"}, {"ChaveNota", chave}, {"Orgao", "43"},
           {"DataHoraEvento", FDataHora}, {"VersaoAplicativo", "App 1.0"}, {"FusoHorario", "-03:00"},
           {"SequenciaEvento", "1"}})
    ds.FieldByName(campo).SetAsString(valor);
  ds.Post();
  for (const TkrvImobilizacaoItemRec& item : kImobilizados) {
    // Item records fill the item columns alone; the header is taken from the first record. After
    // the last Post the cursor stands on an item, so the sender has to go back to the first record
    // itself.
    ds.Append();
    ds.FieldByName("NITEM_P24").SetAsString(item.nItem);
    ds.FieldByName("vIBS_P25").SetAsString(item.vIBS);
    ds.FieldByName("vCBS_P26").SetAsString(item.vCBS);
    ds.FieldByName("qImobilizado_P27").SetAsString(item.qImobilizado);
    ds.FieldByName("uImobilizado_P28").SetAsString(item.uImobilizado);
    ds.Post();
  }
  EsperarMesmoEvento([&] { return eventos.EnviarEventosDataSet(&ds); },
                     [&] {
                       return eventos.EnviarImobilizacaoItem("5", chave, "43", FDataHora, "App 1.0", "-03:00", 1,
                                                             kImobilizados);
                     },
                     "211130");
}

// A kind without items: the header record alone is the event.
TEST_F(EventosLoteTest, AHeaderOnlyDataSetSendsTheEventOfItsHeader) {
  const std::string chave = NovaChave();
  table::TTable ds("Eventos");
  // One list defines the fields and fills them, so the dataset has no item columns at all. Batch 6
  // and sequence 2 differ from the 5 and 1 used elsewhere; sequence 2 has to reach the event
  // instead of a default of 1.
  const std::vector<std::pair<const char*, std::string>> cabecalho{
      {"Documento", "E112110"}, {"idLote", "6"}, {"ChaveNota", chave}, {"Orgao", "43"},
      {"DataHoraEvento", FDataHora}, {"VersaoAplicativo", "App 1.0"}, {"FusoHorario", "-03:00"},
      {"SequenciaEvento", "2"}};
  for (const auto& c : cabecalho) ds.AddField({c.first, table::TFieldType::ftString, 60});
  ds.Open();
  ds.Append();
  for (const auto& [campo, valor] : cabecalho) ds.FieldByName(campo).SetAsString(valor);
  ds.Post();
  EsperarMesmoEvento([&] { return eventos.EnviarEventosDataSet(&ds); },
                     [&] { return eventos.EnviarEfetivoPagamento("6", chave, "43", FDataHora, "App 1.0", "-03:00", 2); },
                     "112110");
}

TEST_F(EventosLoteTest, ADescriptionThatCannotBeSentFailsBeforeAnythingIsPosted) {
  const std::string chaves[] = {NovaChave(), NovaChave()};  // authorised before the count
  const std::size_t postados = Sim->Requests().size();
  // Returns "nada" when nothing was thrown, so a send that goes through shows as a wrong message;
  // an exception of another kind is not caught and fails the test.
  auto mensagem = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return std::string("nada");
  };
  EXPECT_EQ(mensagem([&] { eventos.EnviarEventosTX2(Cabecalho(chaves[0])); }),
            "Documento \"\" não é um evento conhecido ou implementado.");
  EXPECT_EQ(mensagem([&] { eventos.EnviarEventosTX2("Documento=E999999\r\n" + Cabecalho(chaves[1])); }),
            "Documento \"E999999\" não é um evento conhecido ou implementado.");
  EXPECT_EQ(mensagem([&] { eventos.EnviarEventosDataSet(nullptr); }), "O DataSet fornecido é nulo ou está vazio.");
  table::TTable ds("Eventos");
  for (const char* campo : {"Documento", "idLote", "ChaveNota", "Orgao", "DataHoraEvento", "VersaoAplicativo",
                            "FusoHorario", "SequenciaEvento"})
    ds.AddField({campo, table::TFieldType::ftString, 60});
  ds.Open();
  EXPECT_EQ(mensagem([&] { eventos.EnviarEventosDataSet(&ds); }), "O DataSet fornecido é nulo ou está vazio.");
  ds.Append();
  ds.FieldByName("Documento").SetAsString("E999999");
  ds.FieldByName("SequenciaEvento").SetAsString("1");
  ds.Post();
  // The other header fields are still empty here, yet the unknown kind is what gets reported.
  EXPECT_EQ(mensagem([&] { eventos.EnviarEventosDataSet(&ds); }),
            "Documento \"E999999\" não é um evento conhecido ou implementado.");
  // A kind's own header field missing from the dataset.
  ds.First();
  ds.Edit();
  ds.FieldByName("Documento").SetAsString("E211128");
  // E211128 is a known kind, so this gets past the check before; indAceitacao_P23 is not among the
  // dataset's fields, and the message names the dataset and the field.
  EXPECT_EQ(mensagem([&] { eventos.EnviarEventosDataSet(&ds); }), "Eventos: Campo 'indAceitacao_P23' não encontrado");
  // Covers all six attempts above: none may have reached the simulator.
  EXPECT_EQ(Sim->Requests().size(), postados);
}

}  // namespace
}  // namespace krv
