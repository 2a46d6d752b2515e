// The SCAN contingency engine: its section and servers files, the national environment as the state of
// its requests and events, and the rewrite of each NF-e to the SCAN series, emission type and key.
#include "engine/krvNFeSCAN.h"

#include <string>
#include <string_view>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/IniFile.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr const char* kSecao = "SCAN";
constexpr const char* kUFNacional = "AN";
constexpr const char* kSeriePadrao = "900";
constexpr const char* kTpEmisPadrao = "3";
constexpr const char* kServidoresHomPadrao = "nfeServidoresHomSCAN.ini";
constexpr const char* kServidoresProdPadrao = "nfeServidoresProdSCAN.ini";

// The element <aTag>value</aTag> of the NF-e's own ide, rewritten to aValor. A referenced document
// (NFref, inside ide in layout 2.00) comes after the NF-e's own series, emission type and check digit,
// so the first occurrence within ide is the NF-e's. Nothing changes when ide or the element is missing.
void TrocarValorIde(std::string& aNota, std::string_view aTag, std::string_view aValor) {
  const std::size_t ide = AcharInicioTag(aNota, "ide");
  if (ide == std::string::npos) return;
  const std::size_t fimIde = aNota.find("</ide>", ide);
  if (fimIde == std::string::npos) return;
  const std::string abre = "<" + std::string(aTag) + ">";
  const std::string fecha = "</" + std::string(aTag) + ">";
  const std::size_t inicio = aNota.find(abre, ide);
  if (inicio == std::string::npos || inicio > fimIde) return;
  const std::size_t valor = inicio + abre.size();
  const std::size_t fim = aNota.find(fecha, valor);
  if (fim == std::string::npos || fim > fimIde) return;
  aNota.replace(valor, fim - valor, aValor);
}

}  // namespace

TkrvNFeSCAN::TkrvNFeSCAN() {
  SetDiagnosticMode(false);
  SetVersaoManual(vm50);
  FSerie = kSeriePadrao;
  FTpEmis = kTpEmisPadrao;
}

void TkrvNFeSCAN::SetVersaoManual(TVersaoManual aValue) {
  if (aValue >= vm50a)
    throw EkrvNFeVersaoManualException(
        "O Modo SCAN não suporta a versão 3.10 ou 4.00 da NF-e (vm50a ou vm60). Deve-se utilizar a vm50 ou utilizar "
        "o modo SVC.",
        DiretorioLogErro());
  TkrvNFe::SetVersaoManual(aValue);
}

std::string TkrvNFeSCAN::GetDiretorioTemplatesUF() { return DiretorioTemplates() + kUFNacional + "/"; }

// ---- Configuration ---------------------------------------------------------------------------------------

void TkrvNFeSCAN::LoadConfig(const std::string& aConfigFile) {
  SetSectionINI(kSecao);
  TkrvNFe::LoadConfig(aConfigFile);
}

void TkrvNFeSCAN::LoadConfig(rtl::TCustomIniFile* aIniContent) {
  SetSectionINI(kSecao);
  TkrvNFe::LoadConfig(aIniContent);
}

void TkrvNFeSCAN::SaveConfig(const std::string& aConfigFile) {
  SetSectionINI(kSecao);
  TkrvNFe::SaveConfig(aConfigFile);
}

void TkrvNFeSCAN::SaveConfig(rtl::TCustomIniFile* aIniContent) {
  SetSectionINI(kSecao);
  TkrvNFe::SaveConfig(aIniContent);
}

void TkrvNFeSCAN::LerConfiguracao() {
  TkrvNFe::LerConfiguracao();
  rtl::TCustomIniFile& ini = ConfigINI();
  const std::string secao = SectionINI();
  FSerie = ini.ReadString(secao, "Serie", kSeriePadrao);
  FTpEmis = ini.ReadString(secao, "TpEmis", kTpEmisPadrao);
  SetArquivoServidoresHom(ini.ReadString(secao, "ArquivoServidoresHom", kServidoresHomPadrao));
  SetArquivoServidoresProd(ini.ReadString(secao, "ArquivoServidoresProd", kServidoresProdPadrao));
}

