// Which rules exist for which manual version and in which order they run: the registration tables
// (ordered rule names per manual version, with the rows that pass another version or choose their class
// by the schema package) and the catalogue that turns a row into a rule object (the rule classes, and per
// rule name and table the field, code and message the rule reports).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"
#include "rules/krvRule.h"

namespace krv {

// One row of a registration table, as the controller carries it out.
struct TLinhaRegistro {
  std::string Nome;
  TVersaoManual Tabela = vm50;   // the table (and so the catalogue row) the row belongs to
  std::string Classe;            // set where the table itself chooses the class
  bool QuatroArgumentos = false; // made without a version: the rule carries vm50
  TVersaoManual VersaoManual = vm50;
};

// What a rule reports, by rule name and table.
struct TLinhaCatalogo {
  std::string Classe, Campo, Codigo, Mensagem;
};

using TCriarRegra = std::function<std::unique_ptr<TkrvNFeRule>(const TLinhaRegistro& aLinha, const TLinhaCatalogo& aTexto)>;

// A rule class made by the constructor the row asks for.
template <class R>
TCriarRegra CriarRegraDe() {
  return [](const TLinhaRegistro& l, const TLinhaCatalogo& t) -> std::unique_ptr<TkrvNFeRule> {
    if (l.QuatroArgumentos) return std::make_unique<R>(l.Nome, t.Campo, t.Codigo, t.Mensagem);
    return std::make_unique<R>(l.Nome, t.Campo, t.Codigo, t.Mensagem, l.VersaoManual);
  };
}

class TCatalogoRegras {
public:
  // The process's catalogue; it starts with the normalisation rules.
  static TCatalogoRegras& Global();

  void RegistrarClasse(const std::string& aClasse, TCriarRegra aCriar);
  void RegistrarLinha(const std::string& aNome, TVersaoManual aTabela, TLinhaCatalogo aLinha);
  // The rule object of a row; EkrvNFeRuleException when the catalogue lacks its row or class.
  std::unique_ptr<TkrvNFeRule> Criar(const TLinhaRegistro& aLinha, const std::string& aPathLog) const;

private:
  std::map<std::string, TCriarRegra> FClasses;
  std::map<std::pair<std::string, TVersaoManual>, TLinhaCatalogo> FLinhas;
};

// The rows registered for a kind and schema package, in run order. A package outside the enumeration
// raises as VersaoEsquemaParaVersaoManual does.
std::vector<TLinhaRegistro> LinhasRegistro(TTipoRegraKind aTipo, TVersaoEsquema aVersaoEsquema);

extern const std::vector<std::string_view> kTabela40, kTabela50, kTabela50a;

}  // namespace krv
