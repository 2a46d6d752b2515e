// Manual 5.0a's rules on the products: each item's CFOP against the kind of operation and the purpose
// of the invoice, the NCM, discounts, the import declarations (part DI with its additions) and the export
// groups (DETEXPORT with its indirect exports).
#include <iterator>

#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// The CFOPs of returns and of what returns goods: purpose 4 must use one, no other purpose but 2 may.
constexpr std::string_view kCFOPsDevolucao[] = {
    "1201", "1202", "1203", "1204", "1208", "1209", "1410", "1411", "1503", "1504", "1505", "1506", "1553", "1660",
    "1661", "1662", "1918", "1919", "2201", "2202", "2203", "2204", "2208", "2209", "2410", "2411", "2503", "2504",
    "2505", "2506", "2553", "2660", "2661", "2662", "2918", "2919", "3201", "3202", "3211", "3503", "3553", "5201",
    "5202", "5208", "5209", "5210", "5410", "5411", "5412", "5413", "5503", "5553", "5555", "5556", "5660", "5661",
    "5662", "5918", "5919", "5921", "6201", "6202", "6208", "6209", "6210", "6410", "6411", "6412", "6413", "6503",
    "6553", "6555", "6556", "6660", "6661", "6662", "6918", "6919", "6921", "7201", "7202", "7210", "7211", "7553",
    "7556"};
// GI08.12 and GI08.13 read this list in opposite directions, so a code added here is at once
// allowed for returns and barred from ordinary invoices. The count must change with it.
static_assert(std::size(kCFOPsDevolucao) == 85);

// A blank idDest equals none of the values asked for, so the rules that negate this treat it as a
// wrong destination.
bool Destino(const TkrvNFeRegra& r, std::string_view aIdDest) { return r.ValorParte("B", "idDest_B11a") == aIdDest; }

// An item rule over each record of a part of the item (import declarations, export groups).
TTesteRegra PorRegistro(const char* aParte, std::function<bool(const TkrvNFeRegra&, TXmlDataSetNFe&)> aFalha) {
  // The returned test owns aFalha, moved into it, but keeps only the pointer aParte, which must
  // therefore be a literal or live as long as the table.
  return PorItem([aParte, aFalha = std::move(aFalha)](const TkrvNFeRegra& r) {
    TXmlDataSetNFe& parte = r.Parte(aParte);
    // The walk moves the part's own cursor and leaves it on the failing record, or at the end if
    // none fails. A part without records passes. aFalha may read the record but must not move the
    // cursor, or records would be skipped.
    for (parte.First(); !parte.Eof(); parte.Next())
      if (aFalha(r, parte)) return true;
    return false;
  });
}

// Reads the record under the cursor, so the caller has to position the set first.
std::string Campo(TXmlDataSetNFe& aParte, std::string_view aNome) { return aParte.FieldByName(aNome).AsString(); }

// Shared by GI23.d and GI23.e: intermediation types 2 and 3 make the field mandatory. Type 2 with
// a blank field fails, while type 1 or a blank type asks for nothing.
bool IntermedioSem(TXmlDataSetNFe& di, const char* aCampo) {
  return Campo(di, aCampo).empty() && Em(Campo(di, "tpIntermedio_I23c"), {"2", "3"});
}

// The first imported product without the tax group decides: some import CFOPs need none.
TTesteRegra ImportacaoSemGrupo(const char* aGrupo, std::initializer_list<std::string_view> aDispensados) {
  // The array behind an initializer_list dies with the call that builds the row, while the test
  // runs later, so the codes are copied into a vector that the test can own.
  const std::vector<std::string_view> dispensados(aDispensados);
  return [aGrupo, dispensados](TkrvNFeRegra& r) {
    // The verdict travels in this variable because the result of AlgumProduto would only tell that
    // a deciding product was found, not whether it is at fault.
    bool falha = false;
    AlgumProduto(r, [&](TXmlDataSetNFe& p) {
      const std::string cfop = Campo(p, "CFOP_I08");
      // Products that are not imports, or that have the group, decide nothing and the search goes
      // on.
      if (!cfop.starts_with('3') || r.GrupoPreenchido(aGrupo)) return false;
      // For IPI, a first such product with 3949 is dispensed and settles the invoice as passing;
      // with 3102 it is rejected.
      falha = !Em(cfop, dispensados);
      return true;
    });
    return falha;
  };
}

