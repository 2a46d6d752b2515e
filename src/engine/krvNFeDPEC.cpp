// The DPEC contingency engine: its section, folders and national services, and the declaration built,
// signed, sent and queried. The send and the query are rows of the operation pipeline.
#include "engine/krvNFeDPEC.h"

#include <memory>
#include <span>
#include <string>

#include "common/krvNFeAssinatura.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "danfe/krvNFeDanfe.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFeOperacoes.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// This one word serves as the INI section and as the last folder of the template path, so changing
// it moves both the settings and the folder where templates are looked up.
constexpr const char* kSecao = "DPEC";
constexpr const char* kServidoresHomPadrao = "nfeServidoresHomDPEC.ini";
constexpr const char* kServidoresProdPadrao = "nfeServidoresProdDPEC.ini";
constexpr const char* kFraseContingencia =
    "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil";

using enum TServicoNFe;

// The national DPEC services; the envelopes take the message alone.
constexpr TServicoWS kServicosDPEC[] = {
    {RecepcaoDPEC, "NfeRecepcao", "pedido_enviardpecnfe.soap", "/wsdl/SCERecepcaoRFB/sceRecepcaoDPEC", false, true},
    {ConsultaDPEC, "NfeConsulta", "pedido_consultadpecnfe.soap", "/wsdl/SCEConsultaRFB/sceConsultaDPEC", false, true},
};

// The answer inside the result element of each service.
constexpr TRetornoWS kRetornosDPEC[] = {
    {.XPath = R"(//*[local-name()="sceRecepcaoDPECResult"]/*)"},
    {.XPath = R"(//*[local-name()="sceConsultaDPECResult"]/*)"},
};

// The web-service object of the DPEC engine: its two services, and their envelopes in the engine's
// template folder itself.
class TkrvNFeDPECIntf final : public TkrvNFEInterface {
public:
  using TkrvNFEInterface::TkrvNFEInterface;

  // The lookup is given just the two-row table above, so a service the DPEC engine is to offer
  // needs a row there.
  const TServicoWS* Servico(TServicoNFe aServico) const override { return ProcurarServico(kServicosDPEC, aServico); }
  std::string GetDiretorioTemplatesUF() override { return rtl::IncludeTrailingPathDelimiter(FNFEData.DiretorioTemplates); }

protected:
  std::span<const TRetornoWS> Retornos() const override { return kRetornosDPEC; }
};

// The first element aTag of aTexto, whole, as markup takes it: a value read from an NF-e goes into the
// declaration escaped once, whatever its source held.
std::string Valor(std::string_view aTag, std::string_view aTexto) {
  return TkrvTarnUtils::EscapeValue(ObterValorTag(aTag, aTexto));
}

}  // namespace

// These are starting values, set before a configuration is loaded. Of the DANFE settings, this
// class's own LerConfiguracao touches just the logo, not the phrase or the number of copies.
TkrvNFeDPEC::TkrvNFeDPEC() {
  SetDiagnosticMode(false);
  SetVersaoManual(vm50);
  DanfeSettings().SetFraseContingencia(kFraseContingencia);
  DanfeSettings().SetQtdeCopias(2);
}

// ---- Folders and services ----------------------------------------------------------------------------------

void TkrvNFeDPEC::AdicionarPastaVersaoManual(std::string& aPasta) {
  // The base adds its part first, so "DPEC/" ends up innermost: a path that comes back as
  // "modelos/v" or "modelos/v/" becomes "modelos/v/DPEC/" either way.
  TkrvNFe::AdicionarPastaVersaoManual(aPasta);
  // Always with its separator: a missing folder is then named as such by the lookups that fail.
  aPasta = rtl::IncludeTrailingPathDelimiter(aPasta) + kSecao + "/";
}

std::string TkrvNFeDPEC::GetDiretorioTemplatesUF() { return DiretorioTemplates(); }

