/*
 * Turns the JSON text of the print data into nested datasets and records, and works out which kind
 * of document they describe. LerDados makes raw control characters legal, lets the SAX handler
 * fill the datasets in one pass, and only then picks the kind, since that reads the finished
 * records. The handler keeps a stack of open levels: an opening bracket pushes one, and a closing
 * bracket moves what was gathered into the level below. The lookups return references, into the
 * data or to shared empty constants, so a result must not outlive the data it came from.
 */
#include "interop/tarnwick/report/krvReportData.h"

#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include <nlohmann/json.hpp>

#include "interop/tarnwick/krvTarnError.h"

namespace krv::report {

namespace {

// A lookup that finds nothing still has to return a reference, so the empty results need static
// storage; a local would dangle.
const std::string kVazio;
constexpr int kProfundidadeMax = 64;
const std::vector<TRecord> kSemRegistros;

[[noreturn]] void Invalido(const std::string& aMotivo) {
  throw ETarnwickException("Dados do relatório inválidos: " + aMotivo);
}

// Reads the print data as the parser meets it, straight into datasets and records: no tree of the
// whole text is built and freed (a DANFE of a thousand items holds some hundred thousand values).
// The text is a list of datasets {"Name", "Items"}; each item a list of entries, each entry a field
// {"Name", "Value"} or a nested dataset {"Type": "dataset", "Name", "Items"}; other members are passed
// over.
class TLeitor final : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit TLeitor(std::vector<TDataSet>& aSaida) : FSaida(aSaida) {}
  // The first fault of form met; reported once the whole text has been read, so that a text that is no
  // JSON, or nested too deep, is reported as such first.
  const std::string& Falha() const { return FFalha; }

  bool null() override { return Escalar(); }
  bool boolean(bool) override { return Escalar(); }
  bool number_integer(number_integer_t) override { return Escalar(); }
  bool number_unsigned(number_unsigned_t) override { return Escalar(); }
  bool number_float(number_float_t, const string_t&) override { return Escalar(); }
  bool binary(binary_t&) override { return Escalar(); }
  // Keeps a string only when it sits directly in an object; FChave still holds the member name
  // that key() read just before. A repeated member overwrites the earlier value.
  bool string(string_t& aValor) override {
    if (FPilha.empty() || FPilha.back().Tipo != TQuadro::Objeto) return Escalar();
    TObjeto& o = FPilha.back().Objeto;
    if (FChave == "Name") o.Nome = std::move(aValor), o.TemNome = true;
    else if (FChave == "Value") o.Valor = std::move(aValor);
    else if (FChave == "Type") o.Tipo = std::move(aValor);
    return true;
  }
  bool key(string_t& aChave) override {
    FChave = std::move(aChave);
    return true;
  }
  bool start_object(std::size_t) override { return Abrir(true); }
  bool start_array(std::size_t) override { return Abrir(false); }
  bool end_object() override { return Fechar(); }
  bool end_array() override { return Fechar(); }
  // Throws instead of returning false, so a syntax error leaves sax_parse as an ETarnwickException
  // and LerDados need not check the parser's result.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& aErro) override {
    Invalido(aErro.what());
  }

private:
  // Each open bracket is one of these levels. The text
  // [{"Name":"Dados","Items":[[{"Name":"a","Value":"b"}]]}] stacks Raiz, Objeto, Itens, Registro
  // and Objeto at its deepest point. Ignorado swallows a whole branch while keeping the brackets
  // balanced.
  enum class TQuadro { Raiz, Objeto, Itens, Registro, Ignorado };
  struct TObjeto {
    std::string Nome, Valor, Tipo;
    bool TemNome = false, TemItens = false;
    std::vector<TRecord> Itens;
  };
  // Tipo tells which part is in use: Objeto for an object and, through its Itens, for the list of
  // records; Registro for a single record.
  struct TNivel {
    TQuadro Tipo;
    TObjeto Objeto;
    TRecord Registro;
  };

  void Falhar(const std::string& aMotivo) {
    if (FFalha.empty()) FFalha = aMotivo;
  }

