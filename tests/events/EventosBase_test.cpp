// The events base: service addresses by environment and operation mode, the schema mapping, the event
// Id and its reference, and the batch-size check counting characters.
#include <gtest/gtest.h>

#include "common/krvNFeException.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventosBase.h"
#include "rtl/DateTime.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

using test::TEventosCCe;

// Each test gets a fresh temporary folder with two servers files and a TEventosCCe pointed at
// them, calls its lookups and builders directly, and compares the returned string or the text of
// the exception. No event is sent. The environment picks the servers file and the operation mode
// picks the section in it. Settings stay on the object between the checks of one test, so a later
// check can depend on what an earlier one left set.
class EventosBaseTest : public ::testing::Test {
protected:
  EventosBaseTest() : eventos(&tarn, &utils, nullptr) {
    TkrvTarnUtils::SaveToFile(dir / "prod.ini", "[SP]\r\nnfeRecepcaoEvento4=https://prod.sp/ev\r\n"
                                                "[SVCAN]\r\nnfeRecepcaoEvento4=https://svcan/ev\r\n");
    // This file has the SP section alone, so a lookup in homologation under a contingency mode
    // finds no address.
    TkrvTarnUtils::SaveToFile(dir / "hom.ini", "[SP]\r\nnfeRecepcaoEvento4=https://hom.sp/ev\r\n");
    eventos.SetArquivoServidoresProd(dir / "prod.ini");
    eventos.SetArquivoServidoresHom(dir / "hom.ini");
    eventos.SetUFWS("SP");
    eventos.SetUF("SP");
  }

  // The order of the members matters: eventos is built with the addresses of tarn and utils, so it
  // comes after them and is destroyed before them.
  test::TempDir dir;
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TEventosCCe eventos;
};

TEST_F(EventosBaseTest, AddressesByEnvironmentAndMode) {
  struct TCaso {
    TAmbienteKind Ambiente;
    TModoOperacao Modo;
    const char* Endereco;
  };
  // Normal and EPEC both read [SP], the section set by SetUFWS, while SVCAN reads [SVCAN].
  for (const TCaso& c : {TCaso{akProducao, moNormal, "https://prod.sp/ev"}, TCaso{akProducao, moEPEC, "https://prod.sp/ev"},
                         TCaso{akProducao, moSVCAN, "https://svcan/ev"}, TCaso{akHomologacao, moNormal, "https://hom.sp/ev"}}) {
    eventos.SetAmbiente(c.Ambiente);
    eventos.SetModoOperacao(c.Modo);
    EXPECT_EQ(eventos.ObterEnderecoServidor("nfeRecepcaoEvento4"), c.Endereco);
  }
  // The last row left the environment at akHomologacao, so this lookup falls on hom.ini, and the
  // message names the file without its folder.
  eventos.SetModoOperacao(moSVCRS);
  EXPECT_FALSE(eventos.ServidorDefinido("nfeRecepcaoEvento4"));
  EXPECT_EQ(test::MessageOf<EkrvEventosAddressException>([&] { eventos.ObterEnderecoServidor("nfeRecepcaoEvento4"); }),
            "Servidor para nfeRecepcaoEvento4 não definido no arquivo: hom.ini");
  // A file edited between two lookups is read anew.
  eventos.SetModoOperacao(moNormal);
  TkrvTarnUtils::SaveToFile(dir / "hom.ini", "[SP]\r\nnfeRecepcaoEvento4=https://novo/ev\r\n");
  // Both writes can fall within the same clock tick; setting the age to 100 seconds gives the file
  // a time that differs from the first write's.
  rtl::SetFileAgeSeconds(dir / "hom.ini", 100);
  EXPECT_EQ(eventos.ObterEnderecoServidor("nfeRecepcaoEvento4"), "https://novo/ev");
  eventos.SetArquivoServidoresHom("faltando.ini");
  EXPECT_EQ(test::MessageOf<EkrvFileNotFoundException>([&] { eventos.ObterEnderecoServidor("x"); }),
            "O arquivo de servidores informado não existe: " + dir / "faltando.ini");
}

