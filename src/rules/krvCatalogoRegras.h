// The authority's rules as data: each catalogue row names a rule, its class, the code, field and message
// it reports and the manual tables that register it; each class is one small test over the invoice's
// part tables. Families (the totals that sum their items, for one) are parameter tables that yield rows.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rules/krvRegistroRegras.h"
#include "rules/krvRule.h"

namespace krv {

// The manual tables a row belongs to.
enum TTabelasRegra : unsigned { tr40 = 1u, tr50 = 2u, tr50a = 4u };

class TkrvNFeRegra;
// True when the invoice violates the rule.
using TTesteRegra = std::function<bool(TkrvNFeRegra&)>;

// A catalogue rule: the base check, then its test; a violation raises with the row's texts.
class TkrvNFeRegra : public TkrvNFeRule {
public:
  TkrvNFeRegra(TTesteRegra aTeste, std::string aName, std::string aFieldName, std::string aCodMensagem,
               std::string aMensagem);
  TkrvNFeRegra(TTesteRegra aTeste, std::string aName, std::string aFieldName, std::string aCodMensagem,
               std::string aMensagem, TVersaoManual aVersaoManual);
  void execute() override;

  // What the tests read: a field of the writer (the current record of the part that holds it), a field of
  // the current record of a named part, a part.
  std::string Valor(std::string_view aCampo) const;
  std::string ValorParte(std::string_view aParte, std::string_view aCampo) const;
  TXmlDataSetNFe& Parte(std::string_view aParte) const;
  // True at the first item (part H) for which aFalha holds, part H staying on it; false after the last.
  bool AlgumItem(const std::function<bool()>& aFalha) const;
  using TkrvNFeRule::GrupoPreenchido;
  using TkrvNFeRule::Utils;

private:
  TTesteRegra FTeste;
};

struct TRegraCatalogo {
  std::string Nome, Classe, Codigo, Campo;
  unsigned Tabelas = 0;
  std::string Mensagem;
  TTesteRegra Teste;
};

// An item rule: fails at the first item (part H staying on it) for which aFalha holds.
TTesteRegra PorItem(std::function<bool(const TkrvNFeRegra&)> aFalha);
// The CFOP of the current item's product.
std::string CFOPItem(const TkrvNFeRegra& r);
// The sum over the items (part H walked to its end) of what aValor gives for the items aConta takes.
bool TodoItem(const TkrvNFeRegra&);
long double SomaItens(const TkrvNFeRegra& r, bool (*aConta)(const TkrvNFeRegra&),
                      const std::function<long double()>& aValor);
// Exact, case-sensitive membership of a code list.
bool Em(std::string_view aValor, std::initializer_list<std::string_view> aLista);
bool Em(std::string_view aValor, std::span<const std::string_view> aLista);
// The text begins with one of the characters given.
bool ComecaCom(std::string_view aTexto, std::string_view aIniciais);
// Walks part H, each item with its product (part I) at hand: true at the first item for which aFalha holds.
bool AlgumProduto(const TkrvNFeRegra& r, const std::function<bool(TXmlDataSetNFe& aProduto)>& aFalha);

// Registers each row's class (its test) and its texts for every table the row names.
void RegistrarRegras(TCatalogoRegras& aCatalogo, const std::vector<TRegraCatalogo>& aRegras);

// Whole minutes by which a date and time with its offset ("2016-08-10T10:00:00-03:00") lies ahead of the
// rule clock (negative when behind): the two compared as instants, so dates and offsets count.
long long MinutosAdiante(const TkrvNFeRegra& r, std::string_view aDataHora);

// The current date and time the rules compare with (local); the system clock unless set.
rtl::TDateTime AgoraRegras();
void SetRelogioRegras(std::function<rtl::TDateTime()> aRelogio);

// The catalogue by group of the invoice.
std::vector<TRegraCatalogo> RegrasIdentificacao();
std::vector<TRegraCatalogo> RegrasReferencias();
std::vector<TRegraCatalogo> RegrasParticipantes();
std::vector<TRegraCatalogo> RegrasProdutos();
std::vector<TRegraCatalogo> RegrasICMS();
std::vector<TRegraCatalogo> RegrasTotais();
// The rows of manual 5.0a's own rules.
std::vector<TRegraCatalogo> Regras5aIdentificacao();
std::vector<TRegraCatalogo> Regras5aDestinatario();
std::vector<TRegraCatalogo> Regras5aProdutos();
std::vector<TRegraCatalogo> Regras5aImpostos();
std::vector<TRegraCatalogo> Regras5aTotais();
std::vector<TRegraCatalogo> RegrasICMSUFDestino();

}  // namespace krv
