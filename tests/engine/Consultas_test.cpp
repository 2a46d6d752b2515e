// Status, query by key, registration and GTIN queries against the authority simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "engine/SimuladorEnv.h"
#include "engine/krvTelemetria.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sends the engine's query operations to a simulated authority and checks what comes back, what is
// logged and what reaches the wire. Each test configures an engine against the simulator, calls
// one operation, then inspects the reply's cStat, the files under the log and recipient folders,
// or the requests the simulator recorded. Queries of a key that was really sent go through a
// helper, which leaves the link file that the distribution file depends on. Input checks are
// proved by an exception together with an empty list of recorded requests.
class ConsultasTest : public SimuladorTest {
protected:
  std::vector<std::string> Logs(const std::string& aMascara) const { return rtl::ListFiles(Modulo() + "Log", aMascara); }
  // An NF-e sent in an asynchronous batch and not yet queried: its key and receipt have link files.
  std::string EnviarSemConsultar(TkrvNFe& aNFe) {
    // The key is taken from the unsigned note, so the caller can name its link and log files.
    // Status 103 means the batch was received and not yet decided. A different status is reported
    // as a failure, but the key is still returned.
    const std::string nota = NovaNFe();
    const std::string resposta = aNFe.EnviarNF("7", aNFe.AssinarNota(nota), false);
    EXPECT_EQ(ObterValorTag("cStat", resposta), "103") << resposta;
    return Chave(nota);
  }
};

TEST_F(ConsultasTest, StatusDoServicoReturnsTheAuthoritysReplyAndLogsBothWays) {
  TkrvNFe nfe;
  Configurar(nfe);
  std::vector<std::string> eventos;
  // Keeps just the first argument, the kind of log entry. Collected in order, these show that the
  // request is logged before the reply.
  nfe.SetOnLogContent([&](const std::string& aNome, const std::string&, const std::string&, const std::string&) {
    eventos.push_back(aNome);
  });
  const std::string resposta = nfe.StatusDoServico();
  EXPECT_EQ(ObterValorTag("cStat", resposta), "107") << resposta;
  EXPECT_EQ(ObterValorTag("xMotivo", resposta), "Serviço em Operação");
  EXPECT_THAT(resposta, StartsWith("<retConsStatServ"));
  EXPECT_EQ(eventos, (std::vector<std::string>{"ped-sta", "sta"}));
  ASSERT_EQ(Logs("*-ped-sta.xml").size(), 1u);
  ASSERT_EQ(Logs("*-sta.xml").size(), 2u);  // the mask matches the request's name too
  EXPECT_THAT(Texto(Log(Logs("*-ped-sta.xml")[0])), HasSubstr("<cUF>35</cUF>"));
}

TEST_F(ConsultasTest, TransportFailuresComeBackWithTheOperationsTextAndNoReplyLog) {
  struct TCaso {
    const char* Falha;
    const char* Trecho;
  };
  // One failure is an HTTP status, the other a SOAP fault inside a reply. Both must reach the
  // caller as the same exception type, with the operation's text in front and the cause after it.
  for (const TCaso& c : {TCaso{"404", "Not Found (404)"}, TCaso{"soapfault", "Erro interno simulado do servidor"}}) {
    TkrvNFe nfe;
    Configurar(nfe);
    // A folder per failure keeps the file counts exact, since logs of another pass would add to
    // them.
    nfe.SetDiretorioLog(std::string("status-") + c.Falha);
    // Builds a small JSON rule, such as {"*": {"fault": "404"}}, where the star applies the fault
    // to whichever service is called.
    FSim.SetFaults(std::string(R"({"*": {"fault": ")") + c.Falha + "\"}}");
    const std::string mensagem = MensagemDe<EkrvNFeException>([&] { nfe.StatusDoServico(); });
    EXPECT_THAT(mensagem, StartsWith("Erro ao consultar status do serviço: ")) << c.Falha;
    EXPECT_THAT(mensagem, HasSubstr(c.Trecho));
    // The request was logged before the call; no reply was.
    const std::string pasta = Modulo() + "status-" + c.Falha;
    EXPECT_EQ(rtl::ListFiles(pasta, "*-ped-sta.xml").size(), 1u);
    EXPECT_EQ(rtl::ListFiles(pasta, "*.xml").size(), 1u);

    nfe.SetDiretorioLog(std::string("sit-") + c.Falha);
    EXPECT_THAT(MensagemDe<EkrvNFeException>([&] { nfe.ConsultarNF(std::string(44, '3')); }),
                StartsWith("Erro ao consultar NF-e: "));
    EXPECT_TRUE(rtl::ListFiles(Modulo() + "sit-" + c.Falha, "*.xml").empty());  // nothing logged on failure
  }
}

