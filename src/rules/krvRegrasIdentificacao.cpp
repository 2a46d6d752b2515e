// The identification rules: the access key in the Id of infNFe, the series, the dates, the municipality
// of the taxable event, the emission type and the contingency data.
#include <cmath>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// The access key of the Id ("NFe" and 44 digits); what a shorter Id holds, for the key routines to refuse.
std::string ChaveDoId(const TkrvNFeRegra& r) {
  // The Id carries the 3-character prefix, so the key runs from offset 3. An Id of exactly "NFe"
  // gives an empty key, and anything past character 47 is cut off.
  const std::string id = r.Valor("ID_A03");
  return id.size() > 3 ? id.substr(3, 44) : std::string();
}

// More than 30 whole days between the date of the field and now, in either direction.
bool EmissaoForaDoPrazo(const TkrvNFeRegra& r) {
  // The date comes from the field of the catalogue row, so one helper serves the rows on dEmi_B09
  // whichever manual they belong to.
  const rtl::TDateTime data = TextoParaData(r.Valor(r.FieldName()), "");
  // A TDateTime counts days, with the time of day as the fraction. Truncating after fabs drops
  // that fraction: 30.9 days becomes 30 and passes, 31.0 fires, and a date 31 days ahead fires as
  // well.
  return std::trunc(std::fabs(AgoraRegras() - data)) > 30;
}

bool SaidaAntesDaEmissao(const TkrvNFeRegra& r, const char* aSaida, const char* aEmissao) {
  const std::string saida = r.Valor(aSaida);
  // The empty test stands before the comparison, so an exit date left out is no fault and
  // VerificaDataAnterior is not asked about an empty text.
  return r.Valor("tpNF_B11") == "1" && !saida.empty() && r.VerificaDataAnterior(saida, r.Valor(aEmissao));
}

// Which emission field is compared depends on the manual: dEmi_B09 up to vm50, dhEmi_B09 from
// vm50a. A manual not listed in the switch never fires.
bool ContingenciaAposEmissao(const TkrvNFeRegra& r) {
  const std::string contingencia = r.Valor("dhCont_B28");
  // Without a contingency date there is nothing to compare, whatever the manual.
  if (contingencia.empty()) return false;
  switch (r.VersaoManual()) {
    case vm30:
    case vm40:
    case vm50: return r.VerificaDataAnterior(r.Valor("dEmi_B09"), contingencia);
    case vm50a:
      // FieldName() is dhCont_B28 here, as the GB28 row sets it. Either half is enough to fire: a
      // MinutosAdiante result above 5 (5 still passes, 6 does not), or an emission earlier than
      // the contingency.
      return MinutosAdiante(r, r.Valor(r.FieldName())) > 5 || r.VerificaDataAnterior(r.Valor("dhEmi_B09"), contingencia);
    default: return false;
  }
}

}  // namespace

