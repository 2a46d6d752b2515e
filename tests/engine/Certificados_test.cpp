// The engine's certificate functions over the test PKI: names, validity, the store's list and removal,
// and the failures of the library as the engine's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/krvNFeException.h"
#include "rtl/DateTime.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/TextFile.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFe.h"
#include "support/TestPki.h"

namespace krv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives each test a certificate store of its own by pointing the environment variable at a folder
// under Modulo(), and puts the variable back afterwards. The variable belongs to the whole
// process, so without this later tests would look in the wrong store.
class CertificadosTest : public EngineTest {
 protected:
  CertificadosTest() : Pki(TestPki()) {
    const char* atual = std::getenv("QUELBIX_CERT_STORE");
    // The value is copied before setenv runs, because the pointer from getenv may not stay valid
    // after the variable changes. The flag keeps a variable that was set but empty apart from one
    // that was not set.
    if (atual) FLojaAnterior = atual, FTinhaLoja = true;
    setenv("QUELBIX_CERT_STORE", Loja().c_str(), 1);
    rtl::ForceDirectories(Loja());
    Nfe.SetDiagnosticMode(false);
  }
  ~CertificadosTest() override {
    // A variable that did not exist before is removed, not left behind as an empty one.
    if (FTinhaLoja)
      setenv("QUELBIX_CERT_STORE", FLojaAnterior.c_str(), 1);
    else
      unsetenv("QUELBIX_CERT_STORE");
  }
  // Ends in a slash, so a file name can be appended directly.
  std::string Loja() const { return Modulo() + "certificados/"; }
  // Can be called again on the same engine to switch certificates within a test; the files of the
  // test PKI used here share one password.
  void ComArquivo(const std::string& aArquivo) {
    Nfe.SetCaminhoCertificado(aArquivo);
    Nfe.SetSenhaCertificado(Pki.Password);
  }

  const TTestPki& Pki;
  TkrvNFe Nfe;

 private:
  std::string FLojaAnterior;
  bool FTinhaLoja = false;
};

TEST_F(CertificadosTest, TheNameOfACertificateFile) {
  EXPECT_EQ(Nfe.GetNomeCertificadoViaCaminho(Pki.ClientP12, Pki.Password), Pki.ClientName);
  EXPECT_EQ(Nfe.GetNomeCertificadoViaCaminho(Pki.LegacyP12, Pki.Password), Pki.ClientName);
  EXPECT_FALSE(
      MensagemDe<EkrvCertStoreException>([&] { Nfe.GetNomeCertificadoViaCaminho(Pki.ClientP12, "errada"); }).empty());
  // A file that does not exist fails with the same class as a wrong password. Only the presence of
  // a message is checked, not its wording.
  EXPECT_FALSE(MensagemDe<EkrvCertStoreException>([&] {
                 Nfe.GetNomeCertificadoViaCaminho(Modulo() + "falta.pfx", "");
               }).empty());
}

TEST_F(CertificadosTest, ValidityDatesOfTheConfiguredCertificate) {
  ComArquivo(Pki.ClientP12);
  // Read once, so that the dates are all compared with the same moment.
  const rtl::TDateTime agora = rtl::Now();
  EXPECT_LT(Nfe.GetValidadeInicialCertificado(), agora);
  EXPECT_GT(Nfe.GetVencimentoCertificado(), agora);
  ComArquivo(Pki.ExpiredP12);
  // The dates of an expired certificate can still be read; it is VerificarCertificado that refuses
  // it.
  EXPECT_LT(Nfe.GetVencimentoCertificado(), agora);
  // The check refuses what the dates show.
  EXPECT_THROW(Nfe.VerificarCertificado(), EkrvCertStoreException);
  ComArquivo(Pki.NoKeyP12);
  // A file without a private key fails already when its date is asked for, unlike the expired one.
  EXPECT_THROW(Nfe.GetVencimentoCertificado(), EkrvCertStoreException);
}