void TkrvNFeDPEC::AtualizarNFeData() {
  // The base runs first because the two fields set below must replace whatever it puts in the
  // record; in the opposite order its values could win.
  TkrvNFe::AtualizarNFeData();
  // The declaration goes to the national environment in every operation mode.
  NFeData().UF = "AN";
  NFeData().ModoOperacao = moNormal;
}

void TkrvNFeDPEC::SelecionarNFeInterface() {
  // An interface object of the right class is kept. An empty pointer also fails the cast, so the
  // first call and a leftover object of another class both lead to a new one.
  if (!dynamic_cast<TkrvNFeDPECIntf*>(fNFe.get()))
    fNFe = std::make_unique<TkrvNFeDPECIntf>(fNFeData, FTarn.get(), &ObterUtils());
  // Set on a reused object too, so a log folder changed between calls still reaches it.
  fNFe->SetDiretorioLogErro(DiretorioLogErro());
}

// ---- Configuration ---------------------------------------------------------------------------------------

// The engine base's entry points and keys: the DPEC engine counts no usage and has no NF-e settings.
void TkrvNFeDPEC::LoadConfig(const std::string& aConfigFile) {
  // The section is named before the base loads, since LerConfiguracao takes it from SectionINI().
  // The other load and both saves keep the same order.
  SetSectionINI(kSecao);
  TkrvCustomNFe::LoadConfig(aConfigFile);
}

void TkrvNFeDPEC::LoadConfig(rtl::TCustomIniFile* aIniContent) {
  SetSectionINI(kSecao);
  TkrvCustomNFe::LoadConfig(aIniContent);
}

void TkrvNFeDPEC::SaveConfig(const std::string& aConfigFile) {
  SetSectionINI(kSecao);
  TkrvCustomNFe::SaveConfig(aConfigFile);
}

void TkrvNFeDPEC::SaveConfig(rtl::TCustomIniFile* aIniContent) {
  SetSectionINI(kSecao);
  TkrvCustomNFe::SaveConfig(aIniContent);
}

void TkrvNFeDPEC::LerConfiguracao() {
  TkrvCustomNFe::LerConfiguracao();
  rtl::TCustomIniFile& ini = ConfigINI();
  const std::string secao = SectionINI();
  // A section without these two keys gets the default DPEC file names, so a new configuration
  // still points at the DPEC servers.
  SetArquivoServidoresHom(ini.ReadString(secao, "ArquivoServidoresHom", kServidoresHomPadrao));
  SetArquivoServidoresProd(ini.ReadString(secao, "ArquivoServidoresProd", kServidoresProdPadrao));
  // A section without the key clears the logo.
  DanfeSettings().SetLogotipoEmitente(ini.ReadString(secao, "LogotipoEmitente", ""));
}

void TkrvNFeDPEC::GravarConfiguracao() {
  TkrvCustomNFe::GravarConfiguracao();
  rtl::TCustomIniFile& ini = ConfigINI();
  const std::string secao = SectionINI();
  // These are the same three keys that LerConfiguracao reads. A key added or renamed in one method
  // must change in the other, or its value is lost between a save and the next load.
  ini.WriteString(secao, "ArquivoServidoresHom", FArquivoServidoresHom);
  ini.WriteString(secao, "ArquivoServidoresProd", FArquivoServidoresProd);
  ini.WriteString(secao, "LogotipoEmitente", DanfeSettings().LogotipoEmitente());
}

// ---- The declaration -------------------------------------------------------------------------------------

