#include "rules/krvNFeConvXmlToDataset.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/krvNFeException.h"
#include "datasets/krvLeiautes.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

using V = std::string_view;

// The tag of a field: its name before the first "_" (a name without one has none).
V TagDoCampo(V aNome) {
  const std::size_t sep = aNome.find('_');
  return sep == V::npos ? V() : aNome.substr(0, sep);
}

// An XPath from the root element down a path of local names ("total/ICMSTot"; "*" is any element).
std::string CaminhoXPath(V aCaminho) {
  std::string xpath = "/*";
  while (!aCaminho.empty()) {
    const std::size_t barra = aCaminho.find('/');
    const V passo = aCaminho.substr(0, barra);
    xpath += passo == "*" ? std::string("/*") : "/*[local-name()='" + std::string(passo) + "']";
    aCaminho = barra == V::npos ? V() : aCaminho.substr(barra + 1);
  }
  return xpath;
}

// The local name of an element's outer XML and, when the element holds no element of its own, its text
// (references resolved; a CDATA section kept as it stands, as the item's additional information takes it).
struct TElemento {
  std::string Nome, Texto;
  bool Folha = false;
};

TElemento LerElemento(const std::string& aXml) {
  TElemento e;
  if (aXml.size() < 3 || aXml[0] != '<') return e;
  const std::size_t fimNome = aXml.find_first_of(" \t\r\n/>", 1);
  if (fimNome == std::string::npos) return e;
  e.Nome = aXml.substr(1, fimNome - 1);
  if (const std::size_t prefixo = e.Nome.find(':'); prefixo != std::string::npos) e.Nome.erase(0, prefixo + 1);
  const std::size_t fimAbertura = aXml.find('>');
  if (aXml[fimAbertura - 1] == '/') {
    e.Folha = true;
    return e;
  }
  const std::size_t fechamento = aXml.rfind("</");
  if (fechamento == std::string::npos || fechamento < fimAbertura) return e;
  const std::string interno = aXml.substr(fimAbertura + 1, fechamento - fimAbertura - 1);
  if (interno.starts_with("<![CDATA[") && interno.ends_with("]]>") &&
      interno.find("]]>") == interno.size() - 3) {
    e.Texto = interno;
  } else {
    if (interno.find('<') != std::string::npos) return e;
    e.Texto = TkrvTarnUtils::Unescape(interno);
  }
  e.Folha = true;
  return e;
}

constexpr V kTransp[] = {"modFrete_X02", "vagao_X25a", "balsa_X25b"};
constexpr V kTransporta[] = {"CNPJ_X04", "CPF_X05", "xNome_X06", "IE_X07", "xEnder_X08", "xMun_X09", "UF_X10"};
constexpr V kRetTransp[] = {"vServ_X12", "vBCRet_X13", "pICMSRet_X14", "vICMSRet_X15", "CFOP_X16", "cMunFG_X17"};
constexpr V kVeicTransp[] = {"placa_X19", "UF_X20", "RNTC_X21"};
constexpr V kInfAdic[] = {"infAdFisco_Z02", "infCpl_Z03"};
constexpr V kCompra[] = {"xNEmp_ZB02", "xPed_ZB03", "xCont_ZB04"};
constexpr V kVTroco[] = {"vTroco_YA09"};
constexpr V kVTotTrib[] = {"vTotTrib_M02"};
constexpr V kRECOPI[] = {"nRECOPI_L109", "nRECOPI_LB01"};
constexpr V kAutorizacao[] = {"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt", "digVal", "cStat", "xMotivo"};

// A parsed text kept by the outside library for the queries that follow, released with the scope.
class TCacheXml {
public:
  TCacheXml(TkrvTarnUtils& aUtils, const std::string& aXml) : FUtils(aUtils), FXml(aXml) { FUtils.PreAddXPathCache(FXml); }
  ~TCacheXml() { FUtils.RemovePreAddedXPathCache(FXml); }
  TCacheXml(const TCacheXml&) = delete;
  TCacheXml& operator=(const TCacheXml&) = delete;

private:
  TkrvTarnUtils& FUtils;
  const std::string& FXml;
};

