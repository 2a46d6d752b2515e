#include "engine/krvNFeMarquellAdapter.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "datasets/krvNFeDataSets.h"
#include "engine/krvNFeConversoes.h"
#include "interop/marquell/krvMarquellLocal.h"
#include "rtl/Paths.h"
#include "rules/krvControllerRulesNFe.h"
#include "rules/krvNFeConverter.h"
#include "rules/krvRegistroRegras.h"

namespace krv {

namespace {

// Controls are made and freed one at a time in the whole process.
std::mutex& TravaControles() {
  static std::mutex trava;
  return trava;
}

std::int32_t WordBool(bool aValue) { return aValue ? -1 : 0; }

// The authority's rules of the NF-e's manual version, run over the NF-e read back into the dataset model:
// every rule runs, and each violation is a finding. The dictionary is the one of the layout's manual folder
// of the template root, or of the root itself.
TResultadoRegras RegrasDoLeiaute(const std::string& aXml, const std::string& aVersao,
                                 const std::string& aDiretorioTemplates, const std::string& aDiretorioLogErro) {
  const std::optional<TVersaoEsquema> pacote = PacoteDoLeiaute(aVersao);
  if (!pacote || LinhasRegistro(rkSefaz, *pacote).empty()) return {};
  std::string templates = rtl::JoinPath(aDiretorioTemplates, PastaDoLeiaute(aVersao));
  if (!rtl::FileExists(rtl::ResolveCaseInsensitive(rtl::ResolvePath(rtl::JoinPath(templates, "Conversor/NFeDataSets.xml")))))
    templates = aDiretorioTemplates;
  std::unique_ptr<TkrvNFeConverter> conversor = TkrvNFeConverter::Create();
  conversor->SetDiretorioTemplates(templates);
  conversor->SetDiretorioLogErro(aDiretorioLogErro);
  std::unique_ptr<TkrvNFeDataSets> dados = conversor->ConvertXmlToDataSet(aXml, "", *pacote, false);
  TkrvControllerRulesNFe controlador;
  controlador.SetNFeDataSet(&dados->Escritor());
  controlador.SetVersaoEsquema(*pacote);
  // A rule this installation lacks fails the audit: it is never a finding on the NF-e.
  TkrvControllerRulesNFe::TAuditoria auditoria = controlador.AuditarRegras(rkSefaz);
  return {std::move(auditoria.Regras), std::move(auditoria.Rejeicoes)};
}

TMarquellFactory& FabricaControles() {
  static TMarquellFactory fabrica;
  return fabrica;
}

}  // namespace

TMarquellFactory SetMarquellFactory(TMarquellFactory aFactory) {
  std::lock_guard<std::mutex> trava(TravaControles());
  TMarquellFactory anterior = std::move(FabricaControles());
  FabricaControles() = std::move(aFactory);
  return anterior;
}

// One setting pushed to the control: its DISPID and its value as the control takes it.
struct TkrvMarquellX::TEnvio {
  int DispId;
  TValorMarquell (*Valor)(const TkrvMarquellX&);
};

// Before the rejection count is read back.
const TkrvMarquellX::TEnvio TkrvMarquellX::kEnvioAntes[] = {
    {marquell::kSenha, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fSenha; }},
    {marquell::kLogin, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fLogin; }},
    // The field as it is: a Servidor never read goes empty.
    {marquell::kServidor, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fServidor; }},
    {marquell::kExibirRegrasValidacao,
     [](const TkrvMarquellX& m) -> TValorMarquell { return WordBool(m.fExibirRegrasValidacao); }},
    {marquell::kAtualizarRegrasAutomaticamente,
     [](const TkrvMarquellX& m) -> TValorMarquell { return WordBool(m.FAtualizarRegrasAutomaticamente); }},
    {marquell::kTimeout, [](const TkrvMarquellX& m) -> TValorMarquell { return m.FTimeout; }},
    {marquell::kCodigoProduto, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fCodigoProduto; }},
    {marquell::kEstagio,
     [](const TkrvMarquellX& m) -> TValorMarquell { return m.fEstagio == esTeste ? 2 : 1; }},
    {marquell::kTemplateHtml, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fTemplateHtml; }},
    {marquell::kHeigthHtml, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fHeigthHtml; }},
    {marquell::kWidthHtml, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fWidthHtml; }},
    {marquell::kHtmlBaseUrl, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fHtmlBaseUrl; }},
    {marquell::kTipoResposta,
     [](const TkrvMarquellX& m) -> TValorMarquell { return m.fTipoResposta == trJSON ? 1 : 0; }},
};