TEST_F(EventosBaseTest, SchemaMapping) {
  eventos.SetDiretorioEsquemas(dir / "esquemas/");
  EXPECT_EQ(test::MessageOf<EkrvSchemaValidationException>([&] { eventos.ValidarEsquema("<a/>", "ENVIOCCE"); }),
            "Arquivo " + dir / "esquemas/" + "Mapping.txt utilizado na validação de esquema, não foi encontrado");
  rtl::ForceDirectories(dir / "esquemas");
  TkrvTarnUtils::SaveToFile(dir / "esquemas/Mapping.txt", "[ValidarXML]\r\nENVIOCCE=envCCe_v1.00.xsd\r\n");
  EXPECT_EQ(test::MessageOf<EkrvSchemaValidationException>([&] { eventos.ValidarEsquema("<a/>", "CONSULTANF"); }),
            "Não foi encontrado mapeamento de XSD para o comando CONSULTANF ");
  // The XSD is not created here: the lookup joins the folder and the mapped name without needing
  // the file.
  EXPECT_EQ(eventos.ObterArquivoEsquema("ENVIOCCE"), dir / "esquemas/envCCe_v1.00.xsd");
}

TEST_F(EventosBaseTest, EventIdAndItsReference) {
  const std::string chave(44, '3');
  // The sequence is padded to two digits but not cut: 1 gives "01" and a 54-character Id, 100
  // gives "100" and 55 characters.
  for (const auto& [seq, fim] : {std::pair{1, "01"}, std::pair{12, "12"}, std::pair{100, "100"}}) {
    const std::string id = eventos.GerarIdEvento(chave, seq);
    EXPECT_EQ(id, "ID110110" + chave + fim);
    // The reference runs to the closing quote, whatever the Id's length.
    EXPECT_EQ(eventos.ObterReferenciaIdEvento("<evento><infEvento Id=\"" + id + "\"><a/></infEvento></evento>"), "#" + id);
  }
  // The attribute name is case-sensitive, so a lower-case id does not count.
  EXPECT_EQ(test::MessageOf<EkrvEventosException>([&] { eventos.ObterReferenciaIdEvento("<infEvento id=\"x\"/>"); }),
            "Campo \"Id\" não encontrado para nota fiscal");
  eventos.ConfigurarWsNacional();
  EXPECT_EQ(eventos.CodigoUF(), "91");
  EXPECT_EQ(eventos.UFWS(), "AN");
  eventos.SetVersaoManual(vm50a);
  EXPECT_NE(eventos.MontarEnvelope(TServicoEvento::RecepcaoEvento, "<envEvento/>").find("<cUF>91</cUF>"), std::string::npos);
}

TEST_F(EventosBaseTest, BatchSizeCountsCharacters) {
  // A KB is 1000 characters here and the limit itself is allowed: 500,000 characters are exactly
  // 500 KB.
  EXPECT_TRUE(eventos.ValidarTamanhoLote(std::string(500000, 'a'), 500));
  // Two bytes each: 250,001 characters are 250.001 KB.
  std::string acentos;
  // These take 500,002 bytes, so a check that counted bytes would refuse the batch.
  for (int i = 0; i < 250001; ++i) acentos += "ç";
  EXPECT_TRUE(eventos.ValidarTamanhoLote(acentos, 500));
  // The message follows the locale's decimal separator, so the expected text is built with it.
  const std::string sep(1, rtl::FormatSettings().DecimalSeparator);
  EXPECT_EQ(test::MessageOf<EkrvEventoMaxSizeException>([&] { eventos.ValidarTamanhoLote(std::string(500001, 'a'), 500); }),
            "O Lote do Evento possui 500" + sep + "001 KB ultrapassando o limite de 500 KB.");
}

}  // namespace
}  // namespace krv
