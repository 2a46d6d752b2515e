/*
 * Turns JSON parse events into TX2 lines, with a stack of levels standing for the objects and
 * lists still open. The start of an NF-e or record writes its opening line and pushes a level that
 * carries the closing line, which the end of the object writes before popping. In between, the
 * last member name read is kept until a scalar turns it into a field or an array into a list of
 * records. A shape with no TX2 counterpart raises at once, so the caller gets the whole text or
 * none.
 */
#include "rules/krvJsonParaTx2.h"

#include <cctype>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/krvNFeException.h"
#include "rtl/Strings.h"
#include "rules/krvNFeConvTXTDataSet.h"

namespace krv {

namespace {

using TJson = nlohmann::json;

// NF-e, item, part of an item, part of that part: deep enough for every group the dictionary nests.
constexpr int kNiveisMaximos = 5;

// Read as a stream of parse events, so a number keeps the text it was written with ("10.50" stays
// "10.50") and nesting costs no recursion.
class TGeradorTx2 {
public:
  explicit TGeradorTx2(const std::string& aPathLog) : FPathLog(aPathLog) {}

  std::string Texto;

  bool start_object(std::size_t) {
    if (FNiveis.empty()) {
      FNiveis.push_back({TTipo::tpTopo});
      return true;
    }
    TNivel& atual = FNiveis.back();
    if (atual.Tipo == TTipo::tpTopo) {  // {"NFe": {...}}
      AbrirNFe();
    } else if (atual.Tipo == TTipo::tpLista) {
      if (atual.Profundidade == 0) {
        AbrirNFe();
      } else {
        Linha(atual.Abre);
        // The new level is built before the push, which may move the stack's storage; the
        // reference to the list's level must not be used after it.
        FNiveis.push_back({TTipo::tpRegistro, atual.Profundidade + 1, atual.Fecha});
      }
    } else {
      Falhar("O membro %s do JSON deve ser um texto, um número ou uma lista de objetos.", {FChave});
    }
    return true;
  }

  // The first member settles what the outermost object is: NFe makes it an envelope, which takes
  // no second member, and another name makes it the NF-e itself.
  bool key(std::string& aChave) {
    TNivel& atual = FNiveis.back();
    if (atual.Tipo == TTipo::tpTopo) {
      if (atual.Envelope) Falhar("O envelope do JSON deve ter só o membro NFe.", {});
      if (aChave == "NFe") {
        atual.Envelope = true;
        return true;
      }
      // Replaced in place rather than pushed over, so a single end_object writes SALVAR and leaves
      // the stack empty.
      atual = TNivel(TTipo::tpNFe, 1, "SALVAR");  // the document is one NF-e
      Linha("INCLUIR");
    }
    if (!NomeSimples(aChave)) Falhar("Nome de membro inválido no JSON: %s", {aChave});
    FChave = aChave;
    return true;
  }

  bool end_object() {
    TNivel& atual = FNiveis.back();
    if (atual.Tipo == TTipo::tpTopo && !atual.Envelope) {  // {}: one NF-e without members
      Linha("INCLUIR");
      Linha("SALVAR");
    }
    // An envelope writes nothing here, as each NF-e inside it has already written its own SALVAR.
    if (atual.Tipo != TTipo::tpTopo) Linha(atual.Fecha);
    FNiveis.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    if (FNiveis.empty() || FNiveis.back().Tipo == TTipo::tpTopo) {  // [...] or {"NFe": [...]}
      FNiveis.push_back({TTipo::tpLista, 0});
      return true;
    }
    const TNivel& atual = FNiveis.back();
    if (atual.Tipo == TTipo::tpLista && atual.Profundidade == 0) Falhar("Cada NF-e do JSON deve ser um objeto.", {});
    if (atual.Tipo == TTipo::tpLista) Falhar("Os elementos da lista %s do JSON devem ser objetos.", {FChave});
    // An NF-e has depth 1, its item 2, a part of the item 3. A record of depth 4 may still open a
    // list, whose records reach 5 and can open none.
    if (atual.Profundidade >= kNiveisMaximos) Falhar("O membro %s do JSON está aninhado em níveis demais.", {FChave});
    // The name goes into both lines now, because FChave is overwritten by the members of the first
    // record.
    TNivel lista{TTipo::tpLista, atual.Profundidade, "SALVARPARTE=" + FChave, "INCLUIRPARTE=" + FChave};
    // Matched in any letter case, but only directly under an NF-e; deeper down the same name opens
    // an ordinary part.
    if (atual.Tipo == TTipo::tpNFe && rtl::SameText(FChave, "itens"))
      lista = TNivel(TTipo::tpLista, 1, "SALVARITEM", "INCLUIRITEM");
    if (atual.Tipo == TTipo::tpNFe && rtl::SameText(FChave, "cobranca"))
      lista = TNivel(TTipo::tpLista, 1, "SALVARCOBRANCA", "INCLUIRCOBRANCA");
    FNiveis.push_back(std::move(lista));
    return true;
  }

