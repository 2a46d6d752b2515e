/*
 * Reads a REC batch, one record per line with fields cut at "|", into the NF-e dataset model.
 * Converter indexes the dictionary's fields by group and position, then runs the parser, which
 * calls AoSelecionarGrupo for each record. There the group's action first opens or saves the NF-e,
 * item or part concerned, and only then are the values stored through the index. Errors gather in
 * FErrorList with their line numbers and are raised together at the end. The index and FDataset
 * serve one conversion at a time, and both are set before parsing starts.
 */
#include "rules/krvRecToDs.h"

#include <array>
#include <string_view>

#include "common/krvNFeException.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "rules/krvConteudoLote.h"

namespace krv {

namespace {

enum class TAcaoRec {
  Nenhuma,
  NovaNFe,        // Salvar when the NF-e is open; Incluir
  NovaReferencia, // SalvarPart NREF when open; IncluirPart NREF
  FimReferencias, // SalvarPart NREF when open
  NovoItem,       // SalvarPart AUTXML (3.10 dictionary) and SalvarItem when open; IncluirItem
  NovaParte,      // IncluirPart of the row's part
  TrocaParte,     // SalvarPart of the row's part when open; IncluirPart
  FimExportacao,  // SalvarPart EXPORTIND, then DETEXPORT, when open
  FimItem,        // SalvarItem
};

}  // namespace

// A group code the converter knows and what it does before its values are stored.
struct TGrupoRec {
  std::string_view Codigo;
  TAcaoRec Acao;
  // Read by ExecutarAcao for NovaParte and TrocaParte only; the other actions name their parts
  // themselves, so changing "NREF" in the table would not change what they save.
  std::string_view Parte;
};

namespace {

using enum TAcaoRec;
// The group codes the converter knows, with what each does before its values are stored. YA01 is the
// payment of layout 4.00 (detPag): each one opens its own payment record.
constexpr TGrupoRec kGrupos[] = {
    {"NOTAFISCAL", Nenhuma, ""},       {"A", NovaNFe, ""},
    {"B13", NovaReferencia, "NREF"},   {"B14", NovaReferencia, "NREF"},
    {"B20a", NovaReferencia, "NREF"},  {"B20b", NovaReferencia, "NREF"},
    {"B20i", NovaReferencia, "NREF"},  {"B20j", NovaReferencia, "NREF"},
    {"BA02", NovaReferencia, "NREF"},  {"BA03", NovaReferencia, "NREF"},
    {"BA10", NovaReferencia, "NREF"},  {"BA20", NovaReferencia, "NREF"},
    {"C", FimReferencias, "NREF"},     {"GA02", NovaParte, "AUTXML"},
    {"GA03", NovaParte, "AUTXML"},     {"H", NovoItem, ""},
    {"I", Nenhuma, ""},                {"I80", NovaParte, "I80"},
    {"I18", NovaParte, "DI"},          {"I25", NovaParte, "ADI"},
    {"I50", TrocaParte, "DETEXPORT"},  {"I52", TrocaParte, "EXPORTIND"},
    {"J", Nenhuma, ""},                {"K", NovaParte, "K"},
    {"L", NovaParte, "L"},             {"L01", NovaParte, "L1"},
    {"M", FimExportacao, ""},          {"N", Nenhuma, ""},
    {"O", Nenhuma, ""},                {"P", Nenhuma, ""},
    {"Q", Nenhuma, ""},                {"R", Nenhuma, ""},
    {"S", Nenhuma, ""},                {"T", Nenhuma, ""},
    {"U", Nenhuma, ""},                {"V", Nenhuma, ""},
    {"W", FimItem, ""},                {"X", Nenhuma, ""},
    {"X22", NovaParte, "REBOQUE"},     {"X26", NovaParte, "VOL"},
    {"X33", NovaParte, "LACRE"},       {"Y", Nenhuma, ""},
    {"Y07", NovaParte, "DUP"},         {"YA", NovaParte, "YA"},
    {"YA01", NovaParte, "YA"},         {"Z", Nenhuma, ""},
    {"Z04", NovaParte, "OBSCONT"},     {"Z07", NovaParte, "OBSFISCO"},
    {"Z10", NovaParte, "PROCREF"},     {"ZA", Nenhuma, ""},
    {"ZB", Nenhuma, ""},               {"ZC01", NovaParte, "CANA"},
    {"ZC04", NovaParte, "FORDIA"},     {"ZC10", NovaParte, "DEDUC"},
    {"I05a", NovaParte, "NVE"},        {"LA18", NovaParte, "LA18"},
    {"I05G", NovaParte, "I05G"},
};
// A group added to the table needs this count raised with it.
static_assert(std::size(kGrupos) == 57, "the 56 group codes and the payment of layout 4.00");

// The comparison ignores case because the parser upper-cases the code: "B20a" in the table has to
// match the "B20A" it delivers. Null means the code has no action, not that it is invalid, since
// the dictionary may still know it.
const TGrupoRec* GrupoRec(std::string_view aCodigo) {
  for (const TGrupoRec& g : kGrupos)
    if (rtl::SameText(g.Codigo, aCodigo)) return &g;
  return nullptr;
}

// A record in insert or edit state has been started and not yet saved.
bool Aberto(TDataSetState aEstado) { return aEstado == TDataSetState::dsInsert || aEstado == TDataSetState::dsEdit; }

// Ends the reading once a group's action failed: what follows would only fail on its account.
struct TConversaoInterrompida {};

}  // namespace

void TkrvRecParser::Execute() {
  const std::string_view texto = FRec;
  std::vector<TRecElements> elementos;
  int linha = 0;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    // Blank lines are counted before they are skipped, so that error messages give the line as the
    // batch has it.
    ++linha;
    const std::string registro = rtl::Trim(texto.substr(inicio, fim - inicio));
    // Steps over CR LF as one line end and over a lone CR or LF as one character; taking CR LF as
    // two would double the line numbers.
    inicio = fim + (fim + 1 < texto.size() && texto[fim] == '\r' && texto[fim + 1] == '\n' ? 2 : 1);
    if (registro.empty() || !FOnGroup) continue;
    // Fields are cut at every "|"; a final one is optional and ends the last field.
    elementos.clear();
    // Only one final "|" is dropped, so "B|35||" still yields an empty last field after 35.
    const std::string_view campos = std::string_view(registro).ends_with('|')
                                        ? std::string_view(registro).substr(0, registro.size() - 1)
                                        : std::string_view(registro);
    const std::size_t primeiro = campos.find('|');
    const std::string grupo = rtl::UpperCase(campos.substr(0, primeiro));
    if (primeiro != std::string_view::npos) {
      // The group code is position 1, so values start at 2: "B|35|123|" gives 35 at position 2 and
      // 123 at position 3. The dictionary's "GROUP=position" entries count the same way.
      int posicao = 2;
      for (std::size_t p = primeiro + 1;; ++posicao) {
        const std::size_t q = campos.find('|', p);
        const std::string_view valor = campos.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
        elementos.push_back({grupo, posicao, rtl::Trim(valor)});
        if (q == std::string_view::npos) break;
        p = q + 1;
      }
    }
    // A record without values is still reported, as its group may open or close something. The
    // elements are valid only during the call, because the vector is cleared for the next record.
    FOnGroup(grupo, elementos, linha);
  }
}