void TkrvNFeSCAN::GravarConfiguracao() {
  TkrvNFe::GravarConfiguracao();
  rtl::TCustomIniFile& ini = ConfigINI();
  const std::string secao = SectionINI();
  ini.WriteString(secao, "Serie", FSerie);
  ini.WriteString(secao, "TpEmis", FTpEmis);
  ini.WriteString(secao, "ArquivoServidoresHom", FArquivoServidoresHom);
  ini.WriteString(secao, "ArquivoServidoresProd", FArquivoServidoresProd);
}

std::function<void()> TkrvNFeSCAN::GuardarConfiguracao() {
  auto restaurarBase = TkrvNFe::GuardarConfiguracao();
  return [this, restaurarBase = std::move(restaurarBase), serie = FSerie, tpEmis = FTpEmis] {
    restaurarBase();
    FSerie = serie;
    FTpEmis = tpEmis;
  };
}

// ---- The national environment ------------------------------------------------------------------------------

void TkrvNFeSCAN::AtualizarNFeData() {
  TkrvNFe::AtualizarNFeData();
  NFeData().UF = kUFNacional;
}

TkrvNFeEventosConfig TkrvNFeSCAN::ConfiguracaoEventos() {
  TkrvNFeEventosConfig c = TkrvNFe::ConfiguracaoEventos();
  c.UFWS = kUFNacional;
  return c;
}

// ---- The rewrite ---------------------------------------------------------------------------------------------

void TkrvNFeSCAN::ValidarSerieSCAN(const std::string& aNota) {
  if (aNota.empty()) throw EkrvNFeCheckParams("Obrigatório informar o XML que será tratado", DiretorioLogErro());
  if (FSerie.empty())
    throw EkrvNFeCheckParams("Obrigatório informar a Série para emissão em contingência SCAN (900 a 999)",
                             DiretorioLogErro());
  const std::int64_t serie = rtl::StrToInt(FSerie);
  if (serie < 900 || serie > 999)
    throw EkrvNFeCheckParams("A Faixa de Séries a ser utilizada pelo SCAN é 900 até 999", DiretorioLogErro());
}

void TkrvNFeSCAN::PrepararNotaParaAssinatura(std::string& aNota) {
  if (FTpEmis.empty()) FTpEmis = kTpEmisPadrao;
  ValidarSerieSCAN(aNota);
  // The keys of manual versions 2.0.2a and 3.0 carry a nine-digit code and no emission type, which the
  // key builder does not make: refused here rather than signed with a key the authority rejects.
  if (VersaoManual() == vm202a || VersaoManual() == vm30)
    throw EkrvNFeVersaoManualException(
        "O Modo SCAN não gera a chave de acesso das versões 2.0.2a e 3.0 do manual (chave sem tipo de emissão). "
        "Deve-se utilizar a vm40 ou a vm50.",
        DiretorioLogErro());

  std::string nota = aNota;
  TrocarValorIde(nota, "serie", FSerie);
  TrocarValorIde(nota, "tpEmis", FTpEmis);

  // The old key as the signer reads it: a text without one is refused, never rewritten at a guess.
  const std::string id = AtributoInicioTag(nota, "infNFe", "Id");
  const std::string chaveAntiga = id.starts_with("NFe") ? id.substr(3) : std::string();
  if (!ChaveAcesso(chaveAntiga))
    throw EkrvNFeCheckParams("Chave de acesso não encontrada no Id do infNFe (NFe seguido de 44 dígitos)",
                             DiretorioLogErro());
  const std::string chaveNova =
      CalculaChaveNFe(ObterValorTag("dEmi", nota), ObterValorTag("cUF", nota), CNPJ(), ObterValorTag("mod", nota),
                      FSerie, ObterValorTag("nNF", nota), ObterValorTag("cNF", nota), FTpEmis);
  nota = rtl::StringReplace(nota, chaveAntiga, chaveNova);
  TrocarValorIde(nota, "cDV", chaveNova.substr(43, 1));

  aNota = std::move(nota);
  TkrvNFe::PrepararNotaParaAssinatura(aNota);
}

}  // namespace krv
