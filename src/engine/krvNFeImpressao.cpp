// DANFE and EPEC printing: the engine builds the print parameters from its DANFE settings, picks the
// template by the kind of document, and hands document and parameters to the DANFE component, which
// renders them. Nothing is drawn here.
#include "common/krvNFeEventosCodigos.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "danfe/krvNFeDanfe.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// ValidarParametrosEPEC removes these spellings, ignoring case, before it looks for the NF-e. Each
// is matched as a whole string, so a declaration written in another way stays in the text.
const char* const kDeclaracoesEPEC[] = {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"};

// Every XML declaration of the documents (one text may hold several) goes before they are placed inside
// one element, where a declaration would make the whole not well-formed.
std::string SemDeclaracoes(std::string aXml) {
  // The search uses an upper-case copy, so any letter case matches, and the position found is then
  // applied to the original text. It resumes at i, because after the cut the following text begins
  // there.
  for (std::size_t i = rtl::UpperCase(aXml).find("<?XML"); i != std::string::npos;
       i = rtl::UpperCase(aXml).find("<?XML", i)) {
    const std::size_t fim = aXml.find("?>", i);
    // Without a closing mark there is no end to cut to, so the rest stays as it is and the loop
    // ends.
    if (fim == std::string::npos) break;
    // The added 2 takes the closing mark along. For a seven-character declaration at the start of
    // the text, i is 0 and fim is 5, so 7 characters go.
    aXml.erase(i, fim + 2 - i);
  }
  return rtl::Trim(aXml);
}

// The wrapper gives one root to a text that may hold several documents side by side, which XML
// queries need. With a namespace, children that declare none of their own inherit it. An empty
// text still gives an empty root element.
std::string DentroDeRoot(const std::string& aXml, const std::string& aNamespace = "") {
  const std::string xmlns = aNamespace.empty() ? "" : " xmlns=\"" + aNamespace + "\"";
  return "<root" + xmlns + ">" + SemDeclaracoes(aXml) + "</root>";
}

// A document to print that is neither markup nor a file that exists was meant as the name of a file, and
// that file is missing: said so, before the report reads the name as a document.
// A text that starts as markup, or holds a line break, is a document, never a name.
bool PareceNomeDeArquivo(const std::string& aTexto) {
  // Blanks and the bytes of a UTF-8 byte order mark are skipped, so a marked document is still
  // recognised by its first bracket. Blank or empty text finds no start and is not a name.
  const std::size_t inicio = aTexto.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  return inicio != std::string::npos && aTexto[inicio] != '<' && aTexto.find('\n') == std::string::npos;
}

// Does not look at the disk itself: callers come here only after NomeDeArquivo has said no, so a
// text that still looks like a name has no file behind it. Empty text passes.
void ChecarArquivoXml(const std::string& aTexto, const std::string& aDiretorioLogErro) {
  if (!PareceNomeDeArquivo(aTexto)) return;
  throw EkrvNFeException::CreateFmt("Arquivo XML não encontrado: %s", {aTexto}, aDiretorioLogErro);
}

}  // namespace

// ---- Parameters ------------------------------------------------------------------------------------------

void TkrvCustomNFe::DefinirParametro(std::string_view aNome, std::string_view aValor) {
  // A value holding a line break would end its line early and could add keys of its own.
  const std::string valor = rtl::OneLine(aValor);
  // An existing line is replaced where it stands, so a name keeps a single value however often it
  // is set. An empty value still leaves the line "Nome=" in the list.
  const int i = FPrintSettings.IndexOfName(aNome);
  if (i >= 0) FPrintSettings[i] = std::string(aNome) + "=" + valor;
  else FPrintSettings.Add(std::string(aNome) + "=" + valor);
}

