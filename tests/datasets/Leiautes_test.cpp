// The NF-e of layouts 2.00, 3.10 and 4.00: a realistic invoice filled into the datasets becomes, with each
// package's writer, an infNFe that the package's official schema accepts once signed; and the rules of
// the groups that differ from package to package.
#include <gtest/gtest.h>

#include "common/krvNFeUtils.h"
#include "datasets/krvLayoutWriters.h"
#include "datasets/krvNFeDataSets.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"

using namespace krv;

namespace {

using TValores = std::initializer_list<std::pair<const char*, const char*>>;

std::string Dicionario() { return krv::test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml"; }

void Preencher(TkrvNFeDataSets& nfe, TValores aValores) {
  for (const auto& [campo, valor] : aValores) nfe.Campo(campo).SetAsString(valor);
}

// A facade of the package with its dictionary and one invoice open, its required fields filled; IncluirItem
// opens an item with its own.
struct TNFe {
  explicit TNFe(TVersaoEsquema aVersao) {
    nfe.SetVersaoEsquema(aVersao);
    nfe.SetXMLDicionario(Dicionario());
    nfe.Incluir();
    Preencher(nfe, {{"cUF_B02", "35"}, {"natOp_B04", "VENDA"}, {"mod_B06", "55"}, {"serie_B07", "1"}, {"nNF_B08", "9"},
                    {"tpNF_B11", "1"}, {"tpAmb_B24", "2"}, {"xNome_C03", "EMPRESA"}});
  }
  void IncluirItem() {
    nfe.IncluirItem();
    Preencher(nfe, {{"cProd_I02", "P1"}, {"xProd_I04", "PRODUTO"}, {"CFOP_I08", "5102"}});
  }
  std::string Grupo(void (TkrvNFeCustomDataSet::*aEscritor)(std::string&)) {
    std::string s;
    (nfe.Escritor().*aEscritor)(s);
    return s;
  }
  TkrvNFeDataSets nfe;
};

bool Contem(const std::string& aTexto, const std::string& aParte) { return aTexto.find(aParte) != std::string::npos; }

// ---- A realistic sale --------------------------------------------------------------------------------

// An interstate sale of seven items, one ICMS variant each (by CST and by CSOSN), with IPI, PIS and
// COFINS variants, carrier, volumes with seals, invoice and duplicates and, from layout 4.00, payments and
// the technical responsible. The dictionary holds the fields of every layout; each writer writes its own.
void PreencherVenda(TkrvNFeDataSets& nfe, TVersaoEsquema aVersao, const char* aVersaoLeiaute) {
  const bool v400 = aVersao >= pl_009, v310 = aVersao >= pl_008a;
  nfe.Incluir();
  nfe.Campo("versao_A02").SetAsString(aVersaoLeiaute);
  Preencher(nfe, {{"cUF_B02", "35"}, {"cNF_B03", "4711"}, {"natOp_B04", "VENDA DE MERCADORIA ADQUIRIDA"},
                  {"indPag_B05", "1"}, {"mod_B06", "55"}, {"serie_B07", "1"}, {"nNF_B08", "1234"},
                  {"dEmi_B09", "2014-05-10"}, {"dhEmi_B09", "2014-05-10T10:00:00-03:00"}, {"tpNF_B11", "1"},
                  {"idDest_B11a", "2"}, {"cMunFG_B12", "3550308"}, {"tpImp_B21", "1"}, {"tpEmis_B22", "1"},
                  {"tpAmb_B24", "2"}, {"finNFe_B25", "1"}, {"indFinal_B25a", "0"}, {"indPres_B25b", "1"},
                  {"indIntermed_B25c", "0"}, {"procEmi_B26", "0"}, {"verProc_B27", "ERP 5.1"}});
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"refNFe_B13", "35140412345678000195550010000011111000047110"},
                  {"refNFe_BA02", "35140412345678000195550010000011111000047110"}});
  Preencher(nfe, {{"CNPJ_C02", "12345678000195"}, {"xNome_C03", "EMPRESA TESTE LTDA"}, {"xFant_C04", "TESTE"},
                  {"xLgr_C06", "RUA DAS FLORES"}, {"nro_C07", "100"}, {"xBairro_C09", "CENTRO"},
                  {"cMun_C10", "3550308"}, {"xMun_C11", "SAO PAULO"}, {"UF_C12", "SP"}, {"CEP_C13", "01001000"},
                  {"cPais_C14", "1058"}, {"xPais_C15", "BRASIL"}, {"fone_C16", "1133334444"},
                  {"IE_C17", "111111111119"}, {"CRT_C21", "3"}});
  Preencher(nfe, {{"CNPJ_E02", "11222333000181"}, {"xNome_E04", "CLIENTE & FILHOS LTDA"},
                  {"xLgr_E06", "AVENIDA ATLANTICA"}, {"nro_E07", "2000"}, {"xCpl_E08", "SALA 5"},
                  {"xBairro_E09", "COPACABANA"}, {"cMun_E10", "3304557"}, {"xMun_E11", "RIO DE JANEIRO"},
                  {"UF_E12", "RJ"}, {"CEP_E13", "22021001"}, {"cPais_E14", "1058"}, {"xPais_E15", "BRASIL"},
                  {"indIEDest_E16a", "1"}, {"IE_E17", "81234567"}, {"email_E19", "compras@cliente.com.br"}});
  struct TItemVenda {
    const char *Cst, *Csosn, *Ipi, *Pis;
  };
  const TItemVenda itens[] = {{"00", "", "50", "01"}, {"10", "", "53", "03"}, {"20", "", "50", "04"},
                              {"40", "", "", "99"},   {"60", "", "", "01"},  {"", "101", "", "07"},
                              {"", "500", "", "01"}};
  int n = 0;
  for (const TItemVenda& item : itens) {
    nfe.IncluirItem();
    const std::string numero = std::to_string(++n);
    nfe.Campo("nItem_H02").SetAsString(numero);
    nfe.Campo("cProd_I02").SetAsString("P" + numero);
    nfe.Campo("xProd_I04").SetAsString("PRODUTO " + numero + " <LINHA A>");
    Preencher(nfe, {{"cEAN_I03", "7891000315507"}, {"NCM_I05", "61091000"}, {"CFOP_I08", "6102"}, {"uCom_I09", "UN"},
                    {"qCom_I10", "2.0000"}, {"vUnCom_I10a", "50.00"}, {"vProd_I11", "100.00"},
                    {"cEANTrib_I12", "7891000315507"}, {"uTrib_I13", "UN"}, {"qTrib_I14", "2.0000"},
                    {"vUnTrib_I14a", "50.00"}, {"indTot_I17b", "1"}, {"xPed_I30", "PED-77"}, {"xPed_I60", "PED-77"},
                    {"vTotTrib_M02", "31.45"}, {"orig_N11", "0"}});
    if (n == 1 && v400)  // one batch of the first product traced
      Preencher(nfe, {{"nLote_I81", "L2014"}, {"qLote_I82", "2.000"}, {"dFab_I83", "2014-01-10"},
                      {"dVal_I84", "2016-01-10"}});
    if (n == 1 && v310) Preencher(nfe, {{"NVE_I05a", "AA0001"}, {"CEST_I05c", "2806300"}});
    if (n == 1) nfe.Campo("nFCI_I70").SetAsString("B01F70AF-10BF-4B1F-848C-65FF57F616FE");
    if (n == 1 && aVersao >= pl_008g)  // the share of the destination state
      Preencher(nfe, {{"vBCUFDest_NA03", "100.00"}, {"vBCFCPUFDest_NA04", "100.00"}, {"pFCPUFDest_NA05", "2.00"},
                      {"pICMSUFDest_NA07", "20.00"}, {"pICMSInter_NA09", "12.00"}, {"pICMSInterPart_NA11", "100.00"},
                      {"vFCPUFDest_NA13", "2.00"}, {"vICMSUFDest_NA15", "8.00"}, {"vICMSUFRemet_NA17", "0.00"}});
    nfe.Campo(*item.Cst ? "CST_N12" : "CSOSN_N12a").SetAsString(*item.Cst ? item.Cst : item.Csosn);
    const std::string cst = item.Cst;
    if (cst == "00" || cst == "10" || cst == "20")
      Preencher(nfe, {{"modBC_N13", "3"}, {"vBC_N15", "100.00"}, {"pICMS_N16", "12.00"}, {"vICMS_N17", "12.00"}});
    if (cst == "20") Preencher(nfe, {{"pRedBC_N14", "10.00"}, {"vBC_N15", "90.00"}, {"vICMS_N17", "10.80"}});
    if (cst == "10")
      Preencher(nfe, {{"modBCST_N18", "4"}, {"pMVAST_N19", "40.00"}, {"vBCST_N21", "140.00"}, {"pICMSST_N22", "18.00"},
                      {"vICMSST_N23", "13.20"}});
    if (cst == "60" || std::string(item.Csosn) == "500")
      Preencher(nfe, {{"vBCSTRet_N26", "80.00"}, {"pST_N26a", "18.00"}, {"vICMSSTRet_N27", "14.40"}});
    if (std::string(item.Csosn) == "101") Preencher(nfe, {{"pCredSN_N29", "2.56"}, {"vCredICMSSN_N30", "2.56"}});
    if (*item.Ipi) Preencher(nfe, {{"cEnq_O06", "999"}, {"CST_O09", item.Ipi}});
    if (std::string(item.Ipi) == "50") Preencher(nfe, {{"vBC_O10", "100.00"}, {"pIPI_O13", "5.00"}, {"vIPI_O14", "5.00"}});
    const std::string pis = item.Pis;
    Preencher(nfe, {{"CST_Q06", item.Pis}, {"CST_S06", item.Pis}});
    if (pis == "01" || pis == "99")
      Preencher(nfe, {{"vBC_Q07", "100.00"}, {"pPIS_Q08", "1.65"}, {"vPIS_Q09", "1.65"}, {"vBC_S07", "100.00"},
                      {"pCOFINS_S08", "7.60"}, {"vCOFINS_S11", "7.60"}});
    if (pis == "03")
      Preencher(nfe, {{"qBCProd_Q10", "2.0000"}, {"vAliqProd_Q11", "0.8250"}, {"vPIS_Q09", "1.65"},
                      {"qBCProd_S09", "2.0000"}, {"vAliqProd_S10", "3.8000"}, {"vCOFINS_S11", "7.60"}});
    if (n == 2) nfe.Campo("infAdProd_V01").SetAsString("Mercadoria sujeita a ST");
    nfe.SalvarItem();
  }
  Preencher(nfe, {{"vBC_W03", "290.00"}, {"vICMS_W04", "34.80"}, {"vICMSDeson_W04a", "0.00"}, {"vFCP_W04h", "0.00"},
                  {"vBCST_W05", "140.00"}, {"vST_W06", "13.20"}, {"vFCPST_W06a", "0.00"}, {"vFCPSTRet_W06b", "0.00"},
                  {"vProd_W07", "700.00"}, {"vFrete_W08", "0.00"}, {"vSeg_W09", "0.00"}, {"vDesc_W10", "0.00"},
                  {"vII_W11", "0.00"}, {"vIPI_W12", "10.00"}, {"vIPIDevol_W12a", "0.00"}, {"vPIS_W13", "9.90"},
                  {"vCOFINS_W14", "45.60"}, {"vOutro_W15", "0.00"}, {"vNF_W16", "723.20"}, {"vTotTrib_W16a", "220.15"}});
  Preencher(nfe, {{"modFrete_X02", "0"}, {"CNPJ_X04", "33444555000172"}, {"xNome_X06", "TRANSPORTES RAPIDOS LTDA"},
                  {"IE_X07", "222222222229"}, {"xEnder_X08", "RODOVIA BR 116 KM 10"}, {"xMun_X09", "GUARULHOS"},
                  {"UF_X10", "SP"}, {"placa_X19", "ABC1234"}, {"UF_X20", "SP"}, {"RNTC_X21", "12345678"}});
  Preencher(nfe, {{"qVol_X27", "2"}, {"esp_X28", "CAIXA"}, {"marca_X29", "TESTE"}, {"pesoL_X31", "10.500"},
                  {"pesoB_X32", "11.000"}});
  nfe.IncluirPart("LACRE");
  nfe.Campo("nLacre_X34").SetAsString("L-001");
  nfe.IncluirPart("LACRE");
  nfe.Campo("nLacre_X34").SetAsString("L-002");
  nfe.IncluirPart("VOL");
  Preencher(nfe, {{"qVol_X27", "1"}, {"esp_X28", "PALETE"}});
  Preencher(nfe, {{"nFat_Y03", "1234"}, {"vOrig_Y04", "723.20"}, {"vLiq_Y06", "723.20"}});
  for (const char* dup : {"001", "002"}) {
    nfe.IncluirCobranca();
    Preencher(nfe, {{"nDup_Y08", dup}, {"dVenc_Y09", std::string(dup) == "001" ? "2014-06-10" : "2014-07-10"},
                    {"vDup_Y10", "361.60"}});
  }
  nfe.SalvarCobranca();
  if (v400) {
    Preencher(nfe, {{"tPag_YA02", "15"}, {"vPag_YA03", "400.00"}});
    nfe.IncluirPart("YA");
    Preencher(nfe, {{"tPag_YA02", "03"}, {"vPag_YA03", "333.20"}, {"tpIntegra_YA04a", "2"},
                    {"CNPJ_YA05", "01027058000191"}, {"tBand_YA06", "01"}, {"cAut_YA07", "AUT123"}});
    nfe.FindDataSet("YA01").Edit();
    nfe.FindDataSet("YA01").FieldByName("vTroco_YA09").SetAsString("10.00");
    Preencher(nfe, {{"CNPJ_ZD02", "99888777000155"}, {"xContato_ZD04", "SUPORTE ERP"},
                    {"email_ZD05", "suporte@erp.com.br"}, {"fone_ZD06", "1140041234"}});
  }
  Preencher(nfe, {{"infCpl_Z03", "Pedido 77; entrega em horario comercial"}});
  nfe.IncluirPart("OBSCONT");
  Preencher(nfe, {{"xCampo_Z05", "Vendedor"}, {"xTexto_Z06", "Maria"}});
}

