// The event sends end to end against the authority simulator: a registered event's answer comes back with
// its recipient file, valid against the official schema; a rejection comes back without one; a file that
// cannot be made never hides the answer; the checks that run before anything is posted.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "events/EventosSimFixture.h"
#include "rtl/Strings.h"

namespace krv {
namespace {

using test::EventosSimTest;

// The accented letters matter: the first test looks for this same text in the recipient file, so a
// send that changed its encoding on the way would fail there.
constexpr const char* kCorrecao = "Corrige o endereço do destinatário";

// Both sends carry the same type, key and sequence 1, and only the lot number differs. The lot is
// no part of the event's Id, so the simulator, which remembers what it registered, sees the second
// as a duplicate.
TEST_F(EventosSimTest, ACCeIsRegisteredWithItsFileAndItsDuplicateComesBackWithoutOne) {
  const std::string chave = NovaChave();
  const std::string resposta = eventos.EnviarCCe(chave, kCorrecao, "", "43", "7", 1, "");
  // Valor looks under infEvento, so this is the status of the event itself and not the one the
  // answer gives for the batch.
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  EXPECT_EQ(eventos.TpEvento(), "110110");
  EXPECT_TRUE(rtl::FileExists(dir / "log/7-env-lot.xml"));
  EXPECT_TRUE(rtl::FileExists(dir / "log/7-rec.xml"));
  EsperarValido(Destinatario(chave + "-cce.xml"), "procCCeNFe_v1.00.xsd");
  const std::string arquivo = rtl::ReadTextFile(Destinatario(chave + "-cce.xml"));
  EXPECT_NE(arquivo.find("Corrige o endereço do destinatário"), std::string::npos);
  EXPECT_EQ(eventos.UltimaFalhaXmlDestinatario(), "");

  // The first send's file has to go, or the last check would find it and could not tell whether
  // the duplicate had written one.
  rtl::DeleteFile(Destinatario(chave + "-cce.xml"));
  const std::string duplicada = eventos.EnviarCCe(chave, kCorrecao, "", "43", "8", 1, "");
  EXPECT_EQ(Valor("cStat", duplicada), "573") << duplicada;
  EXPECT_FALSE(rtl::FileExists(Destinatario(chave + "-cce.xml")));
}

// Before 5.0a an installation's template files serve every step: the CC-e batch from the letters' folder
// ("cce" and the state below the template root), the others from the state's folder.
TEST_F(EventosSimTest, BeforeVersion5aACCeTakesItsBatchTemplateFromTheLettersFolder) {
  test::ConfigurarAntes50(eventos, dir / "tpl/vm50/", dir / "antigo.ini", Sim->Url("NFeRecepcaoEvento4"));
  for (const char* nome : {"assinarEvento.xml", "eventoxml_dest.xml"})
    rtl::WriteTextFile(dir / ("tpl/vm50/RS/" + std::string(nome)), TkrvNFeTemplates::LoadTemplate(vm60, "RS", nome, nullptr));
  // The letters' batch lies in their folder only.
  rtl::ForceDirectories(dir / "tpl/cce/RS");
  // The copy has the same content as the state's evento_envio.xml, so the successful send below
  // cannot show which of the two was read. Deleting this copy later, and getting an error that
  // names it, does.
  rtl::CopyFile(dir / "tpl/vm50/RS/evento_envio.xml", dir / "tpl/cce/RS/envioCCe.xml", false);

  const std::string chave = NovaChave();
  const std::string resposta = eventos.EnviarCCe(chave, kCorrecao, "", "43", "5", 1, "");
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  // The last request is the letter, because NovaChave's authorisation was posted before it.
  EXPECT_NE(Sim->Requests().back().find("<cUF>43</cUF>"), std::string::npos);
  EsperarValido(Destinatario(chave + "-cce.xml"), "procCCeNFe_v1.00.xsd");

  // Without the letters' batch file the send names the file it looked for, and posts nothing.
  rtl::DeleteFile(dir / "tpl/cce/RS/envioCCe.xml");
  const std::string outra = NovaChave();  // authorised first: that post is not the letter's
  const std::size_t postados = Sim->Requests().size();
  EXPECT_EQ(test::MessageOf<EkrvEventoFileNotFoundException>(
                [&] { eventos.EnviarCCe(outra, kCorrecao, "", "43", "6", 1, ""); }),
            "Arquivo de template não encontrado: " + dir / "tpl/cce/RS/envioCCe.xml");
  EXPECT_EQ(Sim->Requests().size(), postados);
}

// This overload takes events that are signed already and wraps them in one batch. The file name is
// made of the key alone, so two events of one key would share a name; the file that is written
// must hold the one with sequence 1.
TEST_F(EventosSimTest, TwoSignedEventsGoInOneBatchAndTheFirstOneGetsTheFile) {
  const std::string resposta =
      eventos.EnviarCCe("9", test::SignedEvento("110110", 1) + test::SignedEvento("110110", 2));
  EXPECT_EQ(test::Count(resposta, "<retEvento"), 2) << resposta;
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  EXPECT_EQ(test::Count(Sim->Requests().back(), "<idLote>"), 1);
  const std::string arquivo = Destinatario(test::kChaveEvento + "-cce.xml");
  EsperarValido(arquivo, "procCCeNFe_v1.00.xsd");
  EXPECT_EQ(Valor("nSeqEvento", rtl::ReadTextFile(arquivo)), "1");
}

TEST_F(EventosSimTest, ATaxReformEventIsRegisteredWithAProcEventoFile) {
  const std::string chave = NovaChave();
  // The items mix a decimal comma, an empty value and a decimal point. The send has to take all
  // three forms and still produce an event the authority registers.
  const std::string resposta =
      eventos.EnviarApropriacaoCredito("3", chave, "43", "", "App 1.0", "", 1, {{"1", "10,5", "3"}, {"2", "", "1.5"}});
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  EXPECT_EQ(eventos.TpEvento(), "211150");
  EsperarValido(Destinatario(chave + "-apcred.xml"), "procEventoNFe_v1.00.xsd");
  EXPECT_TRUE(rtl::FileExists(dir / "log/3-apcred-env.xml"));
}

TEST_F(EventosSimTest, AnEventRegisteredWithoutItsLinkGetsItsFileToo) {
  // The simulator is shared by the whole suite, so this setting would reach later tests if the
  // fixture's destructor did not clear it.
  Sim->SetFaults(R"({"*": {"event": "136"}})");
  const std::string chave = NovaChave();
  const std::string resposta = eventos.EnviarCCe(chave, kCorrecao, "", "43", "1", 1, "");
  // Status 136 is a registration too, only without the link to the NF-e, so the file is due just
  // as with 135.
  EXPECT_EQ(Valor("cStat", resposta), "136") << resposta;
  EsperarValido(Destinatario(chave + "-cce.xml"), "procCCeNFe_v1.00.xsd");
}

TEST_F(EventosSimTest, WithoutSavedLogsTheAnswerComesBackWithoutAFile) {
  // The component holds a pointer to the fixture's utils, so the switch reaches it although it was
  // configured earlier.
  utils.SetSalvarLogs(false);
  const std::string chave = NovaChave();
  EXPECT_EQ(Valor("cStat", eventos.EnviarCCe(chave, kCorrecao, "", "43", "1", 1, "")), "135");
  EXPECT_FALSE(rtl::FileExists(Destinatario(chave + "-cce.xml")));
  // A file left out because logs are off is not a failure: nothing is thrown and no failure text
  // is kept.
  EXPECT_EQ(eventos.UltimaFalhaXmlDestinatario(), "");
}

// The event is registered whatever happens to its file: the host is told which event, under which
// protocol, and where the answer lies.
TEST_F(EventosSimTest, AFileThatCannotBeWrittenIsAFailureNamingTheEventItsProtocolAndItsLog) {
  // The recipient folder cannot exist: a file stands in its way.
  TkrvTarnUtils::SaveToFile(dir / "ocupado", "x");
  eventos.SetDiretorioXmlDestinatario(dir / "ocupado/dest/");
  const std::string chave = NovaChave();
  const std::string mensagem = test::MessageOf<EkrvEventoXmlDestinatario>(
      [&] { eventos.EnviarCCe(chave, kCorrecao, "", "43", "1", 1, ""); });
  // The exception takes the place of the return value, so the answer has to be read from the log,
  // which is written before the recipient file is tried.
  const std::string resposta = rtl::ReadTextFile(dir / "log/1-rec.xml");
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  // An empty protocol would let the comparison below pass on a message that names none, so the
  // test stops here in that case.
  ASSERT_FALSE(Valor("nProt", resposta).empty());
  // The Id in the message is "ID", the type, the key and the sequence in two digits: sequence 1
  // gives "ID110110", the 44 digits of the key and "01".
  EXPECT_TRUE(mensagem.starts_with("A SEFAZ registrou o evento ID110110" + chave + "01 com o protocolo " +
                                   Valor("nProt", resposta) + ", mas o XML de destinatário não foi gerado: "))
      << mensagem;
  EXPECT_TRUE(mensagem.ends_with(" A resposta da SEFAZ está no log " + dir / "log/1-rec.xml" + ".")) << mensagem;
  EXPECT_NE(eventos.UltimaFalhaXmlDestinatario(), "");
  // Only the first 20 bytes of the kept failure are looked for in the message, so the two texts
  // may differ after that.
  EXPECT_NE(mensagem.find(eventos.UltimaFalhaXmlDestinatario().substr(0, 20)), std::string::npos) << mensagem;
  // The message thrown to the host must also stand whole in the error log.
  EXPECT_NE(LogErros().find(mensagem), std::string::npos) << LogErros();

  // The next send that makes its file clears the failure.
  eventos.SetDiretorioXmlDestinatario(dir / "dest/");
  // A new key is needed. The event of the first one was registered in spite of the exception, so
  // sending it again would bring 573 and no file, and the failure could not be seen to clear this
  // way.
  eventos.EnviarCCe(NovaChave(), kCorrecao, "", "43", "1", 1, "");
  EXPECT_EQ(eventos.UltimaFalhaXmlDestinatario(), "");
}

// Engines of one installation (shared folders) sending on lot "1" at the same moment, the same event or
// events of two keys: each registered event's file holds that event with its own answer, whatever the other
// send did to the logs of that lot meanwhile.
TEST_F(EventosSimTest, TwoEnginesSendingOnOneLotAtOnceEachFileHoldsItsOwnEvent) {
  constexpr int kRodadas = 4;
  // Each engine has its own transport and utils, so the threads share only what lies on disk and
  // in the simulator. The component points to the two members before it; being declared last, it
  // is destroyed first.
  struct TMotor {
    TkrvTarnX tarn;
    TkrvTarnUtils utils;
    std::unique_ptr<TkrvNFeEventos> eventos;
  };
  // The components keep the addresses of tarn and utils inside these elements. An array never
  // moves them, while a vector that grew after the pointers were taken would leave them dangling.
  std::array<TMotor, 2> motores;
  for (TMotor& m : motores) {
    test::UseClientCertificate(m.tarn, Empresa().P12);
    m.eventos = std::make_unique<TkrvNFeEventos>(&m.tarn, &m.utils, nullptr);
    // Configurar gives both engines the fixture's folders, so with lot "1" they write the same log
    // names.
    Configurar(*m.eventos);
  }
  for (const bool mesmaChave : {true, false}) {
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
      SCOPED_TRACE((mesmaChave ? "same key, round " : "two keys, round ") + std::to_string(rodada));
      const std::string primeira = NovaChave();
      // With the same key both entries are equal, otherwise a second NF-e is authorised. This
      // happens before the threads start, because NovaChave counts in a plain static int that two
      // threads must not raise together.
      const std::array<std::string, 2> chaves{primeira, mesmaChave ? primeira : NovaChave()};
      std::array<std::string, 2> respostas;
      // A starting gate, new for each round: a thread raises the count and then yields until it
      // reaches 2, so neither send begins before both threads are running.
      std::atomic<int> prontos{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
          ++prontos;
          while (prontos < 2) std::this_thread::yield();
          // An exception leaving a thread's function would end the whole process. Its text is kept
          // as the answer instead, so the status check after the join fails and prints it. Each
          // thread writes only its own slot, so no lock is needed.
          try {
            respostas[i] = motores[i].eventos->EnviarCCe(chaves[i], "Correção do motor " + std::to_string(i), "",
                                                         "43", "1", 1, "");
          } catch (const std::exception& e) {
            respostas[i] = e.what();
          }
        });
      // The answers may be read only after both joins.
      for (std::thread& t : threads) t.join();

      int registrados = 0;
      for (int i = 0; i < 2; ++i) {
        const std::string cStat = Valor("cStat", respostas[i]);
        if (cStat != "135") {
          // The only other outcome allowed is 573, and only with the same key, for the engine
          // whose event arrived second. With two keys, anything but 135 fails here.
          EXPECT_TRUE(mesmaChave && cStat == "573") << respostas[i];
          continue;
        }
        ++registrados;
        const std::string arquivo = Destinatario(chaves[i] + "-cce.xml");
        EsperarValido(arquivo, "procCCeNFe_v1.00.xsd");
        const std::string texto = rtl::ReadTextFile(arquivo);
        // The correction text carries the engine's number, so it shows whose event is in the file.
        // With the same key, the type, key and sequence are alike in both sends and could not tell
        // them apart.
        EXPECT_EQ(ObterValorTag("xCorrecao", texto), "Correção do motor " + std::to_string(i));
        // The protocol ties the file to the answer this engine got, even if the other send has
        // replaced the logs of lot "1" since.
        EXPECT_EQ(ObterValorTag("nProt", texto), Valor("nProt", respostas[i]));
        EXPECT_EQ(ObterValorTag("cStat", texto.substr(texto.find("<retEvento"))), "135");
      }
      // With one key exactly one of the two sends must win; with two keys both must.
      EXPECT_EQ(registrados, mesmaChave ? 1 : 2);
      // With the same key both names are one file, so the second deletion finds nothing to delete.
      for (const std::string& chave : chaves) rtl::DeleteFile(Destinatario(chave + "-cce.xml"));
    }
  }
}

