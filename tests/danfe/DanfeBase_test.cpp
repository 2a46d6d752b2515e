/*
 * Checks the parts that DANFE filling rests on: the dataset layout of each manual version, the
 * master-detail tables, the JSON text made from them, and the helpers that format values and split
 * the complementary information. The tests build their own objects, so no state passes between
 * them. The table tests write a parent row before its children, because a detail row takes its key
 * from the current master row. Expected texts are exact, down to trailing spaces and line breaks.
 */
#include <gtest/gtest.h>

#include "DanfeTestUtil.h"
#include "danfe/krvDanfeFormat.h"

namespace krv::test {
namespace {

TEST(DanfeDataSets, EachVersionCreatesItsFamily) {
  // Manual 6.0 trades the medicine batches for traceability batches, payments and import
  // declarations: 15 - 1 + 3 = 17 datasets. One flag can therefore drive all the presence checks
  // below.
  const struct {
    TVersaoManual Versao;
    int DataSets;
    std::size_t CamposItens;
    bool Medicamento;
  } casos[] = {{vm202a, 15, 69, true}, {vm30, 15, 69, true}, {vm40, 15, 69, true},
               {vm50, 15, 69, true},   {vm50a, 15, 69, true}, {vm60, 17, 89, false}};
  for (const auto& caso : casos) {
    auto dados = CriarDanfeDados(caso.Versao);
    SCOPED_TRACE(VersaoManualParaTexto(caso.Versao));
    EXPECT_EQ(dados->VersaoManual(), caso.Versao);
    EXPECT_EQ(dados->NumDataSets(), caso.DataSets);
    EXPECT_EQ(dados->DataSet(TDanfeDataSet::Dados)->Fields().size(), 136u);
    EXPECT_EQ(dados->DataSet(TDanfeDataSet::DadosItens)->Fields().size(), caso.CamposItens);
    EXPECT_EQ(dados->DataSet(TDanfeDataSet::DadosLotesMedicamento) != nullptr, caso.Medicamento);
    EXPECT_EQ(dados->DataSet(TDanfeDataSet::DadosLotesRastreabilidade) != nullptr, !caso.Medicamento);
    EXPECT_EQ(dados->DataSet(TDanfeDataSet::DadosPagamento) != nullptr, !caso.Medicamento);
    EXPECT_EQ(dados->DataSet(TDanfeDataSet::DadosDeclaracoesImportacao) != nullptr, !caso.Medicamento);
    EXPECT_FALSE(dados->TemUtils());
    const auto& itens = dados->DataSet(TDanfeDataSet::DadosItens)->Fields();
    // The position is checked as well as the name: the field right after ItemVPMC differs between
    // the two families.
    const std::size_t vpmc = dados->DataSet(TDanfeDataSet::DadosItens)->FieldByName("ItemVPMC").Index();
    EXPECT_EQ(itens[vpmc + 1]->FieldName(), caso.Medicamento ? "ItemClEnq" : "ItemCProdANVISA");
    std::vector<std::string> detalhes;
    // The order of the details counts too. Payments come between the pickup place and the invoice,
    // and the datasets nested under the items must not show up here.
    for (table::TTable* d : dados->DataSet(TDanfeDataSet::Dados)->Details()) detalhes.push_back(d->Name());
    std::vector<std::string> esperado{"DadosObsCont", "DadosLocalEntrega", "DadosLocalRetirada"};
    if (!caso.Medicamento) esperado.push_back("DadosPagamento");
    for (const char* n : {"DadosFatura", "DadosCobranca", "DadosItens", "DadosCTeReferenciado",
                          "DadosCupomFiscalReferenciado", "DadosNFProdutorRuralReferenciada", "DadosNF1AReferenciada",
                          "DadosNFeReferenciada", "vol"})
      esperado.push_back(n);
    EXPECT_EQ(detalhes, esperado);
  }
  auto dados = CriarDanfeDados(vm60);
  const auto& campos = dados->DataSet(TDanfeDataSet::Dados)->Fields();
  EXPECT_EQ(campos[25]->FieldName(), "LogotipoEmitente");
  EXPECT_EQ(campos[134]->FieldName(), "ImprimirVlrTotalDanfeSimplific");
  EXPECT_EQ(TkrvNFeDanfeDadosBase::CodigoUF("SP"), "35");
  EXPECT_EQ(TkrvNFeDanfeDadosBase::CodigoUF("EX"), "99");
  EXPECT_EQ(TkrvNFeDanfeDadosBase::CodigoUF("AN"), "");
}

TEST(DanfeDataSets, FieldsKeepTheirSizeAndAreFoundInAnyCase) {
  auto dados = CriarDanfeDados(vm60);
  table::TTable& d = *dados->DataSet(TDanfeDataSet::Dados);
  table::TTable& itens = *dados->DataSet(TDanfeDataSet::DadosItens);
  const std::string longo(150, 'a');
  const std::string texto = longo + std::string(150, 'b');  // 300 characters
  d.Append();
  d.FieldByName("nNF").SetAsString("1");
  d.FieldByName("NatOper").SetAsString(texto);
  d.FieldByName("ObsContribuinte").SetAsString(texto);
  // NatOper holds 255 characters, so the 300 are cut silently to 150 a's and 105 b's, while the
  // memo-like ObsContribuinte keeps them all.
  EXPECT_EQ(d.FieldByName("NatOper").AsString(), longo + std::string(105, 'b'));
  EXPECT_EQ(d.FieldByName("ObsContribuinte").AsString(), texto);
  itens.Append();
  itens.FieldByName("ItemIIvBC").SetAsString("1,00");
  EXPECT_EQ(itens.FieldByName("ItemIIVBC").AsString(), "1,00");
  EXPECT_EQ(itens.FieldByName("nNF").AsString(), "1") << "a detail takes its master's key";
  table::TTable& veic = *dados->DataSet(TDanfeDataSet::DadosVeiculosNovos);
  veic.Append();
  veic.FieldByName("tpOP").SetAsString("2");
  EXPECT_EQ(veic.FieldByName("tpOp").AsString(), "2");
  EXPECT_THROW(d.FieldByName("NaoExiste").SetAsString("x"), table::EDatabaseError);
}

TEST(DanfeDataSets, DetailsFollowTheirOwnMasterRow) {
  auto dados = CriarDanfeDados(vm50a);
  table::TTable& d = *dados->DataSet(TDanfeDataSet::Dados);
  table::TTable& itens = *dados->DataSet(TDanfeDataSet::DadosItens);
  table::TTable& med = *dados->DataSet(TDanfeDataSet::DadosLotesMedicamento);
  d.Append();
  d.FieldByName("nNF").SetAsString("1");
  // Items go in backwards, so reading 00001 first later on proves sorting by number rather than by
  // insertion. Each batch is appended while its item is still unposted.
  for (const char* item : {"00002", "00001"}) {
    itens.Append();
    itens.FieldByName("Item").SetAsString(item);
    med.Append();
    med.FieldByName("nLote").SetAsString(std::string("nota1-") + item);
    itens.Post();
  }
  d.Post();
  d.Append();
  d.FieldByName("nNF").SetAsString("2");
  EXPECT_EQ(itens.RecordCount(), 0);
  itens.Append();
  itens.FieldByName("Item").SetAsString("00001");
  EXPECT_EQ(med.RecordCount(), 0) << "the first note's batch of item 00001 is not this item's";
  d.Post();
  d.First();
  ASSERT_FALSE(d.Eof());
  itens.First();
  ASSERT_FALSE(itens.Eof());
  EXPECT_EQ(itens.FieldByName("Item").AsString(), "00001") << "items in the order of their number";
  med.First();
  ASSERT_FALSE(med.Eof());
  EXPECT_EQ(med.FieldByName("nLote").AsString(), "nota1-00001");
  EXPECT_EQ(itens.RecordCount(), 2);
}

TEST(DanfeJson, ExactTextForm) {
  table::TTable master("M");
  master.AddField({"nNF", table::TFieldType::ftString, 255});
  master.AddField({"Obs", table::TFieldType::ftMemo, 8000});
  master.Open();
  table::TTable detalhe("D");
  detalhe.AddField({"nNF", table::TFieldType::ftString, 255});
  detalhe.Open();
  detalhe.SetMaster(&master, "nNF", "nNF", table::TDetailScope::MasterRecord);
  detalhe.SetIndexFieldNames("nNF");
  // No datasets give an empty text, not an empty JSON array.
  EXPECT_EQ(DataSetsParaJson({}), "");
  master.Append();
  master.FieldByName("nNF").SetAsString("1");
  // The NUL is appended as a single char, because a literal with it inside would end there when
  // converted to std::string.
  master.FieldByName("Obs").SetAsString(std::string("a/b\\c\"d\r\nção") + '\0' + "e\t");
  master.Post();
  EXPECT_EQ(DataSetsParaJson({&master, &detalhe}),
            "[{\"Items\":[[{\"Name\":\"nNF\",\"Size\":255,\"Type\":\"string\",\"Value\":\"1\"},"
            "{\"Name\":\"Obs\",\"Size\":8000,\"Type\":\"string\",\"Value\":\"a\\/b\\\\c\\\"d\r\nção\\u0000e\t\"},"
            "{\"IndexFieldNames\":\"nNF\",\"Items\":[[{\"Name\":\"nNF\",\"Size\":255,\"Type\":\"string\","
            "\"Value\":\"\"}]],\"MasterFields\":\"nNF\",\"Name\":\"D\",\"Type\":\"dataset\"}]],\"Name\":\"M\"}]");
}

TEST(DanfeFormat, MoneyText) {
  // Decimals are kept as written, so 123.4 does not become 123,40. Without a decimal point the
  // text passes unchanged, which is why 1234 gets no thousands separator.
  const std::pair<const char*, const char*> casos[] = {
      {"", "0,00"},         {"1234.56", "1.234,56"}, {"1234567.891", "1.234.567,891"},
      {"0.50", "0,50"},     {"123.4", "123,4"},       {"1234", "1234"}, {"1500.000", "1.500,000"},
      {"-123.45", "-123,45"}, {"-1234.5", "-1.234,5"}};
  for (const auto& [valor, esperado] : casos) EXPECT_EQ(FormatarValor(valor), esperado) << valor;
  // The integer carries four implied decimals: 12345600 / 10000 = 1234.56.
  EXPECT_EQ(FormatarMoedaBR(12345600), "1.234,56");
  EXPECT_EQ(FormatarPeso(0.5), ",500");
  EXPECT_EQ(CentavosDecimal("100"), "10000");
  EXPECT_EQ(CentavosDecimal("1234.56"), "123456");
}

TEST(DanfeInfCpl, SplitWithoutWordWrap) {
  const std::string cem(100, 'x');
  std::string dez;
  for (int i = 1; i <= 10; ++i) dez += "linha " + std::to_string(i) + "\r\n";
  const std::string heading = "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES\r\n";
  // Hard cuts at the column limit turn 100 characters into rows of 68 and 32. Blank lines use up
  // no row, a lone CR breaks a line, and the heading appears only when something continues.
  const struct {
    std::string Texto;
    int Linhas, Colunas;
    std::string Primeira, Resto;
  } casos[] = {
      {cem, 7, 68, std::string(68, 'x') + "\r\n" + std::string(32, 'x') + "\r\n", ""},
      {dez, 7, 68, dez.substr(0, dez.find("linha 8")), heading + "linha 8\r\nlinha 9\r\nlinha 10\r\n"},
      {"a\r\nb", 0, 68, "", heading + "a\r\nb\r\n"},
      {"a\r\n\r\nb", 7, 68, "a\r\nb\r\n", ""},
      {"a|b", 7, 68, "a|b\r\n", ""},
      {"a\rb", 7, 68, "a\r\nb\r\n", ""},
      // A width below 1 cannot take a character: the whole text continues.
      {"abc\r\ndef", 7, 0, "", heading + "abc\r\ndef\r\n"},
      {"abc", 7, -3, "", heading + "abc\r\n"},
  };
  for (const auto& caso : casos) {
    const TInfCplDividida partes = DividirInfCpl(caso.Texto, caso.Linhas, caso.Colunas, false);
    EXPECT_EQ(partes.Primeira, caso.Primeira) << caso.Texto;
    EXPECT_EQ(partes.Resto, caso.Resto) << caso.Texto;
  }
}

TEST(DanfeInfCpl, WordWrapSplitsNoWord) {
  const TInfCplDividida curto = DividirInfCpl("um dois tres quatro cinco", 7, 10, true);
  // Adding tres to "um dois " would make 12 characters against a limit of 10, so the row ends
  // before it. The last word carries two spaces.
  EXPECT_EQ(curto.Primeira, "um dois \r\ntres \r\nquatro \r\ncinco  \r\n");
  EXPECT_EQ(curto.Resto, "");
  // A word of 17 letters exceeds the width of 5 and still stays whole on its own row.
  const TInfCplDividida longo = DividirInfCpl("ab palavramuitolonga cd", 20, 5, true);
  EXPECT_EQ(longo.Primeira, "ab \r\npalavramuitolonga \r\ncd  \r\n");
  const TInfCplDividida cheio = DividirInfCpl("aaaa bbbb cccc dddd eeee ffff", 2, 10, true);
  EXPECT_EQ(cheio.Primeira, "aaaa bbbb \r\n");
  // The continued words are not wrapped again and end without a line break, unlike in the split
  // without word wrap.
  EXPECT_EQ(cheio.Resto, "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES\r\ncccc dddd eeee ffff  ");
}

}  // namespace
}  // namespace krv::test