struct TLeiaute {
  TVersaoEsquema Versao;
  const char* VersaoLeiaute;
  const char* Pacote;
  const char* Esquema;
};

// The NFe of one infNFe, signed with the test certificate.
std::string NFeAssinada(const std::string& aInfNFe) {
  TkrvTarnX tarn;
  krv::test::UseClientCertificate(tarn);
  tarn.SignerSettings().ElementToSign = "infNFe";
  return tarn.SignXmlById(std::string("<NFe xmlns=\"") + krv::test::kNFeNs + "\">" + aInfNFe + "</NFe>",
                          "NFe" + ExtrairChaveNFe(aInfNFe));
}

TEST(Leiautes, ARealisticSaleOfEachLayoutIsValidAgainstItsPackagesSchemaOnceSigned) {
  const TLeiaute leiautes[] = {{pl_006u, "2.00", "PL_006u/", "nfe_v2.00.xsd"},
                               {pl_008i2, "3.10", "PL_008i2/", "nfe_v3.10.xsd"},
                               {pl_009, "4.00", "PL_009_V4/", "nfe_v4.00.xsd"},
                               {pl_010b, "4.00", "PL_009_V4/", "nfe_v4.00.xsd"}};
  for (const TLeiaute& l : leiautes) {
    SCOPED_TRACE(NomeClasseEscritorNFe(l.Versao));
    TkrvNFeDataSets nfe;
    nfe.SetVersaoEsquema(l.Versao);
    nfe.SetXMLDicionario(Dicionario());
    PreencherVenda(nfe, l.Versao, l.VersaoLeiaute);
    nfe.Salvar();
    ASSERT_EQ(nfe.LoteNFe().Count(), 1);
    const std::string inf = nfe.LoteNFe()[0];
    // Seven items, each with its own ICMS group.
    int grupo = 0;
    for (const char* icms : {"<ICMS00>", "<ICMS10>", "<ICMS20>", "<ICMS40>", "<ICMS60>", "<ICMSSN101>", "<ICMSSN500>"}) {
      const std::size_t det = inf.find("<det nItem=\"" + std::to_string(++grupo) + "\">");
      ASSERT_NE(det, std::string::npos) << inf;
      EXPECT_EQ(inf.find(icms), inf.find("<ICMS>", det) + 6) << icms;
    }
    EXPECT_EQ(Contem(inf, "</COFINS><ICMSUFDest><vBCUFDest>100.00</vBCUFDest>"), l.Versao >= pl_008g);
    EXPECT_EQ(Contem(inf, "<pag><detPag>"), l.Versao >= pl_009);
    const std::string assinada = NFeAssinada(inf);
    TkrvTarnUtils u;
    EXPECT_NO_THROW(u.ValidateSchema(assinada, krv::test::kNFeNs, krv::test::SchemasDir() + l.Pacote + l.Esquema))
        << u.SchemaErrors() << "\n" << inf;
    std::string saida;
    EXPECT_TRUE(krv::test::XmlsecVerifies(assinada, "infNFe", krv::test::TestPki().CaCert, &saida)) << saida;
  }
}