// The reading of one NF-e into open datasets, with its transcript.
class TLeitor {
public:
  TLeitor(TkrvNFeDataSets& aDS, rtl::TStringList* aTx2) : FDS(aDS), FTx2(aTx2) {}

  TkrvTarnUtils& Utils() { return FUtils; }
  TkrvNFeDataSets& DS() { return FDS; }

  // The outer XML of every element at the path (from the root element of aXml), in document order.
  std::vector<std::string> Elementos(const std::string& aXml, V aCaminho) {
    rtl::TStringList nos;
    FUtils.XPathSelectNodes(aXml, CaminhoXPath(aCaminho), nos);
    return nos.Items();
  }

  // The leaf children of the first element at the path: tag -> text of its first occurrence.
  std::unordered_map<std::string, std::string> Filhos(const std::string& aXml, V aCaminho) {
    std::unordered_map<std::string, std::string> filhos;
    rtl::TStringList nos;
    FUtils.XPathSelectNodes(aXml, CaminhoXPath(aCaminho) + (aCaminho.empty() ? "" : "[1]") + "/*", nos);
    for (const std::string& no : nos.Items()) {
      TElemento e = LerElemento(no);
      if (e.Folha) filhos.try_emplace(std::move(e.Nome), std::move(e.Texto));
    }
    return filhos;
  }

  std::string Atributo(const std::string& aXml, V aNome) {
    std::string valor;
    FUtils.XPathSelectSingleNode(aXml, "/*/@" + std::string(aNome), valor, "", true);
    return valor;
  }

  // Group fill: each listed field (every field of the part when none is listed) whose tag is a leaf
  // child of the group element with a text takes that text.
  void Grupo(V aParte, const std::string& aXml, V aCaminho, TCampos aCampos = {}) {
    const auto filhos = Filhos(aXml, aCaminho);
    if (filhos.empty()) return;
    TXmlDataSetNFe& parte = FDS.FindDataSet(aParte);
    auto ler = [&](table::TField& aCampo) {
      const V tag = TagDoCampo(aCampo.FieldName());
      if (tag.empty()) return;
      const auto it = filhos.find(std::string(tag));
      if (it != filhos.end() && !it->second.empty()) Definir(aCampo, it->second);
    };
    if (aCampos.empty()) {
      for (const auto& campo : parte.Fields()) ler(*campo);
    } else {
      for (V nome : aCampos)
        if (table::TField* campo = parte.FindField(nome)) ler(*campo);
    }
  }

  // The fields of a package's table of pieces: those of a piece without tag are children of the
  // group, those of a tagged piece children of its element.
  void Pecas(V aParte, const std::string& aXml, V aCaminho, TPecas aPecas) {
    for (const TPeca& p : aPecas) {
      if (p.Campos.empty()) continue;
      const std::string caminho =
          p.Tag.empty() ? std::string(aCaminho) : std::string(aCaminho) + (aCaminho.empty() ? "" : "/") + std::string(p.Tag);
      Grupo(aParte, aXml, caminho, p.Campos);
    }
  }

  // Record fill: one record of the part per element at the path, filled from it; aDetalhes reads the
  // element's own detail records once the record is stored.
  void Registros(V aParte, const std::string& aXml, V aCaminho, TCampos aCampos = {},
                 const std::function<void(const std::string&)>& aDetalhes = {}) {
    for (const std::string& elemento : Elementos(aXml, aCaminho)) {
      IncluirPart(aParte);
      Grupo(aParte, elemento, "", aCampos);
      SalvarPart(aParte);
      if (aDetalhes) aDetalhes(elemento);
    }
  }

  // Field fill: the text of the field's tag among the children of the element at the path, also empty.
  void Campo(V aNome, const std::string& aXml, V aCaminho) {
    const auto filhos = Filhos(aXml, aCaminho);
    const auto it = filhos.find(std::string(TagDoCampo(aNome)));
    Definir(FDS.Campo(aNome), it == filhos.end() ? std::string() : it->second);
  }

