// TX2 batches of realistic sales for the converter's tests and benchmark: an issuer in the normal regime
// (ICMS by CST) or in the simplified one (ICMS by CSOSN), a recipient, items whose ICMS group changes
// from item to item, their totals, a carrier with a volume, a bill with its duplicates and a payment.
// Each NF-e carries the fields of layouts 2.00, 3.10 and 4.00 alike (each writer takes its own), so
// that, with the layout version of its package, it is one the package's schema accepts.
#pragma once

#include <string>

#include "rtl/Strings.h"
#include "support/NFeExemplo.h"

namespace krv::test {

inline constexpr const char* kCSTVenda[] = {"00", "10", "20", "40", "60"};
inline constexpr const char* kCSOSNVenda[] = {"101", "102", "500", "900"};

// A product without GTIN: "SEM GTIN" from layout 4.00 on, an empty code before.
inline std::string ItemTX2(int aItem, bool aSimples, const std::string& aVersao = "4.00") {
  const std::string n = std::to_string(aItem);
  const std::string gtin = aVersao >= "4.00" ? "SEM GTIN" : "";
  std::string t = "INCLUIRITEM\r\nnItem_H02=" + n + "\r\ncProd_I02=P" + n + "\r\ncEAN_I03=" + gtin + "\r\nxProd_I04=PRODUTO " + n +
                  "\r\nNCM_I05=61091000\r\nCFOP_I08=5102\r\nuCom_I09=UN\r\nqCom_I10=2.0000\r\n"
                  "vUnCom_I10a=50.00\r\nvProd_I11=100.00\r\ncEANTrib_I12=" + gtin + "\r\nuTrib_I13=UN\r\nqTrib_I14=2.0000\r\n"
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

// Two decimals of a value in cents.
inline std::string ValorTX2(long long aCentavos) {
  const std::string c = std::to_string(aCentavos % 100);
  return std::to_string(aCentavos / 100) + "." + (c.size() < 2 ? "0" : "") + c;
}

// The address lines of group g ("C" issuer, "E" recipient) after the street and number.
inline std::string EnderecoTX2(const std::string& g) {
  return "\r\nxBairro_" + g + "09=CENTRO\r\ncMun_" + g + "10=3550308\r\nxMun_" + g + "11=SAO PAULO\r\nUF_" + g +
         "12=SP\r\nCEP_" + g + "13=01001000\r\ncPais_" + g + "14=1058\r\nxPais_" + g + "15=BRASIL\r\n";
}

// One NF-e of aItens items, number aNumero, of layout aVersao ("2.00", "3.10" or "4.00").
inline std::string NFeTX2(int aNumero, int aItens, bool aSimples, const std::string& aVersao = "4.00") {
  const std::string numero = std::to_string(aNumero);
  std::string t = "INCLUIR\r\nversao_A02=" + aVersao + "\r\ncUF_B02=35\r\ncNF_B03=" + numero +
                  "\r\nnatOp_B04=VENDA DE MERCADORIA\r\nindPag_B05=1\r\nmod_B06=55\r\nserie_B07=1\r\nnNF_B08=" +
                  numero + "\r\ndEmi_B09=2024-05-10\r\ndhEmi_B09=2024-05-10T10:00:00-03:00\r\ntpNF_B11=1\r\n"
                  "idDest_B11a=1\r\ncMunFG_B12=3550308\r\ntpImp_B21=1\r\ntpEmis_B22=1\r\ntpAmb_B24=2\r\n"
                  "finNFe_B25=1\r\nindFinal_B25a=0\r\nindPres_B25b=1\r\nprocEmi_B26=0\r\nverProc_B27=1.0\r\n"
                  "CNPJ_C02=12345678000195\r\nxNome_C03=EMPRESA TESTE LTDA\r\nxLgr_C06=RUA A\r\nnro_C07=10" +
                  EnderecoTX2("C") + "IE_C17=111111111111\r\nCRT_C21=" + std::string(aSimples ? "1" : "3") +
                  "\r\nCNPJ_E02=11222333000181\r\nxNome_E04=CLIENTE & FILHOS LTDA\r\nxLgr_E06=AV B\r\n"
                  "nro_E07=20" + EnderecoTX2("E") + "indIEDest_E16a=1\r\nIE_E17=222222222222\r\n";
  long long vBC = 0, vICMS = 0, vBCST = 0, vST = 0;
  for (int i = 1; i <= aItens; ++i) {
    t += ItemTX2(i, aSimples, aVersao);
    const std::string cst = aSimples ? kCSOSNVenda[(i - 1) % 4] : kCSTVenda[(i - 1) % 5];
    if (cst == "00" || cst == "10" || cst == "20" || cst == "900") vBC += 10000, vICMS += 1800;
    if (cst == "10") vBCST += 14000, vST += 720;
  }
  const long long vProd = aItens * 10000LL;
  const std::string total = ValorTX2(vProd + vST);
  t += "vBC_W03=" + ValorTX2(vBC) + "\r\nvICMS_W04=" + ValorTX2(vICMS) +
       "\r\nvICMSDeson_W04a=0.00\r\nvFCP_W04h=0.00\r\nvBCST_W05=" + ValorTX2(vBCST) + "\r\nvST_W06=" +
       ValorTX2(vST) + "\r\nvFCPST_W06a=0.00\r\nvFCPSTRet_W06b=0.00\r\nvProd_W07=" + ValorTX2(vProd) +
       "\r\nvFrete_W08=0.00\r\nvSeg_W09=0.00\r\nvDesc_W10=0.00\r\nvII_W11=0.00\r\nvIPI_W12=0.00\r\n"
       "vIPIDevol_W12a=0.00\r\nvPIS_W13=" + ValorTX2(aItens * 165LL) + "\r\nvCOFINS_W14=" +
       ValorTX2(aItens * 760LL) + "\r\nvOutro_W15=0.00\r\nvNF_W16=" + total + "\r\n"
       "modFrete_X02=0\r\nCNPJ_X04=33444555000100\r\nxNome_X06=TRANSPORTES RAPIDOS\r\nUF_X10=SP\r\n"
       "INCLUIRPARTE=VOL\r\nqVol_X27=2\r\nesp_X28=CAIXA\r\npesoL_X31=10.000\r\nSALVARPARTE=VOL\r\n"
       "nFat_Y03=" + numero + "\r\nvOrig_Y04=" + total + "\r\nvLiq_Y06=" + total + "\r\n"
       "INCLUIRCOBRANCA\r\nnDup_Y08=001\r\ndVenc_Y09=2024-06-10\r\nvDup_Y10=" + total + "\r\nSALVARCOBRANCA\r\n"
       "INCLUIRPARTE=YA01\r\nINCLUIRPARTE=YA\r\ntPag_YA02=15\r\nvPag_YA03=" + total + "\r\nSALVARPARTE=YA\r\n"
       "SALVAR\r\n";
  return t;
}

// A sale of the normal regime as the authority's rules take it: its carrier's CNPJ with check digits that hold.
inline std::string NFeTX2Regras(int aNumero, int aItens, const std::string& aVersao) {
  return rtl::StringReplace(NFeTX2(aNumero, aItens, false, aVersao), "CNPJ_X04=33444555000100",
                            "CNPJ_X04=33444555000181");
}

// The batch issued now on Brasília's clock instead of on its fixed date: an authority refuses an NF-e
// issued long ago.
inline std::string EmitidoAgora(const std::string& aLote) {
  const std::string agora = AgoraEmBrasilia();
  return rtl::StringReplace(rtl::StringReplace(aLote, "2024-05-10T10:00:00-03:00", agora), "dEmi_B09=2024-05-10",
                            "dEmi_B09=" + agora.substr(0, 10));
}

}  // namespace krv::test