TEST_F(EventosSimTest, TheSizeIsCheckedBeforeAnythingIsPostedWhereTheOperationChecksIt) {
  const std::size_t postados = Sim->Requests().size();
  // 500,000 characters pass the check (and fail later, in the schema); one more does not.
  auto texto = [](std::size_t n) { return "<evento>" + std::string(n - 17, 'a') + "</evento>"; };
  // Characters, not bytes: each "é" counts once.
  std::string acentuado = texto(500000);
  // Offset 8 is just after "<evento>", and ten "a" become ten "é" of two bytes each. The text is
  // then 500,010 bytes but still 500,000 characters, so a check that counted bytes would refuse
  // it.
  acentuado.replace(8, 10, rtl::StringReplace(std::string(10, 'x'), "x", "é"));
  // This proves the helper: the two tags take 17 characters, so 500,001 asks for 499,984 letters
  // between them.
  ASSERT_EQ(rtl::Utf8Length(texto(500001)), 500001u);
  try {
    eventos.EnviarComprovanteEntrega("1", texto(500001));
    ADD_FAILURE() << "sent";
  } catch (const EkrvEventoMaxSizeException& e) {
    EXPECT_NE(std::string(e.what()).find("KB ultrapassando o limite de 500 KB."), std::string::npos) << e.what();
  }
  // A schema error is the proof that the size check let the text through, since that check would
  // have thrown its own exception first.
  EXPECT_THROW(eventos.EnviarComprovanteEntrega("1", texto(500000)), EkrvSchemaValidationException);
  EXPECT_THROW(eventos.EnviarComprovanteEntrega("1", acentuado), EkrvSchemaValidationException);
  // An operation without the check goes on to the checks of its batch send.
  EXPECT_THROW(eventos.EnviarAceiteDebito("1", texto(500001)), EkrvEventoInvalidSigner);
  // None of the four sends above may have posted anything, whichever check stopped it.
  EXPECT_EQ(Sim->Requests().size(), postados);
}