std::string TkrvCustomNFe::LocalizarArquivoModelo(const std::string& aDescricao, const std::string& aArquivo,
                                                  const std::string& aAlternativo) {
  // An empty name is returned as it is and means "not configured"; MontarParametrosDanfe fills
  // those in afterwards. A name that already leads to a file is not looked up in the folder.
  if (aArquivo.empty() || ArquivoExiste(aArquivo)) return aArquivo;
  const std::string pasta = DiretorioTemplates() + "Danfe\\";
  // The requested name is tried in the folder before the alternative. With "meu.rtm" and
  // "retrato.rtm", Danfe\meu.rtm wins if it exists, then Danfe\retrato.rtm, and only when both are
  // missing does the call fail.
  for (const std::string& nome : {aArquivo, aAlternativo}) {
    if (nome.empty()) continue;
    // The file as it is named on the disk: the report engine opens the name it is given.
    const std::string candidato = ObterUtils().ExpandPath(pasta + nome);
    if (ArquivoExiste(candidato)) return CaminhoArquivoServidores(candidato);
  }
  // The message names the file that was asked for, not the alternative that was tried after it.
  throw EkrvNFeException::CreateFmt("Arquivo de %s não encontrado: \"%s\"", {aDescricao, aArquivo},
                                    DiretorioLogErro());
}

// Starts the shared FPrintSettings over, so anything set earlier is lost: an operation must call
// this first and add its own parameters afterwards. Nothing reaches the DANFE component until
// EntregarParametros.
void TkrvCustomNFe::MontarParametrosDanfe(bool aCnpjDeTerceiro) {
  TDanfeSettings& d = DanfeSettings();
  const std::string versao = VersaoManualParaTexto(VersaoManual());
  FPrintSettings.Clear();
  // All values are worked out before the first line is added. If a template cannot be found, the
  // call throws and the list stays empty, not half filled.
  const std::pair<const char*, std::string> linhas[] = {
      {"QtdeCopias", rtl::IntToStr(d.QtdeCopias())},
      {"Versao", versao},
      {"ModeloRetrato", LocalizarArquivoModelo("Modelo Retrato", d.ModeloRetrato(), "retrato.rtm")},
      {"ModeloPaisagem", LocalizarArquivoModelo("Modelo Paisagem", d.ModeloPaisagem(), "paisagem.rtm")},
      {"ModeloRetratoCancelamento",
       LocalizarArquivoModelo("Modelo Cancelamento", d.ModeloRetratoCancelamento(), "RetratoCanc.rtm")},
      {"ModeloDanfeXmlResumo", LocalizarArquivoModelo("Modelo Resumo", d.ModeloDanfeXmlResumo(), "resumo.rtm")},
      {"LogotipoEmitente", aCnpjDeTerceiro ? std::string() : d.LogotipoEmitente()},
      {"FraseContingencia", d.FraseContingencia()},
      {"FraseHomologacao", d.FraseHomologacao()},
      {"VersaoManual", versao},
      {"LineDelimiter", d.LineDelimiter()},
      {"InfCplMaxCol", rtl::IntToStr(d.InfCplMaxCol())},
      {"InfCplMaxRow", rtl::IntToStr(d.InfCplMaxRow())},
      {"InfCplQuebrarLinhaAut", BoolParaTexto(d.InfCplQuebrarLinhaAut())},
      {"ImprimirVolume", BoolParaTexto(d.ImprimirVolume())},
      {"ImprimirDuplicata", BoolParaTexto(d.ImprimirDuplicata())},
      {"MensagemPartilhaAutomatica", BoolParaTexto(d.MensagemPartilhaAutomatica())},
      {"MensagemFCP", BoolParaTexto(d.MensagemFCP())},
      {"ImprimirUnidadeTributada", BoolParaTexto(d.ImprimirUnidadeTributada())},
      {"ModeloRTMCCe", d.ModeloRTMCCe()},
      {"ImprimirObsCont", BoolParaTexto(d.ImprimirObsCont())},
      {"ImprimirFrenteVerso", ImprimirFrenteVersoParaTexto(d.ImprimirFrenteVerso())},
      {"ImprimirLocalRetiradaEntrega", BoolParaTexto(d.ImprimirLocalRetiradaEntrega())},
      {"ConfigTextoRodapeEsq", d.ConfigTextoRodapeEsq()},
      {"ConfigTextoRodapeDir", d.ConfigTextoRodapeDir()},
      {"MensagemIcmsDesonerado", BoolParaTexto(d.MensagemIcmsDesonerado())},
      {"EmailEmitente", d.EmailEmitente()},
      {"ImprimirVlrTotalDanfeSimplificado", BoolParaTexto(d.ImprimirVlrTotalDanfeSimplificado())},
      {"MensagemIcmsMonofasico", BoolParaTexto(d.MensagemIcmsMonofasico())},
  };
  // Plain Add is enough, as the list was just cleared and no name repeats in the table. OneLine
  // keeps each value to one line, because the list is later handed over as text.
  for (const auto& [nome, valor] : linhas) FPrintSettings.Add(std::string(nome) + "=" + rtl::OneLine(valor));
  // Templates left empty by the settings: the fixed file of each, found as it is or in the folder.
  const struct {
    // The parameter to fill; Descricao is only for the error message and Arquivo is the file to
    // look for.
    const char* Chave;
    const char* Descricao;
    const char* Arquivo;
  } padroes[] = {{"ModeloRetrato", "modelo Retrato", "Retrato.rtm"},
                 {"ModeloPaisagem", "modelo Paisagem", "Paisagem.rtm"},
                 {"ModeloRetratoCancelamento", "ModeloRetratoCancelamento", "RetratoCanc.rtm"},
                 {"ModeloDanfeXmlResumo", "ModeloDanfeXmlResumo", "resumo.rtm"}};
  // With no alternative given, a missing standard file throws. After this loop each of the four
  // templates has a value.
  for (const auto& p : padroes)
    if (FPrintSettings.Values(p.Chave).empty())
      DefinirParametro(p.Chave, LocalizarArquivoModelo(p.Descricao, p.Arquivo, ""));
  FPrintSettings.Add("ExibirAcrescimoEDesconto=" + BoolParaTexto(d.ExibirAcrescimoEDesconto()));
}

