// The recipient distribution files of a homologated cancellation (by the cancellation message or by the
// cancellation event), of a recipient manifestation and of a number-range voiding: the signed request
// joined with the authority's reply in a distribution template ("%s" for the request, then "%s" for the
// reply).
//
// Each builder serves one build. It checks that the two logs belong together (the request's Id, the
// access key) and that the reply homologates the operation; a file is never built from a reply that
// refused it. The reply piece (retEvento, retInutNFe) is taken from the reply text as the authority wrote
// it; a request log that holds a whole batch contributes its signed document (evento, inutNFe).
//
//   TkrvNFeInutilizacaoDestinatario inut;
//   inut.SetLogPedInut(pedido);
//   inut.SetLogRetInut(retorno);
//   inut.SetTemplate(TkrvNFeTemplates::LoadTemplate(vm60, "SP", "inutxml_dest.xml", nullptr));
//   inut.SetIdInut(id);
//   std::string xml = inut.GerarXmlInutilizacaoDestinatario(diretorioLogErro);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"

namespace krv {

// The common skeleton of the four builders; one row of rules (TRegras) says what each one checks.
class TkrvDestinatarioLogs {
public:
  struct TRegras;

  TkrvDestinatarioLogs(const TkrvDestinatarioLogs&) = delete;
  TkrvDestinatarioLogs& operator=(const TkrvDestinatarioLogs&) = delete;
  void SetTemplate(std::string aValue) { fTemplate = std::move(aValue); }

protected:
  explicit TkrvDestinatarioLogs(const TRegras& aRegras) : FRegras(aRegras) {}
  ~TkrvDestinatarioLogs() = default;

  // The setters' content tests: a text of the wrong kind is refused and the field keeps its value.
  void DefinirPedido(std::string aValue, std::string_view aPathLog);
  void DefinirRetorno(std::string aValue, std::string_view aPathLog);
  // aPathLogConferencia: error-log folder of the cross-check; aPathLogSetters: that of the setters;
  // aPathLogTemplate: that of a missing template.
  std::string Gerar(std::string_view aPathLogConferencia, std::string_view aPathLogRetorno,
                    std::string_view aPathLogSetters, std::string_view aPathLogTemplate);

