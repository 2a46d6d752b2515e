// The items of each note with their taxes, observation text and running totals, and the item details:
// new vehicles, medicine and traceability batches, import declarations.
#include "common/krvNFeUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"

namespace krv {

namespace {
std::string RemoverCDATA(const std::string& aTexto) {
  return rtl::StringReplace(rtl::StringReplace(aTexto, "<![CDATA[", ""), "]]>", "");
}
std::string Dinheiro(std::string_view aTag, std::string_view aXml) { return FormatarValor(ObterValorTag(aTag, aXml)); }
bool MaiorQueZero(std::string_view aTag, std::string_view aXml) {
  const std::optional<double> valor = NumeroPonto(ObterValorTag(aTag, aXml));
  return valor && *valor > 0;
}
// The value of the first attribute of an element as the parser writes it back (name="value", markup
// characters as entities, namespace declarations aside): the item number of a det without a parse.
std::string PrimeiroAtributo(std::string_view aElemento) {
  const std::string_view tag = aElemento.substr(0, aElemento.find('>'));
  for (std::size_t pos = tag.find(' '); pos != std::string_view::npos;) {
    const std::size_t igual = tag.find("=\"", pos);
    if (igual == std::string_view::npos) return {};
    const std::size_t fim = tag.find('"', igual + 2);
    if (fim == std::string_view::npos) return {};
    const std::string nome = rtl::Trim(tag.substr(pos, igual - pos));
    if (nome != "xmlns" && nome.rfind("xmlns:", 0) != 0)
      return TkrvTarnUtils::Unescape(std::string(tag.substr(igual + 2, fim - igual - 2)));
    pos = fim + 1;
  }
  return {};
}
std::string Prod(const std::string& aDet) { return "<prod>" + ObterValorTag("prod", aDet) + "</prod>"; }

enum class TForma { Bruto, Dinheiro, Data };
struct TCampo {
  std::string_view Campo;
  std::string_view Tag;
  TForma Forma;
};
void Preencher(TkrvDataSet& aDataSet, const std::string& aXml, std::initializer_list<TCampo> aCampos,
               std::string_view aPathLog) {
  for (const TCampo& c : aCampos) {
    const std::string valor = ObterValorTag(c.Tag, aXml);
    aDataSet.Set(c.Campo, c.Forma == TForma::Dinheiro ? FormatarValor(valor)
                          : c.Forma == TForma::Data   ? FormatarDataBR(valor, aPathLog)
                                                      : valor);
  }
}
constexpr TForma B = TForma::Bruto, M = TForma::Dinheiro, D = TForma::Data;
}  // namespace

void TkrvNFeDanfeDadosBase::PreencherDetalhes() {
  TkrvDataSet& itens = Itens();
  const std::string declaracao = " xmlns=\"" + std::string(kNamespaceNFe) + "\"";
  for (std::string det : SelecionarNaNota("/self::kvo:infNFe/kvo:det")) {
    itens.Append();
    if (const std::size_t em = det.find(declaracao); em != std::string::npos) det.erase(em, declaracao.size());
    PreencherItens(det, PrimeiroAtributo(det));
    itens.Post();
  }
}

void TkrvNFeDanfeDadosBase::PreencherItens(const std::string& aDet, const std::string& anItem) {
  TkrvDataSet& it = Itens();
  const std::string d = RemoverCDATA(aDet);
  it.Set("Item", rtl::Format("%5.5d", {rtl::StrToInt(anItem)}));
  Preencher(it, d,
            {{"ItemCodigo", "cProd", B}, {"ItemEAN", "cEAN", B}, {"ItemCBarra", "cBarra", B}, {"ItemNCM", "NCM", B},
             {"ItemCEST", "CEST", B}, {"ItemPedido", "xPed", B}, {"ItemNumeroPed", "nItemPed", B},
             {"ItemCST", "CST", B}, {"ItemEX_TIPI", "EXTIPI", B}, {"ItemORIG", "orig", B}, {"ItemCFOP", "CFOP", B},
             {"ItemUnidade", "uCom", B}, {"ItemQuantidade", "qCom", M}, {"ItemVUnit", "vUnCom", M}},
            FDiretorioLogErro);
  it.Set("ItemDescricao", ObterValorTag("xProd", MontarTag("xProd", d, true)));
  if (FImprimirUnidadeTributada)
    Preencher(it, d, {{"ItemUnidadeTributada", "uTrib", B}, {"ItemQuantidadeTributada", "qTrib", M},
                      {"ItemVUnitTributado", "vUnTrib", M}},
              FDiretorioLogErro);
  Preencher(it, d,
            {{"ItemVTotal", "vProd", M}, {"ItemEANTributada", "cEANTrib", B}, {"ItemCBarraTributada", "cBarraTrib", B},
             {"ItemVDesc", "vDesc", M}, {"ItemVSeg", "vSeg", M}, {"ItemVFrete", "vFrete", M},
             {"ItemVOutro", "vOutro", M}, {"ItemVTotTrib", "vTotTrib", M}, {"ItemNFCI", "nFCI", B}},
            FDiretorioLogErro);
  PreencherMedicamentos(Prod(aDet));
  PreencherMedicamentoItem(d);
  PreencherVeiculoNovo(d);
  Preencher(it, d,
            {{"ItemAliqIPI", "pIPI", M}, {"ItemVIPI", "vIPI", M}, {"ItemClEnq", "clEnq", B},
             {"ItemCNPJProd", "CNPJProd", B}, {"ItemCSelo", "cSelo", B}, {"ItemQCelo", "qSelo", B},
             {"ItemCEnq", "cEnq", B}, {"ItemPDevol", "pDevol", B}, {"ItemVIPIDevol", "vIPIDevol", B}},
            FDiretorioLogErro);
  MontarObsItem(d);
  PreencherItemICMS(d);
  PreencherItemPISCOFINS(d);
  PreencherItemII(d);
  AcumularTotaisItem();
}

void TkrvNFeDanfeDadosBase::PreencherItemICMS(const std::string& aDet) {
  TkrvDataSet& it = Itens();
  const std::string g = MontarTag("ICMS", aDet);
  it.Set("ItemVIcms", ObterValorTag("motDesICMS", g) == "7" ? std::string() : Dinheiro("vICMS", g));
  Preencher(it, g,
            {{"ItemBCalcIcms", "vBC", M}, {"ItemAliqIcms", "pICMS", M}, {"ItemAliqIcmsST", "pICMSST", M},
             {"ItemVIcmsST", "vICMSST", M}, {"ItemBCalcIcmsST", "vBCST", M},
             {"ItemPercMargemValorAdiICMSST", "pMVAST", M}},
            FDiretorioLogErro);
  if (fVersaoManual >= vm60)
    Preencher(it, g,
              {{"ItemBcalcFCP", "vBCFCP", M},         {"ItemAliqFCP", "pFCP", M},
               {"ItemVFCP", "vFCP", M},               {"ItemBcalcFCPST", "vBCFCPST", M},
               {"ItemAliqFCPST", "pFCPST", M},        {"ItemVFCPST", "vFCPST", M},
               {"ItemBcalcFCPSTRet", "vBCFCPSTRet", M}, {"ItemAliqFCPSTRet", "pFCPSTRet", M},
               {"ItemVFCPSTRet", "vFCPSTRet", M},     {"ItemPRedBcEfet", "pRedBCEfet", M},
               {"ItemVBcEfet", "vBCEfet", M},         {"ItemPImcsEfet", "pICMSEfet", M},
               {"ItemVIcmsEfet", "vICMSEfet", M},     {"ItemAliqSuport", "pST", M},
               {"ItemVBCSTRet", "vBCSTRet", M},       {"ItemVICMSSubstituto", "vICMSSubstituto", M},
               {"ItemPCredSN", "pCredSN", M},         {"ItemVCredICMSSN", "vCredICMSSN", M}},
              FDiretorioLogErro);
  Preencher(it, g, {{"ItemVIcmsDesonerado", "vICMSDeson", M}, {"ItemMotivoDesoneracaoICMS", "motDesICMS", B}},
            FDiretorioLogErro);
}

void TkrvNFeDanfeDadosBase::PreencherItemPISCOFINS(const std::string& aDet) {
  TkrvDataSet& it = Itens();
  const std::string pis = MontarTag("PIS", aDet);
  Preencher(it, pis,
            {{"ItemVPIS", "vPIS", M}, {"ItemBCalcPIS", "vBC", M}, {"ItemAliqPIS", "pPIS", M}, {"ItemCSTPIS", "CST", M},
             {"ItemQBCProdPIS", "qBCProd", M}, {"ItemVAliqProdPIS", "vAliqProd", M}},
            FDiretorioLogErro);
  const std::string cofins = MontarTag("COFINS", aDet);
  Preencher(it, cofins,
            {{"ItemVCOFINS", "vCOFINS", M}, {"ItemBCalcCOFINS", "vBC", M}, {"ItemAliqCOFINS", "pCOFINS", M},
             {"ItemCSTCOFINS", "CST", M}, {"ItemQBCProdCOFINS", "qBCProd", M},
             {"ItemVAliqProdCOFINS", "vAliqProd", M}},
            FDiretorioLogErro);
}

void TkrvNFeDanfeDadosBase::PreencherItemII(const std::string& aDet) {
  Preencher(Itens(), MontarTag("II", aDet),
            {{"ItemIIvBC", "vBC", M}, {"ItemIIvDespAdu", "vDespAdu", M}, {"ItemIIvII", "vII", M},
             {"ItemIIvIOF", "vIOF", M}},
            FDiretorioLogErro);
}

void TkrvNFeDanfeDadosBase::MontarObsItem(const std::string& aDet) {
  const std::string obs = ObterValorTag("infAdProd", MontarTag("infAdProd", aDet, true));
  const std::string g = MontarTag("ICMS", aDet);
  std::string fcp;
  if (FMensagemFCP) {
    if (MaiorQueZero("vFCP", g))
      fcp = "Base de Cálculo FCP: R$" + (ObterValorTag("CST", g) == "00" ? Dinheiro("vBC", g) : Dinheiro("vBCFCP", g)) +
            "\r\nAlíquota FCP: " + Dinheiro("pFCP", g) + "%\r\nValor FCP: R$" + Dinheiro("vFCP", g);
    if (MaiorQueZero("vFCPST", g))
      fcp += "\r\nBase de Cálculo FCP ST: R$" + Dinheiro("vBCFCPST", g) + "\r\nAlíquota FCP ST: " +
             Dinheiro("pFCPST", g) + "%\r\nValor FCP ST: R$" + Dinheiro("vFCPST", g);
    if (MaiorQueZero("vFCPSTRet", g))
      fcp += "\r\nBase Cálculo FCP ST Retido Ant. R$" + Dinheiro("vBCFCPSTRet", g) +
             "\r\nAlíquota FCP ST Retido Ant.: " + Dinheiro("pFCPSTRet", g) + "%\r\nValor FCP ST Retido Ant. R$: " +
             Dinheiro("vFCPSTRet", g);
  }
  std::string mono;
  if (FMensagemIcmsMonofasico) {
    const auto texto = [&](std::string_view aTitulo, std::string_view aQ, std::string_view aAliq,
                           std::string_view aValor) {
      return std::string(aTitulo) + ": BC " + Dinheiro(aQ, g) + " (em litros); Alíquota: R$ " + Dinheiro(aAliq, g) +
             "; ICMS mono: R$ " + Dinheiro(aValor, g);
    };
    switch (rtl::StrToIntDef(ObterValorTag("CST", g), -1)) {
      case 2:
      case 15:
        if (MaiorQueZero("qBCMono", g)) mono = texto("ICMS monofásico próprio", "qBCMono", "adRemICMS", "vICMSMono");
        if (rtl::StrToIntDef(ObterValorTag("CST", g), -1) == 15 && MaiorQueZero("qBCMonoReten", g))
          mono = texto("ICMS monofásico sujeito a retenção", "qBCMonoReten", "adRemICMSReten", "vICMSMonoReten");
        break;
      case 53: mono = "ICMS monofásico sobre combustíveis diferido conforme Convênio ICMS 199/2022"; break;
      case 61: mono = "ICMS monofásico sobre combustíveis cobrado anteriormente conforme Convênio ICMS 199/2022"; break;
      default: break;
    }
  }
  Itens().Set("ItemObs", obs + (fcp.empty() ? "" : "\r\n" + fcp) + (mono.empty() ? "" : "\r\n" + mono));
}

void TkrvNFeDanfeDadosBase::AcumularTotaisItem() {
  static constexpr std::pair<std::string_view, std::string_view> kPares[] = {
      {"ItemBCalcIcms", "TotalItemBCalcIcms"},         {"ItemBCalcPIS", "TotalItemBCalcPIS"},
      {"ItemBCalcCOFINS", "TotalItemBCalcCOFINS"},     {"ItemBCalcIcmsST", "TotalItemBCalcIcmsST"},
      {"ItemBcalcFCP", "TotalItemBcalcFCP"},           {"ItemBcalcFCPST", "TotalItemBcalcFCPST"},
      {"ItemBcalcFCPSTRet", "TotalItemBcalcFCPSTRet"}, {"ItemVBcEfet", "TotalItemVBcEfet"},
      {"ItemVBCSTRet", "TotalItemVBCSTRet"},           {"ItemIIvBC", "TotalItemIIvBC"}};
  TkrvDataSet& it = Itens();
  TkrvDataSet& d = Dados();
  for (const auto& [item, total] : kPares) {
    if (!it.HasField(item)) continue;
    const auto valor = [](const std::string& aTexto) {
      return MoedaBR(rtl::StringReplace(aTexto, ".", "")).value_or(0);
    };
    d.Set(total, FormatarMoedaBR(valor(it.Get(item)) + valor(d.Get(total))));
  }
}

void TkrvNFeDanfeDadosBase::PreencherVeiculoNovo(const std::string& aDet) {
  TkrvDataSet& veic = *DataSet(TDanfeDataSet::DadosVeiculosNovos);
  veic.Append();
  veic.Set("Item", Itens().Get("Item"));
  const std::string g = MontarTag("veicProd", aDet);
  veic.Set("tpOp", ObterValorTag("tpOP", g));
  for (std::string_view campo : {"chassi", "cCor", "xCor", "pot", "cilin", "pesoL", "pesoB", "nSerie", "tpComb",
                                 "nMotor", "CMT", "dist", "RENAVAM", "anoMod", "anoFab", "tpPint", "tpVeic", "espVeic",
                                 "VIN", "condVeic", "cMod", "lota", "cCorDENATRAN"})
    veic.Set(campo, ObterValorTag(campo, g));
  veic.Post();
}

void TkrvNFeDanfeDadosBase::PreencherMedicamentos(const std::string& aProd) {
  TkrvDataSet& lotes = *DataSet(TDanfeDataSet::DadosLotesMedicamento);
  const std::vector<std::string> meds = SelecionarSeHouver(aProd, "med", "/prod/med");
  for (const std::string& med : meds) {
    lotes.Append();
    lotes.Set("Item", Itens().Get("Item"));
    Preencher(lotes, med, {{"nLote", "nLote", B}, {"qLote", "qLote", B}, {"dFab", "dFab", D}, {"dVal", "dVal", D},
                           {"vPMC", "vPMC", M}},
              FDiretorioLogErro);
    lotes.Post();
  }
  if (meds.empty() && lotes.RecordCount() == 0) {
    lotes.Append();
    lotes.Post();
  }
}

void TkrvNFeDanfeDadosBase::PreencherMedicamentoItem(const std::string& aDet) {
  Preencher(Itens(), aDet,
            {{"ItemNLote", "nLote", B}, {"ItemQLote", "qLote", B}, {"ItemDFab", "dFab", B}, {"ItemDVal", "dVal", B},
             {"ItemVPMC", "vPMC", M}},
            FDiretorioLogErro);
}

void TkrvNFeDanfeDados40::PreencherItens(const std::string& aDet, const std::string& anItem) {
  TkrvNFeDanfeDados30::PreencherItens(aDet, anItem);
  const std::string d = RemoverCDATA(aDet);
  if (const std::string csosn = ObterValorTag("CSOSN", d); !csosn.empty()) Itens().Set("ItemCST", csosn);
  if (MontarTag("ISSQN", d) != "<ISSQN></ISSQN>") Itens().Set("ItemCST", "");
}

void TkrvNFeDanfeDados60::PreencherItens(const std::string& aDet, const std::string& anItem) {
  TkrvNFeDanfeDados50::PreencherItens(aDet, anItem);
  PreencherRastro(Prod(aDet));
  PreencherDeclaracoesImportacao(Prod(aDet));
}

void TkrvNFeDanfeDados60::PreencherMedicamentoItem(const std::string& aDet) {
  Preencher(Itens(), aDet,
            {{"ItemNLote", "nLote", B}, {"ItemVPMC", "vPMC", M}, {"ItemXMotivoIsencao", "xMotivoIsencao", B},
             {"ItemCProdANVISA", "cProdANVISA", B}},
            FDiretorioLogErro);
}

void TkrvNFeDanfeDados60::PreencherRastro(const std::string& aProd) {
  TkrvDataSet& lotes = *DataSet(TDanfeDataSet::DadosLotesRastreabilidade);
  const std::vector<std::string> rastros = SelecionarSeHouver(aProd, "rastro", "/prod/rastro");
  for (const std::string& rastro : rastros) {
    lotes.Append();
    lotes.Set("Item", Itens().Get("Item"));
    Preencher(lotes, rastro, {{"nLote", "nLote", B}, {"qLote", "qLote", B}, {"dFab", "dFab", D},
                              {"dVal", "dVal", D}, {"cAgreg", "cAgreg", B}},
              FDiretorioLogErro);
    lotes.Post();
  }
  if (rastros.empty() && lotes.RecordCount() == 0) {
    lotes.Append();
    lotes.Post();
  }
}

void TkrvNFeDanfeDados60::PreencherDeclaracoesImportacao(const std::string& aProd) {
  TkrvDataSet& di = *DataSet(TDanfeDataSet::DadosDeclaracoesImportacao);
  const std::vector<std::string> declaracoes = SelecionarSeHouver(aProd, "DI", "/prod/DI");
  if (declaracoes.empty() && di.RecordCount() == 0) {
    di.Append();
    di.Post();
  }
  for (const std::string& declaracao : declaracoes) {
    const auto cabecalho = [&] {
      di.Append();
      di.Set("Item", Itens().Get("Item"));
      Preencher(di, declaracao,
                {{"nDI", "nDI", B}, {"dDI", "dDI", D}, {"xLocDesemb", "xLocDesemb", B}, {"UFDesemb", "UFDesemb", B},
                 {"dDesemb", "dDesemb", D}, {"tpViaTransp", "tpViaTransp", B}, {"vAFRMM", "vAFRMM", M},
                 {"tpIntermedio", "tpIntermedio", B}, {"CNPJ", "CNPJ", B}, {"UFTerceiro", "UFTerceiro", B},
                 {"cExportador", "cExportador", B}},
                FDiretorioLogErro);
    };
    const std::vector<std::string> adicoes = Selecionar(declaracao, "/DI/adi");
    for (const std::string& adi : adicoes) {
      cabecalho();
      Preencher(di, adi, {{"nAdicao", "nAdicao", B}, {"nSeqAdic", "nSeqAdic", B}, {"cFabricante", "cFabricante", B},
                          {"vDescDI", "vDescDI", M}, {"nDraw", "nDraw", B}},
                FDiretorioLogErro);
      di.Post();
    }
    if (adicoes.empty()) {
      cabecalho();
      di.Post();
    }
  }
}

}  // namespace krv