// Packages that change nothing the writer emits write byte for byte what their model writes.
TEST(Leiautes, PackagesWithoutChangesWriteWhatTheirModelWrites) {
  const std::pair<TVersaoEsquema, std::vector<TVersaoEsquema>> grupos[] = {
      {pl_006s, {pl_006t, pl_006u, pl_006v}},
      {pl_006g, {pl_006i, pl_006j, pl_006m, pl_006n, pl_006p, pl_006q}},
      {pl_008a, {pl_008b, pl_008c, pl_008d, pl_008e, pl_008f}},
      {pl_008g, {pl_008h, pl_008i, pl_008i1, pl_008i2}}};
  auto xml = [](TVersaoEsquema v) {
    TkrvNFeDataSets nfe;
    nfe.SetVersaoEsquema(v);
    nfe.SetXMLDicionario(Dicionario());
    PreencherVenda(nfe, v, "3.10");
    nfe.Salvar();
    return nfe.LoteNFe()[0];
  };
  for (const auto& [modelo, iguais] : grupos) {
    const std::string esperado = xml(modelo);
    for (TVersaoEsquema v : iguais) EXPECT_TRUE(xml(v) == esperado) << NomeClasseEscritorNFe(v);
  }
  EXPECT_NE(xml(pl_006r), xml(pl_006s));  // the FCI number
  EXPECT_NE(xml(pl_008f), xml(pl_008g));  // the interstate destination group
}