  // A value where the form allows none, but a member of an object other than those read.
  bool Escalar() {
    if (FPilha.empty()) {
      Falhar("o texto não é uma lista de datasets");
      return true;
    }
    const TQuadro onde = FPilha.back().Tipo;
    if (onde == TQuadro::Ignorado) return true;
    // "Items" given as a plain value also passes here, but TemItens stays false, so Fechar reports
    // a dataset without records.
    if (onde == TQuadro::Objeto && FChave != "Name" && FChave != "Value") return true;
    Falhar(onde == TQuadro::Objeto ? "o campo " + FChave + " não é texto" : "valor fora de um campo");
    return true;
  }

  bool Abrir(bool aObjeto) {
    // Counts ignored branches too, and throws before pushing, so the stack holds at most 64
    // levels. The outer list takes one level, each dataset three and a field one: datasets nested
    // three deep need 1 + 9 + 1 = 11.
    if (++FProfundidade > kProfundidadeMax)
      Invalido("aninhamento acima de " + std::to_string(kProfundidadeMax) + " níveis.");
    if (FPilha.empty()) {
      FPilha.push_back({TQuadro::Raiz, {}, {}});
      return true;
    }
    switch (FPilha.back().Tipo) {
      case TQuadro::Raiz:
      case TQuadro::Registro:
        // The fault is only noted. The misplaced list is pushed as Ignorado, so its contents raise
        // no further faults and its closing bracket still finds a level to pop.
        if (!aObjeto) Falhar("um dataset ou campo não é um objeto");
        FPilha.push_back({aObjeto ? TQuadro::Objeto : TQuadro::Ignorado, {}, {}});
        break;
      case TQuadro::Objeto:
        if (FChave == "Items" && !aObjeto) {
          FPilha.back().Objeto.TemItens = true;
          FPilha.push_back({TQuadro::Itens, {}, {}});
        } else {
          if (FChave == "Name" || FChave == "Value") Falhar("o campo " + FChave + " não é texto");
          FPilha.push_back({TQuadro::Ignorado, {}, {}});
        }
        break;
      case TQuadro::Itens:
        FPilha.push_back({TQuadro::Registro, {}, {}});
        break;
      case TQuadro::Ignorado:
        FPilha.push_back({TQuadro::Ignorado, {}, {}});
        break;
    }
    return true;
  }

  bool Fechar() {
    --FProfundidade;
    // The level is moved out before the pop destroys its slot; its contents can then be handed to
    // the parent, which is now on top.
    TNivel nivel = std::move(FPilha.back());
    FPilha.pop_back();
    if (FPilha.empty()) return true;
    TNivel& pai = FPilha.back();
    switch (nivel.Tipo) {
      case TQuadro::Objeto: {
        TObjeto& o = nivel.Objeto;
        // Decided on closing because "Type" may come after "Name" or "Items" in the text. Directly
        // under the root an object counts as a dataset whatever its "Type".
        const bool dataSet = pai.Tipo == TQuadro::Raiz || o.Tipo == "dataset";
        if (!o.TemNome) Falhar(dataSet ? "dataset sem nome" : "campo sem nome");
        if (dataSet) {
          if (!o.TemItens) Falhar("o dataset " + o.Nome + " não tem registros");
          TDataSet d{std::move(o.Nome), std::move(o.Itens)};
          if (pai.Tipo == TQuadro::Raiz) FSaida.push_back(std::move(d));
          else pai.Registro.Details.push_back(std::move(d));
        } else {
          pai.Registro.Fields.emplace_back(std::move(o.Nome), std::move(o.Valor));
        }
        break;
      }
      case TQuadro::Itens:
        pai.Objeto.Itens = std::move(nivel.Objeto.Itens);
        break;
      case TQuadro::Registro:
        pai.Objeto.Itens.push_back(std::move(nivel.Registro));
        break;
      case TQuadro::Raiz:
      case TQuadro::Ignorado:
        break;
    }
    return true;
  }