  void Definir(table::TField& aCampo, const std::string& aValor) {
    aCampo.SetAsString(aValor);
    Transcrever(aCampo.FieldName() + "=" + aCampo.AsString());
  }

  void Incluir() { FDS.Incluir(), Transcrever("INCLUIR"); }
  void Salvar() { FDS.Salvar(), Transcrever("SALVAR"); }
  void IncluirItem() { FDS.IncluirItem(), Transcrever("INCLUIRITEM"); }
  void SalvarItem() { FDS.SalvarItem(), Transcrever("SALVARITEM"); }
  void IncluirPart(V aParte) { FDS.IncluirPart(aParte), Transcrever("INCLUIRPARTE=" + std::string(aParte)); }
  void SalvarPart(V aParte) { FDS.SalvarPart(aParte), Transcrever("SALVARPARTE=" + std::string(aParte)); }

private:
  void Transcrever(const std::string& aLinha) {
    if (FTx2) FTx2->Add(aLinha);
  }

  TkrvTarnUtils FUtils;
  TkrvNFeDataSets& FDS;
  rtl::TStringList* FTx2;
};

// The layout version of the package's NF-e.
const char* VersaoDoPacote(TVersaoEsquema aVersao) {
  if (aVersao >= pl_009) return "4.00";
  if (aVersao >= pl_008a) return "3.10";
  if (aVersao >= pl_006e) return "2.00";
  return "1.10";
}

// The referenced documents of ide, each NFref one record of the kind it holds.
void LerReferencias(TLeitor& aLeitor, const std::string& aInf, const TEspecLeiaute& aEspec) {
  for (const std::string& ref : aLeitor.Elementos(aInf, "ide/NFref")) {
    aLeitor.IncluirPart("NREF");
    const V umCampo[][1] = {{aEspec.RefNFe}, {aEspec.RefCTe}};
    aLeitor.Grupo("NREF", ref, "", umCampo[0]);
    aLeitor.Grupo("NREF", ref, "", umCampo[1]);
    aLeitor.Grupo("NREF", ref, "refNF", aEspec.RefNF);
    aLeitor.Grupo("NREF", ref, "refNFP", aEspec.RefNFP);
    aLeitor.Grupo("NREF", ref, "refECF", aEspec.RefECF);
    aLeitor.SalvarPart("NREF");
  }
}

void LerItem(TLeitor& aLeitor, const std::string& aDet, const TEspecLeiaute& aEspec, TVersaoEsquema aVersao) {
  TCacheXml cache(aLeitor.Utils(), aDet);
  aLeitor.IncluirItem();
  aLeitor.Definir(aLeitor.DS().Campo("nItem_H02"), aLeitor.Atributo(aDet, "nItem"));
  aLeitor.Pecas("I", aDet, "prod", aEspec.Prod);
  for (const std::string& nve : aLeitor.Elementos(aDet, "prod/NVE")) {
    aLeitor.IncluirPart("NVE");
    aLeitor.Definir(aLeitor.DS().Campo("NVE_I05a"), LerElemento(nve).Texto);
    aLeitor.SalvarPart("NVE");
  }
  aLeitor.Registros("DI", aDet, "prod/DI", {}, [&](const std::string& aDI) { aLeitor.Registros("ADI", aDI, "adi"); });
  if (aVersao >= pl_008a)
    aLeitor.Registros("DETEXPORT", aDet, "prod/detExport", {}, [&](const std::string& aExp) {
      aLeitor.Registros("EXPORTIND", aExp, "exportInd");
    });
  if (aVersao >= pl_009) aLeitor.Registros("I80", aDet, "prod/rastro");
  aLeitor.Grupo("J", aDet, "prod/veicProd");
  if (aVersao >= pl_009)
    aLeitor.Grupo("K", aDet, "prod/med");
  else
    aLeitor.Registros("K", aDet, "prod/med");
  aLeitor.Registros("L", aDet, "prod/arma");
  aLeitor.Pecas("L1", aDet, "prod/comb", aEspec.Comb);
  if (aVersao >= pl_006e) aLeitor.Grupo("L2", aDet, "prod", kRECOPI);
  if (aVersao >= pl_006r) aLeitor.Grupo("M", aDet, "imposto", kVTotTrib);
  aLeitor.Grupo("N", aDet, "imposto/ICMS/*");
  if (aVersao >= pl_008g) aLeitor.Grupo("NA", aDet, "imposto/ICMSUFDest");
  aLeitor.Grupo("O", aDet, "imposto/IPI");
  aLeitor.Grupo("O", aDet, "imposto/IPI/*");
  aLeitor.Grupo("P", aDet, "imposto/II");
  aLeitor.Grupo("Q", aDet, "imposto/PIS/*");
  aLeitor.Grupo("R", aDet, "imposto/PISST");
  aLeitor.Grupo("S", aDet, "imposto/COFINS/*");
  aLeitor.Grupo("T", aDet, "imposto/COFINSST");
  aLeitor.Grupo("U", aDet, "imposto/ISSQN");
  if (aVersao >= pl_008a) {
    aLeitor.Grupo("UA", aDet, "impostoDevol");
    aLeitor.Grupo("UA", aDet, "impostoDevol/IPI");
  }
  aLeitor.Grupo("V", aDet, "");
  aLeitor.SalvarItem();
}

