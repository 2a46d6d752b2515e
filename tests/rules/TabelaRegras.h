// What the rule-table tests share: fields set after an NF-e was read or converted, as a caller changes the
// datasets before the rules run, and the whole table of a package run as the facade runs it after a save.
#pragma once

#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "datasets/krvNFeDataSets.h"
#include "rules/krvControllerRulesNFe.h"
#include "support/TestEnv.h"

namespace krv::test {

struct TAlteracao {
  const char *Parte, *Campo;
  std::string Valor;
};

// The message of the failing rule, or "" when every rule passes.
inline std::string AplicarTabela(TkrvNFeDataSets& aDS, TVersaoEsquema aVersao, const std::vector<TAlteracao>& aDepois,
                                 const std::string& aExcecoes = {}) {
  for (const auto& a : aDepois) {
    TXmlDataSetNFe& parte = aDS.Escritor().FindDataSet(a.Parte);
    parte.Edit();
    parte.FieldByName(a.Campo).SetAsString(a.Valor);
    parte.Post();
  }
  TkrvControllerRulesNFe controlador;
  controlador.SetNFeDataSet(&aDS.Escritor());
  controlador.SetVersaoEsquema(aVersao);
  controlador.SetExcecoesDeRegras(aExcecoes);
  const std::string mensagem = MessageOf<EkrvNFeRuleException>([&] { controlador.AplicarRegras(rkSefaz); });
  return mensagem == "<nothing raised>" ? std::string() : mensagem;
}

}  // namespace krv::test
