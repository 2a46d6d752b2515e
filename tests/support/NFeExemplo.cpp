/*
 * Builds the NF-e as one string, from the inside out. The emission time, numeric code and access
 * key come first because later groups repeat them; the items follow and add up the totals in whole
 * cents; the last step wraps everything in the issuer, recipient, totals and payment groups. With
 * DhEmi given, the same options give the same document.
 */
#include "support/NFeExemplo.h"

#include <cstdint>

#include "common/krvNFeUtils.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"

namespace krv::test {

namespace {

// Cents as the layout writes money: "1234.56".
std::string Valor(std::int64_t aCentavos) {
  // Expects a non-negative amount. The remainder is padded to two digits, so 5 cents becomes
  // "0.05" and not "0.5".
  return rtl::Format("%d.%.2d", {static_cast<long long>(aCentavos / 100), static_cast<long long>(aCentavos % 100)});
}

// The rate is in hundredths of a percent, so 1800 means 18%. Adding 5000 before the division
// rounds half a cent up: 2174 cents at 165 gives 358710, plus 5000, divided by 10000, which is 36
// cents.
std::int64_t Percentual(std::int64_t aBase, int aCentesimosDePorcento) {
  return (aBase * aCentesimosDePorcento + 5000) / 10000;
}

// The value is written as it stands, without escaping, so it must not hold characters such as & or
// <.
std::string Tag(const std::string& aNome, const std::string& aValor) { return "<" + aNome + ">" + aValor + "</" + aNome + ">"; }

}  // namespace

std::string AgoraEmBrasilia() {
  const rtl::TDateTime agora = rtl::Now();
  // TDateTime counts days, hence the division by 1440 minutes. On a machine at UTC+1 the offset is
  // 60, so 240 minutes come off and 14:00 becomes 10:00. The 180 and the "-03:00" suffix below
  // belong together.
  const rtl::TDateTime brasilia = agora - (rtl::LocalUtcOffsetMinutes(agora) + 180) / 1440.0;
  return rtl::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", brasilia) + "-03:00";
}

std::string NFeExemplo(const TNFeExemploOpcoes& o) {
  const std::string emissao = o.DhEmi.empty() ? AgoraEmBrasilia() : o.DhEmi;
  // The derived code depends on the number alone, which keeps the key repeatable: number 1 gives
  // 7919 + 13 = 7932, written "00007932". The modulo holds it to eight digits.
  const std::string cNF = o.CNF.empty() ? rtl::Format("%.8d", {(o.Numero * 7919 + 13) % 100000000}) : o.CNF;
  // The key repeats the state, issuer, model, series, number, emission type and code that the
  // document states in its own elements. A change to one of them here must be made in ide or emit
  // too.
  const std::string chave = MontarChaveNFe(emissao, o.CUF, o.CNPJEmitente, "55", "1", std::to_string(o.Numero),
                                           o.TpEmis, cNF, "");

  std::string det;
  // The totals add up the already rounded item values. Taxing the grand total instead could differ
  // by some cents from the sum of the items.
  std::int64_t vProd = 0, vICMS = 0, vPIS = 0, vCOFINS = 0;
  for (int i = 1; i <= o.Itens; ++i) {
    // Quantities run from 2 to 9, then 1, and repeat. Item 1 is 2 units at 1087 cents, 2174 in
    // total, with 391 of ICMS, 36 of PIS and 165 of COFINS. With no items the loop is skipped and
    // the totals stay zero.
    const std::int64_t quantidade = 1 + i % 9;
    const std::int64_t unitario = 1050 + 37 * i;  // cents
    const std::int64_t total = quantidade * unitario;
    const std::int64_t icms = Percentual(total, 1800), pis = Percentual(total, 165), cofins = Percentual(total, 760);
    vProd += total, vICMS += icms, vPIS += pis, vCOFINS += cofins;
    det += "<det nItem=\"" + std::to_string(i) + "\"><prod>" + Tag("cProd", rtl::Format("PRD%.5d", {i})) +
           Tag("cEAN", "SEM GTIN") + Tag("xProd", rtl::Format("PRODUTO DE TESTE NUMERO %d COM DESCRICAO LONGA", {i})) +
           Tag("NCM", "22030000") + Tag("CFOP", "5102") + Tag("uCom", "UN") +
           Tag("qCom", rtl::Format("%d.0000", {static_cast<long long>(quantidade)})) +
           Tag("vUnCom", Valor(unitario) + "00") + Tag("vProd", Valor(total)) + Tag("cEANTrib", "SEM GTIN") +
           Tag("uTrib", "UN") + Tag("qTrib", rtl::Format("%d.0000", {static_cast<long long>(quantidade)})) +
           Tag("vUnTrib", Valor(unitario) + "00") + Tag("indTot", "1") + "</prod><imposto>" +
           "<ICMS><ICMS00>" + Tag("orig", "0") + Tag("CST", "00") + Tag("modBC", "3") + Tag("vBC", Valor(total)) +
           Tag("pICMS", "18.0000") + Tag("vICMS", Valor(icms)) + "</ICMS00></ICMS>" +
           "<PIS><PISAliq>" + Tag("CST", "01") + Tag("vBC", Valor(total)) + Tag("pPIS", "1.6500") +
           Tag("vPIS", Valor(pis)) + "</PISAliq></PIS>" +
           "<COFINS><COFINSAliq>" + Tag("CST", "01") + Tag("vBC", Valor(total)) + Tag("pCOFINS", "7.6000") +
           Tag("vCOFINS", Valor(cofins)) + "</COFINSAliq></COFINS></imposto></det>";
  }

  // The schema fixes the order of the elements, so new ones must go in their proper place. cDV is
  // the check digit, the last of the key's 44 digits, at index 43.
  std::string ide = Tag("cUF", o.CUF) + Tag("cNF", cNF) + Tag("natOp", "VENDA DE MERCADORIA") + Tag("mod", "55") +
                    Tag("serie", "1") + Tag("nNF", std::to_string(o.Numero)) + Tag("dhEmi", emissao) +
                    Tag("dhSaiEnt", emissao) + Tag("tpNF", "1") + Tag("idDest", "1") + Tag("cMunFG", "3550308") +
                    Tag("tpImp", "1") + Tag("tpEmis", o.TpEmis) + Tag("cDV", chave.substr(43)) + Tag("tpAmb", "2") +
                    Tag("finNFe", "1") + Tag("indFinal", "0") + Tag("indPres", "1") + Tag("procEmi", "0") +
                    Tag("verProc", "quelbix 14.1");
  // The justification decides this, not TpEmis: an emission type set without one adds neither
  // element. The contingency start is taken to be the emission time.
  if (!o.Justificativa.empty()) ide += Tag("dhCont", emissao) + Tag("xJust", o.Justificativa);

  const std::string endereco = Tag("xLgr", "RUA DAS EMPRESAS") + Tag("nro", "100") + Tag("xBairro", "CENTRO") +
                               Tag("cMun", "3550308") + Tag("xMun", "SAO PAULO") + Tag("UF", "SP") +
                               Tag("CEP", "01001000") + Tag("cPais", "1058") + Tag("xPais", "BRASIL") +
                               Tag("fone", "1133334444");
  // A recipient of exactly 11 characters is written as a CPF, anything else as a CNPJ. vNF and
  // vPag equal the product total only because freight, insurance, discount and the other extras
  // are written as zero; giving one of them a value means recalculating both.
  std::string nfe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + chave +
                    "\" versao=\"4.00\"><ide>" + ide + "</ide><emit>" + Tag("CNPJ", o.CNPJEmitente) +
                    Tag("xNome", "EMPRESA TESTE LTDA") + Tag("xFant", "EMPRESA TESTE") + "<enderEmit>" + endereco +
                    "</enderEmit>" + Tag("IE", "110042490114") + Tag("CRT", "3") + "</emit><dest>" +
                    Tag(o.Destinatario.size() == 11 ? "CPF" : "CNPJ", o.Destinatario) +
                    Tag("xNome", "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL") + "<enderDest>" +
                    endereco + "</enderDest>" + Tag("indIEDest", "9") + Tag("email", "destinatario@exemplo.com.br") +
                    "</dest>" + det + "<total><ICMSTot>" + Tag("vBC", Valor(vProd)) + Tag("vICMS", Valor(vICMS)) +
                    Tag("vICMSDeson", "0.00") + Tag("vFCP", "0.00") + Tag("vBCST", "0.00") + Tag("vST", "0.00") +
                    Tag("vFCPST", "0.00") + Tag("vFCPSTRet", "0.00") + Tag("vProd", Valor(vProd)) +
                    Tag("vFrete", "0.00") + Tag("vSeg", "0.00") + Tag("vDesc", "0.00") + Tag("vII", "0.00") +
                    Tag("vIPI", "0.00") + Tag("vIPIDevol", "0.00") + Tag("vPIS", Valor(vPIS)) +
                    Tag("vCOFINS", Valor(vCOFINS)) + Tag("vOutro", "0.00") + Tag("vNF", Valor(vProd)) +
                    "</ICMSTot></total><transp>" + Tag("modFrete", "9") + "</transp><pag><detPag>" +
                    Tag("tPag", "01") + Tag("vPag", Valor(vProd)) + "</detPag></pag><infAdic>" +
                    Tag("infCpl", "DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL") + "</infAdic>";
  // This block follows infAdic in the schema's order, so it is added before infNFe is closed.
  if (o.RespTecnico)
    nfe += "<infRespTec>" + Tag("CNPJ", "11222333000181") + Tag("xContato", "SUPORTE TECNICO") +
           Tag("email", "suporte@exemplo.com.br") + Tag("fone", "1140028922") + "</infRespTec>";
  return nfe + "</infNFe></NFe>";
}

}  // namespace krv::test