// ---- The item taxes ------------------------------------------------------------------------------------

TEST(Leiautes, ThePisAndCofinsCodeChoosesTheVariantOfEachPackage) {
  struct TCaso {
    TVersaoEsquema Versao;
    const char* Cst;
    const char* Pis;  // the PIS text up to its first value
  };
  const TCaso casos[] = {
      {pl_005a, "05", "<PIS><PISNT><CST>05</CST></PISNT></PIS>"},
      {pl_005f, "05", "<PIS></PIS>"},
      {pl_006g, "05", "<PIS><PISNT><CST>05</CST></PISNT></PIS>"},
      {pl_005f, "49", "<PIS><PISOutr><CST>49</CST>"},
      {pl_006e, "49", "<PIS></PIS>"},  // pl_006e does not take pl_005f's codes
      {pl_006f, "49", "<PIS></PIS>"},
      {pl_006g, "49", "<PIS><PISOutr><CST>49</CST>"},
      {pl_009, "98", "<PIS><PISOutr><CST>98</CST>"},
      {pl_006g, "", "<PIS></PIS>"},
      {pl_008a, "", ""},  // from layout 3.10 no PIS element without a variant
      {pl_008a, "10", ""},
      {pl_008a, "01", "<PIS><PISAliq><CST>01</CST><vBC>"},
      {pl_008a, "03", "<PIS><PISQtde><CST>03</CST><qBCProd>"},
      {pl_010b, "09", "<PIS><PISNT><CST>09</CST></PISNT></PIS>"},
  };
  for (const TCaso& c : casos) {
    TNFe nota(c.Versao);
    nota.IncluirItem();
    Preencher(nota.nfe, {{"CST_Q06", c.Cst}, {"vBC_Q07", "10.00"}, {"qBCProd_Q10", "1.0000"}, {"CST_S06", c.Cst},
                         {"vBC_S07", "10.00"}, {"qBCProd_S09", "1.0000"}});
    const std::string pis = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartQ);
    const std::string cofins = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartS);
    const std::string onde = std::string(NomeClasseEscritorNFe(c.Versao)) + " CST '" + c.Cst + "'";
    EXPECT_TRUE(pis.starts_with(c.Pis) && (pis.empty() == (*c.Pis == '\0'))) << onde << "\n" << pis;
    // COFINS follows the same table.
    std::string esperado = c.Pis;
    for (std::size_t p = esperado.find("PIS"); p != std::string::npos; p = esperado.find("PIS", p + 6))
      esperado.replace(p, 3, "COFINS");
    EXPECT_TRUE(cofins.starts_with(esperado) && cofins.empty() == esperado.empty()) << onde << "\n" << cofins;
  }
}

