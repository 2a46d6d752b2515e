// REC batches in the authority's TXT layout through the converter the engine uses: every value of a batch
// of two sales reaches the NF-e, which the schema of layout 4.00 accepts once signed; what cannot be
// applied is named with its line and nothing is converted.
#include <gtest/gtest.h>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "rules/krvNFeConverterLotes.h"
#include "rules/krvRecToDs.h"
#include "support/TestEnv.h"
#include "Conversores.h"
#include "LoteREC.h"

using namespace krv;
using krv::test::Conversor;
using krv::test::InfNFe;
using krv::test::MessageOf;

namespace {

constexpr const char* kEmissao = "2024-05-10T10:00:00-03:00";

TEST(ConversorREC, ABatchOfTheAuthoritysLayoutBecomesValidNFeHoldingEveryValue) {
  krv::test::TempDir dir;
  const std::string lote = krv::test::LoteREC(41, 2, 3, kEmissao);
  const std::string xml = Conversor(dir / "log")->ConvertToXml(lote, "4.00", lkTXTRec, pl_009, false);
  const std::vector<std::string> notas = InfNFe(xml);
  ASSERT_EQ(notas.size(), 2u) << xml;
  EXPECT_EQ(xml, notas[0] + "\r\n" + notas[1] + "\r\n");
  // Every value of each NF-e's lines is an element's text (or the layout version) of that NF-e.
  const std::string nfes[] = {krv::test::NFeREC(41, 3, kEmissao), krv::test::NFeREC(42, 3, kEmissao)};
  for (int i = 0; i < 2; ++i)
    for (const std::string& linha : rtl::Split(rtl::StringReplace(nfes[i], "\r\n", "\n"), '\n')) {
      const std::vector<std::string> campos = rtl::Split(linha, '|');
      for (std::size_t c = 1; c < campos.size(); ++c) {
        if (campos[c].empty()) continue;
        const std::string v = TkrvTarnUtils::EscapeValue(campos[c]);
        EXPECT_TRUE(notas[i].find(">" + v + "<") != std::string::npos || notas[i].find("\"" + v + "\"") != std::string::npos)
            << linha << ": " << v << "\n" << notas[i];
      }
    }
  // Each volume with its own seals, each item with its own ICMS group; the schema accepts both.
  EXPECT_NE(notas[1].find("<vol><qVol>2</qVol><esp>CAIXA</esp><marca>MARCA A</marca><nVol>1-2</nVol><pesoL>10.000</pesoL>"
                          "<pesoB>11.000</pesoB><lacres><nLacre>L-42-1</nLacre></lacres><lacres><nLacre>L-42-2</nLacre>"
                          "</lacres></vol><vol><qVol>1</qVol>"),
            std::string::npos)
      << notas[1];
  for (const char* grupo : {"<ICMS><ICMS00>", "<ICMS><ICMS10>", "<ICMS><ICMS40>"})
    EXPECT_NE(notas[0].find(grupo), std::string::npos) << grupo;
  for (const std::string& nota : notas) {
    TkrvTarnUtils u;
    EXPECT_NO_THROW(u.ValidateSchema(krv::test::NFeAssinada(nota), krv::test::kNFeNs, krv::test::SchemasDir() + "PL_009_V4/nfe_v4.00.xsd"))
        << u.SchemaErrors() << "\n" << nota;
  }
  // The same batch from a Windows-1252 file, with accents.
  const std::string acentos = rtl::StringReplace(lote, "VENDA DE MERCADORIA", "VENDA À VISTA DE AÇÚCAR");
  rtl::WriteBinaryFile(dir / "lote.txt", rtl::Utf8ToCp1252(acentos));
  const std::string doArquivo = Conversor(dir / "log")->ConvertToXml(dir / "lote.txt", "4.00", lkTXTRec, pl_009, false);
  EXPECT_NE(doArquivo.find("<natOp>VENDA À VISTA DE AÇÚCAR</natOp>"), std::string::npos) << doArquivo;
}

// Each case: a change to a valid batch and the lines the failure names. Nothing is returned.
TEST(ConversorREC, WhatCannotBeAppliedIsNamedWithItsLineAndNothingIsConverted) {
  krv::test::TempDir dir;
  const std::string nfe = "NOTAFISCAL|1|\r\n" + krv::test::NFeREC(7, 1, kEmissao);
  const std::string nome61(61, 'N');
  const struct {
    std::string Lote, Mensagem;
  } casos[] = {
      {nfe + "QQ9|1|\r\n", "O lote REC não pôde ser convertido:\r\nLinha 35: EXCEPTION, EkrvNFeCheckTXT, O grupo QQ9 não faz parte do leiaute."},
      {rtl::StringReplace(nfe, "C02|12345678000195|", "C02|12345678000195|EXTRA|"),
       "O lote REC não pôde ser convertido:\r\nLinha 5: EXCEPTION, EkrvDataSetFieldNotFoundException, Não foi encontrado "
       "campo configurado para o Grupo C02 na posição 3"},
      {rtl::StringReplace(nfe, "C|EMPRESA TESTE LTDA|", "C|" + nome61 + "|"),
       "O lote REC não pôde ser convertido:\r\nLinha 4: EXCEPTION, Exception, O conteúdo do campo xNome_C03 excede o "
       "tamanho máximo de 60 caracteres."},
      {"B|35|\r\nC02|1|\r\n", "O lote REC não pôde ser convertido:\r\nLinha 1: EXCEPTION, EDatabaseError, Dataset not in edit or "
                              "insert mode: B\r\nLinha 2: EXCEPTION, EDatabaseError, Dataset not in edit or insert mode: C"},
      {"NOTAFISCAL|1|\r\n", "O lote REC não contém nenhuma NF-e (registro A)."},
      {" \r\n\r\n", "Conteúdo a ser convertido é inválido."},
  };
  for (const auto& c : casos) {
    const std::string m = MessageOf<EkrvNFeCheckTXT>(
        [&] { Conversor(dir / "log")->ConvertToXml(c.Lote, "4.00", lkTXTRec, pl_009, false); });
    EXPECT_EQ(m, c.Mensagem);
  }
}

// A value is escaped on its own, so nothing of it becomes markup; a trailing "|" is optional; empty values
// keep their positions.
TEST(ConversorREC, ValuesAreTextInTheirOwnFieldsWhateverTheyHold) {
  krv::test::TempDir dir;
  const std::string base = "NOTAFISCAL|1|\r\n" + krv::test::NFeREC(8, 1, kEmissao);
  const std::string lote = rtl::StringReplace(
      rtl::StringReplace(base, "C|EMPRESA TESTE LTDA|EMPRESA TESTE|", "C|AT&T <![CDATA[ X|</xFant><CRT>1</CRT>|"),
      "C02|12345678000195|", "C02|12345678000195");
  const std::string xml = Conversor(dir / "log")->ConvertToXml(lote, "4.00", lkTXTRec, pl_009, false);
  EXPECT_NE(xml.find("<xNome>AT&amp;T &lt;![CDATA[ X</xNome><xFant>&lt;/xFant&gt;&lt;CRT&gt;1&lt;/CRT&gt;</xFant>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<CNPJ>12345678000195</CNPJ>"), std::string::npos);
  EXPECT_EQ(xml.find("<![CDATA["), std::string::npos);
  // A name that fills its field with an "&" keeps all of it, escaped once; bytes that are not UTF-8 are
  // read as Windows-1252.
  const std::string nome = "AT&T " + std::string(55, 'N');
  const std::string cheio = Conversor(dir / "log")->ConvertToXml(
      rtl::StringReplace(base, "C|EMPRESA TESTE LTDA|", "C|" + nome + "|"), "4.00", lkTXTRec, pl_009, false);
  EXPECT_NE(cheio.find("<xNome>AT&amp;T " + std::string(55, 'N') + "</xNome>"), std::string::npos) << cheio;
  const std::string cp1252 = Conversor(dir / "log")->ConvertToXml(
      rtl::StringReplace(base, "C|EMPRESA TESTE LTDA|", "C|A\xC7\xDA" "CAR \xFF|"), "4.00", lkTXTRec, pl_009, false);
  EXPECT_NE(cp1252.find("<xNome>AÇÚCAR ÿ</xNome>"), std::string::npos) << cp1252;
}

// A line of 50 MB is read once and refused for its size; a long unknown group is named by its start.
TEST(ConversorREC, AHugeLineIsRefusedForWhatItIs) {
  krv::test::TempDir dir;
  const std::string base = "NOTAFISCAL|1|\r\n" + krv::test::NFeREC(9, 1, kEmissao);
  const std::string enorme(50u << 20, 'x');
  const std::string m = MessageOf<EkrvNFeCheckTXT>([&] {
    Conversor(dir / "log")->ConvertToXml(rtl::StringReplace(base, "Z||PEDIDO", "Z||" + enorme + "PEDIDO"), "4.00",
                                         lkTXTRec, pl_009, false);
  });
  EXPECT_NE(m.find("O conteúdo do campo infCpl_Z03 excede o tamanho máximo"), std::string::npos) << m.substr(0, 300);
  const std::string g = MessageOf<EkrvNFeCheckTXT>([&] {
    Conversor(dir / "log")->ConvertToXml(base + enorme.substr(0, 1u << 20) + "|1|\r\n", "4.00", lkTXTRec, pl_009, false);
  });
  EXPECT_TRUE(g.ends_with("Linha 35: EXCEPTION, EkrvNFeCheckTXT, O grupo " + std::string(40, 'X') +
                          "... não faz parte do leiaute."))
      << g.substr(0, 300);
}

// Layout 3.10 puts some fields at other positions: its own items come first for a 3.10 package.
TEST(ConversorREC, Layout310ReadsItsOwnPositions) {
  const std::string b = "A|3.10||\r\nB|35|1234|VENDA|2|55|1|99|2014-05-10T10:00:00-03:00||1|1|3550308|1|1||2|1|0|1|0|X|||\r\n";
  for (TVersaoEsquema v : {pl_008i2, pl_009}) {
    TkrvNFeDataSets ds;
    ds.SetVersaoEsquema(v);
    ds.SetXMLDicionario(krv::test::Dicionario());
    TkrvNFeRecToDs rec;
    rec.SetVersaoEsquema(v);
    rec.SetTXT(b);
    EXPECT_ANY_THROW(rec.Converter(ds));  // the NF-e lacks its issuer, items and totals
    EXPECT_EQ(ds.Campo("mod_B06").AsString(), v == pl_008i2 ? "55" : "2") << VersaoEsquemaParaTexto(v);
    EXPECT_EQ(ds.Campo("indPag_B05").AsString(), v == pl_008i2 ? "2" : "") << VersaoEsquemaParaTexto(v);
    EXPECT_EQ(ds.Campo("nNF_B08").AsString(), v == pl_008i2 ? "99" : "1");
  }
}

TEST(RecParser, LinesBecomeGroupsAndPositionedValues) {
  TkrvRecParser p;
  std::vector<std::string> vistos;
  p.SetOnGroupSelected([&](const std::string& g, std::span<const TRecElements> e, int linha) {
    std::string s = std::to_string(linha) + ":" + g;
    for (const TRecElements& x : e) s += "|" + std::to_string(x.Index) + "=" + x.Value;
    vistos.push_back(s);
  });
  p.SetREC(" b|1||3 \r\n\r\nw\rW|\nz|end_of_line|a & b| x |");
  p.Execute();
  EXPECT_EQ(vistos, (std::vector<std::string>{"1:B|2=1|3=|4=3", "3:W", "4:W", "5:Z|2=end_of_line|3=a & b|4=x"}));
}

}  // namespace
