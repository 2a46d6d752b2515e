// Access key, check digits and state codes.
#include <gtest/gtest.h>

#include <functional>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// Split by field this reads 35, 2405, 12345678000195, 55, 001, 000000123, 1, 00000042 and the
// check digit 3, which is 2+4+14+2+3+9+1+8+1 = 44 positions. The digit comes from the other 43:
// weights 2 to 9 repeated from the right give a sum of 503, 503 mod 11 is 8, and 11 - 8 = 3.
// Changing one digit here means working out the last one again and revising the expected messages
// below that quote the key.
constexpr const char* kChaveFixa = "35240512345678000195550010000001231000000423";

// Returns the text of a raised exception, caught through the RTL's base class. It compares wording
// only, so tests that care about the exact class check that with EXPECT_THROW or with their own
// MessageOf instance.
const auto MensagemDe = &test::MessageOf<rtl::Exception>;

// The real authorised NF-e rebuilds its key from the fields of its own ide and emit groups.
TEST(Chave, RealNFeKeyRebuildsFromItsParts) {
  // The sample carries its authorisation as well, so the key stands in it twice: in the Id of
  // infNFe and in chNFe of infProt. Comparing the two first makes sure that the rebuild below is
  // measured against the right key.
  const std::string xml = test::SampleText("nfe_layout4_com_prot.xml");
  const std::string chave = ExtrairChaveNFe(xml);
  ASSERT_EQ(chave, ObterValorTagFilho("infProt", "chNFe", xml));
  // The fields are read from the ide group alone, so that a tag of the same name elsewhere in the
  // document cannot be picked up instead.
  const std::string ide = ObterValorTag("ide", xml);
  // The values go in as the XML has them, without padding: the series and number are widened by
  // MontarChaveNFe. The last argument is the folder for the error log, not a part of the key.
  const std::string montada =
      MontarChaveNFe(ObterValorTag("dhEmi", ide), ObterValorTag("cUF", ide), ObterValorTagFilho("emit", "CNPJ", xml),
                     ObterValorTag("mod", ide), ObterValorTag("serie", ide), ObterValorTag("nNF", ide),
                     ObterValorTag("tpEmis", ide), ObterValorTag("cNF", ide), "");
  EXPECT_EQ(montada, chave);
  // Index 43 is the last of the 44 positions, so this compares the calculated check digit with the
  // one the issuer wrote in cDV.
  EXPECT_EQ(montada.substr(43), ObterValorTag("cDV", ide));
  EXPECT_TRUE(ChaveNFeValida(chave, vm60, ""));

  // Decoding keeps the padding: the series comes back as "001" and the number as "000000026", so
  // these are texts of fixed width and not the values of the XML fields.
  const TkrvDecodeChaveNFe p = DecodificarChaveNFe(chave, vm60, "");
  EXPECT_EQ(p.cUF, "43");
  EXPECT_EQ(p.AAMM, "1809");
  EXPECT_EQ(p.CNPJ, "06929383000163");
  EXPECT_EQ(p.Modelo, "55");
  EXPECT_EQ(p.Serie, "001");
  EXPECT_EQ(p.nNF, "000000026");
  EXPECT_EQ(p.tpEmis, "1");
  EXPECT_EQ(p.cNF, "00001030");
  EXPECT_EQ(p.cDV, "1");
}

TEST(Chave, BuildsFromEitherDateFormAndPadsItsParts) {
  // Only the year and month enter the key, as "2405", so the day, the time and the zone of the
  // longer form make no difference to the result.
  for (const char* data : {"2024-05-10", "2024-05-10T14:30:00-03:00"})
    EXPECT_EQ(MontarChaveNFe(data, "35", "12345678000195", "55", "1", "123", "1", "42", ""), kChaveFixa) << data;
  // An 11-digit CPF takes the 14 positions of the document with "000" in front.
  const std::string cpf = MontarChaveNFe("2024-05-10", "35", "52998224725", "55", "1", "123", "1", "42", "");
  // Position 6 follows the two digits of the state and the four of the date. The padded document
  // also takes part in the weighted sum, which is why this key ends in 4 where the fixed one ends
  // in 3.
  EXPECT_EQ(cpf.substr(6, 14), "00052998224725");
  EXPECT_EQ(cpf, "35240500052998224725550010000001231000000424");
  // The series may be empty.
  EXPECT_EQ(MontarChaveNFe("2024-05-10", "35", "12345678000195", "55", "", "123", "1", "42", "").substr(22, 3), "000");
}