TEST(Leiautes, TheIpiCodeChoosesTaxedUntaxedOrNoGroup) {
  struct TCaso {
    TVersaoEsquema Versao;
    const char* Cst;
    const char* Ipi;
  };
  const TCaso casos[] = {
      // The base layout orders the taxed values by unit, from layout 2.00 by rate.
      {pl_005a, "99", "<IPI><clEnq>X</clEnq><cEnq>999</cEnq><IPITrib><CST>99</CST><vBC>10.00</vBC><qUnid>1.0000</qUnid>"
                      "<vUnid>0.5000</vUnid><pIPI>5.00</pIPI><vIPI>0.50</vIPI></IPITrib></IPI>"},
      {pl_006e, "00", "<IPI><clEnq>X</clEnq><cEnq>999</cEnq><IPITrib><CST>00</CST><vBC>10.00</vBC><pIPI>5.00</pIPI>"
                      "<qUnid>1.0000</qUnid><vUnid>0.5000</vUnid><vIPI>0.50</vIPI></IPITrib></IPI>"},
      {pl_008i2, "51", "<IPI><clEnq>X</clEnq><cEnq>999</cEnq><IPINT><CST>51</CST></IPINT></IPI>"},
      // Layout 4.00 has no class of framing.
      {pl_009, "51", "<IPI><cEnq>999</cEnq><IPINT><CST>51</CST></IPINT></IPI>"},
      {pl_010b, "10", ""},
      {pl_006e, "", ""},
  };
  for (const TCaso& c : casos) {
    TNFe nota(c.Versao);
    nota.IncluirItem();
    Preencher(nota.nfe, {{"clEnq_O02", "X"}, {"cEnq_O06", "999"}, {"CST_O09", c.Cst}, {"vBC_O10", "10.00"},
                         {"qUnid_O11", "1.0000"}, {"vUnid_O12", "0.5000"}, {"pIPI_O13", "5.00"}, {"vIPI_O14", "0.50"}});
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartO), c.Ipi) << NomeClasseEscritorNFe(c.Versao) << " " << c.Cst;
  }
}

