// The facade and the base writer over the shipped dictionary: an NF-e filled field by field and saved
// becomes its infNFe element with the access key; items follow their master; failures name the field.
#include <gtest/gtest.h>

#include <type_traits>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "datasets/krvLayoutWriters.h"
#include "datasets/krvNFeDataSets.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"
#include "EsquemaICMS.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

// SourceDir() is joined without a separator, so the path it returns has to end in one.
std::string Dicionario() { return krv::test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml"; }

// Values are set one by one in list order through Campo, which finds a field by its code alone, so
// a single call can fill several parts. The records that receive them must already be open, hence
// the Incluir, IncluirItem or IncluirPart calls made first.
void Preencher(TkrvNFeDataSets& nfe, std::initializer_list<std::pair<const char*, const char*>> aValores) {
  for (const auto& [campo, valor] : aValores) nfe.Campo(campo).SetAsString(valor);
}

// A sale of layout 4.00 with two items (ICMS00 and ICMS60), PIS/COFINS, carrier, volume and payment.
void PreencherVenda(TkrvNFeDataSets& nfe) {
  // Opens the invoice and leaves it open: the helper neither saves nor cancels, so each test
  // decides how it ends. The dictionary must be loaded before this point, since the fields come
  // from it.
  nfe.Incluir();
  // The code in cNF_B03 is short on purpose, so that saving has to pad it. Both dEmi_B09 and
  // dhEmi_B09 are given because the same sale is run through writers of every layout, and the 4.00
  // one writes only the second.
  Preencher(nfe, {{"versao_A02", "4.00"}, {"cUF_B02", "35"}, {"cNF_B03", "123"}, {"natOp_B04", "VENDA DE MERCADORIA"},
                  {"mod_B06", "55"}, {"serie_B07", "1"}, {"nNF_B08", "1234"}, {"dEmi_B09", "2024-05-10"},
                  {"dhEmi_B09", "2024-05-10T10:00:00-03:00"}, {"tpNF_B11", "1"}, {"cMunFG_B12", "3550308"},
                  {"tpImp_B21", "1"}, {"tpEmis_B22", "1"}, {"tpAmb_B24", "2"}, {"finNFe_B25", "1"}, {"procEmi_B26", "0"},
                  {"verProc_B27", "1.0"}});
  Preencher(nfe, {{"CNPJ_C02", "12345678000195"}, {"xNome_C03", "EMPRESA TESTE LTDA"}, {"xLgr_C06", "RUA A"},
                  {"nro_C07", "10"}, {"xBairro_C09", "CENTRO"}, {"cMun_C10", "3550308"}, {"xMun_C11", "SAO PAULO"},
                  {"UF_C12", "SP"}, {"IE_C17", "111111111111"}, {"CRT_C21", "3"}});
  Preencher(nfe, {{"CNPJ_E02", "11222333000181"}, {"xNome_E04", "CLIENTE & FILHOS LTDA"}, {"xLgr_E06", "AV B"},
                  {"nro_E07", "20"}, {"xBairro_E09", "BAIRRO"}, {"cMun_E10", "3304557"}, {"xMun_E11", "RIO DE JANEIRO"},
                  {"UF_E12", "RJ"}, {"IE_E17", "22222222"}});
  const char* cst[] = {"00", "60"};
  for (int i = 0; i < 2; ++i) {
    nfe.IncluirItem();
    const std::string n = std::to_string(i + 1);
    nfe.Campo("nItem_H02").SetAsString(n);
    // The angle brackets in the second product name, like the ampersand in the customer name,
    // exercise XML escaping.
    Preencher(nfe, {{"cProd_I02", i ? "P2" : "P1"}, {"xProd_I04", i ? "PRODUTO <DOIS>" : "PRODUTO UM"},
                    {"NCM_I05", "61091000"}, {"CFOP_I08", "6102"}, {"uCom_I09", "UN"}, {"qCom_I10", "1.0000"},
                    {"vUnCom_I10a", "100.00"}, {"vProd_I11", "100.00"}, {"uTrib_I13", "UN"}, {"qTrib_I14", "1.0000"},
                    {"vUnTrib_I14a", "100.00"}, {"indTot_I17b", "1"}});
    Preencher(nfe, {{"orig_N11", "0"}, {"CST_N12", cst[i]}});
    // Only the CST 00 item carries its own base, rate and value: 100.00 at 12.00% gives 12.00. The
    // CST 60 item leaves these fields empty.
    if (i == 0)
      Preencher(nfe, {{"modBC_N13", "3"}, {"vBC_N15", "100.00"}, {"pICMS_N16", "12.00"}, {"vICMS_N17", "12.00"}});
    Preencher(nfe, {{"CST_Q06", "01"}, {"vBC_Q07", "100.00"}, {"pPIS_Q08", "1.65"}, {"vPIS_Q09", "1.65"},
                    {"CST_S06", "01"}, {"vBC_S07", "100.00"}, {"pCOFINS_S08", "7.60"}, {"vCOFINS_S11", "7.60"}});
    // Closes this item before the next IncluirItem, so the tax records filled above stay tied to
    // it.
    nfe.SalvarItem();
  }
  // The totals are typed in to agree with the items: two products of 100.00 make 200.00, while the
  // ICMS base and value come from the first item alone.
  Preencher(nfe, {{"vBC_W03", "100.00"}, {"vICMS_W04", "12.00"}, {"vProd_W07", "200.00"}, {"vNF_W16", "200.00"}});
  Preencher(nfe, {{"modFrete_X02", "0"}, {"CNPJ_X04", "33444555000100"}, {"xNome_X06", "TRANSPORTES"}});
  Preencher(nfe, {{"qVol_X27", "2"}, {"esp_X28", "CAIXA"}});
  nfe.IncluirPart("YA01");  // payments are groups of their own, added as repeated records
  nfe.IncluirPart("YA");
  Preencher(nfe, {{"tPag_YA02", "01"}, {"vPag_YA03", "200.00"}});
}

TEST(NFeDataSets, ASaleFilledFieldByFieldBecomesItsInfNFeWithTheAccessKey) {
  krv::test::TempDir dir;
  TkrvNFeDataSets nfe;
  // The version is chosen before the dictionary is loaded, because changing it creates a fresh
  // writer that has no dictionary.
  nfe.SetVersaoEsquema(pl_010b);
  nfe.SetXMLDicionario(Dicionario());
  nfe.SetDiretorioLogErro(dir / "log");
  PreencherVenda(nfe);
  nfe.Salvar();
  ASSERT_EQ(nfe.LoteNFe().Count(), 1);
  const std::string xml = nfe.LoteNFe()[0];
  EXPECT_TRUE(TkrvTarnUtils().IsValidXml(xml)) << xml;

  const std::string chave = ExtrairChaveNFe(xml);
  // Fatal on purpose: the slices below use fixed offsets up to 43, and substr throws when the
  // offset lies beyond the end of the string.
  ASSERT_EQ(chave.size(), 44u) << xml;
  EXPECT_TRUE(xml.starts_with("<infNFe Id=\"NFe" + chave + "\" versao=\"4.00\">"));
  // State code 35 from cUF_B02, then year and month 2405 from the emission date 2024-05-10.
  EXPECT_EQ(chave.substr(0, 6), "352405");
  EXPECT_EQ(chave.substr(34, 9), "100000123");  // the emission type and the eight-digit code
  // Saving writes the padded code back into the field, so "123" now reads as eight digits and
  // matches the key.
  EXPECT_EQ(nfe.Campo("cNF_B03").AsString(), "00000123");
  // The check digit was never filled in by the test. Saving computes it, and the field, the cDV
  // element and the last digit of the key must all agree.
  EXPECT_EQ(nfe.Campo("cDV_B23").AsString(), chave.substr(43));
  EXPECT_NE(xml.find("<cDV>" + chave.substr(43) + "</cDV>"), std::string::npos);

  // The groups the base writer gives, in the element order of infNFe.
  std::size_t pos = 0;
  // Each search resumes at the previous match, so a group that exists but comes too early in the
  // XML fails just like a missing one.
  for (const char* tag : {"<ide>", "<emit>", "<dest>", "<det nItem=\"1\">", "<ICMS><ICMS00>", "<PIS><PISAliq>",
                          "<COFINS><COFINSAliq>", "</det>", "<det nItem=\"2\">", "<ICMS><ICMS60>", "<total><ICMSTot>",
                          "<transp><modFrete>0</modFrete><transporta>", "<vol><qVol>2</qVol>", "</transp>", "</infNFe>"}) {
    const std::size_t at = xml.find(tag, pos);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << xml;
    pos = at;
  }
  EXPECT_NE(xml.find("<xNome>CLIENTE &amp; FILHOS LTDA</xNome>"), std::string::npos);
  EXPECT_NE(xml.find("<xProd>PRODUTO &lt;DOIS&gt;</xProd>"), std::string::npos);
  // The ICMS groups are those of layout 4.00.
  const std::string xsd = krv::test::EsquemaICMS400(dir);
  ASSERT_FALSE(xsd.empty());
  int grupos = 0;
  // The closing bracket in the search text keeps <ICMSTot> and <ICMS00> out of the count. Stepping
  // to at + 1 moves past the current match.
  for (std::size_t at = xml.find("<ICMS>"); at != std::string::npos; at = xml.find("<ICMS>", at + 1), ++grupos) {
    // The 7 is the length of "</ICMS>", so the slice includes the closing tag.
    const std::string icms = xml.substr(at, xml.find("</ICMS>", at) + 7 - at);
    EXPECT_EQ(krv::test::ErrosICMS(icms, xsd), "") << icms;
  }
  // Without this count the loop would pass silently if no ICMS group had been written.
  EXPECT_EQ(grupos, 2);
  // Layout 4.00's own groups: the date-time of ide and the payments.
  EXPECT_NE(xml.find("<dhEmi>2024-05-10T10:00:00-03:00</dhEmi>"), std::string::npos) << xml;
  // dEmi_B09 was filled, yet this layout must leave it out.
  EXPECT_EQ(xml.find("<dEmi>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<pag><detPag><tPag>01</tPag><vPag>200.00</vPag></detPag></pag>"), std::string::npos) << xml;
  EXPECT_EQ(nfe.State(), TDataSetState::dsBrowse);
}

TEST(NFeDataSets, ItemsAndTheirTaxesFollowTheirItemAndACancelledInvoiceLeavesNothing) {
  TkrvNFeDataSets nfe;
  nfe.SetXMLDicionario(Dicionario());
  PreencherVenda(nfe);
  // The item data set is the master: moving its cursor changes which tax record Campo reads, with
  // no call on the tax part itself.
  TXmlDataSetNFe& h = *nfe.DataSetItens();
  h.First();
  EXPECT_EQ(nfe.Campo("xProd_I04").AsString(), "PRODUTO UM");
  EXPECT_EQ(nfe.Campo("CST_N12").AsString(), "00");
  h.Next();
  // The text reads back already escaped although nothing has been saved. Code that compares or
  // shows this field sees the entity form.
  EXPECT_EQ(nfe.Campo("xProd_I04").AsString(), "PRODUTO &lt;DOIS&gt;");
  EXPECT_EQ(nfe.Campo("CST_N12").AsString(), "60");
  // RecordCount sees only the records of the current item, one here, while TotalRecordCount counts
  // those of both items.
  EXPECT_EQ(nfe.FindDataSet("N").RecordCount(), 1);
  EXPECT_EQ(nfe.FindDataSet("N").TotalRecordCount(), 2);

  // Cancelling also drops the items already stored by SalvarItem, not just the record being
  // filled.
  nfe.Cancelar();
  for (const auto& parte : nfe.ListDataSets()) EXPECT_EQ(parte->TotalRecordCount(), 0) << parte->Name();
  EXPECT_EQ(nfe.LoteNFe().Count(), 0);
  EXPECT_EQ(nfe.State(), TDataSetState::dsBrowse);
}

TEST(NFeDataSets, AnInvoiceGivenUpWithAnItemHalfFilledLeavesNothingAndFailsNothing) {
  TkrvNFeDataSets nfe;
  nfe.SetXMLDicionario(Dicionario());
  nfe.Incluir();
  nfe.IncluirItem();
  nfe.Campo("xProd_I04").SetAsString("PRODUTO");  // cProd_I02, required, left empty
  // Cancelling must discard the open item without posting it, as posting would run into the empty
  // required field.
  EXPECT_NO_THROW(nfe.Cancelar());
  for (const auto& parte : nfe.ListDataSets()) EXPECT_EQ(parte->TotalRecordCount(), 0) << parte->Name();
  // Destroyed while filling: nothing is checked or stored on the way out (a throw there ends the host).
  auto outra = std::make_unique<TkrvNFeDataSets>();
  outra->SetXMLDicionario(Dicionario());
  outra->Incluir();
  outra->IncluirItem();
  outra->Campo("xProd_I04").SetAsString("PRODUTO");
  // No assertion follows: an exception leaving a destructor would terminate the process, so
  // reaching the end of the test is the check.
  outra.reset();
}

TEST(NFeDataSets, ARequiredFieldLeftEmptyFailsNamingTheFieldAndCanBeCorrected) {
  krv::test::TempDir dir;
  TkrvNFeDataSets nfe;
  nfe.SetXMLDicionario(Dicionario());
  nfe.SetDiretorioLogErro(dir.Path());
  PreencherVenda(nfe);
  nfe.Campo("natOp_B04").SetAsString("");
  // The message carries both the field code and its description from the dictionary, so the user
  // can find what to fill in.
  EXPECT_EQ(MessageOf<EkrvNFeDataSetException>([&] { nfe.Salvar(); }),
            "O Campo [natOp_B04] referente a [Natureza da operação] deve ser preenchido.");
  EXPECT_EQ(nfe.LoteNFe().Count(), 0);
  // A failed save adds nothing to the batch and keeps the invoice in insert mode with its data,
  // which is why correcting one field and saving again is enough.
  EXPECT_EQ(nfe.State(), TDataSetState::dsInsert);
  nfe.Campo("natOp_B04").SetAsString("VENDA");
  nfe.Salvar();
  EXPECT_EQ(nfe.LoteNFe().Count(), 1);
}

TEST(NFeDataSets, AnItemWithAnUnknownIcmsCodeIsNotWrittenUnderThePreviousItemsGroup) {
  TkrvNFeDataSets nfe;
  nfe.SetVersaoEsquema(pl_005a);
  nfe.SetXMLDicionario(Dicionario());
  PreencherVenda(nfe);
  nfe.DataSetItens()->First();
  nfe.DataSetItens()->Next();
  // The item was already stored, so its tax record has to be reopened with Edit and closed with
  // Post. The cursor moves above make it the second item's record.
  nfe.FindDataSet("N").Edit();
  nfe.Campo("CST_N12").SetAsString("61");  // no group of the base layout
  nfe.FindDataSet("N").Post();
  nfe.Salvar();
  const std::string xml = nfe.LoteNFe()[0];
  EXPECT_NE(xml.find("<ICMS><ICMS00><orig>0</orig><CST>00</CST>"), std::string::npos) << xml;
  // With no matching group, the fields go straight under ICMS. The first item keeps its ICMS00
  // group, and the second must not reuse it.
  EXPECT_NE(xml.find("<ICMS><orig>0</orig><CST>61</CST></ICMS>"), std::string::npos) << xml;
}

TEST(NFeDataSets, FacadeSettingsAndPositionalLookup) {
  krv::test::TempDir dir;
  TkrvNFeDataSets nfe;
  // A new facade starts on this writer when no version is set.
  EXPECT_EQ(NomeClasseEscritorNFe(nfe.VersaoEsquema()), std::string("TkrvDS_pl010b"));
  EXPECT_EQ(MessageOf<EkrvNFeCheckParams>([&] { nfe.Campo("C", 2); }),
            "Não existem DataSets carregados. Verifique se o XMLDicionário foi informado.");
  nfe.SetXMLDicionario(Dicionario());
  nfe.SetVersaoEsquema(pl_009);  // a fresh writer: the dictionary is gone
  EXPECT_EQ(MessageOf<EkrvDataSetFieldNotFoundException>([&] { nfe.Campo("CNPJ_C02"); }), "Campo CNPJ_C02 não encontrado");
  nfe.SetXMLDicionario(Dicionario());
  nfe.Campo("CNPJ_C02").SetRec("C=2,E=5");
  // The space after the comma becomes part of the group name, so this registers " Q" and the
  // lookup of "Q" at 99 below finds nothing.
  nfe.Campo("CPF_C02a").SetRec("C=3, Q=99");  // items are not trimmed
  // One field can answer to several positions, and the group letter matches in either case.
  // Comparing addresses proves it is the same field object, not an equal copy.
  EXPECT_EQ(&nfe.Campo("e", 5), &nfe.Campo("CNPJ_C02"));
  EXPECT_EQ(MessageOf<EkrvDataSetFieldNotFoundException>([&] { nfe.Campo("Q", 99); }),
            "Não foi encontrado campo configurado para o Grupo Q na posição 99");
  EXPECT_EQ(MessageOf<EkrvNFeCheckParams>([&] { nfe.Campo("", 1); }),
            "O Grupo deve ser informado para encontrar o campo desejado.");
  // None of the three nested levels exists yet; setting the log directory creates them all.
  nfe.SetDiretorioLogErro(dir / "a/b/c");
  EXPECT_TRUE(DiretorioExiste(dir / "a/b/c"));
  EXPECT_EQ(MessageOf<EkrvNfeDataSetConfigException>([&] { TkrvNFeDataSets().Escritor().Salvar(); }),
            "Arquivo Estrutura do XML não configurado.");
}

// Every writer class loads the dictionary and writes an empty and a full invoice: every part and field
// a writer names is declared.
TEST(NFeDataSets, EveryPackageWriterFindsEveryPartAndFieldItNames) {
  // The cast relies on the version values running from 0 to kVersaoEsquemaCount - 1 without gaps.
  for (int v = 0; v < kVersaoEsquemaCount; ++v) {
    TkrvNFeDataSets nfe;
    nfe.SetVersaoEsquema(static_cast<TVersaoEsquema>(v));
    nfe.SetXMLDicionario(Dicionario());
    PreencherVenda(nfe);
    ASSERT_NO_THROW(nfe.Salvar()) << NomeClasseEscritorNFe(static_cast<TVersaoEsquema>(v));
    // The group writers the base chain does not call yet name their parts and fields too.
    std::string s;
    // The reference is taken after SetVersaoEsquema, since that call replaces the writer.
    TkrvNFeCustomDataSet& w = nfe.Escritor();
    // The inner parentheses make the four calls one comma expression, run from left to right.
    ASSERT_NO_THROW((w.ConvPartObsItem(s), w.ConvPartAutXML(s), w.ConvPartDetExport(s), w.ConvPartL2(s)));
    nfe.Incluir();
    Preencher(nfe, {{"cUF_B02", "35"}, {"natOp_B04", "X"}, {"mod_B06", "55"}, {"serie_B07", "1"}, {"nNF_B08", "1"},
                    {"tpNF_B11", "1"}, {"tpAmb_B24", "2"}, {"tpEmis_B22", "1"}, {"dEmi_B09", "2024-01-01"},
                    {"dhEmi_B09", "2024-01-01T10:00:00-03:00"}, {"CNPJ_C02", "12345678000195"},
                    {"xNome_C03", "E"}});
    ASSERT_NO_THROW(nfe.Salvar());
    // Saved invoices accumulate: the full one stays at index 0 and this one follows at index 1.
    EXPECT_EQ(nfe.LoteNFe().Count(), 2);
    // Left without a closing bracket, the text would also match <detPag>, so this shows that no
    // payment was written either.
    EXPECT_EQ(nfe.LoteNFe()[1].find("<det"), std::string::npos);  // no items, no det
  }
  // The chain keeps its irregular parents.
  static_assert(std::is_base_of_v<TkrvDS_pl005d, TkrvDS_pl006e> && !std::is_base_of_v<TkrvDS_pl005f, TkrvDS_pl006e>);
  // is_base_of also accepts indirect ancestors, so each first half proves descent and each negated
  // half proves that the neighbouring version is not in the chain.
  static_assert(std::is_base_of_v<TkrvDS_pl006s, TkrvDS_pl008a> && !std::is_base_of_v<TkrvDS_pl006t, TkrvDS_pl008a>);
  static_assert(std::is_base_of_v<TkrvDS_pl009q, TkrvDS_pl010b>);
}

}  // namespace
