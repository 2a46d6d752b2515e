// A realistic sale filled into the datasets: an interstate sale of seven items, one ICMS variant each (by
// CST and by CSOSN), with IPI, PIS and COFINS variants, carrier, volumes with seals, invoice and
// duplicates and, from layout 4.00, payments, the technical responsible and a fuel; from pl_009m an ICMS
// presumed credit; in the tax-reform packages IBS and CBS on every item (with a reduction, a deferral and,
// a presumed credit and, from pl_010b, the fuel's monophasic tax), the selective tax on one item, their
// totals and, from pl_010b, advance payments. The dictionary holds the fields of every layout; each
// writer writes its own.
#pragma once

#include <string>
#include <utility>

#include "datasets/krvNFeDataSets.h"

namespace krv::test {

using TValores = std::initializer_list<std::pair<const char*, const char*>>;

// Values go in list order to the record each field's part has open, so a field assigned again, in
// the same list or a later one, ends with its last value. The blocks below count on that to refine
// the figures set before them.
inline void Preencher(TkrvNFeDataSets& nfe, TValores aValores) {
  // The pairs hold bare pointers, so any string passed through c_str() has to outlive the call.
  for (const auto& [campo, valor] : aValores) nfe.Campo(campo).SetAsString(valor);
}

// The two things a test may vary in the sale. The first ten characters of Emissao are taken as the
// plain date, so it has to start with year-month-day: "2014-05-10T10:00:00-03:00" gives
// "2014-05-10".
struct TVendaOpcoes {
  int Numero = 1234;
  std::string Emissao = "2014-05-10T10:00:00-03:00";
};

// The IBS/CBS of item aItem (1 to 7): a base of 100.00 at 0.1 % (IBS of the state) and 0.9 % (CBS).
inline void PreencherIBSCBS(TkrvNFeDataSets& nfe, TVersaoEsquema aVersao, int aItem) {
  // The comparison counts on the enumerators standing in the order of the packages, as do those in
  // PreencherVenda.
  const bool v010b = aVersao >= pl_010b;
  // 2.0000 units at 0.6000 give 1.20 and at 2.4000 give 4.80, the figures that vIBSMono_W58 and
  // vCBSMono_W59 repeat in the totals. Before pl_010b item 4 falls through and is taxed on its
  // value like the others.
  if (aItem == 4 && v010b) {  // the fuel: monophasic, by quantity
    Preencher(nfe, {{"CST_UB13", "620"}, {"cClassTrib_UB14", "620001"}, {"qBCMono_UB85", "2.0000"},
                    {"adRemIBS_UB86", "0.6000"}, {"adRemCBS_UB87", "2.4000"}, {"vIBSMono_UB88", "1.20"},
                    {"vCBSMono_UB89", "4.80"}, {"vTotIBSMonoItem_UB104", "1.20"}, {"vTotCBSMonoItem_UB105", "4.80"}});
    // Going on would also give the fuel a base of 100.00, and the total base of 600.00 set for
    // pl_010b would no longer match the items.
    return;
  }
  // 100.00 at 0.1000 % is 0.10 and at 0.9000 % is 0.90, with nothing for the municipality. Items 1
  // and 2 overwrite part of this below, so it has to come first.
  Preencher(nfe, {{"CST_UB13", "000"}, {"cClassTrib_UB14", "000001"}, {"vBC_UB16", "100.00"}, {"pIBSUF_UB18", "0.1000"},
                  {"vIBSUF_UB35", "0.10"}, {"pIBSMun_UB37", "0.0000"}, {"vIBSMun_UB54", "0.00"}, {"pCBS_UB56", "0.9000"},
                  {"vCBS_UB67", "0.90"}});
  // 60 % off leaves 40 % of each rate: 0.1000 becomes 0.0400 and 0.9000 becomes 0.3600, hence 0.04
  // and 0.36 on the base of 100.00.
  if (aItem == 1)  // a reduction of 60 %
    Preencher(nfe, {{"CST_UB13", "200"}, {"cClassTrib_UB14", "200001"}, {"pRedAliq_UB27", "60.0000"},
                    {"pAliqEfet_UB28", "0.0400"}, {"vIBSUF_UB35", "0.04"}, {"pRedAliq_UB65", "60.0000"},
                    {"pAliqEfet_UB66", "0.3600"}, {"vCBS_UB67", "0.36"}});
  // The whole tax moves to the deferred fields, 0.10 and 0.90, and the amounts due drop to 0.00.
  // The totals vDif_W38 and vDif_W53 repeat these two.
  if (aItem == 2)  // deferred whole
    Preencher(nfe, {{"CST_UB13", "510"}, {"cClassTrib_UB14", "510001"}, {"pDif_UB22", "100.0000"}, {"vDif_UB23", "0.10"},
                    {"vIBSUF_UB35", "0.00"}, {"pDif_UB60", "100.0000"}, {"vDif_UB61", "0.90"}, {"vCBS_UB67", "0.00"}});
  // State plus municipality; the latter is 0.00, so this equals the vIBSUF_UB35 set above for the
  // item. Change one and the other has to follow.
  if (v010b) nfe.Campo("vIBS_UB54a").SetAsString(aItem == 1 ? "0.04" : aItem == 2 ? "0.00" : "0.10");
  // 1.0000 % of 100.00 gives 1.00 twice, which the totals vCredPres_W48 and vCredPres_W56a repeat.
  if (aItem == 3 && v010b)  // a presumed credit of the operation
    Preencher(nfe, {{"vBCCredPres_UB121", "100.00"}, {"cCredPres_UB122", "01"}, {"pCredPres_UB124", "1.0000"},
                    {"vCredPres_UB125", "1.00"}, {"pCredPres_UB128", "1.0000"}, {"vCredPres_UB129", "1.00"}});
  else if (aItem == 3)  // the same presumed credit as the first reform package holds it, inside gIBSCBS
    Preencher(nfe, {{"cCredPres_UB74", "01"}, {"pCredPres_UB75", "1.0000"}, {"vCredPres_UB76", "1.00"},
                    {"cCredPres_UB79", "01"}, {"pCredPres_UB80", "1.0000"}, {"vCredPres_UB81", "1.00"}});
  // 1.0000 % of 100.00 is 1.00, repeated by vIS_W33 and counted in vNFTot_W60.
  if (aItem == 7)  // the selective tax
    Preencher(nfe, {{"CSTIS_UB02", "000"}, {"cClassTribIS_UB03", "000001"}, {"vBCIS_UB05", "100.00"}, {"pIS_UB06", "1.0000"},
                    {"vIS_UB11", "1.00"}});
}

// The sale of package aVersao, of layout aVersaoLeiaute, with one invoice open.
inline void PreencherVenda(TkrvNFeDataSets& nfe, TVersaoEsquema aVersao, const char* aVersaoLeiaute,
                           const TVendaOpcoes& aOpcoes = {}) {
  // The flags come from aVersao alone, while aVersaoLeiaute is just written to versao_A02. The
  // caller has to pass a pair that belongs together.
  const bool v400 = aVersao >= pl_009, v310 = aVersao >= pl_008a, reforma = aVersao >= pl_010a;
  // Both are named locals because their c_str() pointers go into the lists below.
  const std::string data = aOpcoes.Emissao.substr(0, 10), nNF = std::to_string(aOpcoes.Numero);
  // Everything after this writes to the invoice opened here, so it has to come before the first
  // field.
  nfe.Incluir();
  nfe.Campo("versao_A02").SetAsString(aVersaoLeiaute);
  // The emission goes in twice, as a plain date in dEmi_B09 and with its time in dhEmi_B09, so a
  // writer of either form finds its own.
  Preencher(nfe, {{"cUF_B02", "35"}, {"cNF_B03", "4711"}, {"natOp_B04", "VENDA DE MERCADORIA ADQUIRIDA"},
                  {"indPag_B05", "1"}, {"mod_B06", "55"}, {"serie_B07", "1"}, {"nNF_B08", nNF.c_str()},
                  {"dEmi_B09", data.c_str()}, {"dhEmi_B09", aOpcoes.Emissao.c_str()}, {"tpNF_B11", "1"},
                  {"idDest_B11a", "2"}, {"cMunFG_B12", "3550308"}, {"tpImp_B21", "1"}, {"tpEmis_B22", "1"},
                  {"tpAmb_B24", "2"}, {"finNFe_B25", "1"}, {"indFinal_B25a", "0"}, {"indPres_B25b", "1"},
                  {"indIntermed_B25c", "0"}, {"procEmi_B26", "0"}, {"verProc_B27", "ERP 5.1"}});
  // The same key is stored under both field names of the reference, for the same reason as the two
  // emission fields.
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"refNFe_B13", "35140412345678000195550010000011111000047111"},
                  {"refNFe_BA02", "35140412345678000195550010000011111000047111"}});
  // The seller is in SP and the buyer below in RJ. idDest_B11a "2" and the CFOP 6102 of the items
  // go with that difference, so changing one UF means changing them too.
  Preencher(nfe, {{"CNPJ_C02", "12345678000195"}, {"xNome_C03", "EMPRESA TESTE LTDA"}, {"xFant_C04", "TESTE"},
                  {"xLgr_C06", "RUA DAS FLORES"}, {"nro_C07", "100"}, {"xBairro_C09", "CENTRO"},
                  {"cMun_C10", "3550308"}, {"xMun_C11", "SAO PAULO"}, {"UF_C12", "SP"}, {"CEP_C13", "01001000"},
                  {"cPais_C14", "1058"}, {"xPais_C15", "BRASIL"}, {"fone_C16", "1133334444"},
                  {"IE_C17", "111111111119"}, {"CRT_C21", "3"}});
  // The "&" in the name makes the writers escape it. It is the 9th character, well before the part
  // of xNome_E04 where an "&" is refused.
  Preencher(nfe, {{"CNPJ_E02", "11222333000181"}, {"xNome_E04", "CLIENTE & FILHOS LTDA"},
                  {"xLgr_E06", "AVENIDA ATLANTICA"}, {"nro_E07", "2000"}, {"xCpl_E08", "SALA 5"},
                  {"xBairro_E09", "COPACABANA"}, {"cMun_E10", "3304557"}, {"xMun_E11", "RIO DE JANEIRO"},
                  {"UF_E12", "RJ"}, {"CEP_E13", "22021001"}, {"cPais_E14", "1058"}, {"xPais_E15", "BRASIL"},
                  {"indIEDest_E16a", "1"}, {"IE_E17", "81234567"}, {"email_E19", "compras@cliente.com.br"}});
  // What varies from item to item. An empty text means the item has no such code: a row fills
  // either Cst or Csosn, an empty Ipi leaves the IPI fields out, and Pis serves for COFINS as
  // well.
  struct TItemVenda {
    const char *Cst, *Csosn, *Ipi, *Pis;
  };
  // The place in this table is the item number, which the conditions on n below and
  // PreencherIBSCBS go by. A row moved or put in the middle shifts the fuel, the presumed credit
  // and the other special cases to other products.
  const TItemVenda itens[] = {{"00", "", "50", "01"}, {"10", "", "53", "03"}, {"20", "", "50", "04"},
                              {"40", "", "", "99"},   {"60", "", "", "01"},  {"", "101", "", "07"},
                              {"", "500", "", "01"}};
  int n = 0;
  for (const TItemVenda& item : itens) {
    nfe.IncluirItem();
    // From here to the end of the pass n is the number of the open item, counted from 1.
    const std::string numero = std::to_string(++n);
    nfe.Campo("nItem_H02").SetAsString(numero);
    nfe.Campo("cProd_I02").SetAsString("P" + numero);
    // The angle brackets are there to be escaped in the written XML.
    nfe.Campo("xProd_I04").SetAsString("PRODUTO " + numero + " <LINHA A>");
    // 2.0000 units at 50.00 make the 100.00 on which the item's taxes are reckoned; seven items
    // make the 700.00 of vProd_W07.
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
    // The rates differ by 20.00 - 12.00 = 8 %, which on 100.00 is 8.00. With a share of 100.00 %
    // it all goes to the destination, leaving 0.00 to the origin.
    if (n == 1 && aVersao >= pl_008g)  // the share of the destination state
      Preencher(nfe, {{"vBCUFDest_NA03", "100.00"}, {"vBCFCPUFDest_NA04", "100.00"}, {"pFCPUFDest_NA05", "2.00"},
                      {"pICMSUFDest_NA07", "20.00"}, {"pICMSInter_NA09", "12.00"}, {"pICMSInterPart_NA11", "100.00"},
                      {"vFCPUFDest_NA13", "2.00"}, {"vICMSUFDest_NA15", "8.00"}, {"vICMSUFRemet_NA17", "0.00"}});
    // The first character tells whether there is a CST, and the same test picks both field and
    // value: item 6 has none, so CSOSN_N12a gets "101".
    nfe.Campo(*item.Cst ? "CST_N12" : "CSOSN_N12a").SetAsString(*item.Cst ? item.Cst : item.Csosn);
    const std::string cst = item.Cst;
    if (cst == "00" || cst == "10" || cst == "20")
      Preencher(nfe, {{"modBC_N13", "3"}, {"vBC_N15", "100.00"}, {"pICMS_N16", "12.00"}, {"vICMS_N17", "12.00"}});
    // It has to follow the block above, whose figures it overwrites: the base loses 10 % and
    // becomes 90.00, and 12 % of that is 10.80.
    if (cst == "20") Preencher(nfe, {{"pRedBC_N14", "10.00"}, {"vBC_N15", "90.00"}, {"vICMS_N17", "10.80"}});
    // A margin of 40 % raises 100.00 to 140.00; 18 % of that is 25.20, and less the item's own
    // 12.00 leaves 13.20.
    if (cst == "10")
      Preencher(nfe, {{"modBCST_N18", "4"}, {"pMVAST_N19", "40.00"}, {"vBCST_N21", "140.00"}, {"pICMSST_N22", "18.00"},
                      {"vICMSST_N23", "13.20"}});
    // Tax withheld earlier: 18 % of 80.00 is 14.40. It goes to items 5 and 7, one by CST and one
    // by CSOSN.
    if (cst == "60" || std::string(item.Csosn) == "500")
      Preencher(nfe, {{"vBCSTRet_N26", "80.00"}, {"pST_N26a", "18.00"}, {"vICMSSTRet_N27", "14.40"}});
    if (std::string(item.Csosn) == "101") Preencher(nfe, {{"pCredSN_N29", "2.56"}, {"vCredICMSSN_N30", "2.56"}});
    if (*item.Ipi) Preencher(nfe, {{"cEnq_O06", "999"}, {"CST_O09", item.Ipi}});
    // Items 1 and 3 pay 5.00 each, the 10.00 of vIPI_W12. Item 2, with code 53, gets its code and
    // no amount.
    if (std::string(item.Ipi) == "50") Preencher(nfe, {{"vBC_O10", "100.00"}, {"pIPI_O13", "5.00"}, {"vIPI_O14", "5.00"}});
    const std::string pis = item.Pis;
    Preencher(nfe, {{"CST_Q06", item.Pis}, {"CST_S06", item.Pis}});
    if (pis == "01" || pis == "99")
      Preencher(nfe, {{"vBC_Q07", "100.00"}, {"pPIS_Q08", "1.65"}, {"vPIS_Q09", "1.65"}, {"vBC_S07", "100.00"},
                      {"pCOFINS_S08", "7.60"}, {"vCOFINS_S11", "7.60"}});
    // Reckoned by quantity, yet to the same amounts as by value: 2.0000 at 0.8250 is 1.65 and at
    // 3.8000 is 7.60.
    if (pis == "03")
      Preencher(nfe, {{"qBCProd_Q10", "2.0000"}, {"vAliqProd_Q11", "0.8250"}, {"vPIS_Q09", "1.65"},
                      {"qBCProd_S09", "2.0000"}, {"vAliqProd_S10", "3.8000"}, {"vCOFINS_S11", "7.60"}});
    if (n == 2) nfe.Campo("infAdProd_V01").SetAsString("Mercadoria sujeita a ST");
    // The NCM given to every item above is replaced here, so this has to come after that list.
    if (n == 4 && v400) {  // a fuel, of imported origin from layout 4.00's later packages
      Preencher(nfe, {{"NCM_I05", "27101921"}, {"cProdANP_LA02", "820101034"}, {"descANP_LA03", "OLEO DIESEL B S10"},
                      {"UFCons_LA06", "RJ"}});
      if (aVersao >= pl_009k)
        Preencher(nfe, {{"pBio_LA17", "14"}, {"indImport_LA19", "1"}, {"cUFOrig_LA20", "35"}, {"pOrig_LA21", "100.0000"}});
    }
    if (n == 3 && aVersao >= pl_009m)  // an ICMS presumed credit
      Preencher(nfe, {{"cBenef_I05f", "SP000001"}, {"cCredPresumido_I05h", "SP000002"}, {"pCredPresumido_I05i", "1.0000"},
                      {"vCredPresumido_I05j", "1.00"}});
    // It fills the open item, so it belongs between IncluirItem and SalvarItem.
    if (reforma) PreencherIBSCBS(nfe, aVersao, n);
    nfe.SalvarItem();
  }
  // Written by hand, not summed. The ICMS base is 100.00 + 100.00 + 90.00 = 290.00 and its tax
  // 12.00 + 12.00 + 10.80 = 34.80; vNF_W16 is 700.00 + 13.20 + 10.00 = 723.20; vTotTrib_W16a is
  // seven times 31.45. A change to an item has to be carried here.
  Preencher(nfe, {{"vBC_W03", "290.00"}, {"vICMS_W04", "34.80"}, {"vICMSDeson_W04a", "0.00"}, {"vFCP_W04h", "0.00"},
                  {"vBCST_W05", "140.00"}, {"vST_W06", "13.20"}, {"vFCPST_W06a", "0.00"}, {"vFCPSTRet_W06b", "0.00"},
                  {"vProd_W07", "700.00"}, {"vFrete_W08", "0.00"}, {"vSeg_W09", "0.00"}, {"vDesc_W10", "0.00"},
                  {"vII_W11", "0.00"}, {"vIPI_W12", "10.00"}, {"vIPIDevol_W12a", "0.00"}, {"vPIS_W13", "9.90"},
                  {"vCOFINS_W14", "45.60"}, {"vOutro_W15", "0.00"}, {"vNF_W16", "723.20"}, {"vTotTrib_W16a", "220.15"}});
  if (reforma) {
    // Seven bases of 100.00; the IBS of the state 0.10 and the CBS 0.90 each, less the reduction of item 1,
    // the deferral of item 2 and (pl_010b) the fuel's monophasic tax of item 4.
    const bool mono = aVersao >= pl_010b;
    // IBS is 0.04 from item 1 plus five times 0.10, or 0.54, and 0.44 once the fuel leaves. CBS
    // goes the same way: 0.36 plus five times 0.90 is 4.86, then 3.96.
    Preencher(nfe, {{"cMunFGIBS_B12a", "3550308"}, {"vBCIBSCBS_W35", mono ? "600.00" : "700.00"},
                    {"vDif_W38", "0.10"}, {"vDevTrib_W39", "0.00"}, {"vIBSUF_W41", mono ? "0.44" : "0.54"},
                    {"vDif_W43", "0.00"}, {"vDevTrib_W44", "0.00"}, {"vIBSMun_W46", "0.00"},
                    {"vIBS_W47", mono ? "0.44" : "0.54"}, {"vCredPres_W48", "1.00"},
                    {"vCredPresCondSus_W49", "0.00"}, {"vDif_W53", "0.90"}, {"vDevTrib_W54", "0.00"},
                    {"vCBS_W56", mono ? "3.96" : "4.86"}, {"vCredPres_W56a", "1.00"},
                    {"vCredPresCondSus_W56b", "0.00"}, {"vIS_W33", "1.00"}});
    if (mono)
      Preencher(nfe, {{"vIBSMono_W58", "1.20"}, {"vCBSMono_W59", "4.80"}, {"vIBSMonoReten_W59a", "0.00"},
                      {"vCBSMonoReten_W59b", "0.00"}, {"vIBSMonoRet_W59c", "0.00"}, {"vCBSMonoRet_W59d", "0.00"}});
    // 723.20 + 0.54 + 4.86 + 1.00 = 729.60; with the monophasic tax, 723.20 + 0.44 + 3.96 + 1.00 +
    // 1.20 + 4.80 = 734.60.
    nfe.Campo("vNFTot_W60").SetAsString(mono ? "734.60" : "729.60");  // with IBS, CBS and IS
  }
  Preencher(nfe, {{"modFrete_X02", "0"}, {"CNPJ_X04", "33444555000172"}, {"xNome_X06", "TRANSPORTES RAPIDOS LTDA"},
                  {"IE_X07", "222222222229"}, {"xEnder_X08", "RODOVIA BR 116 KM 10"}, {"xMun_X09", "GUARULHOS"},
                  {"UF_X10", "SP"}, {"placa_X19", "ABC1234"}, {"UF_X20", "SP"}, {"RNTC_X21", "12345678"}});
  // The first volume needs no IncluirPart. Both seals are added before the second volume is
  // opened, so that they go with the first.
  Preencher(nfe, {{"qVol_X27", "2"}, {"esp_X28", "CAIXA"}, {"marca_X29", "TESTE"}, {"pesoL_X31", "10.500"},
                  {"pesoB_X32", "11.000"}});
  nfe.IncluirPart("LACRE");
  nfe.Campo("nLacre_X34").SetAsString("L-001");
  nfe.IncluirPart("LACRE");
  nfe.Campo("nLacre_X34").SetAsString("L-002");
  nfe.IncluirPart("VOL");
  Preencher(nfe, {{"qVol_X27", "1"}, {"esp_X28", "PALETE"}});
  Preencher(nfe, {{"nFat_Y03", "1234"}, {"vOrig_Y04", "723.20"}, {"vLiq_Y06", "723.20"}});
  // Two halves of 361.60 make up the invoice's 723.20.
  for (const char* dup : {"001", "002"}) {
    nfe.IncluirCobranca();
    Preencher(nfe, {{"nDup_Y08", dup}, {"dVenc_Y09", data.c_str()},
                    {"vDup_Y10", "361.60"}});
  }
  nfe.SalvarCobranca();
  if (v400) {
    // The payments come to 733.20; less the change of 10.00 set below, that is the 723.20 of the
    // sale.
    Preencher(nfe, {{"tPag_YA02", "15"}, {"vPag_YA03", "400.00"}});
    nfe.IncluirPart("YA");
    Preencher(nfe, {{"tPag_YA02", "03"}, {"vPag_YA03", "333.20"}, {"tpIntegra_YA04a", "2"},
                    {"CNPJ_YA05", "01027058000191"}, {"tBand_YA06", "01"}, {"cAut_YA07", "AUT123"}});
    // This field is set straight on its dataset, which takes values while in edit or insert state,
    // hence the Edit first.
    nfe.FindDataSet("YA01").Edit();
    nfe.FindDataSet("YA01").FieldByName("vTroco_YA09").SetAsString("10.00");
    Preencher(nfe, {{"CNPJ_ZD02", "99888777000155"}, {"xContato_ZD04", "SUPORTE ERP"},
                    {"email_ZD05", "suporte@erp.com.br"}, {"fone_ZD06", "1140041234"}});
  }
  if (aVersao >= pl_010b) {  // the advance payments this sale settles, and the expected delivery
    nfe.Campo("dPrevEntrega_B10a").SetAsString(data);
    // The first advance goes into the record already there, and IncluirPart opens one for the
    // second.
    nfe.Campo("refNFe_BB02").SetAsString("35240512345678000195550010000000011000000013");
    nfe.IncluirPart("GPAGANTECIPADO");
    nfe.Campo("refNFe_BB02").SetAsString("35240512345678000195550010000000021000000029");
    nfe.SalvarPart("GPAGANTECIPADO");
  }
  Preencher(nfe, {{"infCpl_Z03", "Pedido 77; entrega em horario comercial"}});
  // No save follows: the caller gets the invoice open and may still change it before saving.
  nfe.IncluirPart("OBSCONT");
  Preencher(nfe, {{"xCampo_Z05", "Vendedor"}, {"xTexto_Z06", "Maria"}});
}

}  // namespace krv::test