TEST(Leiautes, ReturnedTaxDestinationStateAndSubstitutionGroups) {
  {
    TNFe nota(pl_008a);
    nota.IncluirItem();
    nota.nfe.Campo("pDevol_UA02").SetAsString("50.00");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartUA), "<impostoDevol><pDevol>50.00</pDevol></impostoDevol>");
    nota.nfe.Campo("pDevol_UA02").SetAsString("");
    nota.nfe.Campo("vIPIDevol_UA04").SetAsString("3.00");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartUA),
              "<impostoDevol><IPI><vIPIDevol>3.00</vIPIDevol></IPI></impostoDevol>");
    nota.nfe.Campo("vIPIDevol_UA04").SetAsString("");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartUA), "");
  }
  // The FCP base of the destination state came with layout 4.00.
  for (auto [versao, esperado] :
       {std::pair{pl_008g, "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><pICMSInter>12.00</pICMSInter></ICMSUFDest>"},
        std::pair{pl_009, "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>"
                          "<pICMSInter>12.00</pICMSInter></ICMSUFDest>"}}) {
    TNFe nota(versao);
    nota.IncluirItem();
    Preencher(nota.nfe, {{"vBCUFDest_NA03", "100.00"}, {"vBCFCPUFDest_NA04", "100.00"}, {"pICMSInter_NA09", "12.00"}});
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::convPartNA), esperado) << NomeClasseEscritorNFe(versao);
    nota.IncluirItem();
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::convPartNA), "");
  }
  // The ST groups of PIS and COFINS: every field of the part up to pl_009, the listed ones from pl_009g.
  for (TVersaoEsquema versao : {pl_009, pl_009g}) {
    TNFe nota(versao);
    nota.IncluirItem();
    Preencher(nota.nfe, {{"vBC_R02", "10.00"}, {"pPIS_R03", "1.65"}, {"vPIS_R06", "0.17"}, {"indSomaPISST_R07", "1"},
                         {"vBC_T02", "10.00"}, {"pCOFINS_T03", "7.60"}, {"vCOFINS_T06", "0.76"}});
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartR),
              "<PISST><vBC>10.00</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS><indSomaPISST>1</indSomaPISST></PISST>");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartT),
              "<COFINSST><vBC>10.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>0.76</vCOFINS></COFINSST>");
  }
}

// ---- Layout 2.00 -----------------------------------------------------------------------------------------

