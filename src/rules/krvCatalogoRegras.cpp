/*
 * Turns tables of rule rows into catalogue entries and runs each rule as a function over the
 * invoice data. RegistrarRegras ties a class name to a factory and files the row's texts under the
 * chosen tables; the factory later builds a TkrvNFeRegra around the row's test. The helpers that
 * tests call read the record their dataset stands on, so PorItem and AlgumProduto move the cursors
 * first. Time rules compare against one process-wide clock, which can be replaced.
 */
#include "rules/krvCatalogoRegras.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"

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

// The test answers true when the rule is broken, not when it holds.
void TkrvNFeRegra::execute() {
  TkrvNFeRule::execute();
  if (FTeste(*this)) RaiseRuleError();
}

std::string TkrvNFeRegra::Valor(std::string_view aCampo) const { return Dados().Campo(aCampo).AsString(); }

std::string TkrvNFeRegra::ValorParte(std::string_view aParte, std::string_view aCampo) const {
  return Parte(aParte).FieldByName(aCampo).AsString();
}

// Hands out the live dataset, so moving its cursor moves it for every later reader, even through a
// const rule.
TXmlDataSetNFe& TkrvNFeRegra::Parte(std::string_view aParte) const { return Dados().FindDataSet(aParte); }

// Stops at the first failure and leaves H on that item; aFalha must not move H itself, or the loop
// skips or repeats items.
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

bool Em(std::string_view aValor, std::initializer_list<std::string_view> aLista) {
  return std::find(aLista.begin(), aLista.end(), aValor) != aLista.end();
}

bool Em(std::string_view aValor, std::span<const std::string_view> aLista) {
  return std::find(aLista.begin(), aLista.end(), aValor) != aLista.end();
}

// aIniciais is a set of characters, not a prefix: "5102" with "567" gives true, and an empty text
// gives false.
bool ComecaCom(std::string_view aTexto, std::string_view aIniciais) {
  return !aTexto.empty() && aIniciais.find(aTexto.front()) != std::string_view::npos;
}

bool AlgumProduto(const TkrvNFeRegra& r, const std::function<bool(TXmlDataSetNFe& aProduto)>& aFalha) {
  return r.AlgumItem([&] {
    TXmlDataSetNFe& produto = r.Parte("I");
    for (produto.First(); !produto.Eof(); produto.Next())
      if (aFalha(produto)) return true;
    return false;
  });
}

// The factory holds its own copy of the test, so aRegras need not outlive the call. Where rows
// share a class, the first row's test serves them all.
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
    // Tabelas is a bit mask: a row with tr40 and tr50 set is registered twice, under vm40 and
    // vm50.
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

long long MinutosAdiante(const TkrvNFeRegra& r, std::string_view aDataHora) {
  const std::string hora = ExtrairHora(aDataHora, r.DiretorioLogErro());
  const std::string texto = rtl::Trim(aDataHora);
  const rtl::TDateTime local = TextoParaData(texto, r.DiretorioLogErro()) +
                               rtl::EncodeTime(rtl::StrToInt(hora.substr(0, 2)), rtl::StrToInt(hora.substr(3, 2)),
                                               rtl::StrToInt(hora.substr(6, 2)), 0);
  // The offset closes the text: "-03:00".
  const std::string fuso = texto.substr(19);
  // A numeric offset is required; a closing "Z" raises the exception.
  if (fuso.size() != 6 || (fuso[0] != '-' && fuso[0] != '+') || fuso[3] != ':')
    throw EkrvNFEConvertHoraException("Erro na conversão de horas: hora inválida", r.DiretorioLogErro());
  // "-03:00" gives -180, and subtracting -180/1440 of a day moves 14:30 local to 17:30 UTC.
  const long long desvio = (fuso[0] == '-' ? -1 : 1) * (rtl::StrToInt(fuso.substr(1, 2)) * 60 + rtl::StrToInt(fuso.substr(4, 2)));
  const rtl::TDateTime agora = AgoraRegras();
  const long double utc = local - desvio / 1440.0L;
  const long double agoraUtc = agora - rtl::LocalUtcOffsetMinutes(agora) / 1440.0L;
  // Rounding to whole seconds first keeps a floating-point 299.9999 from counting as 4 minutes.
  // The division then drops the rest towards zero: 119 s gives 1, and -59 s gives 0.
  return std::llround((utc - agoraUtc) * 86400.0L) / 60;
}

rtl::TDateTime AgoraRegras() { return Relogio() ? Relogio()() : rtl::Now(); }

// An empty function brings back the system clock.
void SetRelogioRegras(std::function<rtl::TDateTime()> aRelogio) { Relogio() = std::move(aRelogio); }

}  // namespace krv
