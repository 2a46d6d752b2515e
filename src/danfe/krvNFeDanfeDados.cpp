/*
 * Turns one XML text holding one or more NF-e into the linked in-memory tables that the report
 * engine reads. The constructor builds the tables of the chosen manual version and ties details to
 * masters; PopulaDataSet then empties them, normalises the document, parses it once into the
 * utility object's cache and runs the fillers note by note. The fillers share state through
 * members: fXml is the whole document, fNota the index of the current note, fXmlNF its text. These
 * must be set before a filler runs, and the cached parse ends with the fill.
 */
#include "rtl/Paths.h"
#include "danfe/krvNFeDanfeDados.h"

#include <system_error>

#include "interop/tarnwick/krvTarnError.h"

#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// Every processing instruction (the XML declaration above all) removed, without regard to case, then
// the whole wrapped in one root so that several notes form one document.
std::string PrepararXml(std::string aXml) {
  // Each pass removes at least one instruction, so the loop ends; it also stops when a closing
  // mark comes before the first opening one. For example, <?xml version="1.0"?><NFe/> ends as
  // <root><NFe/></root>.
  for (;;) {
    const std::size_t inicio = aXml.find("<?");
    const std::size_t fim = aXml.find("?>");
    if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) break;
    const std::string instrucao = aXml.substr(inicio, fim + 2 - inicio);
    // Replacing all occurrences lets the same declaration, repeated before several joined notes,
    // go in one pass.
    aXml = rtl::StringReplace(aXml, instrucao, "", rtl::TReplaceFlags::rfReplaceAllIgnoreCase);
  }
  return "<root>" + aXml + "</root>";
}

}  // namespace

std::string ConteudoDocumentoDanfe(const std::string& aXml) {
  // The trimmed, BOM-free copy serves only to tell text from a file name; text is returned as it
  // came, and so is an empty value.
  const std::string texto = rtl::Trim(TkrvTarnUtils::RemoveBOM(aXml));
  if (texto.empty() || texto.front() == '<') return aXml;
  // The name as every file of this system is read: relative to the program folder, a host's Windows path
  // through its mapping, the case of the name aside.
  const std::string caminho = rtl::ResolveCaseInsensitive(rtl::ResolvePath(texto));
  const rtl::TFileStamp arquivo = rtl::FileStamp(caminho);
  // A name that is missing, is not a regular file or exceeds the size limit is handed back
  // unchanged, so the caller then treats the name itself as the document text.
  if (!arquivo.exists || !arquivo.regular || arquivo.size > TkrvTarnUtils::MaxXmlSize) return aXml;
  return TkrvTarnUtils::LoadFromFile(caminho);
}

// The pointers still belong to aDados and are valid only while it lives. The literal list fixes
// the order, and null entries are skipped.
std::vector<table::TTable*> FontesRelatorioDanfe(const TkrvNFeDanfeDadosBase& aDados) {
  std::vector<table::TTable*> fontes;
  for (TDanfeDataSet id : {TDanfeDataSet::Dados, TDanfeDataSet::DadosItens, TDanfeDataSet::DadosCobranca,
                           TDanfeDataSet::DadosFatura, TDanfeDataSet::DadosLotesMedicamento,
                           TDanfeDataSet::DadosLotesRastreabilidade, TDanfeDataSet::DadosVeiculosNovos,
                           TDanfeDataSet::DadosNFeReferenciada, TDanfeDataSet::DadosNF1AReferenciada,
                           TDanfeDataSet::DadosNFProdutorRuralReferenciada, TDanfeDataSet::DadosCupomFiscalReferenciado,
                           TDanfeDataSet::DadosCTeReferenciado, TDanfeDataSet::DadosPagamento,
                           TDanfeDataSet::DadosDeclaracoesImportacao, TDanfeDataSet::DadosLocalRetirada,
                           TDanfeDataSet::DadosLocalEntrega, TDanfeDataSet::DadosObsCont})
    if (table::TTable* fonte = aDados.DataSet(id)) fontes.push_back(fonte);
  return fontes;
}

