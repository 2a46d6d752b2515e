// The recipient distribution file: built from a batch send log of real signed NF-e, the authority's
// protocols and the link files, it validates against the official procNFe schema and keeps the
// signature verifiable; a protocol that does not certify the NF-e is refused; a denial gives its
// "-den.xml"; missing inputs fail clearly; numbers and keys from outside never leave the folder.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeLeituraEnvio.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatario.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv {
namespace {

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kRecibo = "351000000000001";
constexpr const char* kLogEnvio = "000000000000001-env-lot.xml";
constexpr const char* kLogRecibo = "351000000000001-pro-rec.xml";
// Differs from the digests of the notes, so a protocol carrying it as digVal does not certify them
// and its join must be refused.
constexpr const char* kOutroDigest = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// A signed NF-e of the batch: its NFe element as the send log holds it, its key and its digest.
struct TNota {
  // Nota() fills these by position, so their order must stay Xml, Chave, Digest. All three are
  // strings and a swap would still compile.
  std::string Xml, Chave, Digest;
};

// The NFe element is cut out of whatever wraps it first, and key and digest are then taken from
// that cut text alone. In a sample that carries a protocol, the protocol's own fields therefore
// cannot be picked up by mistake.
TNota Nota(std::string aXml) {
  TkrvTarnUtils utils;
  std::string nfe;
  utils.XPathSelectSingleNode(aXml, "//kvo:NFe", nfe);
  return {nfe, ExtrairChaveNFe(nfe), ObterValorTag("DigestValue", nfe)};
}

// Real NF-e of the samples (re-indented after signing, so only their digests are real), and one signed
// here with the test certificate, whose signature must survive into the distribution file.
const std::vector<TNota>& Notas() {
  // A function-local static: the lambda runs on the first call and later calls return the same
  // vector. Nothing resizes it afterwards, so the references given by A(), B() and C() stay valid
  // for the whole run.
  static const std::vector<TNota> notas = [] {
    TkrvTarnX tarn;
    test::UseClientCertificate(tarn);
    tarn.SignerSettings().ElementToSign = "infNFe";
    // The third note needs a key of its own, because link files and distribution files are named
    // by key and two notes with one key would overwrite each other. The Id is replaced before
    // signing: it sits in the signed infNFe, and changing it later would break the signature.
    const std::string outroId = "NFe43180906929383000163550010000000271000010306";
    const std::string nova = rtl::StringReplace(test::SampleNFe(), test::kSampleNFeId, outroId);
    return std::vector<TNota>{Nota(test::SampleText("nfe_layout4_com_prot.xml")),
                              Nota(test::SampleText("nfce_com_qrcode.xml")),
                              Nota(tarn.SignXmlById(nova, outroId))};
  }();
  return notas;
}
// The three shorthands go by position in Notas(), so reordering that vector changes which note
// each test means.
const TNota& A() { return Notas()[0]; }
const TNota& B() { return Notas()[1]; }
const TNota& C() { return Notas()[2]; }  // signed by the test certificate

// The notes are joined as plain text, in the order of Notas(). Passing them through an XML writer
// could change characters inside infNFe and with them the signature of C.
std::string EnviNFe() {
  std::string s = std::string("<enviNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>0</indSinc>";
  for (const auto& n : Notas()) s += n.Xml;
  return s + "</enviNFe>";
}

// The Id is "ID" followed by the nProt, and both are the same for each note, so the tests tell
// protocols apart by key, digest and cStat. aExtra goes in last, after xMotivo, which is where a
// case puts cMsg and xMsg.
std::string InfProt(const std::string& aChave, const std::string& aDigVal, const std::string& acStat,
                    const std::string& aExtra = "") {
  return "<infProt Id=\"ID143180006932433\"><tpAmb>2</tpAmb><verAplic>SIM4.00</verAplic><chNFe>" + aChave +
         "</chNFe><dhRecbto>2018-09-25T16:21:05-03:00</dhRecbto><nProt>143180006932433</nProt><digVal>" + aDigVal +
         "</digVal><cStat>" + acStat + "</cStat><xMotivo>Resposta " + acStat + "</xMotivo>" + aExtra + "</infProt>";
}
std::string ProtNFe(const std::string& aChave, const std::string& aDigVal, const std::string& acStat) {
  return "<protNFe versao=\"4.00\">" + InfProt(aChave, aDigVal, acStat) + "</protNFe>";
}

// The 104 here is the status of the batch. Each protocol in aProts brings its own cStat, and that
// one decides what is built. The namespace is declared on the root alone and the protocols inherit
// it.
std::string RetConsReci(const std::string& aProts) {
  return std::string("<retConsReciNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SIM4.00</verAplic>" +
         "<nRec>" + kRecibo + "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>43</cUF>" +
         "<dhRecbto>2018-09-25T16:21:05-03:00</dhRecbto>" + aProts + "</retConsReciNFe>";
}

// The outer chNFe is read back from aInfProt, so the reply agrees with itself whichever key the
// protocol names. The outer cStat stays 100 even around a protocol of 302, which shows that the
// builder must go by the protocol's status.
std::string RetConsSit(const std::string& aInfProt) {
  return std::string("<retConsSitNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SIM4.00</verAplic>" +
         "<cStat>100</cStat><xMotivo>Consulta</xMotivo><cUF>43</cUF><dhRecbto>2018-09-25T16:30:00-03:00</dhRecbto>" +
         "<chNFe>" + ObterValorTag("chNFe", aInfProt) + "</chNFe><protNFe versao=\"4.00\">" + aInfProt +
         "</protNFe></retConsSitNFe>";
}

class XmlDestinatario : public ::testing::Test {
protected:
  void SetUp() override {
    Notas();  // signs once, before any folder is set
    // The trailing slashes are needed: file names are appended to these strings directly, as in
    // logDir + kLogEnvio.
    logDir = dir / "Log/";
    destDir = dir / "XmlDestinatario/";
    rtl::ForceDirectories(logDir);
    rtl::ForceDirectories(destDir);
    // The log gets CR LF line ends, and this leaves the signature of C valid, because an XML
    // parser reads CR LF as LF before the digest is computed.
    rtl::WriteTextFile(logDir + kLogEnvio, rtl::ToCrLf(EnviNFe()));
    // Four link files: one for the receipt and one for each note. Tests that count the files of
    // the folder depend on this number.
    for (const std::string& nome : {std::string(kRecibo), A().Chave, B().Chave, C().Chave}) Vinculo(nome);
    builder.SetTemplate(TkrvNFeTemplates::LoadTemplate(vm60, "RS", "envioxml_dest.xml", nullptr));
    builder.SetDiretorioXmlDestinatario(destDir);
    builder.SetDiretorioLog(logDir);
    // Records the bare names in the order in which the builder reports them, so a test can check
    // both what was saved and that nothing else was.
    builder.SetOnXmlDestinatario([this](const std::string& f) { salvos.push_back(rtl::ExtractFileName(f)); });
  }

  // A link file has the receipt number or the key as its whole name, without extension, and one
  // line naming the send log. Through it the builder gets from a bare number to the batch that
  // holds the NF-e.
  void Vinculo(const std::string& aNome, const std::string& aLog = kLogEnvio) {
    rtl::WriteTextFile(destDir + aNome, "env-lot=" + aLog + "\r\n");
  }
  // Writes the reply and points the builder at it. A second call replaces the log of the first, so
  // a test can change the reply between two builds.
  void Recibo(const std::string& aProts) {
    rtl::WriteTextFile(logDir + kLogRecibo, RetConsReci(aProts));
    builder.SetLogConsRec(logDir + kLogRecibo);
  }
  bool Existe(const std::string& aNome) const { return rtl::FileExists(destDir + aNome); }
  // Read as bytes, so that a byte-order mark and the exact line ends reach the checks.
  std::string Ler(const std::string& aNome) const { return rtl::ReadBinaryFile(destDir + aNome); }
  std::vector<std::string> Arquivos() const { return rtl::ListFiles(destDir); }

  // A distribution file as the recipient gets it: the official schema accepts it, UTF-8 without BOM,
  // CR LF line ends with one after the last line.
  void ConferirArquivo(const std::string& aNome, const TNota& aNota, const std::string& acStat) {
    SCOPED_TRACE(aNome);
    const std::string xml = Ler(aNome);
    // A fatal assertion leaves this helper alone; the calling test goes on with its next check.
    ASSERT_FALSE(xml.empty());
    EXPECT_FALSE(xml.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(xml.ends_with("</nfeProc>\r\n"));
    // With the CR LF pairs taken out, a line feed that is left had no carriage return before it:
    // "a\r\nb\nc" becomes "ab\nc" and is caught.
    EXPECT_EQ(rtl::StringReplace(xml, "\r\n", "").find('\n'), std::string::npos) << "bare LF";
    TkrvTarnUtils utils;
    EXPECT_NO_THROW(utils.ValidateSchema(xml, kNs, test::SchemasDir() + "PL_009_V4/procNFe_v4.00.xsd"));
    EXPECT_EQ(utils.GetValueTag("DigestValue", xml), aNota.Digest);
    EXPECT_EQ(utils.GetValueTag("chNFe", xml, "infProt"), aNota.Chave);
    EXPECT_EQ(utils.GetValueTag("cStat", xml, "infProt"), acStat);
    // The search text has Id directly after the element name, so an xmlns written in front of it
    // would make the check fail.
    EXPECT_NE(xml.find("<infProt Id="), std::string::npos) << "the protocol's own namespace declaration is dropped";
  }

  test::TempDir dir;
  std::string logDir, destDir;
  TkrvNFeXmlDestinatario builder;
  std::vector<std::string> salvos;
};

TEST_F(XmlDestinatario, ReceiptBuildsAuthorisedAndDeniedFilesAndRemovesTheLinks) {
  // One reply covers the outcomes that give a file: 100 and 150 lead to "-nfe.xml", 110 leads to
  // "-den.xml".
  Recibo(ProtNFe(A().Chave, A().Digest, "100") + ProtNFe(B().Chave, B().Digest, "150") +
         ProtNFe(C().Chave, C().Digest, "110"));
  // For a receipt the result is the saved files, and the returned text is empty. The call without
  // arguments, used further down, returns the XML itself.
  EXPECT_EQ(builder.GerarXmlDestinatario(kRecibo, dir.Path()), "");

  ConferirArquivo(A().Chave + "-nfe.xml", A(), "100");
  ConferirArquivo(B().Chave + "-nfe.xml", B(), "150");
  ConferirArquivo(C().Chave + "-den.xml", C(), "110");
  std::string out;
  // Only C can be checked this way, since it was signed here with the test certificate. The file
  // is read back from disk, so template, protocol and line ends are all in place when the
  // signature is verified.
  EXPECT_TRUE(test::XmlsecVerifies(Ler(C().Chave + "-den.xml"), "infNFe", test::TestPki().CaCert, &out)) << out;
  EXPECT_EQ(salvos, (std::vector<std::string>{A().Chave + "-nfe.xml", B().Chave + "-nfe.xml", C().Chave + "-den.xml"}));
  // Only the three files remain: the receipt's and the keys' link files are gone.
  EXPECT_EQ(Arquivos().size(), 3u);
}

TEST_F(XmlDestinatario, DigestMismatchIsRefusedAndTheOtherNotesAreStillBuilt) {
  Recibo(ProtNFe(A().Chave, kOutroDigest, "100") + ProtNFe(B().Chave, B().Digest, "100"));
  // The blank at the end belongs to the message. The first digest is the one in the signature of
  // the send log, the second the one the protocol claims.
  const std::string motivo = "O digVal encontrado no Xml de Envio " + A().Digest +
                             " difere do digVal de processamento " + kOutroDigest + " ";
  try {
    // A fails first, yet B is still built: the failure is held back until the remaining protocols
    // of the receipt are done. A single failure is raised with its own text, several are put
    // together under a heading.
    builder.GerarXmlDestinatario(kRecibo, dir.Path());
    FAIL() << "a protocol that does not certify the signature must not be joined to it";
  } catch (const EkrvNFeXmlDestinatario& e) {
    EXPECT_EQ(e.what(), motivo);
  }
  EXPECT_FALSE(Existe(A().Chave + "-nfe.xml"));
  EXPECT_EQ(Ler("Erro-" + A().Chave), motivo + "\r\n");
  ConferirArquivo(B().Chave + "-nfe.xml", B(), "100");
  EXPECT_EQ(salvos, (std::vector<std::string>{B().Chave + "-nfe.xml"}));
  // The failed key and the receipt keep their link files, so the build can run again.
  EXPECT_TRUE(Existe(A().Chave));
  EXPECT_TRUE(Existe(kRecibo));
  EXPECT_FALSE(Existe(B().Chave));
  EXPECT_NE(rtl::ReadTextFile(dir / "nfe_exception.log").find("EkrvNFeXmlDestinatario"), std::string::npos);
}

// The NF-e read ahead are checked as those read with the receipt: each protocol against its own signature.
TEST_F(XmlDestinatario, ASendLogReadAheadJoinsOnlyTheProtocolsThatCertifyItsSignatures) {
  TkrvLeituraEnvio leitura;
  // The full path is given here, while the link file holds the bare name. The builder resolves
  // that name in the log folder and must arrive at the same file to find the read-ahead.
  leitura.Iniciar(logDir + kLogEnvio);
  builder.SetLeituraEnvio(&leitura);
  Recibo(ProtNFe(A().Chave, kOutroDigest, "100") + ProtNFe(B().Chave, B().Digest, "100"));
  try {
    builder.GerarXmlDestinatario(kRecibo, dir.Path());
    FAIL() << "a protocol that does not certify the signature must not be joined to it";
  } catch (const EkrvNFeXmlDestinatario& e) {
    EXPECT_EQ(e.what(), "O digVal encontrado no Xml de Envio " + A().Digest + " difere do digVal de processamento " +
                            kOutroDigest + " ");
  }
  EXPECT_FALSE(Existe(A().Chave + "-nfe.xml"));
  ConferirArquivo(B().Chave + "-nfe.xml", B(), "100");
  // A read-ahead can be taken once. An empty answer for an unchanged file means the builder has
  // already taken it; had it read the log by itself, the entry would still be waiting.
  EXPECT_FALSE(leitura.Tomar(logDir + kLogEnvio)) << "the files were built from what was read ahead";
}

TEST_F(XmlDestinatario, SeveralFailuresOfAReceiptAreReportedTogether) {
  // B's protocol has a denial status and a wrong digest. The digest is what gets reported, so a
  // denial is also held to the signature.
  Recibo(ProtNFe(A().Chave, kOutroDigest, "100") + ProtNFe(B().Chave, kOutroDigest, "302"));
  try {
    builder.GerarXmlDestinatario(kRecibo, dir.Path());
    FAIL();
  } catch (const EkrvNFeXmlDestinatario& e) {
    const std::string msg = e.what();
    EXPECT_TRUE(msg.starts_with(std::string("Falha ao gerar os XML de destinatário do recibo ") + kRecibo)) << msg;
    EXPECT_NE(msg.find("NFe " + A().Chave + ": O digVal"), std::string::npos) << msg;
    EXPECT_NE(msg.find("NFe " + B().Chave + ": O digVal"), std::string::npos) << msg;
  }
  EXPECT_TRUE(salvos.empty());
  EXPECT_TRUE(Existe(kRecibo));
}

TEST_F(XmlDestinatario, ReceiptReadsEachLogOnceForAllItsNotes) {
  Recibo(ProtNFe(A().Chave, A().Digest, "100") + ProtNFe(B().Chave, B().Digest, "150") +
         ProtNFe(C().Chave, C().Digest, "100"));
  // Once the first file is saved, both logs are gone: the other notes are built from what was read.
  builder.SetOnXmlDestinatario([this](const std::string& f) {
    salvos.push_back(rtl::ExtractFileName(f));
    rtl::DeleteFile(logDir + kLogEnvio);
    rtl::DeleteFile(logDir + kLogRecibo);
  });
  // The callback deletes both logs while the call is still running, so this passes only if they
  // were read in full before the first file was saved.
  builder.GerarXmlDestinatario(kRecibo, dir.Path());
  ConferirArquivo(A().Chave + "-nfe.xml", A(), "100");
  ConferirArquivo(B().Chave + "-nfe.xml", B(), "150");
  ConferirArquivo(C().Chave + "-nfe.xml", C(), "100");
  EXPECT_EQ(Arquivos().size(), 3u);

  // The logs of one call are not kept for the next.
  Vinculo(kRecibo);
  // The first call removed both links, so they are put back. A receipt without its link file is
  // passed over in silence, and the missing log would then go unreported.
  Vinculo(A().Chave);
  // Both logs are gone by now and the message names the receipt's, which shows that the reply is
  // read before the send log.
  EXPECT_EQ(test::MessageOf<EkrvNFeException>([&] { builder.GerarXmlDestinatario(kRecibo, dir.Path()); }),
            "Arquivo de Log " + logDir + kLogRecibo + " não existe.");
}

TEST_F(XmlDestinatario, ProtocolOfAKeyIsTheOneNamingItNotOneThatMentionsIt) {
  // A rejection of another note quotes the key in its reason and comes first in the reply.
  const std::string rejeicao = rtl::StringReplace(ProtNFe(B().Chave, B().Digest, "539"), "Resposta 539",
                                                  "Duplicidade de NF-e [chNFe:" + A().Chave + "]");
  Recibo(rejeicao + ProtNFe(A().Chave, A().Digest, "100"));
  // The 539 of B raises nothing: within a receipt, a protocol that neither authorises nor denies
  // is skipped, and the receipt's link file still goes. When the key is set by hand, such a status
  // is a failure.
  builder.GerarXmlDestinatario(kRecibo, dir.Path());
  ConferirArquivo(A().Chave + "-nfe.xml", A(), "100");
  EXPECT_FALSE(Existe(kRecibo));
}

TEST_F(XmlDestinatario, ByKeyRebuildsTheProtocolOfTheQuery) {
  struct Caso {
    std::string cStat, extra, arquivo;
    // Whether cMsg and xMsg must reach the file. In the second case cMsg is empty, and xMsg is
    // then dropped with it although it has text.
    bool mensagem;
  } casos[] = {
      {"100", "", A().Chave + "-nfe.xml", false},
      {"100", "<cMsg></cMsg><xMsg>ignorada</xMsg>", A().Chave + "-nfe.xml", false},
      {"302", "<cMsg>302</cMsg><xMsg>Destinatario irregular</xMsg>", A().Chave + "-den.xml", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cStat + c.extra);
    // Each successful build removes the link file, so every round has to put it back.
    Vinculo(A().Chave);
    rtl::WriteTextFile(logDir + "a-sit.xml", RetConsSit(InfProt(A().Chave, A().Digest, c.cStat, c.extra)));
    builder.SetLogConsChave(logDir + "a-sit.xml");
    // The "-nfe.xml" name is given for the 302 as well, yet "-den.xml" is expected: the status of
    // the protocol decides the suffix.
    builder.SetSalvarComo(destDir + A().Chave + "-nfe.xml");
    builder.GerarXmlDestinatario(A().Chave, dir.Path());
    ConferirArquivo(c.arquivo, A(), c.cStat);
    const std::string xml = Ler(c.arquivo);
    EXPECT_NE(xml.find("<infProt Id=\"ID143180006932433\"><tpAmb>2</tpAmb>"), std::string::npos);
    EXPECT_EQ(xml.find("<cMsg>") != std::string::npos, c.mensagem);
    EXPECT_EQ(xml.find("<xMsg>") != std::string::npos, c.mensagem);
    EXPECT_FALSE(Existe(A().Chave)) << "link file removed";
    // The first two cases share a file name. Without this, the second could pass on the file left
    // by the first.
    rtl::DeleteFile(destDir + c.arquivo);
  }
}

TEST_F(XmlDestinatario, ProtocolOfAnotherKeyIsRefused) {
  // Only the key is wrong here. The digest is that of A, so the refusal has to come from comparing
  // chNFe.
  rtl::WriteTextFile(logDir + "a-sit.xml", RetConsSit(InfProt(B().Chave, A().Digest, "100")));
  builder.SetLogConsChave(logDir + "a-sit.xml");
  try {
    builder.GerarXmlDestinatario(A().Chave, dir.Path());
    FAIL();
  } catch (const EkrvNFeXmlDestinatario& e) {
    EXPECT_EQ(std::string(e.what()), "O chNFe do protocolo de processamento " + B().Chave +
                                         " difere da chave da NFe " + A().Chave + " ");
  }
  EXPECT_FALSE(Existe(A().Chave + "-nfe.xml"));
  EXPECT_TRUE(Existe(A().Chave));
}

TEST_F(XmlDestinatario, ProtocolThatNeitherAuthorisesNorDeniesIsAFailure) {
  builder.SetChaveNFe(A().Chave);
  builder.SetLogEnvio(kLogEnvio);
  // The reply is handed over as text, while the send log above is given as a bare name to be
  // looked up in the log folder. The setters take either form.
  builder.SetLogConsRec(RetConsReci(ProtNFe(A().Chave, A().Digest, "204")));
  builder.SetSalvarComo(destDir + A().Chave + "-nfe.xml");
  try {
    builder.GerarXmlDestinatario();
    FAIL();
  } catch (const EkrvNFeXmlDestinatario& e) {
    EXPECT_STREQ(e.what(), "O xml não está autorizado, cstat de retorno: 204 ");
  }
  EXPECT_FALSE(Existe(A().Chave + "-nfe.xml"));
  EXPECT_TRUE(Existe("Erro-" + A().Chave));
  EXPECT_TRUE(salvos.empty());
}

TEST_F(XmlDestinatario, LogTextsWithoutDiskWrites) {
  // As the engine hands over logs loaded by the host: texts, and no files written.
  builder.SetChaveNFe(A().Chave);
  builder.SetLogEnvio(EnviNFe());
  builder.SetLogConsChave(RetConsSit(InfProt(A().Chave, A().Digest, "100")));
  // With disk writes off, the distribution XML is the return value. It ends right after the root
  // element, without the CR LF that a saved file has.
  builder.SetSalvarLogsEmDisco(false);
  const std::string xml = builder.GerarXmlDestinatario();
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\"")) << xml.substr(0, 80);
  EXPECT_TRUE(xml.ends_with("</protNFe></nfeProc>"));
  TkrvTarnUtils utils;
  EXPECT_NO_THROW(utils.ValidateSchema(xml, kNs, test::SchemasDir() + "PL_009_V4/procNFe_v4.00.xsd"));
  EXPECT_EQ(Arquivos().size(), 4u) << "only the link files";
  EXPECT_TRUE(salvos.empty());
}

TEST_F(XmlDestinatario, MissingInputsFailClearly) {
  const std::string outraChave = "43180906929383000163550010000000991000010990";
  struct Caso {
    const char* nome;
    // The cases run in order on one builder and one folder, and each leaves its state to the next.
    // The fourth, for example, needs the receipt's link file, which the first deleted and the
    // third wrote again.
    std::function<void()> preparar;
    std::function<void()> gerar;
    std::string mensagem;  // "" when nothing is built and nothing raised
  } casos[] = {
      {"receipt without link file", [&] { rtl::DeleteFile(destDir + kRecibo); Recibo(ProtNFe(A().Chave, A().Digest, "100")); },
       [&] { builder.GerarXmlDestinatario(kRecibo, dir.Path()); }, ""},
      {"key without link file", [&] { rtl::DeleteFile(destDir + A().Chave); },
       [&] { builder.GerarXmlDestinatario(A().Chave, dir.Path()); }, ""},
      {"send log missing", [&] { Vinculo(kRecibo, "missing-env-lot.xml"); Recibo(ProtNFe(A().Chave, A().Digest, "100")); },
       [&] { builder.GerarXmlDestinatario(kRecibo, dir.Path()); },
       "Arquivo de Log " + logDir + "missing-env-lot.xml não existe."},
      {"receipt log missing", [&] { builder.SetLogConsRec(logDir + "missing-pro-rec.xml"); },
       [&] { builder.GerarXmlDestinatario(kRecibo, dir.Path()); },
       "Arquivo de Log " + logDir + "missing-pro-rec.xml não existe."},
      {"protocol missing",
       [&] {
         // The reply holds a protocol for B alone, so the lookup for A comes back empty. The
         // message gives the log as it was set, here the full path.
         Recibo(ProtNFe(B().Chave, B().Digest, "100"));
         builder.SetChaveNFe(A().Chave);
         builder.SetLogEnvio(kLogEnvio);
         builder.SetSalvarComo(destDir + A().Chave + "-nfe.xml");
       },
       [&] { builder.GerarXmlDestinatario(); },
       "NFe Id: " + A().Chave + " não encontrada no Log : " + logDir + kLogRecibo + " "},
      {"NF-e missing from the send log",
       [&] {
         // The key is well formed and has a protocol, but no NF-e in the send log carries it, so
         // the search there is what fails.
         Recibo(ProtNFe(outraChave, A().Digest, "100"));
         builder.SetChaveNFe(outraChave);
         builder.SetLogEnvio(kLogEnvio);
         builder.SetSalvarComo(destDir + outraChave + "-nfe.xml");
       },
       [&] { builder.GerarXmlDestinatario(); },
       "NFe Id: " + outraChave + " não encontrada no Log : " + kLogEnvio + " "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    c.preparar();
    if (c.mensagem.empty()) {
      EXPECT_NO_THROW(c.gerar());
    } else {
      try {
        c.gerar();
        ADD_FAILURE() << "no failure raised";
      } catch (const EkrvNFeException& e) {
        EXPECT_EQ(e.what(), c.mensagem);
      }
    }
    // Link files and "Erro-" files have no .xml ending and may remain. What must not appear is a
    // distribution file.
    for (const auto& f : Arquivos()) EXPECT_FALSE(f.ends_with(".xml")) << f;
    EXPECT_TRUE(salvos.empty());
  }
}

TEST_F(XmlDestinatario, NumbersAndKeysFromOutsideStayInTheFolder) {
  // Some of these have the 15 characters of a receipt number and the last has the length of a key,
  // so length alone must not let them through: the content has to be digits.
  for (const std::string& numero : {std::string("12345678901234567890"), std::string("../../x"),
                                   std::string("../../../../abc"), std::string("35100000000000A"),
                                   std::string("../../../../../../../../../../../../../../xx")}) {
    try {
      builder.GerarXmlDestinatario(numero, dir.Path());
      ADD_FAILURE() << numero;
    } catch (const EkrvNFeXmlDestinatario& e) {
      EXPECT_EQ(std::string(e.what()),
                "O Número informado: " + numero + " não se refere nem a um Recibo e nem a uma Chave de NFe");
    }
  }

  // A key in the reply that is not a key: refused, nothing written outside (or inside) the folder.
  const std::string fora = "../../../../x";
  Recibo(ProtNFe(fora, A().Digest, "100"));
  try {
    builder.GerarXmlDestinatario(kRecibo, dir.Path());
    ADD_FAILURE();
  } catch (const EkrvNFeXmlDestinatario& e) {
    // The receipt number was good, so this is another check with its own message: the key inside
    // the reply is tested before it becomes part of a file name.
    EXPECT_STREQ(e.what(), "Chave inválida, a chave deve conter apenas números, e conter 44 caracteres");
  }
  EXPECT_FALSE(rtl::FileExists(destDir + fora + "-nfe.xml"));
  EXPECT_TRUE(Existe(kRecibo));

  builder.SetChaveNFe("../../x");
  EXPECT_THROW(builder.GerarXmlDestinatario(), EkrvNFeXmlDestinatario);
  EXPECT_FALSE(rtl::FileExists(destDir + "../../x"));

  // A link file naming a send log elsewhere: only its file-name part is taken, in the log folder.
  Vinculo(A().Chave, "../../../elsewhere/" + std::string(kLogEnvio));
  rtl::WriteTextFile(logDir + "a-sit.xml", RetConsSit(InfProt(A().Chave, A().Digest, "100")));
  // Clears the receipt log left by the earlier part of this test, so that the protocol can come
  // only from the query log.
  builder.SetLogConsRec("");
  builder.SetLogConsChave(logDir + "a-sit.xml");
  builder.GerarXmlDestinatario(A().Chave, dir.Path());
  ConferirArquivo(A().Chave + "-nfe.xml", A(), "100");
}

TEST_F(XmlDestinatario, ProtocolNumberOfTheReplyAddsNoAttribute) {
  // A quotation mark is legal in element text, but the builder makes the Id of infProt from "ID"
  // plus nProt. Copied as it stands, 1" evil="2 would close the attribute and open a second one;
  // escaped, it stays one odd Id value.
  const std::string prot = rtl::StringReplace(InfProt(A().Chave, A().Digest, "100"),
                                              "<nProt>143180006932433</nProt>", "<nProt>1\" evil=\"2</nProt>");
  rtl::WriteTextFile(logDir + "a-sit.xml", RetConsSit(prot));
  builder.SetLogConsChave(logDir + "a-sit.xml");
  builder.GerarXmlDestinatario(A().Chave, dir.Path());
  const std::string xml = Ler(A().Chave + "-nfe.xml");
  TkrvTarnUtils utils;
  std::string valor;
  EXPECT_TRUE(utils.XPathSelectSingleNode(xml, "//kvo:infProt/@Id", valor, "", true));
  EXPECT_EQ(valor, "ID1\" evil=\"2");
  EXPECT_FALSE(utils.XPathSelectSingleNode(xml, "//kvo:infProt/@evil", valor, "", true));
}

}  // namespace
}  // namespace krv