  // Writes nothing: the records closed themselves, and an empty list leaves no trace in the text.
  bool end_array() {
    FNiveis.pop_back();
    return true;
  }

  bool string(std::string& aValor) { return Valor(&aValor); }
  bool number_integer(TJson::number_integer_t aValor) { return Valor(std::to_string(aValor)); }
  bool number_unsigned(TJson::number_unsigned_t aValor) { return Valor(std::to_string(aValor)); }
  // An integer too large for 64 bits also arrives here, and so keeps its digits.
  bool number_float(TJson::number_float_t, const std::string& aTexto) { return Valor(aTexto); }
  bool null() { return Valor(nullptr); }
  bool boolean(bool) { return Valor(std::string_view()); }
  bool binary(TJson::binary_t&) { return Valor(std::string_view()); }

  // Raises instead of returning false, so broken JSON cannot end as a shortened batch.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    Falhar("Conteúdo JSON inválido: o texto não é um documento JSON.", {});
  }

private:
  enum class TTipo { tpTopo, tpNFe, tpRegistro, tpLista };
  struct TNivel {
    TNivel(TTipo aTipo, int aProfundidade = 0, std::string aFecha = {}, std::string aAbre = {})
        : Tipo(aTipo), Profundidade(aProfundidade), Fecha(std::move(aFecha)), Abre(std::move(aAbre)) {}
    TTipo Tipo;
    int Profundidade = 0;  // 0: the list of NF-e; 1: an NF-e; then one more per nested record
    std::string Fecha;     // the line that closes the NF-e or record (for a list: its records)
    std::string Abre;      // a list's line that opens each record
    bool Envelope = false;
  };

  void AbrirNFe() {
    Linha("INCLUIR");
    FNiveis.push_back({TTipo::tpNFe, 1, "SALVAR"});
  }

  // A scalar: the text of a string or number, nothing for null, and an empty view for what no field holds.
  bool Valor(std::variant<const std::string*, std::string, std::string_view, std::nullptr_t> aValor) {
    // The position is checked before the null test below, so a null is skipped only as a member's
    // value; in a list or as the whole document it is refused.
    if (FNiveis.empty() || FNiveis.back().Tipo == TTipo::tpTopo) Falhar("Cada NF-e do JSON deve ser um objeto.", {});
    const TNivel& atual = FNiveis.back();
    if (atual.Tipo == TTipo::tpLista) {
      if (atual.Profundidade == 0) Falhar("Cada NF-e do JSON deve ser um objeto.", {});
      Falhar("Os elementos da lista %s do JSON devem ser objetos.", {FChave});
    }
    if (std::holds_alternative<std::nullptr_t>(aValor)) return true;
    if (std::holds_alternative<std::string_view>(aValor))
      Falhar("O membro %s do JSON deve ser um texto, um número ou uma lista de objetos.", {FChave});
    Campo(std::holds_alternative<std::string>(aValor) ? std::get<std::string>(aValor)
                                                       : *std::get<const std::string*>(aValor));
    return true;
  }

  void Campo(const std::string& aValor) {
    if (aValor.find_first_of("\r\n") != std::string::npos)
      Falhar("O valor do membro %s do JSON contém uma quebra de linha.", {FChave});
    std::string linha = FChave + "=" + aValor;
    // The finished line is read back with the TX2 reader's own classifier; unless it comes out as
    // a field of this very name, it is refused.
    const TLinhaTX2 lida = ClassificarLinhaTX2(linha);
    if (lida.Tipo != TTipoLinhaTX2::tlCampo || lida.Nome != FChave)
      Falhar("Nome de membro inválido no JSON: %s", {FChave});
    Linha(linha);
  }

  void Linha(const std::string& aLinha) {
    Texto += aLinha;
    Texto += "\r\n";
  }

  // The first character must be a letter. The casts matter because the character tests are
  // undefined for negative values, which bytes of accented letters can be.
  static bool NomeSimples(const std::string& aNome) {
    if (aNome.empty() || !std::isalpha(static_cast<unsigned char>(aNome[0]))) return false;
    for (char c : aNome)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
  }

  [[noreturn]] void Falhar(const char* aMensagem, std::initializer_list<rtl::FormatArg> aArgs) const {
    throw EkrvNFeDataSetException::CreateFmt(aMensagem, aArgs, FPathLog);
  }

  // Held by reference, so the caller's string must outlive the generator.
  const std::string& FPathLog;
  std::vector<TNivel> FNiveis;
  std::string FChave;  // the member being read
};

}  // namespace

std::string GerarJsonParaTx2(const std::string& aJson, const std::string& aPathLog) {
  TGeradorTx2 gerador(aPathLog);
  // The result can be ignored: the handlers return true or raise.
  TJson::sax_parse(aJson, &gerador);
  return gerador.Texto;
}

}  // namespace krv