TEST(Leiautes, Layout200KeyReferencesVolumesAndSugarCane) {
  TNFe nota(pl_006e);
  TkrvNFeDataSets& nfe = nota.nfe;
  Preencher(nfe, {{"cNF_B03", "123"}, {"dEmi_B09", "2012-03-01"}, {"tpEmis_B22", "1"}, {"CNPJ_C02", "12345678000195"},
                  {"CPF_C02a", "12345678909"}, {"CNPJ_D02", "99888777000155"}});
  std::string a = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartA);
  std::string chave = nfe.Campo("Id_A03").AsString().substr(3);
  EXPECT_EQ(chave.substr(6, 14), "99888777000155");  // the tax office of an individual issuer
  EXPECT_EQ(chave.substr(34, 9), "100000123");        // emission type and the eight-digit code
  EXPECT_EQ(nfe.Campo("cNF_B03").AsString(), "00000123");
  EXPECT_EQ(nfe.Campo("cDV_B23").AsString(), chave.substr(43));
  EXPECT_TRUE(ChaveNFeValida(chave, vm40, ""));
  nfe.FindDataSet("C").Edit();
  nfe.Campo("CPF_C02a").SetAsString("");
  nfe.FindDataSet("C").Post();
  a = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartA);
  EXPECT_EQ(nfe.Campo("Id_A03").AsString().substr(9, 14), "12345678000195");

  // The first kind of reference each record holds; a record with none is left out.
  nfe.IncluirPart("NREF");
  nfe.Campo("refNFe_B13").SetAsString("35120312345678000195550010000000091000001230");
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"cUF_B15", "35"}, {"AAMM_B16", "1202"}, {"CNPJ_B17", "12345678000195"}, {"mod_B18", "01"},
                  {"serie_B19", "1"}, {"nNF_B20", "10"}});
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"cUF_B20b", "35"}, {"IE_B20f", "ISENTO"}, {"mod_B20g", "04"}, {"nNF_B20ha", "5"}});
  nfe.IncluirPart("NREF");
  nfe.Campo("refCTe_B20i").SetAsString("35120312345678000195570010000000091000001230");
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"mod_B20k", "2D"}, {"nECF_B20l", "1"}, {"nCOO_B20m", "22"}});
  nfe.IncluirPart("NREF");
  nfe.SalvarPart("NREF");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartRef),
            "<NFref><refNFe>35120312345678000195550010000000091000001230</refNFe></NFref>"
            "<NFref><refNF><cUF>35</cUF><AAMM>1202</AAMM><CNPJ>12345678000195</CNPJ><mod>01</mod><serie>1</serie>"
            "<nNF>10</nNF></refNF></NFref>"
            "<NFref><refNFP><cUF>35</cUF><IE>ISENTO</IE><mod>04</mod><nNF>5</nNF></refNFP></NFref>"
            "<NFref><refCTe>35120312345678000195570010000000091000001230</refCTe></NFref>"
            "<NFref><refECF><mod>2D</mod><nECF>1</nECF><nCOO>22</nCOO></refECF></NFref>");

  // A volume without values is left out with its seals; the wagon follows the trailers.
  nfe.Campo("modFrete_X02").SetAsString("1");
  nfe.Campo("vagao_X25a").SetAsString("W-10");
  nfe.IncluirPart("LACRE");
  nfe.Campo("nLacre_X34").SetAsString("L-1");
  nfe.SalvarPart("LACRE");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartX), "<transp><modFrete>1</modFrete><vagao>W-10</vagao></transp>");

  // Sugar cane: a day without quantity is skipped.
  Preencher(nfe, {{"safra_ZC02", "2011/2012"}, {"ref_ZC03", "03/2012"}, {"qTotMes_ZC07", "10.0000000000"}});
  nfe.IncluirPart("FORDIA");
  Preencher(nfe, {{"dia_ZC05", "1"}, {"qtde_ZC06", "10.0000000000"}});
  nfe.IncluirPart("FORDIA");
  nfe.Campo("dia_ZC05").SetAsString("2");
  nfe.SalvarPart("FORDIA");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartZ),
            "<cana><safra>2011/2012</safra><ref>03/2012</ref><forDia dia=\"1\"><qtde>10.0000000000</qtde></forDia>"
            "<qTotMes>10.0000000000</qTotMes></cana>");
}

// ---- Layout 3.10 -----------------------------------------------------------------------------------------

TEST(Leiautes, Layout310ForeignRecipientPlacesNveAndPumpCounter) {
  struct TCaso {
    TValores Valores;
    bool Vazio;  // an empty idEstrangeiro first
  };
  const TCaso casos[] = {
      {{{"UF_E12", "EX"}}, true},
      {{{"indIEDest_E16a", "9"}}, true},
      {{{"UF_E12", "SP"}, {"indIEDest_E16a", "1"}}, false},
      {{{"UF_E12", "EX"}, {"idEstrangeiro_E03a", "AB123"}}, false},
      {{{"UF_E12", "EX"}, {"CPF_E03", "12345678909"}}, false},
  };
  for (const TCaso& c : casos) {
    TNFe nota(pl_008a);
    Preencher(nota.nfe, {{"idDest_B11a", "1"}, {"xNome_E04", "CLIENTE"}});
    Preencher(nota.nfe, c.Valores);
    const std::string dest = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartE);
    EXPECT_EQ(dest.starts_with("<dest><idEstrangeiro/><xNome>CLIENTE</xNome>"), c.Vazio) << dest;
  }
  {
    TNFe nota(pl_008i2);
    nota.nfe.Campo("idDest_B11a").SetAsString("3");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartE), "<dest><idEstrangeiro/><enderDest></enderDest></dest>");
  }
  TNFe nota(pl_008g);
  TkrvNFeDataSets& nfe = nota.nfe;
  Preencher(nfe, {{"xLgr_F03", "RUA A"}, {"UF_F09", "SP"}, {"CPF_G02a", "12345678909"}, {"UF_G09", "RJ"}});
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartF), "<retirada><CNPJ/><xLgr>RUA A</xLgr><UF>SP</UF></retirada>");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartG), "<entrega><CPF>12345678909</CPF><UF>RJ</UF></entrega>");
  nota.IncluirItem();
  Preencher(nfe, {{"CEST_I05c", "0100100"}, {"NVE_I05a", "AA0001"}, {"nBico_LA12", "3"},
                  {"nRECOPI_LB01", "20130000000000000001"}});
  nfe.IncluirPart("NVE");
  nfe.SalvarPart("NVE");  // an empty code record
  nfe.IncluirPart("NVE");
  nfe.Campo("NVE_I05a").SetAsString("BB0002");
  nfe.SalvarPart("NVE");
  ASSERT_EQ(nfe.FindDataSet("NVE").RecordCount(), 3);
  const std::string prod = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartI);
  EXPECT_TRUE(prod.starts_with("<prod><cProd>P1</cProd><cEAN></cEAN><xProd>PRODUTO</xProd><NVE>AA0001</NVE><NVE>BB0002</NVE>"
                               "<CEST>0100100</CEST><CFOP>5102</CFOP>"))
      << prod;
  EXPECT_TRUE(prod.ends_with("<comb><encerrante><nBico>3</nBico></encerrante></comb>"
                             "<nRECOPI>20130000000000000001</nRECOPI></prod>"))
      << prod;
}

