// Dictionary TXT batches: a small dictionary gives its exact XML and the key of its issuer; every broken
// order of blocks and lines says what is wrong; values stay text; the shipped files make random NF-e
// with keys of their own that the schema of layout 4.00 accepts once signed.
#include <gtest/gtest.h>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "rules/krvNFeConvDic.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/TestEnv.h"
#include "Conversores.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

// Every line gets its CRLF, the last one too, so a dictionary file ends with a complete line.
std::string Linhas(std::initializer_list<const char*> aLinhas) {
  std::string t;
  for (const char* l : aLinhas) t += std::string(l) + "\r\n";
  return t;
}

// A template folder with the small dictionary of three blocks.
struct TDicionario {
  // The members are initialised before this body runs, so `dir` is usable here although it is
  // declared further down.
  TDicionario() {
    rtl::ForceDirectories(dir / "Conversor");
    // Fields pair by position with an input line: `NFe|infNFe Id*|` has two, and so has `NFe|x|`.
    // An asterisk marks an attribute to be filled in; for `Id*` the x gives way to the key.
    rtl::WriteTextFile(dir / "Conversor/dicCabecalho.txt",
                       Linhas({"C|", "NFe|infNFe Id*|", "ide|cUF|cNF|natOp|mod|serie|nNF|dEmi|tpNF|tpEmis|cDV|/ide|",
                               "emit|CNPJ|xNome|/emit|", "dest|CNPJ|xNome|/dest|"}));
    rtl::WriteTextFile(dir / "Conversor/dicDetalhe.txt",
                       Linhas({"D|", "det nItem*|prod|cProd|xProd|CFOP|vProd|/prod|imposto|ICMS|",
                               "??|orig|CST|vBC|pICMS|/??|/ICMS|", "??|orig|CST|vBC|/??|/ICMS|", "??|orig|CST|/??|/ICMS|",
                               "??|orig|/??|/ICMS|", "??|orig|CST|/??|/ICMS|", "??|CST|/??|/ICMS|", "??|/??|/ICMS|",
                               "??|orig|CST|vBC|pICMS|vICMS|/??|/ICMS|", "??|orig|CST|vBC|/??|/ICMS|",
                               "PIS|PISAliq|CST|vBC|pPIS|vPIS|/PISAliq|/PIS|/imposto|/det|"}));
    // The last line closes infNFe and NFe, which the header block opened, so an NF-e is complete
    // only after its R block.
    rtl::WriteTextFile(dir / "Conversor/dicRodape.txt", Linhas({"R|", "total|ICMSTot|vNF|/ICMSTot|/total|", "/infNFe|/NFe|"}));
  }
  // A new TkrvNFeConvDic per call keeps a failed text from influencing the next one. `SetArquivo`
  // is handed the batch text itself here, not a path, and exceptions pass through to the test.
  std::string Converter(const std::string& aTexto) {
    TkrvNFeConvDic dic;
    dic.SetDiretorioTemplates(dir.Path());
    dic.SetArquivo(aTexto);
    std::string xml;
    dic.Converter("4.00", xml);
    return xml;
  }
  krv::test::TempDir dir;
};

const char* kCabecalho[] = {"C|", "NFe|x|", "ide|35|00001234|VENDA|55|1|99|2024-05-10|1|1|0|/ide|",
                            "emit|12345678000195|EMPRESA|/emit|", "dest|11222333000181|CLIENTE|/dest|"};
// Despite its name, the argument becomes xProd of the first item. It must not contain `D|` or
// `R|`, nor end in D or R, if the text is to be cut at those marks.
std::string Entrada(const std::string& aInfCpl = "PRODUTO 1") {
  std::string t;
  for (const char* l : kCabecalho) t += std::string(l) + "\r\n";
  return t + "D|\r\n1|prod|P1|" + aInfCpl + "|5102|100.00|/prod|imposto|ICMS|\r\nICMS00|0|00|100.00|18.00|/ICMS00|/ICMS|\r\n"
         "PIS|PISAliq|01|100.00|1.65|1.65|/PISAliq|/PIS|/imposto|/det|\r\n"
         "D|\r\n2|prod|P2|PRODUTO 2|5102|50.00|/prod|imposto|ICMS|\r\nICMS40|0|40|/ICMS40|/ICMS|\r\n"
         "PIS|PISAliq|01|50.00|1.65|0.83|/PISAliq|/PIS|/imposto|/det|\r\n"
         "R|\r\ntotal|ICMSTot|150.00|/ICMSTot|/total|\r\n/infNFe|/NFe|\r\n";
}

