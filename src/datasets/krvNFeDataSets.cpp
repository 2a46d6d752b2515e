/*
 * Gives callers one object for filling and saving invoices whatever the schema version, by passing
 * the work to the writer in FEscritor. SetVersaoEsquema chooses that writer, SetXMLDicionario
 * loads its tables, and Incluir and Salvar then frame the filling of each invoice. Business rules
 * run around the save through an executor shared by all instances.
 */
#include "datasets/krvNFeDataSets.h"

#include <filesystem>

#include "common/krvNFeException.h"
#include "datasets/krvLayoutWriters.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// The static is built on first use, so an executor can be registered during start-up. The
// reference lets SetExecutorRegrasNFe replace it in place.
TExecutorRegrasNFe& ExecutorRegras() {
  static TExecutorRegrasNFe executor;
  return executor;
}

}  // namespace

// Returns the former executor so that the caller can put it back. An empty one makes AplicarRegras
// throw.
TExecutorRegrasNFe SetExecutorRegrasNFe(TExecutorRegrasNFe aExecutor) {
  TExecutorRegrasNFe anterior = std::move(ExecutorRegras());
  ExecutorRegras() = std::move(aExecutor);
  return anterior;
}

TkrvNFeDataSets::TkrvNFeDataSets() { SetVersaoEsquema(pl_010b); }

TkrvNFeDataSets::~TkrvNFeDataSets() = default;

// The new writer is created before anything is assigned, so a failed creation keeps the old
// version and writer. References obtained from Campo or Parte belong to the former writer.
void TkrvNFeDataSets::SetVersaoEsquema(TVersaoEsquema aValue) {
  auto escritor = CriarEscritorNFe(aValue, fDiretorioLogErro);
  fVersaoEsquema = aValue;
  FEscritor = std::move(escritor);
}

// Creates the writer anew for the same version, so the dictionary is not loaded over the tables of
// an earlier one.
void TkrvNFeDataSets::SetXMLDicionario(const std::string& aValue) {
  SetVersaoEsquema(fVersaoEsquema);
  FEscritor->SetDiretorioLogErro(fDiretorioLogErro);
  FEscritor->SetXMLDicionario(aValue);
}

void TkrvNFeDataSets::SetDiretorioLogErro(const std::string& aValue) {
  fDiretorioLogErro = aValue;
  if (!aValue.empty()) {
    std::error_code ec;
    // With the error code, a directory that cannot be created raises nothing here.
    std::filesystem::create_directories(TkrvTarnUtils::FixSlash(aValue), ec);
  }
}

TkrvNFeXMLField& TkrvNFeDataSets::Campo(std::string_view aName) {
  return static_cast<TkrvNFeXMLField&>(FEscritor->Campo(aName));
}

TkrvNFeXMLField& TkrvNFeDataSets::Campo(std::string_view aGrupo, int aPosicao) {
  if (aGrupo.empty())
    throw EkrvNFeCheckParams("O Grupo deve ser informado para encontrar o campo desejado.", fDiretorioLogErro);
  if (FEscritor->ListDataSets().empty())
    throw EkrvNFeCheckParams("Não existem DataSets carregados. Verifique se o XMLDicionário foi informado.",
                             fDiretorioLogErro);
  // Rec holds comma-separated pairs: group "B" and position 3 give "B=3", which matches the second
  // entry of "A=1,B=3". Case is ignored and the first match in table order wins.
  const std::string chave = std::string(aGrupo) + "=" + rtl::IntToStr(aPosicao);
  for (const auto& parte : FEscritor->ListDataSets())
    for (const auto& field : parte->Fields()) {
      auto& campo = static_cast<TkrvNFeXMLField&>(*field);
      if (campo.Rec().empty()) continue;
      const rtl::TStringList itens = TkrvTarnUtils::ParseString(campo.Rec(), ",");
      for (int i = 0; i < itens.Count(); ++i)
        if (rtl::SameText(itens[i], chave)) return campo;
    }
  throw EkrvDataSetFieldNotFoundException::CreateFmt("Não foi encontrado campo configurado para o Grupo %s na posição %s",
                                                     {std::string(aGrupo), rtl::IntToStr(aPosicao)}, fDiretorioLogErro);
}

TXmlDataSetNFe* TkrvNFeDataSets::Parte(const char* aNome) const {
  for (const auto& parte : FEscritor->ListDataSets())
    if (parte->Name() == aNome) return parte.get();
  return nullptr;
}

void TkrvNFeDataSets::Incluir() {
  // SetDiretorioLogErro only stores the path, so a later change reaches the writer here.
  FEscritor->SetDiretorioLogErro(fDiretorioLogErro);
  FEscritor->Incluir();
}

void TkrvNFeDataSets::AplicarRegras(TTipoRegraKind aTipo) {
  const TExecutorRegrasNFe& executor = ExecutorRegras();
  if (!executor)
    throw EkrvNFeRuleException("As regras de negócio não estão disponíveis nesta instalação.", fDiretorioLogErro);
  executor(aTipo, *FEscritor, fExcecoesDeRegras, fVersaoEsquema);
}

void TkrvNFeDataSets::Salvar() {
  if (fValidaRegrasNegocioKorva) AplicarRegras(rkKorva);
  FEscritor->Salvar();
  // These rules see the invoice after the key was computed, when its text is already in LoteNFe.
  if (fValidaRegrasNegocio) AplicarRegras(rkSefaz);
}

}  // namespace krv