TkrvNFeRecToDs::TkrvNFeRecToDs() {
  FRecParser.SetOnGroupSelected([this](const std::string& aGroup, std::span<const TRecElements> aElements,
                                       int aLinha) { AoSelecionarGrupo(aGroup, aElements, aLinha); });
  // Records with these codes are dropped whole, values included, before any action or lookup.
  FIgnoreTags.Add("NOTA FISCAL");
  FIgnoreTags.Add("NOTAFISCAL");
}

// Builds the lookup from "GROUP=position" to field out of each field's Rec text, a comma-separated
// list. FDataset and the schema version must be set by then. The map holds bare pointers into that
// dataset's fields, so it has to be rebuilt for each dataset.
void TkrvNFeRecToDs::IndexarCampos() {
  FCampos.clear();
  FGrupos.clear();
  // The range test relies on the declaration order of the schema enumeration.
  FPrefixo = fVersaoEsquema >= pl_008a && fVersaoEsquema <= pl_008i2 ? "3.10:" : "";
  for (const auto& parte : FDataset->ListDataSets())
    for (const auto& field : parte->Fields()) {
      // The cast is unchecked: every part of the facade must hold TkrvNFeXMLField fields.
      auto& campo = static_cast<TkrvNFeXMLField&>(*field);
      if (campo.Rec().empty()) continue;
      for (const std::string& bruto : rtl::Split(campo.Rec(), ',')) {
        std::string item = rtl::UpperCase(rtl::Trim(bruto));
        const std::size_t doisPontos = item.find(':');
        // Entries with another version's prefix are left out. With an empty FPrefixo that means
        // every prefixed entry, so "3.10:B=6" is indexed only for the packages in the range above.
        if (doisPontos != std::string::npos && item.substr(0, doisPontos + 1) != FPrefixo) continue;
        // When two fields claim the same position, the first one listed keeps it.
        FCampos.try_emplace(item, &campo);
        const std::string semPrefixo = doisPontos == std::string::npos ? item : item.substr(doisPontos + 1);
        // Keeps the bare group, "B" out of "3.10:B=6", so that a group without an entry in kGrupos
        // is accepted as long as some field is mapped to it.
        FGrupos.try_emplace(semPrefixo.substr(0, semPrefixo.find('=')), true);
      }
    }
}

