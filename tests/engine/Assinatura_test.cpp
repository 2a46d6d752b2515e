// Signing of NF-e: the result verified by xmlsec1 and the official schema, the batch and key checks, the
// technical-responsible code and the contingency checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>

#include "common/krvNFeException.h"
#include "rtl/Strings.h"
#include "engine/SimuladorEnv.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

// The engine's steps that a host never calls alone.
class TNFeTeste : public TkrvNFe {
public:
  using TkrvNFe::LimparNotaAssinada;
  using TkrvNFe::ValidarContingencia;
};

// Every NFe element of a text, in order.
std::vector<std::string> Notas(const std::string& aTexto) {
  // The pattern keeps the blank after NFe, so only an opening tag that carries attributes starts a
  // note; a bare <NFe> is not counted.
  std::vector<std::string> notas;
  for (std::size_t a = aTexto.find("<NFe "); a != std::string::npos; a = aTexto.find("<NFe ", a + 1)) {
    // An element left open ends the scan, so the list then holds just the complete notes before
    // it.
    const std::size_t b = aTexto.find("</NFe>", a);
    if (b == std::string::npos) break;
    // The 6 is the length of "</NFe>". With a = 10 and b = 100, substr(10, 96) takes positions 10
    // to 105, closing tag included.
    notas.push_back(aTexto.substr(a, b + 6 - a));
  }
  return notas;
}

// Computes the expected hashCSRT independently of the engine, by hashing the raw bytes of the text
// and encoding the binary digest, not its hexadecimal form.
std::string Sha1Base64(const std::string& aTexto) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(aTexto.data()), aTexto.size(), digest);
  // A SHA-1 digest has 20 bytes, which Base64 turns into 28 characters. EVP_EncodeBlock adds a
  // final zero, so 29 of the 64 bytes are written and the buffer can be returned as a C string.
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA_DIGEST_LENGTH);
  return reinterpret_cast<const char*>(b64);
}

class AssinaturaTest : public SimuladorTest {};

