/*
 * Fills the DANFE datasets from NF-e documents and checks the result field by field in the JSON
 * they produce. A test creates the data object for a manual version, applies its settings, lets
 * Preencher load the document and return the JSON, then reads values by path and counts records.
 * The refusal and barcode tests call the object directly instead, since they look at exceptions,
 * row counts or a returned code. Most documents are text replacements on one fixture note, so a
 * change to that fixture reaches nearly every test here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "DanfeTestUtil.h"
#include "common/krvNFeException.h"
#include "rtl/Strings.h"

namespace krv::test {
namespace {

// One expectation: a path such as Dados[0]/DadosItens[1]/ItemCST, with zero-based record indexes,
// and the exact text found there. Both members only point to text, so they are meant for string
// literals.
struct TCaso {
  const char* Caminho;
  const char* Valor;
};

class DanfeDadosTest : public ::testing::Test {
protected:
  TempDir FTemp;  // error logs of the refused documents go here
};

// Creates a data object with the optional texts switched on, and the caller owns it. The volume,
// duplicate, observation and FCP settings add lines to the complementary information or to the
// item's notes, so expectations for this setup do not hold for a plain CriarDanfeDados object. The
// volume setting also turns the volume fields of Dados into sums.
std::unique_ptr<TkrvNFeDanfeDadosBase> DadosFixtureA(TVersaoManual aVersao) {
  auto dados = CriarDanfeDados(aVersao);
  dados->SetLineDelimiter("|");
  dados->SetImprimirVolume(true);
  dados->SetImprimirDuplicata(true);
  dados->SetImprimirObsCont(true);
  dados->SetMensagemFCP(true);
  dados->SetFraseHomologacao("SEM VALOR FISCAL");
  return dados;
}

TEST_F(DanfeDadosTest, FixtureALayout400FillsEveryDataset) {
  auto dados = DadosFixtureA(vm60);
  const nlohmann::json json = Preencher(*dados, FixtureA());
  // An assertion that stops the test, because every path below starts from this single root.
  ASSERT_EQ(json.size(), 1u) << "every other dataset nests under Dados";
  // Points that are easy to miss: nNF is padded to nine digits, so 123 reads 000000123. The summed
  // gross weight, 1.500 + 100 = 1600,000, has no thousands separator, while the single volume
  // shows 1.500,000. The net weight is 1400 + 90,5 = 1490,500. A dataset without source data still
  // gets a row with its keys filled and the rest empty, as the CT-e reference shows. Two import
  // rows share nDI 2400001 and differ in their addition fields, and a value missing in the second,
  // like vDescDI, reads 0,00.
  const TCaso casos[] = {
      // identification, parties, protocol
      {"Dados[0]/CodBarra", "35240112345678000195550010000001231000012348"},
      {"Dados[0]/nNF", "000000123"},
      {"Dados[0]/NatOper", "Venda de mercadoria"},
      {"Dados[0]/DtEmissao", "15/01/2024"},
      {"Dados[0]/DtSaida", "16/01/2024"},
      {"Dados[0]/hSaida", "08:05:00"},
      {"Dados[0]/nTpNF", "1"},
      {"Dados[0]/tpEmis", "1"},
      {"Dados[0]/cNF", "00001234"},
      {"Dados[0]/EmitCNPJ", "12345678000195"},
      {"Dados[0]/EmitEnd", "Rua A, 10"},
      {"Dados[0]/EmitComplemento", "Sala 2"},
      {"Dados[0]/DestNome", "CLIENTE & FILHOS"},
      {"Dados[0]/DestCNPJ", "98765432000198"},
      {"Dados[0]/DestUF", "RJ"},
      {"Dados[0]/DestEmail", "cliente@example.com"},
      {"Dados[0]/EntCNPJ", "98765432000279"},
      {"Dados[0]/EntEnd", "Rua C"},
      {"Dados[0]/nProt", "135240000000001"},
      {"Dados[0]/dhRecbto", "2024-01-15T10:25:00-03:00"},
      {"Dados[0]/FraseHomologacao", "SEM VALOR FISCAL"},
      {"Dados[0]/FraseContingencia", ""},
      {"Dados[0]/LogotipoEmitente", ""},
      {"Dados[0]/ExibirAcrescimoEDesconto", "F"},
      {"Dados[0]/ImprimirFrenteVerso", "DESABILITADO"},
      {"Dados[0]/imprimirDuplicata", "1"},
      // totals
      {"Dados[0]/BaseCalcIcms", "1.000,00"},
      {"Dados[0]/ValorFCP", "20,00"},
      {"Dados[0]/ValorII", "23,45"},
      {"Dados[0]/ValorTotProd", "1.234,56"},
      {"Dados[0]/ValorTotNota", "1.234,56"},
      {"Dados[0]/ValorTotServ", "0,00"},
      {"Dados[0]/vRetPIS", "0,00"},
      {"Dados[0]/vTroco", "0,00"},
      {"Dados[0]/TotalItemBCalcIcms", "1.000,00"},
      {"Dados[0]/TotalItemBCalcPIS", "1.000,00"},
      {"Dados[0]/TotalItemIIvBC", "234,56"},
      {"Dados[0]/TotalItemBcalcFCP", "0,00"},
      // transport: the plate comes from the complementary information
      {"Dados[0]/TraModFrete", "1"},
      {"Dados[0]/TraDescMod", "1 - Dest."},
      {"Dados[0]/TraCNPJ", "11222333000181"},
      {"Dados[0]/TraUF", "SP"},
      {"Dados[0]/VeiPlaca", "ABC1D23"},
      {"Dados[0]/VeiUF", "SP"},
      // volume summary: two volumes, one of 1,500 kg
      {"Dados[0]/VolEspecie", "VER INF. COMP."},
      {"Dados[0]/VolQuantidade", "3"},
      {"Dados[0]/VolPesoBruto", "1600,000"},
      {"Dados[0]/VolPesoLiquido", "1490,500"},
      {"Dados[0]/vol[0]/VolPesoBruto", "1.500,000"},
      {"Dados[0]/vol[1]/VolEspecie", "PALETE"},
      {"Dados[0]/vol[1]/nNF", "000000123"},
      // taxpayer observations
      {"Dados[0]/IdentCampo", "Vendedor"},
      {"Dados[0]/ContCampo", "Joao"},
      {"Dados[0]/DadosObsCont[1]/xCampo", "Rota"},
      {"Dados[0]/DadosObsCont[1]/xTexto", "Norte"},
      // items
      {"Dados[0]/DadosItens[0]/Item", "00001"},
      {"Dados[0]/DadosItens[0]/ItemDescricao", "PRODUTO UM\rLINHA DOIS"},
      {"Dados[0]/DadosItens[0]/ItemCST", "00"},
      {"Dados[0]/DadosItens[0]/ItemQuantidade", "2,0000"},
      {"Dados[0]/DadosItens[0]/ItemVTotal", "1.000,00"},
      {"Dados[0]/DadosItens[0]/ItemBCalcIcms", "1.000,00"},
      {"Dados[0]/DadosItens[0]/ItemVIcms", "120,00"},
      {"Dados[0]/DadosItens[0]/ItemAliqFCP", "2,00"},
      {"Dados[0]/DadosItens[0]/ItemVFCP", "20,00"},
      {"Dados[0]/DadosItens[0]/ItemCSTPIS", "01"},
      {"Dados[0]/DadosItens[0]/ItemVCOFINS", "76,00"},
      {"Dados[0]/DadosItens[0]/ItemNLote", "L1"},
      {"Dados[0]/DadosItens[0]/ItemVPMC", "600,00"},
      {"Dados[0]/DadosItens[0]/ItemCProdANVISA", "1234567890123"},
      {"Dados[0]/DadosItens[0]/ItemObs",
       "Lote conforme rastro\r\nBase de Cálculo FCP: R$1.000,00\r\nAlíquota FCP: 2,00%\r\nValor FCP: R$20,00"},
      {"Dados[0]/DadosItens[0]/ItemUnidadeTributada", ""},
      {"Dados[0]/DadosItens[0]/DadosLotesRastreabilidade[0]/nLote", "L1"},
      {"Dados[0]/DadosItens[0]/DadosLotesRastreabilidade[0]/dFab", "01/10/2023"},
      {"Dados[0]/DadosItens[0]/DadosLotesRastreabilidade[1]/cAgreg", "AG2"},
      {"Dados[0]/DadosItens[0]/DadosLotesRastreabilidade[1]/dVal", "01/11/2025"},
      {"Dados[0]/DadosItens[0]/DadosVeiculosNovos[0]/Item", "00001"},
      {"Dados[0]/DadosItens[0]/DadosDeclaracoesImportacao[0]/Item", "00001"},
      {"Dados[0]/DadosItens[0]/DadosDeclaracoesImportacao[0]/nDI", ""},
      {"Dados[0]/DadosItens[1]/Item", "00002"},
      {"Dados[0]/DadosItens[1]/ItemCST", "102"},
      {"Dados[0]/DadosItens[1]/ItemIIVBC", "234,56"},
      {"Dados[0]/DadosItens[1]/ItemIIvII", "23,45"},
      {"Dados[0]/DadosItens[1]/ItemBCalcIcms", "0,00"},
      {"Dados[0]/DadosItens[1]/ItemCSTCOFINS", "07"},
      {"Dados[0]/DadosItens[1]/ItemObs", ""},
      {"Dados[0]/DadosItens[1]/DadosLotesRastreabilidade[0]/Item", "00002"},
      {"Dados[0]/DadosItens[1]/DadosLotesRastreabilidade[0]/nLote", ""},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[0]/nDI", "2400001"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[0]/dDI", "02/01/2024"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[0]/dDesemb", "03/01/2024"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[0]/vAFRMM", "10,50"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[0]/cFabricante", "FAB1"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[0]/vDescDI", "1,00"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[1]/nDI", "2400001"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[1]/nSeqAdic", "2"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[1]/cFabricante", "FAB2"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[1]/vDescDI", "0,00"},
      // duplicates, invoice, payments
      {"Dados[0]/DadosCobranca[0]/NumDuplicata", "001"},
      {"Dados[0]/DadosCobranca[0]/DtVencimento", "15/02/2024"},
      {"Dados[0]/DadosCobranca[1]/ValorDuplicata", "617,28"},
      {"Dados[0]/DadosFatura[0]/NumeroFatura", "F123"},
      {"Dados[0]/DadosFatura[0]/valorOriginalFatura", "1.234,56"},
      {"Dados[0]/DadosFatura[0]/ValorLiquido", "1.234,56"},
      {"Dados[0]/DadosPagamento[0]/indPag", "1"},
      {"Dados[0]/DadosPagamento[0]/vPag", "1.000,00"},
      {"Dados[0]/DadosPagamento[1]/tPag", "03"},
      {"Dados[0]/DadosPagamento[1]/CNPJ", "01027058000191"},
      {"Dados[0]/DadosPagamento[1]/cAut", "A1B2"},
      // places and references
      {"Dados[0]/DadosLocalEntrega[0]/CnpjCpf", "98765432000279"},
      {"Dados[0]/DadosLocalEntrega[0]/xNome", "DEPOSITO"},
      {"Dados[0]/DadosLocalRetirada[0]/nNF", "000000123"},
      {"Dados[0]/DadosLocalRetirada[0]/xNome", ""},
      {"Dados[0]/DadosNFeReferenciada[0]/ChaveNFeRef", "35231212345678000195550010000000991000009990"},
      {"Dados[0]/DadosCTeReferenciado[0]/nNF", "000000123"},
      {"Dados[0]/DadosCTeReferenciado[0]/ChaveCTeRef", ""},
  };
  // Non-fatal checks, so one run reports every wrong path.
  for (const TCaso& caso : casos) EXPECT_EQ(ValorJson(json, caso.Caminho), caso.Valor) << caso.Caminho;

  // Counts catch surplus rows, which the value checks above would not notice. A count of 1 can
  // also mean a row that holds keys only, as for the vehicles of the second item.
  const std::pair<const char*, std::size_t> contagens[] = {
      {"Dados", 1},
      {"Dados[0]/DadosItens", 2},
      {"Dados[0]/vol", 2},
      {"Dados[0]/DadosCobranca", 2},
      {"Dados[0]/DadosFatura", 1},
      {"Dados[0]/DadosPagamento", 2},
      {"Dados[0]/DadosObsCont", 2},
      {"Dados[0]/DadosNFeReferenciada", 1},
      {"Dados[0]/DadosNF1AReferenciada", 1},
      {"Dados[0]/DadosItens[0]/DadosLotesRastreabilidade", 2},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao", 2},
      {"Dados[0]/DadosItens[1]/DadosVeiculosNovos", 1},
  };
  for (const auto& [caminho, n] : contagens) EXPECT_EQ(NumRegistros(json, caminho), n) << caminho;
}

TEST_F(DanfeDadosTest, ComplementaryInformationSplitsAfterSevenLines) {
  // No row limit is set here, so the default of seven applies. Two volume rows, two instalments,
  // the order, the plate and the heading for the tax authority use it up exactly, and the text
  // under that heading moves to the continuation.
  auto dados = DadosFixtureA(vm60);
  const nlohmann::json json = Preencher(*dados, FixtureA());
  EXPECT_EQ(ValorJson(json, "Dados[0]/ObsContribuinte"),
            "Esp.: CAIXA Marca: M1 Num.: 1-2 Qtd.: 2 P.Liq.: 1.400,000\r\n"
            "Esp.: PALETE Marca: M2 Num.: 3 Qtd.: 1 P.Liq.: 90,500\r\n"
            "Parcela Num.: 001, Venc.: 15/02/2024, Valor: 617,28\r\n"
            "Parcela Num.: 002, Venc.: 15/03/2024, Valor: 617,28\r\n"
            "Pedido 55\r\n"
            "PLACA: ABC1D23-SP entregar em horario comercial\r\n"
            "Observações destinadas ao Fisco:\r\n");
  // The continuation opens with its own heading, then holds the rest in the original order: tax
  // authority text, taxpayer observations and, last, the FCP total.
  EXPECT_EQ(ValorJson(json, "Dados[0]/ContinuaObsContribuinte"),
            "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES\r\n"
            "Fisco ve  Vendedor: Joao\r\nRota: Norte\r\n\r\nTotal FCP R$:20,00\r\n");
}

TEST_F(DanfeDadosTest, RealNFeOfLayout400) {
  // A plain object without optional settings, so these values show the defaults.
  auto dados = CriarDanfeDados(vm60);
  const nlohmann::json json = Preencher(*dados, SampleText("nfe_layout4_com_prot.xml"));
  // The unit value 50 has no decimals in the result, while amounts such as 500,00 do: numbers keep
  // the decimals they arrive with. Freight mode 9 has its own description, and missing volumes
  // leave the quantity empty rather than zero.
  const TCaso casos[] = {
      {"Dados[0]/CodBarra", "43180906929383000163550010000000261000010301"},
      {"Dados[0]/nNF", "000000026"},
      {"Dados[0]/DtEmissao", "25/09/2018"},
      {"Dados[0]/hSaida", "15:14:00"},
      {"Dados[0]/EmitNome", "UMA RAZAO SOCIAL DE TESTE QUALQUER"},
      {"Dados[0]/EmitCRT", "1"},
      {"Dados[0]/DestCNPJ", "58716523000119"},
      {"Dados[0]/DestEnd", "Av. Teste, 2040"},
      {"Dados[0]/nProt", "143180006932433"},
      {"Dados[0]/ValorTotNota", "500,00"},
      {"Dados[0]/TraModFrete", "9"},
      {"Dados[0]/TraDescMod", "9-Sem Frete"},
      {"Dados[0]/VolQuantidade", ""},
      {"Dados[0]/vol[0]/VolQuantidade", ""},
      {"Dados[0]/DadosItens[0]/ItemCodigo", "11007"},
      {"Dados[0]/DadosItens[0]/ItemCST", "202"},
      {"Dados[0]/DadosItens[0]/ItemQuantidade", "10,0000"},
      {"Dados[0]/DadosItens[0]/ItemVUnit", "50"},
      {"Dados[0]/DadosItens[0]/ItemCSTPIS", "49"},
      {"Dados[0]/DadosFatura[0]/NumeroFatura", "173"},
      {"Dados[0]/DadosCobranca[0]/DtVencimento", "31/12/2018"},
      {"Dados[0]/DadosPagamento[0]/tPag", "01"},
      {"Dados[0]/DadosPagamento[0]/vPag", "500,00"},
  };
  for (const TCaso& caso : casos) EXPECT_EQ(ValorJson(json, caso.Caminho), caso.Valor) << caso.Caminho;
  EXPECT_EQ(NumRegistros(json, "Dados[0]/DadosItens"), 1u);
  EXPECT_EQ(NumRegistros(json, "Dados[0]/vol"), 1u) << "no volume still gives one record of empty values";
}

// Each version fills its own fields: 3.10 notes under manual 5.0a, 4.00 notes under 6.0.
TEST_F(DanfeDadosTest, EachVersionFillsItsOwnFields) {
  // Only the version attribute changes. The 4.00 elements stay in the text, so what is absent from
  // the 3.10 result is absent because of the version's family, not for lack of data.
  const std::string nota310 = rtl::StringReplace(FixtureA(), "versao=\"4.00\"", "versao=\"3.10\"");
  auto dados50a = DadosFixtureA(vm50a);
  const nlohmann::json json310 = Preencher(*dados50a, nota310);
  auto dados60 = DadosFixtureA(vm60);
  const nlohmann::json json400 = Preencher(*dados60, FixtureA());
  // The text <ausente> stands for a path that does not exist, which differs from an existing field
  // with an empty value. The maximum price 600,00 reaches ItemVPMC in both versions, but only the
  // older family repeats it in a medicine batch row.
  const struct {
    const char* Caminho;
    const char* Em310;
    const char* Em400;
  } casos[] = {
      {"Dados[0]/DtEmissao", "15/01/2024", "15/01/2024"},
      {"Dados[0]/TraDescMod", "1-Dest/Rem", "1 - Dest."},
      {"Dados[0]/vTroco", "0,00", "0,00"},
      {"Dados[0]/DadosItens[0]/ItemVFCP", "<ausente>", "20,00"},
      {"Dados[0]/DadosItens[0]/ItemCProdANVISA", "<ausente>", "1234567890123"},
      {"Dados[0]/DadosItens[0]/ItemVPMC", "600,00", "600,00"},
      {"Dados[0]/DadosItens[0]/DadosLotesMedicamento[0]/vPMC", "600,00", "<ausente>"},
      {"Dados[0]/DadosItens[0]/DadosLotesRastreabilidade[0]/nLote", "<ausente>", "L1"},
      {"Dados[0]/DadosPagamento[0]/tPag", "<ausente>", "15"},
      {"Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao[0]/nDI", "<ausente>", "2400001"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(ValorJson(json310, caso.Caminho), caso.Em310) << "3.10 " << caso.Caminho;
    EXPECT_EQ(ValorJson(json400, caso.Caminho), caso.Em400) << "4.00 " << caso.Caminho;
  }
  auto dados50 = DadosFixtureA(vm50);
  EXPECT_EQ(Preencher(*dados50, nota310), json310) << "5.0a differs from 5.0 by its stored version only";
  // Counts the plain fields in the first item of the first note. Entries that contain Items are
  // nested datasets and add nothing. The JSON is const, so operator[] must not be given a missing
  // key: each entry needs a Name, and DadosItens needs at least one record.
  const auto campos = [](const nlohmann::json& j) {
    std::size_t n = 0;
    for (const auto& e : j[0]["Items"][0]) {
      if (e["Name"] == "DadosItens") {
        for (const auto& f : e["Items"][0]) n += f.contains("Items") ? 0 : 1;
      }
    }
    return n;
  };
  EXPECT_EQ(campos(json310), 69u);
  EXPECT_EQ(campos(json400), 89u);
}

// Two notes numbered alike in their items: each note's batches, vehicles and declarations stay under
// its own items.
TEST_F(DanfeDadosTest, TwoNotesKeepTheirDetailsApart) {
  const std::string a = FixtureA();
  // The second note gets its own number, batch, price, declaration and key, but keeps item numbers
  // 1 and 2. A link by item number alone would therefore mix the two notes, and the changed values
  // reveal whose rows were read.
  std::string b = rtl::StringReplace(a, "<nNF>123</nNF>", "<nNF>124</nNF>");
  b = rtl::StringReplace(b, "<nLote>L1</nLote>", "<nLote>M9</nLote>");
  b = rtl::StringReplace(b, "<vPMC>600.00</vPMC>", "<vPMC>700.00</vPMC>");
  b = rtl::StringReplace(b, "<nDI>2400001</nDI>", "<nDI>2400002</nDI>");
  b = rtl::StringReplace(b, "NFe35240112345678000195550010000001231000012348",
                         "NFe35240112345678000195550010000001241000012341");
  for (TVersaoManual versao : {vm50a, vm60}) {
    SCOPED_TRACE(VersaoManualParaTexto(versao));
    // Both notes go into one text, one after the other, and must come out as two records of Dados.
    std::string documento = a + b;
    if (versao == vm50a) documento = rtl::StringReplace(documento, "versao=\"4.00\"", "versao=\"3.10\"");
    auto dados = DadosFixtureA(versao);
    const nlohmann::json json = Preencher(*dados, documento);
    // Stops here if a note is missing, because the paths under Dados[1] would then lead nowhere.
    ASSERT_EQ(NumRegistros(json, "Dados"), 2u);
    EXPECT_EQ(ValorJson(json, "Dados[1]/nNF"), "000000124");
    EXPECT_EQ(NumRegistros(json, "Dados[1]/DadosItens"), 2u);
    EXPECT_EQ(NumRegistros(json, "Dados[0]/DadosItens[0]/DadosVeiculosNovos"), 1u);
    EXPECT_EQ(NumRegistros(json, "Dados[1]/DadosItens[1]/DadosVeiculosNovos"), 1u);
    if (versao == vm60) {
      // Rows matched by item number only would give four batches here, two from each note, and L1
      // could no longer be told from M9 by position.
      EXPECT_EQ(NumRegistros(json, "Dados[0]/DadosItens[0]/DadosLotesRastreabilidade"), 2u);
      EXPECT_EQ(ValorJson(json, "Dados[0]/DadosItens[0]/DadosLotesRastreabilidade[0]/nLote"), "L1");
      EXPECT_EQ(NumRegistros(json, "Dados[1]/DadosItens[0]/DadosLotesRastreabilidade"), 2u);
      EXPECT_EQ(ValorJson(json, "Dados[1]/DadosItens[0]/DadosLotesRastreabilidade[0]/nLote"), "M9");
      EXPECT_EQ(NumRegistros(json, "Dados[1]/DadosItens[1]/DadosLotesRastreabilidade"), 1u);
      EXPECT_EQ(NumRegistros(json, "Dados[0]/DadosItens[1]/DadosDeclaracoesImportacao"), 2u);
      EXPECT_EQ(ValorJson(json, "Dados[1]/DadosItens[1]/DadosDeclaracoesImportacao[0]/nDI"), "2400002");
      EXPECT_EQ(NumRegistros(json, "Dados[1]/DadosItens[1]/DadosDeclaracoesImportacao"), 2u);
    } else {
      // The older family is told apart by price, since its medicine rows are checked through vPMC:
      // 600,00 for the first note and 700,00 for the second.
      EXPECT_EQ(NumRegistros(json, "Dados[0]/DadosItens[0]/DadosLotesMedicamento"), 1u);
      EXPECT_EQ(ValorJson(json, "Dados[0]/DadosItens[0]/DadosLotesMedicamento[0]/vPMC"), "600,00");
      EXPECT_EQ(NumRegistros(json, "Dados[1]/DadosItens[0]/DadosLotesMedicamento"), 1u);
      EXPECT_EQ(ValorJson(json, "Dados[1]/DadosItens[0]/DadosLotesMedicamento[0]/vPMC"), "700,00");
      EXPECT_EQ(NumRegistros(json, "Dados[1]/DadosItens[1]/DadosLotesMedicamento"), 1u)
          << "the second note's item 2 has its own key-only row";
    }
  }
}

TEST_F(DanfeDadosTest, PrintabilityChecks) {
  const std::string a = FixtureA();
  // Cuts the text where the protocol begins and closes the root element again, leaving a
  // well-formed note without protocol.
  const std::string semProtocolo = a.substr(0, a.find("<protNFe")) + "</nfeProc>";
  // The fixture passes under 6.0 but is refused for its missing signature under 2.0.2a. Status 110
  // blocks printing while 302 does not. An empty protocol number and a missing protocol group give
  // different messages. Without a protocol, emission type 1 is refused and type 2 prints. The last
  // case is cut off XML, which must end in the same exception type as the rule failures, with its
  // own message.
  const struct {
    TVersaoManual Versao;
    std::string Xml;
    const char* Erro;  // nullptr: prints
  } casos[] = {
      {vm202a, a, "A Nota não possui Assinatura"},
      {vm60, a, nullptr},
      {vm60, rtl::StringReplace(a, "<cStat>100</cStat>", "<cStat>110</cStat>"), "Danfe não autorizada para Impressão."},
      {vm60, rtl::StringReplace(a, "<cStat>100</cStat>", "<cStat>302</cStat>"), nullptr},
      {vm60, rtl::StringReplace(a, "<nProt>135240000000001</nProt>", "<nProt></nProt>"),
       "Número de Protocolo não encontrado."},
      {vm60, semProtocolo, "O Xml não é válido para impressão em modo Normal / SCAN"},
      {vm60, rtl::StringReplace(semProtocolo, "<tpEmis>1</tpEmis>", "<tpEmis>2</tpEmis>"), nullptr},
      // Both SVC contingencies are read with their protocol, so they need one like a normal note.
      {vm60, rtl::StringReplace(semProtocolo, "<tpEmis>1</tpEmis>", "<tpEmis>6</tpEmis>"),
       "O Xml não é válido para impressão em modo Normal / SCAN"},
      {vm60, rtl::StringReplace(semProtocolo, "<tpEmis>1</tpEmis>", "<tpEmis>7</tpEmis>"),
       "O Xml não é válido para impressão em modo Normal / SCAN"},
      {vm60, "<nfeProc><NFe>", "XML para exportação do Danfe inválido."},
  };
  for (const auto& caso : casos) {
    // A new object for each case, so rows from an earlier case cannot affect the record counts.
    auto dados = CriarDanfeDados(caso.Versao);
    dados->SetXml(caso.Xml);
    if (!caso.Erro) {
      EXPECT_NO_THROW(dados->PopulaDataSet());
      EXPECT_EQ(dados->DataSet(TDanfeDataSet::Dados)->RecordCount(), 1);
      continue;
    }
    // Written as try and catch because EXPECT_THROW would check the type but not the message.
    // ADD_FAILURE is reached only if nothing was thrown, and another exception type escapes and
    // fails the test.
    try {
      dados->PopulaDataSet();
      ADD_FAILURE() << "expected " << caso.Erro;
    } catch (const EkrvNFeException& e) {
      EXPECT_STREQ(e.what(), caso.Erro);
      // A refused document must leave no half-filled row behind.
      EXPECT_EQ(dados->DataSet(TDanfeDataSet::Dados)->RecordCount(), 0);
    }
  }
}

TEST_F(DanfeDadosTest, PreviewWithoutProtocolAndDocumentForms) {
  const std::string a = FixtureA();
  auto dados = CriarDanfeDados(vm60);
  // With the business rules off, a note without protocol is filled instead of refused, and the
  // phrase field marks it as a preview. The same document with the rules on is an error case in
  // PrintabilityChecks.
  dados->SetValidarRegrasNegocio(false);
  dados->SetExibirAcrescimoEDesconto(true);
  const nlohmann::json json = Preencher(*dados, a.substr(0, a.find("<protNFe")) + "</nfeProc>");
  EXPECT_EQ(ValorJson(json, "Dados[0]/FraseHomologacao"), "PREVISÃO DE DANFE. SEM VALOR FISCAL");
  EXPECT_EQ(ValorJson(json, "Dados[0]/ExibirAcrescimoEDesconto"), "T");
  EXPECT_EQ(ValorJson(json, "Dados[0]/nNF"), "000000123");
  // After filling, the stored XML is wrapped in a root element and has lost its declaration.
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(dados->Xml().rfind("<root>", 0), 0u);
  EXPECT_EQ(dados->Xml().find("<?"), std::string::npos);

  // A document given by its file name is read from the file.
  const std::string arquivo = FTemp.Path() + "nota.xml";
  rtl::WriteTextFile(arquivo, a);
  auto porArquivo = CriarDanfeDados(vm60);
  const nlohmann::json jsonArquivo = Preencher(*porArquivo, arquivo);
  EXPECT_EQ(ValorJson(jsonArquivo, "Dados[0]/CodBarra"), "35240112345678000195550010000001231000012348");
}

// The contingency barcode data on security form: the ICMS indicators and the value come from the
// note's totals (the value in cents even when the XML writes no decimals).
TEST_F(DanfeDadosTest, ContingencyBarcodeFromTheTotals) {
  std::string nota = FixtureA();
  nota = nota.substr(0, nota.find("<protNFe")) + "</nfeProc>";
  nota = rtl::StringReplace(nota, "<tpEmis>1</tpEmis>", "<tpEmis>2</tpEmis>");
  // A whole number without decimals must still count as currency units: 100 becomes 10000 cents,
  // not 100.
  nota = rtl::StringReplace(nota, "<vNF>1234.56</vNF>", "<vNF>100</vNF>");
  // The first item's ICMS base is zero while the note's ICMS is not; no ICMS ST anywhere.
  nota = rtl::StringReplace(nota, "<vBC>1000.00</vBC><pICMS>", "<vBC>0.00</vBC><pICMS>");
  auto dados = CriarDanfeDados(vm60);
  dados->SetXml(nota);
  // The code is built from the XML alone, with no call to PopulaDataSet before it.
  const std::string codigo = dados->ObterCodBarraDadosNFe();
  ASSERT_EQ(codigo.size(), 36u);
  // The parts are the recipient's state (33 for RJ), emission type 2, the recipient's CNPJ, the
  // value in cents padded to 14 digits, 1 for ICMS present, 2 for no ICMS ST, and day 15 of the
  // issue date: 2 + 1 + 14 + 14 + 1 + 1 + 2 = 35. The first item's base is zero, so the 1 can only
  // come from the totals. The 36th character is not compared.
  EXPECT_EQ(codigo.substr(0, 35), std::string("33") + "2" + "98765432000198" + "00000000010000" + "1" + "2" + "15");

  // Without a document there is nothing to encode, and the call throws rather than returning an
  // empty text.
  auto vazio = CriarDanfeDados(vm30);
  EXPECT_THROW(vazio->ObterCodBarraDadosNFe(), EkrvNFeReportException);
}

// Variants of fixture A, each changing a few elements or settings, and the fields that show it.
TEST_F(DanfeDadosTest, VariantsOfTheNote) {
  const std::string a = FixtureA();
  const std::string semProtocolo = a.substr(0, a.find("<protNFe")) + "</nfeProc>";
  using TAjuste = std::function<void(TkrvNFeDanfeDadosBase&)>;
  // Variants without settings need a callable that does nothing, since calling an empty
  // std::function throws std::bad_function_call.
  const TAjuste nada = [](TkrvNFeDanfeDadosBase&) {};
  // Some rules seen in the table: a foreign identifier takes the place of the recipient's CNPJ.
  // Relief reason 7 empties ItemVIcms although the XML has 120.00, and the relieved value goes to
  // its own field. An ISSQN group empties the item's CST. An observation whose decoded text
  // contains a bare < blanks that observation row, but the rest of the note is still filled. The
  // contingency phrase gets the justification added in brackets.
  const struct {
    const char* Nome;
    TVersaoManual Versao;
    std::string Xml;
    TAjuste Ajuste;
    // More rules checked through these paths: a trailer's plate wins over the one written in the
    // complementary information. The older wording for the plate is accepted in lower case and
    // stored in upper case, abc1234-rj giving ABC1234 and RJ. With summing off, the volume fields
    // show the last volume, not the first. With FCP ST only, the item note has an empty line where
    // the FCP block would stand.
    std::vector<TCaso> Casos;
  } variantes[] = {
      {"foreign recipient", vm60,
       rtl::StringReplace(a, "<CNPJ>98765432000198</CNPJ>", "<idEstrangeiro>AB123</idEstrangeiro>"), nada,
       {{"Dados[0]/DestCNPJ", "AB123"}}},
      {"manual 2.0.2a", vm202a, a, [](TkrvNFeDanfeDadosBase& d) { d.SetValidarRegrasNegocio(false); },
       {{"Dados[0]/nTpNF", "2"}, {"Dados[0]/TraModFrete", "1"}, {"Dados[0]/TraDescMod", ""}, {"Dados[0]/nProt", ""}}},
      {"DPEC without protocols", vm30, rtl::StringReplace(semProtocolo, "<tpEmis>1</tpEmis>", "<tpEmis>4</tpEmis>"),
       nada, {{"Dados[0]/nTpNF", "1"}, {"Dados[0]/nProt", ""}, {"Dados[0]/dhRecbto", ""}}},
      {"DPEC registered", vm60, rtl::StringReplace(a, "<tpEmis>1</tpEmis>", "<tpEmis>4</tpEmis>"), nada,
       {{"Dados[0]/nProt", "135240000000001"}, {"Dados[0]/dhRecbto", "2024-01-15T10:25:00-03:00"}}},
      {"observation that breaks its group", vm60,
       rtl::StringReplace(a, "<xTexto>Joao</xTexto>", "<xTexto>Joao &lt;b</xTexto>"), nada,
       {{"Dados[0]/IdentCampo", ""}, {"Dados[0]/DadosObsCont[0]/xCampo", ""}, {"Dados[0]/nNF", "000000123"}}},
      {"EPEC protocol", vm60, rtl::StringReplace(semProtocolo, "<tpEmis>1</tpEmis>", "<tpEmis>4</tpEmis>"),
       [](TkrvNFeDanfeDadosBase& d) {
         // The note has no protocol of its own, so nProt stays empty. The number given here goes
         // to nProtEpec, and the time set next fills dhRecbto.
         d.SetProtocoloEPEC("EP1");
         d.SetDataHoraEPEC("2024-01-15T11:00:00-03:00");
       },
       {{"Dados[0]/nProtEpec", "EP1"}, {"Dados[0]/nProt", ""}, {"Dados[0]/dhRecbto", "2024-01-15T11:00:00-03:00"}}},
      {"offline contingency", vm60,
       rtl::StringReplace(rtl::StringReplace(semProtocolo, "<tpEmis>1</tpEmis>", "<tpEmis>9</tpEmis>"),
                          "<verProc>1.0</verProc>",
                          "<verProc>1.0</verProc><dhCont>2024-01-15T09:00:00-03:00</dhCont><xJust>Falha de rede</xJust>"),
       [](TkrvNFeDanfeDadosBase& d) { d.SetFraseContingencia("CONTINGENCIA"); },
       {{"Dados[0]/FraseContingencia", "CONTINGENCIA [Falha de rede]"},
        {"Dados[0]/JustContingencia", "Falha de rede"},
        {"Dados[0]/dhContingencia", "2024-01-15T09:00:00-03:00"}}},
      {"relieved ICMS of reason 7", vm60,
       rtl::StringReplace(a, "<vICMS>120.00</vICMS><pFCP>",
                          "<vICMS>120.00</vICMS><vICMSDeson>5.00</vICMSDeson><motDesICMS>7</motDesICMS><pFCP>"),
       nada,
       {{"Dados[0]/DadosItens[0]/ItemVIcms", ""},
        {"Dados[0]/DadosItens[0]/ItemMotivoDesoneracaoICMS", "7"},
        {"Dados[0]/DadosItens[0]/ItemVIcmsDesonerado", "5,00"}}},
      {"FCP ST only", vm60,
       rtl::StringReplace(a, "<vFCP>20.00</vFCP></ICMS00>",
                          "<vFCP>0.00</vFCP><vBCFCPST>100.00</vBCFCPST><pFCPST>1.50</pFCPST><vFCPST>1.50</vFCPST></ICMS00>"),
       [](TkrvNFeDanfeDadosBase& d) { d.SetMensagemFCP(true); },
       {{"Dados[0]/DadosItens[0]/ItemObs",
         "Lote conforme rastro\r\n\r\nBase de Cálculo FCP ST: R$100,00\r\nAlíquota FCP ST: 1,50%\r\nValor FCP ST: R$1,50"}}},
      {"service item", vm60, rtl::StringReplace(a, "<II>", "<ISSQN><vBC>1.00</vBC></ISSQN><II>"), nada,
       {{"Dados[0]/DadosItens[1]/ItemCST", ""}}},
      {"interstate sharing", vm60,
       rtl::StringReplace(a, "<vNF>1234.56</vNF>",
                          "<vNF>1234.56</vNF><vFCPUFDest>3.00</vFCPUFDest><vICMSUFDest>0.00</vICMSUFDest>"),
       [](TkrvNFeDanfeDadosBase& d) {
         // Of the three sharing amounts only FCP is above zero, and only it gets a line in the
         // continuation. The amount missing from the XML still reads 0,00 in its field.
         d.SetMensagemPartilhaAutomatica(true);
         // A low row limit pushes the end of the text into the continuation, where the message can
         // be checked.
         d.SetInfCplMaxRow(2);
       },
       {{"Dados[0]/vICMSUFDest", "0,00"},
        {"Dados[0]/vFCPUFDest", "3,00"},
        {"Dados[0]/vICMSUFRemet", "0,00"},
        {"Dados[0]/ContinuaObsContribuinte",
         "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES\r\nFisco ve\r\n"
         "Total do ICMS relativo Fundo de Combate à Pobreza para a UF do destinatário: 3,00\r\n"}}},
      {"bands and footers", vm60,
       rtl::StringReplace(a, "</nfeProc>",
                          "</nfeProc><procEventoNFe><evento><infEvento><chNFe>"
                          "35240112345678000195550010000001231000012348</chNFe><tpEvento>110111</tpEvento>"
                          "</infEvento></evento></procEventoNFe>"),
       [](TkrvNFeDanfeDadosBase& d) {
         // The switch is paired with an event appended after the note, whose chNFe equals the
         // note's key.
         d.SetImprimirTarjaCancelada(true);
         d.SetImprimirTarjaDenegada(true);
         // Only the left footer is set, so the right one must stay empty.
         d.SetConfigTextoRodapeEsq("esquerda");
         d.SetEmailEmitente("emitente@example.com");
       },
       {{"Dados[0]/TarjaCancelada", "CANCELADA"},
        {"Dados[0]/TarjaDenegada", "NFe SEM VALOR FISCAL\r\nAutorizado o uso da NF-e"},
        {"Dados[0]/ConfigTextoRodapeEsq", "esquerda"},
        {"Dados[0]/ConfigTextoRodapeDir", ""},
        {"Dados[0]/EmailEmitente", "emitente@example.com"}}},
      {"trailer", vm60,
       rtl::StringReplace(a, "<vol>", "<reboque><placa>XYZ9876</placa><UF>MG</UF><RNTC>123</RNTC></reboque><vol>"),
       nada, {{"Dados[0]/VeiPlaca", "XYZ9876"}, {"Dados[0]/VeiUF", "MG"}, {"Dados[0]/VeiCodigoANTT", "123"}}},
      {"old plate form", vm60, rtl::StringReplace(a, "PLACA: ABC1D23-SP ", "placa veiculo: abc1234-rj "), nada,
       {{"Dados[0]/VeiPlaca", "ABC1234"}, {"Dados[0]/VeiUF", "RJ"}}},
      {"volumes not summed", vm60, a, nada,
       {{"Dados[0]/VolEspecie", "PALETE"}, {"Dados[0]/VolPesoBruto", "100,000"}, {"Dados[0]/VolQuantidade", "1"}}},
      {"taxable unit", vm60, a, [](TkrvNFeDanfeDadosBase& d) { d.SetImprimirUnidadeTributada(true); },
       {{"Dados[0]/DadosItens[0]/ItemUnidadeTributada", "UN"},
        {"Dados[0]/DadosItens[0]/ItemQuantidadeTributada", "2,0000"}}},
  };
  for (const auto& variante : variantes) {
    SCOPED_TRACE(variante.Nome);
    // Starts from default settings, not from DadosFixtureA, so a variant sees only what its own
    // adjustment turns on. The adjustment runs before the document is filled in.
    auto dados = CriarDanfeDados(variante.Versao);
    variante.Ajuste(*dados);
    const nlohmann::json json = Preencher(*dados, variante.Xml);
    for (const TCaso& caso : variante.Casos) EXPECT_EQ(ValorJson(json, caso.Caminho), caso.Valor) << caso.Caminho;
  }
}

}  // namespace
}  // namespace krv::test
