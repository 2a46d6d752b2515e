// Carrier and vehicle, volumes and their summary, totals, withholdings, change, duplicates, invoice and
// payments of each note.
#include "common/krvNFeUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "rtl/Exception.h"
#include "rtl/Strings.h"

namespace krv {

namespace {
// Money text of one tag. Callers narrow aXml to a single group when the tag name also occurs in
// other groups, as vBC does.
std::string Dinheiro(std::string_view aTag, std::string_view aXml) { return FormatarValor(ObterValorTag(aTag, aXml)); }

// Fills several money fields of the current row from one group of the note. Each pair holds the
// row's field name first and the XML tag second, and the two often differ.
void Dinheiros(table::TTable& aDataSet, const std::string& aGrupo,
               std::initializer_list<std::pair<std::string_view, std::string_view>> aCampos) {
  for (const auto& [campo, tag] : aCampos) aDataSet.FieldByName(campo).SetAsString(Dinheiro(tag, aGrupo));
}

// The texts between each pair of aAbre and aFecha within the group aGrupo of the text (up to aFolga
// characters past its end tag), with the position of each end tag.
struct TTrecho {
  std::string Texto;
  // One-based position of the end tag's first character.
  std::size_t Fim;
};
// Walks the text once and keeps complete pairs only. For a cobr group at the very start of the
// text with one dup holding "A", the text is cut at index 11, and the end tag at index 12 gives
// Fim 13. Only the first group of that name is read, the tags must match exactly (an attribute in
// the opening tag prevents a match), and a missing group gives an empty list.
std::vector<TTrecho> Trechos(const std::string& aXml, std::string_view aGrupo, std::string_view aAbre,
                             std::string_view aFecha) {
  std::vector<TTrecho> trechos;
  const std::string inicioGrupo = "<" + std::string(aGrupo) + ">";
  const std::string fimGrupo = "</" + std::string(aGrupo) + ">";
  const std::size_t inicio = aXml.find(inicioGrupo);
  if (inicio == std::string::npos) return trechos;
  const std::size_t fim = aXml.find(fimGrupo, inicio);
  // A group without an end tag is read up to the end of the text.
  const std::size_t limite = fim == std::string::npos ? aXml.size() : std::min(aXml.size(), fim + fimGrupo.size());
  // npos means that no opening tag is pending, so a stray end tag is skipped.
  std::size_t abre = std::string::npos;
  for (std::size_t i = inicio; i < limite; ++i) {
    // A second opening tag before the end tag replaces the first. Near the end of the text compare
    // shortens its range, so no length check is needed.
    if (aXml.compare(i, aAbre.size(), aAbre) == 0) abre = i + aAbre.size();
    else if (aXml.compare(i, aFecha.size(), aFecha) == 0 && abre != std::string::npos) {
      trechos.push_back({aXml.substr(abre, i - abre), i + 1});
      abre = std::string::npos;
    }
  }
  return trechos;
}

// Volume quantities and weights as the rows hold them (money text, "." grouping the thousands).
double NumeroVolume(const std::string& aTexto) {
  // Removing the grouping points leaves the comma as the only separator. MoedaBR counts in
  // ten-thousandths: "1.234,5" becomes "1234,5", then 12345000, and the result is 1234.5.
  const std::optional<std::int64_t> valor = MoedaBR(rtl::StringReplace(aTexto, ".", ""));
  // Text that is not a number stops the filling instead of counting as zero in a sum.
  if (!valor) throw rtl::EConvertError("'" + aTexto + "' is not a valid floating point value");
  return static_cast<double>(*valor) / 10000.0;
}
}  // namespace

// This base version shifts the freight code up by one, 0 to "1" and 1 to "2", and leaves the field
// untouched for other codes. The derived versions replace that value afterwards.
void TkrvNFeDanfeDadosBase::PreencherTransporte() {
  table::TTable& dados = Dados();
  const std::string transp = MontarTag("transp", fXmlNF);
  const std::string modFrete = ObterValorTag("modFrete", transp);
  if (modFrete == "0")
    dados.FieldByName(impressao::TraModFrete).SetAsString("1");
  else if (modFrete == "1")
    dados.FieldByName(impressao::TraModFrete).SetAsString("2");
  const std::string cnpj = ObterValorTag("CNPJ", transp);
  // CNPJ and CPF share one field; the CPF is used only when the CNPJ is empty.
  dados.FieldByName(impressao::TraCNPJ).SetAsString(cnpj.empty() ? ObterValorTag("CPF", transp) : cnpj);
  dados.FieldByName(impressao::TraNome).SetAsString(ObterValorTag("xNome", transp));
  dados.FieldByName(impressao::TraIE).SetAsString(ObterValorTag("IE", transp));
  dados.FieldByName(impressao::TraEnd).SetAsString(ObterValorTag("xEnder", transp));
  dados.FieldByName(impressao::TraMun).SetAsString(ObterValorTag("xMun", transp));
  // The vehicle groups inside transp have a UF too, so the carrier's state is read as a child of
  // transporta.
  dados.FieldByName(impressao::TraUF).SetAsString(ObterValorTagFilho("transporta", "UF", transp));
}

// Overwrites the shifted freight code of the base with the code as the note has it, so 0 ends as
// "0" and not "1". The base has to run first, or it would put the shifted code back.
void TkrvNFeDanfeDados202::PreencherTransporte() {
  TkrvNFeDanfeDadosBase::PreencherTransporte();
  Dados().FieldByName(impressao::TraModFrete).SetAsString(ObterValorTag("modFrete", ObterValorTag("transp", fXmlNF)));
}

// Adds the freight description. The code is read back from the row, so the inherited filling,
// which stores the unshifted digit, must come first: that digit is the index into the tables
// below.
void TkrvNFeDanfeDados40::PreencherTransporte() {
  TkrvNFeDanfeDados30::PreencherTransporte();
  table::TTable& dados = Dados();
  const std::string modalidade = dados.FieldByName(impressao::TraModFrete).AsString();
  // The wording follows the layout of the note itself, not the manual version of the class. Code 3
  // gives "3 - Rem." in layout 4.00 and no description otherwise.
  const bool layout400 = fXmlNF.find("versao=\"4.00\"") != std::string::npos;
  static constexpr std::string_view kAntes[] = {"-Emitente", "-Dest/Rem", "-Terceiros", "", "", "", "", "", "", "-Sem Frete"};
  static constexpr std::string_view k400[] = {" - Rem.", " - Dest.", " - Terc.", " - Rem.", " - Dest.",
                                              "",        "",         "",         "",        "-Sem Frete"};
  // Both tables have ten entries, so a single digit is the only valid index; an empty or longer
  // code ends here without a description.
  if (modalidade.size() != 1 || modalidade[0] < '0' || modalidade[0] > '9') return;
  const std::size_t indice = static_cast<std::size_t>(modalidade[0] - '0');
  if (const std::string_view sufixo = layout400 ? k400[indice] : kAntes[indice]; !sufixo.empty())
    dados.FieldByName(impressao::TraDescMod).SetAsString(modalidade + std::string(sufixo));
}

namespace {
// A plate written in the complementary information ("PLACA: ABC1D23-SP "), with its state when given.
bool ExtrairPlacaInfCpl(const std::string& aInfCpl, std::string& aPlaca, std::string& aUF) {
  std::string trecho;
  // The first search cuts out the labelled plate with its optional state, so the two searches
  // after it cannot pick up a similar pattern elsewhere in the free text.
  if (!TkrvTarnUtils::RegexMatchInsensitiveMultiline(
          R"((PLACA|PLACA VEICULO):?\s?(([A-Za-z]{3}\d{4})|([A-Za-z]{3}\d{1}[A-Za-z]{1}\d{2}))(-[A-Za-z]{2}\s)?)",
          aInfCpl, trecho))
    return false;
  std::string placa, uf;
  // The label belongs to the first alternative only: "PLACA: ABC1234" is matched together with its
  // label, "PLACA: ABC1D23" as the bare "ABC1D23". That is why the label words are removed below.
  TkrvTarnUtils::RegexMatchInsensitiveMultiline(
      R"((PLACA|PLACA VEICULO):?\s?([A-Za-z]{3}\d{4})|([A-Za-z]{3}\d{1}[A-Za-z]{1}\d{2}))", trecho, placa);
  // The state is optional, so the result is not checked. It counts only with a hyphen before it
  // and whitespace after it.
  TkrvTarnUtils::RegexMatchInsensitiveMultiline(R"(-[A-Za-z]{2}\s)", trecho, uf);
  if (placa.empty()) return false;
  placa = rtl::UpperCase(placa);
  // The upper-casing above lets a label typed in any case match these words. "PLACA VEICULO:
  // ABC1234" loses one word at a time, and each trim removes the blank left in front.
  for (std::string_view palavra : {"PLACA", "VEICULO", ":"}) placa = rtl::Trim(rtl::StringReplace(placa, palavra, ""));
  if (placa.empty()) return false;
  // The output arguments are written only once a plate is found, so a false result leaves them
  // unchanged.
  aPlaca = placa;
  aUF = rtl::Trim(rtl::StringReplace(rtl::UpperCase(uf), "-", ""));
  return true;
}
}  // namespace

// Works with two fallbacks: the trailer group when the vehicle group is empty, then a plate found
// in the note's free text when the chosen group has none.
void TkrvNFeDanfeDadosBase::PreencherVeiculoTransporte() {
  table::TTable& dados = Dados();
  std::string veiculo = MontarTag("veicTransp", fXmlNF);
  // An empty group shows up as the bare tag pair, so the test compares with the pair and not with
  // an empty string.
  if (veiculo == "<veicTransp></veicTransp>") veiculo = MontarTag("reboque", fXmlNF);
  dados.FieldByName(impressao::VeiCodigoANTT).SetAsString(ObterValorTag("RNTC", veiculo));
  dados.FieldByName(impressao::VeiPlaca).SetAsString(ObterValorTag("placa", veiculo));
  dados.FieldByName(impressao::VeiUF).SetAsString(ObterValorTag("UF", veiculo));
  std::string placa, uf;
  if (dados.FieldByName(impressao::VeiPlaca).AsString().empty() &&
      ExtrairPlacaInfCpl(ObterValorTag("infCpl", fXmlNF), placa, uf)) {
    dados.FieldByName(impressao::VeiPlaca).SetAsString(placa);
    // The state is replaced together with the plate, even by an empty one, so that both come from
    // the same source.
    dados.FieldByName(impressao::VeiUF).SetAsString(uf);
  }
}

// Each vol of transp becomes a row. The note number is copied from the main row, which must
// already hold it.
void TkrvNFeDanfeDadosBase::PreencherVolumes() {
  table::TTable& vol = *DataSet(TDanfeDataSet::vol);
  for (const TTrecho& trecho : Trechos(fXmlNF, "transp", "<vol>", "</vol>")) {
    vol.Append();
    vol.FieldByName(impressao::nNF).SetAsString(Dados().FieldByName(impressao::nNF).AsString());
    vol.FieldByName(impressao::VolQuantidade).SetAsString(ObterValorTag("qVol", trecho.Texto));
    vol.FieldByName(impressao::VolEspecie).SetAsString(ObterValorTag("esp", trecho.Texto));
    vol.FieldByName(impressao::VolMarca).SetAsString(ObterValorTag("marca", trecho.Texto));
    vol.FieldByName(impressao::VolNumeracao).SetAsString(ObterValorTag("nVol", trecho.Texto));
    const std::string pesoLiquido = ObterValorTag("pesoL", trecho.Texto);
    const std::string pesoBruto = ObterValorTag("pesoB", trecho.Texto);
    // An absent weight stays empty instead of being formatted, and the summary skips empty
    // weights.
    vol.FieldByName(impressao::VolPesoLiquido).SetAsString(pesoLiquido.empty() ? std::string() : FormatarValor(pesoLiquido));
    vol.FieldByName(impressao::VolPesoBruto).SetAsString(pesoBruto.empty() ? std::string() : FormatarValor(pesoBruto));
    vol.Post();
  }
}

// Condenses the volume rows into the main row, so PreencherVolumes has to run before it. There is
// something to add up only when volumes are printed and more than one row exists.
void TkrvNFeDanfeDadosBase::PreencherResumoVolumes() {
  table::TTable& dados = Dados();
  table::TTable& vol = *DataSet(TDanfeDataSet::vol);
  static constexpr std::string_view kCampos[] = {"VolQuantidade", "VolEspecie",   "VolMarca",
                                                 "VolNumeracao",  "VolPesoBruto", "VolPesoLiquido"};
  if (!FImprimirVolume || vol.RecordCount() <= 1) {
    // The last volume written (none: empty values).
    for (std::string_view campo : kCampos)
      dados.FieldByName(campo).SetAsString(vol.RecordCount() > 0 ? vol.FieldByName(campo).AsString() : "");
    return;
  }
  // These texts differ from volume to volume and cannot be added, so a fixed reference stands in
  // their place.
  for (std::string_view campo : {"VolEspecie", "VolMarca", "VolNumeracao"})
    dados.FieldByName(campo).SetAsString("VER INF. COMP.");
  // Empty cells are skipped. Gross weights "1.234,50" and "10,50" add up to 1245.
  double quantidade = 0, bruto = 0, liquido = 0;
  for (vol.First(); !vol.Eof(); vol.Next()) {
    if (!vol.FieldByName(impressao::VolQuantidade).AsString().empty())
      quantidade += NumeroVolume(vol.FieldByName(impressao::VolQuantidade).AsString());
    if (!vol.FieldByName(impressao::VolPesoBruto).AsString().empty())
      bruto += NumeroVolume(vol.FieldByName(impressao::VolPesoBruto).AsString());
    if (!vol.FieldByName(impressao::VolPesoLiquido).AsString().empty())
      liquido += NumeroVolume(vol.FieldByName(impressao::VolPesoLiquido).AsString());
  }
  dados.FieldByName(impressao::VolQuantidade).SetAsString(NumeroCurto(quantidade, ','));
  // A weight total of zero leaves its field untouched, while the quantity is written even when it
  // is zero.
  if (bruto > 0) dados.FieldByName(impressao::VolPesoBruto).SetAsString(FormatarPeso(bruto));
  if (liquido > 0) dados.FieldByName(impressao::VolPesoLiquido).SetAsString(FormatarPeso(liquido));
}

// Another total needs only one more pair here, provided the main row has a field of that name.
void TkrvNFeDanfeDadosBase::PreencherTotais() {
  Dinheiros(Dados(), MontarTag("total", fXmlNF),
            {{"BaseCalcIcms", "vBC"},       {"ValorIcms", "vICMS"},         {"BaseCalcIcmsSubs", "vBCST"},
             {"ValorIcmsSubs", "vST"},      {"ValorIcmsDeson", "vICMSDeson"}, {"ValorFCP", "vFCP"},
             {"ValorFCPST", "vFCPST"},      {"ValorFCPSTRet", "vFCPSTRet"}, {"ValorTotProd", "vProd"},
             {"ValorFrete", "vFrete"},      {"ValorSeguro", "vSeg"},        {"Desconto", "vDesc"},
             {"OutrasDesp", "vOutro"},      {"ValorII", "vII"},             {"ValorIPI", "vIPI"},
             {"ValorIPIDevol", "vIPIDevol"}, {"ValorTotNota", "vNF"},       {"ValorTotCOFINS", "vCOFINS"},
             {"ValorTotPIS", "vPIS"},       {"ValorTotTrib", "vTotTrib"}});
}

// vBC is also read by PreencherTotais for the ICMS base; passing the ISSQNtot group is what makes
// it the ISSQN base here.
void TkrvNFeDanfeDadosBase::PreencherTotaisISSQN() {
  Dinheiros(Dados(), MontarTag("ISSQNtot", fXmlNF),
            {{"ValorTotServ", "vServ"}, {"BaseCalcISSQN", "vBC"}, {"ValorTotISSQN", "vISS"}, {"vISSRet", "vISSRet"}});
}

void TkrvNFeDanfeDadosBase::PreencherRetencoes() {
  Dinheiros(Dados(), MontarTag("retTrib", fXmlNF),
            {{"vRetPIS", "vRetPIS"}, {"vRetCOFINS", "vRetCOFINS"}, {"vRetCSLL", "vRetCSLL"}, {"vBCIRRF", "vBCIRRF"},
             {"vIRRF", "vIRRF"}, {"vBCRetPrev", "vBCRetPrev"}, {"vRetPrev", "vRetPrev"}});
}

// Change is read from version 6.0 on and is a fixed zero before it. The comparison relies on the
// versions being declared in ascending order.
void TkrvNFeDanfeDadosBase::PreencherTroco() {
  Dados().FieldByName(impressao::vTroco).SetAsString(fVersaoManual >= vm60 ? Dinheiro("vTroco", MontarTag("pag", fXmlNF))
                                                                  : "0,00");
}

namespace {
// Reorders year-month-day by one-based positions: "2024-03-15" gives "15", "03" and "2024", joined
// as "15/03/2024".
std::string DataVencimento(const std::string& aVencimento) {
  return rtl::Utf8Copy(aVencimento, 9, 2) + "/" + rtl::Utf8Copy(aVencimento, 6, 2) + "/" +
         rtl::Utf8Copy(aVencimento, 1, 4);
}
}  // namespace

void TkrvNFeDanfeDadosBase::PreencherDuplicatas() {
  table::TTable& cobranca = *DataSet(TDanfeDataSet::DadosCobranca);
  for (const TTrecho& dup : Trechos(fXmlNF, "cobr", "<dup>", "</dup>")) {
    cobranca.Append();
    // The end tag's position serves as the row's key: it differs for each dup of a note, even when
    // nDup is repeated or absent.
    cobranca.FieldByName(impressao::Handle_Duplicata).SetAsString(std::to_string(dup.Fim));
    cobranca.FieldByName(impressao::nNF).SetAsString(Dados().FieldByName(impressao::nNF).AsString());
    cobranca.FieldByName(impressao::NumDuplicata).SetAsString(ObterValorTag("nDup", dup.Texto));
    cobranca.FieldByName(impressao::DtVencimento).SetAsString(DataVencimento(ObterValorTag("dVenc", dup.Texto)));
    cobranca.FieldByName(impressao::ValorDuplicata).SetAsString(Dinheiro("vDup", dup.Texto));
    cobranca.Post();
  }
}

// The fat sections only determine how many rows are added; the values are read from the note
// itself. Without a fat section no row is added.
void TkrvNFeDanfeDadosBase::PreencherFatura() {
  table::TTable& fatura = *DataSet(TDanfeDataSet::DadosFatura);
  for (std::size_t faturas = Trechos(fXmlNF, "cobr", "<fat>", "</fat>").size(); faturas > 0; --faturas) {
    fatura.Append();
    fatura.FieldByName(impressao::nNF).SetAsString(Dados().FieldByName(impressao::nNF).AsString());
    fatura.FieldByName(impressao::NumeroFatura).SetAsString(Dinheiro("nFat", fXmlNF));
    fatura.FieldByName(impressao::valorOriginalFatura).SetAsString(Dinheiro("vOrig", fXmlNF));
    // Totals have a vDesc as well, so the invoice discount is read as a child of cobr.
    fatura.FieldByName(impressao::ValorDesconto).SetAsString(FormatarValor(ObterValorTagFilho("cobr", "vDesc", fXmlNF)));
    fatura.FieldByName(impressao::ValorLiquido).SetAsString(Dinheiro("vLiq", fXmlNF));
    fatura.Post();
  }
}

// Most fields bear the name of their tag, so one loop copies them as they are; only vPag is
// formatted as money.
void TkrvNFeDanfeDadosBase::PreencherPagamentos() {
  table::TTable& pagamento = *DataSet(TDanfeDataSet::DadosPagamento);
  const std::vector<std::string> pagamentos = SelecionarNaNota("detPag");
  for (const std::string& detPag : pagamentos) {
    pagamento.Append();
    pagamento.FieldByName(impressao::nNF).SetAsString(Dados().FieldByName(impressao::nNF).AsString());
    for (std::string_view campo : {"indPag", "tPag", "xPag", "tpIntegra", "CNPJ", "tBand", "cAut"})
      pagamento.FieldByName(campo).SetAsString(ObterValorTag(campo, detPag));
    pagamento.FieldByName(impressao::vPag).SetAsString(Dinheiro("vPag", detPag));
    pagamento.Post();
  }
  // A note without payments still gets one blank row, so the data set is never empty after this
  // call.
  if (pagamentos.empty()) {
    pagamento.Append();
    pagamento.Post();
  }
}

}  // namespace krv
