#include "rules/krvNFeConvTXTDataSet.h"

#include "common/krvNFeException.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "rules/krvConteudoLote.h"

namespace krv {

namespace {

constexpr struct {
  std::string_view Palavra;
  TComandoTX2 Comando;
} kComandos[] = {
    {"INCLUIR", TComandoTX2::ctIncluir},
    {"INCLUIRITEM", TComandoTX2::ctIncluirItem},
    {"SALVARITEM", TComandoTX2::ctSalvarItem},
    {"INCLUIRCOBRANCA", TComandoTX2::ctIncluirCobranca},
    {"SALVARCOBRANCA", TComandoTX2::ctSalvarCobranca},
    {"SALVAR", TComandoTX2::ctSalvar},
    {"CANCELAR", TComandoTX2::ctCancelar},
    {"INCLUIRPARTE", TComandoTX2::ctIncluirParte},
    {"SALVARPARTE", TComandoTX2::ctSalvarParte},
};

constexpr const char* kErroLinha = "Não foi possível converter a Linha: [%s] %s\rErro: %s";
// The failure of a line quotes the line's own text (a field name): both are cut to an excerpt.
constexpr std::size_t kMaxMensagem = 1000;

}  // namespace

TLinhaTX2 ClassificarLinhaTX2(std::string_view aLinha) {
  TLinhaTX2 linha;
  if (aLinha.empty()) return linha;
  const std::size_t igual = aLinha.find('=');
  const std::string_view antes = aLinha.substr(0, igual);
  const std::string_view depois = igual == std::string_view::npos ? std::string_view() : aLinha.substr(igual + 1);
  const std::string_view palavra = rtl::TrimView(antes);
  for (const auto& c : kComandos)
    if (rtl::SameText(palavra, c.Palavra)) {
      linha.Tipo = TTipoLinhaTX2::tlComando;
      linha.Comando = c.Comando;
      if (c.Comando == TComandoTX2::ctIncluirParte || c.Comando == TComandoTX2::ctSalvarParte)
        linha.Argumento = std::string(depois);
      return linha;
    }
  // A line of blanks is an empty line; any other line without "=" names no field, so it fails as one
  // instead of emptying the field its words happen to name.
  if (igual == std::string_view::npos && palavra.empty()) return linha;
  linha.Tipo = TTipoLinhaTX2::tlCampo;
  if (igual != std::string_view::npos) linha.Nome = std::string(antes);
  linha.Valor = depois.find('\t') == std::string_view::npos ? rtl::Trim(depois)
                                                             : rtl::Trim(rtl::StringReplace(depois, "\t", ""));
  return linha;
}

TkrvNFeConvTXTDataSet::TkrvNFeConvTXTDataSet() : fDataSet(std::make_unique<TkrvNFeDataSets>()) {}

TkrvNFeConvTXTDataSet::~TkrvNFeConvTXTDataSet() = default;

void TkrvNFeConvTXTDataSet::SetTXT(const std::string& aValue) {
  fTXT = aValue;
  // A text that is not UTF-8 is Windows-1252: read as such before any value's characters are counted.
  // A text handed over as it was read from a file may still start with its byte-order mark.
  fTexto = rtl::StripBom(rtl::EnsureUtf8(ConteudoDoLote(aValue)));
  fLinhas = rtl::LinesOf(fTexto);
  if (fTexto.empty()) throw EkrvNFeDataSetException("Conteúdo a ser convertido é inválido.", fDiretorioLogErro);
}

void TkrvNFeConvTXTDataSet::Converter(std::string& aXML) {
  ProcessarTX2();
  aXML = fDataSet->LoteNFe().Text();
}

void TkrvNFeConvTXTDataSet::Converter(TkrvNFeDataSets*& aDataSet) {
  ProcessarTX2();
  aDataSet = fDataSet.get();
}

void TkrvNFeConvTXTDataSet::ProcessarTX2() {
  fDataSet->LoteNFe().Clear();
  // The facade of the last batch serves while its package, dictionary file and folder are the same.
  const TkrvNFeDataSets& ds = *fDataSet;
  if (ds.XMLDicionario().empty() || ds.XMLDicionario() != fXMLDicionario || ds.VersaoEsquema() != fVersaoEsquema ||
      ds.DiretorioLogErro() != fDiretorioLogErro || !fDataSet->Escritor().DicionarioAtual()) {
    fDataSet->SetVersaoEsquema(fVersaoEsquema);
    fDataSet->SetUsarDatasetExportacao(fUsarDatasetExportacao);
    fDataSet->SetXMLDicionario(fXMLDicionario);
    fDataSet->SetDiretorioLogErro(fDiretorioLogErro);
  }
  const std::vector<std::string_view>& linhas = fLinhas;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    try {
      ExecutarLinha(ClassificarLinhaTX2(linhas[i]));
    } catch (const rtl::Exception& e) {
      Descartar();
      throw EkrvNFeConvTX2::CreateFmt(kErroLinha, {rtl::IntToStr(static_cast<std::int64_t>(i)), rtl::Excerpt(linhas[i]),
                                       rtl::Excerpt(e.Message(), kMaxMensagem)},
                                      fDiretorioLogErro);
    }
  }
  const TDataSetState estado = fDataSet->State();
  if (estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert) {
    Descartar();
    throw EkrvNFeDataSetException("NFe não foi Salva.", fDiretorioLogErro);
  }
}

