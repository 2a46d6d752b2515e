// SignXmlById: signatures that the xmlsec1 tool and the official schemas accept, in the exact form the
// authority expects, without touching the rest of the document.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"
#include "TarnXFixtures.h"

namespace krv::test {
namespace {

// Start tag with the default namespace and no other attribute. The tests search for it and count
// it, so a prefixed signature or one with an extra attribute would not match.
const char kSignatureStart[] = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";

// Each test gets a new TkrvTarnX that already has the client certificate and signs infNFe. Tests
// of other elements must overwrite ElementToSign themselves before they sign.
class TarnXSigner : public ::testing::Test {
protected:
  void SetUp() override {
    UseClientCertificate(tarn);
    tarn.SignerSettings().ElementToSign = "infNFe";
  }
  std::string NFeXsd() const { return SchemasDir() + "PL_009_V4/nfe_v4.00.xsd"; }

  TkrvTarnX tarn;
};

// The leaf certificate as KeyInfo carries it: the PEM body on one line.
std::string LeafBase64() {
  // The bodies of all certificates in the file would be joined, so the comparison with a single
  // X509Certificate needs a file that holds just one.
  std::string pem = rtl::ReadTextFile(TestPki().ClientCert), b64;
  // rfind with position 0 matches only at the start of the line, so the BEGIN and END lines are
  // dropped. Trim removes a carriage return left by the split on '\n'.
  for (const auto& line : rtl::Split(pem, '\n'))
    if (!line.empty() && line.rfind("-----", 0) != 0) b64 += rtl::Trim(line);
  return b64;
}

TEST_F(TarnXSigner, SignedNFeVerifiesWithXmlsecAndValidatesAgainstTheOfficialSchema) {
  const std::string signed_ = tarn.SignXmlById(SampleNFe(), kSampleNFeId);
  std::string out;
  // The external tool judges the signature independently of the signing code. What the helper
  // leaves in out is printed if the check fails.
  EXPECT_TRUE(XmlsecVerifies(signed_, "infNFe", TestPki().CaCert, &out)) << out;
  EXPECT_TRUE(XmllintValidates(signed_, NFeXsd(), &out)) << out;
}

TEST_F(TarnXSigner, SignatureHasTheStandardFormAndNothingElseChanges) {
  // The last check compares byte for byte, so line breaks at the end of the sample are removed
  // first. The test therefore says nothing about how the signer treats them.
  std::string input = SampleNFe();
  while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
  const std::string signed_ = tarn.SignXmlById(input, kSampleNFeId);

  // Right after the signed element, default namespace, on one line, no declaration added.
  EXPECT_NE(signed_.find(std::string("</infNFe>") + kSignatureStart + "<SignedInfo>"), std::string::npos);
  // With position 0 this asks only whether the text starts with a declaration; the sample must not
  // have gained one by being signed.
  EXPECT_EQ(signed_.rfind("<?xml", 0), std::string::npos);
  const std::string sig = Slice(signed_, kSignatureStart, "</Signature>");
  // Stops the test here, because an empty slice would let the line break and KeyValue checks below
  // pass without having looked at anything.
  ASSERT_FALSE(sig.empty());
  EXPECT_EQ(sig.find('\n'), std::string::npos);
  // Canonicalisation, signature, transform and digest algorithms, in that order. Each must appear
  // as an Algorithm value somewhere in the signature; which element carries it is not checked.
  for (const char* uri : {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
                          "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
                          "http://www.w3.org/2000/09/xmldsig#enveloped-signature",
                          "http://www.w3.org/2000/09/xmldsig#sha1"})
    EXPECT_NE(sig.find(std::string("Algorithm=\"") + uri + "\""), std::string::npos) << uri;
  // The reference is "#" followed by the Id, so the digest covers the element with that Id and not
  // the whole document.
  EXPECT_NE(sig.find(std::string("<Reference URI=\"#") + kSampleNFeId + "\">"), std::string::npos);
  EXPECT_EQ(Count(sig, "<X509Certificate>"), 1);
  // Slice keeps both delimiters, so the expected text carries the tags too. The base64 must be on
  // one line, as LeafBase64 builds it.
  EXPECT_EQ(Slice(sig, "<X509Certificate>", "</X509Certificate>"),
            "<X509Certificate>" + LeafBase64() + "</X509Certificate>");
  EXPECT_EQ(sig.find("KeyValue"), std::string::npos);

  // Without its signature the document is the input, byte for byte (indentation included).
  std::string rest = signed_;
  // The check for an empty slice above matters here as well: sig is a piece of signed_, so find
  // gives a real position and exactly the signature is cut out.
  rest.erase(rest.find(sig), sig.size());
  EXPECT_EQ(rest, input);
}

TEST_F(TarnXSigner, SignatureSurvivesExtractionAndReserialisationThroughTheXmlLayer) {
  const std::string signed_ = tarn.SignXmlById(SampleNFe(), kSampleNFeId);
  // What the engine does with a signed NF-e: take it out by XPath, put it in a batch, take it out again.
  TkrvTarnUtils utils;
  // In XPath 1.0 a name without a prefix means no namespace, so the NF-e elements can be reached
  // only through a prefix bound to their namespace.
  const std::string ns = std::string("xmlns:kvo=\"") + kNFeNs + "\"";
  std::string nfe, again;
  ASSERT_TRUE(utils.XPathSelectSingleNode(signed_, "//kvo:NFe", nfe, ns));
  // The batch declares the same default namespace as the NF-e and no other. Inclusive
  // canonicalisation takes in the namespaces inherited from ancestors, so an extra prefix declared
  // here would change the digest of infNFe.
  const std::string batch = std::string("<enviNFe xmlns=\"") + kNFeNs +
                            "\" versao=\"4.00\"><idLote>1</idLote><indSinc>0</indSinc>" + nfe + "</enviNFe>";
  // This path is absolute, unlike the first one: the NFe must be a direct child of the batch's
  // root.
  ASSERT_TRUE(utils.XPathSelectSingleNode(batch, "/kvo:enviNFe/kvo:NFe", again, ns));
  std::string out;
  EXPECT_TRUE(XmlsecVerifies(again, "infNFe", TestPki().CaCert, &out)) << out;
}

TEST_F(TarnXSigner, ReindentedSamplesNoLongerVerify) {
  // Signed by the authority's client, then re-indented: a digest check must catch it.
  const std::string proc = SampleText("nfe_layout4_com_prot.xml");
  // Without a signature the verification would fail for the wrong reason and the test would prove
  // nothing.
  ASSERT_NE(proc.find("<Signature"), std::string::npos);
  std::string out;
  // Canonicalisation keeps the white space between elements, so new indentation inside infNFe
  // changes its digest although the data is the same.
  EXPECT_FALSE(XmlsecVerifies(proc, "infNFe", "", &out)) << out;
}

// Element serves three times in the loop: as the ElementToSign setting, in the closing tag looked
// for, and in the verification.
struct TKindCase {
  const char* Element;
  std::string Xml;
  std::string Id;
};

TEST_F(TarnXSigner, SignsEventsVoidingsAndDpecLikeNFe) {
  const std::string ns = kNFeNs;
  const TKindCase cases[] = {
      {"infEvento", SampleEnvEvento(), kSampleEventoId},
      {"infInut",
       "<inutNFe xmlns=\"" + ns + "\" versao=\"4.00\"><infInut Id=\"ID35241234567800019555001000000001000000001\">"
       "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>55</mod>"
       "<serie>1</serie><nNFIni>1</nNFIni><nNFFin>1</nNFFin><xJust>Numeração pulada por falha do sistema</xJust>"
       "</infInut></inutNFe>",
       "ID35241234567800019555001000000001000000001"},
      {"infDPEC",
       "<envDPEC xmlns=\"" + ns + "\" versao=\"1.01\"><infDPEC Id=\"DPEC123456780001950\"><tpAmb>2</tpAmb>"
       "<verProc>1</verProc><CNPJ>12345678000195</CNPJ></infDPEC></envDPEC>",
       "DPEC123456780001950"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Element);
    // Has to be set before each signature, because an Id that belongs to an element of another
    // name is refused.
    tarn.SignerSettings().ElementToSign = c.Element;
    const std::string signed_ = tarn.SignXmlById(c.Xml, c.Id);
    // The signature must follow the closing tag directly, as the next sibling of the signed
    // element and with no white space between them.
    EXPECT_NE(signed_.find("</" + std::string(c.Element) + ">" + kSignatureStart), std::string::npos);
    EXPECT_EQ(Count(signed_, kSignatureStart), 1);  // the sample's old signature was replaced
    std::string out;
    EXPECT_TRUE(XmlsecVerifies(signed_, c.Element, TestPki().CaCert, &out)) << out;
  }
}

TEST_F(TarnXSigner, TextWithAccentsAndEntitiesIsSignedAsItStands) {
  tarn.SignerSettings().ElementToSign = "infInut";
  const std::string xml = std::string("<inutNFe xmlns=\"") + kNFeNs + "\" versao=\"4.00\"><infInut Id=\"ID1\">"
                          "<xJust>Correção &amp; ajuste de número &lt;5&gt;</xJust></infInut></inutNFe>";
  const std::string signed_ = tarn.SignXmlById(xml, "ID1");
  // The text must come back as it was written: "&amp;" must not become "&amp;amp;", and the
  // accented letters must not turn into character references.
  EXPECT_NE(signed_.find("<xJust>Correção &amp; ajuste de número &lt;5&gt;</xJust>"), std::string::npos);
  std::string out;
  EXPECT_TRUE(XmlsecVerifies(signed_, "infInut", "", &out)) << out;
}

TEST_F(TarnXSigner, SigningAgainLeavesOneValidSignature) {
  const std::string once = tarn.SignXmlById(SampleNFe(), kSampleNFeId);
  // The input now carries the signature of the first pass. It stands outside infNFe, so the signed
  // content is the same both times.
  const std::string twice = tarn.SignXmlById(once, kSampleNFeId);
  EXPECT_EQ(Count(twice, kSignatureStart), 1);
  std::string out;
  // The count alone would also be met by a stale or damaged signature; this shows that the
  // remaining one is good.
  EXPECT_TRUE(XmlsecVerifies(twice, "infNFe", TestPki().CaCert, &out)) << out;
}

// Each signature borrows the object's one key: it must outlive every signing context, a refused document
// included, and objects on their own threads sign at the same time.
TEST_F(TarnXSigner, TheObjectsKeyServesEverySignatureAndEveryThread) {
  // The document is cut off, so signing fails. The same object signs again below, which would show
  // if the refusal had cost it its key.
  EXPECT_THROW(tarn.SignXmlById("<a><infNFe Id=\"a\">", "a"), ETarnwickException);
  constexpr int kThreads = 4, kSignatures = 12;
  std::vector<std::string> last(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread creates and configures an object of its own; tarn is used by the main thread
      // alone.
      TkrvTarnX own;
      UseClientCertificate(own);
      own.SignerSettings().ElementToSign = "infNFe";
      for (int i = 0; i < kSignatures; ++i) last[t] = own.SignXmlById(SampleNFe(), kSampleNFeId);
    });
  for (int i = 0; i < kSignatures; ++i) last.push_back(tarn.SignXmlById(SampleNFe(), kSampleNFeId));
  for (std::thread& t : threads) t.join();
  std::string out;
  for (const std::string& signed_ : {last.front(), last[kThreads - 1], last.back()})
    EXPECT_TRUE(XmlsecVerifies(signed_, "infNFe", TestPki().CaCert, &out)) << out;
  for (const std::string& signed_ : last) EXPECT_EQ(signed_, last.front());  // RSA PKCS#1 v1.5 is deterministic
}

// Message is a fragment looked for within the exception's text, not the whole text. Case only
// labels the trace.
struct TRefusal {
  const char* Case;
  std::string Xml;
  std::string Id;
  const char* Element;
  const char* Message;
};

TEST_F(TarnXSigner, RefusesWhatItCannotSignWithAClearMessage) {
  const std::string ns = kNFeNs;
  // Two elements with the Id "X": a reference to "#X" could mean either, so neither may be signed.
  const std::string two = "<a xmlns=\"" + ns + "\"><infNFe Id=\"X\"/><infNFe Id=\"X\"/></a>";
  // Each case breaks one condition. In "another element" the Id exists but belongs to infNFe while
  // infEvento is asked for. "The root" is refused because the signature goes after the signed
  // element, and a document cannot have a second element beside its root.
  const TRefusal cases[] = {
      {"Id not in the document", SampleNFe(), "NFe00000000000000000000000000000000000000000000", "infNFe",
       "Elemento com Id \"NFe00000000000000000000000000000000000000000000\" não encontrado"},
      {"empty Id", SampleNFe(), "", "infNFe", "Id do elemento a assinar não informado"},
      {"not XML", "<NFe><infNFe Id=\"a\">", "a", "infNFe", "XML inválido para assinatura"},
      {"Id twice", two, "X", "infNFe", "Id \"X\" repetido"},
      {"another element", SampleNFe(), kSampleNFeId, "infEvento", "não infEvento"},
      {"the root", "<infNFe xmlns=\"" + ns + "\" Id=\"R\"/>", "R", "infNFe", "não pode ser a raiz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    tarn.SignerSettings().ElementToSign = c.Element;
    try {
      tarn.SignXmlById(c.Xml, c.Id);
      // A non-fatal failure, so the remaining cases still run. An exception of another type is not
      // caught here and fails the test.
      ADD_FAILURE() << "signed";
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

TEST_F(TarnXSigner, UnusableCertificatesRefuseToSign) {
  const TTestPki& pki = TestPki();
  const std::pair<std::string, const char*> cases[] = {
      {pki.ExpiredP12, "Certificado vencido em"},
      {pki.NoKeyP12, "não possui chave privada"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    // Only the path changes; the other settings stay as SetUp left them. The second case also
    // shows that a new path is taken up after a refusal, since a remembered first certificate
    // would give the expiry message again.
    tarn.SignerSettings().CertificatePath = file;
    try {
      // Other tests sign this same document and Id successfully, so the refusal can come only from
      // the certificate.
      tarn.SignXmlById(SampleNFe(), kSampleNFeId);
      ADD_FAILURE() << "signed";
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace krv::test