// Each row gives the rule, its class name, the rejection code, the field, the manuals as a bit
// mask, the message and the test, where true means rejected. A rule whose code, field or message
// changes with the manual has a row for each variant, with masks that do not overlap.
std::vector<TRegraCatalogo> RegrasIdentificacao() {
  const unsigned todas = tr40 | tr50 | tr50a;
  return {
      {"GA03", "TkrvNFeGA03", "502", "ID_A03", todas,
       "Rejeição: Erro na Chave de Acesso - Campo ID não corresponde à concatenação dos campos correspondentes",
       [](TkrvNFeRegra& r) {
         // The check digit is taken from the key and compared with the one given apart in cDV_B23.
         // Whether the digit itself is right is left to GB23.
         return DecodificarChaveNFe(ChaveDoId(r), r.VersaoManual(), "").cDV != r.Valor("cDV_B23");
       }},
      {"GB07", "TkrvNFeGB07", "266", "serie_B07", todas,
       "Rejeição: Série utilizada fora da faixa permitida no WebService (0-899)",
       [](TkrvNFeRegra& r) {
         const auto serie = rtl::StrToInt(r.Valor(r.FieldName()));
         return serie >= 890 && serie <= 899;
       }},
      {"GB09.1", "TkrvNFeGB09", "228", "dEmi_B09", tr40, "Rejeição: Data de Emissão muito atrasada",
       [](TkrvNFeRegra& r) { return EmissaoForaDoPrazo(r); }},
      {"GB09.1", "TkrvNFeGB09_1_NT003_2012", "228", "dEmi_B09", tr50, "Rejeição: Data de Emissão muito atrasada",
       [](TkrvNFeRegra& r) {
         const std::string tpEmis = r.ValorParte("B", "tpEmis_B22");
         // The 30-day limit binds just these four emission types. An invoice of type "9", for
         // example, passes however old its date is.
         return (tpEmis == "1" || tpEmis == "3" || tpEmis == "6" || tpEmis == "7") && EmissaoForaDoPrazo(r);
       }},
      {"GB09.1", "TkrvNFeGB09_1_NT003_2012", "228", "dhEmi_B09", tr50a, "Rejeição: Data de Emissão muito atrasada",
       nullptr},
      {"GB10.2", "TkrvNFeGB10_2", "506", "dSaiEnt_B10", tr40 | tr50,
       "Rejeição: Data de Saída menor que a Data de Emissão",
       [](TkrvNFeRegra& r) { return SaidaAntesDaEmissao(r, "dSaiEnt_B10", "dEmi_B09"); }},
      {"GB10.3", "TkrvNFeGB10_3", "506", "dhSaiEnt_B10", tr50a, "Rejeição: Data de Saída menor que a Data de Emissão",
       [](TkrvNFeRegra& r) { return SaidaAntesDaEmissao(r, "dhSaiEnt_B10", "dhEmi_B09"); }},
      {"GB10a", "TkrvNFeGB10a", "NT 2011.004 (Item 2.1)", "hSaiEnt_B10a", tr40 | tr50,
       "Rejeição: Hora Saída (hSaiEnt_B10a) não pode ser informada sem sua respectiva Data de Saída (dSaiEnt_B10)",
       [](TkrvNFeRegra& r) { return !r.Valor("hSaiEnt_B10a").empty() && r.Valor("dSaiEnt_B10").empty(); }},
      {"GB12", "TkrvNFeGB12", "270", "cMunFG_B12", todas, "Rejeição: Código Município do fato gerador: dígito inválido",
       [](TkrvNFeRegra& r) {
         const std::string municipio = r.Valor("cMunFG_B12");
         // An empty code fires too, as the field is required here.
         return municipio.empty() || !ValidarCodigoMunicipio(municipio);
       }},
      {"GB12.1", "TkrvNFeGB12_1", "271", "cMunFG_B12", todas,
       "Rejeição: Código do Município do Fato Gerador difere da UF do Emitente",
       [](TkrvNFeRegra& r) { return r.Valor("cMunFG_B12").substr(0, 2) != r.Valor("cUF_B02"); }},
      {"GB22", "TkrvNFeGB22", "556", "tpEmis_B22", todas,
       "Rejeição: Justificativa de entrada em Contingencia não deve ser informado para tipo de emissão Normal",
       [](TkrvNFeRegra& r) {
         // With type "1" either contingency field is enough to fire; both must be empty to pass.
         return r.Valor("tpEmis_B22") == "1" && (!r.Valor("dhCont_B28").empty() || !r.Valor("xJust_B29").empty());
       }},
      {"GB22.1", "TkrvNFeGB22_1", "557", "tpEmis_B22", tr40 | tr50,
       "Rejeição: A Justificativa de entrada em Contingência deve ser informada",
       [](TkrvNFeRegra& r) { return r.Valor("tpEmis_B22") == "9"; }},
      {"GB22.1", "TkrvNFeGB22_1", "711", "tpEmis_B22", tr50a, "Rejeição: NF-e com contingência off-line ", nullptr},
      {"GB23", "TkrvNFeGB23", "253", "cDV_B23", todas,
       "Rejeição: Dígito Verificador da chave de acesso composta inválida",
       [](TkrvNFeRegra& r) { return !ChaveNFeValida(ChaveDoId(r), r.VersaoManual(), r.DiretorioLogErro()); }},
      {"GB26", "TkrvNFeGB26", "451", "procEmi_B26", todas, "Rejeição: Processo de Emissão informado inválido",
       [](TkrvNFeRegra& r) {
         const std::string processo = r.Valor("procEmi_B26");
         // Only the exact texts "0" and "3" pass, so an empty field is rejected.
         return processo != "0" && processo != "3";
       }},
      {"GB28", "TkrvNFeGB28", "558", "dhCont_B28", todas,
       "Rejeição: Data de entrada em contingência posterior a data de emissão",
       [](TkrvNFeRegra& r) { return ContingenciaAposEmissao(r); }},
      {"J02c", "TkrvNFeJ02_c_NT003_2012", "615", "", tr50 | tr50a,
       "Rejeição: Chave de Acesso inválida (Ano < 06 ou Ano maior que Ano corrente).",
       [](TkrvNFeRegra& r) {
         const std::string id = r.Valor("ID_A03");
         // The year follows the prefix and the two-digit state code, at offsets 5 and 6:
         // "NFe3512..." gives 12. The length test keeps substr within the text, and a shorter Id
         // hands StrToInt an empty string.
         const auto ano = rtl::StrToInt(id.size() >= 7 ? id.substr(5, 2) : std::string());
         // Both years have two digits, so the current year itself still passes and the next one
         // fires.
         return ano < 6 || ano > rtl::StrToInt(rtl::FormatDateTime("yy", AgoraRegras()));
       }},
  };
}

}  // namespace krv
