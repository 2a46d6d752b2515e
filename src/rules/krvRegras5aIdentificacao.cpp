// Manual 5.0a's rules on the identification of the invoice: model, emission and print types, the
// purpose and its references, presence, the issuer's substitute registration, the avulsa group, the
// emission time and the references to the invoice itself.
#include "common/krvNFeUtils.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// Both values mean that the tax authority issues the invoice: it must then have emission type 1
// (GB26.1) and part D filled (GD01.2).
bool EmitidaPeloFisco(const TkrvNFeRegra& r) { return Em(r.Valor("procEmi_B26"), {"1", "2"}); }
// GB25.3 rejects zero references and GB25.4 more than one, so a complementary invoice needs
// exactly one NREF record, of whatever kind.
bool Complementar(const TkrvNFeRegra& r) { return r.Valor("finNFe_B25") == "2"; }

// The invoice's own key is its Id without "NFe": the writer built it before the rules run.
bool ReferenciaASiMesma(TkrvNFeRegra& r) {
  const std::string id = r.Valor("Id_A03");
  // substr throws when the start lies beyond the text, so an Id of three characters or fewer gives
  // an empty key instead.
  const std::string chave = id.size() > 3 ? id.substr(3) : std::string();
  TXmlDataSetNFe& nref = r.Parte("NREF");
  // A reference that is no NF-e has an empty refNFe_BA02, which would equal an empty own key;
  // hence the test of chave inside the loop. The cursor of NREF stays at the match or at the end,
  // so later readers must place it themselves.
  for (nref.First(); !nref.Eof(); nref.Next())
    if (!chave.empty() && nref.FieldByName("refNFe_BA02").AsString() == chave) return true;
  return false;
}

}  // namespace

// A test that returns true rejects the invoice under its entry's code. GB09.2 reads its value
// through FieldName, the field registered in its own entry, so changing that column also changes
// what is tested. Model 65 passes GB06 but fails GB06.1, so which of the two a table lists decides
// whether that model is accepted.
std::vector<TRegraCatalogo> Regras5aIdentificacao() {
  return {
      {"GB06", "TkrvNFeGB06", "765", "mod_B06", tr50a, "Rejeição: Lote só poderá conter NF-e ou NFC-e",
       [](TkrvNFeRegra& r) { return !Em(r.Valor("mod_B06"), {"55", "65"}); }},
      {"GB06.1", "TkrvNFeGB06_1", "450", "mod_B06", tr50a, "Rejeição: Modelo da NF-e diferente de 55",
       [](TkrvNFeRegra& r) { return r.Valor("mod_B06") != "55"; }},
      {"GB26.1", "TkrvNFeGB26_1", "370", "procEmi_B26", tr50a, "Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido",
       [](TkrvNFeRegra& r) { return EmitidaPeloFisco(r) && r.Valor("tpEmis_B22") != "1"; }},
      {"GB21.2", "TkrvNFeGB21_2", "710", "tpImp_B21", tr50a, "Rejeição: NF-e com formato de DANFE inválido",
       [](TkrvNFeRegra& r) { return Em(r.Valor("tpImp_B21"), {"4", "5"}); }},
      {"GB22.3", "TkrvNFeGB22_3", "570", "tpEmis_B22", tr50a,
       "Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC",
       [](TkrvNFeRegra& r) { return Em(r.Valor("tpEmis_B22"), {"3", "6", "7"}) && r.Valor("xJust_B29").empty(); }},
      {"GB25.3", "TkrvNFeGB25_3", "254", "finNFe_B25", tr50a, "Rejeição: NF-e complementar não possui NF referenciada",
       [](TkrvNFeRegra& r) { return Complementar(r) && r.Parte("NREF").RecordCount() == 0; }},
      {"GB25.4", "TkrvNFeGB25_4", "255", "finNfe_B25", tr50a,
       "Rejeição: NF-e complementar possui mais de uma NF referenciada",
       [](TkrvNFeRegra& r) { return Complementar(r) && r.Parte("NREF").RecordCount() > 1; }},
      {"GB25b", "TkrvNFeGB25b", "794", "indPres_B25b", tr50a, "Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio",
       [](TkrvNFeRegra& r) { return r.Valor("indPres_B25b") == "4"; }},
      {"GB25.7", "TkrvNFeGB25_7", "321", "finNFe_B25", tr50a,
       "Rejeição: NF-e de devolução de mercadoria não possui documento fiscal referenciado",
       [](TkrvNFeRegra& r) {
         // A return may lack references only under these CFOPs: finNFe 4 with no NREF record and
         // CFOP 1202 passes, with 1556 it is rejected.
         return r.Valor("finNFe_B25") == "4" && r.Parte("NREF").RecordCount() == 0 &&
                !Em(CFOPItem(r), {"1201", "1202", "1410", "1411", "5921", "6921"});
       }},
      {"GC18.14", "TkrvNFeGC18_14", "347", "IEST_C18", tr50a,
       "Rejeição: Informada IE do substituto tributário em operação com o Exterior",
       [](TkrvNFeRegra& r) { return !r.Valor("IEST_C18").empty() && r.Valor("idDest_B11a") == "3"; }},
      {"GC18.40", "TkrvNFeGC18_40", "363", "IEST_C18", tr50a,
       "Rejeição: IE do substituto tributário idêntica à IE do emitente ou do destinatário",
       [](TkrvNFeRegra& r) {
         const std::string iest = r.Valor("IEST_C18");
         // The empty test matters: a recipient without a state registration has an empty IE_E17,
         // and an empty IEST_C18 would equal it and reject the invoice.
         return !iest.empty() && (iest == r.Valor("IE_C17") || iest == r.Valor("IE_E17"));
       }},
      {"GD01.2", "TkrvNFeGD01_2", "369", "ProcEmi", tr50a, "Rejeição: Não informado o grupo avulsa na emissão pelo Fisco",
       [](TkrvNFeRegra& r) { return EmitidaPeloFisco(r) && !r.GrupoPreenchido("D"); }},
      // More than five minutes ahead of now, as instants: an invoice of yesterday evening is not ahead.
      {"GB09.2", "TkrvNFeGB09_2", "703", "dhEmi_B09", tr50a,
       "Rejeição: Data-Hora de Emissão posterior ao horário de recebimento ",
       [](TkrvNFeRegra& r) { return MinutosAdiante(r, r.Valor(r.FieldName())) > 5; }},
      {"BA02.40", "TkrvNFeBA02_40_NT015_002", "316", "refNFe_BA02", tr50a,
       "Rejeição: Nota Fiscal referenciada com a mesma Chave de Acesso da Nota Fiscal atual", ReferenciaASiMesma},
      {"B09.30", "TkrvNFeB09_30_NT015_002", "315", "dhEmi_B09", tr50a,
       "Rejeição: Data da emissão da anterior ao início da autorização de Nota Fiscal na UF",
       [](TkrvNFeRegra& r) { return r.VerificaDataAnterior(r.Valor("dhEmi_B09"), "2006-09-14T00:01:00-03:00"); }},
  };
}

}  // namespace krv
