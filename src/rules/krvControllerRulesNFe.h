// Runs the rules of one kind over the part tables of one NF-e writer: the four normalisation rules, or
// the authority's rules of the manual version of the schema package, in table order, skipping the names
// listed in ExcecoesDeRegras and stopping at the first rule that raises.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"
#include "datasets/krvNFeCustomDataSet.h"
#include "rules/krvRegistroRegras.h"

namespace krv {

class TkrvControllerRulesNFe {
public:
  TkrvNFeCustomDataSet* NFeDataSet() const { return fNFeDataSets; }
  void SetNFeDataSet(TkrvNFeCustomDataSet* aValue) { fNFeDataSets = aValue; }
  const std::string& ExcecoesDeRegras() const { return fExcecoesDeRegras; }
  void SetExcecoesDeRegras(const std::string& aValue) { fExcecoesDeRegras = aValue; }
  TVersaoEsquema VersaoEsquema() const { return fVersaoEsquema; }
  void SetVersaoEsquema(TVersaoEsquema aValue) { fVersaoEsquema = aValue; }
  // The catalogue the rows are made from; the process's one unless set.
  void SetCatalogo(const TCatalogoRegras* aCatalogo) { FCatalogo = aCatalogo; }

  // Registers the rules of the kind, runs them and empties the list, also when a rule raises.
  void AplicarRegras(TTipoRegraKind aTipoRegra);

  // What an audit found: the rules run, in table order, and the message of each violation.
  struct TAuditoria {
    std::vector<std::string> Regras, Rejeicoes;
  };
  // Runs every rule of the kind, as AplicarRegras does, but a violation (or a value of the invoice its rule
  // cannot read) is listed and the run goes on with the next rule.
  TAuditoria AuditarRegras(TTipoRegraKind aTipoRegra);

private:
  // Makes the rules of the kind into fListRules, each with the writer; a rule the catalogue lacks raises.
  void Registrar(TTipoRegraKind aTipoRegra);
  // The name occurs anywhere in ExcecoesDeRegras (case-sensitive; no separator is parsed).
  bool RegraNaExcecao(std::string_view aNome) const;

  std::vector<std::unique_ptr<TkrvNFeRule>> fListRules;
  TkrvNFeCustomDataSet* fNFeDataSets = nullptr;
  std::string fExcecoesDeRegras;
  TVersaoEsquema fVersaoEsquema = pl_005a;
  const TCatalogoRegras* FCatalogo = nullptr;
};

// Makes the dataset facades run their rules through this controller.
void InstalarRegrasNFe();

}  // namespace krv