// Works in two passes: first every table of the version is created with its fields and opened,
// then the details are linked, because SetMaster needs the master table to exist already. A
// dataset the version lacks stays null in fDataSets, which is what DataSet returns for it.
TkrvNFeDanfeDadosBase::TkrvNFeDanfeDadosBase(TVersaoManual aVersao) : fVersaoManual(aVersao) {
  for (const TDanfeDataSetDef& def : DanfeDataSets()) {
    if (!DanfeDataSetExiste(def.Id, fVersaoManual)) continue;
    auto& dataSet = fDataSets[Indice(def.Id)];
    dataSet = std::make_unique<table::TTable>(std::string(def.Nome));
    for (const table::TFieldDef& campo : DanfeCampos(def.Id, fVersaoManual)) dataSet->AddField(campo);
    dataSet->Open();
  }
  for (TDanfeDataSet id : DanfeOrdemLigacao()) {
    table::TTable* detalhe = DataSet(id);
    if (!detalhe) continue;
    const TDanfeDataSetDef& def = DanfeDataSetDef(id);
    // The key fields are the leading index fields, which bear the master fields' names; the details of
    // each note and each item are those appended under it, whatever another one's number.
    detalhe->SetMaster(DataSet(static_cast<TDanfeDataSet>(def.Master)), def.MasterFields, def.MasterFields,
                       table::TDetailScope::MasterRecord);
    detalhe->SetIndexFieldNames(def.IndexFieldNames);
  }
}

TkrvNFeDanfeDadosBase::~TkrvNFeDanfeDadosBase() = default;

int TkrvNFeDanfeDadosBase::NumDataSets() const {
  int quantos = 0;
  for (const auto& dataSet : fDataSets) quantos += dataSet ? 1 : 0;
  return quantos;
}

std::string TkrvNFeDanfeDadosBase::CodigoUF(std::string_view aUF) {
  // A print names a foreign address "EX" (99); the national environment is no address.
  if (rtl::SameText(aUF, "EX")) return "99";
  if (rtl::SameText(aUF, "AN")) return {};
  return CodigoIBGEUF(aUF);
}

// Made on first use and then kept: the document's parse lives in this object's cache, so the whole
// fill has to go through the same instance.
TkrvTarnUtils& TkrvNFeDanfeDadosBase::Utils() {
  if (!FUtils) FUtils = std::make_unique<TkrvTarnUtils>();
  return *FUtils;
}

// From vm60 on the batches go to the traceability table, before that to the medicine table.
table::TTable* TkrvNFeDanfeDadosBase::Lotes() const {
  return DataSet(fVersaoManual >= vm60 ? TDanfeDataSet::DadosLotesRastreabilidade
                                       : TDanfeDataSet::DadosLotesMedicamento);
}

std::vector<std::string> TkrvNFeDanfeDadosBase::Selecionar(const std::string& aXml, const std::string& aXpath) {
  rtl::TStringList nos;
  if (!Utils().XPathSelectNodes(aXml, aXpath, nos, std::string(kNamespaceKvo))) return {};
  return nos.Items();
}

std::vector<std::string> TkrvNFeDanfeDadosBase::SelecionarPorNome(const std::string& aXml, std::string_view aNome,
                                                                  const std::optional<TTarnLocalElement>& aDentro) {
  rtl::TStringList nos;
  if (!Utils().SelectByLocalName(aXml, aNome, nos, false, aDentro)) return {};
  return nos.Items();
}

// The tag is first sought as plain text, which costs far less than parsing each item for a group
// it does not have.
std::vector<std::string> TkrvNFeDanfeDadosBase::SelecionarSeHouver(const std::string& aXml, std::string_view aTag,
                                                                  const std::string& aXpath) {
  if (AcharInicioTag(aXml, aTag) == std::string_view::npos) return {};
  return Selecionar(aXml, aXpath);
}

// Reads fXmlNF, so it answers for the current note and only after ObterXmlNota has filled it. The
// text is lowercased first, and Utf8Pos counts from 1, so 0 means not found.
bool TkrvNFeDanfeDadosBase::LayoutComDataHora() const {
  return rtl::Utf8Pos("versao=\"3.10\"", rtl::LowerCase(fXmlNF)) > 0 ||
         rtl::Utf8Pos("versao=\"4.00\"", rtl::LowerCase(fXmlNF)) > 0;
}