// Must run after MontarParametrosDanfe, whose template lines it replaces. aXml has to be the
// document's text, not a file name, since tpEmis is read from it.
void TkrvCustomNFe::AplicarModeloDanfe(const std::string& aArquivoModelo, const std::string& aXml) {
  const std::string tpEmis = ObterValorTag("tpEmis", aXml);
  if (!aArquivoModelo.empty()) {
    // One template serves both orientations, so the caller's choice holds whichever way the
    // document is laid out.
    DefinirParametro("ModeloRetrato", aArquivoModelo);
    DefinirParametro("ModeloPaisagem", aArquivoModelo);
  }
  if (!FDanfeSimplificado) return;
  // The simplified form is refused unless tpEmis is "1" or "3"; a document with "2" throws. The
  // check applies even when the caller gave a template of its own.
  if (tpEmis != "1" && tpEmis != "3")
    throw EkrvNFeException("Uso do Modelo RTM Danfe Simplificado apenas para NFe em modo Normal ou Scan.",
                           DiretorioLogErro());
  // A template given by the caller wins over the simplified one from the settings.
  if (aArquivoModelo.empty()) {
    DefinirParametro("ModeloRetrato", DanfeSettings().ModeloDanfeSimplificado());
    DefinirParametro("ModeloPaisagem", DanfeSettings().ModeloDanfeSimplificado());
  }
}

bool TkrvCustomNFe::NomeDeArquivo(const std::string& aTexto) {
  // The look of the text is tested first, so the disk is not asked about a whole XML document.
  return PareceNomeDeArquivo(aTexto) && ArquivoExiste(aTexto);
}

