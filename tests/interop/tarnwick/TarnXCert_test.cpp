// Certificates: PKCS#12 files (legacy ones included), the store folder of the store kinds, validity,
// names, and clear failures for every certificate that cannot be used.
#include <gtest/gtest.h>

#include <ctime>

#include "rtl/DateTime.h"
#include "rtl/Paths.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"
#include "TarnXFixtures.h"

namespace krv::test {
namespace {

// Runs the service object's certificate functions on PKCS#12 files and on a folder of them, and
// judges the outcome by the name handed to the callback, the dates and lists returned, and the
// exception text that Failure captures. Each test calls UseClientCertificate on its object before
// changing a setting under test, because that helper writes kind, path, password and CA bundle and
// would undo an earlier change. Tests that replace or remove certificate files work on copies in a
// TempDir, so the files of TestPki() stay intact for the others.
TEST(TarnXCert, UsableCertificatesPassTheCheckAndReportTheirName) {
  const TTestPki& pki = TestPki();
  for (const std::string& file : {pki.ClientP12, pki.LegacyP12}) {
    SCOPED_TRACE(file);
    TkrvTarnX tarn;
    UseClientCertificate(tarn, file);
    std::vector<std::string> reported;
    tarn.OnCheckCertificate = [&](const std::string& name) { reported.push_back(name); };
    tarn.CheckCertificate();
    // Comparing whole vectors also fixes the number of calls: a callback that fired twice, or not
    // at all, would fail here.
    EXPECT_EQ(reported, std::vector<std::string>{pki.ClientName});
    EXPECT_EQ(tarn.CertificateNameByPath("", ""), pki.ClientName);
    EXPECT_EQ(tarn.CertificateNameByPath(file, pki.Password), pki.ClientName);
  }
}

TEST(TarnXCert, ValidityDatesAreTheCertificatesInLocalTime) {
  TkrvTarnX tarn;
  UseClientCertificate(tarn);
  const rtl::TDateTime now = rtl::Now();
  // The test CA issues from yesterday for 365 days.
  EXPECT_NEAR(tarn.CertificateValidFrom(), now - 1, 0.01);
  // Dates count in days, so the tolerance of 0.01 is about 14 minutes. That absorbs the time since
  // the PKI was made, while a result left in UTC would miss by at least 0.04 in a zone one hour
  // away.
  EXPECT_NEAR(tarn.CertificateExpiration(), now + 365, 0.01);

  // The same object now names another file, so the dates must follow the settings and not the
  // certificate read first.
  UseClientCertificate(tarn, TestPki().ExpiredP12);
  EXPECT_NEAR(tarn.CertificateExpiration(), now - 30, 0.01);
  EXPECT_LT(tarn.CertificateValidFrom(), tarn.CertificateExpiration());
}

struct TBadCert {
  const char* Case;
  // Runs after UseClientCertificate, so a row states only how it departs from a working
  // configuration.
  std::function<void(TkrvTarnX&)> Setup;
  const char* Message;
};

TEST(TarnXCert, UnusableCertificatesFailTheCheckClearly) {
  const TTestPki& pki = TestPki();
  TempDir tmp;
  // The file exists and can be read, which separates this failure from the missing file one.
  rtl::WriteBinaryFile(tmp / "lixo.pfx", "isto não é um PKCS#12");
  const TBadCert cases[] = {
      {"missing file", [&](TkrvTarnX& t) { t.HttpSettings().CertificatePath = tmp / "nao-existe.pfx"; },
       "Arquivo do certificado não encontrado"},
      {"no path", [](TkrvTarnX& t) { t.HttpSettings().CertificatePath = ""; }, "Caminho do certificado não informado"},
      {"not PKCS#12", [&](TkrvTarnX& t) { t.HttpSettings().CertificatePath = tmp / "lixo.pfx"; },
       "não é um certificado PKCS#12 válido"},
      {"wrong password", [](TkrvTarnX& t) { t.HttpSettings().CertificatePassword = "errada"; },
       "Senha do certificado inválida"},
      {"no private key", [&](TkrvTarnX& t) { t.HttpSettings().CertificatePath = pki.NoKeyP12; },
       "não possui chave privada"},
      {"expired", [&](TkrvTarnX& t) { t.HttpSettings().CertificatePath = pki.ExpiredP12; }, "Certificado vencido em"},
      {"smart card", [](TkrvTarnX& t) { t.HttpSettings().CertificateKind = tarn::tckSmartCard; },
       "cartão inteligente (PKCS#11) ainda não é suportado"},
      {"store without name", [](TkrvTarnX& t) { t.HttpSettings().CertificateKind = tarn::tckMemory; },
       "Nome do certificado não informado"},
      {"store without that name",
       [&](TkrvTarnX& t) {
         // The folder holds only lixo.pfx at this point, so no entry can match. The name must be
         // filled in, or the row would stop at the message of the row before it.
         t.SetCertificateStoreDir(tmp.Path());
         t.HttpSettings().CertificateKind = tarn::tckLocalMachine;
         t.HttpSettings().CertificateName = "OUTRA EMPRESA:00000000000191";
       },
       "Certificado não encontrado no repositório: OUTRA EMPRESA:00000000000191"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TkrvTarnX tarn;
    UseClientCertificate(tarn);
    c.Setup(tarn);
    bool fired = false;
    tarn.OnCheckCertificate = [&](const std::string&) { fired = true; };
    // The streamed call runs only when the expectation fails, so a passing row makes the check
    // once.
    EXPECT_NE(Failure([&] { tarn.CheckCertificate(); }).find(c.Message), std::string::npos)
        << Failure([&] { tarn.CheckCertificate(); });
    EXPECT_FALSE(fired);
  }
}

TEST(TarnXCert, StoreKindsChooseByNameFromTheStoreFolder) {
  const TTestPki& pki = TestPki();
  TempDir store;
  rtl::CopyFile(pki.ClientP12, store / "empresa.pfx", false);
  rtl::CopyFile(pki.ExpiredP12, store / "empresa-antigo.p12", false);
  rtl::CopyFile(pki.NoKeyP12, store / "sem-chave.pfx", false);   // cannot be opened as an identity: left out
  // A file that is no certificate must be passed over by the listing and must not make it fail.
  rtl::WriteBinaryFile(store / "leia-me.txt", "não é certificado");

  TkrvTarnX tarn;
  UseClientCertificate(tarn);
  tarn.SetCertificateStoreDir(store.Path());
  tarn.HttpSettings().CertificateKind = tarn::tckMemory;
  // Signer and HTTP settings each hold their own kind and name: the check below reads the HTTP
  // ones, the signature the signer's, so both must point to the store.
  tarn.SignerSettings().CertificateKind = tarn::tckMemory;
  // The engine hands the name as a string list's text, with its line break.
  tarn.HttpSettings().CertificateName = pki.ClientName + "\r\n";
  tarn.SignerSettings().CertificateName = pki.ClientName + "\r\n";

  // Two usable files carry this name, the current and the expired one, yet the list shows it once.
  EXPECT_EQ(tarn.ListCertificates(), std::vector<std::string>{pki.ClientName});
  // The renewed certificate of that name wins over the expired one.
  EXPECT_NO_THROW(tarn.CheckCertificate());
  EXPECT_GT(tarn.CertificateExpiration(), rtl::Now());
  std::string out;
  EXPECT_TRUE(XmlsecVerifies(tarn.SignXmlById(SampleNFe(), kSampleNFeId), "infNFe", pki.CaCert, &out)) << out;

  EXPECT_FALSE(tarn.RemoveCertificate("OUTRA EMPRESA:00000000000191"));
  // Removal goes by name and not by file: both files with the name disappear, while sem-chave.pfx
  // stays because it never counted as an entry. A second removal then finds nothing and returns
  // false.
  EXPECT_TRUE(tarn.RemoveCertificate(pki.ClientName));
  EXPECT_FALSE(rtl::FileExists(store / "empresa.pfx"));
  EXPECT_FALSE(rtl::FileExists(store / "empresa-antigo.p12"));
  EXPECT_TRUE(rtl::FileExists(store / "sem-chave.pfx"));
  EXPECT_TRUE(tarn.ListCertificates().empty());
  EXPECT_FALSE(tarn.RemoveCertificate(pki.ClientName));
}

TEST(TarnXCert, AChangedFileIsReadAgain) {
  const TTestPki& pki = TestPki();
  TempDir tmp;
  const std::string file = tmp / "certificado.pfx";
  rtl::CopyFile(pki.ClientP12, file, false);
  TkrvTarnX tarn;
  UseClientCertificate(tarn, file);
  EXPECT_NO_THROW(tarn.CheckCertificate());
  // Replaced under the same name: the check must see the new file, not a cached one.
  rtl::WriteBinaryFile(file, "corrompido");
  EXPECT_NE(Failure([&] { tarn.CheckCertificate(); }).find("não é um certificado PKCS#12"), std::string::npos);
  // The target exists by now, and the message expected next can only appear if the copy replaces
  // it.
  rtl::CopyFile(pki.ExpiredP12, file, false);
  EXPECT_NE(Failure([&] { tarn.CheckCertificate(); }).find("vencido"), std::string::npos);
}

}  // namespace
}  // namespace krv::test
