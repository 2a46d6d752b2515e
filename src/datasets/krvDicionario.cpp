// The dictionary loader: the part tables and fields of the dataset dictionary file.
//
// The file is read by position, as a DOM that drops whitespace-only text counts its children: each child
// of the document element is a part (its name is the part name), the part's first child holds one node
// per field (attributes only), its second child carries the master-detail link. Comments and processing
// instructions count as nodes.
#include <optional>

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
  int Contar(const std::string& aCaminho) {
    return static_cast<int>(rtl::StrToIntDef(Texto("count(" + aCaminho + ")"), 0));
  }
  // The attributes of one node, in document order.
  std::vector<std::pair<std::string, std::string>> Atributos(const std::string& aCaminho) {
    rtl::TStringList nodes;
    std::vector<std::pair<std::string, std::string>> result;
    if (!FUtils.XPathSelectNodes(FXml, aCaminho + "/@*", nodes, "", false)) return result;
    for (int i = 0; i < nodes.Count(); ++i) {
      const std::string& item = nodes[i];
      const std::size_t eq = item.find('=');
      if (eq == std::string::npos || eq + 2 > item.size()) continue;
      std::string value = item.substr(eq + 2, item.size() - eq - 3);
      result.emplace_back(item.substr(0, eq), TkrvTarnUtils::Unescape(value));
    }
    return result;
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

}  // namespace

std::vector<TkrvXMLDataSetNFe::TDeclaracaoParte> TkrvXMLDataSetNFe::AbrirDicionario() {
  if (!rtl::FileStamp(fXMLDicionario).regular)
    throw EkrvDataSetFileNotFoundException::CreateFmt("Arquivo: %s não encontrado.", {fXMLDicionario},
                                                      fDiretorioLogErro);
  std::string xml;
  try {
    xml = TkrvTarnUtils::LoadFromFile(fXMLDicionario);
  } catch (const std::exception&) {
    xml.clear();
  }
  // One parse serves the check and every reading below.
  std::optional<TLeitor> lido;
  try {
    if (!xml.empty()) lido.emplace(xml);
  } catch (const std::exception&) {
    lido.reset();
  }
  if (!lido)
    throw EkrvDataSetLoadTemplateException::CreateFmt("Erro no arquivo %s .", {fXMLDicionario}, fDiretorioLogErro);
  TLeitor& leitor = *lido;
  std::vector<TDeclaracaoParte> partes;
  const std::string raiz = "/*";
  const int nPartes = leitor.Contar(raiz + "/" + std::string(kFilhos));
  for (int i = 1; i <= nPartes; ++i) {
    const std::string parte = Filho(raiz, i);
    TDeclaracaoParte declaracao;
    declaracao.Nome = leitor.Texto("name(" + parte + ")");
    const std::string campos = Filho(parte, 1);
    const int nCampos = leitor.Contar(campos + "/" + std::string(kFilhos));
    std::string nome;
    int tamanho = 0;
    for (int j = 1; j <= nCampos; ++j) {
      TDeclaracaoCampo campo;
      for (auto& [chave, valor] : leitor.Atributos(Filho(campos, j))) campo.Atributos[chave] = valor;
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
    declaracao.TemLink = leitor.Contar(parte + "/" + std::string(kFilhos)) >= 2;
    if (declaracao.TemLink) {
      std::map<std::string, std::string> link;
      for (auto& [chave, valor] : leitor.Atributos(Filho(parte, 2))) link[chave] = valor;
      declaracao.LinkComAtributos = !link.empty();
      declaracao.MasterSource = link["mastersource"];
      declaracao.MasterField = link["masterfield"];
      declaracao.KeyField = link["keyfield"];
    }
    partes.push_back(std::move(declaracao));
  }
  return partes;
}

void TkrvXMLDataSetNFe::CarregarDicionario() {
  std::vector<TDeclaracaoParte> partes;
  try {
    partes = AbrirDicionario();
  } catch (...) {
    fXMLDicionario.clear();
    throw;
  }
  try {
    for (const auto& declaracao : partes) {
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
        FCampos.try_emplace(rtl::LowerCase(campo->FieldName()), campo);
      }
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
  const auto& a = aNode.Atributos;
  if (auto it = a.find("tpnode"); it != a.end()) aField.SetTpNode(it->second);
  if (auto it = a.find("enum"); it != a.end()) aField.SetEnum(it->second);
  if (auto it = a.find("dica"); it != a.end()) aField.SetDica(it->second);
  if (auto it = a.find("display"); it != a.end()) aField.SetDisplayLabel(it->second);
}

}  // namespace krv