// ---- Layout 4.00 -----------------------------------------------------------------------------------------

TEST(Leiautes, Layout400KeyOfAnIndividualPaymentsTraceabilityAndResponsible) {
  TNFe nota(pl_009);
  TkrvNFeDataSets& nfe = nota.nfe;
  Preencher(nfe, {{"cNF_B03", "123"}, {"dhEmi_B09", "2019-03-01T10:00:00-03:00"}, {"tpEmis_B22", "1"}, {"CPF_C02a", "12345678909"}});
  nota.Grupo(&TkrvNFeCustomDataSet::ConvPartA);
  EXPECT_EQ(nfe.Campo("Id_A03").AsString().substr(9, 14), "00012345678909");

  // Without payment records pag is still written; a record with card data only makes no detPag.
  EXPECT_EQ(TNFe(pl_009).Grupo(&TkrvNFeCustomDataSet::ConvPartYA01), "<pag></pag>");
  nfe.FindDataSet("YA01").FieldByName("vTroco_YA09").SetAsString("1.00");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartYA01), "<pag><vTroco>1.00</vTroco></pag>");
  nfe.IncluirPart("YA");
  Preencher(nfe, {{"tpIntegra_YA04a", "2"}, {"tBand_YA06", "01"}});
  nfe.IncluirPart("YA");
  Preencher(nfe, {{"tPag_YA02", "01"}, {"vPag_YA03", "5.00"}});
  nfe.SalvarPart("YA");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartYA01),
            "<pag><detPag><tPag>01</tPag><vPag>5.00</vPag></detPag><vTroco>1.00</vTroco></pag>");

  // Only the first technical responsible is written.
  nfe.Campo("CNPJ_ZD02").SetAsString("99888777000155");
  nfe.IncluirPart("ZD");
  nfe.Campo("CNPJ_ZD02").SetAsString("11222333000181");
  nfe.SalvarPart("ZD");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartZD), "<infRespTec><CNPJ>99888777000155</CNPJ></infRespTec>");
  Preencher(nfe, {{"CNPJ_YB02", "55666777000188"}, {"idCadIntTran_YB03", "LOJA1"}});
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartYB),
            "<infIntermed><CNPJ>55666777000188</CNPJ><idCadIntTran>LOJA1</idCadIntTran></infIntermed>");

  // Each batch after the order and before the vehicle; the medicine group from its own fields.
  nota.IncluirItem();
  Preencher(nfe, {{"xPed_I60", "PED"}, {"nFCI_I70", "B01F70AF-10BF-4B1F-848C-65FF57F616FE"},
                  {"nLote_I81", "L1"}, {"chassi_J03", "9BWZZZ377VT004251"}, {"cProdANVISA_K01a", "1234567890123"},
                  {"nLote_K02", "VELHO"}, {"vPMC_K06", "10.00"}});
  nfe.IncluirPart("I80");
  nfe.Campo("nLote_I81").SetAsString("L2");
  nfe.SalvarPart("I80");
  const std::string prod = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartI);
  EXPECT_TRUE(Contem(prod, "<nFCI>B01F70AF-10BF-4B1F-848C-65FF57F616FE</nFCI><rastro><nLote>L1</nLote></rastro>"
                           "<rastro><nLote>L2</nLote></rastro><veicProd>"))
      << prod;
  EXPECT_TRUE(prod.ends_with("<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>10.00</vPMC></med></prod>")) << prod;
}

}  // namespace
