// The authority's rules of manuals 4.0 and 5.0 over a realistic NF-e of layout 2.00: the clean invoice
// passes every rule built for its table, and each mutation of it fails with exactly the message of the
// one rule it breaks, run as the controller runs a table.
#include <gtest/gtest.h>

#include <set>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rules/krvCatalogoRegras.h"
#include "rules/krvControllerRulesNFe.h"
#include "rules/krvNFeConvTXTDataSet.h"
#include "support/TestEnv.h"
#include "Conversores.h"
#include "LoteTX2.h"
#include "TabelaRegras.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

// Every rule of tables 4.0 and 5.0.
const std::set<std::string> kConstruidas = {
    "GA03", "GB07", "GB09.1", "GB10.2", "GB10a", "GB12", "GB12.1", "GB22", "GB22.1", "GB23", "GB26", "GB28",
    "J02c", "GW03", "GW04", "GW05", "GW06", "GW07", "GW08", "GW09", "GW10", "GW11", "GW12", "GW13", "GW14",
    "GW15", "GW18", "GW19", "GW20", "GW21", "GW22", "GW16b", "GN12", "GN16", "GN28", "GN28.1", "GI03", "GI12",
    "GI08", "GI08.1", "GI08.2", "GI08.3", "GI08.4", "GI08.5", "GI08.7", "GI08.8", "GI01", "GI18", "GY01", "GL101",
    "GU01", "GU05", "GC02", "GC02a", "GC02a.1", "GC10", "GC10.1", "GC17", "GD01", "GE02", "GE02.1", "GE02.2",
    "GE03", "GE10", "GE10.1", "GE10.2", "GE14", "GE14.1", "GE17", "GF02", "GF02a", "GF07", "GF07.1", "GF07.2",
    "GG02", "GG02a", "GG07", "GG07.1", "GG07.2", "GX04", "GX05", "GX07", "GX17", "GB13", "GB13a", "GB13b", "GB17",
    "GB20", "GB20d", "GB20e", "GB20ha", "GB20i", "GB20ia", "GB20m", "GB25", "GB25.1", "GB25.2", "GB25.3", "GN17",
    "GN28.2", "GI05.2", "GI05.3"};

