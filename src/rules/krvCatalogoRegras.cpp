#include "rules/krvCatalogoRegras.h"

#include <set>

namespace krv {

TkrvNFeRegra::TkrvNFeRegra(TTesteRegra aTeste, std::string aName, std::string aFieldName, std::string aCodMensagem,
                           std::string aMensagem)
    : TkrvNFeRule(std::move(aName), std::move(aFieldName), std::move(aCodMensagem), std::move(aMensagem)),
      FTeste(std::move(aTeste)) {}

TkrvNFeRegra::TkrvNFeRegra(TTesteRegra aTeste, std::string aName, std::string aFieldName, std::string aCodMensagem,
                           std::string aMensagem, TVersaoManual aVersaoManual)
    : TkrvNFeRule(std::move(aName), std::move(aFieldName), std::move(aCodMensagem), std::move(aMensagem),
                  aVersaoManual),
      FTeste(std::move(aTeste)) {}

void TkrvNFeRegra::execute() {
  TkrvNFeRule::execute();
  if (FTeste(*this)) RaiseRuleError();
}

std::string TkrvNFeRegra::Valor(std::string_view aCampo) const { return Dados().Campo(aCampo).AsString(); }

std::string TkrvNFeRegra::ValorParte(std::string_view aParte, std::string_view aCampo) const {
  return Parte(aParte).FieldByName(aCampo).AsString();
}

TXmlDataSetNFe& TkrvNFeRegra::Parte(std::string_view aParte) const { return Dados().FindDataSet(aParte); }

bool TkrvNFeRegra::AlgumItem(const std::function<bool()>& aFalha) const {
  TXmlDataSetNFe& h = Parte("H");
  for (h.First(); !h.Eof(); h.Next())
    if (aFalha()) return true;
  return false;
}

TTesteRegra PorItem(std::function<bool(const TkrvNFeRegra&)> aFalha) {
  return [aFalha = std::move(aFalha)](TkrvNFeRegra& r) { return r.AlgumItem([&] { return aFalha(r); }); };
}

std::string CFOPItem(const TkrvNFeRegra& r) { return r.ValorParte("I", "CFOP_I08"); }

void RegistrarRegras(TCatalogoRegras& aCatalogo, const std::vector<TRegraCatalogo>& aRegras) {
  std::set<std::string> classes;
  for (const TRegraCatalogo& r : aRegras) {
    // Rows of one class in several tables share its test.
    if (classes.insert(r.Classe).second)
      aCatalogo.RegistrarClasse(r.Classe, [teste = r.Teste](const TLinhaRegistro& l, const TLinhaCatalogo& t)
                                              -> std::unique_ptr<TkrvNFeRule> {
        if (l.QuatroArgumentos) return std::make_unique<TkrvNFeRegra>(teste, l.Nome, t.Campo, t.Codigo, t.Mensagem);
        return std::make_unique<TkrvNFeRegra>(teste, l.Nome, t.Campo, t.Codigo, t.Mensagem, l.VersaoManual);
      });
    for (auto [bit, tabela] : {std::pair{tr40, vm40}, {tr50, vm50}, {tr50a, vm50a}})
      if (r.Tabelas & bit) aCatalogo.RegistrarLinha(r.Nome, tabela, {r.Classe, r.Campo, r.Codigo, r.Mensagem});
  }
}

namespace {
std::function<rtl::TDateTime()>& Relogio() {
  static std::function<rtl::TDateTime()> relogio;
  return relogio;
}
}  // namespace

rtl::TDateTime AgoraRegras() { return Relogio() ? Relogio()() : rtl::Now(); }

void SetRelogioRegras(std::function<rtl::TDateTime()> aRelogio) { Relogio() = std::move(aRelogio); }

}  // namespace krv
