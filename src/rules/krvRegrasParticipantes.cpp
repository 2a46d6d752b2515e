// The rules on the parties and places of an invoice: the issuer, the fiscal-authority group of an avulsa
// invoice, the recipient, the withdrawal and delivery places and the carrier. "EX" is the state of a
// foreign party, "9999999" the municipality of a foreign place, "1058" the country code of Brazil.
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Strings.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// Tells DocumentoInvalido which validator to call, as one function builds the tests for both kinds
// of number.
enum TDocumento { dcCNPJ, dcCPF };

// A tax number that is given must check; with aMarcaNULL the "NULL" mark of a number not to be written
// is taken as given nowhere.
TTesteRegra DocumentoInvalido(const char* aCampo, TDocumento aDocumento, bool aMarcaNULL) {
  // The returned test outlives this call, so it captures by copy. What is copied of aCampo is the
  // pointer, not the text: pass a string literal or something that lives as long as the catalogue.
  return [=](TkrvNFeRegra& r) {
    const std::string numero = r.Valor(aCampo);
    // An empty number is no fault here; whether one is required is for other rules, such as
    // GE02.1. The mark is compared in upper case, so "null" and "Null" count as well. Without
    // aMarcaNULL such a text goes on to the validator like a number.
    if (numero.empty() || (aMarcaNULL && rtl::UpperCase(numero) == "NULL")) return false;
    // The validators answer true for a good number, while a rule answers true for a fault, hence
    // the negation.
    return aDocumento == dcCNPJ ? !TkrvTarnUtils::ValidateCNPJ(numero) : !TkrvTarnUtils::ValidateCPF(numero);
  };
}

// The municipality's check digit; an empty code does not pass.
bool DigitoMunicipioInvalido(const std::string& aMunicipio) {
  // The empty case is decided first, so ValidarCodigoMunicipio is asked only about a code that is
  // there. Callers for which a missing code is allowed must test for that before they call.
  return aMunicipio.empty() || !ValidarCodigoMunicipio(aMunicipio);
}

// The municipality lies in another state than the one given.
bool MunicipioForaDaUF(const std::string& aMunicipio, const std::string& aUF) {
  // The first two digits of a municipality code are its state's code: "3550308" gives "35", which
  // agrees with "SP" and with no other state. An empty municipality gives an empty prefix, so
  // callers with an optional place exclude it first.
  return aMunicipio.substr(0, 2) != CodigoIBGEUF(aUF);
}

// A foreign place has the foreign municipality.
TTesteRegra LugarExterior(const char* aUF, const char* aMunicipio) {
  // Nothing is said of a place in Brazil. For "EX" an empty municipality fires too, since it
  // differs from "9999999".
  return [=](TkrvNFeRegra& r) { return r.Valor(aUF) == "EX" && r.Valor(aMunicipio) != "9999999"; };
}

// A withdrawal or delivery place with a municipality lies in its state; a foreign place is left to
// LugarExterior (no state code matches "EX").
TTesteRegra LugarForaDaUF(const char* aUF, const char* aMunicipio) {
  return [=](TkrvNFeRegra& r) {
    const std::string municipio = r.Valor(aMunicipio), uf = r.Valor(aUF);
    // The order matters: a place without a municipality and a foreign place are both let through
    // before the state code is looked up.
    return !municipio.empty() && uf != "EX" && MunicipioForaDaUF(municipio, uf);
  };
}

// Checks the municipality's digit for a place in Brazil. It differs from LugarForaDaUF on a
// missing code: once the place has a state, an empty municipality is a fault here.
TTesteRegra DigitoLugar(const char* aUF, const char* aMunicipio) {
  return [=](TkrvNFeRegra& r) {
    const std::string uf = r.Valor(aUF);
    // The state tells whether the place was given at all. With an empty one the rule stays silent,
    // so an invoice without a withdrawal or delivery place passes; "EX" is left to LugarExterior.
    return uf != "EX" && !uf.empty() && DigitoMunicipioInvalido(r.Valor(aMunicipio));
  };
}

// The recipient's state alone decides. An empty UF_E12 therefore counts as domestic, and the rules
// that begin with !Exterior(r) apply to it.
bool Exterior(const TkrvNFeRegra& r) { return r.Valor("UF_E12") == "EX"; }

}  // namespace