// Built from the input as 35, 2405, 12345678000195, 55, 001, 000000099, 1, 00001234 and the check
// digit 3. Weights 2 to 9 from the right give 558; 558 mod 11 is 8, and 11 - 8 = 3.
constexpr const char* kChave = "35240512345678000195550010000000991000012343";

// `aXProd` goes in as it stands, so callers pass it already escaped. The comparison is byte for
// byte, including the blank before the `>` of infNFe. cDV is 3 although the input says 0, because
// the calculated digit replaces it.
std::string Esperado(const std::string& aXProd = "PRODUTO 1") {
  return std::string("<NFe><infNFe Id=\"NFe") + kChave + "\" versao=\"4.00\" ><ide><cUF>35</cUF><cNF>00001234</cNF>"
         "<natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>99</nNF><dEmi>2024-05-10</dEmi><tpNF>1</tpNF>"
         "<tpEmis>1</tpEmis><cDV>3</cDV></ide><emit><CNPJ>12345678000195</CNPJ><xNome>EMPRESA</xNome></emit><dest>"
         "<CNPJ>11222333000181</CNPJ><xNome>CLIENTE</xNome></dest><det nItem=\"1\"><prod><cProd>P1</cProd><xProd>" +
         aXProd + "</xProd><CFOP>5102</CFOP><vProd>100.00</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig>"
         "<CST>00</CST><vBC>100.00</vBC><pICMS>18.00</pICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>100.00"
         "</vBC><pPIS>1.65</pPIS><vPIS>1.65</vPIS></PISAliq></PIS></imposto></det><det nItem=\"2\"><prod><cProd>P2"
         "</cProd><xProd>PRODUTO 2</xProd><CFOP>5102</CFOP><vProd>50.00</vProd></prod><imposto><ICMS><ICMS40><orig>0"
         "</orig><CST>40</CST></ICMS40></ICMS><PIS><PISAliq><CST>01</CST><vBC>50.00</vBC><pPIS>1.65</pPIS><vPIS>0.83"
         "</vPIS></PISAliq></PIS></imposto></det><total><ICMSTot><vNF>150.00</vNF></ICMSTot></total></infNFe></NFe>";
}

TEST(ConversorDic, TheDictionaryGivesItsXmlWithTheIssuersKey) {
  TDicionario d;
  // The constant is checked by itself first, so that a mistyped key is not taken for a conversion
  // error.
  EXPECT_TRUE(ChaveNFeValida(kChave, vm60, ""));
  EXPECT_EQ(d.Converter(Entrada()), Esperado());
  // Asterisks and markup characters of a value are its text; only the placeholders get the key.
  EXPECT_EQ(d.Converter(Entrada("A *** &amp; B <b>")), Esperado("A *** &amp; B &lt;b&gt;"));
  // Two NF-e of one file each get their own key.
  std::string duas = Entrada();
  // Matching the number together with the date changes nNF alone; a bare 99 could also match
  // inside other values.
  duas += rtl::StringReplace(Entrada(), "|99|2024-05-10|", "|100|2024-05-10|");
  const std::string xml = d.Converter(duas);
  // A second occurrence of the first key would make the two positions differ.
  EXPECT_EQ(xml.find(kChave), xml.rfind(kChave));
  EXPECT_NE(xml.find("<nNF>100</nNF>"), std::string::npos);
  // The engine's converter reads the file of the batch with the dictionary of its template folder.
  InstalarConversorNFe();
  auto c = TkrvNFeConverter::Create();
  c->SetDiretorioTemplates(d.dir.Path());
  rtl::WriteTextFile(d.dir / "lote.txt", Entrada());
  // A path is passed where the text could stand, and the result must equal that of the dictionary
  // class used directly.
  EXPECT_EQ(c->ConvertToXml(d.dir / "lote.txt", "4.00", lkTXTDic, pl_009, false), Esperado());
}