  std::vector<TDataSet>& FSaida;
  std::vector<TNivel> FPilha;
  std::string FChave, FFalha;
  int FProfundidade = 0;
};

// Only the first record is looked at, and a field counts even when its value is empty. The order
// of the tests settles overlaps: a record with both xCorrecao and cSitNFe is a CCe.
TDocumentKind Tipo(const TReportData& aDados) {
  if (aDados.Dados().empty()) return TDocumentKind::Danfe;
  const TRecord& primeiro = aDados.Dados().front();
  if (primeiro.Has(impressao::xCorrecao)) return TDocumentKind::CCe;
  if (primeiro.Has(impressao::ChaveCancelamento)) return TDocumentKind::Cancelamento;
  if (primeiro.Has(impressao::cSitNFe)) return TDocumentKind::Resumo;
  return TDocumentKind::Danfe;
}

}  // namespace

// Names must match exactly, case included; when a name occurs twice the first field wins.
const std::string& TRecord::Get(std::string_view aName) const {
  for (const auto& [nome, valor] : Fields)
    if (nome == aName) return valor;
  return kVazio;
}

// Unlike Get, tells a field that is present but empty from one that is absent, which Tipo relies
// on.
bool TRecord::Has(std::string_view aName) const {
  for (const auto& campo : Fields)
    if (campo.first == aName) return true;
  return false;
}

const std::vector<TRecord>& TRecord::Detail(std::string_view aName) const {
  for (const TDataSet& d : Details)
    if (d.Name == aName) return d.Items;
  return kSemRegistros;
}

const std::vector<TRecord>& TReportData::Dados() const {
  for (const TDataSet& d : DataSets)
    if (d.Name == impressao::Dados) return d.Items;
  return kSemRegistros;
}

std::string EscaparControles(std::string_view aJson) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string estrito;
  estrito.reserve(aJson.size() + aJson.size() / 16);
  bool emTexto = false;
  for (std::size_t i = 0; i < aJson.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(aJson[i]);
    // An escape is copied as a pair, so the quote in \" does not flip emTexto and end the string
    // too early.
    if (emTexto && c == '\\' && i + 1 < aJson.size()) {
      estrito += aJson[i];
      estrito += aJson[++i];
      continue;
    }
    if (c == '"') emTexto = !emTexto;
    if (emTexto && c < 0x20) {
      estrito += "\\u00";
      estrito += kHex[c >> 4];
      estrito += kHex[c & 15];
    } else {
      estrito += static_cast<char>(c);
    }
  }
  return estrito;
}

TReportData LerDados(const std::string& aJson) {
  TReportData dados;
  // Empty text is no error: it gives no datasets and the default kind, Danfe.
  if (aJson.empty()) return dados;
  // The print data nests a record's datasets a few levels deep; a text nested deeper is no print data,
  // and the reader refuses it before its stack grows with the nesting.
  TLeitor leitor(dados.DataSets);
  const std::string estrito = EscaparControles(aJson);
  nlohmann::json::sax_parse(estrito, &leitor);
  // Reached only when the text parsed as JSON within the depth limit, since those failures have
  // already thrown.
  if (!leitor.Falha().empty()) Invalido(leitor.Falha());
  dados.Kind = Tipo(dados);
  return dados;
}

const TDocumentNames& NamesOf(TDocumentKind aKind) {
  static constexpr TDocumentNames kDanfe{"DANFE", "DANFE - Documento Auxiliar da Nota Fiscal Eletrônica"};
  static constexpr TDocumentNames kCCe{"CC-e", "Carta de Correção Eletrônica"};
  static constexpr TDocumentNames kCancelamento{"Cancelamento de NF-e", "Cancelamento de NF-e"};
  static constexpr TDocumentNames kResumo{"Resumo de NF-e", "Resumo de NF-e"};
  switch (aKind) {
    case TDocumentKind::CCe: return kCCe;
    case TDocumentKind::Cancelamento: return kCancelamento;
    case TDocumentKind::Resumo: return kResumo;
    case TDocumentKind::Danfe: break;
  }
  return kDanfe;
}

}  // namespace krv::report
