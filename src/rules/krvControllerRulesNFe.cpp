#include "rules/krvControllerRulesNFe.h"

#include "datasets/krvNFeDataSets.h"

namespace krv {

void TkrvControllerRulesNFe::AplicarRegras(TTipoRegraKind aTipoRegra) {
  const TCatalogoRegras& catalogo = FCatalogo ? *FCatalogo : TCatalogoRegras::Global();
  struct TLimpar {
    std::vector<std::unique_ptr<TkrvNFeRule>>& Lista;
    ~TLimpar() { Lista.clear(); }
  } limpar{fListRules};
  const std::string pathLog = fNFeDataSets ? fNFeDataSets->DiretorioLogErro() : std::string();
  // A skipped rule is never made: a rule this installation cannot build stops nothing once it is listed.
  for (const TLinhaRegistro& linha : LinhasRegistro(aTipoRegra, fVersaoEsquema))
    if (!RegraNaExcecao(linha.Nome)) fListRules.push_back(catalogo.Criar(linha, pathLog));
  const std::size_t total = fListRules.size();
  for (std::size_t i = 0; i < total; ++i) {
    TkrvNFeRule& regra = *fListRules[i];
    regra.SetDataSet(fNFeDataSets);
    regra.execute();
  }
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