// An existing file's name goes through unchanged, a name without a file throws, and document text
// loses its byte order mark and is then escaped.
std::string TkrvCustomNFe::PrepararXmlImpressao(const std::string& aXml) {
  if (NomeDeArquivo(aXml)) return aXml;
  ChecarArquivoXml(aXml, DiretorioLogErro());
  return ObterUtils().Escape(ObterUtils().RemoveBOM(aXml));
}

void TkrvCustomNFe::DefinirSalvarComo(const std::string& aArquivo) {
  // An empty name adds no line, so no empty target is handed to the component.
  if (!aArquivo.empty()) DefinirParametro("SalvarComo", aArquivo);
}

// Hands over the whole list as it stands now. A parameter set afterwards needs another call, which
// is why several operations deliver a second time.
void TkrvCustomNFe::EntregarParametros() { ObterDanfe().SetParams(FPrintSettings.Text()); }

// The common start of the DANFE operations: it resolves the document, rebuilds the parameters,
// chooses template and banner by the document's content, and delivers both. The order matters,
// because rebuilding clears the list and the later choices overwrite lines it wrote.
void TkrvCustomNFe::PreparaImpressao(const std::string& aLoteNotas, const std::string& aArquivoModelo,
                                     bool aCnpjDeTerceiro) {
  TkrvTarnUtils& u = ObterUtils();
  // A file name hands the component the file; the checks below read the document's own text either way.
  const bool arquivo = NomeDeArquivo(aLoteNotas);
  // Checked before the parameters are touched, so a missing file leaves the earlier settings
  // intact.
  if (!arquivo) ChecarArquivoXml(aLoteNotas, DiretorioLogErro());
  const std::string texto = arquivo ? u.LoadFromFile(aLoteNotas) : u.RemoveBOM(aLoteNotas);
  MontarParametrosDanfe(aCnpjDeTerceiro);
  AplicarModeloDanfe(aArquivoModelo, texto);
  TkrvNFeDanfe& danfe = ObterDanfe();
  // The component gets the file name itself or the escaped text, while the tests below use the
  // unescaped text, where tags can still be found.
  danfe.SetXML(arquivo ? aLoteNotas : u.Escape(texto));
  const std::string cStat = ObterValorTag("cStat", texto);
  const std::string pastaDanfe = DiretorioTemplates() + "DANFE\\";
  // An NF-e and its cancellation may come one after the other in the same text; a single root lets
  // one query see both.
  const std::string emRoot = DentroDeRoot(texto);
  // The event code shows that a cancellation is present, and an address tag, which belongs to the
  // NF-e and not to the event, shows that the note is there too.
  const bool cancelamentoComNFe =
      u.GetValueTag("tpEvento", emRoot, "root") == kEventoCancelamentoNFe && !u.GetValueTag("xLgr", emRoot).empty();
  if (cancelamentoComNFe) {
    // Both documents must be of one NF-e before the banner is printed over it.
    const std::string doc = DentroDeRoot(texto, GetNamespaceNFe());
    std::string nfeProc, chave;
    u.SelectFirstByLocalName(doc, "nfeProc", nfeProc);
    // Matching by local name finds the key whatever namespace or prefix the event uses.
    u.XPathSelectSingleNode(doc, "//*[local-name()=\"evento\"]/*[local-name()=\"infEvento\"]/*[local-name()=\"chNFe\"]",
                            chave, "", true);
    // The empty key needs its own test, because searching for an empty string succeeds at position
    // 0 and would let the pair through. If no nfeProc was found, its text is empty and the search
    // fails as well.
    if (chave.empty() || nfeProc.find(chave) == std::string::npos)
      throw EkrvNFeReportException("Os XMLs de envio e cancelamento informados não pertencem a mesma NF-e",
                                   DiretorioLogErro());
    DefinirParametro("ImprimirTarjaCancelada", "1");
  } else if (u.GetValueTag("tpEvento", texto, "evento") == kEventoCancelamentoNFe) {
    // Here the cancellation stands alone, so the event gets its own template: the caller's if
    // given, otherwise the one from the parameters.
    std::string modelo = aArquivoModelo;
    if (modelo.empty()) modelo = FPrintSettings.Values("ModeloRetratoCancelamento");
    if (modelo.empty()) modelo = pastaDanfe + "RetratoCanc.rtm";
    DefinirParametro("ModeloRetrato", modelo);
  } else if (cStat == "301" || cStat == "302") {
    // The layout stays the normal one; only the banner for a denied note is added.
    DefinirParametro("ImprimirTarjaDenegada", "1");
  } else if (texto.find("<resNFe") != std::string::npos) {
    // A summary holds only part of the note's data, so it gets the summary template, which takes
    // the place of whatever ModeloRetrato held.
    std::string modelo = FPrintSettings.Values("ModeloDanfeXmlResumo");
    if (modelo.empty()) modelo = pastaDanfe + "Resumo.rtm";
    DefinirParametro("ModeloRetrato", modelo);
  }
  // Delivered already here, so operations that add nothing more can render at once.
  EntregarParametros();
}