TEST_F(EventosSimTest, ABatchNumberWithAccentsIsRefusedWithItsOperationsMessage) {
  const std::string assinado = test::SignedEvento("110110", 1);
  struct {
    std::function<std::string()> envio;
    // The wording differs between operations by one letter, "acentos" or "acento", so the texts
    // are compared whole and not by a common part.
    std::string mensagem;
  } casos[] = {
      {[&] { return eventos.EnviarComprovanteEntrega("lé", assinado); }, "Numero do Lote não pode conter acentos: lé"},
      {[&] { return eventos.EnviarCCe("lé", assinado); }, "Numero do Lote não pode conter acentos: lé"},
      {[&] { return eventos.EnviarAceiteDebito("lé", assinado); }, "Numero do Lote não pode conter acento: lé"},
      {[&] { return eventos.CancelarPedidoProrrogacao("lé", assinado); }, "Numero do Lote não pode conter acento: lé"},
  };
  for (const auto& c : casos) {
    try {
      c.envio();
      ADD_FAILURE() << c.mensagem;
    } catch (const EkrvEventoCheckParams& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
  }
  // The folder is fresh for each test, so its absence shows that the refusals came before any log
  // was written.
  EXPECT_FALSE(rtl::DirectoryExists(dir / "log"));
}

TEST_F(EventosSimTest, AnUnsignedCCeIsRefusedBeforeAnythingIsLogged) {
  // A batch text with a well-formed event that lacks only its Signature, so the missing signature
  // is what stops it.
  const std::string lote = "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" +
                           test::InfEventoDe("110110", 1) + "</evento>";
  try {
    eventos.EnviarCCe("1", lote);
    ADD_FAILURE() << "sent";
  } catch (const EkrvEventoInvalidSigner& e) {
    EXPECT_STREQ(e.what(), "A nota não possui assinatura");
  }
  EXPECT_FALSE(rtl::FileExists(dir / "log/1-env-lot.xml"));
}

TEST_F(EventosSimTest, EachReconciliationLogsUnderItsKeyAndSequence) {
  const std::string chave = NovaChave();
  const std::string resposta = eventos.EnviarConciliacaoFinanceira(chave, "92", "App 1.0", "", "4", "", 1, "0", "01", "",
                                                                   "150.00", "2026-05-03", "", "", "", "", "", "", "");
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  // Here the log name holds lot, key and sequence, as in "4-<key>-1-econf-env.xml", so several
  // reconciliations under one lot keep separate logs. The sequence is not padded, unlike the "01"
  // in an event's Id.
  EXPECT_TRUE(rtl::FileExists(dir / ("log/4-" + chave + "-1-econf-env.xml")));
  EXPECT_TRUE(rtl::FileExists(dir / ("log/4-" + chave + "-1-econf-ret.xml")));
  EsperarValido(Destinatario(chave + "-econf.xml"), "procEventoEConf_v1.00.xsd");
}

TEST_F(EventosSimTest, AnExtensionRequestKeepsItsCodeAndNeverGetsAFile) {
  // The send has no parameter for items, so the component's own list must be filled before the
  // call.
  eventos.ItensQuantidade()->AdicionarItens("1", "10.0000");
  const std::string chave = NovaChave();
  const std::string resposta = eventos.EnviarPedidoProrrogacao("5", chave, "143180006932433", "", "43", "111501", 1, "");
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  EXPECT_EQ(eventos.TpEvento(), "111501");
  EXPECT_TRUE(rtl::FileExists(dir / "log/5-eppenv-lot.xml"));
  // The fixture only names this folder and does not create it, so a missing folder proves that no
  // recipient file was written at all.
  EXPECT_FALSE(rtl::DirectoryExists(dir / "dest"));
}

// The tax authority's answers are its own events: sent with a taxpayer's certificate, the authority refuses
// them, and the answer comes back as it is, with no file.
TEST_F(EventosSimTest, AnAuthoritysAnswerSentByTheIssuerIsRefusedAndComesBackWithoutAFile) {
  // One item with its status, justification and other text; respostas stays empty, and the events
  // of both codes must be built with the lists as they are.
  rtl::TStringList itens, status, respostas, justificativas, outras;
  itens.Add("1");
  status.Add("1");
  justificativas.Add("10");
  outras.Add("Remessa comprovada");
  for (const char* codigo : {"411500", "411503"}) {
    SCOPED_TRACE(codigo);
    const std::string chave = NovaChave();
    // The Id of the request being answered, built like any event's Id. Nothing registers that
    // request here; the refusal expected below is about who sent the answer.
    const std::string pedido = "ID111500" + chave + "01";
    const std::string resposta =
        eventos.EnviarEventoFisco("6", chave, pedido, "1", itens, status, respostas, justificativas, outras, "", "1",
                                  "2", "", "", "43", codigo, 1, "");
    EXPECT_EQ(Valor("cStat", resposta), "576") << resposta;
    EXPECT_EQ(Valor("xMotivo", resposta), "Rejeição: O autor do evento não é um órgão autorizado a gerar o evento");
    EXPECT_EQ(eventos.TpEvento(), codigo);
    const std::string enviado = rtl::ReadTextFile(dir / "log/6-eppenv-lot.xml");
    // Both rounds use lot "6", so finding this round's code also shows that the log is not the one
    // left by the round before.
    EXPECT_NE(enviado.find("<tpEvento>" + std::string(codigo) + "</tpEvento>"), std::string::npos) << enviado;
    EXPECT_NE(enviado.find("<idPedido>" + pedido + "</idPedido>"), std::string::npos) << enviado;
    EXPECT_EQ(test::Count(enviado, "<Signature "), 1) << enviado;
    EXPECT_FALSE(rtl::DirectoryExists(dir / "dest"));
  }
  // A code of no answer of the authority builds nothing and posts nothing.
  const std::string chave = NovaChave();
  // Counted after NovaChave, whose authorisation is a post of its own.
  const std::size_t postados = Sim->Requests().size();
  // 111500 is the type of the request, as in pedido above, so it must be refused as the type of an
  // answer.
  EXPECT_EQ(test::MessageOf<EkrvEventoCheckParams>([&] {
              eventos.EnviarEventoFisco("6", chave, "", "1", itens, status, respostas, justificativas, outras,
                                        "", "", "", "", "", "43", "111500", 1, "");
            }),
            "tpEvento do Fisco deve ser 411500, 411501, 411502 ou 411503.");
  EXPECT_EQ(Sim->Requests().size(), postados);
}

// The real transport, whose answers name another key than the event's.
class TTarnOutraChave : public TkrvTarnX {
public:
  std::string PostSOAP(const std::string& aURL, const std::string& aContent, const std::string& aAction) override {
    const std::string resposta = TkrvTarnX::PostSOAP(aURL, aContent, aAction);
    // The search for the key starts at the event's answer. If there is no such answer the inner
    // find gives npos, the outer one then gives npos as well, and the text is passed on unchanged.
    const std::size_t p = resposta.find("<chNFe>", resposta.find("<retEvento"));
    // "<chNFe>" is 7 characters and the key 44 digits, so the cut keeps everything up to p + 7 and
    // resumes at p + 51, on the closing tag. Only the key's value changes.
    return p == std::string::npos ? resposta : resposta.substr(0, p + 7) + "../../fora" + resposta.substr(p + 7 + 44);
  }
};

TEST_F(EventosSimTest, AnAnswerNamingAnotherKeyNamesNoFile) {
  TTarnOutraChave outra;
  test::UseClientCertificate(outra, test::SampleIssuerP12());
  TkrvNFeEventos comOutra{&outra, &utils, nullptr};
  Configurar(comOutra);
  const std::string mensagem = test::MessageOf<EkrvEventoXmlDestinatario>(
      [&] { comOutra.EnviarCCe(NovaChave(), kCorrecao, "", "43", "1", 1, ""); });
  // The event itself was registered; what is refused is only the naming of a file after a key that
  // the sent event does not have.
  EXPECT_EQ(Valor("cStat", rtl::ReadTextFile(dir / "log/1-rec.xml")), "135");
  EXPECT_NE(mensagem.find("A chave da resposta não é a do evento enviado: ../../fora"), std::string::npos) << mensagem;
  EXPECT_NE(comOutra.UltimaFalhaXmlDestinatario().find("../../fora"), std::string::npos);
  EXPECT_FALSE(rtl::DirectoryExists(dir / "dest"));
  EXPECT_FALSE(rtl::FileExists(dir / "fora-cce.xml"));
}

// ---- Recipient files on request ----

class EventosDestinatarioTest : public EventosSimTest {
protected:
  // An event and an answer to that same event, with the status a test asks for. The members under
  // test are given these texts directly, so no send is needed.
  std::string envio = test::EnvEventoDe(test::SignedEvento("110110", 1));
  std::string Resposta(const std::string& aCStat) { return test::RetEnvEventoDe(test::RetEventoDe(aCStat, "110110", 1)); }
};

TEST_F(EventosDestinatarioTest, EachMemberBuildsOnlyFromAnAnswerThatAuthorisesTheEvent) {
  const std::string id = "ID110110" + test::kChaveEvento + "01";
  struct {
    // The members share one signature, so a pointer to member lets the same checks run over them,
    // with only the message differing.
    std::string (TkrvNFeEventos::*membro)(const std::string&, const std::string&, const std::string&,
                                          const std::string&);
    std::string mensagem;
  } casos[] = {
      {&TkrvNFeEventos::GerarXMLCCeDestinatario, "A CCe não está autorizada."},
      {&TkrvNFeEventos::GerarXMLDestinatarioApropriacaoCredito, "O evento de Apropriação de Crédito não está autorizado."},
      {&TkrvNFeEventos::GerarXMLDestinatarioConciliacaoFinanceira, "A Conciliação Financeira não está autorizada."},
      {&TkrvNFeEventos::GerarXMLDestinatarioPerecimentoTransporte,
       "O evento de Perecimento no Transporte não está autorizado."},
      {&TkrvNFeEventos::GerarXMLDestinatarioManifestacaoTransferenciaCredito, "A Manifestação não está autorizada."},
  };
  for (const auto& c : casos) {
    const std::string arquivo = dir / "membro.xml";
    // The accepted answer at the end of a round writes this same path, so it is cleared first;
    // otherwise the check after the refusal would find the previous member's file.
    rtl::DeleteFile(arquivo);
    try {
      (eventos.*c.membro)(id, envio, Resposta("573"), arquivo);
      ADD_FAILURE() << c.mensagem;
    } catch (const EkrvEventoXmlDestinatario& e) {
      // The prefix is common to the members and the rest is each one's own text.
      EXPECT_EQ(std::string(e.what()), "Não foi possível gerar o XML Destinatário: " + c.mensagem);
    }
    EXPECT_FALSE(rtl::FileExists(arquivo));
    // 136 is accepted like 135, and every member's file is a procEventoNFe.
    const std::string texto = (eventos.*c.membro)(id, envio, Resposta("136"), arquivo);
    EXPECT_NE(texto.find("<procEventoNFe"), std::string::npos);
    // The CC-e schema serves for every member because the event passed in is a CC-e each time: the
    // members judge the answer's status here, not the type of the event.
    EsperarValido(arquivo, "procCCeNFe_v1.00.xsd");
  }
}

TEST_F(EventosDestinatarioTest, AnAnswerInAFileOrAsTextGivesTheSameFileAndNoPathWritesNothing) {
  const std::string id = "ID110110" + test::kChaveEvento + "01";
  TkrvTarnUtils::SaveToFile(dir / "resposta.xml", Resposta("135"));
  const std::string deArquivo = eventos.GerarXMLCCeDestinatario(id, envio, dir / "resposta.xml", "");
  // The answer may be given as a path or as the XML itself. With an empty last argument the result
  // is only returned.
  EXPECT_EQ(eventos.GerarXMLCCeDestinatario(id, envio, Resposta("135"), ""), deArquivo);
  EXPECT_NE(deArquivo.find("<procEventoNFe"), std::string::npos);
  EXPECT_FALSE(rtl::DirectoryExists(dir / "dest"));
}

}  // namespace
}  // namespace krv
