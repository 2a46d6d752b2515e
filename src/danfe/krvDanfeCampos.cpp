#include "danfe/krvDanfeCampos.h"

#include <algorithm>

namespace krv {
namespace {

using L = std::vector<std::string_view>;
using D = TDanfeDataSet;
constexpr int M(D aId) { return static_cast<int>(aId); }

constexpr std::array<TDanfeDataSetDef, kDanfeDataSetCount> kDataSets{{
    {D::Dados, "Dados", TDanfeExiste::Sempre, -1, "", ""},
    {D::DadosItens, "DadosItens", TDanfeExiste::Sempre, M(D::Dados), "nNF;Item", "nNF"},
    {D::vol, "vol", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
    {D::DadosCobranca, "DadosCobranca", TDanfeExiste::Sempre, M(D::Dados), "nNF;NumDuplicata", "nNF"},
    {D::DadosFatura, "DadosFatura", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
    {D::DadosLotesMedicamento, "DadosLotesMedicamento", TDanfeExiste::AntesVm60, M(D::DadosItens), "Item", "Item"},
    {D::DadosLotesRastreabilidade, "DadosLotesRastreabilidade", TDanfeExiste::SoVm60, M(D::DadosItens), "Item",
     "Item"},
    {D::DadosVeiculosNovos, "DadosVeiculosNovos", TDanfeExiste::Sempre, M(D::DadosItens), "Item", "Item"},
    {D::DadosPagamento, "DadosPagamento", TDanfeExiste::SoVm60, M(D::Dados), "nNF", "nNF"},
    {D::DadosDeclaracoesImportacao, "DadosDeclaracoesImportacao", TDanfeExiste::SoVm60, M(D::DadosItens), "Item",
     "Item"},
    {D::DadosLocalRetirada, "DadosLocalRetirada", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
    {D::DadosLocalEntrega, "DadosLocalEntrega", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
    {D::DadosObsCont, "DadosObsCont", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
    {D::DadosNFeReferenciada, "DadosNFeReferenciada", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
    {D::DadosNF1AReferenciada, "DadosNF1AReferenciada", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
    {D::DadosNFProdutorRuralReferenciada, "DadosNFProdutorRuralReferenciada", TDanfeExiste::Sempre, M(D::Dados),
     "nNF", "nNF"},
    {D::DadosCupomFiscalReferenciado, "DadosCupomFiscalReferenciado", TDanfeExiste::Sempre, M(D::Dados), "nNF",
     "nNF"},
    {D::DadosCTeReferenciado, "DadosCTeReferenciado", TDanfeExiste::Sempre, M(D::Dados), "nNF", "nNF"},
}};

constexpr std::array<TDanfeDataSet, 17> kOrdemLigacao{
    D::vol, D::DadosNFeReferenciada, D::DadosNF1AReferenciada, D::DadosNFProdutorRuralReferenciada,
    D::DadosCupomFiscalReferenciado, D::DadosCTeReferenciado, D::DadosItens, D::DadosCobranca, D::DadosFatura,
    D::DadosLotesMedicamento, D::DadosLotesRastreabilidade, D::DadosVeiculosNovos, D::DadosPagamento,
    D::DadosDeclaracoesImportacao, D::DadosLocalRetirada, D::DadosLocalEntrega, D::DadosObsCont};

constexpr std::array<std::string_view, 136> kCamposDados{
    "CodBarra", "CodBarraDadosNFe", "NatOper", "Serie", "DtEmissao", "DtSaida", "nNF", "nTpNF", "tpEmis",
    "EmitNome", "EmitCNPJ", "EmitIE", "EmitIEST", "EmitLogradouro", "EmitEnd", "EmitNumero", "EmitBairro",
    "EmitMun", "EmitUF", "EmitCep", "EmitIM", "EmitFone", "EmitPais", "EmitFantasia", "EmitCRT",
    "LogotipoEmitente", "DestNome", "DestCNPJ", "DestIE", "DestIndIE", "DestLogradouro", "DestEnd", "DestNumero",
    "DestBairro", "DestMun", "DestUF", "DestCep", "DestFoneFax", "DestPais", "DestEmail", "BaseCalcIcms",
    "ValorIcms", "BaseCalcIcmsSubs", "ValorIcmsSubs", "ValorIcmsDeson", "ValorFCP", "ValorFCPST", "ValorFCPSTRet",
    "ValorTotProd", "ValorFrete", "ValorSeguro", "Desconto", "OutrasDesp", "ValorIPI", "ValorIPIDevol", "ValorII",
    "ValorTotNota", "BaseCalcISSQN", "ValorTotServ", "ValorTotISSQN", "ValorTotCOFINS", "ValorTotPIS",
    "ValorTotTrib", "vISSRet", "TraModFrete", "TraCNPJ", "TraNome", "TraIE", "TraEnd", "TraMun", "TraUF",
    "TraDescMod", "VeiCodigoANTT", "VeiPlaca", "VeiUF", "VolQuantidade", "VolEspecie", "VolMarca", "VolNumeracao",
    "VolPesoBruto", "VolPesoLiquido", "ContinuaObsContribuinte", "ObsContribuinte", "nProt", "dhRecbto",
    "nProtEpec", "FraseHomologacao", "FraseContingencia", "DestComplemento", "EmitComplemento", "IdentCampo",
    "ContCampo", "EntCNPJ", "EntEnd", "EntNumero", "EntComplemento", "EntBairro", "EntMun", "EntUF",
    "JustContingencia", "dhContingencia", "hSaida", "indPag", "imprimirDuplicata", "vICMSUFDest", "vFCPUFDest",
    "vICMSUFRemet", "TarjaCancelada", "vRetPIS", "vRetCOFINS", "vRetCSLL", "vBCIRRF", "vIRRF", "vBCRetPrev",
    "vRetPrev", "vTroco", "imprimirLocalRetiradaEntrega", "xMsg", "ConfigTextoRodapeEsq", "ConfigTextoRodapeDir",
    "TarjaDenegada", "cNF", "TotalItemBCalcIcms", "TotalItemBCalcPIS", "TotalItemBCalcCOFINS",
    "TotalItemBCalcIcmsST", "TotalItemBcalcFCP", "TotalItemBcalcFCPST", "TotalItemBcalcFCPSTRet",
    "TotalItemVBcEfet", "TotalItemVBCSTRet", "TotalItemIIvBC", "EmailEmitente", "ImprimirFrenteVerso",
    "ImprimirVlrTotalDanfeSimplific", "ExibirAcrescimoEDesconto"};

// The item fields of vm60; the earlier versions have the same list without kSoVm60.
constexpr std::array<std::string_view, 89> kCamposItens{
    "nNF", "Item", "ItemCodigo", "ItemEAN", "ItemNCM", "ItemCEST", "ItemDescricao", "ItemCST", "ItemORIG",
    "ItemCFOP", "ItemUnidade", "ItemQuantidade", "ItemVUnit", "ItemUnidadeTributada", "ItemQuantidadeTributada",
    "ItemVUnitTributado", "ItemVTotal", "ItemEANTributada", "ItemBCalcIcms", "ItemVIcms", "ItemVIPI",
    "ItemPDevol", "ItemVIPIDevol", "ItemAliqIcms", "ItemAliqIPI", "ItemObs", "ItemNLote", "ItemQLote", "ItemDFab",
    "ItemDVal", "ItemVPMC", "ItemCProdANVISA", "ItemClEnq", "ItemCNPJProd", "ItemCSelo", "ItemQCelo", "ItemCEnq",
    "ItemVPIS", "ItemBCalcPIS", "ItemAliqPIS", "ItemCSTPIS", "ItemQBCProdPIS", "ItemVAliqProdPIS", "ItemVCOFINS",
    "ItemBCalcCOFINS", "ItemAliqCOFINS", "ItemCSTCOFINS", "ItemQBCProdCOFINS", "ItemVAliqProdCOFINS",
    "ItemBCalcIcmsST", "ItemAliqIcmsST", "ItemVIcmsST", "ItemVDesc", "ItemVSeg", "ItemVFrete", "ItemVOutro",
    "ItemVTotTrib", "ItemNFCI", "ItemPedido", "ItemIIVBC", "ItemIIvIOF", "ItemIIvDespAdu", "ItemIIvII",
    "ItemEX_TIPI", "ItemNumeroPed", "ItemPercMargemValorAdiICMSST", "ItemVIcmsDesonerado",
    "ItemMotivoDesoneracaoICMS", "ItemBcalcFCP", "ItemAliqFCP", "ItemVFCP", "ItemPRedBcEfet", "ItemVBcEfet",
    "ItemPImcsEfet", "ItemVIcmsEfet", "ItemBcalcFCPST", "ItemAliqFCPST", "ItemVFCPST", "ItemBcalcFCPSTRet",
    "ItemAliqFCPSTRet", "ItemVFCPSTRet", "ItemAliqSuport", "ItemXMotivoIsencao", "ItemVBCSTRet",
    "ItemVICMSSubstituto", "ItemCBarra", "ItemCBarraTributada", "ItemPCredSN", "ItemVCredICMSSN"};
constexpr std::array<std::string_view, 20> kSoVm60{
    "ItemCProdANVISA", "ItemBcalcFCP", "ItemAliqFCP", "ItemVFCP", "ItemPRedBcEfet", "ItemVBcEfet",
    "ItemPImcsEfet", "ItemVIcmsEfet", "ItemBcalcFCPST", "ItemAliqFCPST", "ItemVFCPST", "ItemBcalcFCPSTRet",
    "ItemAliqFCPSTRet", "ItemVFCPSTRet", "ItemAliqSuport", "ItemXMotivoIsencao", "ItemVBCSTRet",
    "ItemVICMSSubstituto", "ItemPCredSN", "ItemVCredICMSSN"};

const L kLocal{"nNF", "CnpjCpf", "xNome", "xLgr", "nro", "xCpl", "xBairro", "cMun",
               "xMun", "UF", "CEP", "cPais", "xPais", "fone", "email", "IE"};

L CamposPequenos(D aId) {
  switch (aId) {
    case D::vol:
      return {"nNF", "VolQuantidade", "VolEspecie", "VolMarca", "VolNumeracao", "VolPesoBruto", "VolPesoLiquido"};
    case D::DadosCobranca: return {"nNF", "NumDuplicata", "DtVencimento", "ValorDuplicata", "Handle_Duplicata"};
    case D::DadosFatura: return {"nNF", "NumeroFatura", "valorOriginalFatura", "ValorDesconto", "ValorLiquido"};
    case D::DadosLotesMedicamento: return {"Item", "nLote", "qLote", "dFab", "dVal", "vPMC"};
    case D::DadosLotesRastreabilidade: return {"Item", "nLote", "qLote", "dFab", "dVal", "cAgreg"};
    case D::DadosVeiculosNovos:
      return {"Item",    "tpOp",   "chassi", "cCor",   "xCor",    "pot",    "pesoL",    "pesoB",   "nSerie",
              "tpComb",  "nMotor", "CMT",    "dist",   "RENAVAM", "anoMod", "anoFab",   "tpPint",  "tpVeic",
              "espVeic", "VIN",    "condVeic", "cMod", "cilin",   "lota",   "cCorDENATRAN"};
    case D::DadosPagamento: return {"nNF", "indPag", "tPag", "xPag", "vPag", "tpIntegra", "CNPJ", "tBand", "cAut"};
    case D::DadosDeclaracoesImportacao:
      return {"Item",       "nDI",        "dDI",         "xLocDesemb", "UFDesemb",    "dDesemb",
              "tpViaTransp", "vAFRMM",    "tpIntermedio", "CNPJ",      "UFTerceiro",  "cExportador",
              "nAdicao",    "nSeqAdic",   "cFabricante", "vDescDI",    "nDraw"};
    case D::DadosLocalRetirada:
    case D::DadosLocalEntrega: return kLocal;
    case D::DadosObsCont: return {"nNF", "xCampo", "xTexto"};
    case D::DadosNFeReferenciada: return {"nNF", "ChaveNFeRef", "ChaveNFeSigRef"};
    case D::DadosNF1AReferenciada:
      return {"nNF", "UFNF1ARef", "AnoMesNF1ARef", "ModeloNF1ARef", "SerieNF1ARef", "NumeroNF1ARef", "CNPJNF1ARef"};
    case D::DadosNFProdutorRuralReferenciada:
      return {"nNF",
              "UFNFProdutorRef",
              "AnoMesNFProdutorRef",
              "ModeloNFProdutorRef",
              "SerieNFProdutorRef",
              "NumeroNFProdutorRef",
              "IENFProdutorRef",
              "CNPJNFProdutorRef"};
    case D::DadosCupomFiscalReferenciado:
      return {"nNF", "NumeroECFCupomFiscalRef", "NumeroCOOCupomFiscalRef", "ModeloCupomFiscalRef"};
    case D::DadosCTeReferenciado: return {"nNF", "ChaveCTeRef"};
    default: return {};
  }
}

TkrvFieldDef Campo(std::string_view aNome) {
  // Three long texts are blobs; everything else is text of 255.
  if (aNome == "ObsContribuinte" || aNome == "ContinuaObsContribuinte")
    return {std::string(aNome), TkrvFieldKind::Blob, 8000};
  if (aNome == "ItemObs") return {std::string(aNome), TkrvFieldKind::Blob, 500};
  return {std::string(aNome), TkrvFieldKind::Texto, 255};
}

}  // namespace

const std::array<TDanfeDataSetDef, kDanfeDataSetCount>& DanfeDataSets() { return kDataSets; }
const TDanfeDataSetDef& DanfeDataSetDef(TDanfeDataSet aId) { return kDataSets[static_cast<std::size_t>(aId)]; }

bool DanfeDataSetExiste(TDanfeDataSet aId, TVersaoManual aVersao) {
  switch (DanfeDataSetDef(aId).Existe) {
    case TDanfeExiste::AntesVm60: return aVersao < vm60;
    case TDanfeExiste::SoVm60: return aVersao >= vm60;
    default: return true;
  }
}

const std::array<TDanfeDataSet, 17>& DanfeOrdemLigacao() { return kOrdemLigacao; }

std::vector<TkrvFieldDef> DanfeCampos(TDanfeDataSet aId, TVersaoManual aVersao) {
  std::vector<TkrvFieldDef> campos;
  if (aId == D::Dados) {
    for (std::string_view nome : kCamposDados) campos.push_back(Campo(nome));
  } else if (aId == D::DadosItens) {
    for (std::string_view nome : kCamposItens)
      if (aVersao >= vm60 || std::find(kSoVm60.begin(), kSoVm60.end(), nome) == kSoVm60.end())
        campos.push_back(Campo(nome));
  } else {
    for (std::string_view nome : CamposPequenos(aId)) campos.push_back(Campo(nome));
  }
  return campos;
}

}  // namespace krv