// A refused part is first raised as EkrvCheckParams and then raised again as EkrvNFeCheckParams
// with the prefix in front. Both write to the error log, so callers catch the second class while
// the log shows the two.
TEST(Chave, RefusedPartsArriveWrappedAndLoggedTwice) {
  const test::TempDir log;
  const std::string motivo = "Falha ao montar chave da NFe - Motivo: ";
  struct TCaso {
    const char *data, *uf, *doc, *mod, *serie, *nnf, *tpemis, *cnf, *mensagem;
  };
  // The signed values "-5" and "+1" are refused although they would convert to integers: a part
  // must consist of digits. Where a message quotes a whole key, it is the key before its check
  // digit, so the proper width there is 43. State "351" therefore prints 44 characters and is
  // still refused, while "aaaa-bb-cc" prints the right 43 and fails because "aabb" is not numeric.
  const std::vector<TCaso> casos{
      {"2024-05-10", "35", "12345678000195", "55", "1", "123", "1", "123456789",
       "O Código da nota(cNF) \"123456789\", excede o máximo de 8 dígitos (Manual 4.01)"},
      {"2024-05-10", "35", "12345678000195", "55", "1000", "123", "1", "42", "A série não pode ser maior que 999"},
      {"2024-05-10", "35", "12345678000195", "55", "1", "123", "12", "42",
       "O valor do tipo de emissão(tpEmis) \"12\" é inesperado."},
      {"2024-05", "35", "12345678000195", "55", "1", "123", "1", "42",
       "2024-05 Data de Emissão no Formato inválido.Utilizar YYYY-MM-DD para NF-e 2.0 ou YYYY-MM-DDTHH:mm:ssTZD "
       "para NF-e 3.10 e 4.00"},
      {"2024-05-10", "", "12345678000195", "55", "1", "", "1", "42",
       "Os Campos: Código da UF Emitente =  \rCNPJ/CPF do Emitente = 12345678000195 \rCódigo do Modelo do "
       "Documento Fiscal = 55 \rNúmero da Nota Fiscal = \rTipo de Emissão = 1\rCódigo (controle do sistema) Nota "
       "Fiscal = 42\rsão campos obrigatórios para o cálculo do dígito verificador."},
      {"2024-05-10", "-5", "12345678000195", "55", "1", "123", "1", "42",
       "O Código da UF Emitente \"-5\" deve ser um número Inteiro."},
      {"2024-05-10", "35", "1234567800019X", "55", "1", "123", "1", "42",
       "O CNPJ/CPF do Emitente \"1234567800019X\" deve ser um número Inteiro."},
      {"2024-05-10", "35", "12345678000195", "5a", "1", "123", "1", "42",
       "O Código do Modelo do Documento Fiscal \"5a\" deve ser um número Inteiro."},
      {"2024-05-10", "35", "12345678000195", "55", "+1", "123", "1", "42",
       "A Série do Documento Fiscal \"+1\" deve ser um número Inteiro."},
      {"2024-05-10", "35", "12345678000195", "55", "1", "12 3", "1", "42",
       "O Número da Nota Fiscal \"12 3\" deve ser um número Inteiro."},
      {"2024-05-10", "35", "12345678000195", "55", "1", "123", "1", "4.2",
       "O Código (controle do sistema) Nota Fiscal \"4.2\" deve ser um número Inteiro."},
      {"2024-05-10", "35", "12345678000195", "55", "1", "123", "X", "42",
       "O Tipo de Emissão \"X\" deve ser um número Inteiro."},
      // Parts of the wrong width would give a key of another length.
      {"2024-05-10", "35", "1234567800019", "55", "1", "123", "1", "42",
       "A Chave da NFe 352405123456780001955001000000123100000042 deve possuir exatamente 44 dígitos."},
      {"2024-05-10", "35", "12345678000195", "5", "1", "123", "1", "42",
       "A Chave da NFe 352405123456780001955001000000123100000042 deve possuir exatamente 44 dígitos."},
      {"2024-05-10", "35", "12345678000195", "55", "1", "1234567890", "1", "42",
       "A Chave da NFe 35240512345678000195550011234567890100000042 deve possuir exatamente 44 dígitos."},
      {"2024-05-10", "351", "12345678000195", "55", "1", "123", "1", "42",
       "A Chave da NFe 35124051234567800019555001000000123100000042 deve possuir exatamente 44 dígitos."},
      {"aaaa-bb-cc", "35", "12345678000195", "55", "1", "123", "1", "42",
       "A Chave da NFe 35aabb1234567800019555001000000123100000042 deve possuir exatamente 44 dígitos."},
  };
  // Each case makes the same failing call twice, once for the class and once for the text. The
  // number of log lines expected after the loop depends on that.
  for (const TCaso& c : casos) {
    EXPECT_THROW(MontarChaveNFe(c.data, c.uf, c.doc, c.mod, c.serie, c.nnf, c.tpemis, c.cnf, log.Path()),
                 EkrvNFeCheckParams);
    EXPECT_EQ(
        MensagemDe([&] { MontarChaveNFe(c.data, c.uf, c.doc, c.mod, c.serie, c.nnf, c.tpemis, c.cnf, log.Path()); }),
        motivo + c.mensagem);
  }
  // One line for the failed check, one for the wrapping failure.
  rtl::TStringList linhas;
  // The lines are read back in the order they were written, so the first two belong to the first
  // case of the table.
  linhas.LoadFromFile(log / "nfe_exception.log");
  // Two calls for each case and two lines for each call give 4 * 17 = 68. The multi-line message
  // about required fields still counts as one line, since its carriage returns do not reach the
  // log as breaks. A wrong count stops the test here, before the list is indexed.
  ASSERT_EQ(linhas.Count(), static_cast<int>(4 * casos.size()));
  // The inner failure is logged first, without the prefix. The line after it repeats the same
  // reason behind the wrapper's text.
  EXPECT_NE(linhas[0].find("EkrvCheckParams : O Código da nota(cNF)"), std::string::npos) << linhas[0];
  EXPECT_NE(linhas[1].find("EkrvNFeCheckParams : Falha ao montar chave da NFe - Motivo: O Código"), std::string::npos);
}

