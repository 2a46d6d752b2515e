#include "engine/krvNFeMarquellAdapter.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "datasets/krvNFeDataSets.h"
#include "engine/krvNFeConversoes.h"
#include "interop/marquell/krvMarquellLocal.h"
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

// The authority's rules registered for the NF-e's schema package, run over the NF-e read back into the
// dataset model; the first rule that fails is the finding.
TResultadoRegras RegrasDoPacote(const std::string& aXml, const std::string& aDiretorioTemplates,
                                const std::string& aDiretorioLogErro) {
  TResultadoRegras resultado;
  const TVersaoEsquema pacote = PacoteDoXml(aXml, pl_006s);
  const std::vector<TLinhaRegistro> linhas = LinhasRegistro(rkSefaz, pacote);
  // A rule this installation lacks is a failure of the audit, never a finding on the NF-e.
  for (const TLinhaRegistro& l : linhas) {
    TCatalogoRegras::Global().Criar(l, aDiretorioLogErro);
    resultado.Regras.push_back(l.Nome);
  }
  if (linhas.empty()) return resultado;
  std::unique_ptr<TkrvNFeConverter> conversor = TkrvNFeConverter::Create();
  conversor->SetDiretorioTemplates(aDiretorioTemplates);
  conversor->SetDiretorioLogErro(aDiretorioLogErro);
  std::unique_ptr<TkrvNFeDataSets> dados = conversor->ConvertXmlToDataSet(aXml, "", pacote, false);
  TkrvControllerRulesNFe controlador;
  controlador.SetNFeDataSet(&dados->Escritor());
  controlador.SetVersaoEsquema(pacote);
  try {
    controlador.AplicarRegras(rkSefaz);
  } catch (const EkrvNFeRuleException& e) {
    resultado.Rejeicoes.push_back(e.Message());
  }
  return resultado;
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
      local->SetRegrasNegocio([this](const std::string& aXml) {
        return RegrasDoPacote(aXml, fDiretorioTemplates, fDiretorioLogErro);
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
