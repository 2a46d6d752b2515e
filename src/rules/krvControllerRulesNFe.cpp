#include "rules/krvControllerRulesNFe.h"

#include "common/krvNFeException.h"
#include "datasets/krvNFeDataSets.h"
#include "rtl/Exception.h"

namespace krv {

namespace {
struct TLimpar {
  std::vector<std::unique_ptr<TkrvNFeRule>>& Lista;
  ~TLimpar() { Lista.clear(); }
};
}  // namespace

void TkrvControllerRulesNFe::Registrar(TTipoRegraKind aTipoRegra) {
  const TCatalogoRegras& catalogo = FCatalogo ? *FCatalogo : TCatalogoRegras::Global();
  const std::string pathLog = fNFeDataSets ? fNFeDataSets->DiretorioLogErro() : std::string();
  // A skipped rule is never made: a rule this installation cannot build stops nothing once it is listed.
  for (const TLinhaRegistro& linha : LinhasRegistro(aTipoRegra, fVersaoEsquema))
    if (!RegraNaExcecao(linha.Nome)) fListRules.push_back(catalogo.Criar(linha, pathLog));
  for (const auto& regra : fListRules) regra->SetDataSet(fNFeDataSets);
}

void TkrvControllerRulesNFe::AplicarRegras(TTipoRegraKind aTipoRegra) {
  TLimpar limpar{fListRules};
  Registrar(aTipoRegra);
  const std::size_t total = fListRules.size();
  for (std::size_t i = 0; i < total; ++i) fListRules[i]->execute();
}

TkrvControllerRulesNFe::TAuditoria TkrvControllerRulesNFe::AuditarRegras(TTipoRegraKind aTipoRegra) {
  TLimpar limpar{fListRules};
  Registrar(aTipoRegra);
  TAuditoria auditoria;
  // An item rule that fails stops on its item; the rules after it find the items where a walk that went to
  // the end leaves them, as in a run where it passed.
  const auto terminarItens = [&] {
    if (aTipoRegra != rkSefaz || !fNFeDataSets) return;
    TXmlDataSetNFe& itens = fNFeDataSets->FindDataSet("H");
    while (!itens.Eof()) itens.Next();
  };
  for (const auto& regra : fListRules) {
    auditoria.Regras.push_back(regra->Name());
    try {
      regra->execute();
    } catch (const EkrvNFeRuleException& e) {
      auditoria.Rejeicoes.push_back(e.Message());
      terminarItens();
    } catch (const rtl::EConvertError& e) {
      auditoria.Rejeicoes.push_back("[" + regra->Name() + "]: " + e.Message());
      terminarItens();
    }
  }
  return auditoria;
}

bool TkrvControllerRulesNFe::RegraNaExcecao(std::string_view aNome) const {
  return !fExcecoesDeRegras.empty() && fExcecoesDeRegras.find(aNome) != std::string::npos;
}

void InstalarRegrasNFe() {
  SetExecutorRegrasNFe([](TTipoRegraKind aTipo, TkrvNFeCustomDataSet& aEscritor, const std::string& aExcecoes,
                          TVersaoEsquema aVersaoEsquema) {
    TkrvControllerRulesNFe controlador;
    controlador.SetNFeDataSet(&aEscritor);
    controlador.SetExcecoesDeRegras(aExcecoes);
    controlador.SetVersaoEsquema(aVersaoEsquema);
    controlador.AplicarRegras(aTipo);
  });
}

}  // namespace krv