TEST(Chave, DecodesPerManualVersion) {
  // Under vm30 the key has no position for the emission type. The nine digits after the invoice
  // number are all the code, so the "1" that vm40 reads as tpEmis becomes the first digit of
  // "100000042".
  const TkrvDecodeChaveNFe antiga = DecodificarChaveNFe(kChaveFixa, vm30, "");
  EXPECT_EQ(antiga.tpEmis, "");
  EXPECT_EQ(antiga.cNF, "100000042");
  const TkrvDecodeChaveNFe nova = DecodificarChaveNFe(kChaveFixa, vm40, "");
  EXPECT_EQ(nova.tpEmis, "1");
  EXPECT_EQ(nova.cNF, "00000042");
  EXPECT_EQ(nova.cDV, "3");
}

// The key that may name a file or go into a request: 44 digits and nothing else.
TEST(Chave, AnAccessKeyIsExactly44Digits) {
  // This is a check of shape. Two of the refused texts, the ones starting with "NFe" and "../",
  // put three characters in place of three digits and so keep the length of 44; a test of length
  // alone would let them through.
  const std::string chave = "35180906929383000163550010000000011000010301";
  EXPECT_TRUE(ChaveAcesso(chave));
  for (const std::string& outro : {chave.substr(1), chave + "1", "NFe" + chave.substr(3), "../" + chave.substr(3),
                                   chave.substr(0, 43) + "x", std::string()})
    EXPECT_FALSE(ChaveAcesso(outro)) << outro;
}

TEST(Chave, KeysThatAreNot44CharactersAreRefused) {
  const std::string chave = kChaveFixa;
  // The limit is counted in characters and not in bytes. The last entry has the 44 bytes that a
  // plain size() would accept, yet it is refused.
  for (const std::string& ruim : std::vector<std::string>{chave.substr(0, 43), chave + "1", std::string(),
                                                          chave.substr(0, 42) + "é"}) {  // 44 bytes, 43 characters
    for (TVersaoManual versao : {vm30, vm60}) {
      // Decoding and validating refuse the length with the plain EkrvCheckParams and no prefix.
      // This differs from a failed rebuild, which arrives wrapped as EkrvNFeCheckParams.
      EXPECT_EQ(test::MessageOf<EkrvCheckParams>([&] { DecodificarChaveNFe(ruim, versao, ""); }),
                "A Chave da NFe " + ruim + " deve possuir exatamente 44 dígitos.");
      EXPECT_EQ(test::MessageOf<EkrvCheckParams>([&] { ChaveNFeValida(ruim, versao, ""); }),
                "A Chave da NFe " + ruim + " deve possuir exatamente 44 dígitos.");
    }
  }
}