// After it.
const TkrvMarquellX::TEnvio TkrvMarquellX::kEnvioDepois[] = {
    {marquell::kLinguagemResposta,
     [](const TkrvMarquellX& m) -> TValorMarquell { return static_cast<std::int32_t>(m.fLinguagemResposta); }},
    {marquell::kModoOperacao,
     [](const TkrvMarquellX& m) -> TValorMarquell { return m.fModoOperacao == marquell::moCliente ? 1 : 0; }},
    {marquell::kDiretorioRegras, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fDiretorioRegras; }},
    {marquell::kDiretorioEsquemas, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fDiretorioEsquemas; }},
    {marquell::kDiretorioTemplates, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fDiretorioTemplates; }},
    {marquell::kDiretorioLogErro, [](const TkrvMarquellX& m) -> TValorMarquell { return m.fDiretorioLogErro; }},
};

TkrvMarquellX::TkrvMarquellX() = default;

TkrvMarquellX::~TkrvMarquellX() {
  std::lock_guard<std::mutex> trava(TravaControles());
  FMarquell.reset();
}

const std::string& TkrvMarquellX::Servidor() {
  if (fServidor.empty()) fServidor = kServidorPadrao;
  return fServidor;
}

IkrvMarquellX& TkrvMarquellX::GetMarquell() {
  if (!FMarquell) {
    std::lock_guard<std::mutex> trava(TravaControles());
    if (FabricaControles()) {
      FMarquell = FabricaControles()();
    } else {
      auto local = std::make_unique<TkrvMarquellLocal>();
      // The rules take the folders this adapter holds when the audit runs.
      local->SetRegrasNegocio([this](const std::string& aXml, const std::string& aVersao) {
        return RegrasDoLeiaute(aXml, aVersao, fDiretorioTemplates, fDiretorioLogErro);
      });
      FMarquell = std::move(local);
    }
    if (!FMarquell) throw EMarquellException("O controle de validação não pôde ser criado.");
  }
  IkrvMarquellX& controle = *FMarquell;
  for (const TEnvio& e : kEnvioAntes) controle.SetPropriedade(e.DispId, e.Valor(*this));
  auto texto = [&] {
    const TValorMarquell v = controle.Propriedade(marquell::kTotalRejeicao);
    const auto* t = std::get_if<std::string>(&v);
    return t ? *t : std::to_string(std::get<std::int32_t>(v));
  };
  if (!texto().empty()) fTotalRejeicao = texto();
  for (const TEnvio& e : kEnvioDepois) controle.SetPropriedade(e.DispId, e.Valor(*this));
  return controle;
}

std::string TkrvMarquellX::ValidarXml(const std::string& aXml, const std::string& aDelimitador) {
  return GetMarquell().ValidarXml(aXml, aDelimitador);
}

void TkrvMarquellX::ShowHtml(const std::string& aJSON) { GetMarquell().ShowHtml(aJSON); }
void TkrvMarquellX::DownloadRegras() { GetMarquell().DownloadRegras(); }
void TkrvMarquellX::LoadConfig(const std::string& aConfiINI) { GetMarquell().LoadConfig(aConfiINI); }
void TkrvMarquellX::SaveConfig(const std::string& aConfiINI) { GetMarquell().SaveConfig(aConfiINI); }

}  // namespace krv