// The delimiter becomes a character reference before Unescape, which then turns it into the real
// break; in the other order the reference would stay in the print. With delimiter "|", the value
// "a|b" passes through "a&#xD;b". The result is display text: an escaped "&lt;" is a bare "<" by
// then.
std::string TkrvNFeDanfeDadosBase::MontarTag(std::string_view aTag, std::string_view aXml, bool aSubstituir) const {
  std::string grupo = "<" + std::string(aTag) + ">" + ObterValorTag(aTag, aXml) + "</" + std::string(aTag) + ">";
  if (aSubstituir && !FLineDelimiter.empty()) grupo = rtl::StringReplace(grupo, FLineDelimiter, "&#xD;");
  return TkrvTarnUtils::Unescape(grupo);
}

// Lidas tells a list that was read and found empty from one not read yet, so a document without
// nfeProc is searched only once.
TkrvNFeDanfeDadosBase::TNotas& TkrvNFeDanfeDadosBase::Notas(bool aAprovada) {
  TNotas& notas = aAprovada ? fNotasProc : fNotasInfNFe;
  if (!notas.Lidas) {
    notas.Itens = SelecionarPorNome(fXml, aAprovada ? "nfeProc" : "infNFe");
    notas.Lidas = true;
  }
  return notas;
}

// Outside a fill there is no cached parse, so the count comes from the XML helper, which receives
// the whole text.
int TkrvNFeDanfeDadosBase::ObterNumNotas() {
  if (!fDocumentoEmCache) return TkrvNFeXmlUtils::GetNumNotasXPath(fXml);
  return static_cast<int>(Notas(false).Itens.size());
}

std::string TkrvNFeDanfeDadosBase::NotaDoDocumento(int aIndice, bool aAprovada) {
  if (!fDocumentoEmCache) return TkrvNFeXmlUtils::getNotaXPath(aIndice, fXml, aAprovada);
  const std::vector<std::string>& notas = Notas(aAprovada).Itens;
  // A negative index or one past the end gives an empty text instead of reading outside the list.
  return aIndice >= 0 && static_cast<std::size_t>(aIndice) < notas.size() ? notas[static_cast<std::size_t>(aIndice)]
                                                                         : std::string();
}

// Nota() limits the search to the infNFe at index fNota, so elements beside it, such as the
// protocol in nfeProc, are not found here.
std::vector<std::string> TkrvNFeDanfeDadosBase::SelecionarNaNota(std::string_view aNome) {
  return SelecionarPorNome(fXml, aNome, Nota());
}

// With the business rules on, emission types 1, 3, 6 and 7 take the nfeProc. Type 4 does so only
// when the document contains "nProt"; otherwise, as for the remaining types or with the rules off,
// the bare infNFe is used.
std::string TkrvNFeDanfeDadosBase::ObterXmlNota(int aIndice) {
  if (fValidarRegrasNegocio) {
    const int tpEmis = ObterTpEmis();
    if (tpEmis == 1 || tpEmis == 3 || tpEmis == 6 || tpEmis == 7)
      return NotaDoDocumento(aIndice, true);
    if (tpEmis == 4 && fXml.find("nProt") != std::string::npos) {
      std::string nota = NotaDoDocumento(aIndice, true);
      // The protocol and receipt time found in the note replace the values given through the DPEC
      // setters.
      FProtocoloDPEC = ObterValorTag("nProt", nota);
      FDataHoraDPEC = ObterValorTag("dhRecbto", nota);
      return nota;
    }
  }
  return NotaDoDocumento(aIndice, false);
}

namespace {
// The document parsed once for the whole fill, in the utility object's cache until the fill ends.
class TDocumentoEmCache {
public:
  // If the parse fails the constructor throws, so the destructor does not run and the flag stays
  // false; callers see the export exception instead of the library's own.
  TDocumentoEmCache(TkrvTarnUtils& aUtils, const std::string& aXml, bool& aEmCache)
      : FUtils(aUtils), FXml(aXml), FEmCache(aEmCache) {
    try {
      FUtils.PreAddXPathCache(FXml);
    } catch (const ETarnwickException&) {
      throw EkrvNFeExportarPreverDanfeException("XML para exportação do Danfe inválido.", "");
    }
    FEmCache = true;
  }
  // Runs also when a filler throws, so neither the flag nor the cached parse outlasts the fill.
  ~TDocumentoEmCache() {
    FEmCache = false;
    FUtils.RemovePreAddedXPathCache(FXml);
  }
  TDocumentoEmCache(const TDocumentoEmCache&) = delete;
  TDocumentoEmCache& operator=(const TDocumentoEmCache&) = delete;

private:
  TkrvTarnUtils& FUtils;
  // A copy of its own, so the text removed from the cache is the one that was added, even if the
  // owner's fXml changes meanwhile.
  const std::string FXml;
  bool& FEmCache;
};
}  // namespace