// A key of 44 characters decodes whatever they are; a part that is not a number fails the rebuild, whose
// failure the check raises as it is.
TEST(Chave, NonDigitsInA44CharacterKeyFailTheRebuild) {
  // Validation works by decoding the key, building it again from the parts and comparing the
  // outcome. A bad character is therefore reported by whichever check of MontarChaveNFe meets it,
  // and the message names the part in which it stood.
  const test::TempDir log;
  const std::string motivo = "Falha ao montar chave da NFe - Motivo: ";
  struct TCaso {
    std::size_t posicao;  // 1-based, replaced by the text below
    std::string troca;
    TVersaoManual versao;
    std::string mensagem;  // "" when the check answers false
  };
  // Position 4 lies in the year, so the "2405" of the fixed key becomes "2X05"; no single check
  // names the date, and the failure comes from the finished key. With vm30 the message about the
  // code still quotes eight characters, although decoding under that version gives nine.
  const std::vector<TCaso> casos{
      {1, "X", vm60, "O Código da UF Emitente \"X5\" deve ser um número Inteiro."},
      {7, "X", vm60, "O CNPJ/CPF do Emitente \"X2345678000195\" deve ser um número Inteiro."},
      {7, "X", vm30, "O CNPJ/CPF do Emitente \"X2345678000195\" deve ser um número Inteiro."},
      {22, "X", vm60, "O Código do Modelo do Documento Fiscal \"5X\" deve ser um número Inteiro."},
      {23, "X", vm60, "A Série do Documento Fiscal \"X01\" deve ser um número Inteiro."},
      {34, "X", vm60, "O Número da Nota Fiscal \"00000012X\" deve ser um número Inteiro."},
      {35, "X", vm60, "O Tipo de Emissão \"X\" deve ser um número Inteiro."},
      {43, "X", vm60, "O Código (controle do sistema) Nota Fiscal \"0000004X\" deve ser um número Inteiro."},
      {43, "X", vm30, "O Código (controle do sistema) Nota Fiscal \"0000004X\" deve ser um número Inteiro."},
      {4, "X", vm60, "A Chave da NFe 352X051234567800019555001000000123100000042 deve possuir exatamente 44 dígitos."},
      {44, "X", vm60, ""},
      {44, "é", vm60, ""},
      {44, "é", vm30, ""},
  };
  for (const TCaso& c : casos) {
    std::string chave = kChaveFixa;
    // The replacement takes out one byte and may put in two: "é" gives 45 bytes but still 44
    // characters, so the key passes the length check and decodes.
    chave.replace(c.posicao - 1, 1, c.troca);
    SCOPED_TRACE(chave);
    const TkrvDecodeChaveNFe partes = DecodificarChaveNFe(chave, c.versao, log.Path());
    // The parts put back together must give the key unchanged, which shows that decoding loses and
    // alters nothing, whatever the characters. Under vm30 tpEmis is empty and adds nothing here.
    EXPECT_EQ(partes.cUF + partes.AAMM + partes.CNPJ + partes.Modelo + partes.Serie + partes.nNF + partes.tpEmis +
                  partes.cNF + partes.cDV,
              chave);
    if (c.mensagem.empty()) {
      // A bad last character is not an error. The check digit is not handed to the rebuild but
      // only compared with the calculated one, and "X" or "é" cannot match a digit.
      EXPECT_FALSE(ChaveNFeValida(chave, c.versao, log.Path()));
    } else {
      EXPECT_EQ(test::MessageOf<EkrvNFeCheckParams>([&] { ChaveNFeValida(chave, c.versao, log.Path()); }),
                motivo + c.mensagem);
    }
  }
}

TEST(Chave, ValidatesTheCheckDigit) {
  EXPECT_TRUE(ChaveNFeValida(kChaveFixa, vm60, ""));
  EXPECT_TRUE(ChaveNFeValida(kChaveFixa, vm40, ""));
  // The fixed key with its last digit raised from 3 to 4. A wrong digit is answered with false,
  // and exceptions are kept for keys that cannot be checked.
  EXPECT_FALSE(ChaveNFeValida("35240512345678000195550010000001231000000424", vm60, ""));
  // Keys of the older manuals: nine-digit code, no emission type.
  EXPECT_TRUE(ChaveNFeValida("35080512345678000195550010000001230000000426", vm30, ""));
  // The valid key above with 7 in place of 6, checked under the other old version.
  EXPECT_FALSE(ChaveNFeValida("35080512345678000195550010000001230000000427", vm202a, ""));
}

