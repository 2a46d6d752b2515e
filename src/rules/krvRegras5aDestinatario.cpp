// Manual 5.0a's rules on the recipient against the kind of operation (idDest_B11a: 1 internal, 2
// interstate, 3 with a foreign country), the recipient's state registration and the municipality of the
// delivery place. Where a rule asks whether some item does a thing, every item is looked at.
#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// An empty or unknown idDest_B11a matches none of 1, 2 and 3, so a rule that starts from one of
// them passes such an invoice.
bool Destino(const TkrvNFeRegra& r, std::string_view aIdDest) { return r.Valor("idDest_B11a") == aIdDest; }

// An interstate operation may name a foreign recipient only to deliver fuel to a foreign vessel or
// aircraft (CFOP 6667) in some item.
bool SemItem6667(const TkrvNFeRegra& r) {
  // One 6667 item is enough to release the whole invoice, since the callers ask this once and not
  // per item.
  return !AlgumProduto(r, [](TXmlDataSetNFe& p) { return p.FieldByName("CFOP_I08").AsString() == "6667"; });
}

// Some item's fuel is consumed in a state for which aAceita holds (the issuer's state given).
bool AlgumConsumo(const TkrvNFeRegra& r, bool (*aAceita)(const std::string& aUFCons, const std::string& aUFEmit)) {
  return r.AlgumItem([&] {
    // Items without a consumption state are skipped. Otherwise the "differs" test of GE12.2 would
    // take each of them for fuel consumed in another state and let the invoice pass.
    const std::string consumo = r.Valor("UFCons_LA06");
    return !consumo.empty() && aAceita(consumo, r.Valor("UF_C12"));
  });
}

bool MesmaUF(const TkrvNFeRegra& r) { return rtl::UpperCase(r.Valor("UF_E12")) == rtl::UpperCase(r.Valor("UF_C12")); }

bool EstrangeiroInformado(const TkrvNFeRegra& r) { return !r.Valor("idEstrangeiro_E03a").empty(); }

// Counts the records of part E instead of testing fields; GE01 and GE05 share it, so an invoice
// without that part fails both.
bool SemDestinatario(TkrvNFeRegra& r) { return r.Parte("E").RecordCount() == 0; }

}  // namespace