void LerTransporte(TLeitor& aLeitor, const std::string& aInf) {
  aLeitor.Grupo("X", aInf, "transp", kTransp);
  aLeitor.Grupo("X", aInf, "transp/transporta", kTransporta);
  aLeitor.Grupo("X", aInf, "transp/retTransp", kRetTransp);
  aLeitor.Grupo("X", aInf, "transp/veicTransp", kVeicTransp);
  aLeitor.Registros("REBOQUE", aInf, "transp/reboque");
  // Each volume with its own seals.
  aLeitor.Registros("VOL", aInf, "transp/vol", {},
                    [&](const std::string& aVol) { aLeitor.Registros("LACRE", aVol, "lacres"); });
}

void LerInformacoesAdicionais(TLeitor& aLeitor, const std::string& aInf, TVersaoEsquema aVersao) {
  aLeitor.Grupo("Z", aInf, "infAdic", kInfAdic);
  for (auto [parte, tag, campo, texto] : {std::tuple<V, V, V, V>{"OBSCONT", "infAdic/obsCont", "xCampo_Z05", "xTexto_Z06"},
                                          {"OBSFISCO", "infAdic/obsFisco", "xCampo_Z08", "xTexto_Z09"}})
    for (const std::string& obs : aLeitor.Elementos(aInf, tag)) {
      aLeitor.IncluirPart(parte);
      aLeitor.Definir(aLeitor.DS().Campo(campo), aLeitor.Atributo(obs, "xCampo"));
      const V campos[] = {texto};
      aLeitor.Grupo(parte, obs, "", campos);
      aLeitor.SalvarPart(parte);
    }
  aLeitor.Registros("PROCREF", aInf, "infAdic/procRef");
  if (aVersao < pl_006e) return;
  aLeitor.Grupo("CANA", aInf, "cana");
  for (const std::string& dia : aLeitor.Elementos(aInf, "cana/forDia")) {
    aLeitor.IncluirPart("FORDIA");
    aLeitor.Definir(aLeitor.DS().Campo("dia_ZC05"), aLeitor.Atributo(dia, "dia"));
    aLeitor.Definir(aLeitor.DS().Campo("qtde_ZC06"), LerElemento(dia).Texto);
    aLeitor.SalvarPart("FORDIA");
  }
  aLeitor.Registros("DEDUC", aInf, "cana/deduc");
}

}  // namespace