TEST_F(CertificadosTest, TheStoreIsListedAndACertificateRemovedByName) {
  // The store is a plain folder, so copying a certificate file into it is enough to install the
  // certificate.
  rtl::WriteBinaryFile(Loja() + "empresa.pfx", rtl::ReadBinaryFile(Pki.ClientP12));
  Nfe.SetSenhaCertificado(Pki.Password);
  rtl::TStringList lista;
  // An old line that must be gone afterwards: listing replaces the contents of the list and does
  // not append.
  lista.Add("linha antiga");
  Nfe.ListarCertificados(&lista);
  EXPECT_THAT(lista.Items(), ElementsAre(Pki.ClientName));

  // An unknown name is reported as false, not as an exception, and leaves the store untouched. A
  // known name deletes the file itself.
  EXPECT_FALSE(Nfe.RemoverCertificado("OUTRA EMPRESA"));
  EXPECT_TRUE(rtl::FileExists(Loja() + "empresa.pfx"));
  EXPECT_TRUE(Nfe.RemoverCertificado(Pki.ClientName));
  EXPECT_FALSE(rtl::FileExists(Loja() + "empresa.pfx"));
  Nfe.ListarCertificados(&lista);
  EXPECT_EQ(lista.Count(), 0);

  EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { Nfe.ListarCertificados(nullptr); }),
            "A lista do certificado não foi instanciada. ");
}

// A configuration saved is the configuration loaded, whatever the certificate's kind, and the loaded one
// finds the same certificate.
TEST_F(CertificadosTest, EveryCertificateKindSurvivesASaveAndALoad) {
  // The store rows find their certificate here by name, while the file rows read the PKI's own
  // file by path.
  rtl::WriteBinaryFile(Loja() + "empresa.pfx", rtl::ReadBinaryFile(Pki.ClientP12));
  struct TCaso {
    const char* Nome;
    bool Definido;  // the host chose the kind; otherwise the engine's own choice for a file
    TCertificadoKind Tipo;
    bool Arquivo;   // a certificate file; otherwise a name in the store
    // Whether the loaded configuration can open its certificate in this environment; the smart
    // card row can only have its settings compared.
    bool Utilizavel;
  };
  const TCaso casos[] = {
      {"file, kind left to the engine", false, ckFile, true, true},
      {"file", true, ckFile, true, true},
      {"memory store", true, ckMemory, false, true},
      {"local machine store", true, ckLocalMachine, false, true},
      {"directory store", true, ckActiveDiretory, false, true},
      {"smart card", true, ckSmartCard, false, false},
  };
  int n = 0;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // A separate file for each row, cert1.ini to cert6.ini, so no row can load what another one
    // saved.
    const std::string arquivo = Arquivo("cert" + std::to_string(++n) + ".ini");
    TkrvNFe origem;
    origem.SetDiagnosticMode(false);
    origem.SetUF("SP");
    if (c.Definido) origem.SetTipoCertificado(c.Tipo);
    origem.SetSenhaCertificado(Pki.Password);
    if (c.Arquivo) origem.SetCaminhoCertificado(Pki.ClientP12);
    else origem.NomeCertificado().SetText(Pki.ClientName);
    if (c.Tipo == ckSmartCard) origem.SetPinCode("4321");
    origem.SaveConfig(arquivo);

    // A second object, so that the values can only have come through the saved file.
    TkrvNFe destino;
    destino.SetDiagnosticMode(false);
    destino.LoadConfig(arquivo);
    EXPECT_EQ(destino.TipoCertificado(), c.Tipo);
    // What a kind does not use has to load as empty, here the path for the store kinds and below
    // the PIN for all but the smart card.
    EXPECT_EQ(destino.CaminhoCertificado(), c.Arquivo ? Pki.ClientP12 : "");
    EXPECT_EQ(destino.SenhaCertificado(), Pki.Password);
    EXPECT_EQ(destino.PinCode(), c.Tipo == ckSmartCard ? "4321" : "");
    if (c.Utilizavel) {
      EXPECT_NO_THROW(destino.VerificarCertificado());
      // The file rows set no name on origem, so the one expected here comes from the certificate.
      // Text ends each line of the list with CR LF, hence the suffix.
      EXPECT_EQ(destino.NomeCertificado().Text(), Pki.ClientName + "\r\n");
    } else {
      EXPECT_EQ(destino.NomeCertificado().Text(), origem.NomeCertificado().Text());
    }
  }
}

TEST_F(CertificadosTest, LibraryFailuresBecomeCertificateStoreFailures) {
  // No smart card support in the library: both store functions fail, as the engine's own class.
  Nfe.SetTipoCertificado(ckSmartCard);
  rtl::TStringList lista;
  // The cause named by the library has to survive in the message while the exception's class
  // changes to the engine's own.
  EXPECT_THAT(MensagemDe<EkrvCertStoreException>([&] { Nfe.ListarCertificados(&lista); }), HasSubstr("PKCS#11"));
  EXPECT_THAT(MensagemDe<EkrvCertStoreException>([&] { Nfe.RemoverCertificado(Pki.ClientName); }),
              HasSubstr("PKCS#11"));
}

}  // namespace
}  // namespace krv::test