TEST_F(AssinaturaTest, SignedNFeVerifyWithXmlsecAndValidateAgainstTheOfficialSchema) {
  TkrvNFe nfe;
  Configurar(nfe);
  // The two notes differ in their number of items and go through one call, so the test also sees
  // that each gets its own signature and that their order is kept.
  const std::string primeira = NovaNFe(), segunda = NovaNFe(TNFeExemploOpcoes().ComItens(8));
  // A batch as hosts hand it: NF-e on lines of their own, after a declaration.
  const std::string assinado =
      nfe.AssinarNota("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + primeira + "\r\n" + segunda + "\r\n");
  EXPECT_EQ(assinado.find("<?xml"), std::string::npos);
  EXPECT_EQ(assinado.find('\r'), std::string::npos);
  EXPECT_EQ(assinado.find('\n'), std::string::npos);
  const std::vector<std::string> notas = Notas(assinado);
  // This must stop the test on failure, since the lines below index both elements.
  ASSERT_EQ(notas.size(), 2u);
  EXPECT_EQ(notas[0] + notas[1], assinado);  // back to back, nothing else
  // The key of the second input has to be in the second output, which shows that signing does not
  // reorder the batch.
  EXPECT_THAT(notas[1], HasSubstr("Id=\"NFe" + Chave(segunda) + "\""));
  // Each note is checked after being cut out of the batch, so its signature has to hold without
  // the text around it. The tool's output goes into saida and is shown when a check fails.
  for (const std::string& nota : notas) {
    std::string saida;
    EXPECT_TRUE(XmlsecVerifies(nota, "infNFe", TestPki().CaCert, &saida)) << saida;
    EXPECT_TRUE(XmllintValidates(nota, SchemasDir() + "PL_009_V4/nfe_v4.00.xsd", &saida)) << saida;
    // The signature has to follow infNFe directly, with the XML signature namespace declared on
    // the Signature element itself.
    EXPECT_THAT(nota, HasSubstr("</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
  }
}

// The object has no certificate configured, so whichever exception comes out tells how far the
// call got. The first three texts must fail on their content, and only the well-formed note may
// reach the certificate failure.
TEST_F(AssinaturaTest, BatchIsCheckedBeforeTheCertificate) {
  TkrvNFe semCertificado;
  semCertificado.SetDiagnosticMode(false);
  EXPECT_EQ(MensagemDe<EkrvSignatureException>([&] { semCertificado.AssinarNota(""); }),
            "XML informado está vazio ou inválido");
  // The element infNFeSupl begins with the name infNFe but must not pass for it, so this text
  // counts as having no notes although it has an NFe element.
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { semCertificado.AssinarNota("<NFe><infNFeSupl/></NFe>"); }),
            "Não foi possível encontrar notas fiscais no arquivo");
  const std::string nota = NFeExemplo(TNFeExemploOpcoes().ComItens(1));
  std::string lote;
  // One note over the limit of 50. The same note is repeated, key included, and the size failure
  // is still the one reported.
  for (int i = 0; i < 51; ++i) lote += nota;
  EXPECT_EQ(MensagemDe<EkrvNFeMaxSizeException>([&] { semCertificado.AssinarNota(lote); }),
            "O Lote não pode possuir mais de 50 notas.");
  // A single good note passes the batch checks, so the missing certificate is what stops it.
  EXPECT_THROW(semCertificado.AssinarNota(nota), EkrvCertStoreException);

  TkrvNFe nfe;
  Configurar(nfe);
  lote.clear();
  // Exactly 50 notes is the largest batch accepted, and all 50 must come back signed.
  for (int i = 0; i < 50; ++i) lote += NovaNFe(TNFeExemploOpcoes().ComItens(1));
  EXPECT_EQ(Notas(nfe.AssinarNota(lote)).size(), 50u);
}

// The faulty note comes second, after a good one, so the call has to fail as a whole instead of
// returning the first note signed.
TEST_F(AssinaturaTest, EveryKeyMustBe44DigitsBeforeAnythingIsSigned) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string boa = NovaNFe(TNFeExemploOpcoes().ComItens(1));
  const std::string chave = Chave(boa);
  // Without its first digit the key has 43 digits and fails on length. The next variant keeps 44
  // characters but ends in X, so a check of length alone would let it through.
  const std::string curta = rtl::StringReplace(boa, chave, chave.substr(1));
  const std::string letra = rtl::StringReplace(boa, chave, chave.substr(0, 43) + "X");
  for (const std::string& errada : {curta, letra})
    EXPECT_EQ(MensagemDe<EkrvSignatureException>([&] { nfe.AssinarNota(boa + errada); }),
              "Chave inválida, a chave deve conter apenas números, e conter 44 caracteres");
  // The pattern includes the blank after the attribute, so it matches only while another attribute
  // follows Id in the sample. If it matched nothing, the note would stay good and the expected
  // failure would not come.
  const std::string semId = rtl::StringReplace(boa, "Id=\"NFe" + chave + "\" ", "");
  EXPECT_EQ(MensagemDe<EkrvSignatureException>([&] { nfe.AssinarNota(semId); }),
            "Campo Id não encontrado para nota fiscal");
  // The Id signed is the infNFe's own, whatever other element carries an Id before it.
  const std::string outroId = rtl::StringReplace(boa, "<NFe ", "<NFe Id=\"X\" ");
  // Guards against a replacement that found nothing, in which case the checks below would pass on
  // an ordinary note and prove nothing.
  ASSERT_NE(outroId, boa);
  const std::string assinada = nfe.AssinarNota(outroId);
  // The reference has to name the Id of infNFe; picking the first Id in the text would give "#X"
  // here.
  EXPECT_THAT(assinada, HasSubstr("<Reference URI=\"#NFe" + chave + "\">"));
  std::string saida;
  EXPECT_TRUE(XmlsecVerifies(assinada, "infNFe", TestPki().CaCert, &saida)) << saida;
}