std::string TkrvNFeDPEC::MontarDPEC(const std::string& aLoteNormal) {
  // Summaries pile up here in batch order, one per NF-e, and go into the declaration after the
  // issuer's block. A batch that yields no NF-e still gives an infDPEC, with no resNFe and an
  // empty IE.
  std::string resumos;
  std::string ie;
  for (const std::string& nota : TkrvNFeXmlUtils::GetNotas(aLoteNormal, false)) {
    // The issuer's block also has a CNPJ and a UF, and the tag reader returns the first match, so
    // the recipient's values are read from the dest block alone.
    const std::string dest = ObterValorTag("dest", nota);
    const std::string cnpj = Valor("CNPJ", dest);
    const std::string documento =
        cnpj.empty() ? rtl::Format("<CPF>%s</CPF>", {Valor("CPF", dest)}) : rtl::Format("<CNPJ>%s</CNPJ>", {cnpj});
    // The arguments follow the placeholders in order. vICMS also occurs in the tax of each item,
    // so it is read inside the total block; searching the whole note could return the first item's
    // amount.
    resumos += rtl::Format(
        "<resNFe><chNFe>%s</chNFe>%s<UF>%s</UF><vNF>%s</vNF><vICMS>%s</vICMS><vST>%s</vST></resNFe>",
        {TkrvTarnUtils::EscapeValue(ExtrairChaveNFe(nota)), documento, Valor("UF", dest), Valor("vNF", nota),
         Valor("vICMS", ObterValorTag("total", nota)), Valor("vST", nota)});
    // Each pass overwrites the last, so the declaration carries the IE of the final NF-e. This
    // relies on the batch having a single issuer.
    ie = Valor("IE", ObterValorTag("emit", nota));
  }
  // The CNPJ comes from the engine's settings, not from the notes. It fills both the Id and the
  // CNPJ element: 12345678000199 gives Id "DPEC12345678000199", which AssinarDPEC later reads back
  // to point the signature at infDPEC.
  const std::string cnpj = TkrvTarnUtils::EscapeValue(CNPJ());
  return rtl::Format(
      "<infDPEC Id=\"DPEC%s\"><ideDec><cUF>%s</cUF><tpAmb>%s</tpAmb><verProc>%s</verProc><CNPJ>%s</CNPJ>"
      "<IE>%s</IE></ideDec>%s</infDPEC>",
      {cnpj, ObterCodigoLocal(), AmbienteParaTexto(Ambiente()), "1.0", cnpj, ie, resumos});
}

std::string TkrvNFeDPEC::AssinarDPEC(const std::string& aXMLDpec) {
  // Accents go before signing, because a signature covers the exact content: altering the text
  // afterwards would invalidate it.
  const std::string declaracao = ObterUtils().RemoveAccents(aXMLDpec);
  VerificarCertificado();
  const std::string texto = EscaparTexto(rtl::Format(LoadTemplate("assinar_dpec.xml"), {declaracao, ""}));
  std::string id;
  try {
    // The Id is read from the finished text, so it matches the element being signed. If reading it
    // fails, the caller gets a message about the DPEC in place of the original one.
    id = ObterIdXml(texto, DiretorioLogErro());
  } catch (const std::exception&) {
    throw EkrvSignatureException("Campo Id não encontrado para o DPEC", DiretorioLogErro());
  }
  return LimparNotaAssinada(AssinarElemento(ObterTarn(), texto, "infDPEC", id, DiretorioLogErro()));
}

std::string TkrvNFeDPEC::EnviarDPEC(const std::string& aDPECAssinado, const std::string& aNumLote) {
  // The lambdas capture the parameters by reference, so they are valid just while this call runs
  // and must not be kept for later. The batch number serves as the Id of the call.
  return ExecutarServicoGuardado(
      kOperacaoEnvioDPEC,
      {.Id = aNumLote,
       .Pedido =
           [&] {
             if (ValidarEsquemaAntesEnvio()) {
               try {
                 // The check runs on the very text that will be sent, signature included, and on
                 // the schemas of the engine's own folder.
                 ObterUtils().ValidateSchemaByDirectory(aDPECAssinado, DiretorioEsquemas());
               } catch (const std::exception& e) {
                 throw EkrvNFeSchemaValidationException::CreateFmt("Validation Error %s", {e.what()},
                                                                   DiretorioLogErro());
               }
             }
             // The post takes the engine's current transport and certificate settings.
             ObterTarn();
             // Returned untouched: any edit here, even to spacing inside the signed element, could
             // break the signature.
             return aDPECAssinado;
           },
       .Falha = [&](const std::exception&) { throw EkrvSoapException("Erro ao enviar DPEC", DiretorioLogErro()); }});
}

