#include "rules/krvJsonParaTx2.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "common/krvNFeException.h"
#include "rtl/Strings.h"
#include "rules/krvNFeConvTXTDataSet.h"

namespace krv {

namespace {

using TJson = nlohmann::ordered_json;

// NF-e, item, part of an item, part of that part: deep enough for every group the dictionary nests.
constexpr int kNiveisMaximos = 5;

class TGeradorTx2 {
public:
  explicit TGeradorTx2(const std::string& aPathLog) : FPathLog(aPathLog) {}

  void NFe(const TJson& aNFe) {
    if (!aNFe.is_object()) Falhar("Cada NF-e do JSON deve ser um objeto.", {});
    Linha("INCLUIR");
    Membros(aNFe, 1);
    Linha("SALVAR");
  }

  std::string Texto;

private:
  void Membros(const TJson& aObjeto, int aNivel) {
    for (const auto& [nome, valor] : aObjeto.items()) {
      if (!NomeSimples(nome)) Falhar("Nome de membro inválido no JSON: %s", {nome});
      if (valor.is_null()) continue;
      if (valor.is_string()) Campo(nome, valor.get_ref<const std::string&>());
      else if (valor.is_number()) Campo(nome, valor.dump());
      else if (valor.is_array()) Lista(nome, valor, aNivel);
      else Falhar("O membro %s do JSON deve ser um texto, um número ou uma lista de objetos.", {nome});
    }
  }

  void Lista(const std::string& aNome, const TJson& aLista, int aNivel) {
    if (aNivel >= kNiveisMaximos) Falhar("O membro %s do JSON está aninhado em níveis demais.", {aNome});
    std::string abre = "INCLUIRPARTE=" + aNome, fecha = "SALVARPARTE=" + aNome;
    if (aNivel == 1 && rtl::SameText(aNome, "itens")) abre = "INCLUIRITEM", fecha = "SALVARITEM";
    if (aNivel == 1 && rtl::SameText(aNome, "cobranca")) abre = "INCLUIRCOBRANCA", fecha = "SALVARCOBRANCA";
    for (const TJson& elemento : aLista) {
      if (!elemento.is_object()) Falhar("Os elementos da lista %s do JSON devem ser objetos.", {aNome});
      Linha(abre);
      Membros(elemento, aNivel + 1);
      Linha(fecha);
    }
  }

  void Campo(const std::string& aNome, const std::string& aValor) {
    if (aValor.find_first_of("\r\n") != std::string::npos)
      Falhar("O valor do membro %s do JSON contém uma quebra de linha.", {aNome});
    std::string linha = aNome + "=" + aValor;
    const TLinhaTX2 lida = ClassificarLinhaTX2(linha);
    if (lida.Tipo != TTipoLinhaTX2::tlCampo || lida.Nome != aNome)
      Falhar("Nome de membro inválido no JSON: %s", {aNome});
    Linha(linha);
  }

  void Linha(const std::string& aLinha) {
    Texto += aLinha;
    Texto += "\r\n";
  }

  static bool NomeSimples(const std::string& aNome) {
    if (aNome.empty() || !std::isalpha(static_cast<unsigned char>(aNome[0]))) return false;
    for (char c : aNome)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
  }

  [[noreturn]] void Falhar(const char* aMensagem, std::initializer_list<rtl::FormatArg> aArgs) const {
    throw EkrvNFeDataSetException::CreateFmt(aMensagem, aArgs, FPathLog);
  }

  const std::string& FPathLog;
};

}  // namespace

std::string GerarJsonParaTx2(const std::string& aJson, const std::string& aPathLog) {
  TJson documento = TJson::parse(aJson, nullptr, false);
  if (documento.is_discarded())
    throw EkrvNFeDataSetException("Conteúdo JSON inválido: o texto não é um documento JSON.", aPathLog);
  TGeradorTx2 gerador(aPathLog);
  const TJson* lista = &documento;
  if (documento.is_object() && documento.size() == 1 && documento.contains("NFe")) lista = &documento.at("NFe");
  if (lista->is_array())
    for (const TJson& nfe : *lista) gerador.NFe(nfe);
  else
    gerador.NFe(*lista);
  return gerador.Texto;
}

}  // namespace krv
