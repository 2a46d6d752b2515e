// Carrier and vehicle, volumes and their summary, totals, withholdings, change, duplicates, invoice and
// payments of each note.
#include "common/krvNFeUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "rtl/Exception.h"
#include "rtl/Strings.h"

namespace krv {

namespace {
std::string Dinheiro(std::string_view aTag, std::string_view aXml) { return FormatarValor(ObterValorTag(aTag, aXml)); }

void Dinheiros(TkrvDataSet& aDataSet, const std::string& aGrupo,
               std::initializer_list<std::pair<std::string_view, std::string_view>> aCampos) {
  for (const auto& [campo, tag] : aCampos) aDataSet.Set(campo, Dinheiro(tag, aGrupo));
}

// The texts between each pair of aAbre and aFecha within the group aGrupo of the text (up to aFolga
// characters past its end tag), with the position of each end tag.
struct TTrecho {
  std::string Texto;
  std::size_t Fim;
};
std::vector<TTrecho> Trechos(const std::string& aXml, std::string_view aGrupo, std::string_view aAbre,
                             std::string_view aFecha) {
  std::vector<TTrecho> trechos;
  const std::string inicioGrupo = "<" + std::string(aGrupo) + ">";
  const std::string fimGrupo = "</" + std::string(aGrupo) + ">";
  const std::size_t inicio = aXml.find(inicioGrupo);
  if (inicio == std::string::npos) return trechos;
  const std::size_t fim = aXml.find(fimGrupo, inicio);
  const std::size_t limite = fim == std::string::npos ? aXml.size() : std::min(aXml.size(), fim + fimGrupo.size());
  std::size_t abre = std::string::npos;
  for (std::size_t i = inicio; i < limite; ++i) {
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
  const std::optional<std::int64_t> valor = MoedaBR(rtl::StringReplace(aTexto, ".", ""));
  if (!valor) throw rtl::EConvertError("'" + aTexto + "' is not a valid floating point value");
  return static_cast<double>(*valor) / 10000.0;
}
}  // namespace

void TkrvNFeDanfeDadosBase::PreencherTransporte() {
  TkrvDataSet& d = Dados();
  const std::string g = MontarTag("transp", fXmlNF);
  const std::string modFrete = ObterValorTag("modFrete", g);
  if (modFrete == "0") d.Set("TraModFrete", "1");
  else if (modFrete == "1") d.Set("TraModFrete", "2");
  const std::string cnpj = ObterValorTag("CNPJ", g);
  d.Set("TraCNPJ", cnpj.empty() ? ObterValorTag("CPF", g) : cnpj);
  d.Set("TraNome", ObterValorTag("xNome", g));
  d.Set("TraIE", ObterValorTag("IE", g));
  d.Set("TraEnd", ObterValorTag("xEnder", g));
  d.Set("TraMun", ObterValorTag("xMun", g));
  d.Set("TraUF", ObterValorTagFilho("transporta", "UF", g));
}

void TkrvNFeDanfeDados202::PreencherTransporte() {
  TkrvNFeDanfeDadosBase::PreencherTransporte();
  Dados().Set("TraModFrete", ObterValorTag("modFrete", ObterValorTag("transp", fXmlNF)));
}

void TkrvNFeDanfeDados40::PreencherTransporte() {
  TkrvNFeDanfeDados30::PreencherTransporte();
  TkrvDataSet& d = Dados();
  const std::string mod = d.Get("TraModFrete");
  const bool layout400 = fXmlNF.find("versao=\"4.00\"") != std::string::npos;
  static constexpr std::string_view kAntes[] = {"-Emitente", "-Dest/Rem", "-Terceiros", "", "", "", "", "", "", "-Sem Frete"};
  static constexpr std::string_view k400[] = {" - Rem.", " - Dest.", " - Terc.", " - Rem.", " - Dest.",
                                              "",        "",         "",         "",        "-Sem Frete"};
  if (mod.size() != 1 || mod[0] < '0' || mod[0] > '9') return;
  const std::size_t i = static_cast<std::size_t>(mod[0] - '0');
  if (const std::string_view sufixo = layout400 ? k400[i] : kAntes[i]; !sufixo.empty())
    d.Set("TraDescMod", mod + std::string(sufixo));
}

namespace {
// A plate written in the complementary information ("PLACA: ABC1D23-SP "), with its state when given.
bool ExtrairPlacaInfCpl(const std::string& aInfCpl, std::string& aPlaca, std::string& aUF) {
  std::string trecho;
  if (!TkrvTarnUtils::RegexMatchInsensitiveMultiline(
          R"((PLACA|PLACA VEICULO):?\s?(([A-Za-z]{3}\d{4})|([A-Za-z]{3}\d{1}[A-Za-z]{1}\d{2}))(-[A-Za-z]{2}\s)?)",
          aInfCpl, trecho))
    return false;
  std::string placa, uf;
  TkrvTarnUtils::RegexMatchInsensitiveMultiline(
      R"((PLACA|PLACA VEICULO):?\s?([A-Za-z]{3}\d{4})|([A-Za-z]{3}\d{1}[A-Za-z]{1}\d{2}))", trecho, placa);
  TkrvTarnUtils::RegexMatchInsensitiveMultiline(R"(-[A-Za-z]{2}\s)", trecho, uf);
  if (placa.empty()) return false;
  placa = rtl::UpperCase(placa);
  for (std::string_view palavra : {"PLACA", "VEICULO", ":"}) placa = rtl::Trim(rtl::StringReplace(placa, palavra, ""));
  if (placa.empty()) return false;
  aPlaca = placa;
  aUF = rtl::Trim(rtl::StringReplace(rtl::UpperCase(uf), "-", ""));
  return true;
}
}  // namespace

void TkrvNFeDanfeDadosBase::PreencherVeiculoTransporte() {
  TkrvDataSet& d = Dados();
  std::string g = MontarTag("veicTransp", fXmlNF);
  if (g == "<veicTransp></veicTransp>") g = MontarTag("reboque", fXmlNF);
  d.Set("VeiCodigoANTT", ObterValorTag("RNTC", g));
  d.Set("VeiPlaca", ObterValorTag("placa", g));
  d.Set("VeiUF", ObterValorTag("UF", g));
  std::string placa, uf;
  if (d.Get("VeiPlaca").empty() && ExtrairPlacaInfCpl(ObterValorTag("infCpl", fXmlNF), placa, uf)) {
    d.Set("VeiPlaca", placa);
    d.Set("VeiUF", uf);
  }
}

void TkrvNFeDanfeDadosBase::PreencherVolumes() {
  TkrvDataSet& vol = *DataSet(TDanfeDataSet::vol);
  for (const TTrecho& trecho : Trechos(fXmlNF, "transp", "<vol>", "</vol>")) {
    vol.Append();
    vol.Set("nNF", Dados().Get("nNF"));
    vol.Set("VolQuantidade", ObterValorTag("qVol", trecho.Texto));
    vol.Set("VolEspecie", ObterValorTag("esp", trecho.Texto));
    vol.Set("VolMarca", ObterValorTag("marca", trecho.Texto));
    vol.Set("VolNumeracao", ObterValorTag("nVol", trecho.Texto));
    const std::string pesoL = ObterValorTag("pesoL", trecho.Texto);
    const std::string pesoB = ObterValorTag("pesoB", trecho.Texto);
    vol.Set("VolPesoLiquido", pesoL.empty() ? std::string() : FormatarValor(pesoL));
    vol.Set("VolPesoBruto", pesoB.empty() ? std::string() : FormatarValor(pesoB));
    vol.Post();
  }
}

void TkrvNFeDanfeDadosBase::PreencherResumoVolumes() {
  TkrvDataSet& d = Dados();
  TkrvDataSet& vol = *DataSet(TDanfeDataSet::vol);
  static constexpr std::string_view kCampos[] = {"VolQuantidade", "VolEspecie",   "VolMarca",
                                                 "VolNumeracao",  "VolPesoBruto", "VolPesoLiquido"};
  if (!FImprimirVolume || vol.RecordCount() <= 1) {
    // The last volume written (none: empty values).
    for (std::string_view campo : kCampos) d.Set(campo, vol.HasCurrent() && vol.RecordCount() ? vol.Get(campo) : "");
    return;
  }
  for (std::string_view campo : {"VolEspecie", "VolMarca", "VolNumeracao"}) d.Set(campo, "VER INF. COMP.");
  double quantidade = 0, bruto = 0, liquido = 0;
  for (bool ha = vol.First(); ha; ha = vol.Next()) {
    if (!vol.Get("VolQuantidade").empty()) quantidade += NumeroVolume(vol.Get("VolQuantidade"));
    if (!vol.Get("VolPesoBruto").empty()) bruto += NumeroVolume(vol.Get("VolPesoBruto"));
    if (!vol.Get("VolPesoLiquido").empty()) liquido += NumeroVolume(vol.Get("VolPesoLiquido"));
  }
  d.Set("VolQuantidade", NumeroCurto(quantidade, ','));
  if (bruto > 0) d.Set("VolPesoBruto", FormatarPeso(bruto));
  if (liquido > 0) d.Set("VolPesoLiquido", FormatarPeso(liquido));
}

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

void TkrvNFeDanfeDadosBase::PreencherTotaisISSQN() {
  Dinheiros(Dados(), MontarTag("ISSQNtot", fXmlNF),
            {{"ValorTotServ", "vServ"}, {"BaseCalcISSQN", "vBC"}, {"ValorTotISSQN", "vISS"}, {"vISSRet", "vISSRet"}});
}

void TkrvNFeDanfeDadosBase::PreencherRetencoes() {
  Dinheiros(Dados(), MontarTag("retTrib", fXmlNF),
            {{"vRetPIS", "vRetPIS"}, {"vRetCOFINS", "vRetCOFINS"}, {"vRetCSLL", "vRetCSLL"}, {"vBCIRRF", "vBCIRRF"},
             {"vIRRF", "vIRRF"}, {"vBCRetPrev", "vBCRetPrev"}, {"vRetPrev", "vRetPrev"}});
}

void TkrvNFeDanfeDadosBase::PreencherTroco() {
  Dados().Set("vTroco", fVersaoManual >= vm60 ? Dinheiro("vTroco", MontarTag("pag", fXmlNF)) : "0,00");
}

namespace {
std::string DataVencimento(const std::string& adVenc) {
  return rtl::Utf8Copy(adVenc, 9, 2) + "/" + rtl::Utf8Copy(adVenc, 6, 2) + "/" + rtl::Utf8Copy(adVenc, 1, 4);
}
}  // namespace

void TkrvNFeDanfeDadosBase::PreencherDuplicatas() {
  TkrvDataSet& cobranca = *DataSet(TDanfeDataSet::DadosCobranca);
  for (const TTrecho& dup : Trechos(fXmlNF, "cobr", "<dup>", "</dup>")) {
    cobranca.Append();
    cobranca.Set("Handle_Duplicata", std::to_string(dup.Fim));
    cobranca.Set("nNF", Dados().Get("nNF"));
    cobranca.Set("NumDuplicata", ObterValorTag("nDup", dup.Texto));
    cobranca.Set("DtVencimento", DataVencimento(ObterValorTag("dVenc", dup.Texto)));
    cobranca.Set("ValorDuplicata", Dinheiro("vDup", dup.Texto));
    cobranca.Post();
  }
}

void TkrvNFeDanfeDadosBase::PreencherFatura() {
  TkrvDataSet& fatura = *DataSet(TDanfeDataSet::DadosFatura);
  for (std::size_t i = Trechos(fXmlNF, "cobr", "<fat>", "</fat>").size(); i > 0; --i) {
    fatura.Append();
    fatura.Set("nNF", Dados().Get("nNF"));
    fatura.Set("NumeroFatura", Dinheiro("nFat", fXmlNF));
    fatura.Set("valorOriginalFatura", Dinheiro("vOrig", fXmlNF));
    fatura.Set("ValorDesconto", FormatarValor(ObterValorTagFilho("cobr", "vDesc", fXmlNF)));
    fatura.Set("ValorLiquido", Dinheiro("vLiq", fXmlNF));
    fatura.Post();
  }
}

void TkrvNFeDanfeDadosBase::PreencherPagamentos() {
  TkrvDataSet& pagamento = *DataSet(TDanfeDataSet::DadosPagamento);
  const std::vector<std::string> pagamentos = SelecionarNaNota("//*[local-name()=\"detPag\"]");
  for (const std::string& pag : pagamentos) {
    pagamento.Append();
    pagamento.Set("nNF", Dados().Get("nNF"));
    for (std::string_view campo : {"indPag", "tPag", "xPag", "tpIntegra", "CNPJ", "tBand", "cAut"})
      pagamento.Set(campo, ObterValorTag(campo, pag));
    pagamento.Set("vPag", Dinheiro("vPag", pag));
    pagamento.Post();
  }
  if (pagamentos.empty()) {
    pagamento.Append();
    pagamento.Post();
  }
}

}  // namespace krv