TEST(Chave, ExtractsTheKeyOfTheFirstNFeWhateverTheAttributeOrder) {
  const std::string k = kChaveFixa;
  struct TCaso {
    std::string xml, chave;
  };
  // When no usable key is found the answer is an empty text and not an exception. That covers a
  // missing Id, an Id that does not start with "NFe", a value whose closing quote never comes and
  // an empty document. Spaces, line breaks and single quotes around the attribute are accepted.
  for (const TCaso& c : std::vector<TCaso>{
           {R"(<NFe><infNFe Id="NFe)" + k + R"(" versao="4.00">)", k},
           {R"(<NFe><infNFe versao="4.00" Id="NFe)" + k + R"(">)", k},  // as real senders write it
           {"<infNFe\n  versao='4.00'\n  Id = 'NFe" + k + "'>", k},
           {R"(<infNFeSupl Id="NFe)" + k + R"("/><infNFe versao="4.00" Id="NFe)" + k + R"(">)", k},
           {R"(<infNFe versao="4.00" xId="NFe)" + k + R"(">)", ""},  // another attribute that merely ends in Id
           {R"(<infNFe versao="4.00" Id="ID)" + k + R"(">)", ""},
           {R"(<infNFe versao="4.00">)", ""},
           {R"(<infNFe versao="4.00" Id="NFe)", ""},
           {"", ""},
       })
    EXPECT_EQ(ExtrairChaveNFe(c.xml), c.chave) << c.xml;
  // The general reader hands the value over as written, prefix included, where ExtrairChaveNFe
  // takes the "NFe" off. The two calls have the wanted attribute once last and once first in the
  // tag.
  EXPECT_EQ(AtributoInicioTag(R"(<a><infEvento versao="1.00" Id="ID110111">)", "infEvento", "Id"), "ID110111");
  EXPECT_EQ(AtributoInicioTag(R"(<infInut Id="ID35" versao="4.00">)", "infInut", "versao"), "4.00");
}

TEST(Chave, Modulo11) {
  struct TCaso {
    const char* digitos;
    int base;
    bool resto;
    const char* dv;
  };
  // Weights run from 2 upwards from the rightmost digit. "5" gives 5 * 2 = 10 with remainder 10,
  // so the digit is 11 - 10 = 1, while a true third argument returns the remainder "10" itself.
  // Nine ones give 44 for weights 2 to 9 plus 2 for the restart, and 46 mod 11 = 2 leads to 9. The
  // 43-digit entry is the body of the real key used in the first test.
  for (const TCaso& c : std::vector<TCaso>{
           {"0", 9, false, "0"},  // 11 - 0 = 11 -> 0
           {"6", 9, false, "0"},  // 11 - 1 = 10 -> 0
           {"5", 9, false, "1"},
           {"5", 9, true, "10"},
           {"111111111", 9, false, "9"},  // weights 2..9, then 2 again
           {"1111111111", 9, false, "6"},
           {"1111111111", 9, true, "5"},
           {"4318090692938300016355001000000026100001030", 9, false, "1"},
       })
    EXPECT_EQ(Modulo11(c.digitos, c.base, c.resto), c.dv) << c.digitos;
  EXPECT_THROW(Modulo11("12a", 9, false), rtl::EConvertError);
}

TEST(Chave, GTIN) {
  struct TCaso {
    const char* gtin;
    bool valido;
  };
  // An empty code counts as valid, but thirteen zeros do not, even though their check digit would
  // come out right. Eleven digits is not an accepted length. The twelve-digit "789100031550" fails
  // on its digit, which would have to be 7.
  for (const TCaso& c : std::vector<TCaso>{{"", true},
                                           {"7891000315507", true},
                                           {"7891000315508", false},
                                           {"0000000000000", false},
                                           {"96385074", true},
                                           {"012345678905", true},
                                           {"17891000315504", true},
                                           {"123456789012345675", true},
                                           {"78910003155", false},
                                           {"789100031550", false}})
    EXPECT_EQ(ValidarGTIN(c.gtin), c.valido) << c.gtin;
  // A letter raises the conversion failure instead of answering false, so callers with unchecked
  // text must expect both outcomes.
  EXPECT_THROW(ValidarGTIN("789100031550X"), rtl::EConvertError);
  // An empty text holds no digit other than zero and so answers true; a caller that needs at least
  // one digit has to test for that itself.
  EXPECT_TRUE(SomenteZeros(""));
  EXPECT_TRUE(SomenteZeros("0000"));
  EXPECT_FALSE(SomenteZeros("0010"));
}