TEST(ConversorDic, EveryBrokenOrderSaysWhatIsWrong) {
  TDicionario d;
  const std::string entrada = Entrada();
  // These offsets are the starts of the first detail block and of the footer, as no earlier field
  // of the default input ends in D or R.
  const std::size_t d1 = entrada.find("D|"), r = entrada.find("R|");
  const struct {
    std::string Texto, Mensagem;
  } casos[] = {
      {"\r\nC|\r\n", "Não é permitido iniciar Linha sem Caracter válido."},
      {"D|\r\n", "O Arquivo deve ser iniciado com cabecalho - C."},
      {entrada.substr(0, d1) + "R|\r\n", "O Cabecalho deve possuir pelo menos um registro de detalhe - D."},
      {entrada.substr(0, r) + "C|\r\n", "A NF: 99 não foi finalizada com o registro de Rodape - R"},
      {"ide|35|\r\n", "Arquivo TXT inválido. Não foi possível identificar início de Bloco (C/D/R)."},
      {"C|\r\nNFe|x|y|\r\n", "NFe|x|y|\rPossui 3.\rQuando deveria ter: 2"},
      {entrada.substr(0, d1) + "x|\r\n", "O dicionário do bloco C| não descreve a linha 5: x|"},
      {rtl::StringReplace(entrada, "ICMS40|0|40|/ICMS40|", "ICMS40|0|40|/ICMS40><x|"),
       "Nome de elemento inválido no arquivo TXT: /ICMS40><x"},
  };
  for (const auto& c : casos) EXPECT_EQ(MessageOf<EkrvNFeCheckTXT>([&] { d.Converter(c.Texto); }), c.Mensagem) << c.Texto;
  // The file goes only after the loop, because the cases share this folder and expect other
  // messages. The full input is well formed, so the absent dictionary is all that can fail.
  rtl::DeleteFile(d.dir / "Conversor/dicRodape.txt");
  EXPECT_EQ(MessageOf<EkrvNFeCheckTXT>([&] { d.Converter(entrada); }),
            "Não foi possível carregar o dicionário para o layout R|");
}

TEST(ConversorDic, RandomNFeOfTheShippedFilesHaveKeysOfTheirOwnAndAreValid) {
  TkrvNFeConvDic dic(20240510);
  dic.SetDiretorioTemplates(krv::test::SourceDir() + "resources/Templates/");
  std::string xml;
  // The state code is given as 035, while the keys are expected to start with 35: the leading zero
  // must not reach them.
  dic.GeraNFs_Random(3, "035", "12345678000195", "4.00", xml);
  std::vector<std::string> chaves;
  // The blank in the search text matters: these NF-e carry attributes on the NFe element.
  for (std::size_t at = xml.find("<NFe "); at != std::string::npos; at = xml.find("<NFe ", at + 1)) {
    // The 6 is the length of the closing NFe tag, so the cut includes it.
    const std::string nfe = xml.substr(at, xml.find("</NFe>", at) + 6 - at);
    const std::string chave = ExtrairChaveNFe(nfe);
    EXPECT_TRUE(ChaveNFeValida(chave, vm60, "")) << chave;
    chaves.push_back(chave);
    TkrvTarnUtils u;
    EXPECT_NO_THROW(u.ValidateSchema(krv::test::NFeAssinada(nfe), krv::test::kNFeNs, krv::test::SchemasDir() + "PL_009_V4/nfe_v4.00.xsd"))
        << u.SchemaErrors() << "\n" << nfe;
  }
  // The fatal check comes before the indexing below, which needs three keys.
  ASSERT_EQ(chaves.size(), 3u) << xml;
  EXPECT_NE(chaves[0], chaves[1]);
  EXPECT_NE(chaves[1], chaves[2]);
  EXPECT_NE(chaves[0], chaves[2]);
  EXPECT_TRUE(chaves[0].starts_with("35"));
  const struct {
    int Quantidade;
    const char *UF, *CNPJ, *Mensagem;
  } casos[] = {{0, "35", "12345678000195", "Quantidade de Nfs Inválido "},
               {1, "SP", "12345678000195", "Valor para UF inválido. "},
               {1, "35", "123", "CNPJ deve conter 14 dígitos. "}};
  // The same object that has just generated three NF-e must still refuse each bad argument.
  for (const auto& c : casos)
    EXPECT_EQ(MessageOf<EkrvNFeCheckTXT>([&] { dic.GeraNFs_Random(c.Quantidade, c.UF, c.CNPJ, "4.00", xml); }), c.Mensagem);
  krv::test::TempDir vazio;
  dic.SetDiretorioTemplates(vazio.Path());
  EXPECT_EQ(MessageOf<EkrvTemplateNotFoundException>([&] { dic.GeraNFs_Random(1, "35", "12345678000195", "4.00", xml); }),
            "Arquivo de template do conversor não encontrado: " + vazio.Path() + "Conversor/template.txt");
}

}  // namespace