// ---- DANFE operations ---------------------------------------------------------------------------------

void TkrvCustomNFe::ImprimirDanfe(const std::string&, const std::string& aLoteNotas,
                                  const std::string& aArquivoModelo, const std::string& aImpressora) {
  ExecutarOperacao("ImprimirDanfe", [&] {
    PreparaImpressao(aLoteNotas, aArquivoModelo, false);
    DefinirParametro("Impressora", aImpressora);
    // The printer was set after PreparaImpressao had delivered, so the list has to go again before
    // printing.
    EntregarParametros();
    ObterDanfe().Imprimir();
  });
}

void TkrvCustomNFe::VisualizarDanfe(const std::string&, const std::string& aLoteNotas,
                                    const std::string& aArquivoModelo) {
  ExecutarOperacao("VisualizarDanfe", [&] {
    PreparaImpressao(aLoteNotas, aArquivoModelo, false);
    // No second delivery is needed, as nothing was set since PreparaImpressao.
    ObterDanfe().Visualizar();
  });
}

void TkrvCustomNFe::EditarModeloDanfe(const std::string&, const std::string& aLoteNotas,
                                      const std::string& aArquivoModelo) {
  ExecutarOperacao("EditarModeloDanfe", [&] {
    PreparaImpressao(aLoteNotas, aArquivoModelo, false);
    ObterDanfe().Editar();
  });
}

void TkrvCustomNFe::ExportarDanfe(const std::string&, const std::string& aLoteNotas,
                                  const std::string& aArquivoModelo, int aFormato,
                                  const std::string& aExportarParaArquivo, bool aCnpjDeTerceiro) {
  ExecutarOperacao("ExportarDANFE", "ExportarDanfe", [&] {
    PreparaImpressao(aLoteNotas, aArquivoModelo, aCnpjDeTerceiro);
    DefinirParametro("FormatoExportacao", rtl::IntToStr(aFormato));
    // Without a target file the operation ends quietly: document and parameters are prepared, but
    // nothing is exported. The format set just above stays in the engine's list and is not
    // delivered.
    if (aExportarParaArquivo.empty()) return;
    DefinirSalvarComo(aExportarParaArquivo);
    EntregarParametros();
    ObterDanfe().Exportar();
  });
}

// Leaves the last parameter undelivered, so callers must call EntregarParametros before rendering;
// both do. An empty aLoteNotas stays empty and gets no root element.
void TkrvCustomNFe::PrepararPrevisao(const std::string& aLoteNotas, const std::string& aArquivoModelo) {
  std::string documento;
  if (!aLoteNotas.empty())
    documento = DentroDeRoot(ObterUtils().DynamicRemoveAccents(aLoteNotas, CaracteresRemoverAcentos()),
                             GetNamespaceNFe());
  // The wrapped text begins with markup, so it is taken as a document and not as a file name.
  // ValidarRegrasNegocio has to be added after this call, which clears the list.
  PreparaImpressao(documento, aArquivoModelo, false);
  // Not authorised yet: the component skips its business-rule check.
  FPrintSettings.Add("ValidarRegrasNegocio=0");
}