std::unique_ptr<TkrvNFeDataSets> TkrvNFeConvXmlToDataset::ConvertDataset() {
  auto ds = std::make_unique<TkrvNFeDataSets>();
  ds->SetDiretorioLogErro(fDiretorioLogErro);
  ds->SetVersaoEsquema(FVersaoEsquema);
  ds->SetUsarDatasetExportacao(fUsarDatasetExportacao);
  ds->SetXMLDicionario(FXmlDicionario);
  LerXml(*ds);
  LerDadosAutorizacao();
  return ds;
}

void TkrvNFeConvXmlToDataset::LerXml(TkrvNFeDataSets& aDS) {
  TLeitor leitor(aDS, FTx2);
  std::string inf;
  try {
    leitor.Utils().XPathSelectSingleNode(FXml, "//*[local-name()='infNFe']", inf);
  } catch (const std::exception& e) {
    throw EkrvNFeDataSetException::CreateFmt("O XML da NF-e não é válido: %s", {e.what()}, fDiretorioLogErro);
  }
  if (inf.empty()) throw EkrvNFeDataSetException("O XML não contém uma NF-e (infNFe).", fDiretorioLogErro);
  TCacheXml cache(leitor.Utils(), inf);
  const TVersaoEsquema v = FVersaoEsquema;
  // The base layout's groups are those of layout 2.00 less what 2.00 added, so its table reads them too.
  const TEspecLeiaute* leiaute = aDS.Escritor().Leiaute();
  const TEspecLeiaute& espec = leiaute ? *leiaute : kLeiaute_pl006e;

  leitor.Incluir();
  leitor.Definir(aDS.Campo("versao_A02"), VersaoDoPacote(v));
  leitor.Pecas("B", inf, "ide", espec.Ide);
  LerReferencias(leitor, inf, espec);
  leitor.Pecas("C", inf, "emit", espec.Emit);
  leitor.Grupo("D", inf, "avulsa");
  leitor.Grupo("E", inf, "dest", espec.DestId);
  leitor.Grupo("E", inf, "dest/enderDest", espec.DestEnder);
  leitor.Grupo("E", inf, "dest", espec.DestFim);
  leitor.Grupo("F", inf, "retirada", espec.Retirada);
  leitor.Grupo("G", inf, "entrega", espec.Entrega);
  if (v >= pl_008a) leitor.Registros("AUTXML", inf, "autXML");
  leitor.Grupo("Z", inf, "exporta", espec.Exporta);
  leitor.Grupo("Z", inf, "compra", kCompra);
  leitor.Pecas("W", inf, "total", espec.Total);
  for (const std::string& det : leitor.Elementos(inf, "det")) LerItem(leitor, det, espec, v);
  LerTransporte(leitor, inf);
  LerInformacoesAdicionais(leitor, inf, v);
  leitor.Grupo("Y", inf, "cobr/fat");
  leitor.Registros("DUP", inf, "cobr/dup");
  if (v >= pl_009) {
    for (const std::string& detPag : leitor.Elementos(inf, "pag/detPag")) {
      leitor.IncluirPart("YA");
      leitor.Grupo("YA", detPag, "");
      leitor.Grupo("YA", detPag, "card");
      leitor.SalvarPart("YA");
    }
    leitor.Grupo("YA01", inf, "pag", kVTroco);
    leitor.Grupo("YB", inf, "infIntermed");
    leitor.Grupo("ZD", inf, "infRespTec");
  }
  leitor.Salvar();
}

void TkrvNFeConvXmlToDataset::LerDadosAutorizacao() {
  fDadosAutorizacao.Clear();
  TkrvTarnUtils utils;
  std::string infProt;
  if (!FXml.empty()) utils.XPathSelectSingleNode(FXml, "//*[local-name()='protNFe']/*[local-name()='infProt']", infProt);
  for (V nome : kAutorizacao) {
    std::string valor;
    if (!infProt.empty())
      utils.XPathSelectSingleNode(infProt, "/*/*[local-name()='" + std::string(nome) + "']", valor, "", true);
    fDadosAutorizacao.Add(std::string(nome) + "=" + valor);
  }
}

}  // namespace krv