// Each entry gives the rule's name, class, code, reported field, table, message and test, in that
// order; a test that returns true rejects the invoice. Run order is not decided here but by the
// name tables that LinhasRegistro reads.
std::vector<TRegraCatalogo> Regras5aDestinatario() {
  return {
      {"GE10.2", "TkrvNFeGE10_2_NT005_2013", "509", "cMun_E10", tr50a,
       "Rejeição: Informado Código do Município Diferente de 9999999 para operação com exterior",
       [](TkrvNFeRegra& r) { return Destino(r, "3") && r.Valor("cMun_E10") != "9999999"; }},
      {"GE14", "TkrvNFeGE14_NT005_2013", "510", "cPais_E14", tr50a,
       "Rejeição: Operação com Exterior e Código País destinatário é 1058 (Brasil) ou não informado",
       [](TkrvNFeRegra& r) { return Destino(r, "3") && Em(r.Valor("cPais_E14"), {"1058", ""}); }},
      {"GE14.1", "TkrvNFeGE14_1_NT005_2013", "511", "cPais_E14", tr50a,
       "Rejeição: Não é de Operação com Exterior e Código País destinatário difere de 1058(Brasil)",
       [](TkrvNFeRegra& r) {
         // Operations abroad belong to GE14, and 1058 is the expected code everywhere else, so
         // both cases leave first.
         if (Destino(r, "3") || r.Valor("cPais_E14") == "1058") return false;
         // An internal sale to the holder of a foreign document may carry that person's country.
         if (Destino(r, "1") && EstrangeiroInformado(r)) return false;
         // With idDest 2 another country code is rejected unless some item has CFOP 6667; with
         // idDest 1 it is rejected outright, as the foreign-document case has already left above.
         return !Destino(r, "2") || SemItem6667(r);
       }},
      {"GE01", "TkrvNFeGE01", "719", "", tr50a, "Rejeição: NF-e sem a identificação do destinatário", SemDestinatario},
      {"GE03a", "TkrvNFeGE03a", "720", "idEstrangeiro_E03a", tr50a,
       "Rejeição: Na operação com Exterior deve ser informada tag idEstrangeiro",
       [](TkrvNFeRegra& r) { return Destino(r, "3") && !EstrangeiroInformado(r); }},
      {"GE03a.1", "TkrvNFeGE03a_1", "721", "idEstrangeiro_E03a", tr50a,
       "Rejeição: Operação interestadual deve informar CNPJ ou CPF",
       [](TkrvNFeRegra& r) { return Destino(r, "2") && EstrangeiroInformado(r) && SemItem6667(r); }},
      // The twin of GE03a.3: an internal operation with a foreign recipient must be in person (indPres 1).
      {"GE03a.2", "TkrvNFeGE03a_2", "722", "indPres_B25b", tr50a,
       "Rejeição: Operação interna com idEstrangeiro informado deve ser presencial",
       [](TkrvNFeRegra& r) { return Destino(r, "1") && EstrangeiroInformado(r) && r.Valor("indPres_B25b") != "1"; }},
      {"GE03a.3", "TkrvNFeGE03a_3", "723", "idEstrangeiro_E03a", tr50a,
       "Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final",
       [](TkrvNFeRegra& r) { return Destino(r, "1") && EstrangeiroInformado(r) && r.Valor("indFinal_B25a") != "1"; }},
      {"GE04", "TkrvNFeGE04", "724", "xNome_E04", tr50a, "Rejeição: NF-e sem o nome do destinatário",
       [](TkrvNFeRegra& r) { return r.Valor("xNome_E04").empty(); }},
      {"GE05", "TkrvNFeGE05", "726", "enderDest_E05", tr50a,
       "Rejeição: NF-e sem a informação de endereço do destinatário", SemDestinatario},
      {"GE12", "TkrvNFeGE12", "727", "UF_E12", tr50a, "Rejeição: Operação com Exterior e UF diferente de EX",
       [](TkrvNFeRegra& r) { return Destino(r, "3") && r.Valor("UF_E12") != "EX"; }},
      {"GE12.1", "TkrvNFeGE12_1", "771", "UF_C12", tr50a, "Rejeição: Operação Interestadual e UF de destino com EX",
       [](TkrvNFeRegra& r) { return Destino(r, "2") && r.Valor("UF_E12") == "EX" && SemItem6667(r); }},
      // A transfer to oneself, or fuel consumed in another state, may be interstate within one state.
      {"GE12.2", "TkrvNFeGE12_2", "772", "UF_C12", tr50a,
       "Rejeição: Operação Interestadual e UF de destino igual à UF do emitente",
       [](TkrvNFeRegra& r) {
         if (!Destino(r, "2") || !MesmaUF(r) || r.Valor("CNPJ_E02") == r.Valor("CNPJ_BA06")) return false;
         // Issuer and recipient both in SP with idDest 2: an item consumed in RJ makes
         // AlgumConsumo true and the invoice passes; with consumption in SP, or none given, it is
         // rejected.
         return !AlgumConsumo(r, [](const std::string& c, const std::string& e) { return c != e; });
       }},
      {"GE12.3", "TkrvNFeGE12_3", "773", "UF_C12", tr50a,
       "Rejeição: Operação Interna e UF de destino difere da UF do emitente",
       [](TkrvNFeRegra& r) {
         // Only operations marked as not for a final consumer are held to equal states: with
         // indFinal 1 a sale from SP to a buyer in MG may be internal.
         if (!Destino(r, "1") || r.Valor("indFinal_B25a") != "0" || MesmaUF(r)) return false;
         // The mirror of GE12.2: for an issuer in SP and a recipient in MG, fuel consumed in SP
         // keeps the operation internal, while consumption in MG does not.
         return !AlgumConsumo(r, [](const std::string& c, const std::string& e) { return c == e; });
       }},
      {"GE16.a", "TkrvNFeGE16a", "790", "indIEDest_E16a", tr50a,
       "Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS",
       [](TkrvNFeRegra& r) { return Destino(r, "3") && r.Valor("indIEDest_E16a") != "9"; }},
      {"GE17.1", "TkrvNFeGE17_1", "728", "IE_E17", tr50a, "Rejeição: NF-e sem informação da IE do destinatário",
       [](TkrvNFeRegra& r) { return r.Valor("indIEDest_E16a") == "1" && r.Valor("IE_E17").empty(); }},
      {"GE17.2", "TkrvNFeGE17_2", "791", "IE_E17", tr50a,
       "Rejeição: NF-e com indicação de destinatário isentode IE, com a informação da IE do destinatário",
       [](TkrvNFeRegra& r) { return r.Valor("indIEDest_E16a") == "2" && !r.Valor("IE_E17").empty(); }},
      {"GE17.3", "TkrvNFeGE17_3", "792", "IE_E17", tr50a,
       "Rejeição: Informada a IE do destinatário para operação com destinatário no Exterior",
       [](TkrvNFeRegra& r) { return !r.Valor("IE_E17").empty() && r.Valor("UF_E12") == "EX"; }},
      {"G07.20", "TkrvNFeG07_20_NT015_002", "278", "cMun_G07", tr50a,
       "Rejeição: Código do munícípio do local de entrega inexistente",
       [](TkrvNFeRegra& r) {
         // Without a delivery state, or with EX, the municipality is not checked: there is no
         // delivery state to go by, or the place lies abroad.
         const std::string uf = r.Valor("UF_G09");
         return uf != "EX" && !uf.empty() && !ValidarCodigoMunicipio(r.Valor("cMun_G07"));
       }},
  };
}

}  // namespace krv