void TkrvCustomNFe::PreverDanfe(const std::string& aLoteNotas, const std::string& aArquivoModelo) {
  ExecutarOperacao("PreverDANFE", [&] {
    PrepararPrevisao(aLoteNotas, aArquivoModelo);
    EntregarParametros();
    ObterDanfe().Visualizar();
  });
}

// Has its own try instead of ExecutarOperacao, so that a failure leaves as
// EkrvNFeExportarPreverDanfeException with a fixed prefix, and telemetry records that same class
// and text.
void TkrvCustomNFe::ExportarPreverDanfe(const std::string& aLoteNotas, const std::string& aArquivoModelo,
                                        const std::string& aLocalNomeArquivo) {
  RegistrarAcaoTelemetria("ExportarPreverDanfe");
  try {
    PrepararPrevisao(aLoteNotas, aArquivoModelo);
    // With no target the preparation still runs, so its errors show, but no file is written.
    if (aLocalNomeArquivo.empty()) return;
    DefinirSalvarComo(aLocalNomeArquivo);
    EntregarParametros();
    ObterDanfe().Exportar();
  } catch (const std::exception& e) {
    const std::string texto = std::string("Falha ao Exportar o PDF de previsão: ") + e.what();
    RegistrarExcecaoTelemetria("ExportarPreverDanfe", "EkrvNFeExportarPreverDanfeException", texto);
    throw EkrvNFeExportarPreverDanfeException(texto, DiretorioLogErro());
  }
}

void TkrvCustomNFe::ImprimirDanfeXmlDiretorio(const std::string& aDiretorioXml, const std::string& aArquivoModelo,
                                              const std::string& aExportarArquivoPara,
                                              const std::string& aImpressora) {
  ExecutarOperacao("ImprimirDanfeXmlDiretorio", [&] {
    // Built once for the whole folder. The per-file values below replace their own lines, so the
    // list does not grow from file to file.
    MontarParametrosDanfe(false);
    const bool exportar = !aExportarArquivoPara.empty();
    // The printer matters only when printing. When exporting, the target folder is checked before
    // any file is listed, so a wrong folder fails the whole operation and not each file.
    if (!exportar) DefinirParametro("Impressora", aImpressora);
    else if (!DiretorioExiste(aExportarArquivoPara))
      throw EkrvNFeException("Diretório inválido ou inexistente.", DiretorioLogErro());
    rtl::TStringList arquivos;
    ListarArquivos(aDiretorioXml + "\\", "*.xml", true, arquivos);
    for (const std::string& arquivo : arquivos.Items()) {
      // Each file has its own try, so one bad document does not stop the rest.
      try {
        if (!ArquivoExiste(arquivo)) throw EkrvNFeException("Arquivo inválido ou inexistente.", DiretorioLogErro());
        const std::string texto = ObterUtils().LoadFromFile(arquivo);
        if (exportar) {
          // Cuts after the last separator of either kind. With no separator, npos + 1 wraps to 0
          // and the whole name is kept.
          std::string nome = arquivo.substr(arquivo.find_last_of("/\\") + 1);
          // The extension is compared in upper case, so "nota.Xml" becomes "nota.pdf". A shorter
          // name or another ending is left as it is.
          if (nome.size() >= 4 && rtl::UpperCase(nome.substr(nome.size() - 4)) == ".XML")
            nome = nome.substr(0, nome.size() - 4) + ".pdf";
          DefinirParametro("SalvarComo", aExportarArquivoPara + "\\" + nome);
          DefinirParametro("FormatoExportacao", "1");
        }
        // Repeated for every file because the simplified layout depends on each document's tpEmis.
        // A refusal here skips only that file.
        AplicarModeloDanfe(aArquivoModelo, texto);
        EntregarParametros();
        // The text read above is handed over, not the file's name. The tests PreparaImpressao
        // makes for cancelled, denied and summary documents are not run on this path.
        ObterDanfe().SetXML(PrepararXmlImpressao(texto));
        if (exportar) ObterDanfe().Exportar();
        else ObterDanfe().Imprimir();
      } catch (const std::exception& e) {
        // Written to the error log by its construction; the next file follows.
        EkrvNFeException::CreateFmt("Arquivo %s com problema(s): %s", {arquivo, std::string(e.what())},
                                    DiretorioLogErro());
      }
    }
  });
}

