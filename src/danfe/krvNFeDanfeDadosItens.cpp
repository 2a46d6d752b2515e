// The items of each note with their taxes, observation text and running totals, and the item details:
// new vehicles, medicine and traceability batches, import declarations.
#include "common/krvNFeUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"

namespace krv {

namespace {
std::string RemoverCDATA(const std::string& aTexto) {
  return rtl::StringReplace(rtl::StringReplace(aTexto, "<![CDATA[", ""), "]]>", "");
}
std::string Dinheiro(std::string_view aTag, std::string_view aXml) { return FormatarValor(ObterValorTag(aTag, aXml)); }
// A missing tag or text that is no number counts as not above zero.
bool MaiorQueZero(std::string_view aTag, std::string_view aXml) {
  const std::optional<double> valor = NumeroPonto(ObterValorTag(aTag, aXml));
  return valor && *valor > 0;
}
// The value of the first attribute of an element as the parser writes it back (name="value", markup
// characters as entities, namespace declarations aside): the item number of a det without a parse.
std::string PrimeiroAtributo(std::string_view aElemento) {
  // Limits the search to the start tag. A ">" inside a value is written as an entity, so the first
  // one found closes the tag.
  const std::string_view tag = aElemento.substr(0, aElemento.find('>'));
  // Each pass reads one name and its quoted value. For <det xmlns:a="u" nItem="12"> the first pass
  // skips the declaration and the second returns "12".
  for (std::size_t pos = tag.find(' '); pos != std::string_view::npos;) {
    const std::size_t igual = tag.find("=\"", pos);
    if (igual == std::string_view::npos) return {};
    const std::size_t fim = tag.find('"', igual + 2);
    if (fim == std::string_view::npos) return {};
    const std::string nome = rtl::Trim(tag.substr(pos, igual - pos));
    if (nome != "xmlns" && nome.rfind("xmlns:", 0) != 0)
      return TkrvTarnUtils::Unescape(std::string(tag.substr(igual + 2, fim - igual - 2)));
    // Goes on behind the closing quote, so text inside a skipped value is not taken for a name.
    pos = fim + 1;
  }
  return {};
}
// Puts the content back under a bare prod root, without attributes, which the paths /prod/med,
// /prod/rastro and /prod/DI start from.
std::string Prod(const std::string& aDet) { return "<prod>" + ObterValorTag("prod", aDet) + "</prod>"; }

// How a tag's text goes into its field: as written, as a Brazilian number, as a Brazilian date.
enum class TForma { Bruto, Valor, Data };
using enum TForma;
struct TCampo {
  std::string_view Campo;
  std::string_view Tag;
  TForma Forma;
};
// Converts and writes the fields in list order; the log path matters for the Data form alone. A
// tag is looked up anywhere in aXml, so the caller narrows the XML when several groups use the
// same tag.
void Preencher(table::TTable& aDataSet, const std::string& aXml, std::initializer_list<TCampo> aCampos,
               std::string_view aPathLog) {
  for (const TCampo& campo : aCampos) {
    const std::string valor = ObterValorTag(campo.Tag, aXml);
    aDataSet.FieldByName(campo.Campo)
        .SetAsString(campo.Forma == Valor  ? FormatarValor(valor)
                     : campo.Forma == Data ? FormatarDataBR(valor, aPathLog)
                                           : valor);
  }
}
}  // namespace

void TkrvNFeDanfeDadosBase::PreencherDetalhes() {
  table::TTable& itens = Itens();
  const std::string declaracao = " xmlns=\"" + std::string(kNamespaceNFe) + "\"";
  rtl::TStringList dets;
  Utils().XPathSelectNodesFrom(fXml, Nota(), "self::kvo:infNFe/kvo:det", dets, std::string(kNamespaceKvo));
  // Taken by value because the text is edited in the loop.
  for (std::string det : dets.Items()) {
    // The row stays open while PreencherItens runs: that method and its helpers write into it
    // without appending or posting an item themselves.
    itens.Append();
    // A det cut out of the note carries the default namespace declaration. It is removed so that
    // the later steps see the plain element.
    if (const std::size_t em = det.find(declaracao); em != std::string::npos) det.erase(em, declaracao.size());
    PreencherItens(det, PrimeiroAtributo(det));
    itens.Post();
  }
}

// The order matters. The item number comes first because the vehicle and batch rows copy it from
// this row, and the totals come last because they read back the amounts written here.
void TkrvNFeDanfeDadosBase::PreencherItens(const std::string& aDet, const std::string& anItem) {
  table::TTable& itens = Itens();
  const std::string det = RemoverCDATA(aDet);
  // Padded to five digits, so "12" becomes "00012" and the text sorts in the same order as the
  // numbers.
  itens.FieldByName(impressao::Item).SetAsString(rtl::Format("%5.5d", {rtl::StrToInt(anItem)}));
  Preencher(itens, det,
            {{"ItemCodigo", "cProd", Bruto},
             {"ItemEAN", "cEAN", Bruto},
             {"ItemCBarra", "cBarra", Bruto},
             {"ItemNCM", "NCM", Bruto},
             {"ItemCEST", "CEST", Bruto},
             {"ItemPedido", "xPed", Bruto},
             {"ItemNumeroPed", "nItemPed", Bruto},
             {"ItemCST", "CST", Bruto},
             {"ItemEX_TIPI", "EXTIPI", Bruto},
             {"ItemORIG", "orig", Bruto},
             {"ItemCFOP", "CFOP", Bruto},
             {"ItemUnidade", "uCom", Bruto},
             {"ItemQuantidade", "qCom", Valor},
             {"ItemVUnit", "vUnCom", Valor}},
            FDiretorioLogErro);
  // The description is taken from a group extracted with the unescape flag, so entities in it
  // print as characters.
  itens.FieldByName(impressao::ItemDescricao).SetAsString(ObterValorTag("xProd", MontarTag("xProd", det, true)));
  // Without the option the three fields are not written at all.
  if (FImprimirUnidadeTributada)
    Preencher(itens, det,
              {{"ItemUnidadeTributada", "uTrib", Bruto},
               {"ItemQuantidadeTributada", "qTrib", Valor},
               {"ItemVUnitTributado", "vUnTrib", Valor}},
              FDiretorioLogErro);
  Preencher(itens, det,
            {{"ItemVTotal", "vProd", Valor},
             {"ItemEANTributada", "cEANTrib", Bruto},
             {"ItemCBarraTributada", "cBarraTrib", Bruto},
             {"ItemVDesc", "vDesc", Valor},
             {"ItemVSeg", "vSeg", Valor},
             {"ItemVFrete", "vFrete", Valor},
             {"ItemVOutro", "vOutro", Valor},
             {"ItemVTotTrib", "vTotTrib", Valor},
             {"ItemNFCI", "nFCI", Bruto}},
            FDiretorioLogErro);
  // Built from aDet and not from det: this XML is parsed again, and text in a CDATA section may
  // hold characters that need its markers.
  PreencherMedicamentos(Prod(aDet));
  PreencherMedicamentoItem(det);
  PreencherVeiculoNovo(det);
  Preencher(itens, det,
            {{"ItemAliqIPI", "pIPI", Valor},
             {"ItemVIPI", "vIPI", Valor},
             {"ItemClEnq", "clEnq", Bruto},
             {"ItemCNPJProd", "CNPJProd", Bruto},
             {"ItemCSelo", "cSelo", Bruto},
             {"ItemQCelo", "qSelo", Bruto},
             {"ItemCEnq", "cEnq", Bruto},
             {"ItemPDevol", "pDevol", Bruto},
             {"ItemVIPIDevol", "vIPIDevol", Bruto}},
            FDiretorioLogErro);
  MontarObsItem(det);
  PreencherItemICMS(det);
  PreencherItemPISCOFINS(det);
  PreencherItemII(det);
  // Adds up the formatted fields of this row, so it has to follow the ICMS, PIS, COFINS and import
  // tax steps.
  AcumularTotaisItem();
}

// Works on the ICMS group alone, since vBC also appears under PIS, COFINS and II.
void TkrvNFeDanfeDadosBase::PreencherItemICMS(const std::string& aDet) {
  table::TTable& itens = Itens();
  const std::string icms = MontarTag("ICMS", aDet);
  // With exemption reason 7 the ICMS amount is left blank; the exempted amount and the reason
  // still go to their own fields at the end of this method.
  itens.FieldByName(impressao::ItemVIcms)
      .SetAsString(ObterValorTag("motDesICMS", icms) == "7" ? std::string() : Dinheiro("vICMS", icms));
  Preencher(itens, icms,
            {{"ItemBCalcIcms", "vBC", Valor},
             {"ItemAliqIcms", "pICMS", Valor},
             {"ItemAliqIcmsST", "pICMSST", Valor},
             {"ItemVIcmsST", "vICMSST", Valor},
             {"ItemBCalcIcmsST", "vBCST", Valor},
             {"ItemPercMargemValorAdiICMSST", "pMVAST", Valor}},
            FDiretorioLogErro);
  // These fields are filled from manual version 6.0 on. For older versions they are not even
  // looked up, so the columns need not exist there.
  if (fVersaoManual >= vm60)
    Preencher(itens, icms,
              {{"ItemBcalcFCP", "vBCFCP", Valor},
               {"ItemAliqFCP", "pFCP", Valor},
               {"ItemVFCP", "vFCP", Valor},
               {"ItemBcalcFCPST", "vBCFCPST", Valor},
               {"ItemAliqFCPST", "pFCPST", Valor},
               {"ItemVFCPST", "vFCPST", Valor},
               {"ItemBcalcFCPSTRet", "vBCFCPSTRet", Valor},
               {"ItemAliqFCPSTRet", "pFCPSTRet", Valor},
               {"ItemVFCPSTRet", "vFCPSTRet", Valor},
               {"ItemPRedBcEfet", "pRedBCEfet", Valor},
               {"ItemVBcEfet", "vBCEfet", Valor},
               {"ItemPImcsEfet", "pICMSEfet", Valor},
               {"ItemVIcmsEfet", "vICMSEfet", Valor},
               {"ItemAliqSuport", "pST", Valor},
               {"ItemVBCSTRet", "vBCSTRet", Valor},
               {"ItemVICMSSubstituto", "vICMSSubstituto", Valor},
               {"ItemPCredSN", "pCredSN", Valor},
               {"ItemVCredICMSSN", "vCredICMSSN", Valor}},
              FDiretorioLogErro);
  Preencher(itens, icms,
            {{"ItemVIcmsDesonerado", "vICMSDeson", Valor}, {"ItemMotivoDesoneracaoICMS", "motDesICMS", Bruto}},
            FDiretorioLogErro);
}

// PIS and COFINS share the tags vBC, CST, qBCProd and vAliqProd. Each group is cut out before
// reading, so that neither tax picks up the other's base.
void TkrvNFeDanfeDadosBase::PreencherItemPISCOFINS(const std::string& aDet) {
  table::TTable& itens = Itens();
  const std::string pis = MontarTag("PIS", aDet);
  Preencher(itens, pis,
            {{"ItemVPIS", "vPIS", Valor},
             {"ItemBCalcPIS", "vBC", Valor},
             {"ItemAliqPIS", "pPIS", Valor},
             {"ItemCSTPIS", "CST", Valor},
             {"ItemQBCProdPIS", "qBCProd", Valor},
             {"ItemVAliqProdPIS", "vAliqProd", Valor}},
            FDiretorioLogErro);
  const std::string cofins = MontarTag("COFINS", aDet);
  Preencher(itens, cofins,
            {{"ItemVCOFINS", "vCOFINS", Valor},
             {"ItemBCalcCOFINS", "vBC", Valor},
             {"ItemAliqCOFINS", "pCOFINS", Valor},
             {"ItemCSTCOFINS", "CST", Valor},
             {"ItemQBCProdCOFINS", "qBCProd", Valor},
             {"ItemVAliqProdCOFINS", "vAliqProd", Valor}},
            FDiretorioLogErro);
}

// Here too the group is cut out first, because its vBC would be confused with the base of another
// tax.
void TkrvNFeDanfeDadosBase::PreencherItemII(const std::string& aDet) {
  Preencher(Itens(), MontarTag("II", aDet),
            {{"ItemIIvBC", "vBC", Valor},
             {"ItemIIvDespAdu", "vDespAdu", Valor},
             {"ItemIIvII", "vII", Valor},
             {"ItemIIvIOF", "vIOF", Valor}},
            FDiretorioLogErro);
}

// Joins up to three parts into ItemObs: the item's own text, the FCP lines and the single-phase
// ICMS sentence. The last two depend on their options.
void TkrvNFeDanfeDadosBase::MontarObsItem(const std::string& aDet) {
  const std::string obs = ObterValorTag("infAdProd", MontarTag("infAdProd", aDet, true));
  const std::string icms = MontarTag("ICMS", aDet);
  std::string fcp;
  if (FMensagemFCP) {
    if (MaiorQueZero("vFCP", icms))
      fcp = "Base de Cálculo FCP: R$" +
            (ObterValorTag("CST", icms) == "00" ? Dinheiro("vBC", icms) : Dinheiro("vBCFCP", icms)) +
            "\r\nAlíquota FCP: " + Dinheiro("pFCP", icms) + "%\r\nValor FCP: R$" + Dinheiro("vFCP", icms);
    // The three FCP blocks are tested separately, so an item can show any combination of them.
    if (MaiorQueZero("vFCPST", icms))
      fcp += "\r\nBase de Cálculo FCP ST: R$" + Dinheiro("vBCFCPST", icms) +
             "\r\nAlíquota FCP ST: " + Dinheiro("pFCPST", icms) + "%\r\nValor FCP ST: R$" + Dinheiro("vFCPST", icms);
    if (MaiorQueZero("vFCPSTRet", icms))
      fcp += "\r\nBase Cálculo FCP ST Retido Ant. R$" + Dinheiro("vBCFCPSTRet", icms) +
             "\r\nAlíquota FCP ST Retido Ant.: " + Dinheiro("pFCPSTRet", icms) +
             "%\r\nValor FCP ST Retido Ant. R$: " + Dinheiro("vFCPSTRet", icms);
  }
  std::string mono;
  if (FMensagemIcmsMonofasico) {
    // The rate is read from the item's tag, so no division is needed here.
    const auto texto = [&](std::string_view aTitulo, std::string_view aQ, std::string_view aAliq,
                           std::string_view aValor) {
      return std::string(aTitulo) + ": BC " + Dinheiro(aQ, icms) + " (em litros); Alíquota: R$ " +
             Dinheiro(aAliq, icms) + "; ICMS mono: R$ " + Dinheiro(aValor, icms);
    };
    // Read as a number, so "02" matches 2. An item without a CST, such as one with a CSOSN, gives
    // -1 and gets no sentence.
    switch (rtl::StrToIntDef(ObterValorTag("CST", icms), -1)) {
      case 2:
      case 15:
        if (MaiorQueZero("qBCMono", icms)) mono = texto("ICMS monofásico próprio", "qBCMono", "adRemICMS", "vICMSMono");
        // For CST 15 a retention base above zero replaces the sentence set just before; without
        // one, the sentence on the own tax stays.
        if (rtl::StrToIntDef(ObterValorTag("CST", icms), -1) == 15 && MaiorQueZero("qBCMonoReten", icms))
          mono = texto("ICMS monofásico sujeito a retenção", "qBCMonoReten", "adRemICMSReten", "vICMSMonoReten");
        break;
      case 53: mono = "ICMS monofásico sobre combustíveis diferido conforme Convênio ICMS 199/2022"; break;
      case 61: mono = "ICMS monofásico sobre combustíveis cobrado anteriormente conforme Convênio ICMS 199/2022"; break;
      default: break;
    }
  }
  // A break is placed before a part that has text, so an item without FCP or single-phase tax
  // keeps its own text unchanged.
  Itens().FieldByName(impressao::ItemObs).SetAsString(obs + (fcp.empty() ? "" : "\r\n" + fcp) +
                                             (mono.empty() ? "" : "\r\n" + mono));
}

// Keeps the running totals in the note's row as formatted text. Each item adds its amounts to what
// is there, so it must run once per item, while that item's row is current.
void TkrvNFeDanfeDadosBase::AcumularTotaisItem() {
  static constexpr std::pair<std::string_view, std::string_view> kPares[] = {
      {"ItemBCalcIcms", "TotalItemBCalcIcms"},         {"ItemBCalcPIS", "TotalItemBCalcPIS"},
      {"ItemBCalcCOFINS", "TotalItemBCalcCOFINS"},     {"ItemBCalcIcmsST", "TotalItemBCalcIcmsST"},
      {"ItemBcalcFCP", "TotalItemBcalcFCP"},           {"ItemBcalcFCPST", "TotalItemBcalcFCPST"},
      {"ItemBcalcFCPSTRet", "TotalItemBcalcFCPSTRet"}, {"ItemVBcEfet", "TotalItemVBcEfet"},
      {"ItemVBCSTRet", "TotalItemVBCSTRet"},           {"ItemIIvBC", "TotalItemIIvBC"}};
  table::TTable& itens = Itens();
  table::TTable& dados = Dados();
  for (const auto& [item, total] : kPares) {
    // FindField is used because the item table may lack some of these columns, such as the FCP
    // ones; a missing column is passed over. The total's field, in contrast, is expected to exist.
    const table::TField* campo = itens.FindField(item);
    if (!campo) continue;
    const auto valor = [](const std::string& aTexto) {
      // The dots are thousands separators and have to go before the conversion: "1.234,56" becomes
      // "1234,56". Empty text counts as zero, which also starts a total off.
      return MoedaBR(rtl::StringReplace(aTexto, ".", "")).value_or(0);
    };
    table::TField& soma = dados.FieldByName(total);
    // With "1.234,56" in the item and "100,00" in the total, the new total is 1334.56, written
    // back in the Brazilian format.
    soma.SetAsString(FormatarMoedaBR(valor(campo->AsString()) + valor(soma.AsString())));
  }
}

// Adds a row for every item, whether or not it is a vehicle. Without a veicProd group the row
// still carries the item number.
void TkrvNFeDanfeDadosBase::PreencherVeiculoNovo(const std::string& aDet) {
  table::TTable& veic = *DataSet(TDanfeDataSet::DadosVeiculosNovos);
  veic.Append();
  veic.FieldByName(impressao::Item).SetAsString(Itens().FieldByName(impressao::Item).AsString());
  const std::string veicProd = MontarTag("veicProd", aDet);
  // The field is spelt tpOp and the tag tpOP, so it cannot join the loop below, where one name
  // serves for both.
  veic.FieldByName(impressao::tpOp).SetAsString(ObterValorTag("tpOP", veicProd));
  for (std::string_view campo : {"chassi", "cCor", "xCor", "pot", "cilin", "pesoL", "pesoB", "nSerie", "tpComb",
                                 "nMotor", "CMT", "dist", "RENAVAM", "anoMod", "anoFab", "tpPint", "tpVeic", "espVeic",
                                 "VIN", "condVeic", "cMod", "lota", "cCorDENATRAN"})
    veic.FieldByName(campo).SetAsString(ObterValorTag(campo, veicProd));
  veic.Post();
}

// Adds a row per medicine batch, tied to the item by the number already written in the item row.
void TkrvNFeDanfeDadosBase::PreencherMedicamentos(const std::string& aProd) {
  table::TTable& lotes = *DataSet(TDanfeDataSet::DadosLotesMedicamento);
  const std::vector<std::string> meds = SelecionarSeHouver(aProd, "med", "/prod/med");
  for (const std::string& med : meds) {
    lotes.Append();
    lotes.FieldByName(impressao::Item).SetAsString(Itens().FieldByName(impressao::Item).AsString());
    Preencher(lotes, med,
              {{"nLote", "nLote", Bruto},
               {"qLote", "qLote", Bruto},
               {"dFab", "dFab", Data},
               {"dVal", "dVal", Data},
               {"vPMC", "vPMC", Valor}},
              FDiretorioLogErro);
    lotes.Post();
  }
  // Keeps the table from staying empty: the first item without batches adds a blank row if there
  // is none yet. Further items without batches add nothing, and real rows from later items follow
  // the blank one.
  if (meds.empty() && lotes.RecordCount() == 0) {
    lotes.Append();
    lotes.Post();
  }
}

// Copies the batch data into the item row itself. The dates stay as written in the XML here,
// whereas the batch table gets them in Brazilian format.
void TkrvNFeDanfeDadosBase::PreencherMedicamentoItem(const std::string& aDet) {
  Preencher(Itens(), aDet,
            {{"ItemNLote", "nLote", Bruto},
             {"ItemQLote", "qLote", Bruto},
             {"ItemDFab", "dFab", Bruto},
             {"ItemDVal", "dVal", Bruto},
             {"ItemVPMC", "vPMC", Valor}},
            FDiretorioLogErro);
}

// Corrects the CST after the parent has filled the row. The parent looks for that tag in the whole
// item, where PIS and COFINS have a CST as well.
void TkrvNFeDanfeDados40::PreencherItens(const std::string& aDet, const std::string& anItem) {
  TkrvNFeDanfeDados30::PreencherItens(aDet, anItem);
  const std::string det = RemoverCDATA(aDet);
  // An item with a CSOSN has no ICMS CST, so the CSOSN is shown in its place.
  if (const std::string csosn = ObterValorTag("CSOSN", det); !csosn.empty())
    Itens().FieldByName(impressao::ItemCST).SetAsString(csosn);
  // Service items have no ICMS code, so the column is cleared. Being last, this also overrides a
  // CSOSN.
  if (MontarTag("ISSQN", det) != "<ISSQN></ISSQN>") Itens().FieldByName(impressao::ItemCST).SetAsString("");
}

void TkrvNFeDanfeDados60::PreencherItens(const std::string& aDet, const std::string& anItem) {
  TkrvNFeDanfeDados50::PreencherItens(aDet, anItem);
  // Both calls copy the item number from the current row, so they come after the parent call that
  // writes it. They also get the XML with its CDATA markers, as it is parsed again.
  PreencherRastro(Prod(aDet));
  PreencherDeclaracoesImportacao(Prod(aDet));
}

// Leaves out quantity and dates of the batch, which this version lists per batch in
// PreencherRastro, and adds the ANVISA code and the exemption reason.
void TkrvNFeDanfeDados60::PreencherMedicamentoItem(const std::string& aDet) {
  Preencher(Itens(), aDet,
            {{"ItemNLote", "nLote", Bruto},
             {"ItemVPMC", "vPMC", Valor},
             {"ItemXMotivoIsencao", "xMotivoIsencao", Bruto},
             {"ItemCProdANVISA", "cProdANVISA", Bruto}},
            FDiretorioLogErro);
}

// Does for traceability batches what PreencherMedicamentos does for medicine: one row per batch,
// with the item number, and dates in Brazilian format.
void TkrvNFeDanfeDados60::PreencherRastro(const std::string& aProd) {
  table::TTable& lotes = *DataSet(TDanfeDataSet::DadosLotesRastreabilidade);
  const std::vector<std::string> rastros = SelecionarSeHouver(aProd, "rastro", "/prod/rastro");
  for (const std::string& rastro : rastros) {
    lotes.Append();
    lotes.FieldByName(impressao::Item).SetAsString(Itens().FieldByName(impressao::Item).AsString());
    Preencher(lotes, rastro,
              {{"nLote", "nLote", Bruto},
               {"qLote", "qLote", Bruto},
               {"dFab", "dFab", Data},
               {"dVal", "dVal", Data},
               {"cAgreg", "cAgreg", Bruto}},
              FDiretorioLogErro);
    lotes.Post();
  }
  // One blank row in total stands for items without batches, and it is added when the table has no
  // row at all.
  if (rastros.empty() && lotes.RecordCount() == 0) {
    lotes.Append();
    lotes.Post();
  }
}

// Flattens two levels into one table: each addition of a declaration becomes a row that repeats
// the declaration's data. A declaration with three additions gives three rows with the same nDI.
void TkrvNFeDanfeDados60::PreencherDeclaracoesImportacao(const std::string& aProd) {
  table::TTable& importacao = *DataSet(TDanfeDataSet::DadosDeclaracoesImportacao);
  const std::vector<std::string> declaracoes = SelecionarSeHouver(aProd, "DI", "/prod/DI");
  // Adds the single blank row for a table that would otherwise be empty. The loop below then has
  // nothing to do, as the list is empty in this case.
  if (declaracoes.empty() && importacao.RecordCount() == 0) {
    importacao.Append();
    importacao.Post();
  }
  for (const std::string& declaracao : declaracoes) {
    // Opens a row and fills the declaration's part but does not post it, so that the addition's
    // fields can go into the same row. Each call must be followed by one Post.
    const auto cabecalho = [&] {
      importacao.Append();
      importacao.FieldByName(impressao::Item).SetAsString(Itens().FieldByName(impressao::Item).AsString());
      Preencher(importacao, declaracao,
                {{"nDI", "nDI", Bruto},
                 {"dDI", "dDI", Data},
                 {"xLocDesemb", "xLocDesemb", Bruto},
                 {"UFDesemb", "UFDesemb", Bruto},
                 {"dDesemb", "dDesemb", Data},
                 {"tpViaTransp", "tpViaTransp", Bruto},
                 {"vAFRMM", "vAFRMM", Valor},
                 {"tpIntermedio", "tpIntermedio", Bruto},
                 {"CNPJ", "CNPJ", Bruto},
                 {"UFTerceiro", "UFTerceiro", Bruto},
                 {"cExportador", "cExportador", Bruto}},
                FDiretorioLogErro);
    };
    // The declaration is parsed as a document of its own, so the path starts at DI and finds the
    // additions of this declaration alone.
    const std::vector<std::string> adicoes = Selecionar(declaracao, "/DI/adi");
    for (const std::string& adi : adicoes) {
      cabecalho();
      Preencher(importacao, adi,
                {{"nAdicao", "nAdicao", Bruto},
                 {"nSeqAdic", "nSeqAdic", Bruto},
                 {"cFabricante", "cFabricante", Bruto},
                 {"vDescDI", "vDescDI", Valor},
                 {"nDraw", "nDraw", Bruto}},
                FDiretorioLogErro);
      importacao.Post();
    }
    // A declaration without additions would vanish from the table; it gets one row with its own
    // data and no addition fields.
    if (adicoes.empty()) {
      cabecalho();
      importacao.Post();
    }
  }
}

}  // namespace krv