void TkrvNFeRecToDs::Erro(int aLinha, const std::string& aClasse, const std::string& aMensagem) {
  FErrorList.Add(rtl::Format("Linha %s: EXCEPTION, %s, %s", {rtl::IntToStr(aLinha), aClasse, aMensagem}));
}

void TkrvNFeRecToDs::AoSelecionarGrupo(const std::string& aGroup, std::span<const TRecElements> aElements,
                                       int aLinha) {
  if (!FDataset) throw rtl::Exception("Não foi definido um dataset para executar a conversão.");
  if (FIgnoreTags.IndexOf(aGroup) >= 0) return;
  const TGrupoRec* grupo = GrupoRec(aGroup);
  if (!grupo && !FGrupos.contains(aGroup)) {
    // A code of any length is named by its start: the message goes to the error log too.
    const std::string nome = rtl::Utf8Length(aGroup) > 40 ? rtl::Utf8LeftStr(aGroup, 40) + "..." : aGroup;
    Erro(aLinha, "EkrvNFeCheckTXT", rtl::Format("O grupo %s não faz parte do leiaute.", {nome}));
    // An unknown group is recorded and its values skipped, but the reading goes on, so one run
    // reports as many errors as it can.
    return;
  }
  try {
    if (grupo) ExecutarAcao(*grupo);
  } catch (const rtl::Exception& ex) {
    Erro(aLinha, ex.ClassName(), ex.Message());
    // The error is already in the list, so this only unwinds out of the parser to Converter. It is
    // not an rtl::Exception, which keeps it apart from real failures.
    throw TConversaoInterrompida{};
  }
  for (const TRecElements& e : aElements) {
    try {
      Armazenar(e);
    } catch (const rtl::Exception& ex) {
      // A refused value does not stop the others of its record, so each bad field gets its own
      // line in the final message.
      Erro(aLinha, ex.ClassName(), ex.Message());
    }
  }
}

void TkrvNFeRecToDs::Armazenar(const TRecElements& aElemento) {
  const std::string posicao = aElemento.Group + "=" + rtl::IntToStr(aElemento.Index);
  // The versioned entry wins over the general one: with the 3.10 prefix, position 6 of group B is
  // sought as "3.10:B=6" first and then as "B=6".
  auto it = FPrefixo.empty() ? FCampos.end() : FCampos.find(FPrefixo + posicao);
  if (it == FCampos.end()) it = FCampos.find(posicao);
  if (it == FCampos.end()) {
    if (aElemento.Value.empty()) return;  // nothing to lose
    throw EkrvDataSetFieldNotFoundException::CreateFmt("Não foi encontrado campo configurado para o Grupo %s na posição %s",
                                                       {aElemento.Group, rtl::IntToStr(aElemento.Index)},
                                                       fDiretorioLogErro);
  }
  TkrvNFeXMLField& campo = *it->second;
  // The field is given the text itself: an escaping field escapes it once as it stores it, and the
  // writer escapes what the others hold. Its size counts characters of that text.
  const std::string& texto = aElemento.Value;
  // A value the field cannot hold is refused rather than cut: a cut name or number is a wrong NF-e.
  const int tamanho = campo.TamanhoMapeadoDataSet();
  // A size of zero or less sets no limit. Length is counted in characters, not bytes, so "São"
  // counts as 3 although it takes 4 bytes.
  if (tamanho > 0 && rtl::Utf8Length(texto) > static_cast<std::size_t>(tamanho))
    throw rtl::Exception(rtl::Format("O conteúdo do campo %s excede o tamanho máximo de %s caracteres.",
                                     {campo.FieldName(), rtl::IntToStr(tamanho)}));
  campo.SetAsString(texto);
}