// A distribution file needs two things: an authorisation from the authority and the link file left
// by the sending. The first half has both. The second half removes one at a time and expects the
// reply alone.
TEST_F(ConsultasTest, ConsultarNFBuildsTheDistributionFileOfAKeyThatWasSentAndDecided) {
  TkrvNFe nfe;
  Configurar(nfe);
  std::vector<std::string> avisos;
  nfe.SetOnXmlDestinatario([&](const std::string& aArquivo) { avisos.push_back(aArquivo); });
  const std::string chave = EnviarSemConsultar(nfe);
  ASSERT_TRUE(rtl::FileExists(Destinatario(chave)));

  const std::string resposta = nfe.ConsultarNF(chave);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "100") << resposta;
  EXPECT_EQ(ObterValorTag("xMotivo", resposta), "Autorizado o uso da NF-e");
  EXPECT_TRUE(rtl::FileExists(Log(chave + "-ped-sit.xml")));
  EXPECT_TRUE(rtl::FileExists(Log(chave + "-sit.xml")));
  // The callback must fire once, with the path of the finished file. The count is checked again at
  // the end to show that the two later queries stayed silent.
  EXPECT_EQ(avisos, std::vector<std::string>{Destinatario(chave + "-nfe.xml")});
  const std::string arquivo = Texto(Destinatario(chave + "-nfe.xml"));
  EXPECT_TRUE(XmllintValidates(arquivo, SchemasDir() + "PL_009_V4/procNFe_v4.00.xsd"));
  EXPECT_FALSE(rtl::FileExists(Destinatario(chave)));  // the link file has served

  // An unknown key and a key without its link file get no file.
  const std::string desconhecida = Chave(NovaNFe());
  EXPECT_EQ(ObterValorTag("cStat", nfe.ConsultarNF(desconhecida)), "217");
  const std::string semVinculo = EnviarSemConsultar(nfe);
  // The link file is deleted after the sending and before the query, so the key is authorised
  // (100) but can no longer be matched to its note.
  rtl::DeleteFile(Destinatario(semVinculo));
  EXPECT_EQ(ObterValorTag("cStat", nfe.ConsultarNF(semVinculo)), "100");
  EXPECT_FALSE(rtl::FileExists(Destinatario(desconhecida + "-nfe.xml")));
  EXPECT_FALSE(rtl::FileExists(Destinatario(semVinculo + "-nfe.xml")));
  EXPECT_EQ(avisos.size(), 1u);
}

TEST_F(ConsultasTest, ConsultarNFWithoutLogsOnDiskWritesNothing) {
  TkrvNFe nfe;
  Configurar(nfe);
  // Must be set before the note is sent, because the sending is what would write the link files.
  nfe.SetSalvarLogsEmDisco(false);
  const std::string chave = EnviarSemConsultar(nfe);
  EXPECT_EQ(ObterValorTag("cStat", nfe.ConsultarNF(chave)), "100");
  EXPECT_FALSE(rtl::DirectoryExists(Modulo() + "Log"));
  EXPECT_TRUE(rtl::ListFiles(Modulo() + "XmlDestinatario").empty());
}

TEST_F(ConsultasTest, ConsultarNFChecksTheKeyBeforeSending) {
  TkrvNFe nfe;
  Configurar(nfe);
  // It has 44 characters, the length of a key, so the accents are what is wrong with it. The next
  // check uses 43 plain digits and fails later, in the schema validation, with a different
  // exception type.
  const std::string acentuada = std::string(40, '3') + "ação";
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.ConsultarNF(acentuada); }),
            "ID da Nota não pode conter acentos: " + acentuada);
  EXPECT_THROW(nfe.ConsultarNF(std::string(43, '3')), EkrvSchemaValidationException);
  EXPECT_TRUE(Pedidos("NFeConsultaProtocolo4").empty());
}

