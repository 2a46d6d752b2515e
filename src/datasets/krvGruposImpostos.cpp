// The item tax writers other than ICMS and the tables of the packages that change them.
#include "datasets/krvGruposImpostos.h"

#include <algorithm>

#include "datasets/krvNFeCustomDataSet.h"

namespace krv {

namespace {

using TNome = std::string_view;

// ---- IPI ----
constexpr TNome kIPICabeca_005[] = {"clEnq_O02", "CNPJProd_O03", "cSelo_O04", "qSelo_O05", "cEnq_O06"};
constexpr TNome kIPICabeca_009[] = {"CNPJProd_O03", "cSelo_O04", "qSelo_O05", "cEnq_O06"};
// Lista writes in list order, so this is the order of the elements: the quantity pair stands
// before pIPI.
constexpr TNome kIPITrib_005[] = {"CST_O09", "vBC_O10", "qUnid_O11", "vUnid_O12", "pIPI_O13", "vIPI_O14"};
// The same six fields as kIPITrib_005, but pIPI comes before the quantity pair.
constexpr TNome kIPITrib_006[] = {"CST_O09", "vBC_O10", "pIPI_O13", "qUnid_O11", "vUnid_O12", "vIPI_O14"};
constexpr TNome kIPITributado[] = {"00", "49", "50", "99"};
// A code sits in one of these two lists or in neither; in neither, EscreverIPI writes no IPI
// element at all.
constexpr TNome kIPINaoTributado[] = {"01", "02", "03", "04", "05", "51", "52", "53", "54", "55"};

// ---- PIS and COFINS ----
constexpr TNome kAliq[] = {"01", "02"};
constexpr TNome kQtde[] = {"03"};
constexpr TNome kNT[] = {"04", "05", "06", "07", "08", "09"};
// Has no 05: under this table a CST 05 matches no list, and since Sempre stays true an empty PIS
// or COFINS element is written. kContribuicao_006g takes 05 back in through kNT.
constexpr TNome kNT_005f[] = {"04", "06", "07", "08", "09"};
constexpr TNome kOutr[] = {"99"};
constexpr TNome kOutr_005f[] = {"49", "50", "51", "52", "53", "54", "55", "56", "60", "61", "62", "63",
                                "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};
constexpr TEspecContribuicao kContribuicao_base{.Aliq = kAliq, .Qtde = kQtde, .NT = kNT, .Outr = kOutr};
constexpr TEspecContribuicao kContribuicao_005f{.Aliq = kAliq, .Qtde = kQtde, .NT = kNT_005f, .Outr = kOutr_005f};
constexpr TEspecContribuicao kContribuicao_006g{.Aliq = kAliq, .Qtde = kQtde, .NT = kNT, .Outr = kOutr_005f};
// Sempre = false is the one difference from kContribuicao_006g: a code in no list, such as an
// empty one, now writes nothing instead of an empty element.
constexpr TEspecContribuicao kContribuicao_008a{
    .Aliq = kAliq, .Qtde = kQtde, .NT = kNT, .Outr = kOutr_005f, .Sempre = false};

// The templates of each variant, the same in every package.
struct TModelosContribuicao {
  TNome Aliq, Qtde, NT, Outr;
};
// A placeholder names a part letter and a field, as in @q(CST_Q06). The field order in these texts
// is the XML order for every package, since no table can change it.
constexpr TModelosContribuicao kModelosPIS{
    "<PISAliq>@q(CST_Q06)@q(VBC_Q07)@q(PPIS_Q08)@q(VPIS_Q09)</PISAliq>",
    "<PISQtde>@q(CST_Q06)@q(QBCPROD_Q10)@q(VALIQPROD_Q11)@q(VPIS_Q09)</PISQtde>", "<PISNT>@q(CST_Q06)</PISNT>",
    "<PISOutr>@q(CST_Q06)@q(VBC_Q07)@q(PPIS_Q08)@q(QBCPROD_Q10)@q(VALIQPROD_Q11)@q(VPIS_Q09)</PISOutr>"};
constexpr TModelosContribuicao kModelosCOFINS{
    "<COFINSAliq>@s(CST_S06)@s(VBC_S07)@s(PCOFINS_S08)@s(VCOFINS_S11)</COFINSAliq>",
    "<COFINSQtde>@s(CST_S06)@s(QBCPROD_S09)@s(VALIQPROD_S10)@s(VCOFINS_S11)</COFINSQtde>",
    "<COFINSNT>@s(CST_S06)</COFINSNT>",
    "<COFINSOutr>@s(CST_S06)@s(VBC_S07)@s(PCOFINS_S08)@s(QBCPROD_S09)@s(VALIQPROD_S10)@s(VCOFINS_S11)</COFINSOutr>"};

// ---- Substitution groups from pl_009g, interstate destination from pl_008g ----
constexpr TNome kPISST_009g[] = {"vBC_R02", "pPIS_R03", "qBCProd_R04", "vAliqProd_R05", "vPIS_R06", "indSomaPISST_R07"};
constexpr TNome kCOFINSST_009g[] = {"vBC_T02",       "pCOFINS_T03", "qBCProd_T04",
                                    "vAliqProd_T05", "vCOFINS_T06", "indSomaCOFINSST_T07"};
constexpr TNome kUFDest_008g[] = {"vBCUFDest_NA03",      "pFCPUFDest_NA05", "pICMSUFDest_NA07", "pICMSInter_NA09",
                                  "pICMSInterPart_NA11", "vFCPUFDest_NA13", "vICMSUFDest_NA15", "vICMSUFRemet_NA17"};
constexpr TNome kUFDest_009[] = {"vBCUFDest_NA03",   "vBCFCPUFDest_NA04", "pFCPUFDest_NA05",
                                 "pICMSUFDest_NA07", "pICMSInter_NA09",   "pICMSInterPart_NA11",
                                 "vFCPUFDest_NA13",  "vICMSUFDest_NA15",  "vICMSUFRemet_NA17"};

// Compares whole strings, so a code needs its leading zero: "1" does not match "01".
bool Em(TCampos aCodigos, TNome aCodigo) {
  return std::find(aCodigos.begin(), aCodigos.end(), aCodigo) != aCodigos.end();
}

// Each package's table is the previous one of its line with its changes.
constexpr TEspecImpostos kBase{.IPICabeca = kIPICabeca_005, .IPITrib = kIPITrib_005, .Contribuicao = &kContribuicao_base};
constexpr TEspecImpostos k005f = [] {
  TEspecImpostos e = kBase;
  e.Contribuicao = &kContribuicao_005f;
  return e;
}();
// Starts again from kBase, not from k005f, so the contribution codes of pl_005f do not carry over;
// k006g brings in its own.
constexpr TEspecImpostos k006e = [] {
  TEspecImpostos e = kBase;
  e.IPITrib = kIPITrib_006;
  return e;
}();
constexpr TEspecImpostos k006g = [] {
  TEspecImpostos e = k006e;
  e.Contribuicao = &kContribuicao_006g;
  return e;
}();
constexpr TEspecImpostos k008a = [] {
  TEspecImpostos e = k006g;
  e.Contribuicao = &kContribuicao_008a;
  return e;
}();
constexpr TEspecImpostos k008g = [] {
  TEspecImpostos e = k008a;
  e.ICMSUFDest = kUFDest_008g;
  return e;
}();
constexpr TEspecImpostos k009 = [] {
  TEspecImpostos e = k008g;
  e.IPICabeca = kIPICabeca_009, e.ICMSUFDest = kUFDest_009;
  return e;
}();
constexpr TEspecImpostos k009g = [] {
  TEspecImpostos e = k009;
  e.PISST = kPISST_009g, e.COFINSST = kCOFINSST_009g;
  return e;
}();

}  // namespace

// The header declares these extern, which gives the const objects external linkage, so
// TComImpostos can take them by reference as template arguments.
const TEspecImpostos kImpostos_base = kBase, kImpostos_pl005f = k005f, kImpostos_pl006e = k006e,
                     kImpostos_pl006g = k006g, kImpostos_pl008a = k008a, kImpostos_pl008g = k008g,
                     kImpostos_pl009 = k009, kImpostos_pl009g = k009g;

// The CST picks IPITrib, with its values, or IPINT, with the CST alone: 50 gives IPITrib, 53 gives
// IPINT. Another or an empty CST returns before the head is written, so head fields alone make no
// IPI.
std::string TkrvNFeCustomDataSet::EscreverIPI(const TEspecImpostos& aEspec) {
  TXmlDataSetNFe& ipi = Parte('O');
  const std::string cst = ipi.FieldByName("CST_O09").AsString();
  std::string variante;
  if (Em(kIPITributado, cst))
    variante = Envolver("IPITrib", Lista(ipi, aEspec.IPITrib));
  else if (Em(kIPINaoTributado, cst))
    variante = Envolver("IPINT", CampoPorNome(ipi, "CST_O09"));
  else
    return {};
  return Envolver("IPI", Lista(ipi, aEspec.IPICabeca) + variante);
}

namespace {

// The template of the code's variant; empty when the code selects none.
TNome ModeloContribuicao(const TEspecContribuicao& aEspec, const TModelosContribuicao& aModelos,
                         const std::string& aCST) {
  // The lists are tried in this order and the first hit wins. They do not overlap in the tables
  // above, so the order would matter only if a code were put into two of them.
  if (Em(aEspec.Aliq, aCST)) return aModelos.Aliq;
  if (Em(aEspec.Qtde, aCST)) return aModelos.Qtde;
  if (Em(aEspec.NT, aCST)) return aModelos.NT;
  if (Em(aEspec.Outr, aCST)) return aModelos.Outr;
  return {};
}

}  // namespace

std::string TkrvNFeCustomDataSet::EscreverPIS(const TEspecImpostos& aEspec) {
  const TEspecContribuicao& contribuicao = *aEspec.Contribuicao;
  const std::string texto =
      Modelo(ModeloContribuicao(contribuicao, kModelosPIS, Parte('Q').FieldByName("CST_Q06").AsString()));
  // Envolver writes the element even around no text, SeNaoVazio drops it. CST 49 under the base
  // table selects no template and gives an empty PIS; under pl_005f it gives PISOutr.
  return (contribuicao.Sempre ? &Envolver : &SeNaoVazio)("PIS", texto);
}

std::string TkrvNFeCustomDataSet::EscreverCOFINS(const TEspecImpostos& aEspec) {
  const TEspecContribuicao& contribuicao = *aEspec.Contribuicao;
  const std::string texto =
      Modelo(ModeloContribuicao(contribuicao, kModelosCOFINS, Parte('S').FieldByName("CST_S06").AsString()));
  return (contribuicao.Sempre ? &Envolver : &SeNaoVazio)("COFINS", texto);
}

// An empty list means the whole part is written by ParteInteira, which gets no tag argument, so
// the tag is set on the data set first. With a list, the tag wraps just the listed fields and
// vanishes with them.
std::string TkrvNFeCustomDataSet::EscreverSubstituicao(char aParte, std::string_view aTag, TCampos aCampos) {
  TXmlDataSetNFe& parte = Parte(aParte);
  if (!aCampos.empty()) return SeNaoVazio(aTag, Lista(parte, aCampos));
  parte.SetTagXML(std::string(aTag));
  return ParteInteira(parte);
}

std::string TkrvNFeCustomDataSet::EscreverPISST(const TEspecImpostos& aEspec) {
  return EscreverSubstituicao('R', "PISST", aEspec.PISST);
}

std::string TkrvNFeCustomDataSet::EscreverCOFINSST(const TEspecImpostos& aEspec) {
  return EscreverSubstituicao('T', "COFINSST", aEspec.COFINSST);
}

std::string TkrvNFeCustomDataSet::EscreverICMSUFDest(const TEspecImpostos& aEspec) {
  // Returns before FindDataSet, so a package without the group does not look up part NA.
  if (aEspec.ICMSUFDest.empty()) return {};
  return SeNaoVazio("ICMSUFDest", Lista(FindDataSet("NA"), aEspec.ICMSUFDest));
}

void TkrvNFeCustomDataSet::ConvPartUA(std::string& aResult) {
  TXmlDataSetNFe& devolucao = FindDataSet("UA");
  aResult = SeNaoVazio("impostoDevol", CampoPorNome(devolucao, "pDevol_UA02") +
                                           SeNaoVazio("IPI", CampoPorNome(devolucao, "vIPIDevol_UA04")));
}

// The base table has no ICMSUFDest list, so this assigns an empty string and clears whatever the
// caller's shared buffer held.
void TkrvNFeCustomDataSet::convPartNA(std::string& aResult) { aResult = EscreverICMSUFDest(kImpostos_base); }

void TkrvNFeCustomDataSet::ConvPartM(std::string& aResult) { aResult = CampoPorNome(Parte('M'), "vTotTrib_M02"); }

}  // namespace krv