std::string TkrvNFeDPEC::ConsultarDPEC(TParamConsDPEC aTpConsulta, const std::string& aParam) {
  return ExecutarServicoGuardado(
      kOperacaoConsultaDPEC,
      {.Pedido =
           [&] {
             // Length is counted in characters, not bytes. A 44-character key with one "é" takes
             // 45 bytes but passes the length test, so the accent test below refuses it with the
             // message that fits.
             const std::size_t tamanho = rtl::Utf8Length(aParam);
             if (aTpConsulta == pcChaveNFe && tamanho != 44)
               throw EkrvNFeCheckParams("A Chave da Nota deve possuir 44 dígitos.", DiretorioLogErro());
             if (aTpConsulta == pcRegDpec && tamanho != 15)
               throw EkrvNFeCheckParams("O Registro de DPEC deve possuir 15 dígitos.", DiretorioLogErro());
             // Removing accents is used as a test: text that comes back changed had some.
             if (ObterUtils().RemoveAccents(aParam) != aParam)
               throw EkrvNFeCheckParams::CreateFmt("O Parâmetro não pode conter acentos: %s", {aParam},
                                                   DiretorioLogErro());
             // The parameter is a value of the message: it never adds markup.
             return rtl::Format(LoadTemplate(aTpConsulta == pcChaveNFe ? "pedido_consultadpecnfe.xml"
                                                                         : "pedido_consultadpecreg.xml"),
                                {AmbienteParaTexto(Ambiente()), ObterUtils().EscapeValue(aParam)});
           },
       .Falha =
           [&](const std::exception&) {
             // The caller gets this fixed text; the message of the original exception is not
             // carried over.
             throw EkrvSoapException("Erro no envio do pacote de consulta DPEC", DiretorioLogErro());
           }});
}

// ---- The DANFE -------------------------------------------------------------------------------------------

void TkrvNFeDPEC::PrepararDanfeDPEC(const std::string& aProtDPEC, const std::string& aDataHoraDPEC) {
  if (aProtDPEC.empty()) throw EkrvCheckParams("Número de Protocolo do DPEC não foi informado", DiretorioLogErro());
  if (aDataHoraDPEC.empty()) throw EkrvCheckParams("Data Hora do DPEC não foi informado", DiretorioLogErro());
  // Callers add their own values to FPrintSettings after this returns, so the base parameters have
  // to be built first.
  MontarParametrosDanfe(false);
}

void TkrvNFeDPEC::AplicarModeloDPEC(const std::string& aArquivoModelo, const std::string& aLoteNotas,
                                    const std::string& aProtDPEC, const std::string& aDataHoraDPEC) {
  AplicarModeloDanfe(aArquivoModelo, aLoteNotas);
  // The print parameters reach the component as lines of "name=value" text. A line break inside a
  // value would start a new line and be read as another parameter, so the value is flattened
  // first.
  FPrintSettings.SetValue("ProtocoloDPEC", rtl::OneLine(aProtDPEC));
  FPrintSettings.SetValue("DataHoraDPEC", rtl::OneLine(aDataHoraDPEC));
}

void TkrvNFeDPEC::ImprimirComponente(const std::string& aXml, void (TkrvNFeDanfe::*aOperacao)()) {
  TkrvNFeDanfe& danfe = ObterDanfe();
  // The component receives the parameters as text at this moment, so a value set in FPrintSettings
  // afterwards would not reach this run. Parameters and document both go in before the operation
  // starts.
  danfe.SetParams(FPrintSettings.Text());
  danfe.SetXML(aXml);
  (danfe.*aOperacao)();
}

