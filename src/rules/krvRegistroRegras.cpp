/*
 * Builds the ordered rule rows for a rule kind and schema package, and turns a row into a rule
 * object. LinhasRegistro picks the name table of the manual version and Tabela applies the
 * exceptions of single rows. A row can then go to Criar, which joins its class with the field,
 * code and message registered under the same name and table. Global fills that shared catalogue
 * once, on first use.
 */
#include "rules/krvRegistroRegras.h"

#include "common/krvNFeException.h"
#include "rules/krvCatalogoRegras.h"
#include "rules/krvRulesKorva.h"

namespace krv {

namespace {

constexpr const char* kNormalizacao[][2] = {
    {"Korva1", "TkrvNFeKorva1"}, {"Korva2", "TkrvNFeKorva2"}, {"Korva3", "TkrvNFeKorva3"}, {"Korva4", "TkrvNFeKorva4"}};

void Tabela(std::vector<TLinhaRegistro>& aLinhas, const std::vector<std::string_view>& aNomes, TVersaoManual aTabela,
            TVersaoEsquema aVersaoEsquema) {
  for (std::string_view nome : aNomes) {
    // Tabela keeps the table for the catalogue lookup while VersaoManual is what the rule is
    // given, so a row may change the second and still find its 5.0a text.
    TLinhaRegistro linha{std::string(nome), aTabela, "", false, aTabela};
    if (nome == "GN16")
      linha.Classe = aVersaoEsquema == pl_006s ? "TkrvNFeGN16_NT006_2013" : "TkrvNFeGN16_NT005_2012";
    if (aTabela == vm50a && nome == "GI08.8") linha.VersaoManual = vm50;
    if (aTabela == vm50a && nome == "GW16") {
      linha.Classe = aVersaoEsquema == pl_008a ? "TkrvNFeGW16_NT005_2013" : "TkrvNFeGW16_NT003_2012";
      // CriarRegraDe then leaves VersaoManual out of the constructor call, so the vm50 below only
      // keeps the row in step with the rule.
      linha.QuatroArgumentos = true;
      linha.VersaoManual = vm50;
    }
    aLinhas.push_back(std::move(linha));
  }
}

}  // namespace

TCatalogoRegras& TCatalogoRegras::Global() {
  static TCatalogoRegras catalogo = [] {
    TCatalogoRegras c;
    // The Korva classes get no text row here: their rows name the class themselves, and Criar
    // hands them empty texts.
    c.RegistrarClasse("TkrvNFeKorva1", CriarRegraDe<TkrvNFeKorva1>());
    c.RegistrarClasse("TkrvNFeKorva2", CriarRegraDe<TkrvNFeKorva2>());
    c.RegistrarClasse("TkrvNFeKorva3", CriarRegraDe<TkrvNFeKorva3>());
    c.RegistrarClasse("TkrvNFeKorva4", CriarRegraDe<TkrvNFeKorva4>());
    RegistrarRegras(c, RegrasIdentificacao());
    RegistrarRegras(c, RegrasReferencias());
    RegistrarRegras(c, RegrasParticipantes());
    RegistrarRegras(c, RegrasProdutos());
    RegistrarRegras(c, RegrasICMS());
    RegistrarRegras(c, RegrasTotais());
    RegistrarRegras(c, Regras5aIdentificacao());
    RegistrarRegras(c, Regras5aDestinatario());
    RegistrarRegras(c, Regras5aProdutos());
    RegistrarRegras(c, Regras5aImpostos());
    RegistrarRegras(c, Regras5aTotais());
    RegistrarRegras(c, RegrasICMSUFDestino());
    return c;
  }();
  return catalogo;
}

void TCatalogoRegras::RegistrarClasse(const std::string& aClasse, TCriarRegra aCriar) {
  FClasses[aClasse] = std::move(aCriar);
}

void TCatalogoRegras::RegistrarLinha(const std::string& aNome, TVersaoManual aTabela, TLinhaCatalogo aLinha) {
  // A second registration under the same name and table replaces the first.
  FLinhas[{aNome, aTabela}] = std::move(aLinha);
}

std::unique_ptr<TkrvNFeRule> TCatalogoRegras::Criar(const TLinhaRegistro& aLinha, const std::string& aPathLog) const {
  TLinhaCatalogo texto;
  // A missing text row is no error by itself: the texts stay empty and the row's own class, if
  // set, still makes the rule.
  if (auto it = FLinhas.find({aLinha.Nome, aLinha.Tabela}); it != FLinhas.end()) texto = it->second;
  const std::string classe = aLinha.Classe.empty() ? texto.Classe : aLinha.Classe;
  auto criar = FClasses.find(classe);
  if (classe.empty() || criar == FClasses.end())
    throw EkrvNFeRuleException::CreateFmt("A regra %s não está disponível nesta instalação.", {aLinha.Nome}, aPathLog);
  return criar->second(aLinha, texto);
}

std::vector<TLinhaRegistro> LinhasRegistro(TTipoRegraKind aTipo, TVersaoEsquema aVersaoEsquema) {
  std::vector<TLinhaRegistro> linhas;
  if (aTipo == rkKorva) {
    for (const auto& [nome, classe] : kNormalizacao) linhas.push_back({nome, vm50, classe, true, vm50});
    return linhas;
  }
  switch (VersaoEsquemaParaVersaoManual(aVersaoEsquema, "")) {
    case vm40: Tabela(linhas, kTabela40, vm40, aVersaoEsquema); break;
    case vm50: Tabela(linhas, kTabela50, vm50, aVersaoEsquema); break;
    case vm50a: Tabela(linhas, kTabela50a, vm50a, aVersaoEsquema); break;
    default: break;  // manual 3.0 and layout 4.00 register no rule
  }
  return linhas;
}

}  // namespace krv
