// The access key and the contingency barcode data of a real NF-e, the items of an extension request, and
// the retired operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"
#include "engine/EngineTestEnv.h"
#include "events/krvNFeEventos.h"
#include "engine/krvTelemetria.h"
#include "rtl/DateTime.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv::test {
namespace {

// Checks engine operations that need no authority: the access key, the offline barcode data, the
// items handed to the events component and the operations that merely refuse. The first two start
// from one sample NF-e, whose text is altered where a test needs another kind of emission. Most
// tests switch diagnostic mode off because the engine would otherwise demand a software house; the
// test of the counters sets one instead.
class UtilitariosTest : public EngineTest {
protected:
  static std::string Amostra() { return rtl::ReadTextFile(SharedDir() + "samples/xml/nfe_layout4_com_prot.xml"); }
};

TEST_F(UtilitariosTest, TheKeyOfARealNFeIsTheOneInItsId) {
  const std::string nfe = Amostra();
  // The key must come out the same under both manual versions.
  for (TVersaoManual versao : {vm60, vm30}) {
    TkrvNFe motor;
    motor.SetDiagnosticMode(false);
    motor.SetVersaoManual(versao);
    const std::string chave = motor.CalculaChaveNFe(
        ObterValorTag("dhEmi", nfe), ObterValorTag("cUF", nfe), ObterValorTag("CNPJ", nfe), ObterValorTag("mod", nfe),
        ObterValorTag("serie", nfe), ObterValorTag("nNF", nfe), ObterValorTag("cNF", nfe), ObterValorTag("tpEmis", nfe));
    // The Id attribute is the key with "NFe" in front, so the document itself supplies the
    // expected value.
    EXPECT_EQ("NFe" + chave, AtributoInicioTag(nfe, "infNFe", "Id"));
  }
  TkrvNFe motor;
  motor.SetDiagnosticMode(false);
  // Only the start of the message is fixed; the reason that follows is left open.
  EXPECT_THAT(MensagemDe<EkrvNFeCheckParams>([&] { motor.CalculaChaveNFe("2018-09-25", "43", "1", "55", "1", "26", "1", "1"); }),
              ::testing::StartsWith("Falha ao montar chave da NFe - Motivo: "));
}

TEST_F(UtilitariosTest, TheOfflineBarcodeCarriesTheRecipientTheTotalAndTheDay) {
  TkrvNFe motor;
  // Only a security-form contingency has the barcode data.
  EXPECT_EQ(motor.CalcularCodigoBarrasNFeOffline(Amostra()), "");
  // The sample is a normal emission, so the text is changed to type 2 to make the operation return
  // data.
  const std::string contingencia = rtl::StringReplace(Amostra(), "<tpEmis>1</tpEmis>", "<tpEmis>2</tpEmis>");
  const std::string codigo = motor.CalcularCodigoBarrasNFeOffline(contingencia);
  // Recipient's cUF, tpEmis, recipient's CNPJ, vNF in cents (14), own and substitution ICMS flags, day of
  // issue, check digit.
  ASSERT_EQ(codigo.size(), 36u) << codigo;
  // The parts add up to 2+1+14+14+1+1+2 = 35 digits. A total of 500.00 becomes 50000 cents, padded
  // to 14. The last digit is checked just for being a digit.
  EXPECT_EQ(codigo.substr(0, 35), "35" "2" "58716523000119" "00000000050000" "2" "2" "25") << codigo;
  EXPECT_TRUE(rtl::IsDigits(codigo)) << codigo;
  EXPECT_EQ(MensagemDe<EkrvNFeReportException>([&] { motor.CalcularCodigoBarrasNFeOffline(""); }),
            "XML informado para o cálculo do código de barras está vazio.");
}

TEST_F(UtilitariosTest, ItemsOfAnExtensionRequestGoToTheEventsComponent) {
  TkrvNFe motor;
  motor.SetDiagnosticMode(false);
  Escrever(Arquivo("servidores.ini"), "[SP]\r\n");
  motor.SetArquivoServidoresHom("servidores.ini");
  motor.EventosSemChecagem();  // the library object, and with it the web-service object
  motor.AdicionarItens("1", "2.5000");
  motor.AdicionarItens("3", "1.0000");
  // Items and quantities are two parallel lists: the same position in both belongs to one call.
  const TkrvAdicionaPedidoProrrogacao& itens = *motor.EventosSemChecagem().ItensQuantidade();
  EXPECT_EQ(itens.Itens().Items(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(itens.Quantidade().Items(), (std::vector<std::string>{"2.5000", "1.0000"}));
}

TEST_F(UtilitariosTest, AFailureToAddItemsIsNotCounted) {
  TkrvNFe motor;
  motor.SetDiagnosticMode(true);
  motor.SetCnpjSoftwareHouse("11222333000181");
  motor.SetDiretorioLog("Log\\");
  // Without a servers file the events component cannot be set up, which makes the call below fail.
  motor.SetArquivoServidoresHom("");
  EXPECT_THROW(motor.AdicionarItens("1", "2.5000"), EkrvNFeConfigException);
  const std::string contagens =
      rtl::ReadTextFile(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
  EXPECT_THAT(contagens, ::testing::HasSubstr("AdicionarItens=1"));
  // A counted failure would appear as the action, a dot and the exception's class. The attempt
  // itself is counted.
  EXPECT_THAT(contagens, ::testing::Not(::testing::HasSubstr("AdicionarItens.")));
}

TEST_F(UtilitariosTest, RetiredOperationsFailWithoutReadingTheirArguments) {
  TkrvNFe motor;
  motor.SetDiagnosticMode(false);
  // The arguments are junk on purpose: the refusal comes before they are looked at. The message
  // names a replacement where there is one, as here, and ends after the first sentence otherwise.
  EXPECT_EQ(MensagemDe<EkrvNFeDeprecatedException>([&] { motor.CancelarNF("x", "y", "z"); }),
            "O método CancelarNF está obsoleto. Utilize: CancelarNFeEvento");
  EXPECT_EQ(MensagemDe<EkrvNFeDeprecatedException>([&] { motor.GerarNotasAleatorias(3, "x"); }),
            "O método GerarNotasAleatorias está obsoleto.");
}

}  // namespace
}  // namespace krv::test
