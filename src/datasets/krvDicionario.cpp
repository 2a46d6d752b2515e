// The dictionary loader: the part tables and fields of the dataset dictionary file.
//
// The file is read by position, as a DOM that drops whitespace-only text counts its children: each child
// of the document element is a part (its name is the part name), the part's first child holds one node
// per field (attributes only), its second child carries the master-detail link. Comments and processing
// instructions count as nodes.
//
// A file is read once per process while it stands unchanged (its file stamp): every facade that loads it
// builds its tables from the same declarations. The reading is linear in the file: each part is taken out
// whole and read on its own, its fields and their attributes in one query in document order.
#include <mutex>
#include <optional>
#include <unordered_map>

#include "rtl/Paths.h"
#include "common/krvNFeException.h"
#include "datasets/krvXmlDataSetNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// The children that count: every node but whitespace-only text.
constexpr std::string_view kFilhos = "node()[not(self::text()) or normalize-space()]";

class TLeitor {
public:
  explicit TLeitor(std::string aXml) : FXml(std::move(aXml)) { FUtils.PreAddXPathCache(FXml); }
  ~TLeitor() { FUtils.RemovePreAddedXPathCache(FXml); }
  TLeitor(const TLeitor&) = delete;
  TLeitor& operator=(const TLeitor&) = delete;

  std::string Texto(const std::string& aXpath) {
    std::string value;
    FUtils.XPathSelectSingleNode(FXml, aXpath, value, "", true);
    return value;
  }
  // Every match in document order, elements as their outer XML, attributes as name="value".
  std::vector<std::string> Nos(const std::string& aXpath) {
    rtl::TStringList nodes;
    if (!FUtils.XPathSelectNodes(FXml, aXpath, nodes, "", false)) return {};
    return nodes.Items();
  }
  int Contar(const std::string& aCaminho) {
    return static_cast<int>(rtl::StrToIntDef(Texto("count(" + aCaminho + ")"), 0));
  }
  // The attributes of one node, in document order.
  std::vector<std::pair<std::string, std::string>> Atributos(const std::string& aCaminho) {
    rtl::TStringList nodes;
    std::vector<std::pair<std::string, std::string>> result;
    if (!FUtils.XPathSelectNodes(FXml, aCaminho + "/@*", nodes, "", false)) return result;
    for (int i = 0; i < nodes.Count(); ++i) Atributo(nodes[i], result);
    return result;
  }
  // One attribute as the queries give it (name="value"), added to aAtributos.
  static void Atributo(const std::string& aItem, std::vector<std::pair<std::string, std::string>>& aAtributos) {
    const std::size_t eq = aItem.find('=');
    if (eq == std::string::npos || eq + 2 > aItem.size()) return;
    aAtributos.emplace_back(aItem.substr(0, eq), TkrvTarnUtils::Unescape(aItem.substr(eq + 2, aItem.size() - eq - 3)));
  }

private:
  TkrvTarnUtils FUtils;
  std::string FXml;
};

std::string Filho(const std::string& aPai, int aIndice) {
  return aPai + "/" + std::string(kFilhos) + "[" + std::to_string(aIndice) + "]";
}

bool Sim(const std::map<std::string, std::string>& aAtributos, const char* aNome) {
  auto it = aAtributos.find(aNome);
  return it != aAtributos.end() && it->second == "s";
}