void TkrvNFeConvTXTDataSet::ExecutarLinha(const TLinhaTX2& aLinha) {
  TkrvNFeDataSets& ds = *fDataSet;
  switch (aLinha.Comando) {
    case TComandoTX2::ctIncluir: ds.Incluir(); return;
    case TComandoTX2::ctIncluirItem: ds.IncluirItem(); return;
    case TComandoTX2::ctSalvarItem: ds.SalvarItem(); return;
    case TComandoTX2::ctIncluirCobranca: ds.IncluirCobranca(); return;
    case TComandoTX2::ctSalvarCobranca: ds.SalvarCobranca(); return;
    case TComandoTX2::ctSalvar: ds.Salvar(); return;
    case TComandoTX2::ctCancelar: ds.Cancelar(); return;
    case TComandoTX2::ctIncluirParte: ds.IncluirPart(aLinha.Argumento); return;
    case TComandoTX2::ctSalvarParte: ds.SalvarPart(aLinha.Argumento); return;
    case TComandoTX2::ctNenhum: break;
  }
  if (aLinha.Tipo == TTipoLinhaTX2::tlCampo) AtribuirCampo(aLinha);
}

void TkrvNFeConvTXTDataSet::AtribuirCampo(const TLinhaTX2& aLinha) {
  TkrvNFeXMLField& campo = fDataSet->Campo(aLinha.Nome);
  // A value the field cannot hold is refused rather than cut: a cut name or number is a wrong NF-e.
  const int tamanho = campo.TamanhoMapeadoDataSet();
  if (tamanho > 0 && rtl::Utf8Length(aLinha.Valor) > static_cast<std::size_t>(tamanho))
    throw rtl::Exception(rtl::Format("O conteúdo do campo %s excede o tamanho máximo de %s caracteres.",
                                     {campo.FieldName(), rtl::IntToStr(tamanho)}));
  campo.SetAsString(aLinha.Valor);
}

void TkrvNFeConvTXTDataSet::Descartar() noexcept {
  try {
    const TDataSetState estado = fDataSet->State();
    if (estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert) fDataSet->Cancelar();
  } catch (...) {
    // Whatever the writer cannot give up is dropped with a fresh facade.
    fDataSet = std::make_unique<TkrvNFeDataSets>();
    return;
  }
  fDataSet->LoteNFe().Clear();
}

}  // namespace krv