TEST_F(AssinaturaTest, TechnicalResponsibleCodeFillsItsBlock) {
  const std::string csrt = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";  // 36 characters
  // The case further down that removes one character depends on this exact length.
  ASSERT_EQ(csrt.size(), 36u);
  struct TCaso {
    const char* Nome;
    std::string IdCSRT, CSRT;
    // The note already carries both tags before it is signed.
    bool ComValoresAntigos;
    // Whether signing must write the identifier and the hash; otherwise the block has to come out
    // as it went in.
    bool Preenche;
  };
  // The block is filled only when the identifier and the code are both set. One without the other
  // is no error and leaves the note alone.
  const TCaso casos[] = {
      {"both tags appended", "01", csrt, false, true},
      {"old values overwritten", "01", csrt, true, true},
      {"no code: untouched", "01", "", false, false},
      {"no identifier: untouched", "", csrt, false, false},
  };
  for (const TCaso& c : casos) {
    TkrvNFe nfe;
    Configurar(nfe);
    nfe.SetIdCSRT(c.IdCSRT);
    nfe.SetCSRT(c.CSRT);
    std::string nota = NovaNFe(TNFeExemploOpcoes().ComItens(1).ComRespTecnico());
    // The old tags hold an identifier other than 01 and another hash, so a value left in place
    // would show up in the comparison.
    if (c.ComValoresAntigos)
      nota = rtl::StringReplace(nota, "</fone></infRespTec>",
                                "</fone><idCSRT>99</idCSRT><hashCSRT>QUFBQUFBQUFBQUFBQUFBQUFBQUE=</hashCSRT></infRespTec>");
    const std::string assinada = nfe.AssinarNota(nota);
    const std::string bloco = ObterValorTag("infRespTec", assinada);
    if (c.Preenche) {
      // The expected hash covers the code followed by the note's 44-digit key, 80 characters in
      // all. Matching from fone to the end also proves that no old tag remains between or after
      // the new ones.
      EXPECT_THAT(bloco, ::testing::EndsWith("<fone>1140028922</fone><idCSRT>01</idCSRT><hashCSRT>" +
                                             Sha1Base64(csrt + Chave(nota)) + "</hashCSRT>"))
          << c.Nome;
      std::string saida;
      // The block lies inside infNFe, which the signature covers, so it must be filled before the
      // digest is taken. Filling it afterwards would make the xmlsec check fail.
      EXPECT_TRUE(XmllintValidates(assinada, SchemasDir() + "PL_009_V4/nfe_v4.00.xsd", &saida)) << saida;
      EXPECT_TRUE(XmlsecVerifies(assinada, "infNFe", TestPki().CaCert, &saida)) << saida;
    } else {
      EXPECT_EQ(bloco, ObterValorTag("infRespTec", nota)) << c.Nome;
    }
  }
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetIdCSRT("01");
  // The code now has 35 characters, and with the identifier set it is no longer ignored but
  // refused.
  nfe.SetCSRT(csrt.substr(1));
  const std::string mensagem =
      MensagemDe<EkrvNFeCheckParams>([&] { nfe.AssinarNota(NovaNFe(TNFeExemploOpcoes().ComItens(1).ComRespTecnico())); });
  EXPECT_EQ(mensagem, "aCSRT inválida para gerar a HashCSRT.");
  // The code passed as an argument is the one hashed, not the 35-character one still set on the
  // object. The key is simply appended, so even the two characters "35" are accepted here.
  EXPECT_EQ(nfe.GerarHashCSRT("35", csrt), Sha1Base64(csrt + "35"));
}