// Per note, the master row is appended, filled and posted, and the items are written before that
// post; references, instalments, payments and places follow it. fXml is replaced by the wrapped
// text, so Xml() no longer returns what SetXml received.
void TkrvNFeDanfeDadosBase::PopulaDataSet() {
  for (auto& dataSet : fDataSets)
    if (dataSet) dataSet->EmptyDataSet();
  fXml = PrepararXml(ConteudoDocumentoDanfe(fXml));
  // Both lists belong to the previous document; without this reset Notas would return its notes
  // again.
  fNotasProc = {};
  fNotasInfNFe = {};
  // Must follow the rewriting of fXml, since the cache is filled with exactly this text, and must
  // stay in scope until the last filler has run.
  const TDocumentoEmCache documento(Utils(), fXml, fDocumentoEmCache);
  if (fValidarRegrasNegocio) ValidarAutorizacao();
  const int notas = ObterNumNotas();
  table::TTable& dados = Dados();
  // The counter is a member because Nota() uses it to find the current note in the shared parse.
  for (fNota = 0; fNota < notas; ++fNota) {
    fXmlNF = ObterXmlNota(fNota);
    dados.Append();
    PreencherEmitente();
    PreencherDestinatario();
    PreencherIdentificacao();
    PreencherCodBarra();
    PreencherVolumes();
    PreencherResumoVolumes();
    PreencherVeiculoTransporte();
    PreencherInfCpl();
    PreencherEntregaDados();
    PreencherTotais();
    PreencherTransporte();
    PreencherTotaisISSQN();
    PreencherRetencoes();
    PreencherTroco();
    if (!fValidarRegrasNegocio)
      dados.FieldByName(impressao::FraseHomologacao).SetAsString("PREVISÃO DE DANFE. SEM VALOR FISCAL");
    dados.FieldByName(impressao::ExibirAcrescimoEDesconto).SetAsString(FExibirAcrescimoEDesconto ? "T" : "F");
    // Reads the barcode field back from the row being filled, so it has to stay after the fillers
    // above.
    if (FImprimirTarjaCancelada && TkrvNFeXmlUtils::NFeIsCancelado(dados.FieldByName(impressao::CodBarra).AsString(), fXml))
      dados.FieldByName(impressao::TarjaCancelada).SetAsString("CANCELADA");
    if (FImprimirTarjaDenegada)
      dados.FieldByName(impressao::TarjaDenegada).SetAsString("NFe SEM VALOR FISCAL\r\n" + ObterValorTag("xMotivo", fXmlNF));
    if (!FConfigTextoRodapeEsq.empty()) dados.FieldByName(impressao::ConfigTextoRodapeEsq).SetAsString(FConfigTextoRodapeEsq);
    if (!FConfigTextoRodapeDir.empty()) dados.FieldByName(impressao::ConfigTextoRodapeDir).SetAsString(FConfigTextoRodapeDir);
    if (!FEmailEmitente.empty()) dados.FieldByName(impressao::EmailEmitente).SetAsString(FEmailEmitente);
    PreencherDetalhes();
    dados.Post();
    PreencherReferencias();
    PreencherDuplicatas();
    PreencherFatura();
    if (fVersaoManual >= vm60) PreencherPagamentos();
    PreencherLocal(TDanfeDataSet::DadosLocalRetirada, "retirada");
    PreencherLocal(TDanfeDataSet::DadosLocalEntrega, "entrega");
  }
}

std::string TkrvNFeDanfeDadosBase::ObterCodBarraDadosNFe() {
  // Tested before the fill, because the wrapping in a root element makes even an empty text
  // non-empty.
  if (fXml.empty())
    throw EkrvNFeReportException("XML informado para o cálculo do código de barras está vazio.", FDiretorioLogErro);
  PopulaDataSet();
  return Dados().FieldByName(impressao::CodBarraDadosNFe).AsString();
}

}  // namespace krv