TEST(Chave, MunicipalityCodes) {
  struct TCaso {
    const char* codigo;
    bool valido;
  };
  // The codes accepted with another digit are matched whole: 2201919 passes, but its neighbour
  // 2201918 does not, so the exception does not switch off the check for the first six digits.
  for (const TCaso& c : std::vector<TCaso>{{"3550308", true},
                                           {"3550309", false},
                                           {"4314902", true},
                                           {"5300108", true},
                                           {"2201919", true},  // issued with another digit
                                           {"5203962", true},
                                           {"2201918", false},
                                           {"", false}})
    EXPECT_EQ(ValidarCodigoMunicipio(c.codigo), c.valido) << c.codigo;
  // Takes the six digits without the check digit and returns it as text.
  EXPECT_EQ(CalcularDVMunicipio("355030"), "8");
  EXPECT_THROW(ValidarCodigoMunicipio("35503A8"), rtl::EConvertError);
}

TEST(Chave, StateCodes) {
  const std::vector<std::pair<const char*, const char*>> codigos{
      {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
      {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
      {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
      {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"}, {"AN", "91"},
      {"sp", "35"}, {"Rs", "43"}, {"an", "91"}, {"XX", ""},   {"", ""},     {"35", ""},   {"SPX", ""}};
  // The lookup ignores letter case and needs the exact abbreviation. Anything else, a numeric code
  // such as "35" included, gives an empty text and no exception.
  for (const auto& [uf, codigo] : codigos) EXPECT_EQ(CodigoIBGEUF(uf), codigo) << uf;
  // The same codes as numbers, and no other number.
  int conhecidos = 0;
  // These values lie near the real codes or contain one: 135 ends in 35, 3500 begins with it and
  // -11 is 11 with a sign. They would slip through if the number were shortened or its sign
  // dropped.
  for (std::int64_t n : {-11LL, 0LL, 1LL, 10LL, 18LL, 90LL, 99LL, 100LL, 111LL, 135LL, 3500LL})
    EXPECT_FALSE(CodigoIBGEUFConhecido(n)) << n;
  // Counting the accepted numbers from 0 to 99 closes the other side. Exactly 28 are known, and
  // the loop below finds the 28 distinct codes of the table among them, so no further number can
  // be accepted in that range.
  for (std::int64_t n = 0; n < 100; ++n) conhecidos += CodigoIBGEUFConhecido(n) ? 1 : 0;
  EXPECT_EQ(conhecidos, 28);
  for (const auto& [uf, codigo] : codigos)
    if (*codigo) {
      // Entries without a code are skipped, because std::stoll raises on an empty text.
      EXPECT_TRUE(CodigoIBGEUFConhecido(std::stoll(codigo))) << uf;
    }
}

TEST(Chave, ContingencyBarcodeData) {
  // The parts are 35, 2, the 14-digit CNPJ, the value widened to 00000000050000, then 1, 2 and 10,
  // which makes 35 digits. The last position is their modulo 11 check digit: the weighted sum is
  // 284, the remainder 9, and 11 - 9 = 2.
  EXPECT_EQ(GerarSegCodBarra("35", "2", "12345678000195", "50000", "1", "2", "10", ""),
            "352123456780001950000000005000012102");
  EXPECT_EQ(GerarSegCodBarra("35", "2", "12345678000195", "50000", "1", "2", "10", "").size(), 36u);
  // The punctuation of a formatted CNPJ is not stripped, so the caller has to pass bare digits.
  EXPECT_EQ(MensagemDe([] { GerarSegCodBarra("35", "2", "12.345.678/0001-95", "50000", "1", "2", "10", ""); }),
            "O campo CNPJ: 12.345.678/0001-95 deve ser um número Inteiro");
  EXPECT_THROW(GerarSegCodBarra("35", "2", "", "1", "1", "2", "10", ""), EkrvNFeCheckTXT);
}

}  // namespace
}  // namespace krv