// Runs before the record's values are stored, so that they land in the record just opened. An
// exception here ends the whole reading, unlike one from Armazenar.
void TkrvNFeRecToDs::ExecutarAcao(const TGrupoRec& aGrupo) {
  const TGrupoRec* g = &aGrupo;
  TkrvNFeDataSets& ds = *FDataset;
  auto aberta = [&](std::string_view aParte) { return Aberto(ds.FindDataSet(aParte).State()); };
  switch (g->Acao) {
    case Nenhuma: return;
    case NovaNFe:
      // The arrival of the next A record is what saves the NF-e before it; the last one has no
      // successor and is saved by Converter.
      if (Aberto(ds.State())) ds.Salvar();
      ds.Incluir();
      return;
    case NovaReferencia:
      if (aberta("NREF")) ds.SalvarPart("NREF");
      ds.IncluirPart("NREF");
      return;
    case FimReferencias:
      if (aberta("NREF")) ds.SalvarPart("NREF");
      return;
    case NovoItem: {
      // The dictionary is recognised by a folder in its path, so both kinds of separator are
      // brought to "/" before the search.
      const std::string dicionario = rtl::StringReplace(ds.XMLDicionario(), "\\", "/");
      if (dicionario.find("/vm50a/") != std::string::npos && aberta("AUTXML")) ds.SalvarPart("AUTXML");
      if (Aberto(ds.StateItem())) ds.SalvarItem();
      ds.IncluirItem();
      return;
    }
    // Nothing is saved first here, unlike TrocaParte, which closes an open record of its part
    // before including another.
    case NovaParte: ds.IncluirPart(g->Parte); return;
    case TrocaParte:
      if (aberta(g->Parte)) ds.SalvarPart(g->Parte);
      ds.IncluirPart(g->Parte);
      return;
    case FimExportacao:
      if (aberta("EXPORTIND")) ds.SalvarPart("EXPORTIND");
      if (aberta("DETEXPORT")) ds.SalvarPart("DETEXPORT");
      return;
    case FimItem: ds.SalvarItem(); return;
  }
}

// Fills aDataSets from the batch and raises EkrvNFeCheckTXT when the text is blank, when any
// record failed or when no NF-e came out. The error list is cleared first, so the converter can be
// used again.
void TkrvNFeRecToDs::Converter(TkrvNFeDataSets& aDataSets) {
  FErrorList.Clear();
  const std::string texto = rtl::EnsureUtf8(ConteudoDoLote(fTXT));
  if (rtl::Trim(texto).empty())
    throw EkrvNFeCheckTXT("Conteúdo a ser convertido é inválido.", fDiretorioLogErro);
  FDataset = &aDataSets;
  try {
    IndexarCampos();
    FRecParser.SetREC(texto);
    FRecParser.Execute();
    // Saves the last NF-e, and only after a reading without errors. A failure of this save is not
    // added to the list but propagates as it is.
    if (FErrorList.Count() == 0 && Aberto(aDataSets.State())) aDataSets.Salvar();
  } catch (const TConversaoInterrompida&) {
  } catch (...) {
    // FDataset is cleared on every way out, as it points to an object the caller owns and may
    // destroy.
    FDataset = nullptr;
    throw;
  }
  FDataset = nullptr;
  if (FErrorList.Count() > 0)
    throw EkrvNFeCheckTXT("O lote REC não pôde ser convertido:\r\n" + rtl::Join("\r\n", FErrorList.Items()),
                          fDiretorioLogErro);
  if (aDataSets.LoteNFe().Count() == 0)
    throw EkrvNFeCheckTXT("O lote REC não contém nenhuma NF-e (registro A).", fDiretorioLogErro);
}

void TkrvNFeRecToDs::ConverterXML(std::string& aXML) {
  // Cleared first, so that a failed conversion leaves the caller an empty text and not an earlier
  // result.
  aXML.clear();
  auto ds = std::make_unique<TkrvNFeDataSets>();
  ds->SetVersaoEsquema(fVersaoEsquema);
  ds->SetDiretorioLogErro(fDiretorioLogErro);
  ds->SetXMLDicionario(fXMLDicionario);
  ds->SetUsarDatasetExportacao(fUsarDatasetExportacao);
  Converter(*ds);
  aXML = ds->LoteNFe().Text();
}

}  // namespace krv