TEST_F(ConsultasTest, ConsultarNFCountsItsActionTwice) {
  TkrvNFe nfe;
  Configurar(nfe);
  // Counting is switched on for this test and needs a software-house CNPJ. The count file is then
  // looked for below the log folder, under a name derived from today's date.
  nfe.SetDiagnosticMode(true);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  nfe.SetDiretorioLog("Log\\");
  nfe.ConsultarNF(std::string(44, '3'));
  const rtl::TMemIniFile contagens(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
  // One call adds two to the count. This is the expected behaviour, so a change that counts it
  // once fails here.
  EXPECT_EQ(contagens.ReadString("DIAGNOSTIC", "ConsultarNF", ""), "2");
}

TEST_F(ConsultasTest, ConsultarCadastroAsksForTheEnginesStateByDefault) {
  TkrvNFe nfe;
  Configurar(nfe);
  // The empty last argument stands for the engine's own state, which the request must then carry
  // as SP.
  const std::string resposta = nfe.ConsultarCadastro("12345678000195", "CNPJ", "");
  EXPECT_EQ(ObterValorTag("cStat", resposta), "111") << resposta;
  EXPECT_EQ(ObterValorTag("xMotivo", resposta), "Consulta cadastro com uma ocorrência");
  ASSERT_EQ(Pedidos("CadConsultaCadastro4").size(), 1u);
  EXPECT_THAT(Pedidos("CadConsultaCadastro4")[0], HasSubstr("<UF>SP</UF><CNPJ>12345678000195</CNPJ>"));
  EXPECT_TRUE(rtl::FileExists(Log("12345678000195-ped-cad.xml")));
  EXPECT_TRUE(rtl::FileExists(Log("12345678000195-cad.xml")));
}

TEST_F(ConsultasTest, ConsultarCadastroChecksItsInputBeforeSending) {
  struct TCaso {
    const char* Documento;
    const char* Tipo;
    const char* UF;
    const char* Mensagem;
  };
  // The document type is case-sensitive, so "cnpj" is refused, and its text lists the accepted
  // forms. A state must be a known code, so "../SP" is turned away before it can become part of a
  // request.
  const TCaso casos[] = {
      {"1234567800019", "CNPJ", "SP", "O CNPJ 1234567800019 deve conter exatamente 14 dígitos."},
      {"1234567890", "CPF", "SP", "O CPF 1234567890 deve conter exatamente 11 dígitos."},
      {"12", "IE", "", "A Inscrição Estadual 12 deve conter pelo menos 3 dígitos."},
      {"12345678000195", "cnpj", "SP", "Tipo de Documento: cnpj inválido. Informe: [CNPJ, CPF ou IE]"},
      {"12345678000195", "CNPJ", "XX", "a sigla da UF XX, é inválida."},
      {"12345678000195", "CNPJ", "../SP", "a sigla da UF ../SP, é inválida."},
  };
  TkrvNFe nfe;
  Configurar(nfe);
  for (const TCaso& c : casos)
    EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { nfe.ConsultarCadastro(c.Documento, c.Tipo, c.UF); }), c.Mensagem);
  EXPECT_TRUE(Pedidos("CadConsultaCadastro4").empty());
}

TEST_F(ConsultasTest, ConsultarCadastroFindsTheStatesServiceAndRestoresTheRecord) {
  // RS serves only the layout 3.10 query; MG serves none.
  Escrever(Arquivo("nfeServidoresHom.ini"), FSim.ServersIni("SP") + "\r\n[RS]\r\nCadConsulta3=" +
                                                FSim.Url("CadConsultaCadastro4") + "\r\n\r\n[MG]\r\nNfeStatusServico4=" +
                                                FSim.Url("NFeStatusServico4") + "\r\n");
  TkrvNFe nfe;
  Configurar(nfe);
  // Run after the refused query and again after the successful one, since asking another state
  // changes the engine's record for a while. State, code and manual version must be back in both
  // cases.
  auto registroIntacto = [&] {
    EXPECT_EQ(nfe.NFeData().UF, "SP");
    EXPECT_EQ(nfe.NFeData().LocalCode, "35");
    EXPECT_EQ(nfe.NFeData().VersaoManual, vm60);
  };
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ConsultarCadastro("12345678000195", "CNPJ", "MG"); }),
            "A UF MG não possui serviço definido para ConsultarCadastro.");
  registroIntacto();

  // The state is given in lower case and still finds its section. With only the older service
  // listed there, the request has to use that layout's namespace and the code of RS, 43, instead
  // of the engine's own 35.
  const std::string resposta = nfe.ConsultarCadastro("12345678000195", "CNPJ", "rs");
  EXPECT_EQ(ObterValorTag("cStat", resposta), "111") << resposta;
  ASSERT_EQ(Pedidos("CadConsultaCadastro4").size(), 1u);
  EXPECT_THAT(Pedidos("CadConsultaCadastro4")[0], HasSubstr("wsdl/CadConsultaCadastro2"));
  EXPECT_THAT(Pedidos("CadConsultaCadastro4")[0], HasSubstr("<cUF>43</cUF>"));
  registroIntacto();
}

TEST_F(ConsultasTest, ConsultarGTINReturnsTheAuthoritysReply) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string resposta = nfe.ConsultarGTIN("7891000315507");
  EXPECT_EQ(ObterValorTag("cStat", resposta), "9490") << resposta;
  EXPECT_EQ(ObterValorTag("xMotivo", resposta), "Consulta realizada com sucesso");
  EXPECT_TRUE(rtl::FileExists(Log("7891000315507-ped-gtin.xml")));
  EXPECT_TRUE(rtl::FileExists(Log("7891000315507-gtin.xml")));

  // Only the layout 4.00 class has the service; the request has been logged by then. The package of
  // manual 5.0a has no GTIN schema: its folder holds the current package, whose check the request passes.
  LinkSchemaFolder(Modulo() + "Esquemas/vm50a", "PL_009_V4");
  nfe.SetVersaoManual(vm50a);
  // A separate folder leaves out the two files of the successful query, so the list at the end can
  // prove that the request was logged and no reply was.
  nfe.SetDiretorioLog("gtin-50a");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ConsultarGTIN("7891000315507"); }),
            "Erro ao consultar GTIN: Abstract Error");
  EXPECT_EQ(rtl::ListFiles(Modulo() + "gtin-50a", "*.xml"), std::vector<std::string>{"7891000315507-ped-gtin.xml"});
}

}  // namespace
}  // namespace krv::test