// The tests are closures built from the helpers above, or small lambdas where a rule has a
// condition of its own. Rules on the same field split the cases between them: for cMun_E10, GE10
// and GE10.1 look at domestic recipients and GE10.2 at foreign ones, so no recipient is held to
// both. Keep the conditions apart when one of them changes.
std::vector<TRegraCatalogo> RegrasParticipantes() {
  // The masks are unions of manual bits. ate50 leaves out tr50a, for rules that end before that
  // manual or have another message there.
  const unsigned todas = tr40 | tr50 | tr50a, ate50 = tr40 | tr50;
  // Built once and given to both GC02a.1 rows, which differ in their message and manuals but must
  // judge the number alike.
  const auto cpfEmitente = DocumentoInvalido("CPF_C02a", dcCPF, false);
  return {
      {"GC02", "TkrvNFeGC02", "207", "CNPJ_C02", todas, "Rejeição: CNPJ do emitente inválido",
       DocumentoInvalido("CNPJ_C02", dcCNPJ, false)},
      {"GC02a", "TkrvNFeGC02_a", "407", "CPF_C02a", todas,
       "Rejeição: O CPF só pode ser informado no campo emitente para a NF-e avulsa",
       [](TkrvNFeRegra& r) { return !r.Valor("CPF_C02a").empty() && !r.GrupoPreenchido("D"); }},
      {"GC02a.1", "TkrvNFeGC02_a1", "401", "CPF_C02a", ate50, "Rejeição: CPF do remetente inválido", cpfEmitente},
      {"GC02a.1", "TkrvNFeGC02_a1", "401", "CPF_C02a", tr50a, "Rejeição: CPF do emitente inválido", cpfEmitente},
      {"GC10", "TkrvNFeGC10", "272", "cMun_C10", todas, "Rejeição: Código Município deo emitente: Dígito inválido",
       [](TkrvNFeRegra& r) { return DigitoMunicipioInvalido(r.Valor("cMun_C10")); }},
      {"GC10.1", "TkrvNFeGC10_1", "273", "cMun_C10", todas,
       "Rejeição: Código Município do Emitente difere da UF do emitente",
       [](TkrvNFeRegra& r) { return r.Valor("cMun_C10").substr(0, 2) != r.Valor("cUF_B02"); }},
      {"GC17", "TkrvNFeGC17", "229", "IE_C17", todas, "Rejeição: IE do Emitente não informada",
       [](TkrvNFeRegra& r) { return r.Valor("IE_C17").empty(); }},
      {"GD01", "TkrvNFeGD01", "403", "", todas,
       "Rejeição: O grupo de informações da NF-e avulsa é de uso exclusivo do Fisco",
       [](TkrvNFeRegra& r) { return r.GrupoPreenchido("D"); }},
      {"GE02", "TkrvNFeGE02", "507", "CNPJ_E02", todas,
       "Rejeição: O CNPJ do Destinatário/remetente não deve ser informado em operação com o exterior",
       [](TkrvNFeRegra& r) { return Exterior(r) && !r.Valor("CNPJ_E02").empty(); }},
      {"GE02.1", "TkrvNFeGE02_1", "508", "CNPJ_E02", todas,
       "Rejeição: O CNPJ com conteúdo nulo só é válido em operação com exterior",
       [](TkrvNFeRegra& r) { return !Exterior(r) && r.Valor("CNPJ_E02").empty() && r.Valor("CPF_E03").empty(); }},
      {"GE02.2", "TkrvNFeGE02_2", "208", "CNPJ_E02", todas, "Rejeição: CNPJ do destinatário inválido",
       DocumentoInvalido("CNPJ_E02", dcCNPJ, true)},
      {"GE03", "TkrvNFeGE03", "237", "CPF_E03", todas, "Rejeição: CPF do destinatário inválido",
       DocumentoInvalido("CPF_E03", dcCPF, true)},
      {"GE10", "TkrvNFeGE10", "274", "cMun_E10", todas, "Rejeição: Código do Município do Destinatário: dígito inválido",
       [](TkrvNFeRegra& r) { return !Exterior(r) && DigitoMunicipioInvalido(r.Valor("cMun_E10")); }},
      {"GE10.1", "TkrvNFeGE10_1", "275", "cMun_E10", todas,
       "Rejeição: Código do Município do Destinatário difere da UF do destinatário",
       [](TkrvNFeRegra& r) { return !Exterior(r) && MunicipioForaDaUF(r.Valor("cMun_E10"), r.Valor("UF_E12")); }},
      {"GE10.2", "TkrvNFeGE10_2", "509", "cMun_E10", ate50,
       "Rejeição: Informado Código do Município Diferente de 9999999 para operação com exterior",
       LugarExterior("UF_E12", "cMun_E10")},
      {"GE14", "TkrvNFeGE14", "510", "cPais_E14", ate50,
       "Rejeição: Operação com Exterior e Código País destinatário é 1058 (Brasil) ou não informado",
       [](TkrvNFeRegra& r) {
         const std::string pais = r.Valor("cPais_E14");
         // Fires for a foreign recipient whose country is Brazil or missing. GE14.1 is its
         // counterpart: a domestic recipient must have exactly "1058", so there an empty country
         // fires as well.
         return Exterior(r) && (pais == "1058" || pais.empty());
       }},
      {"GE14.1", "TkrvNFeGE14_1", "511", "cPais_E14", ate50,
       "Rejeição: Não é de Operação com Exterior e Código País destinatário difere de 1058(Brasil)",
       [](TkrvNFeRegra& r) { return !Exterior(r) && r.Valor("cPais_E14") != "1058"; }},
      {"GE17", "TkrvNFeGE17", "210", "IE_E17", todas, "Rejeição: IE do Destinatário inválida",
       [](TkrvNFeRegra& r) {
         const std::string ie = r.Valor("IE_E17");
         // A foreign recipient may leave the registration empty or write "ISENTO", in just that
         // spelling; anything else fires. Domestic registrations are not looked at by this rule.
         return Exterior(r) && !ie.empty() && ie != "ISENTO";
       }},
      {"GF02", "TkrvNFeGF02", "512", "CNPJ_F02", todas, "Rejeição: CNPJ do local de Retirada inválido",
       DocumentoInvalido("CNPJ_F02", dcCNPJ, true)},
      {"GF02a", "TkrvNFeGF02_a", "540", "CPF_F02a", todas, "Rejeição: CPF do local de Retirada inválido",
       DocumentoInvalido("CPF_F02a", dcCPF, true)},
      {"GF07", "TkrvNFeGF07", "513", "cMun_F07", todas,
       "Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF = EX", LugarExterior("UF_F09", "cMun_F07")},
      {"GF07.1", "TkrvNFeGF07_1", "276", "cMun_F07", todas,
       "Rejeição: Código Município do Local de Retirada: dígito inválido", DigitoLugar("UF_F09", "cMun_F07")},
      {"GF07.2", "TkrvNFeGF07_2", "277", "cMun_F07", todas,
       "Rejeição: Código do Município do Local de Retirada difere da UF do Local de Retirada",
       LugarForaDaUF("UF_F09", "cMun_F07")},
      {"GG02", "TkrvNFeGG02", "514", "CNPJ_G02", todas, "Rejeição: CNPJ do local de Entrega inválido",
       DocumentoInvalido("CNPJ_G02", dcCNPJ, true)},
      {"GG02a", "TkrvNFeGG02_a", "541", "CPF_G02a", todas, "Rejeição: CPF do local de Entrega inválido",
       DocumentoInvalido("CPF_G02a", dcCPF, true)},
      {"GG07", "TkrvNFeGG07", "515", "cMun_G07", todas,
       "Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF = EX", LugarExterior("UF_G09", "cMun_G07")},
      {"GG07.1", "TkrvNFeGG07_1", "279", "cMun_G07", todas,
       "Rejeição: Código Município do Local de Entrega: dígito inválido", DigitoLugar("UF_G09", "cMun_G07")},
      {"GG07.2", "TkrvNFeGG07_2", "279", "cMun_G07", todas,
       "Rejeição: Código do Município do Local de Entrega difere da UF do Local de Entrega",
       LugarForaDaUF("UF_G09", "cMun_G07")},
      {"GX04", "TkrvNFeGX04", "542", "CNPJ_X04", todas, "Rejeição: CNPJ do transportador inválido",
       DocumentoInvalido("CNPJ_X04", dcCNPJ, false)},
      {"GX05", "TkrvNFeGX05", "543", "CPF_X05", todas, "Rejeição: CPF do transportador inválido",
       DocumentoInvalido("CPF_X05", dcCPF, false)},
      {"GX07", "TkrvNFeGX07", "559", "UF_X10", todas, "Rejeição: UF do Transportador não informada",
       [](TkrvNFeRegra& r) { return !r.Valor("IE_X07").empty() && r.Valor("UF_X10").empty(); }},
      {"GX17", "TkrvNFeGX17", "288", "cMunFG_X17", todas, "Rejeição: Código do município do FG - Transporte: dígito inválido",
       [](TkrvNFeRegra& r) {
         const std::string municipio = r.Valor("cMunFG_X17");
         // The municipality of the transport is optional, so the empty case is taken out before
         // DigitoMunicipioInvalido, which would report it as a fault.
         return !municipio.empty() && DigitoMunicipioInvalido(municipio);
       }},
  };
}

}  // namespace krv