// Letters, digits and "_", not starting with a digit.
bool IdentificadorValido(std::string_view aNome) {
  if (aNome.empty() || (aNome[0] >= '0' && aNome[0] <= '9')) return false;
  for (char c : aNome)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// An element's outer XML, not a comment's, a processing instruction's, a CDATA section's or a text's.
bool Elemento(std::string_view aNo) { return aNo.size() > 1 && aNo[0] == '<' && aNo[1] != '!' && aNo[1] != '?'; }

using TDeclaracaoParte = TkrvXMLDataSetNFe::TDeclaracaoParte;
using TAtributos = std::vector<std::pair<std::string, std::string>>;

// The attributes of each field node of a part, in order; a field that carries none (a comment) has none.
std::vector<TAtributos> AtributosDosCampos(TLeitor& aParte) {
  const std::string campos = Filho("/*", 1) + "/" + std::string(kFilhos);
  std::vector<TAtributos> result;
  if (aParte.Contar(campos + "[self::text()]") > 0) {
    // A text among the fields could read as an attribute below: these fields are taken one by one.
    const int quantos = aParte.Contar(campos);
    for (int campo = 1; campo <= quantos; ++campo) result.push_back(aParte.Atributos(Filho(Filho("/*", 1), campo)));
    return result;
  }
  // The union keeps document order: each field node, then its attributes.
  for (const std::string& no : aParte.Nos(campos + " | " + campos + "/@*")) {
    if (no.starts_with('<'))
      result.emplace_back();
    else if (!result.empty())
      TLeitor::Atributo(no, result.back());
  }
  return result;
}

TDeclaracaoParte LerParte(const std::string& aXml) {
  TDeclaracaoParte declaracao;
  if (!Elemento(aXml)) return declaracao;  // no name, no fields and no link
  TLeitor parte(aXml);
  declaracao.Nome = parte.Texto("name(/*)");
  std::string nome;
  int tamanho = 0;
  for (TAtributos& atributos : AtributosDosCampos(parte)) {
    TDeclaracaoCampo campo;
    for (auto& [chave, valor] : atributos) campo.Atributos[chave] = std::move(valor);
    // A field without a name or size takes the previous field's.
    if (auto it = campo.Atributos.find("nome"); it != campo.Atributos.end()) nome = it->second;
    if (auto it = campo.Atributos.find("tamanho"); it != campo.Atributos.end())
      tamanho = static_cast<int>(rtl::StrToInt(it->second));
    campo.Nome = nome;
    campo.Tamanho = tamanho;
    campo.Escape = Sim(campo.Atributos, "escape");
    campo.Requerido = Sim(campo.Atributos, "requerido");
    campo.TagVazia = Sim(campo.Atributos, "tagvazia");
    campo.Visible = Sim(campo.Atributos, "visible");
    declaracao.Campos.push_back(std::move(campo));
  }
  declaracao.TemLink = parte.Contar("/*/" + std::string(kFilhos)) >= 2;
  if (declaracao.TemLink) {
    std::map<std::string, std::string> link;
    for (auto& [chave, valor] : parte.Atributos(Filho("/*", 2))) link[chave] = valor;
    declaracao.LinkComAtributos = !link.empty();
    declaracao.MasterSource = link["mastersource"];
    declaracao.MasterField = link["masterfield"];
    declaracao.KeyField = link["keyfield"];
  }
  return declaracao;
}

// The declarations read from each file, with the stamp the file had when it was read.
struct TDicionarioLido {
  rtl::TFileStamp Selo;
  std::shared_ptr<const std::vector<TDeclaracaoParte>> Partes;
};
std::mutex gDicionariosLock;
std::unordered_map<std::string, TDicionarioLido>& Dicionarios() {
  static std::unordered_map<std::string, TDicionarioLido> dicionarios;
  return dicionarios;
}

}  // namespace

std::shared_ptr<const std::vector<TkrvXMLDataSetNFe::TDeclaracaoParte>> TkrvXMLDataSetNFe::AbrirDicionario() {
  const rtl::TFileStamp selo = rtl::FileStamp(fXMLDicionario);
  if (!selo.regular)
    throw EkrvDataSetFileNotFoundException::CreateFmt("Arquivo: %s não encontrado.", {fXMLDicionario},
                                                      fDiretorioLogErro);
  {
    std::lock_guard lock(gDicionariosLock);
    auto it = Dicionarios().find(fXMLDicionario);
    if (it != Dicionarios().end() && it->second.Selo == selo) {
      fSeloDicionario = selo;
      return it->second.Partes;
    }
  }
  std::string xml;
  try {
    xml = TkrvTarnUtils::LoadFromFile(fXMLDicionario);
  } catch (const std::exception&) {
    xml.clear();
  }
  // One parse of the whole file takes the parts out; each part is then parsed on its own.
  std::vector<std::string> nos;
  bool lido = false;
  try {
    if (!xml.empty()) {
      TLeitor leitor(xml);
      nos = leitor.Nos("/*/" + std::string(kFilhos));
      lido = true;
    }
  } catch (const std::exception&) {
    lido = false;
  }
  if (!lido)
    throw EkrvDataSetLoadTemplateException::CreateFmt("Erro no arquivo %s .", {fXMLDicionario}, fDiretorioLogErro);
  auto partes = std::make_shared<std::vector<TDeclaracaoParte>>();
  partes->reserve(nos.size());
  for (const std::string& no : nos) partes->push_back(LerParte(no));
  // Stored under the stamp taken before the reading: a file changed meanwhile is read again next time.
  std::lock_guard lock(gDicionariosLock);
  Dicionarios()[fXMLDicionario] = {selo, partes};
  fSeloDicionario = selo;
  return partes;
}