using TTrocas = std::vector<std::pair<std::string, std::string>>;
// Takes the first list by value, so a shared constant such as kExterior stays as it is while its
// copy grows. The pairs of b come last, and Auditar applies the list from front to back, so a pair
// of b works on text the pairs of a have already changed.
TTrocas Com(TTrocas a, const TTrocas& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using krv::test::TAlteracao;

// One row of the mutation tests. A row can change the invoice at two stages: Tx2 edits the text
// before the conversion, and Depois goes to AplicarTabela together with the converted datasets,
// which reaches values such as Id_A03 without passing through the converter. The rows fill the
// members by position, so a new member belongs at the end, with a default.
struct TMutacao {
  // Label for a failed assertion. It does not select a rule: Auditar runs the whole table, so a
  // row with an empty Mensagem demands that no rule of the table objects, not just the one named
  // here.
  const char* Regra;
  TTrocas Tx2;  // every occurrence of a text replaced
  std::vector<TAlteracao> Depois;
  const char* Mensagem;  // "" where the mutated invoice still passes
  // Bit mask of the tables the row applies to, tested with & in the loop over the rows. Where the
  // two manuals differ in wording or tolerance, the same mutation stands twice, once with tr40 and
  // once with tr50.
  unsigned Tabelas = tr40 | tr50;
};

// The realistic sale of layout 2.00, its carrier given a CNPJ whose check digits hold.
std::string NFeLimpa() {
  // The check digits are worked out modulo 11. For 334445550001 the first weighted sum is 190,
  // which leaves 3, so the digit is 11 - 3 = 8; with that 8 appended the second sum is 208, which
  // leaves 10, so the digit is 1. Hence 81 in place of 00, without which GX04 would reject the
  // invoice meant to be clean.
  std::string tx2 = krv::test::NFeTX2(1, 5, false, "2.00");
  const std::string carrier = "CNPJ_X04=33444555000100";
  // If the base invoice no longer holds this carrier text, find gives npos and replace throws
  // std::out_of_range, so a changed sample stops the test at once instead of going on with the old
  // number.
  return tx2.replace(tx2.find(carrier), carrier.size(), "CNPJ_X04=33444555000181");
}

// A recipient abroad, as the recipient rules want one; a recipient in Rio de Janeiro.
const TTrocas kExterior = {{"UF_E12=SP", "UF_E12=EX"}, {"CNPJ_E02=11222333000181\r\n", ""},
                           {"cMun_E10=3550308", "cMun_E10=9999999"}, {"cPais_E14=1058", "cPais_E14=2496"},
                           {"IE_E17=222222222222", "IE_E17="}};
// State and municipality move together. The GE10.1 row shows that a Rio municipality under UF SP
// is already an error of its own, and the reverse would hide the CFOP and origin rules these rows
// are after.
const TTrocas kRio = {{"UF_E12=SP", "UF_E12=RJ"}, {"cMun_E10=3550308", "cMun_E10=3304557"}};

// Gives the tests a rule clock fixed at a known moment, a temporary directory and Auditar, which
// turns the clean invoice, changed or not, into the message a rule table reports for it. The clock
// lives outside the fixture, so it is set before a test body and handed back after it.
class RegrasCatalogo : public ::testing::Test {
protected:
  void SetUp() override {
    // Noon of the day the sample invoice is issued: the whole part of the value is the date and
    // 0.5 is half a day. The GB09.1 rows depend on it. 2024-04-10 lies 30.5 days back and
    // 2024-06-10 lies 30.5 days ahead, and both pass; 2024-04-09 and 2024-06-11 are 31.5 days away
    // and fail. Another date or hour here shifts these limits.
    SetRelogioRegras([] { return rtl::EncodeDate(2024, 5, 10) + 0.5; });
  }
  // Runs after a failed expectation as well, so the fixed date does not stay in force for other
  // tests of the same program.
  void TearDown() override { SetRelogioRegras(nullptr); }

  // Runs the table of the package over the NF-e; the message of the failing rule, or "" when all pass.
  std::string Auditar(TVersaoEsquema aVersao, const TMutacao* aMutacao) {
    // Starts from a fresh copy of the clean text, so nothing of one mutation reaches the next run.
    // A null aMutacao skips the edits and passes an empty list of later changes, which audits the
    // clean invoice itself.
    std::string tx2 = NFeLimpa();
    if (aMutacao)
      for (const auto& [de, para] : aMutacao->Tx2) {
        // A search text that is missing would leave the invoice unchanged, and a row that expects
        // "" would then pass without testing its case. The expectation reports the text that was
        // not found and lets the run go on.
        EXPECT_NE(tx2.find(de), std::string::npos) << de;
        // The next search starts behind the text just put in. Many replacements contain what they
        // replace, such as an item's vProd_I11 line followed by a new vSeg_I16 line, and a search
        // from the same place would find it again without end. Replacing each occurrence is what
        // changes all five items: 5 x 10.00 gives the 50.00 that the GW09 rows set against a total
        // of 51.00.
        for (auto at = tx2.find(de); at != std::string::npos; at = tx2.find(de, at + para.size()))
          tx2.replace(at, de.size(), para);
      }
    TkrvNFeConvTXTDataSet conversor;
    // The same version goes to the converter here and to AplicarTabela below. It has to be one
    // value, so that the datasets are built for the schema whose rules are then run over them.
    conversor.SetVersaoEsquema(aVersao);
    conversor.SetXMLDicionario(krv::test::Dicionario());
    conversor.SetDiretorioLogErro(dir.Path());
    conversor.SetTXT(tx2);
    // Converter fills this pointer and nothing here frees it. The table is run while conversor is
    // still in scope, so keep the converter alive for as long as the datasets are in use.
    TkrvNFeDataSets* ds = nullptr;
    conversor.Converter(ds);
    // The whole table of the package, as the facade runs it after a save.
    return krv::test::AplicarTabela(*ds, aVersao, aMutacao ? aMutacao->Depois : std::vector<TAlteracao>{});
  }

  // Receives the error logs of the conversions. It belongs to the fixture, so the many Auditar
  // calls of one test share one directory and the next test gets its own.
  krv::test::TempDir dir;
};

TEST_F(RegrasCatalogo, EveryRowOfTheTablesOfManuals40And50Resolves) {
  for (TVersaoEsquema versao : {pl_006e, pl_006j, pl_006m, pl_006r, pl_006s, pl_006v}) {
    // A set, so a rule registered in more than one row of the same version counts once when the
    // size is compared below.
    std::set<std::string> nomes;
    // The size expected after this loop rests on the order of the enum: versions up to pl_006j
    // lack eleven rules. kConstruidas holds 102 names, so 91 are expected there and 102 for the
    // later versions. A new rule has to be entered in that set, and in the count of eleven if it
    // belongs to manual 5.0 alone.
    for (const auto& l : LinhasRegistro(rkSefaz, versao)) {
      auto regra = TCatalogoRegras::Global().Criar(l, "");
      EXPECT_EQ(regra->Name(), l.Nome);
      EXPECT_EQ(regra->VersaoManual(), l.VersaoManual);
      nomes.insert(l.Nome);
    }
    // The rows are these rules; J02c, GW16b, GN16, GL101, GB13a, GB13b, GB20, GB20ha, GB20ia, GB20m and
    // GB25.3 belong to manual 5.0 only.
    EXPECT_EQ(nomes.size(), kConstruidas.size() - (versao <= pl_006j ? 11u : 0u)) << versao;
    // The size alone would miss one name swapped for another. Together with this membership check,
    // equal sizes prove that the rows of the later versions are exactly the names of kConstruidas.
    for (const auto& nome : nomes) EXPECT_TRUE(kConstruidas.contains(nome)) << nome;
  }
}

// A run yields a single message even where a mutation breaks several rules, so the order of the
// table matters. UF_E12=EX alone gives GE02; with the CNPJ taken out the same invoice gives
// GE10.2, with municipality 9999999 GE14, and with country 2496 GE17. That chain is also why
// kExterior needs its five replacements together: leave one out and a recipient rule may answer
// before the rule under test.
TEST_F(RegrasCatalogo, ACleanInvoicePassesAndEachMutationFailsWithItsRulesMessage) {
  // A key whose year is 2005 but whose check digit is right, as J02c needs. The GB23 row takes its
  // first 43 digits and swaps the last for a different one, "1" if it was "0" and otherwise "0".
  // Both rows write cDV_B23 along with the Id, so the two agree. In table 5.0 the GB23 key has the
  // bad year too, so GB23 is expected to speak before J02c.
  const std::string chave05 = MontarChaveNFe("2005-05-10", "35", "12345678000195", "55", "1", "1", "1", "1", "");
  // Ends with its line break, so text added behind it starts a new line within the same item. Each
  // of the five items has this line: a vTotTrib_M02 of 1.50 put after it adds up to the 7.50 that
  // the passing GW16b row states as total.
  const std::string item = "vProd_I11=100.00\r\n";
  // Referenced documents, put before the issuer's fields.
  auto Ref = [](const std::string& campos) {
    // Wraps the fields in the commands that open and store one reference, so calls joined together
    // give several references, as the duplicate rules need. The rows replace "CNPJ_C02=" with the
    // references followed by "CNPJ_C02=" again, which keeps the issuer's field.
    return "INCLUIRPARTE=NREF\r\n" + campos + "\r\nSALVARPARTE=NREF\r\n";
  };
  // The fields of a model 1 invoice, with no final line break because Ref adds it. The issuer's
  // CNPJ and the number are parameters since they decide the GB20 and GB25.2 cases: two references
  // with number 123 are duplicates, while 123 and 12 are not.
  auto nf1 = [](const std::string& cnpj, const std::string& numero) {
    return "cUF_B15=35\r\nAAMM_B16=2404\r\nCNPJ_B17=" + cnpj + "\r\nmod_B18=01\r\nserie_B19=1\r\nnNF_B20=" + numero;
  };
  // The CPF carries correct check digits, so GB20e has nothing to say about the duplicate. For
  // 123456789 the first weighted sum is 210, which leaves 1 and gives digit 0; the second is 255,
  // which leaves 2 and gives 11 - 2 = 9. The rows that need a wrong CPF end it in 00 instead of
  // 09.
  const std::string nfp = "cUF_B20b=35\r\nAAMM_B20c=2404\r\nCPF_B20e=12345678909\r\nIE_B20f=123456789\r\nmod_B20g=04\r\n"
                          "serie_B20h=1\r\nnNF_B20ha=10";
  const std::string ecf = "mod_B20k=2D\r\nnECF_B20l=1\r\nnCOO_B20m=100";
  // This key and the three after it have their check digits computed by MontarChaveNFe, so GB13
  // and GB20i accept them. Each of the others departs from this one in a single part, the model
  // (57), the issuer's CNPJ or the state (33), and so reaches the one rule that looks at that
  // part.
  const std::string chaveRef = MontarChaveNFe("2024-05-01", "35", "12345678000195", "55", "1", "900", "1", "1", "");
  const std::string chaveCTe = MontarChaveNFe("2024-05-01", "35", "12345678000195", "57", "1", "900", "1", "1", "");
  const std::string chaveOutro = MontarChaveNFe("2024-05-01", "35", "11222333000181", "55", "1", "900", "1", "1", "");
  const std::string chaveRio = MontarChaveNFe("2024-05-01", "33", "12345678000195", "55", "1", "900", "1", "1", "");
  // Includes the line break, so replacing it with nothing removes the whole line. That differs
  // from leaving the field with the text "null", which the GE02.2 row expects to pass.
  const std::string kCNPJDest = "CNPJ_E02=11222333000181\r\n";
  // A withdrawal (F) or delivery (G) place, then the line it stands before.
  auto Lugar = [](const std::string& g, const std::string& doc, const std::string& numero, const std::string& uf,
                  const std::string& municipio) {
    // The CPF field of a place has a longer suffix than its CNPJ field: CPF_F02a beside CNPJ_F02.
    // Without the letter the number would go into a field name the rows do not mean.
    const std::string cpf = doc == "CPF" ? "a" : "";
    // Ends in "modFrete_X02" because that is the text the rows replace: the place goes in front
    // and the "=0" left in the invoice still follows its field name. The letter g appears in each
    // field of the place, so one lambda serves both the F and the G rules.
    return doc + "_" + g + "02" + cpf + "=" + numero + "\r\nxLgr_" + g + "03=RUA C\r\nnro_" + g + "04=1\r\nxBairro_" + g +
           "06=CENTRO\r\ncMun_" + g + "07=" + municipio + "\r\nxMun_" + g + "08=CIDADE\r\nUF_" + g + "09=" + uf +
           "\r\nmodFrete_X02";
  };
  // The place of shipment, put before the freight line in the same way as a place from Lugar. The
  // export rows of GN12 need it, since GI08.8 rejects CFOP 7101 without it.
  const std::string kEmbarque = "UFEmbarq_ZA02=SP\r\nxLocEmbarq_ZA03=SANTOS\r\nmodFrete_X02";
  // Left open after the equals sign so that a row can supply the municipality. The amounts agree:
  // 5.00 per cent of 100.00 is 5.00. The GU01 row gives 3550308 and no IM_C19; the GU05 row gives
  // 3550309, whose last digit is wrong, and adds IM_C19 because GU01 would otherwise reject the
  // invoice.
  const std::string kISSQN = "vBC_U02=100.00\r\nvAliq_U03=5.00\r\nvISSQN_U04=5.00\r\ncListServ_U06=0101\r\ncMunFG_U05=";
  // Begins with the command it replaces, which closes the invoice's own instalment, and then
  // appends 120 more numbered 2 to 121. With the first one that makes 121, one above the 120 that
  // GY01 accepts. Auditar's search continues behind the inserted text, so the SALVARCOBRANCA lines
  // in it are not expanded again.
  std::string kDuplicatas = "SALVARCOBRANCA\r\n";
  for (int d = 0; d < 120; ++d)
    kDuplicatas += "INCLUIRCOBRANCA\r\nnDup_Y08=" + std::to_string(d + 2) + "\r\ndVenc_Y09=2024-06-10\r\nvDup_Y10=1.00\r\nSALVARCOBRANCA\r\n";
  // A mutation often has to mend what it disturbs. The GN17 row raises vICMS_N17 from 18.00 to
  // 20.00 and the total from 54.00 to 60.00, three taxed items either way, so GW04 still adds up.
  // Municipality 3550309 has a wrong check digit, while 3304557 is a valid code of another state,
  // which separates the digit rules from the state rules. Rows with "" mark the near side of a
  // limit, such as departure on the day of issue for GB10.2.
  const TMutacao mutacoes[] = {
      {"GA03", {}, {{"B", "cDV_B23", "X"}},
       "[GA03]: 502 - Rejeição: Erro na Chave de Acesso - Campo ID não corresponde à concatenação dos campos "
       "correspondentes.\r\nVerifique o Campo: ID_A03"},
      {"GB07", {{"serie_B07=1\r\n", "serie_B07=890\r\n"}}, {},
       "[GB07]: 266 - Rejeição: Série utilizada fora da faixa permitida no WebService (0-899).\r\nVerifique o Campo: "
       "serie_B07"},
      {"GB07", {{"serie_B07=1\r\n", "serie_B07=900\r\n"}}, {}, ""},
      {"GB09.1", {{"dEmi_B09=2024-05-10", "dEmi_B09=2024-04-09"}}, {},
       "[GB09.1]: 228 - Rejeição: Data de Emissão muito atrasada.\r\nVerifique o Campo: dEmi_B09"},
      {"GB09.1", {{"dEmi_B09=2024-05-10", "dEmi_B09=2024-04-10"}}, {}, ""},
      {"GB09.1", {{"dEmi_B09=2024-05-10", "dEmi_B09=2024-06-10"}}, {}, ""},  // 31 days ahead of noon
      {"GB09.1", {{"dEmi_B09=2024-05-10", "dEmi_B09=2024-06-11"}}, {},
       "[GB09.1]: 228 - Rejeição: Data de Emissão muito atrasada.\r\nVerifique o Campo: dEmi_B09"},
      {"GB10.2", {{"tpNF_B11=1\r\n", "tpNF_B11=1\r\ndSaiEnt_B10=2024-05-09\r\n"}}, {},
       "[GB10.2]: 506 - Rejeição: Data de Saída menor que a Data de Emissão.\r\nVerifique o Campo: dSaiEnt_B10"},
      {"GB10.2", {{"tpNF_B11=1\r\n", "tpNF_B11=1\r\ndSaiEnt_B10=2024-05-10\r\n"}}, {}, ""},
      {"GB10a", {{"tpNF_B11=1\r\n", "tpNF_B11=1\r\nhSaiEnt_B10a=10:00:00\r\n"}}, {},
       "[GB10a]: NT 2011.004 (Item 2.1) - Rejeição: Hora Saída (hSaiEnt_B10a) não pode ser informada sem sua "
       "respectiva Data de Saída (dSaiEnt_B10).\r\nVerifique o Campo: hSaiEnt_B10a"},
      {"GB12", {{"cMunFG_B12=3550308", "cMunFG_B12=3550309"}}, {},
       "[GB12]: 270 - Rejeição: Código Município do fato gerador: dígito inválido.\r\nVerifique o Campo: cMunFG_B12"},
      {"GB12.1", {{"cMunFG_B12=3550308", "cMunFG_B12=3304557"}}, {},
       "[GB12.1]: 271 - Rejeição: Código do Município do Fato Gerador difere da UF do Emitente.\r\nVerifique o "
       "Campo: cMunFG_B12"},
      {"GB22", {{"tpEmis_B22=1\r\n", "tpEmis_B22=1\r\nxJust_B29=SEM CONEXAO COM A SEFAZ DE ORIGEM\r\n"}}, {},
       "[GB22]: 556 - Rejeição: Justificativa de entrada em Contingencia não deve ser informado para tipo de "
       "emissão Normal.\r\nVerifique o Campo: tpEmis_B22"},
      {"GB22.1", {}, {{"B", "tpEmis_B22", "9"}},
       "[GB22.1]: 557 - Rejeição: A Justificativa de entrada em Contingência deve ser informada.\r\nVerifique o "
       "Campo: tpEmis_B22"},
      {"GB23", {}, {{"A", "Id_A03", "NFe" + chave05.substr(0, 43) + (chave05[43] == '0' ? "1" : "0")},
                    {"B", "cDV_B23", chave05[43] == '0' ? "1" : "0"}},
       "[GB23]: 253 - Rejeição: Dígito Verificador da chave de acesso composta inválida.\r\nVerifique o Campo: "
       "cDV_B23"},
      {"GB26", {{"procEmi_B26=0", "procEmi_B26=1"}}, {},
       "[GB26]: 451 - Rejeição: Processo de Emissão informado inválido.\r\nVerifique o Campo: procEmi_B26"},
      {"GB28", {}, {{"B", "tpEmis_B22", "3"}, {"B", "dhCont_B28", "2024-05-11T09:00:00-03:00"}},
       "[GB28]: 558 - Rejeição: Data de entrada em contingência posterior a data de emissão.\r\nVerifique o Campo: "
       "dhCont_B28"},
      {"J02c", {}, {{"A", "Id_A03", "NFe" + chave05}, {"B", "cDV_B23", chave05.substr(43)}},
       "[J02c]: 615 - Rejeição: Chave de Acesso inválida (Ano < 06 ou Ano maior que Ano corrente)..\r\nVerifique o "
       "Campo: ",
       tr50},
      // Five insured items of 10.00 and a total of 51.00: within manual 4.0's tolerance, not 5.0's.
      {"GW09", {{item, item + "vSeg_I16=10.00\r\n"}, {"vSeg_W09=0.00", "vSeg_W09=51.00"}}, {}, "", tr40},
      {"GW09", {{item, item + "vSeg_I16=10.00\r\n"}, {"vSeg_W09=0.00", "vSeg_W09=51.00"}}, {},
       "[GW09]: 536 - Rejeição: Total do Seguro difere do somatório dos itens.\r\nVerifique o Campo: ", tr50},
      // Manual 5.0 wants the freight to the cent.
      {"GW08", {{"vFrete_W08=0.00", "vFrete_W08=0.01"}}, {}, "", tr40},
      {"GW08", {{"vFrete_W08=0.00", "vFrete_W08=0.01"}}, {},
       "[GW08]: 535 - Rejeição: Total do Frete difere do somatório dos itens.\r\nVerifique o Campo: ", tr50},
      {"GW16b", {{item, item + "vTotTrib_M02=1.50\r\n"}}, {},
       "[GW16b]: 685 - Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens.\r\nVerifique "
       "o Campo: vTotTrib_W16a",
       tr50},
      {"GW16b", {{item, item + "vTotTrib_M02=1.50\r\n"}, {"vNF_W16=", "vTotTrib_W16a=7.50\r\nvNF_W16="}}, {}, "",
       tr50},
      // Export items of an issuer in the normal regime must not be taxed.
      {"GN12", Com(kExterior, {{"CFOP_I08=5102", "CFOP_I08=7101"}, {"modFrete_X02", kEmbarque}}), {},
       "[GN12]: 527 - Rejeição: Operação de Exportação com informação de ICMS incompatível.\r\nVerifique o Campo: "
       "CST_N12",
       tr40},
      {"GN12", Com(kExterior, {{"CFOP_I08=5102", "CFOP_I08=7101"}, {"modFrete_X02", kEmbarque}}), {},
       "[GN12]: 527 - Rejeição: Operação de Exportação com informação de ICMS incompatível.\r\nVerifique o Campo: "
       "CST_N12 ou CSOSN_N12a",
       tr50},
      // Imported goods sold to a contributor of another state at 18 per cent.
      {"GN16", Com(kRio, {{"CFOP_I08=5102", "CFOP_I08=6102"}, {"orig_N11=0", "orig_N11=1"}}), {},
       "[GN16]: 663 -  Rejeição: Alíquota do ICMS com valor superior a 4 por cento na operação de saída "
       "interestadual com produtos importados.\r\nVerifique o Campo: orig_N11",
       tr50},
      {"GN16", Com(kRio, {{"CFOP_I08=5102", "CFOP_I08=6107"}, {"orig_N11=0", "orig_N11=1"}}), {}, "",
       tr50},
      {"GN16", Com(kRio, {{"CFOP_I08=5102", "CFOP_I08=6102"}, {"orig_N11=0", "orig_N11=8"}}), {},
       "[GN16]: 663 -  Rejeição: Alíquota do ICMS com valor superior a 4 por cento na operação de saída "
       "interestadual com produtos importados.\r\nVerifique o Campo: orig_N11",
       tr50},  // origin 8 counts for the class the 5.0 package registers
      {"GI03", {{"cEAN_I03=\r\n", "cEAN_I03=00000000\r\n"}}, {},
       "[GI03]: 611 - Rejeição: cEAN inválido.\r\nVerifique o Campo: cEAN_I03"},
      {"GI12", {{"cEANTrib_I12=\r\n", "cEANTrib_I12=00000000\r\n"}}, {},
       "[GI12]: 612 - Rejeição: cEANTrib inválido.\r\nVerifique o Campo: cEANTrib_I12"},
      {"GI08", {{"PRODUTO 2\r\nNCM_I05=61091000\r\nCFOP_I08=5102", "PRODUTO 2\r\nNCM_I05=61091000\r\nCFOP_I08=1102"}}, {},
       "[GI08]: 518 - Rejeição: CFOP de entrada para NF-e de saída.\r\nVerifique o Campo: CFOP_I08"},
      {"GI08.1", {{"tpNF_B11=1", "tpNF_B11=0"}}, {},
       "[GI08.1]: 519 - Rejeição: CFOP de saída para NF-e de entrada.\r\nVerifique o Campo: CFOP_I08"},
      {"GI08.2", {{"CFOP_I08=5102", "CFOP_I08=7101"}}, {},
       "[GI08.2]: 520 - Rejeição: CFOP de operação com exterior e UF destinatário difere de EX.\r\nVerifique o "
       "Campo: CFOP_I08"},
      {"GI08.3", kRio, {},
       "[GI08.3]: 521 - Rejeição: CFOP de Operação Estadual e UF do emitente difere da UF do destinatário para "
       "destinatário contribuinte do ICMS.\r\nVerifique o Campo: CFOP_I08"},
      {"GI08.3", Com(kRio, {{"modFrete_X02=0", "modFrete_X02=9"}}), {}, ""},
      {"GI08.4", Com(kRio, {{"tpNF_B11=1", "tpNF_B11=0"}, {"CFOP_I08=5102", "CFOP_I08=1102"}}), {},
       "[GI08.4]: 522 - Rejeição: CFOP de Operação Estadual e UF emitente difere UF destinatário.\r\nVerifique o "
       "Campo: CFOP_I08"},
      {"GI08.5", {{"CFOP_I08=5102", "CFOP_I08=6102"}}, {},
       "[GI08.5]: 523 - Rejeição: CFOP não é de Operação Estadual e UF emitente igual UF destinatário.\r\nVerifique "
       "o Campo: CFOP_I08"},
      {"GI08.7", Com(kExterior, {{"tpNF_B11=1", "tpNF_B11=0"}, {"CFOP_I08=5102", "CFOP_I08=3102"}}), {},
       "[GI08.7]: 525 - Rejeição: CFOP de importação e não informado dados da DI.\r\nVerifique o Campo: CFOP_I08"},
      {"GI08.7", Com(kExterior, {{"tpNF_B11=1", "tpNF_B11=0"}, {"CFOP_I08=5102", "CFOP_I08=3201"}}), {},
       ""},
      {"GI08.8", Com(kExterior, {{"CFOP_I08=5102", "CFOP_I08=7101"}}), {},
       "[GI08.8]: 526 - Rejeição: CFOP de Exportação e não informado Local de Embarque.\r\nVerifique o Campo: "
       "CFOP_I08"},
      {"GY01", {{"SALVARCOBRANCA\r\n", kDuplicatas}}, {},
       "[GY01]:  - Número de ocorrências do Grupo da Duplicata maior que 120.\r\nVerifique o Campo: "},
      {"GL101", {{"CFOP_I08=5102", "CFOP_I08=5656"}}, {},
       "[GL101]: 660 - Rejeição: CFOP de Combustível e não informado grupo de combustível da NF-e..\r\nVerifique "
       "o Campo: ",
       tr50},
      // The service tax group is read where the item walks before left it: at the last item.
      {"GU01", {{"nItem_H02=5\r\n", "nItem_H02=5\r\n" + kISSQN + "3550308\r\n"}}, {},
       "[GU01]: 530 - Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal.\r\nVerifique "
       "o Campo: "},
      {"GU05", {{"nItem_H02=5\r\n", "nItem_H02=5\r\n" + kISSQN + "3550309\r\n"}, {"CRT_C21", "IM_C19=1234\r\nCRT_C21"}},
       {},
       "[GU05]: 287 - Rejeição: Código do município de ocorrência do fato gerador do ISSQN.\r\nVerifique o Campo: "
       "cMunFG_U05"},
      {"GN28", {{"CST_N12=40\r\n", "CST_N12=40\r\nmotDesICMS_N28=7\r\n"}}, {},
       "[GN28]: 625 - Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM.\r\nVerifique o "
       "Campo: motDesICMS_N28"},
      {"GN28.1",
       {{"CST_N12=40\r\n", "CST_N12=40\r\nmotDesICMS_N28=7\r\n"}, {"IE_E17=", "ISUF_E18=123456789\r\nIE_E17="}},
       {},
       "[GN28.1]: 626 - Rejeição: O CFOP de operação isenta para ZFM deve ser 6109 ou 6110.\r\nVerifique o Campo: "
       "motDesICMS_N28",
       tr40},
      {"GN28.1",
       {{"CST_N12=40\r\n", "CST_N12=40\r\nmotDesICMS_N28=7\r\n"}, {"IE_E17=", "ISUF_E18=123456789\r\nIE_E17="}},
       {},
       "[GN28.1]: 626 - Rejeição: CFOP de operação isenta para ZFM diferente do previsto.\r\nVerifique o Campo: "
       "motDesICMS_N28",
       tr50},
      {"GC02", {{"CNPJ_C02=12345678000195", "CNPJ_C02=12345678000196"}}, {},
       "[GC02]: 207 - Rejeição: CNPJ do emitente inválido.\r\nVerifique o Campo: CNPJ_C02"},
      {"GC02", {}, {{"C", "CNPJ_C02", "NULL"}},  // no mark of a number left out here
       "[GC02]: 207 - Rejeição: CNPJ do emitente inválido.\r\nVerifique o Campo: CNPJ_C02"},
      {"GC02a", {{"xNome_C03", "CPF_C02a=12345678909\r\nxNome_C03"}}, {},
       "[GC02a]: 407 - Rejeição: O CPF só pode ser informado no campo emitente para a NF-e avulsa.\r\nVerifique o "
       "Campo: CPF_C02a"},
      {"GC02a.1", {{"xNome_C03", "CPF_C02a=12345678900\r\nxOrgao_D03=SEFAZ SP\r\nxNome_C03"}}, {},
       "[GC02a.1]: 401 - Rejeição: CPF do remetente inválido.\r\nVerifique o Campo: CPF_C02a"},
      {"GD01", {{"xNome_C03", "CPF_C02a=12345678909\r\nxOrgao_D03=SEFAZ SP\r\nxNome_C03"}}, {},
       "[GD01]: 403 - Rejeição: O grupo de informações da NF-e avulsa é de uso exclusivo do Fisco.\r\nVerifique o "
       "Campo: "},
      {"GC10", {{"cMun_C10=3550308", "cMun_C10=3550309"}}, {},
       "[GC10]: 272 - Rejeição: Código Município deo emitente: Dígito inválido.\r\nVerifique o Campo: cMun_C10"},
      {"GC10.1", {{"cMun_C10=3550308", "cMun_C10=3304557"}}, {},
       "[GC10.1]: 273 - Rejeição: Código Município do Emitente difere da UF do emitente.\r\nVerifique o Campo: "
       "cMun_C10"},
      {"GC17", {}, {{"C", "IE_C17", ""}},
       "[GC17]: 229 - Rejeição: IE do Emitente não informada.\r\nVerifique o Campo: IE_C17"},
      {"GE02", {{"UF_E12=SP", "UF_E12=EX"}}, {},
       "[GE02]: 507 - Rejeição: O CNPJ do Destinatário/remetente não deve ser informado em operação com o "
       "exterior.\r\nVerifique o Campo: CNPJ_E02"},
      {"GE02.1", {{kCNPJDest, ""}}, {},
       "[GE02.1]: 508 - Rejeição: O CNPJ com conteúdo nulo só é válido em operação com exterior.\r\nVerifique o "
       "Campo: CNPJ_E02"},
      {"GE02.2", {{kCNPJDest, "CNPJ_E02=11222333000182\r\n"}}, {},
       "[GE02.2]: 208 - Rejeição: CNPJ do destinatário inválido.\r\nVerifique o Campo: CNPJ_E02"},
      {"GE02.2", {{kCNPJDest, "CNPJ_E02=null\r\n"}}, {}, ""},
      {"GE03", {{kCNPJDest, "CPF_E03=12345678900\r\n"}}, {},
       "[GE03]: 237 - Rejeição: CPF do destinatário inválido.\r\nVerifique o Campo: CPF_E03"},
      {"GE10", {{"cMun_E10=3550308", "cMun_E10=3550309"}}, {},
       "[GE10]: 274 - Rejeição: Código do Município do Destinatário: dígito inválido.\r\nVerifique o Campo: "
       "cMun_E10"},
      {"GE10.1", {{"cMun_E10=3550308", "cMun_E10=3304557"}}, {},
       "[GE10.1]: 275 - Rejeição: Código do Município do Destinatário difere da UF do destinatário.\r\nVerifique o "
       "Campo: cMun_E10"},
      {"GE10.2", {{"UF_E12=SP", "UF_E12=EX"}, {kCNPJDest, ""}}, {},
       "[GE10.2]: 509 - Rejeição: Informado Código do Município Diferente de 9999999 para operação com "
       "exterior.\r\nVerifique o Campo: cMun_E10"},
      {"GE14", {{"UF_E12=SP", "UF_E12=EX"}, {kCNPJDest, ""}, {"cMun_E10=3550308", "cMun_E10=9999999"}}, {},
       "[GE14]: 510 - Rejeição: Operação com Exterior e Código País destinatário é 1058 (Brasil) ou não "
       "informado.\r\nVerifique o Campo: cPais_E14"},
      {"GE14.1", {{"cPais_E14=1058", "cPais_E14="}}, {},
       "[GE14.1]: 511 - Rejeição: Não é de Operação com Exterior e Código País destinatário difere de "
       "1058(Brasil).\r\nVerifique o Campo: cPais_E14"},
      {"GE17", {{"UF_E12=SP", "UF_E12=EX"}, {kCNPJDest, ""}, {"cMun_E10=3550308", "cMun_E10=9999999"},
                {"cPais_E14=1058", "cPais_E14=2496"}}, {},
       "[GE17]: 210 - Rejeição: IE do Destinatário inválida.\r\nVerifique o Campo: IE_E17"},
      {"GE17", {{"UF_E12=SP", "UF_E12=EX"}, {kCNPJDest, ""}, {"cMun_E10=3550308", "cMun_E10=9999999"},
                {"cPais_E14=1058", "cPais_E14=2496"}, {"IE_E17=222222222222", "IE_E17=ISENTO"},
                {"modFrete_X02=0", "modFrete_X02=9"}},  // no state sale to a contributor (GI08.3)
       {}, ""},
      {"GF02", {{"modFrete_X02", Lugar("F", "CNPJ", "11222333000182", "SP", "3550308")}}, {},
       "[GF02]: 512 - Rejeição: CNPJ do local de Retirada inválido.\r\nVerifique o Campo: CNPJ_F02"},
      {"GF02a", {{"modFrete_X02", Lugar("F", "CPF", "12345678900", "SP", "3550308")}}, {},
       "[GF02a]: 540 - Rejeição: CPF do local de Retirada inválido.\r\nVerifique o Campo: CPF_F02a"},
      {"GF07", {{"modFrete_X02", Lugar("F", "CNPJ", "11222333000181", "EX", "3550308")}}, {},
       "[GF07]: 513 - Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF = EX.\r\nVerifique "
       "o Campo: cMun_F07"},
      {"GF07.1", {{"modFrete_X02", Lugar("F", "CNPJ", "11222333000181", "SP", "3550309")}}, {},
       "[GF07.1]: 276 - Rejeição: Código Município do Local de Retirada: dígito inválido.\r\nVerifique o Campo: "
       "cMun_F07"},
      {"GF07.2", {{"modFrete_X02", Lugar("F", "CNPJ", "11222333000181", "SP", "3304557")}}, {},
       "[GF07.2]: 277 - Rejeição: Código do Município do Local de Retirada difere da UF do Local de "
       "Retirada.\r\nVerifique o Campo: cMun_F07"},
      // A foreign place as its own rule asks for it passes the state check too.
      {"GF07.2", {{"modFrete_X02", Lugar("F", "CNPJ", "11222333000181", "EX", "9999999")}}, {}, ""},
      {"GG02", {{"modFrete_X02", Lugar("G", "CNPJ", "11222333000182", "SP", "3550308")}}, {},
       "[GG02]: 514 - Rejeição: CNPJ do local de Entrega inválido.\r\nVerifique o Campo: CNPJ_G02"},
      {"GG02a", {{"modFrete_X02", Lugar("G", "CPF", "12345678900", "SP", "3550308")}}, {},
       "[GG02a]: 541 - Rejeição: CPF do local de Entrega inválido.\r\nVerifique o Campo: CPF_G02a"},
      {"GG07", {{"modFrete_X02", Lugar("G", "CNPJ", "11222333000181", "EX", "3550308")}}, {},
       "[GG07]: 515 - Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF = EX.\r\nVerifique o "
       "Campo: cMun_G07"},
      {"GG07.1", {{"modFrete_X02", Lugar("G", "CNPJ", "11222333000181", "SP", "3550309")}}, {},
       "[GG07.1]: 279 - Rejeição: Código Município do Local de Entrega: dígito inválido.\r\nVerifique o Campo: "
       "cMun_G07"},
      {"GG07.2", {{"modFrete_X02", Lugar("G", "CNPJ", "11222333000181", "SP", "3304557")}}, {},
       "[GG07.2]: 279 - Rejeição: Código do Município do Local de Entrega difere da UF do Local de "
       "Entrega.\r\nVerifique o Campo: cMun_G07"},
      {"GG07.2", {{"modFrete_X02", Lugar("G", "CNPJ", "11222333000181", "EX", "9999999")}}, {}, ""},
      {"GX04", {{"CNPJ_X04=33444555000181", "CNPJ_X04=33444555000182"}}, {},
       "[GX04]: 542 - Rejeição: CNPJ do transportador inválido.\r\nVerifique o Campo: CNPJ_X04"},
      {"GX05", {{"CNPJ_X04=33444555000181", "CPF_X05=12345678900"}}, {},
       "[GX05]: 543 - Rejeição: CPF do transportador inválido.\r\nVerifique o Campo: CPF_X05"},
      {"GX07", {{"UF_X10=SP\r\n", "IE_X07=123456789\r\n"}}, {},
       "[GX07]: 559 - Rejeição: UF do Transportador não informada.\r\nVerifique o Campo: UF_X10"},
      {"GX17", {{"UF_X10=SP\r\n", "UF_X10=SP\r\ncMunFG_X17=3550309\r\n"}}, {},
       "[GX17]: 288 - Rejeição: Código do município do FG - Transporte: dígito inválido.\r\nVerifique o Campo: "
       "cMunFG_X17"},
      {"GB13", {{"CNPJ_C02=", Ref("refNFe_B13=" + chaveRef.substr(0, 43) + (chaveRef[43] == '0' ? "1" : "0")) + "CNPJ_C02="}}, {},
       "[GB13]: 547 - Rejeição: Dígito Verificador da Chave de Acesso da NF-e Referenciada inválido..\r\nVerifique o "
       "Campo: refNFe_B13"},
      {"GB13a", {{"CNPJ_C02=", Ref("refNFe_B13=" + chaveCTe) + "CNPJ_C02="}}, {},
       "[GB13a]: 679 - Rejeição: Modelo da NF-e referenciada diferente de 55.\r\nVerifique o Campo: refNFe_B13",
       tr50},
      {"GB13b", {{"CNPJ_C02=", Ref("refNFe_B13=" + chaveRef) + Ref("refNFe_B13=" + chaveRef) + "CNPJ_C02="}}, {},
       "[GB13b]: 680 - Rejeição: Duplicidade de NF-e referenciada (Chave de Acesso referenciada mais de uma "
       "vez).\r\nVerifique o Campo: refNFe_B13",
       tr50},
      {"GB17", {{"CNPJ_C02=", Ref(nf1("11222333000182", "5")) + "CNPJ_C02="}}, {},
       "[GB17]: 548 - Rejeição: CNPJ da NF Referenciada inválido.\r\nVerifique o Campo: CNPJ_B17"},
      {"GB20", {{"CNPJ_C02=", Ref(nf1("11222333000181", "123")) + Ref(nf1("11222333000181", "123")) + "CNPJ_C02="}}, {},
       "[GB20]: 681 - Rejeição: Duplicidade de NF Modelo 1 referenciada (CNPJ, Modelo, Série e Número).\r\nVerifique "
       "o Campo: refNF_B20",
       tr50},
      // Number 12 after number 123 of the same series is another invoice.
      {"GB20", {{"CNPJ_C02=", Ref(nf1("11222333000181", "123")) + Ref(nf1("11222333000181", "12")) + "CNPJ_C02="}}, {}, "", tr50},
      {"GB20d", {{"CNPJ_C02=", Ref("CNPJ_B20d=11222333000182") + "CNPJ_C02="}}, {},
       "[GB20d]: 549 - Rejeição: CNPJ da NF Referenciada de produtor inválido.\r\nVerifique o Campo: CNPJ_B20d"},
      {"GB20e", {{"CNPJ_C02=", Ref("CPF_B20e=12345678900") + "CNPJ_C02="}}, {},
       "[GB20e]: 550 - Rejeição: CPF da NF Referenciada de produtor inválido.\r\nVerifique o Campo: CPF_B20e"},
      {"GB20ha", {{"CNPJ_C02=", Ref(nfp) + Ref(nfp) + "CNPJ_C02="}}, {},
       "[GB20ha]: 682 - Rejeição: Duplicidade de NF de Produtor referenciada (IE, Modelo, Série e "
       "Número).\r\nVerifique o Campo: refNFP_B20ha",
       tr50},
      {"GB20i", {{"CNPJ_C02=", Ref("refCTe_B20i=" + chaveCTe.substr(0, 43) + (chaveCTe[43] == '0' ? "1" : "0")) + "CNPJ_C02="}}, {},
       "[GB20i]: 552 - Rejeição: Dígito Verificador da Chave de Acesso do CT-e Referenciado inválido..\r\nVerifique "
       "o Campo: refCTe_B20i"},
      {"GB20ia", {{"CNPJ_C02=", Ref("refCTe_B20i=" + chaveRef) + "CNPJ_C02="}}, {},
       "[GB20ia]: 683 - Rejeição: Modelo do CT-e referenciado diferente de 57.\r\nVerifique o Campo: refCTe_B20i",
       tr50},
      {"GB20m", {{"CNPJ_C02=", Ref(ecf) + Ref(ecf) + "CNPJ_C02="}}, {},
       "[GB20m]: 684 - Rejeição: Duplicidade de Cupom Fiscal referenciado (Modelo, Número de Ordem e "
       "COO).\r\nVerifique o Campo: refECF_B20m",
       tr50},
      {"GB25", {{"finNFe_B25=1", "finNFe_B25=2"}}, {},
       "[GB25]: 254 - Rejeição: NF-e complementar não possui NF referenciada.\r\nVerifique o Campo: finNFe_B25"},
      {"GB25.1",
       {{"finNFe_B25=1", "finNFe_B25=2"}, {"CNPJ_C02=", Ref("refNFe_B13=" + chaveRef) + Ref(nf1("12345678000195", "7")) + "CNPJ_C02="}},
       {}, "[GB25.1]: 255 - Rejeição: NF-e complementar possui mais de uma NF referenciada.\r\nVerifique o Campo: finNFe_B25"},
      {"GB25.2", {{"finNFe_B25=1", "finNFe_B25=2"}, {"CNPJ_C02=", Ref("refNFe_B13=" + chaveOutro) + "CNPJ_C02="}}, {},
       "[GB25.2]: 269 - Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada.\r\nVerifique o "
       "Campo: finNFe_B25"},
      {"GB25.2", {{"finNFe_B25=1", "finNFe_B25=2"}, {"CNPJ_C02=", Ref(nf1("12345678000195", "7")) + "CNPJ_C02="}}, {}, ""},
      {"GB25.3", {{"finNFe_B25=1", "finNFe_B25=2"}, {"CNPJ_C02=", Ref("refNFe_B13=" + chaveRio) + "CNPJ_C02="}}, {},
       "[GB25.3]: 678 - Rejeição: NF referenciada com UF diferente da NF-e complementar.\r\nVerifique o Campo: "
       "retNFe_B13 ou cUF_B15",
       tr50},
      {"GN17", {{"vICMS_N17=18.00", "vICMS_N17=20.00"}, {"vICMS_W04=54.00", "vICMS_W04=60.00"}}, {},
       "[GN17]: 528 - Rejeição: Valor do ICMS difere do produto BC e Alíquota.\r\nVerifique o Campo: vICMS_N17"},
      {"GI05.2", {{"NCM_I05=61091000", "NCM_I05=610910"}}, {},
       "[GI05.2]: 777 - Rejeição: Obrigatória a informação do NCM completo.\r\nVerifique o Campo: NCM_I05"},
      {"GI05.3", {{"NCM_I05=61091000", "NCM_I05=00"}}, {},
       "[GI05.3]: 471 - Rejeição: Informado NCM=00 indevidamente.\r\nVerifique o Campo: NCM_I05"},
  };
  // One schema version stands for each table. The first element is written out as std::pair
  // because the element type of the list is deduced from it; the bare braces of the second give
  // nothing to deduce from.
  for (auto [versao, tabela] : {std::pair{pl_006j, tr40}, {pl_006s, tr50}}) {
    // Checked before the mutations, since a clean invoice that fails here would make the results
    // of the rows below meaningless for this version.
    EXPECT_EQ(Auditar(versao, nullptr), "") << versao;
    for (const TMutacao& m : mutacoes)
      if (m.Tabelas & tabela) {
        // Compares the whole text, so accents, doubled spaces and full stops, the line break and
        // the field named at the end are part of what is tested. A rule that fails with the right
        // code but another wording breaks its row.
        EXPECT_EQ(Auditar(versao, &m), m.Mensagem) << m.Regra << " " << versao;
      }
  }
}

// Covers the rules that compare a total with its items, including those for which the sample may
// have no total line. The change is made to the converted W dataset rather than to the text, so it
// works for an absent field too, where a text replacement would have nothing to find.
TEST_F(RegrasCatalogo, EachTotalMustMatchTheSumOfItsItems) {
  struct TTotal {
    const char *Regra, *Total, *Texto;
  };
  // Each total set off by 2.00 from its items; the field the failure names is the rule's own.
  const TTotal totais[] = {
      {"GW03", "vBC_W03", "531 - Rejeição: Total da BC ICMS difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW04", "vICMS_W04", "532 - Rejeição: Total do ICMS difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW05", "vBCST_W05", "533 - Rejeição: Total da BC ICMS-ST difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW06", "vST_W06", "534 - Rejeição: Total do ICMS-ST difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW07", "vProd_W07",
       "564 - Rejeição: Total do Produto/Serviço difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW08", "vFrete_W08", "535 - Rejeição: Total do Frete difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW09", "vSeg_W09", "536 - Rejeição: Total do Seguro difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW10", "vDesc_W10", "537 - Rejeição: Total do Desconto difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW11", "vII_W11", "601 - Rejeição: Total do vII difere do somatório dos itens.\r\nVerifique o Campo: vII_P04"},
      {"GW12", "vIPI_W12", "538 - Rejeição: Total do IPI difere do somatório dos itens.\r\nVerifique o Campo: "},
      {"GW13", "vPIS_W13",
       "602 - Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS.\r\nVerifique o Campo: vPIS_Q09"},
      {"GW14", "vCOFINS_W14",
       "603 - Rejeição: Total do COFINS difere do somatório dos itens sujeitos ao ICMS.\r\nVerifique o Campo: "
       "vCOFINS_S11"},
      {"GW15", "vOutro_W15",
       "604 - Rejeição: Total do vOutro difere do somatório dos itens.\r\nVerifique o Campo: vOutro_I17a"},
      {"GW18", "vServ_W18",
       "605 - Rejeição: Total do vServ difere do somatório do vProd dos itens sujeito ao ISSQN.\r\nVerifique o "
       "Campo: vProd_I11"},
      {"GW19", "vBC_W19", "606 - Rejeição: Total do vBC do ISS difere do somatório dos itens.\r\nVerifique o Campo: "
                          "vBC_U02"},
      {"GW20", "vISS_W20", "607 - Rejeição: Total do ISS difere do somatório dos itens.\r\nVerifique o Campo: vISSQN_U04"},
      {"GW21", "vPIS_W21",
       "608 - Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN.\r\nVerifique o Campo: vPIS_Q09"},
      {"GW22", "vCOFINS_W22",
       "609 - Rejeição: Total do COFINS difere do somatório dos itens sujeitos ao ISSQN.\r\nVerifique o Campo: "
       "vCOFINS_S11"},
  };
  // The step of 2.00 is large enough for both tables. The GW09 rows above show manual 4.0
  // accepting a difference of 1.00 that manual 5.0 rejects, so a smaller step could pass under the
  // older table.
  for (const TTotal& t : totais) {
    // The leading line break and the equals sign pin the search to a complete field name at the
    // start of a line, so the value read is that of the total and not of a longer name with the
    // same ending.
    const std::string de = std::string("\r\n") + t.Total + "=";
    // Holds one later change with an empty value, which the inner loop fills in through Depois[0]
    // before the run. The empty message is not used here, because the expected text is put
    // together from the rule name and Texto.
    TMutacao m{t.Regra, {}, {{"W", t.Total, ""}}, ""};
    for (TVersaoEsquema versao : {pl_006j, pl_006s}) {
      // The total as the invoice has it, plus 2.00.
      std::string tx2 = krv::test::NFeTX2(1, 5, false, "2.00");
      // Reads the total from the sample as NFeTX2 gives it. NFeLimpa differs from that in the
      // carrier's CNPJ alone, so the amount is the same as in the invoice Auditar builds.
      const auto at = tx2.find(de);
      // A total the sample does not state counts as zero and is then set to 2.00. Otherwise the
      // amount is the text between the equals sign and the carriage return that ends its line.
      const long double valor = at == std::string::npos
                                    ? 0.0L
                                    : StrToValor(tx2.substr(at + de.size(), tx2.find('\r', at + de.size()) - at - de.size()));
      // Works in whole cents: 200 is the 2.00 to add, and the extra half cent makes the cast,
      // which cuts off the fraction, round to the nearest cent. For a vICMS_W04 of 54.00 that is
      // 5400 + 200.5 = 5600.5, cut to 5600, so 56.00. The rounding holds for totals of zero or
      // more.
      m.Depois[0].Valor = krv::test::ValorTX2(static_cast<long long>(valor * 100 + 200.5L));
      // The same message is expected from both tables, so these rules share one wording across the
      // two manuals. A total whose text differed between them would need a row for each table, as
      // in the test above.
      EXPECT_EQ(Auditar(versao, &m), std::string("[") + t.Regra + "]: " + t.Texto) << t.Regra << " " << versao;
    }
  }
}

}  // namespace