  const TRegras& FRegras;
  std::string fId;
  std::string fLogPedido;
  std::string fLogRetorno;
  std::string fTemplate;
  std::string fTipoEvento;  // manifestation only

private:
  void ValidarLogs(std::string_view aPathLog) const;
  std::string ObterIdPedido() const;
};

// The members both cancellation builders share; what differs is their table of rules.
class TkrvCancelamentoDestinatario : public TkrvDestinatarioLogs {
public:
  void SetIdNFe(std::string aValue) { fId = std::move(aValue); }
  void SetLogPedCanc(std::string aValue) { DefinirPedido(std::move(aValue), fPathLog); }
  void SetLogRetCanc(std::string aValue) { DefinirRetorno(std::move(aValue), fPathLog); }
  void SetPathLog(std::string aValue) { fPathLog = std::move(aValue); }
  std::string GerarXmlCancelamentoDestinatario() { return Gerar(fPathLog, fPathLog, fPathLog, fPathLog); }

protected:
  using TkrvDestinatarioLogs::TkrvDestinatarioLogs;

private:
  std::string fPathLog;
};

// Cancellation by the cancellation message (infCanc, reply retCancNFe): procCancNFe.
class TkrvNFeXmlCancelamentoDestinatario : public TkrvCancelamentoDestinatario {
public:
  TkrvNFeXmlCancelamentoDestinatario();
};

// Cancellation event 110111 (infEvento, reply retEvento): procEventoNFe.
class TkrvNFeEventoXmlCancelamentoDestinatario : public TkrvCancelamentoDestinatario {
public:
  TkrvNFeEventoXmlCancelamentoDestinatario();
};

// Recipient manifestation events (infEvento of TipoEvento, reply retEvento): procEventoNFe. TipoEvento is
// set before LogPedMan, whose test reads it.
class TkrvNFeEventoXmlManifestacaoDestinatario : public TkrvDestinatarioLogs {
public:
  TkrvNFeEventoXmlManifestacaoDestinatario();
  void SetIdNFe(std::string aValue) { fId = std::move(aValue); }
  void SetTipoEvento(std::string aValue) { fTipoEvento = std::move(aValue); }
  void SetLogPedMan(std::string aValue) { DefinirPedido(std::move(aValue), fPathLog); }
  void SetLogRetMan(std::string aValue) { DefinirRetorno(std::move(aValue), fPathLog); }
  void SetPathLog(std::string aValue) { fPathLog = std::move(aValue); }
  std::string GerarXmlManifestacaoDestinatario(std::string_view aPathLog) { return Gerar(aPathLog, "", fPathLog, ""); }

private:
  std::string fPathLog;
};

// Number-range voiding (infInut, reply retInutNFe): ProcInutNFe, the root the official schema names.
class TkrvNFeInutilizacaoDestinatario : public TkrvDestinatarioLogs {
public:
  TkrvNFeInutilizacaoDestinatario();
  void SetIdInut(std::string aValue) { fId = std::move(aValue); }
  void SetLogPedInut(std::string aValue) { DefinirPedido(std::move(aValue), ""); }
  void SetLogRetInut(std::string aValue) { DefinirRetorno(std::move(aValue), ""); }
  std::string GerarXmlInutilizacaoDestinatario(std::string_view aPathLog) { return Gerar(aPathLog, aPathLog, "", ""); }
};

// The elements of local name aNome, in document order, as the text holds them: their own spans when they
// are written without a prefix (so an authority's reply stays byte for byte), else as the parser
// serialises them. None when the text is not XML.
std::vector<std::string> ElementosComoEscritos(const std::string& aXml, std::string_view aNome);
std::string PrimeiroElementoComoEscrito(const std::string& aXml, std::string_view aNome);
// A piece placed into a distribution template: exactly one well-formed element (blanks around it dropped);
// anything else raises, so that no log can add markup to the file.
std::string PecaDeDistribuicao(const std::string& aXml);

// The text after its leading XML declaration (whatever its spelling), untouched otherwise; the whole text
// when it has none or the declaration is not closed.
std::string_view SemDeclaracaoXml(std::string_view aXml);
// The text without its leading XML declaration and without CR LF pairs; lone line feeds stay.
std::string RemoverDeclaracaoXml(std::string_view aXml);

// The distribution template aNomeTemplate: before 5.0a the file aDiretorioTemplates + aUF + "/" + name
// (EkrvTemplateNotFoundException "Arquivo de template não encontrado: %s" when missing), from 5.0a on the
// built-in one.
std::string CarregarTemplateDestinatario(const std::string& aNomeTemplate, TVersaoManual aVersaoManual,
                                         const std::string& aUF, const std::string& aDiretorioTemplates,
                                         std::string_view aPathLog);

// A distribution file written to aSalvarComo (nothing when it is empty), its folder created when missing.
void SalvarXmlDestinatario(const std::string& aSalvarComo, const std::string& aXml);

// The distribution file of a cancellation, by the cancellation event when the request log holds an evento,
// else by the cancellation message. Logs are file names or XML texts; aDiretorioLog resolves the names of
// the second reading. The result goes to aXmlDestinatario and, when aSalvarComo is not empty, to that file
// (its folder created when missing). aDiretorioXmlDestinatario is not used.
void GerarArquivoCancelamentoDestinatario(const std::string& aChaveNFe, const std::string& aLogPedido,
                                          const std::string& aLogRetorno, std::string& aXmlDestinatario,
                                          std::string_view aPathLog, TVersaoManual aVersaoManual,
                                          const std::string& aSalvarComo, const std::string& aDiretorioXmlDestinatario,
                                          const std::string& aUF, const std::string& aDiretorioTemplates,
                                          const std::string& aDiretorioLog);
// The distribution file of a voiding from its request and reply texts as they stand, in its template
// "inutxml_dest.xml" (CarregarTemplateDestinatario, the one loader of that template), nothing checked.
std::string MontarInutilizacaoDestinatario(const std::string& aPedido, const std::string& aRetorno,
                                           TVersaoManual aVersaoManual, const std::string& aUF,
                                           const std::string& aDiretorioTemplates, std::string_view aPathLog);
// The same for a voiding, aIdInut being the voiding's Id.
void GerarArquivoInutilizacaoDestinatario(const std::string& aIdInut, const std::string& aLogPedido,
                                          const std::string& aLogRetorno, std::string& aXmlDestinatario,
                                          std::string_view aPathLog, TVersaoManual aVersaoManual,
                                          const std::string& aSalvarComo, const std::string& aDiretorioXmlDestinatario,
                                          const std::string& aUF, const std::string& aDiretorioTemplates,
                                          const std::string& aDiretorioLog);

}  // namespace krv