void TkrvXMLDataSetNFe::CarregarDicionario() {
  std::shared_ptr<const std::vector<TDeclaracaoParte>> partes;
  try {
    partes = AbrirDicionario();
  } catch (...) {
    fXMLDicionario.clear();
    throw;
  }
  try {
    for (const auto& declaracao : *partes) {
      auto parte = std::make_unique<TXmlDataSetNFe>();
      parte->SetName(declaracao.Nome);
      for (const auto& campo : declaracao.Campos) {
        if (!IdentificadorValido(campo.Nome) || parte->FindField(campo.Nome))
          throw table::EDatabaseError("A component named " + declaracao.Nome + campo.Nome + " already exists or is invalid");
        auto field = CriarCampo(*parte);
        field->SetFieldName(campo.Nome);
        field->SetName(declaracao.Nome + campo.Nome);
        field->SetPermiteEscapar(campo.Escape);
        field->SetSize(campo.Escape ? campo.Tamanho + 20 : campo.Tamanho);
        field->SetTamanhoMapeadoDataSet(campo.Tamanho);
        field->SetRequired(campo.Requerido);
        field->SetGeraTagVazia(campo.TagVazia);
        field->SetVisible(campo.Visible);
        CarregarAtributosCampo(campo, *field);
        parte->AddField(std::move(field));
      }
      if (!declaracao.TemLink)
        throw EkrvDataSetLoadTemplateException("Erro ao criar lista de datasets.", fDiretorioLogErro);
      if (declaracao.LinkComAtributos) {
        parte->SetXmlMasterSource(declaracao.MasterSource);
        parte->SetXMLMasterField(declaracao.MasterField);
        parte->SetXMLKeyField(declaracao.KeyField);
      }
      parte->Open();
      TXmlDataSetNFe* tabela = parte.get();
      parte->BeforePost = [this, tabela](table::TTable&) { ValidarObrigatorios(*tabela); };
      parte->BeforeInsert = [this, tabela](table::TTable&) { DescartarSeVazio(*tabela); };
      parte->AfterInsert = [this, tabela](table::TTable&) { AtribuirHandle(*tabela); };
      for (const auto& field : parte->Fields()) {
        auto* campo = static_cast<TXmlFieldNFe*>(field.get());
        FCampos.try_emplace(campo->FieldName(), campo);
      }
      fPartes.try_emplace(parte->Name(), parte.get());
      fListDataSets.push_back(std::move(parte));
    }
    if (fActiveMasterSource) SetActiveMasterSource(true);
  } catch (...) {
    // The parts built so far stay; without a path the writers refuse to save.
    fXMLDicionario.clear();
    throw;
  }
}

std::unique_ptr<TXmlFieldNFe> TkrvXMLDataSetNFe::CriarCampo(TXmlDataSetNFe&) {
  return std::make_unique<TXmlFieldNFe>();
}

void TkrvXMLDataSetNFe::CarregarAtributosCampo(const TDeclaracaoCampo& aNode, TXmlFieldNFe& aField) {
  const auto& atributos = aNode.Atributos;
  if (auto atributo = atributos.find("tpnode"); atributo != atributos.end()) aField.SetTpNode(atributo->second);
  if (auto atributo = atributos.find("enum"); atributo != atributos.end()) aField.SetEnum(atributo->second);
  if (auto atributo = atributos.find("dica"); atributo != atributos.end()) aField.SetDica(atributo->second);
  if (auto atributo = atributos.find("display"); atributo != atributos.end()) aField.SetDisplayLabel(atributo->second);
}

}  // namespace krv
