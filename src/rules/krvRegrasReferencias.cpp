// The rules on the documents an invoice references (part NREF: NF-e, model 1 invoices, producer
// invoices, CT-e, fiscal coupons) and on the references of a complementary invoice.
#include <set>

#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// A field of the reference group: layout 3.10 (manual 5.0a) names them otherwise.
const char* CampoReferencia(const TkrvNFeRegra& r, const char* aAntigo, const char* a310) {
  // Chosen when the test runs, not when the catalogue is built, because one test can serve manuals
  // with different names.
  return r.VersaoManual() == vm50a ? a310 : aAntigo;
}

// Walks NREF: true at the first record for which aFalha holds, NREF staying on it.
bool AlgumaReferencia(const TkrvNFeRegra& r, const std::function<bool(TXmlDataSetNFe&)>& aFalha) {
  // The part is held by reference and walking it moves its cursor. A caller that needs its own
  // position in NREF must not count on it afterwards.
  TXmlDataSetNFe& nref = r.Parte("NREF");
  for (nref.First(); !nref.Eof(); nref.Next())
    if (aFalha(nref)) return true;
  // Reached when no record fails, and so also for an invoice without references.
  return false;
}

// Returns a copy, so the text stays usable after NREF moves on to the next record.
std::string Campo(TXmlDataSetNFe& aParte, std::string_view aNome) { return aParte.FieldByName(aNome).AsString(); }

// Builds the check-digit test for a referenced key, used for both NF-e and CT-e. The outer lambda
// copies the two name pointers because it outlives this call; the inner one may capture by
// reference since it runs only during the walk.
TTesteRegra ChaveInvalida(const char* aAntigo, const char* a310) {
  return [=](TkrvNFeRegra& r) {
    return AlgumaReferencia(r, [&](TXmlDataSetNFe& nref) {
      const std::string chave = Campo(nref, CampoReferencia(r, aAntigo, a310));
      // A record holds one kind of reference, so an empty key just means that the record is of
      // another kind and is passed over.
      return !chave.empty() && !ChaveNFeValida(chave, r.VersaoManual(), r.DiretorioLogErro());
    });
  };
}

// Takes a single field name, unlike ChaveInvalida, because its rows are limited to tr50 and the
// older layout. A row for tr50a would need the second name too.
TTesteRegra ModeloDiferente(const char* aCampo, const char* aModelo) {
  return [=](TkrvNFeRegra& r) {
    return AlgumaReferencia(r, [&](TXmlDataSetNFe& nref) {
      const std::string chave = Campo(nref, aCampo);
      // The model is read out of the key itself: "55" is expected for an NF-e and "57" for a CT-e.
      return !chave.empty() && DecodificarChaveNFe(chave, r.VersaoManual(), "").Modelo != aModelo;
    });
  };
}

// Builds the tax number test for a reference; aCNPJ chooses the validator. Empty numbers pass, as
// a producer is identified by either a CNPJ or a CPF and the other one is then missing.
TTesteRegra DocumentoInvalido(const char* aAntigo, const char* a310, bool aCNPJ) {
  return [=](TkrvNFeRegra& r) {
    return AlgumaReferencia(r, [&](TXmlDataSetNFe& nref) {
      const std::string numero = Campo(nref, CampoReferencia(r, aAntigo, a310));
      return !numero.empty() && !(aCNPJ ? TkrvTarnUtils::ValidateCNPJ(numero) : TkrvTarnUtils::ValidateCPF(numero));
    });
  };
}

// The same document referenced twice: the record's fields (the first one given) joined with "#". Whole
// references are compared, so that number 12 after number 123 of one series is no duplicate.
TTesteRegra Duplicidade(std::vector<const char*> aCampos) {
  // aCampos must name at least one field, since front() is read for each record. The list is moved
  // into the closure, which keeps it for as long as the catalogue row lives.
  return [aCampos = std::move(aCampos)](TkrvNFeRegra& r) {
    // Created anew at each run of the test, so references of one invoice are never compared with
    // those of another.
    std::set<std::string> vistas;
    return AlgumaReferencia(r, [&](TXmlDataSetNFe& nref) {
      // The first field decides whether the record is of this kind. Without this test, two records
      // of other kinds would both give a text of bare "#" signs and count as duplicates.
      if (Campo(nref, aCampos.front()).empty()) return false;
      std::string texto;
      // The separator keeps neighbouring fields apart: series 1 with number 23 gives "1#23" and
      // series 12 with number 3 gives "12#3", where plain joining would make both "123". A later
      // field that is empty still adds its "#", so positions do not shift.
      for (const char* campo : aCampos) texto += (texto.empty() ? "" : "#") + Campo(nref, campo);
      // insert reports false in second when the text was already in the set, which is the
      // duplicate.
      return !vistas.insert(texto).second;
    });
  };
}

bool Complementar(const TkrvNFeRegra& r) { return r.Valor("finNFe_B25") == "2"; }

// Compares the issuer with each reference in two ways: the CNPJ inside a referenced key and the
// CNPJ written in the record. A difference in either one fires.
bool EmitenteDiferente(TkrvNFeRegra& r) {
  return AlgumaReferencia(r, [&](TXmlDataSetNFe& nref) {
    if (!Complementar(r)) return false;
    const std::string emitente = r.Valor("CNPJ_C02");
    const std::string chave = Campo(nref, CampoReferencia(r, "refNFe_B13", "refNFe_BA02"));
    // Only a difference ends the check here. If the key agrees, the record's own CNPJ is still
    // compared below. substr cuts a longer text to the 44 digits of a key and leaves a shorter one
    // as it is.
    if (!chave.empty() && DecodificarChaveNFe(chave.substr(0, 44), r.VersaoManual(), "").CNPJ != emitente) return true;
    const std::string cnpj = Campo(nref, CampoReferencia(r, "CNPJ_B17", "CNPJ_BA06"));
    return !cnpj.empty() && cnpj != emitente;
  });
}