TEST_F(AssinaturaTest, ContingencyFieldsMatchTheEmissionTypeAndTheOperationMode) {
  const std::string k556 =
      "556 - Rejeição: Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal";
  const std::string k557 = "557 - Rejeição: A Justificativa de entrada em contingência deve ser informada";
  const std::string k15 = "A justificativa para entrada em contingência deve ter no mínimo 15 dígitos.";
  const std::string kSVCRS = "No Modo Operação SVCRS (SVC-RS), o tipo emissão (tpEmis) deve ser igual a 7.";
  const std::string kEPEC = "No Modo Operação EPEC, o tipo emissão (tpEmis) deve ser igual a 4.";
  struct TCaso {
    TVersaoManual Versao;
    TModoOperacao Modo;
    std::string TpEmis, Justificativa;
    std::string Mensagem;  // empty: passes
  };
  // The rows cover both sides of each rule. With manual vm60, type 1 refuses a justification that
  // vm30 lets pass, and type 6 requires one: empty gives 557, 14 characters are too few and 15 are
  // enough. In the SVCRS row the justification is empty too, yet the mode's message is the one
  // expected.
  const TCaso casos[] = {
      {vm60, moNormal, "1", "", ""},
      {vm60, moNormal, "1", "QUEDA DO SERVICO DA SEFAZ", k556},
      {vm30, moNormal, "1", "QUEDA DO SERVICO DA SEFAZ", ""},
      {vm60, moNormal, "6", "", k557},
      {vm60, moNormal, "6", std::string(14, 'J'), k15},
      {vm60, moNormal, "6", std::string(15, 'J'), ""},
      {vm60, moNormal, "9", "", "Tipo de Emissão 9 é válido. Utilize (1,2,3,4 ou 5)"},
      {vm30, moSVCRS, "6", "", kSVCRS},
      {vm60, moSVCAN, "6", "QUEDA DO SERVICO DA SEFAZ", ""},
      {vm60, moEPEC, "1", "", kEPEC},
  };
  for (const TCaso& c : casos) {
    TNFeTeste nfe;
    nfe.SetDiagnosticMode(false);
    nfe.SetVersaoManual(c.Versao);
    nfe.SetModoOperacao(c.Modo);
    const std::string nota = NFeExemplo(TNFeExemploOpcoes().ComItens(1).ComTpEmis(c.TpEmis, c.Justificativa));
    const std::string onde = c.TpEmis + "/" + c.Justificativa;
    if (c.Mensagem.empty()) {
      EXPECT_NO_THROW(nfe.ValidarContingencia(nota)) << onde;
    } else {
      // The exception is caught by hand because both its message and its dynamic type are checked.
      try {
        nfe.ValidarContingencia(nota);
        ADD_FAILURE() << "passed: " << onde;
      } catch (const EkrvNFeException& e) {
        EXPECT_EQ(e.Message(), c.Mensagem) << onde;
        // Checked in both directions: rows with a special mode must raise the operation mode
        // class, and rows with moNormal must not.
        EXPECT_EQ(dynamic_cast<const EkrvNFeModoOperacaoException*>(&e) != nullptr, c.Modo != moNormal) << onde;
      }
    }
  }
  // Signing runs the check on every NF-e.
  TkrvNFe nfe;
  Configurar(nfe);
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.AssinarNota(NovaNFe(TNFeExemploOpcoes().ComItens(1).ComTpEmis("6"))); }), k557);
}

TEST_F(AssinaturaTest, SignedTextIsCleanedOfBlankPairsDeclarationAndLineEnds) {
  TNFeTeste nfe;
  // Blanks are removed two at a time. The four in SignatureValue are two pairs and vanish, while
  // the five in X509Data leave one behind, so a single blank between words survives.
  const std::string limpo = nfe.LimparNotaAssinada(
      "<?xml version=\"1.0\"?>\r\n<NFe><Signature><SignatureValue>ab    cd</SignatureValue>\r\n"
      "<KeyInfo><X509Data>A     B</X509Data></KeyInfo></Signature></NFe>");
  EXPECT_EQ(limpo,
            "<NFe><Signature><SignatureValue>abcd</SignatureValue><KeyInfo><X509Data>A B</X509Data></KeyInfo>"
            "</Signature></NFe>");
}

}  // namespace
}  // namespace krv::test