void TkrvNFeDPEC::ImprimirDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                                const std::string& aDataHoraDPEC, const std::string&,
                                const std::string& aImpressora) {
  // This path skips AplicarModeloDPEC, which is why the registration and its time are added here.
  PrepararDanfeDPEC(aProtDPEC, aDataHoraDPEC);
  FPrintSettings.SetValue("Impressora", aImpressora);
  FPrintSettings.Add("ProtocoloDPEC=" + rtl::OneLine(aProtDPEC));
  FPrintSettings.Add("DataHoraDPEC=" + rtl::OneLine(aDataHoraDPEC));
  ImprimirComponente(aLoteNotas, &TkrvNFeDanfe::Imprimir);
}

void TkrvNFeDPEC::VisualizarDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                                  const std::string& aDataHoraDPEC, const std::string& aArquivoModelo) {
  // Preview, edit and export share this order: check and build the parameters, apply the model and
  // registration, then run the component.
  PrepararDanfeDPEC(aProtDPEC, aDataHoraDPEC);
  AplicarModeloDPEC(aArquivoModelo, aLoteNotas, aProtDPEC, aDataHoraDPEC);
  ImprimirComponente(aLoteNotas, &TkrvNFeDanfe::Visualizar);
}

void TkrvNFeDPEC::EditarModeloDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                                    const std::string& aDataHoraDPEC, const std::string& aArquivoModelo) {
  PrepararDanfeDPEC(aProtDPEC, aDataHoraDPEC);
  AplicarModeloDPEC(aArquivoModelo, aLoteNotas, aProtDPEC, aDataHoraDPEC);
  ImprimirComponente(aLoteNotas, &TkrvNFeDanfe::Editar);
}

void TkrvNFeDPEC::ExportarDanfe(const std::string& aLoteNotas, const std::string& aProtDPEC,
                                const std::string& aDataHoraDPEC, const std::string& aArquivoModelo, int aFormato,
                                const std::string& aExportarParaArquivo) {
  PrepararDanfeDPEC(aProtDPEC, aDataHoraDPEC);
  AplicarModeloDPEC(aArquivoModelo, aLoteNotas, aProtDPEC, aDataHoraDPEC);
  // The target and format go in after the model is applied and before ImprimirComponente passes
  // the parameters on.
  DefinirSalvarComo(rtl::OneLine(aExportarParaArquivo));
  FPrintSettings.SetValue("FormatoExportacao", rtl::IntToStr(aFormato));
  ImprimirComponente(aLoteNotas, &TkrvNFeDanfe::Exportar);
}

void TkrvNFeDPEC::PreverDanfe(const std::string& aLoteNotas, const std::string& aArquivoModelo) {
  // Called directly rather than through PrepararDanfeDPEC, as there is no registration from the
  // caller to check.
  MontarParametrosDanfe(false);
  AplicarModeloDPEC(aArquivoModelo, aLoteNotas, "000000000000000", "0000-00-00T00:00:00");
  // A declaration inside the root element would leave the document malformed: it goes.
  std::string notas = TkrvTarnUtils::RemoveBOM(aLoteNotas);
  // The byte order mark is already gone, so the first character that is not white space is where a
  // declaration would begin. Blank text gives npos, which the next test must rule out before
  // compare, since compare throws on a start beyond the end.
  const std::size_t inicio = notas.find_first_not_of(" \t\r\n");
  if (inicio != std::string::npos && notas.compare(inicio, 5, "<?xml") == 0) {
    const std::size_t fim = notas.find("?>", inicio);
    // Erasing from 0 also drops the leading white space. For " <?xml?><NFe>", fim is 6, eight
    // characters go and "<NFe>" remains. A declaration with no "?>" is left as it is.
    if (fim != std::string::npos) notas.erase(0, fim + 2);
  }
  // One root lets a batch of several NF-e form a single document, and its default namespace
  // applies to child elements that declare none of their own.
  ImprimirComponente("<root xmlns=\"" + GetNamespaceNFe() + "\">" + notas + "</root>", &TkrvNFeDanfe::Visualizar);
}

}  // namespace krv
