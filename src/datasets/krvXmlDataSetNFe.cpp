/*
 * Manages the part tables of one NF-e: it finds parts and fields by name, numbers and checks
 * records, links details to masters and clears the tables between documents. The dictionary must
 * be loaded first, because loading replaces the parts and the lookup maps hold plain pointers into
 * them. Incluir then empties the parts and opens a record in those without a master, and
 * IncluirPart and SalvarPart append and store records part by part.
 */
#include "datasets/krvXmlDataSetNFe.h"

#include "common/krvNFeException.h"
#include "rtl/Strings.h"

namespace krv {

TkrvXMLDataSetNFe::TkrvXMLDataSetNFe() = default;

TkrvXMLDataSetNFe::~TkrvXMLDataSetNFe() { LiberarPartes(); }

void TkrvXMLDataSetNFe::LiberarPartes() {
  // Pending records are dropped unchecked and the links cut before any part goes.
  for (auto& parte : fListDataSets) {
    parte->BeforePost = parte->BeforeInsert = parte->AfterInsert = nullptr;
    parte->Cancel();
  }
  for (auto& parte : fListDataSets) parte->SetMaster(nullptr, "", "");
  // These maps point into parts and fields owned by fListDataSets, so they are emptied before it.
  // fHandles is left alone.
  FCampos.clear();
  fHandlesPorParte.clear();
  fPartes.clear();
  fListasResolvidas.clear();
  fListDataSets.clear();
}

void TkrvXMLDataSetNFe::SetXMLDicionario(const std::string& aValue) {
  fXMLDicionario = aValue;
  LiberarPartes();
  CarregarDicionario();
}

TXmlDataSetNFe* TkrvXMLDataSetNFe::ProcurarParte(std::string_view aName) const {
  std::string nome = rtl::UpperCase(aName);
  // The advance-payment part is named by its layout id like every other part; hosts and readers that
  // name it by its group reach the same part.
  if (nome == "GPAGANTECIPADO") nome = "BB";
  const auto it = fPartes.find(nome);
  return it != fPartes.end() ? it->second : nullptr;
}

TXmlDataSetNFe& TkrvXMLDataSetNFe::FindDataSet(std::string_view aName) {
  if (TXmlDataSetNFe* parte = ProcurarParte(aName)) return *parte;
  throw EkrvDataSetException::CreateFmt("Parte %s não encontrada.", {rtl::Excerpt(rtl::UpperCase(aName))}, fDiretorioLogErro);
}

TXmlFieldNFe& TkrvXMLDataSetNFe::Campo(std::string_view aName) {
  if (auto it = FCampos.find(aName); it != FCampos.end()) return *it->second;
  throw EkrvDataSetFieldNotFoundException::CreateFmt("Campo %s não encontrado", {rtl::Excerpt(aName)},
                                                     fDiretorioLogErro);
}

void TkrvXMLDataSetNFe::SetActiveMasterSource(bool aValue) {
  fActiveMasterSource = aValue;
  for (auto& parte : fListDataSets) {
    if (!aValue) {
      parte->SetMaster(nullptr, "", "");
    } else if (!parte->XmlMasterSource().empty()) {
      // A master the dictionary does not declare raises here, with the parts before this one
      // already linked.
      TXmlDataSetNFe& master = FindDataSet(parte->XmlMasterSource());
      parte->SetMaster(&master, parte->XMLMasterField(), parte->XMLKeyField());
    }
  }
}

// The handle is a running number and the master field only ties the record to its master, so
// neither shows that anything was filled in: a record with just handle 7 gives false.
bool TkrvXMLDataSetNFe::TemDados(TXmlDataSetNFe& aDataSet) {
  for (const auto& field : aDataSet.Fields()) {
    if (!field->Visible() || field->FieldName() == "handle" || field->FieldName() == aDataSet.XMLMasterField())
      continue;
    if (!field->IsEmpty()) return true;
  }
  return false;
}

TkrvXMLDataSetNFe::THandleDaParte& TkrvXMLDataSetNFe::HandleDaParte(TXmlDataSetNFe& aDataSet) {
  if (auto it = fHandlesPorParte.find(&aDataSet); it != fHandlesPorParte.end()) return it->second;
  table::TField& campo = aDataSet.FieldByName("handle");
  // The counter's address can be kept because std::map does not move its entries when others are
  // added.
  return fHandlesPorParte[&aDataSet] = {&fHandles[aDataSet.Name()], &campo};
}

// A new counter starts at 0, so the first advance gives 1; without aAvancar the last number given
// is returned again.
int TkrvXMLDataSetNFe::ProximoHandle(TXmlDataSetNFe& aDataSet, bool aAvancar) {
  int& contador = *HandleDaParte(aDataSet).Contador;
  if (aAvancar) ++contador;
  return contador;
}

// A number is used up once given: cancelling the record or emptying the parts does not give it
// back.
void TkrvXMLDataSetNFe::AtribuirHandle(TXmlDataSetNFe& aDataSet) {
  table::TField& handle = *HandleDaParte(aDataSet).Campo;
  handle.SetAsString(rtl::IntToStr(ProximoHandle(aDataSet, true)));
}

void TkrvXMLDataSetNFe::DescartarSeVazio(TXmlDataSetNFe& aDataSet) {
  if (!TemDados(aDataSet)) aDataSet.Cancel();
}

// Stops at the first failing field. Blanks alone count as missing in a required field, while an
// empty optional field passes both checks.
void TkrvXMLDataSetNFe::ValidarObrigatorios(TXmlDataSetNFe& aDataSet) {
  for (const auto& campo : aDataSet.Fields()) {
    auto& field = static_cast<TXmlFieldNFe&>(*campo);
    if (field.Required() && (field.IsNull() || rtl::Trim(field.AsString()).empty()))
      throw EkrvDataSetException::CreateFmt("O Campo [%s] referente a [%s] deve ser preenchido.%s",
                                            {field.FieldName(), field.DisplayLabel(), field.SufixoDica()},
                                            fDiretorioLogErro);
    field.ValidarConteudo();
  }
  std::string verProc;
  // Runs for whichever part is checked, so the dictionary must declare verProc_B27 or Campo
  // raises.
  PreencherVerProc(verProc);
}

void TkrvXMLDataSetNFe::PreencherVerProc(std::string& aVerProc) {
  TXmlFieldNFe& verProc = Campo("verProc_B27");
  aVerProc = verProc.AsString();
  const auto estado = verProc.DataSet()->State();
  // Only a pending identification record can take the default; a stored one keeps what it holds.
  if (aVerProc.empty() && (estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert)) {
    verProc.SetAsString(kVerProcPadrao);
    aVerProc = verProc.AsString();
  }
}

void TkrvXMLDataSetNFe::IncluirPart(std::string_view aPart) {
  TXmlDataSetNFe& parte = FindDataSet(aPart);
  if (parte.State() == TDataSetState::dsEdit || parte.State() == TDataSetState::dsInsert) {
    // A second call on an unfilled record replaces it instead of storing a blank one. If Post
    // raises, nothing is appended.
    if (TemDados(parte))
      parte.Post();
    else
      parte.Cancel();
  }
  parte.Append();
}

void TkrvXMLDataSetNFe::SalvarPart(std::string_view aPart) {
  TXmlDataSetNFe& parte = FindDataSet(aPart);
  if (parte.State() == TDataSetState::dsEdit || parte.State() == TDataSetState::dsInsert) parte.Post();
}

void TkrvXMLDataSetNFe::LimparDataSets() {
  for (auto& parte : fListDataSets) {
    parte->Cancel();
    parte->EmptyDataSet();
    parte->Close();
    parte->Open();
    if (parte->TotalRecordCount() > 0)
      throw EkrvDataSetException::CreateFmt("Erro ao Liberar memória para próxima NFe em (%s) ", {parte->Name()},
                                            fDiretorioLogErro);
  }
}

void TkrvXMLDataSetNFe::Incluir() {
  try {
    LimparDataSets();
    for (auto& parte : fListDataSets)
      if (parte->XmlMasterSource().empty()) parte->Append();
  } catch (const EkrvDataSetException& e) {
    // Callers see a failed clearing as EkrvNFeDataSetException with the same message; unrelated
    // exception types pass through.
    throw EkrvNFeDataSetException(e.Message(), "");
  }
}

}  // namespace krv
