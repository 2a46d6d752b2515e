#include "rules/krvNFeConvXmlToDataset.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/krvNFeException.h"
#include "datasets/krvLeiautes.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// The tag of a field: its name before the first "_" (a name without one has none).
std::string_view TagDoCampo(std::string_view aNome) {
  const std::size_t sep = aNome.find('_');
  return sep == std::string_view::npos ? std::string_view() : aNome.substr(0, sep);
}

// The local name of an element's outer XML and, when the element holds no element of its own, its text
// (references resolved; a CDATA section kept as it stands, as the item's additional information takes it).
struct TElemento {
  std::string Nome, Texto;
  bool Folha = false;
};

// The local name of the element whose outer XML aXml is (empty when it is none).
std::string_view NomeLocal(std::string_view aXml) {
  if (aXml.size() < 3 || aXml[0] != '<') return {};
  const std::size_t fimNome = aXml.find_first_of(" \t\r\n/>", 1);
  if (fimNome == std::string_view::npos) return {};
  std::string_view nome = aXml.substr(1, fimNome - 1);
  if (const std::size_t prefixo = nome.find(':'); prefixo != std::string_view::npos) nome.remove_prefix(prefixo + 1);
  return nome;
}

TElemento LerElemento(const std::string& aXml) {
  TElemento e;
  e.Nome = std::string(NomeLocal(aXml));
  if (e.Nome.empty()) return e;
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

constexpr std::string_view kTransp[] = {"modFrete_X02", "vagao_X25a", "balsa_X25b"};
constexpr std::string_view kTransporta[] = {"CNPJ_X04",   "CPF_X05",  "xNome_X06", "IE_X07",
                                            "xEnder_X08", "xMun_X09", "UF_X10"};
constexpr std::string_view kRetTransp[] = {"vServ_X12",    "vBCRet_X13", "pICMSRet_X14",
                                           "vICMSRet_X15", "CFOP_X16",   "cMunFG_X17"};
constexpr std::string_view kVeicTransp[] = {"placa_X19", "UF_X20", "RNTC_X21"};
constexpr std::string_view kInfAdic[] = {"infAdFisco_Z02", "infCpl_Z03"};
constexpr std::string_view kCompra[] = {"xNEmp_ZB02", "xPed_ZB03", "xCont_ZB04"};
constexpr std::string_view kVTroco[] = {"vTroco_YA09"};
constexpr std::string_view kVTotTrib[] = {"vTotTrib_M02"};
constexpr std::string_view kRECOPI[] = {"nRECOPI_L109", "nRECOPI_LB01"};
constexpr std::string_view kAutorizacao[] = {"tpAmb", "verAplic", "chNFe", "dhRecbto",
                                             "nProt", "digVal",   "cStat", "xMotivo"};

// The elements of an XML text that the safe parser has already read and written out (well-formed, no
// DTD, no entity of its own), indexed in one pass: each element's local name, its span in the text and
// its child elements. The reading then finds every group by walking the index, without a query (and a
// copy of the subtree) per group: reading an NF-e stays linear in its size.
class TArvore {
public:
  struct TNo {
    std::string_view Nome;
    std::size_t Inicio = 0, Fim = 0;  // the element's outer XML
    std::size_t FimAbertura = 0;      // just past the name, where its attributes start
    std::vector<int> Filhos;
    int Pai = -1;
  };

  explicit TArvore(std::string_view aXml = {}) : FXml(aXml) {
    int atual = -1;
    std::size_t i = 0;
    while ((i = aXml.find('<', i)) != std::string_view::npos) {
      const std::string_view resto = aXml.substr(i);
      std::size_t fim;
      if (resto.starts_with("<!--")) {
        fim = Depois(aXml, i, "-->");
      } else if (resto.starts_with("<![CDATA[")) {
        fim = Depois(aXml, i, "]]>");
      } else if (resto.starts_with("<?")) {
        fim = Depois(aXml, i, "?>");
      } else if (resto.starts_with("<!")) {
        fim = Depois(aXml, i, ">");
      } else if (resto.starts_with("</")) {
        fim = Depois(aXml, i, ">");
        if (atual >= 0) {
          FNos[atual].Fim = fim;
          atual = FNos[atual].Pai;
        }
      } else {
        fim = FimDaMarca(aXml, i);
        TNo no;
        const std::size_t fimNome = std::min(aXml.find_first_of(" \t\r\n/>", i + 1), fim);
        no.Nome = aXml.substr(i + 1, fimNome - i - 1);
        if (const std::size_t prefixo = no.Nome.find(':'); prefixo != std::string_view::npos)
          no.Nome.remove_prefix(prefixo + 1);
        no.Inicio = i;
        no.FimAbertura = fimNome;
        no.Fim = fim;
        no.Pai = atual;
        const int indice = static_cast<int>(FNos.size());
        if (atual >= 0) FNos[atual].Filhos.push_back(indice);
        FNos.push_back(no);
        if (fim >= 2 && aXml[fim - 2] != '/') atual = indice;  // not self-closing: its content follows
      }
      i = fim;
    }
  }

  const TNo& No(int aIndice) const { return FNos[aIndice]; }
  std::string_view Xml(int aIndice) const {
    return FXml.substr(FNos[aIndice].Inicio, FNos[aIndice].Fim - FNos[aIndice].Inicio);
  }

  // The elements at a path of local names from the root element ("*" is any element), in document
  // order; with aPrimeiro, only the first of each parent at the last step.
  std::vector<int> Caminho(std::string_view aCaminho, bool aPrimeiro) const {
    if (FNos.empty()) return {};
    std::vector<int> atual{0};
    while (!aCaminho.empty()) {
      const std::size_t barra = aCaminho.find('/');
      const std::string_view passo = aCaminho.substr(0, barra);
      aCaminho = barra == std::string_view::npos ? std::string_view() : aCaminho.substr(barra + 1);
      std::vector<int> proximo;
      for (int pai : atual)
        for (int filho : FNos[pai].Filhos)
          if (passo == "*" || FNos[filho].Nome == passo) {
            proximo.push_back(filho);
            if (aPrimeiro && aCaminho.empty()) break;
          }
      atual = std::move(proximo);
    }
    return atual;
  }

  // The unescaped value of an attribute of the root element, empty when it has none.
  std::string Atributo(std::string_view aNome) const {
    if (FNos.empty()) return {};
    std::string_view marca = FXml.substr(FNos[0].FimAbertura, FimDaMarca(FXml, FNos[0].Inicio) - FNos[0].FimAbertura);
    while (true) {
      const std::size_t igual = marca.find('=');
      if (igual == std::string_view::npos || igual + 1 >= marca.size()) return {};
      std::string_view nome = marca.substr(0, igual);
      while (!nome.empty() && std::isspace(static_cast<unsigned char>(nome.front()))) nome.remove_prefix(1);
      while (!nome.empty() && std::isspace(static_cast<unsigned char>(nome.back()))) nome.remove_suffix(1);
      const std::size_t abre = marca.find_first_of("\"'", igual + 1);
      if (abre == std::string_view::npos) return {};
      const std::size_t fecha = marca.find(marca[abre], abre + 1);
      if (fecha == std::string_view::npos) return {};
      if (nome == aNome) return TkrvTarnUtils::Unescape(std::string(marca.substr(abre + 1, fecha - abre - 1)));
      marca.remove_prefix(fecha + 1);
    }
  }

private:
  // Just past the end of aFim from aInicio (the end of the text when it is not there).
  static std::size_t Depois(std::string_view aXml, std::size_t aInicio, std::string_view aFim) {
    const std::size_t at = aXml.find(aFim, aInicio);
    return at == std::string_view::npos ? aXml.size() : at + aFim.size();
  }
  // Just past the ">" of the start tag at aInicio, quoted attribute values skipped.
  static std::size_t FimDaMarca(std::string_view aXml, std::size_t aInicio) {
    for (std::size_t i = aInicio + 1; i < aXml.size(); ++i) {
      if (aXml[i] == '"' || aXml[i] == '\'') {
        i = aXml.find(aXml[i], i + 1);
        if (i == std::string_view::npos) return aXml.size();
      } else if (aXml[i] == '>') {
        return i + 1;
      }
    }
    return aXml.size();
  }

  std::string_view FXml;
  std::vector<TNo> FNos;
};

// The reading of one NF-e into open datasets, with its transcript.
class TLeitor {
public:
  TLeitor(TkrvNFeDataSets& aDS, rtl::TStringList* aTx2) : FDS(aDS), FTx2(aTx2) {}

  TkrvTarnUtils& Utils() { return FUtils; }
  TkrvNFeDataSets& DS() { return FDS; }

  // The outer XML of every element at the path (from the root element of aXml), in document order.
  std::vector<std::string> Elementos(const std::string& aXml, std::string_view aCaminho) {
    const TArvore& arvore = Arvore(aXml);
    std::vector<std::string> elementos;
    for (int no : arvore.Caminho(aCaminho, false)) elementos.emplace_back(arvore.Xml(no));
    return elementos;
  }

  // The leaf children of the first element at the path: tag -> text of its first occurrence.
  std::unordered_map<std::string, std::string> Filhos(const std::string& aXml, std::string_view aCaminho) {
    std::unordered_map<std::string, std::string> filhos;
    const TArvore& arvore = Arvore(aXml);
    for (int grupo : arvore.Caminho(aCaminho, !aCaminho.empty()))
      for (int filho : arvore.No(grupo).Filhos) {
        if (!arvore.No(filho).Filhos.empty()) continue;
        TElemento e = LerElemento(std::string(arvore.Xml(filho)));
        if (e.Folha) filhos.try_emplace(std::move(e.Nome), std::move(e.Texto));
      }
    return filhos;
  }

  std::string Atributo(const std::string& aXml, std::string_view aNome) { return Arvore(aXml).Atributo(aNome); }

  // Group fill: each listed field (every field of the part when none is listed) whose tag is a leaf
  // child of the group element with a text takes that text.
  void Grupo(std::string_view aParte, const std::string& aXml, std::string_view aCaminho, TCampos aCampos = {}) {
    const auto filhos = Filhos(aXml, aCaminho);
    if (filhos.empty()) return;
    TXmlDataSetNFe& parte = FDS.FindDataSet(aParte);
    auto ler = [&](table::TField& aCampo) {
      const std::string_view tag = TagDoCampo(aCampo.FieldName());
      if (tag.empty()) return;
      const auto it = filhos.find(std::string(tag));
      if (it != filhos.end() && !it->second.empty()) Definir(aCampo, it->second);
    };
    if (aCampos.empty()) {
      for (const auto& campo : parte.Fields()) ler(*campo);
    } else {
      for (std::string_view nome : aCampos)
        if (table::TField* campo = parte.FindField(nome)) ler(*campo);
    }
  }

  // The fields of a package's table of pieces, as its writer nests them: those of a piece without tag
  // are children of the group, those of a tagged piece children of its element, and the pieces of a
  // piece are read below it.
  void Pecas(std::string_view aParte, const std::string& aXml, std::string_view aCaminho, TPecas aPecas) {
    struct TNivel {
      TPecas Pecas;
      std::string Caminho;
    };
    std::vector<TNivel> pendentes{{aPecas, std::string(aCaminho)}};  // a walk of the table, in its order
    while (!pendentes.empty()) {
      TNivel nivel = std::move(pendentes.back());
      pendentes.pop_back();
      for (std::size_t i = 0; i < nivel.Pecas.size(); ++i) {
        const TPeca& p = nivel.Pecas[i];
        const std::string caminho = p.Tag.empty()       ? nivel.Caminho
                                    : nivel.Caminho.empty() ? std::string(p.Tag)
                                                            : nivel.Caminho + "/" + std::string(p.Tag);
        if (!p.Campos.empty()) Grupo(aParte, aXml, caminho, p.Campos);
        if (p.Pecas.empty()) continue;
        // The rest of this level waits below the nested pieces, which are read first.
        pendentes.push_back({nivel.Pecas.subspan(i + 1), nivel.Caminho});
        pendentes.push_back({p.Pecas, caminho});
        break;
      }
    }
  }

  // Record fill: one record of the part per element at the path, filled from it; aDetalhes reads the
  // element's own detail records once the record is stored.
  void Registros(std::string_view aParte, const std::string& aXml, std::string_view aCaminho, TCampos aCampos = {},
                 const std::function<void(const std::string&)>& aDetalhes = {}) {
    for (const std::string& elemento : Elementos(aXml, aCaminho)) {
      IncluirPart(aParte);
      Grupo(aParte, elemento, "", aCampos);
      SalvarPart(aParte);
      if (aDetalhes) aDetalhes(elemento);
    }
  }

  // One record of the part when the element is there, filled by aPreencher.
  void RegistroSe(std::string_view aParte, const std::string& aXml, std::string_view aCaminho,
                  const std::function<void()>& aPreencher) {
    if (Elementos(aXml, aCaminho).empty()) return;
    IncluirPart(aParte);
    aPreencher();
    SalvarPart(aParte);
  }

  // Field fill: the text of the field's tag among the children of the element at the path, also empty.
  void Campo(std::string_view aNome, const std::string& aXml, std::string_view aCaminho) {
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
  void IncluirPart(std::string_view aParte) {
    FDS.IncluirPart(aParte), Transcrever("INCLUIRPARTE=" + std::string(aParte));
  }
  void SalvarPart(std::string_view aParte) {
    FDS.SalvarPart(aParte), Transcrever("SALVARPARTE=" + std::string(aParte));
  }

private:
  void Transcrever(const std::string& aLinha) {
    if (FTx2) FTx2->Add(aLinha);
  }

  // The index of a text, made the first time the text is read (the key holds the text it views).
  const TArvore& Arvore(const std::string& aXml) {
    auto it = FArvores.find(aXml);
    if (it == FArvores.end()) {
      it = FArvores.try_emplace(aXml).first;
      it->second = TArvore(it->first);
    }
    return it->second;
  }

  TkrvTarnUtils FUtils;
  TkrvNFeDataSets& FDS;
  rtl::TStringList* FTx2;
  std::unordered_map<std::string, TArvore> FArvores;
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
    const std::string_view umCampo[][1] = {{aEspec.RefNFe}, {aEspec.RefCTe}};
    aLeitor.Grupo("NREF", ref, "", umCampo[0]);
    aLeitor.Grupo("NREF", ref, "", umCampo[1]);
    aLeitor.Grupo("NREF", ref, "refNF", aEspec.RefNF);
    aLeitor.Grupo("NREF", ref, "refNFP", aEspec.RefNFP);
    aLeitor.Grupo("NREF", ref, "refECF", aEspec.RefECF);
    aLeitor.SalvarPart("NREF");
  }
}

void LerItem(TLeitor& aLeitor, const std::string& aDet, const TEspecLeiaute& aEspec, TVersaoEsquema aVersao) {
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
  if (aVersao >= pl_009k) aLeitor.Registros("LA18", aDet, "prod/comb/origComb");
  if (aVersao >= pl_006e) aLeitor.Grupo("L2", aDet, "prod", kRECOPI);
  if (aVersao >= pl_006r) aLeitor.Grupo("M", aDet, "imposto", kVTotTrib);
  aLeitor.Grupo("N", aDet, "imposto/ICMS/*");
  if (aVersao >= pl_008g) aLeitor.Grupo("NA", aDet, "imposto/ICMSUFDest");
  // The leaves of IPI (cEnq and the seal) stand beside its taxed or untaxed group.
  aLeitor.Grupo("O", aDet, "imposto/IPI");
  aLeitor.Grupo("O", aDet, "imposto/IPI/IPITrib");
  aLeitor.Grupo("O", aDet, "imposto/IPI/IPINT");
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
  if (aVersao >= pl_009) {
    aLeitor.Registros("I05G", aDet, "prod/gCred");
    for (auto [tag, campo, texto] : {std::tuple<std::string_view, std::string_view, std::string_view>{
                                         "obsItem/obsCont", "xCampo_VA03", "xTexto_VA04"},
                                     {"obsItem/obsFisco", "xCampo_VA06", "xTexto_VA07"}})
      for (const std::string& obs : aLeitor.Elementos(aDet, tag)) {
        aLeitor.IncluirPart("V01");
        aLeitor.Definir(aLeitor.DS().Campo(campo), aLeitor.Atributo(obs, "xCampo"));
        const std::string_view campos[] = {texto};
        aLeitor.Grupo("V01", obs, "", campos);
        aLeitor.SalvarPart("V01");
      }
  }
  if (aVersao >= pl_010a) {
    // The reform's groups, each field from its own subgroup (the rates of state, municipality and
    // union stay apart).
    auto tributos = [&] {
      aLeitor.Pecas("UB", aDet, "imposto", aEspec.IS);
      aLeitor.Pecas("UB", aDet, "imposto/IBSCBS", aEspec.IBSCBS);
    };
    aLeitor.RegistroSe("UB", aDet, "imposto/IBSCBS", tributos);
    if (aLeitor.Elementos(aDet, "imposto/IBSCBS").empty()) aLeitor.RegistroSe("UB", aDet, "imposto/IS", tributos);
    aLeitor.RegistroSe("VB", aDet, "vItem", [&] { aLeitor.Grupo("VB", aDet, ""); });
    aLeitor.Registros("VC", aDet, "DFeReferenciado");
  }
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
  for (auto [parte, tag, campo, texto] :
       {std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>{"OBSCONT", "infAdic/obsCont",
                                                                                           "xCampo_Z05", "xTexto_Z06"},
        {"OBSFISCO", "infAdic/obsFisco", "xCampo_Z08", "xTexto_Z09"}})
    for (const std::string& obs : aLeitor.Elementos(aInf, tag)) {
      aLeitor.IncluirPart(parte);
      aLeitor.Definir(aLeitor.DS().Campo(campo), aLeitor.Atributo(obs, "xCampo"));
      const std::string_view campos[] = {texto};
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
  fInfProt.reset();
  LerXml(*ds);
  LerDadosAutorizacao();
  return ds;
}

void TkrvNFeConvXmlToDataset::LerXml(TkrvNFeDataSets& aDS) {
  TLeitor leitor(aDS, FTx2);
  // One parse of the document gives the NF-e and the protocol's data.
  std::string inf, infProt;
  try {
    rtl::TStringList nos;
    leitor.Utils().XPathSelectNodes(
        FXml, "//*[local-name()='infNFe'] | //*[local-name()='protNFe']/*[local-name()='infProt']", nos);
    for (const std::string& no : nos.Items()) {
      std::string& destino = NomeLocal(no) == "infNFe" ? inf : infProt;
      if (destino.empty()) destino = no;
    }
    fInfProt = std::move(infProt);
  } catch (const std::exception& e) {
    throw EkrvNFeDataSetException::CreateFmt("O XML da NF-e não é válido: %s", {e.what()}, fDiretorioLogErro);
  }
  if (inf.empty()) throw EkrvNFeDataSetException("O XML não contém uma NF-e (infNFe).", fDiretorioLogErro);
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
    // The agricultural group: a record per pesticide prescription, and one for the transit guide.
    leitor.Registros("ZF", inf, "agropecuario/defensivo");
    leitor.Registros("ZF", inf, "agropecuario/guiaTransito");
  }
  if (v >= pl_010a) {
    // One gPagAntecipado holds every referenced key, each a record of its own.
    for (const std::string& ref : leitor.Elementos(inf, "ide/gPagAntecipado/refNFe")) {
      leitor.IncluirPart("BB");
      leitor.Definir(aDS.Campo("refNFe_BB02"), LerElemento(ref).Texto);
      leitor.SalvarPart("BB");
    }
  }
  leitor.Salvar();
}

void TkrvNFeConvXmlToDataset::LerDadosAutorizacao() {
  fDadosAutorizacao.Clear();
  if (!fInfProt) {
    fInfProt.emplace();
    TkrvTarnUtils utils;
    if (!FXml.empty()) utils.XPathSelectSingleNode(FXml, "//*[local-name()='protNFe']/*[local-name()='infProt']", *fInfProt);
  }
  const TArvore protocolo(*fInfProt);
  for (std::string_view nome : kAutorizacao) {
    const std::vector<int> no = protocolo.Caminho(nome, true);
    const std::string valor = no.empty() ? std::string() : LerElemento(std::string(protocolo.Xml(no[0]))).Texto;
    fDadosAutorizacao.Add(std::string(nome) + "=" + valor);
  }
}

}  // namespace krv
