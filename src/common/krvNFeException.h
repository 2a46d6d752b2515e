// The system's exception family. Every failure is one of these classes; callers and the host tell the
// kind of failure by the class. Constructing one appends a line to its family's error log (the NF-e
// family to "nfe_exception.log", the events family to "nfeeventos_exception.log") in the error-log folder
// the raise site passes, or in the program folder when that is empty.
//
//   throw EkrvNFeCheckParams("Lote não informado.", DiretorioLogErro());
//   throw EkrvNFeCheckParams::CreateFmt("Chave %s inválida.", {aChave}, DiretorioLogErro());
//
// A missing error-log folder is created; when it cannot be, or the file cannot be written, the line goes
// to the program folder, and failing that to the process's error output. Writing the log never replaces
// the exception.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"

namespace krv {

inline constexpr const char* kNomeLogNFe = "nfe_exception.log";
inline constexpr const char* kNomeLogNFeEventos = "nfeeventos_exception.log";

// Root of the family; writes no error-log line of its own.
class EkrvException : public rtl::Exception {
public:
  EkrvException(std::string Msg, std::string_view aPathLog);
  static EkrvException CreateFmt(std::string_view Msg, std::initializer_list<rtl::FormatArg> Args,
                                 std::string_view aPathLog) {
    return EkrvException(rtl::Format(Msg, Args), aPathLog);
  }
  const char* ClassName() const noexcept override { return "EkrvException"; }
  // File name (no folder) of the error log this class writes to; empty for EkrvException itself.
  const std::string& NomeLog() const noexcept { return FNomeLog; }

protected:
  // A base constructor cannot see the most-derived class, so every subclass passes its name up.
  struct TClassTag {
    const char* Name;
  };
  EkrvException(TClassTag aClass, std::string aNomeLog, std::string Msg, std::string_view aPathLog);

private:
  std::string FNomeLog;
};

// Root of the NF-e family ("nfe_exception.log").
class EkrvNFeException : public EkrvException {
public:
  EkrvNFeException(std::string Msg, std::string_view aPathLog)
      : EkrvNFeException(TClassTag{"EkrvNFeException"}, std::move(Msg), aPathLog) {}
  static EkrvNFeException CreateFmt(std::string_view Msg, std::initializer_list<rtl::FormatArg> Args,
                                    std::string_view aPathLog) {
    return EkrvNFeException(rtl::Format(Msg, Args), aPathLog);
  }
  const char* ClassName() const noexcept override { return "EkrvNFeException"; }

protected:
  EkrvNFeException(TClassTag aClass, std::string Msg, std::string_view aPathLog)
      : EkrvException(aClass, kNomeLogNFe, std::move(Msg), aPathLog) {}
};

// Root of the events family ("nfeeventos_exception.log").
class EkrvNFeEventosException : public EkrvException {
public:
  EkrvNFeEventosException(std::string Msg, std::string_view aPathLog)
      : EkrvNFeEventosException(TClassTag{"EkrvNFeEventosException"}, std::move(Msg), aPathLog) {}
  static EkrvNFeEventosException CreateFmt(std::string_view Msg, std::initializer_list<rtl::FormatArg> Args,
                                           std::string_view aPathLog) {
    return EkrvNFeEventosException(rtl::Format(Msg, Args), aPathLog);
  }
  const char* ClassName() const noexcept override { return "EkrvNFeEventosException"; }

protected:
  EkrvNFeEventosException(TClassTag aClass, std::string Msg, std::string_view aPathLog)
      : EkrvException(aClass, kNomeLogNFeEventos, std::move(Msg), aPathLog) {}
};

// The rest of the family: (class, parent), parents first. Each class differs from its parent only by
// its name and writes to its root's error log.
#define KRV_EXCEPTION_CLASSES(X) \
  X(EkrvNFeConfigException, EkrvNFeException) \
  X(EkrvNFeSchemaValidationException, EkrvNFeException) \
  X(EkrvNFeReportNotFoundException, EkrvNFeException) \
  X(EkrvNFeLogException, EkrvNFeException) \
  X(EkrvNFeLogNotFoundException, EkrvNFeException) \
  X(EkrvNFeAddressException, EkrvNFeException) \
  X(EkrvNFeMaxSizeException, EkrvNFeException) \
  X(EkrvNFeEnviarNotaDestinatarioException, EkrvNFeException) \
  X(EkrvNFeCheckParams, EkrvNFeException) \
  X(EkrvNFeXmlDestinatario, EkrvNFeException) \
  X(EkrvNFeNotaCanceladaDestinatario, EkrvNFeException) \
  X(EkrvNFeEnviarNotaCanceladaDestinatario, EkrvNFeException) \
  X(EkrvNFeEnviarManifestacaoDestinatario, EkrvNFeException) \
  X(EkrvNFeVersaoManualException, EkrvNFeException) \
  X(EkrvNFeVersaoEsquemaException, EkrvNFeException) \
  X(EkrvNFEConvertDateException, EkrvNFeException) \
  X(EkrvNFEConvertHoraException, EkrvNFeException) \
  X(EkrvNFeCheckTXT, EkrvNFeException) \
  X(EkrvChaveNFeException, EkrvNFeException) \
  X(EkrvNFeIDInutilizacao, EkrvNFeException) \
  X(EkrvNFeRuleException, EkrvNFeException) \
  X(EkrvNFeModoOperacaoException, EkrvNFeException) \
  X(EkrvNFeEventosCNPJInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosCPFInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosCNPJCPFInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosIndNFeInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosIndEmiInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosUltNSUInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosFusoHorarioInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosDataHoraInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosChaveInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosJustificativaInvalidException, EkrvNFeEventosException) \
  X(EkrvNFeEventosTipoEventoException, EkrvNFeEventosException) \
  X(EkrvNFeEventosNumeroProtException, EkrvNFeEventosException) \
  X(EkrvNFeEventoDownloadNFeException, EkrvNFeEventosException) \
  X(EkrvNFeEventoDownloadLimitNotasException, EkrvNFeEventoDownloadNFeException) \
  X(EkrvNFeDFeUFInvalidaException, EkrvNFeEventosException) \
  X(EkrvNFeDFeCNPJInvalidoException, EkrvNFeEventosException) \
  X(EkrvNFeDFeChaveInvalidaException, EkrvNFeEventosException) \
  X(EkrvNFeDFeCPFInvalidoException, EkrvNFeEventosException) \
  X(EkrvNFeDFeNSUInvalidaException, EkrvNFeEventosException) \
  X(EkrvNFeDescompactarXMLException, EkrvNFeEventosException) \
  X(EkrvNFeDFeException, EkrvNFeEventosException) \
  X(EkrvEventosException, EkrvNFeEventosException) \
  X(EkrvEventoCheckParams, EkrvNFeEventosException) \
  X(EkrvEventoFileNotFoundException, EkrvNFeEventosException) \
  X(EkrvEventoXmlDestinatario, EkrvNFeEventosException) \
  X(EkrvEventoMaxSizeException, EkrvNFeEventosException) \
  X(EkrvEventoInvalidSigner, EkrvNFeEventosException) \
  X(EkrvEventosAddressException, EkrvNFeEventosException) \
  X(EkrvEventoLogNotFoundException, EkrvNFeEventosException) \
  X(EkrvEventoRetException, EkrvNFeEventosException) \
  X(EkrvCCeReportException, EkrvNFeEventosException) \
  X(EkrvNFeDirNotFoundException, EkrvNFeException) \
  X(EkrvNFeDataSetException, EkrvNFeException) \
  X(EkrvDataSetException, EkrvNFeDataSetException) \
  X(EkrvDataSetLoadTemplateException, EkrvNFeDataSetException) \
  X(EkrvDataSetFileNotFoundException, EkrvNFeDataSetException) \
  X(EkrvNfeDataSetConfigException, EkrvNFeDataSetException) \
  X(EkrvDataSetFieldNotFoundException, EkrvNFeDataSetException) \
  X(EkrvNFeConvTX2, EkrvNFeDataSetException) \
  X(EkrvNFeDPecException, EkrvNFeException) \
  X(EkrvNFeGerarIdCCeException, EkrvNFeException) \
  X(EkrvNFeExportarPreverDanfeException, EkrvNFeException) \
  X(EkrvSoapException, EkrvNFeException) \
  X(EkrvFileNotFoundException, EkrvNFeException) \
  X(EkrvCheckParams, EkrvNFeException) \
  X(EkrvTemplateNotFoundException, EkrvNFeException) \
  X(EkrvLogException, EkrvNFeException) \
  X(EkrvSchemaValidationException, EkrvNFeException) \
  X(EkrvCertStoreException, EkrvNFeException) \
  X(EkrvSignatureException, EkrvNFeException) \
  X(EkrvConfigINIException, EkrvNFeException) \
  X(EkrvNFeDeprecatedException, EkrvNFeException) \
  X(EkrvNFeAutoUpdaterException, EkrvNFeException) \
  X(EkrvNFeReportException, EkrvNFeException)

#define KRV_DECLARE_EXCEPTION(Name, Parent)                                                            \
  class Name : public Parent {                                                                         \
  public:                                                                                              \
    Name(std::string Msg, std::string_view aPathLog) : Parent(TClassTag{#Name}, std::move(Msg), aPathLog) {} \
    static Name CreateFmt(std::string_view Msg, std::initializer_list<rtl::FormatArg> Args,            \
                          std::string_view aPathLog) {                                                 \
      return Name(rtl::Format(Msg, Args), aPathLog);                                                   \
    }                                                                                                  \
    const char* ClassName() const noexcept override { return #Name; }                                  \
                                                                                                       \
  protected:                                                                                           \
    Name(TClassTag aClass, std::string Msg, std::string_view aPathLog)                                 \
        : Parent(aClass, std::move(Msg), aPathLog) {}                                                  \
  };

KRV_EXCEPTION_CLASSES(KRV_DECLARE_EXCEPTION)
#undef KRV_DECLARE_EXCEPTION

// The error-log line, without its line end: "[dd/mm/yyyy hh:nn:ss:zzz] <thread id> - <class> : <message>".
// Line breaks inside the message become blanks so that one failure is one line.
std::string ErrorLogLine(std::string_view aClassName, std::string_view aMsg);

// Appends ErrorLogLine and CR LF to aNomeLog in the folder aPathLog (the program folder when empty), with
// the fallbacks above. Never throws.
void AppendErrorLog(std::string_view aPathLog, std::string_view aNomeLog, std::string_view aClassName,
                    std::string_view aMsg) noexcept;

// The clock the error-log lines are stamped with (local time); tests fix it. An empty function
// restores the system clock.
void SetErrorLogClock(std::function<rtl::TDateTime()> aClock);

}  // namespace krv