void TkrvCustomNFe::EmailDanfe(const std::string&, const std::string&, const std::string&) {
  FalharObsoleto("EmailDanfe",
                 "O método EmailDanfe está obsoleto. Utilize: EnviarNotaDestinatario ou EnviarNotaDestinatarioAnexos");
}

void TkrvCustomNFe::VisualizarDanfeLog(const std::string&) {
  FalharObsoleto("VisualizarDanfeLog", "O método VisualizarDanfeLog está obsoleto.");
}

// ---- EPEC ------------------------------------------------------------------------------------------------

void TkrvNFe::ImprimirEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                           const std::string& aDataHoraEPEC, const std::string& aArquivoModelo,
                           const std::string& aImpressora) {
  ExecutarOperacao("ImprimirEPEC", [&] {
    // Validated before the parameters are rebuilt, so a refused call leaves the earlier list
    // untouched.
    ValidarParametrosEPEC(aProtEPEC, aDataHoraEPEC, aLoteNotas);
    MontarParametrosDanfe(false);
    DefinirParametro("Impressora", aImpressora);
    DefinirParametro("ProtocoloEPEC", aProtEPEC);
    DefinirParametro("DataHoraEPEC", aDataHoraEPEC);
    // Printing takes the given template as it is: the simplified one is not applied here.
    if (!aArquivoModelo.empty()) {
      DefinirParametro("ModeloRetrato", aArquivoModelo);
      DefinirParametro("ModeloPaisagem", aArquivoModelo);
    }
    // Delivers the parameters together with the document, so everything for this print must be set
    // by now.
    EntregarDocumentoEPEC(aLoteNotas);
    ObterDanfe().Imprimir();
  });
}

void TkrvNFe::VisualizarEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                             const std::string& aDataHoraEPEC, const std::string& aArquivoModelo) {
  ExecutarOperacao("VisualizarEPEC", [&] {
    // Unlike ImprimirEPEC, this path goes through AplicarModeloDanfe, so the simplified layout and
    // its tpEmis check can apply.
    PrepararParametrosEPEC(aLoteNotas, aProtEPEC, aDataHoraEPEC, aArquivoModelo);
    EntregarDocumentoEPEC(aLoteNotas);
    ObterDanfe().Visualizar();
  });
}

void TkrvNFe::ExportarEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                           const std::string& aDataHoraEPEC, const std::string& aArquivoModelo, int aFormato,
                           const std::string& aExportarParaArquivo) {
  ExecutarOperacao("ExportarEPEC", [&] {
    PrepararParametrosEPEC(aLoteNotas, aProtEPEC, aDataHoraEPEC, aArquivoModelo);
    DefinirParametro("FormatoExportacao", rtl::IntToStr(aFormato));
    // Returns before anything is delivered: without a target the component receives neither
    // parameters nor document.
    if (aExportarParaArquivo.empty()) return;
    DefinirSalvarComo(aExportarParaArquivo);
    EntregarDocumentoEPEC(aLoteNotas);
    ObterDanfe().Exportar();
  });
}