bool UFDiferente(TkrvNFeRegra& r) {
  // Tested before the walk, so an invoice that is not complementary leaves NREF where it was.
  if (!Complementar(r)) return false;
  const std::string uf = r.Valor("cUF_B02");
  return AlgumaReferencia(r, [&](TXmlDataSetNFe& nref) {
    const std::string chave = Campo(nref, "refNFe_B13");
    // Here the key settles the record either way, unlike in EmitenteDiferente: cUF_B15 is
    // consulted only when there is no key. Just the older field names are read, as the rule is
    // limited to tr50.
    if (!chave.empty()) return DecodificarChaveNFe(chave.substr(0, 44), r.VersaoManual(), "").cUF != uf;
    const std::string cUF = Campo(nref, "cUF_B15");
    return !cUF.empty() && cUF != uf;
  });
}

}  // namespace

// For a complementary invoice GB25 fires at 0 references and GB25.1 above 1, so exactly one record
// passes both. They count NREF records of whatever kind, not just NF-e keys.
std::vector<TRegraCatalogo> RegrasReferencias() {
  const unsigned todas = tr40 | tr50 | tr50a, ate50 = tr40 | tr50;
  return {
      {"GB13", "TkrvNFeGB13", "547", "refNFe_B13", ate50,
       "Rejeição: Dígito Verificador da Chave de Acesso da NF-e Referenciada inválido.",
       ChaveInvalida("refNFe_B13", "refNFe_BA02")},
      {"GB13", "TkrvNFeGB13", "547", "refNFe_BA02", tr50a,
       "Rejeição: Dígito Verificador da Chave de Acesso da NF-e Referenciada inválido.", nullptr},
      {"GB13a", "TkrvNFeGB13a_NT003_2013", "679", "refNFe_B13", tr50,
       "Rejeição: Modelo da NF-e referenciada diferente de 55", ModeloDiferente("refNFe_B13", "55")},
      {"GB13b", "TkrvNFeGB13b_NT003_2013", "680", "refNFe_B13", tr50,
       "Rejeição: Duplicidade de NF-e referenciada (Chave de Acesso referenciada mais de uma vez)",
       Duplicidade({"refNFe_B13"})},
      {"GB17", "TkrvNFeGB17", "548", "CNPJ_B17", ate50, "Rejeição: CNPJ da NF Referenciada inválido",
       DocumentoInvalido("CNPJ_B17", "CNPJ_BA06", true)},
      {"GB17", "TkrvNFeGB17", "548", "CNPJ_BA06", tr50a, "Rejeição: CNPJ da NF Referenciada inválido", nullptr},
      {"GB20", "TkrvNFeGB20_NT003_2013", "681", "refNF_B20", tr50,
       "Rejeição: Duplicidade de NF Modelo 1 referenciada (CNPJ, Modelo, Série e Número)",
       Duplicidade({"CNPJ_B17", "mod_B18", "serie_B19", "nNF_B20"})},
      {"GB20d", "TkrvNFeGB20d", "549", "CNPJ_B20d", todas, "Rejeição: CNPJ da NF Referenciada de produtor inválido",
       DocumentoInvalido("CNPJ_B20d", "CNPJ_BA13", true)},
      {"GB20e", "TkrvNFeGB20e", "550", "CPF_B20e", todas, "Rejeição: CPF da NF Referenciada de produtor inválido",
       DocumentoInvalido("CPF_B20e", "CPF_BA14", false)},
      {"GB20ha", "TkrvNFeGB20ha_NT003_2013", "682", "refNFP_B20ha", tr50,
       "Rejeição: Duplicidade de NF de Produtor referenciada (IE, Modelo, Série e Número)",
       Duplicidade({"IE_B20f", "mod_B20g", "serie_B20h", "nNF_B20ha"})},
      {"GB20i", "TkrvNFeGB20i", "552", "refCTe_B20i", todas,
       "Rejeição: Dígito Verificador da Chave de Acesso do CT-e Referenciado inválido.",
       ChaveInvalida("refCTe_B20i", "refCTe_BA19")},
      {"GB20ia", "TkrvNFeGB20ia_NT003_2013", "683", "refCTe_B20i", tr50,
       "Rejeição: Modelo do CT-e referenciado diferente de 57", ModeloDiferente("refCTe_B20i", "57")},
      {"GB20m", "TkrvNFeGB20m_NT003_2013", "684", "refECF_B20m", tr50,
       "Rejeição: Duplicidade de Cupom Fiscal referenciado (Modelo, Número de Ordem e COO)",
       Duplicidade({"mod_B20k", "nECF_B20l", "nCOO_B20m"})},
      {"GB25", "TkrvNFeGB25", "254", "finNFe_B25", todas, "Rejeição: NF-e complementar não possui NF referenciada",
       [](TkrvNFeRegra& r) { return Complementar(r) && r.Parte("NREF").RecordCount() == 0; }},
      {"GB25.1", "TkrvNFeGB25_1", "255", "finNFe_B25", todas,
       "Rejeição: NF-e complementar possui mais de uma NF referenciada",
       [](TkrvNFeRegra& r) { return Complementar(r) && r.Parte("NREF").RecordCount() > 1; }},
      {"GB25.2", "TkrvNFeGB25_2", "269", "finNFe_B25", todas,
       "Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada", EmitenteDiferente},
      {"GB25.3", "TkrvNFeGB25_3_NT003_2013", "678", "retNFe_B13 ou cUF_B15", tr50,
       "Rejeição: NF referenciada com UF diferente da NF-e complementar", UFDiferente},
  };
}

}  // namespace krv