// More than five years of 365.25 days between the dates, or a date after today.
bool DesembaracoInvalido(const TkrvNFeRegra& r, TXmlDataSetNFe& di) {
  const std::string data = Campo(di, "dDesemb_I23");
  // A declaration without the date is not judged here.
  if (data.empty()) return false;
  const rtl::TDateTime desembaraco = TextoParaData(data, r.DiretorioLogErro());
  // A TDateTime counts days, with the time of day as its fraction. Dropping the fraction puts
  // today at midnight, so a clearance dated today is not in the future and the differences are
  // whole days.
  const rtl::TDateTime hoje = static_cast<long long>(AgoraRegras());
  // Subtracts the earlier date from the later, so the span is never negative.
  const long double dias = desembaraco > hoje ? desembaraco - hoje : hoje - desembaraco;
  // The quotient loses its fraction before the comparison: 2191 days give 5.99, cut to 5, and
  // pass, while 2192 days give 6 and fail.
  return desembaraco > hoje || static_cast<long long>(dias / 365.25L) > 5;
}

}  // namespace

// The rows differ in how far a test walks: PorItem gives it one item, PorRegistro each record of a
// part of that item, and AlgumProduto goes over the products from a test that receives the whole
// invoice.
std::vector<TRegraCatalogo> Regras5aProdutos() {
  return {
      {"GI08.5", "TkrvNFeGI08_5_NT005_2013", "733", "CFOP_I08", tr50a, "Rejeição: CFOP de operação interna e idDest <> 1",
       PorItem([](const TkrvNFeRegra& r) {
         // The digits in the second argument are alternatives, not a prefix: "15" accepts CFOPs
         // that begin with 1 or with 5. The rule applies only when both states match, so 5102
         // between two different states passes here.
         return ComecaCom(CFOPItem(r), "15") && !Destino(r, "1") && r.Valor("UF_E12") == r.Valor("UF_C12");
       })},
      {"GI08.8", "TkrvNFeGI08_8_NT005_2013", "526", "CFOP_I08", tr50a,
       "Rejeição: CFOP de Exportação e não informado Local de Embarque", PorItem([](const TkrvNFeRegra& r) {
         // Both the state and the place of departure are needed; lacking either one is enough to
         // fail.
         return CFOPItem(r).starts_with('7') && (r.Valor("UFSaidaPais_ZA02").empty() || r.Valor("xLocExporta_ZA03").empty());
       })},
      // Exports pass whatever the destination; an import outside a foreign operation only for fuel
      // consumed abroad.
      {"GI08.9", "TkrvNFeGI08_9", "731", "CFOP_I08", tr50a, "Rejeição: CFOP de operação com Exterior e idDest <> 3",
       PorItem([](const TkrvNFeRegra& r) {
         TXmlDataSetNFe& produto = r.Parte("I");
         // Rewinds first, because the next test looks at the first product and the loop then
         // starts from that same record.
         produto.First();
         // The first product alone decides whether the invoice is looked at: its CFOP must begin
         // with 3 or 7 and the destination must not be 3.
         if (!ComecaCom(Campo(produto, "CFOP_I08"), "37") || Destino(r, "3")) return false;
         // With destination 1, a product under 3102 fails unless UFCons_LA06 is EX, and one under
         // 7102 passes.
         for (; !produto.Eof(); produto.Next())
           if (r.Valor("UFCons_LA06") != "EX" && !Campo(produto, "CFOP_I08").starts_with('7')) return true;
         return false;
       })},
      {"GI08.10", "TkrvNFeGI08_10", "732", "CFOP_I08", tr50a, "Rejeição: CFOP de operação interestadual e idDest <> 2",
       PorItem([](const TkrvNFeRegra& r) { return ComecaCom(CFOPItem(r), "26") && !Destino(r, "2"); })},
      {"GI08.12", "TkrvNFeGI08_12", "327", "CFOP_I08", tr50a,
       "Rejeição: CFOP inválido para Nota Fiscal com finalidade de devolução", PorItem([](const TkrvNFeRegra& r) {
         const std::string cfop = CFOPItem(r);
         // Purposes other than 4 leave here; GI08.13 covers the reverse case for them.
         if (r.Valor("finNFe_B25") != "4" || Em(cfop, kCFOPsDevolucao)) return false;
         // A return from a recipient with indIEDest 9 may also use 1949 or 2949, which are not in
         // the list.
         return !(r.Valor("indIEDest_E16a") == "9" && Em(cfop, {"1949", "2949"}));
       })},
      {"GI08.13", "TkrvNFeGI08_13", "328", "CFOP_I08", tr50a,
       "Rejeição: CFOP de devolução de mercadoria para NF-e que não tem finalidade de devolução de mercadoria",
       PorItem([](const TkrvNFeRegra& r) {
         // CFOP 5202 fails with purpose 1 and passes with purpose 2.
         return !Em(r.Valor("finNFe_B25"), {"4", "2"}) && Em(CFOPItem(r), kCFOPsDevolucao);
       })},
      {"GI17.10", "TkrvNFeGI17_10", "483", "vDesc_I17", tr50a, "Rejeição: Valor do desconto maior que valor do produto",
       PorItem([](const TkrvNFeRegra& r) {
         // A discount equal to the product's value passes; only a greater one fails.
         const std::string desconto = r.ValorParte("I", "vDesc_I17");
         return !desconto.empty() && StrToValor(r.ValorParte("I", "vProd_I11")) < StrToValor(desconto);
       })},
      {"GI23.10", "TkrvNFeGI23_10", "376", "dDesemb_I23", tr50a, "Rejeição: Data do Desembaraço Aduaneiro inválida",
       PorRegistro("DI", DesembaracoInvalido)},
      {"GI08.20", "TkrvNFeGI08_120_NT005_2013", "597", "", tr50a, "Rejeição: CFPO de importação e não informado dados de IPI",
       ImportacaoSemGrupo("O", {"3202", "3211", "3503", "3553", "3949"})},
      {"GI08.30", "TkrvNFeGI08_130_NT005_2013", "599", "", tr50a, "Rejeição: CFOP de Importação e não informado dados de II",
       ImportacaoSemGrupo("P", {"3202", "3211", "3503", "3553"})},
      {"GI23.b", "TkrvNFeGI23_b", "330", "vAFRMM_I23b", tr50a,
       "Rejeição: Informar o Valor da AFRMM na importação por via marítima",
       PorRegistro("DI", [](const TkrvNFeRegra&, TXmlDataSetNFe& di) {
         // Only a blank value fails, so a sea shipment that owes nothing passes with an explicit
         // zero.
         return Campo(di, "tpViaTransp_I23a") == "1" && Campo(di, "vAFRMM_I23b").empty();
       })},
      {"GI23.d", "TkrvNFeGI23_d", "331", "CNPJ_I23d", tr50a,
       "Rejeição: Informar o CNPJ do adquirente ou do encomendante nesta forma de importação",
       PorRegistro("DI", [](const TkrvNFeRegra&, TXmlDataSetNFe& di) { return IntermedioSem(di, "CNPJ_I23d"); })},
      {"GI23d.1", "TkrvNFeGI23d_1", "332", "CNPJ_I23d", tr50a,
       "Rejeição: CNPJ do adquirente ou do encomendante da importação inválido",
       PorRegistro("DI", [](const TkrvNFeRegra&, TXmlDataSetNFe& di) {
         // A blank number passes, since GI23.d already reports it where it is mandatory and one
         // lapse should not bring two rejections.
         const std::string cnpj = Campo(di, "CNPJ_I23d");
         return !cnpj.empty() && !TkrvTarnUtils::ValidateCNPJ(cnpj);
       })},
      {"GI23.e", "TkrvNFeGI23_e", "333", "UFTerceiro_I23e", tr50a,
       "Rejeição: Informar a UF do adquirente ou do encomendante nesta forma de importação",
       PorRegistro("DI", [](const TkrvNFeRegra&, TXmlDataSetNFe& di) { return IntermedioSem(di, "UFTerceiro_I23e"); })},
      {"GI29.a", "TkrvNFeGI29_a", "334", "nDraw_I29a", tr50a,
       "Rejeição: Número do processo de drawback não informado na importação", PorItem([](const TkrvNFeRegra& r) {
         // Counterpart of GI51 for imports: only these two CFOPs require the drawback number.
         return r.Valor("nDraw_I29a").empty() && Em(CFOPItem(r), {"3127", "3211"});
       })},
      // The export group (its drawback or an indirect export) belongs to exports (7) and to the returns of
      // exports (3503). Each item holds a record of the part, empty when the item has no such group.
      {"GI50", "TkrvNFeGI50", "336", "detExport_I50", tr50a,
       "Rejeição: Informado o grupo de exportação no item para CFOP que não é de exportação",
       PorItem([](const TkrvNFeRegra& r) {
         return (r.GrupoPreenchido("DETEXPORT") || r.GrupoPreenchido("EXPORTIND")) && !ComecaCom(CFOPItem(r), "37");
       })},
      {"GI51", "TkrvNFeGI51", "338", "nDraw_I51", tr50a,
       "Rejeição: Número do processo de drawback não informado na exportação", PorItem([](const TkrvNFeRegra& r) {
         return r.Valor("nDraw_I51").empty() && Em(CFOPItem(r), {"7127", "7211"});
       })},
      {"GI54", "TkrvNFeGI54", "342", "chNFe_I54", tr50a,
       "Rejeição: Chave de Acesso informada na Exportação Indireta com DV inválido",
       PorRegistro("EXPORTIND", [](const TkrvNFeRegra& r, TXmlDataSetNFe& e) {
         // A blank key passes; the check itself depends on the manual's version, so that is passed
         // along.
         const std::string chave = Campo(e, "chNFe_I54");
         return !chave.empty() && !ChaveNFeValida(chave, r.VersaoManual(), r.DiretorioLogErro());
       })},
      {"GI54.1", "TkrvNFeGI54_1", "343", "chNFe_I54", tr50a,
       "Rejeição: Modelo da NF-e informada na Exportação Indireta diferente de 55",
       PorRegistro("EXPORTIND", [](const TkrvNFeRegra&, TXmlDataSetNFe& e) {
         // The model takes the 21st and 22nd characters of an access key, after the state (2),
         // year and month (4) and tax number (14), hence offset 20.
         const std::string chave = Campo(e, "chNFe_I54");
         // The length is tested first because substr throws when it starts past the end of the
         // text. A key too short to hold the model is rejected.
         return !chave.empty() && (chave.size() < 22 || chave.substr(20, 2) != "55");
       })},
      {"GI05.10", "TkrvNFeGI05_10", "777", "NCM_I05", tr50a, "Rejeição: Obrigatória a informação do NCM completo",
       [](TkrvNFeRegra& r) {
         return AlgumProduto(r, [](TXmlDataSetNFe& p) {
           // A lone "00" is accepted in place of a full code. Anything else needs eight
           // characters, so "2710" and a blank both fail.
           const std::string ncm = Campo(p, "NCM_I05");
           return ncm != "00" && ncm.size() != 8;
         });
       }},
      {"I08.190", "TkrvNFeI08_190_NT015_002", "701", "CFOP_I08", tr50a,
       "Rejeição: Não informado nota fiscal referenciada (CFOP de Exportação Indireta)", [](TkrvNFeRegra& r) {
         // The product supplies the CFOP, but the referenced key belongs to the invoice, which is
         // why the inner test also needs r. Holding it by reference is enough, as the test is used
         // only within this call.
         return AlgumProduto(r, [&](TXmlDataSetNFe& p) {
           return Em(Campo(p, "CFOP_I08"), {"3503", "7501"}) && r.ValorParte("NREF", "refNFe_BA02").empty();
         });
       }},
  };
}

}  // namespace krv