// Validation comes first, then the rebuild that clears the list, and only then the template and
// the protocol data, which would otherwise be wiped. Delivery is left to EntregarDocumentoEPEC, so
// callers can still add parameters in between.
void TkrvNFe::PrepararParametrosEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                                     const std::string& aDataHoraEPEC, const std::string& aArquivoModelo) {
  ValidarParametrosEPEC(aProtEPEC, aDataHoraEPEC, aLoteNotas);
  MontarParametrosDanfe(false);
  AplicarModeloDanfe(aArquivoModelo, aLoteNotas);
  DefinirParametro("ProtocoloEPEC", aProtEPEC);
  DefinirParametro("DataHoraEPEC", aDataHoraEPEC);
}

void TkrvNFe::EntregarDocumentoEPEC(const std::string& aLoteNotas) {
  EntregarParametros();
  // If the document is refused here, the parameters have already been delivered, but no rendering
  // follows because the exception leaves the operation.
  ObterDanfe().SetXML(PrepararXmlImpressao(aLoteNotas));
}

// ---- CC-e ------------------------------------------------------------------------------------------------

void TkrvNFe::ImprimirCCe(const std::string& aXmlCCe, const std::string& aImpressora) {
  ExecutarOperacao("ImprimirCCe", [&] {
    // The CC-e is rendered by the events component, which must receive the engine's settings
    // first. The DANFE parameter list plays no part here.
    ConfigurarEventos();
    EventosSemChecagem().ImprimirCCe(PrepararXmlImpressao(aXmlCCe), aImpressora);
  });
}

void TkrvNFe::VisualizarCCe(const std::string& aXmlCCe) {
  ExecutarOperacao("VisualizarCCe", [&] {
    ConfigurarEventos();
    // The XML may be a document or the name of an existing file; PrepararXmlImpressao sorts out
    // which.
    EventosSemChecagem().VisualizarCCe(PrepararXmlImpressao(aXmlCCe));
  });
}

void TkrvNFe::EditarModeloCCe(const std::string& aXmlCCe) {
  ExecutarOperacao("EditarModeloCCe", [&] {
    ConfigurarEventos();
    EventosSemChecagem().EditarModeloCCe(PrepararXmlImpressao(aXmlCCe));
  });
}

void TkrvNFe::ExportarCCe(const std::string& aXmlCCe, const std::string& aSalvarComo) {
  ExecutarOperacao("ExportarCCe", [&] {
    ConfigurarEventos();
    // aSalvarComo is passed on even when empty, unlike the DANFE export, which stops at that
    // point.
    EventosSemChecagem().ExportarCCe(PrepararXmlImpressao(aXmlCCe), aSalvarComo);
  });
}

// Stops at the first problem, in the order protocol, date, XML. The cleaned text exists only for
// the search below; the caller's XML is not changed.
void TkrvNFe::ValidarParametrosEPEC(const std::string& aProtEPEC, const std::string& aDataHoraEPEC,
                                    const std::string& aXml) {
  if (aProtEPEC.empty()) throw EkrvCheckParams("Número de Protocolo do EPEC não foi informado", DiretorioLogErro());
  if (aDataHoraEPEC.empty()) throw EkrvCheckParams("Data Hora do EPEC não foi informado", DiretorioLogErro());
  if (aXml.empty()) throw EkrvCheckParams("O XML informado de EPEC está vazio", DiretorioLogErro());
  std::string texto = rtl::StringReplace(aXml, "\r\n", "");
  for (const char* declaracao : kDeclaracoesEPEC)
    texto = rtl::StringReplace(texto, declaracao, "", rtl::TReplaceFlags::rfReplaceAllIgnoreCase);
  std::string infNFe;
  bool achou = false;
  try {
    achou = ObterUtils().SelectFirstByLocalName(texto, "infNFe", infNFe);
  } catch (const std::exception&) {
    // Text that is not XML holds no NF-e either.
  }
  // Unreadable XML and XML without an infNFe element end in the same message.
  if (!achou) throw EkrvCheckParams("O XML informado de EPEC é inválido", DiretorioLogErro());
}

}  // namespace krv
