// The NF-e cancellation, the cancellation of an extension request and the recipient's manifestation,
// against the authority simulator: their files (UTF-8 with BOM, CR LF lines) valid against the official
// schemas, the authority's refusals returned without a file, the answer kept when the file cannot be made,
// and the checks in their order with their messages.
#include <gtest/gtest.h>

#include <map>

#include "common/krvNFeException.h"
#include "events/EventosSimFixture.h"
#include "rtl/Strings.h"

namespace krv {
namespace {

using test::EventosSimTest;

// Each test takes a new key from the fixture, sends an event through the real call and reads cStat
// from the answer, then looks at what the call left behind: the recipient file, the path given to
// the callback, the logs and the last request the simulator received. The simulator keeps its
// state between calls, which is why sending the same event twice gets a refusal the second time.
// Tests that expect no file first delete the one an earlier call wrote.
constexpr const char* kProtocolo = "143180000000001";
// Text that is markup unless it is escaped.
constexpr const char* kJustificativa = "Pedido cancelado: Silva & Filhos <loja 2> desistiu";

// Works on raw bytes, since a text read could hide the BOM or the line ends. A file under two
// bytes makes substr throw, which also fails the test.
void EsperarBomECrLf(const std::string& aArquivo) {
  const std::string bytes = rtl::ReadBinaryFile(aArquivo);
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // Equal counts mean that no LF stands without its CR.
  EXPECT_EQ(test::Count(bytes, "\n"), test::Count(bytes, "\r\n"));
}

TEST_F(EventosSimTest, ACancellationIsRegisteredWithItsFileAndASecondOneIsRefusedWithout) {
  std::string avisado;
  // The callback receives the full path of the file, and the test compares it with the path it
  // expects.
  eventos.SetOnXmlCanDestinatario([&](const std::string& f) { avisado = f; });
  const std::string chave = NovaChave();
  const std::string resposta = eventos.CancelarNFeEvento("", chave, kProtocolo, kJustificativa, "", 1, "");
  EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
  EXPECT_EQ(eventos.TpEvento(), "110111");
  const std::string arquivo = Destinatario(chave + "-caneve.xml");
  EXPECT_EQ(avisado, arquivo);
  EsperarValido(arquivo, "procEventoCancNFe_v1.00.xsd");
  EsperarBomECrLf(arquivo);
  EXPECT_NE(rtl::ReadTextFile(arquivo).find("Silva &amp; Filhos &lt;loja 2&gt;"), std::string::npos);
  // The call passed an empty batch number, which goes out as 1.
  EXPECT_NE(Sim->Requests().back().find("<idLote>1</idLote>"), std::string::npos);

  // Without this the first call's file would still be there and the check for no file after the
  // refusal would fail.
  rtl::DeleteFile(arquivo);
  avisado.clear();
  // Key, type and sequence are those of the first call; only the batch number changes, and that
  // does not make it a new event.
  const std::string outra = eventos.CancelarNFeEvento("2", chave, kProtocolo, kJustificativa, "", 1, "");
  EXPECT_EQ(Valor("cStat", outra), "420") << outra;
  EXPECT_FALSE(rtl::FileExists(arquivo));
  EXPECT_EQ(avisado, "");
}

TEST_F(EventosSimTest, EachManifestationIsRegisteredWithItsFile) {
  std::vector<std::string> avisados;
  eventos.SetOnXmlManDestinatario([&](const std::string& f) { avisados.push_back(f); });
  // The company's own purchase, and one of a person (CPF) that the company manifests for.
  const std::map<std::string, std::string> chaves = {{eventos.CNPJ(), ChaveRecebida(eventos.CNPJ())},
                                                     {"52998224725", ChaveRecebida("52998224725")}};
  // The type number given by the caller selects both the event code and the file suffix, for
  // example 2 gives 210210 and "-ci-mde.xml". Each documento must be a key of chaves, so the CNPJ
  // written here has to equal the fixture's, or at() throws.
  const struct {
    int tipo;
    const char* codigo;
    const char* sufixo;
    std::string documento;
  } casos[] = {{1, "210200", "-co-mde.xml", "06929383000163"},
               {2, "210210", "-ci-mde.xml", "52998224725"},
               {3, "210220", "-do-mde.xml", "06929383000163"},
               {4, "210240", "-or-mde.xml", "06929383000163"}};
  for (const auto& c : casos) {
    const std::string& chave = chaves.at(c.documento);
    const std::string resposta = eventos.ManifestacaoDestinatario(c.tipo, chave, c.documento,
                                                                  c.tipo == 4 ? "Mercadoria não foi entregue" : "", "",
                                                                  "", 1);
    EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
    EXPECT_EQ(eventos.TpEvento(), c.codigo);
    const std::string arquivo = Destinatario(chave + c.sufixo);
    EsperarValido(arquivo, "procConfRecebtoNFe_v1.00.xsd");
    EsperarBomECrLf(arquivo);
    // Type 4 is the one sent with a justification, so xJust must appear in its file and in none of
    // the others.
    EXPECT_EQ(rtl::ReadTextFile(arquivo).find("<xJust>") != std::string::npos, c.tipo == 4);
    EXPECT_EQ(avisados.back(), arquivo);
  }
  // The same manifestation again is a duplicate: answered, no file.
  const std::string& chave = chaves.at("52998224725");
  rtl::DeleteFile(Destinatario(chave + "-ci-mde.xml"));
  // Same type, key, document and sequence as the second row, so the authority sees the same event
  // Id again.
  const std::string duplicada = eventos.ManifestacaoDestinatario(2, chave, "52998224725", "", "", "", 1);
  EXPECT_EQ(Valor("cStat", duplicada), "573") << duplicada;
  EXPECT_FALSE(rtl::FileExists(Destinatario(chave + "-ci-mde.xml")));
}

TEST_F(EventosSimTest, AManifestationOrCancellationFileThatCannotBeWrittenIsAFailureNamingTheEventAndItsLog) {
  // A plain file takes the place of a parent folder, so the recipient folder below it cannot be
  // created and the write fails after the authority has answered.
  TkrvTarnUtils::SaveToFile(dir / "ocupado", "x");
  eventos.SetDiretorioXmlDestinatario(dir / "ocupado/dest/");
  const std::string manifestada = ChaveRecebida("52998224725"), cancelada = NovaChave();
  struct {
    std::function<void()> envio;
    // The answer's log is named by the batch number for a manifestation, here 1, and by the key
    // for a cancellation.
    std::string evento, log;
  } casos[] = {
      {[&] { eventos.ManifestacaoDestinatario(2, manifestada, "52998224725", "", "", "", 1); },
       "ID210210" + manifestada + "01", "1-mandest-ret.xml"},
      {[&] { eventos.CancelarNFeEvento("", cancelada, kProtocolo, kJustificativa, "", 1, ""); },
       "ID110111" + cancelada + "01", cancelada + "-caneve-ret.xml"},
  };
  for (const auto& c : casos) {
    // The call throws although the event is registered, so the answer has to be recovered from the
    // log, where cStat is still 135.
    const std::string mensagem = test::MessageOf<EkrvEventoXmlDestinatario>(c.envio);
    const std::string resposta = rtl::ReadTextFile(dir / ("log/" + c.log));
    EXPECT_EQ(Valor("cStat", resposta), "135") << resposta;
    // The message carries the event Id and the protocol at its start and the log's path at its
    // end; the cause between them depends on the system and is not compared.
    EXPECT_TRUE(mensagem.starts_with("A SEFAZ registrou o evento " + c.evento + " com o protocolo " +
                                     Valor("nProt", resposta) + ", mas o XML de destinatário não foi gerado: "))
        << mensagem;
    EXPECT_TRUE(mensagem.ends_with(" A resposta da SEFAZ está no log " + dir / ("log/" + c.log) + ".")) << mensagem;
    EXPECT_NE(eventos.UltimaFalhaXmlDestinatario(), "");
    EXPECT_NE(LogErros().find(mensagem), std::string::npos) << LogErros();
  }
}

TEST_F(EventosSimTest, TheExtensionCancellationNamesTheRequestItCancels) {
  const std::string chave = NovaChave();
  // Each cancellation type points at its own request type: 111502 at 111500 and 111503 at 111501.
  for (const auto& [tipo, pedido] : {std::pair{"111502", "ID111500"}, std::pair{"111503", "ID111501"}}) {
    const std::string resposta = eventos.CancelarPedidoProrrogacao("", chave, kProtocolo, "", tipo, 1, "");
    EXPECT_EQ(eventos.TpEvento(), tipo);
    EXPECT_NE(resposta.find("retEnvEvento"), std::string::npos) << resposta;
    // The Id of the cancelled request is rebuilt from its type, the key and the sequence "01"; the
    // closing "<" proves that nothing follows it.
    EXPECT_NE(Sim->Requests().back().find(std::string("<idPedidoCancelado>") + pedido + chave + "01<"),
              std::string::npos);
  }
  EXPECT_TRUE(rtl::FileExists(dir / "log/1-canepp-env.xml"));
}

TEST_F(EventosSimTest, TheChecksRunInTheirOrderWithTheirMessages) {
  const std::string chave = NovaChave();
  // Several rows hold two faults at once to fix the order: the first has a bad time zone and a bad
  // date and must report the zone, and type 5 comes with an empty key yet reports the type. The
  // key starting with "é" has 44 characters but 45 bytes, so it passes the length check and fails
  // on digits. A document of 12 digits is neither CPF nor CNPJ and gets the general message.
  struct {
    std::function<void()> chamada;
    std::string mensagem;
  } casos[] = {
      {[&] { eventos.CancelarNFeEvento("", chave, kProtocolo, kJustificativa, "data ruim", 1, "-0300"); },
       "Fuso Horario do evento inválido, o valor deve ser no formato -HH:MM"},
      {[&] { eventos.CancelarNFeEvento("", chave, kProtocolo, kJustificativa, "data ruim", 1, ""); },
       "Data/Hora do evento inválida"},
      {[&] { eventos.CancelarNFeEvento("", "   ", kProtocolo, kJustificativa, "", 1, ""); }, "Chave da NF-e está vazia"},
      {[&] { eventos.CancelarNFeEvento("", chave.substr(1), kProtocolo, kJustificativa, "", 1, ""); },
       "Chave da NF-e deve conter exatamente 44 dígitos"},
      {[&] { eventos.CancelarNFeEvento("", "é" + chave.substr(1), kProtocolo, kJustificativa, "", 1, ""); },
       "Chave da NF-e deve conter apenas números"},
      {[&] { eventos.CancelarNFeEvento("", chave, "", kJustificativa, "", 1, ""); },
       "Código do Protocolo não pode ser vazio."},
      {[&] { eventos.CancelarPedidoProrrogacao("", chave, "", "", "111502", 1, ""); },
       "Código do Protocolo não pode ser vazio."},
      {[&] { eventos.ManifestacaoDestinatario(5, "", "", "", "", "", 1); },
       "Tipo do evento inválido.Apenas 1,2,3 e 4 são aceitos"},
      {[&] { eventos.ManifestacaoDestinatario(4, chave, "52998224725", "curta demais", "", "", 1); },
       "Justificativa deve possuir no mínimo 15 caracteres."},
      {[&] { eventos.ManifestacaoDestinatario(1, chave, "12345678000196", "", "", "", 1); },
       "Um problema foi encontrado durante o Envio de Manifestação do Destinatário: \"CNPJ é inválido.\""},
      {[&] { eventos.ManifestacaoDestinatario(1, chave, "52998224700", "", "", "", 1); },
       "Um problema foi encontrado durante o Envio de Manifestação do Destinatário: \"CPF é inválido.\""},
      {[&] { eventos.ManifestacaoDestinatario(1, chave, "123456789012", "", "", "", 1); },
       "Um problema foi encontrado durante o Envio de Manifestação do Destinatário: \"Campo CNPJ/CPF é inválido.\""},
  };
  // The simulator may already hold requests, so the count is compared with this one and not with
  // zero.
  const std::size_t postados = Sim->Requests().size();
  for (const auto& c : casos) {
    try {
      c.chamada();
      // Reached when the call returns without throwing.
      ADD_FAILURE() << c.mensagem;
    } catch (const EkrvNFeEventosException& e) {
      // Catches the base class, so the rows may throw different subclasses; an exception outside
      // that family escapes and fails the test.
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
  }
  EXPECT_EQ(Sim->Requests().size(), postados);
  // A refused argument is written to the error log too, though nothing was sent.
  EXPECT_NE(LogErros().find("Chave da NF-e deve conter apenas números"), std::string::npos);
}

TEST_F(EventosSimTest, ACancellationWithoutAnErrorLogFolderIsRefusedBeforeItIsBuilt) {
  eventos.SetDiretorioLogErro("");
  EXPECT_THROW(eventos.CancelarNFeEvento("", NovaChave(), kProtocolo, kJustificativa, "", 1, ""), rtl::EInOutError);
  // A cancellation that goes through sets 110111 here, so an empty value shows that the call
  // stopped before choosing the event type.
  EXPECT_EQ(eventos.TpEvento(), "");
}

}  // namespace
}  // namespace krv
