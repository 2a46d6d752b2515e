// TX2 batches of realistic sales for the converter's tests and benchmark: an issuer in the normal regime
// (ICMS by CST) or in the simplified one (ICMS by CSOSN), a recipient, items whose ICMS group changes
// from item to item, totals, a carrier with a volume, a bill with its duplicates and a payment.
#pragma once

#include <string>

namespace krv::test {

inline constexpr const char* kCSTVenda[] = {"00", "10", "20", "40", "60"};
inline constexpr const char* kCSOSNVenda[] = {"101", "102", "500", "900"};

inline std::string ItemTX2(int aItem, bool aSimples) {
  const std::string n = std::to_string(aItem);
  std::string t = "INCLUIRITEM\r\nnItem_H02=" + n + "\r\ncProd_I02=P" + n + "\r\nxProd_I04=PRODUTO " + n +
                  "\r\nNCM_I05=61091000\r\nCFOP_I08=5102\r\nuCom_I09=UN\r\nqCom_I10=2.0000\r\n"
                  "vUnCom_I10a=50.00\r\nvProd_I11=100.00\r\nuTrib_I13=UN\r\nqTrib_I14=2.0000\r\n"
                  "vUnTrib_I14a=50.00\r\nindTot_I17b=1\r\norig_N11=0\r\n";
  if (aSimples) {
    const std::string csosn = kCSOSNVenda[(aItem - 1) % 4];
    t += "CSOSN_N12a=" + csosn + "\r\n";
    if (csosn == "101") t += "pCredSN_N29=2.50\r\nvCredICMSSN_N30=2.50\r\n";
    if (csosn == "500") t += "vBCSTRet_N26=100.00\r\npST_N26a=18.00\r\nvICMSSTRet_N27=18.00\r\n";
    if (csosn == "900") t += "modBC_N13=3\r\nvBC_N15=100.00\r\npICMS_N16=18.00\r\nvICMS_N17=18.00\r\n";
  } else {
    const std::string cst = kCSTVenda[(aItem - 1) % 5];
    t += "CST_N12=" + cst + "\r\n";
    if (cst == "00" || cst == "10" || cst == "20")
      t += "modBC_N13=3\r\nvBC_N15=100.00\r\npICMS_N16=18.00\r\nvICMS_N17=18.00\r\n";
    if (cst == "20") t += "pRedBC_N14=10.00\r\n";
    if (cst == "10")
      t += "modBCST_N18=4\r\npMVAST_N19=40.00\r\nvBCST_N21=140.00\r\npICMSST_N22=18.00\r\nvICMSST_N23=7.20\r\n";
    if (cst == "60") t += "vBCSTRet_N26=100.00\r\npST_N26a=18.00\r\nvICMSSTRet_N27=18.00\r\n";
  }
  t += "CST_Q06=01\r\nvBC_Q07=100.00\r\npPIS_Q08=1.65\r\nvPIS_Q09=1.65\r\n"
       "CST_S06=01\r\nvBC_S07=100.00\r\npCOFINS_S08=7.60\r\nvCOFINS_S11=7.60\r\nSALVARITEM\r\n";
  return t;
}

// One NF-e of aItens items, number aNumero.
inline std::string NFeTX2(int aNumero, int aItens, bool aSimples) {
  const std::string numero = std::to_string(aNumero);
  std::string t = "INCLUIR\r\nversao_A02=4.00\r\ncUF_B02=35\r\ncNF_B03=" + numero +
                  "\r\nnatOp_B04=VENDA DE MERCADORIA\r\nmod_B06=55\r\nserie_B07=1\r\nnNF_B08=" + numero +
                  "\r\ndEmi_B09=2024-05-10\r\ndhEmi_B09=2024-05-10T10:00:00-03:00\r\ntpNF_B11=1\r\n"
                  "cMunFG_B12=3550308\r\ntpImp_B21=1\r\ntpEmis_B22=1\r\ntpAmb_B24=2\r\nfinNFe_B25=1\r\n"
                  "procEmi_B26=0\r\nverProc_B27=1.0\r\n"
                  "CNPJ_C02=12345678000195\r\nxNome_C03=EMPRESA TESTE LTDA\r\nxLgr_C06=RUA A\r\nnro_C07=10\r\n"
                  "xBairro_C09=CENTRO\r\ncMun_C10=3550308\r\nxMun_C11=SAO PAULO\r\nUF_C12=SP\r\n"
                  "IE_C17=111111111111\r\nCRT_C21=" + std::string(aSimples ? "1" : "3") +
                  "\r\nCNPJ_E02=11222333000181\r\nxNome_E04=CLIENTE & FILHOS LTDA\r\nxLgr_E06=AV B\r\n"
                  "nro_E07=20\r\nxBairro_E09=BAIRRO\r\ncMun_E10=3550308\r\nxMun_E11=SAO PAULO\r\nUF_E12=SP\r\n"
                  "IE_E17=222222222222\r\n";
  for (int i = 1; i <= aItens; ++i) t += ItemTX2(i, aSimples);
  const std::string total = std::to_string(aItens * 100) + ".00";
  t += "vBC_W03=" + total + "\r\nvICMS_W04=0.00\r\nvProd_W07=" + total + "\r\nvNF_W16=" + total + "\r\n"
       "modFrete_X02=0\r\nCNPJ_X04=33444555000100\r\nxNome_X06=TRANSPORTES RAPIDOS\r\nUF_X10=SP\r\n"
       "INCLUIRPARTE=VOL\r\nqVol_X27=2\r\nesp_X28=CAIXA\r\npesoL_X31=10.000\r\nSALVARPARTE=VOL\r\n"
       "nFat_Y03=" + numero + "\r\nvOrig_Y04=" + total + "\r\nvLiq_Y06=" + total + "\r\n"
       "INCLUIRCOBRANCA\r\nnDup_Y08=001\r\ndVenc_Y09=2024-06-10\r\nvDup_Y10=" + total + "\r\nSALVARCOBRANCA\r\n"
       "INCLUIRPARTE=YA01\r\nINCLUIRPARTE=YA\r\ntPag_YA02=15\r\nvPag_YA03=" + total + "\r\nSALVARPARTE=YA\r\n"
       "SALVAR\r\n";
  return t;
}

}  // namespace krv::test
