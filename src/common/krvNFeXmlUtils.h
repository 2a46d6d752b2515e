// Finding NF-e documents, protocols and keys inside batches, authority replies and the request and reply
// logs the engine writes. Both classes are stateless; their operations are class operations (an object
// may be created too, and calls the same operations).
//
// XPath queries run through TkrvTarnUtils with the prefix kvo bound to the NF-e namespace; each call
// uses a utility object of its own. Failures of the XML layer (text that is not well-formed, files that
// cannot be read) reach the caller unchanged unless an operation says otherwise.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace krv {

// Queries on an NF-e batch or document.
class TkrvNFeXmlUtils {
public:
  // The Id of the first infNFe: whole with aLiteralNFE, else without its "NFe" prefix (the 44-digit
  // key). Empty when there is none.
  static std::string getIDNotaXPath(const std::string& aXmlNota, bool aLiteralNFE);
  // The attribute aAttribute of the first element whose local name is aTag, in any namespace; empty when
  // absent. A query that fails raises EkrvNFeException. Both names must be XML names (letters, digits,
  // "_", "-", ".", ":"); any other text raises EkrvNFeException before a query is made.
  static std::string GetXMLAttribute(const std::string& aXml, const std::string& aTag,
                                     const std::string& aAttribute, std::string_view aPathLog);
  // True when an infEvento of the text has chNFe aChaveNFe and tpEvento 110111 (cancellation).
  static bool NFeIsCancelado(std::string_view aChaveNFe, std::string_view aXML);
  // The Index-th (from 0) NF-e of a batch by text search: from its "<infNFe" start tag to the end of the
  // next "</protNFe>" (bolAprovada) or "</infNFe>". Empty when there are fewer or the end is missing.
  static std::string GetNota(int Index, std::string_view aLote, bool bolAprovada);
  // Every NF-e of a batch as GetNota gives them, in order, from one pass over the text (an entry is
  // empty where GetNota's would be).
  static std::vector<std::string> GetNotas(std::string_view aLote, bool bolAprovada);
  // The XML of the Index-th (from 0) nfeProc (bolAprovada) or infNFe element, in any namespace; empty
  // when there are fewer.
  static std::string getNotaXPath(int Index, const std::string& aLote, bool bolAprovada);
  // Number of infNFe start tags in the text (infNFeSupl is another element and is not counted).
  static int GetNumNotas(std::string_view aLote);
  // Number of elements whose local name is infNFe.
  static int GetNumNotasXPath(const std::string& aLote);
};

// A signed NF-e of a send log: its key (the infNFe Id without "NFe") and its NFe element; and, where it was
// read ahead, the DigestValue of its signature (DigestValueAssinado of Xml).
struct TkrvNFeAssinada {
  std::string Chave;
  std::string Xml;
  std::optional<std::string> DigestValue;
};

// A protocol of a receipt log: the chNFe and cStat of an infProt of a protNFe, and that infProt (it
// carries the NF-e namespace declaration).
struct TkrvProtocoloRecibo {
  std::string Chave;
  std::string CStat;
  std::string InfProt;
};

// Queries on log files or log texts. aLogDir is the log folder; aPathLog the error-log folder handed to
// the exceptions.
class TkrvNFeXMLLogs {
public:
  // The log text, without byte-order mark. A plain name is looked up by its file-name part in aLogDir
  // (and loaded when that file exists; otherwise aLog itself is the text). An absolute name, or one with
  // a drive or network form, must exist: EkrvNFeLogNotFoundException "Arquivo de Log %s não existe.",
  // whose error-log line goes to aPathLog (to the program folder when it is empty or not given).
  static std::string LoadLog(const std::string& aLog, const std::string& aLogDir);
  static std::string LoadLog(const std::string& aLog, const std::string& aLogDir, std::string_view aPathLog);
  // The file LoadLog reads for aLog (resolved as it finds it); empty when there is none, that is when aLog
  // is the text itself or names a file that does not exist.
  static std::string ArquivoDoLog(const std::string& aLog, const std::string& aLogDir);
  // The text of a log file as LoadLog gives it. Failures of the file layer pass unchanged.
  static std::string LerArquivoDeLog(const std::string& aArquivo);
  // Every signed NFe element of a batch send log with its key, in document order, from one parse of the
  // log. The failures of AchaNFeAssinadaLogEnvio for an empty log and a log that cannot be queried.
  static std::vector<TkrvNFeAssinada> NFeAssinadasLogEnvio(const std::string& aLogEnvLote, const std::string& aLogDir,
                                                          std::string_view aPathLog);
  // The same of a log's text; failures of the XML layer pass unchanged, and it raises none of its own.
  static std::vector<TkrvNFeAssinada> NFeAssinadasDoTexto(const std::string& aLog);
  // Every infProt of a protNFe of a receipt log, in document order, from one parse of the log. Failures
  // of the XML layer pass unchanged.
  static std::vector<TkrvProtocoloRecibo> ProtocolosLogRecibo(const std::string& aLogConsRecibo,
                                                             const std::string& aLogDir, std::string_view aPathLog);
  // The signed NFe element of the key in a batch send log (the one whose infNFe Id is "NFe" + key);
  // empty when the log holds none. A key that starts with "N" raises rtl::Exception; an empty log
  // EkrvNFeCheckParams "Arquivo de Log Vazio"; a log that cannot be queried EkrvNFeCheckParams "Arquivo
  // Log não contém Chave de NFe ou é inválido.".
  static std::string AchaNFeAssinadaLogEnvio(const std::string& aIdNFe, const std::string& aLogEnvLote,
                                             const std::string& aLogDir, std::string_view aPathLog);
  // The infProt of the key in a receipt query log (it carries the NF-e namespace declaration); empty
  // when there is none. A key that starts with "N" raises EkrvChaveNFeException.
  static std::string AchaInfProtLogConsRec(const std::string& aIdNFe, const std::string& aLogConsRecibo,
                                           const std::string& aLogDir, std::string_view aPathLog);
  // The first infProt of a query-by-key (or synchronous send) log, whatever its key; without one, the
  // retEnviNFe when its cStat denies the use (110, 301, 302); otherwise empty. A key that starts with "N"
  // raises rtl::Exception.
  static std::string AchaInfProtLogConsNF(const std::string& aIdNFe, const std::string& aLogConsNF,
                                          const std::string& aLogDir);
  static std::string AchaInfProtLogConsNF(const std::string& aIdNFe, const std::string& aLogConsNF,
                                          const std::string& aLogDir, std::string_view aPathLog);
  // Appends (without clearing) the chNFe of every protocol of the receipt log whose cStat is cStat.
  // cStat <= 0 and a missing list raise EkrvNFeCheckParams.
  static void ListaChavesLogRecibo(const std::string& aLogConsRecibo, int cStat, rtl::TStringList* aListOut,
                                   const std::string& aLogDir, std::string_view aPathLog);
  // The same over protocols already read (ProtocolosLogRecibo).
  static void ListaChavesLogRecibo(const std::vector<TkrvProtocoloRecibo>& aProtocolos, int cStat,
                                   rtl::TStringList* aListOut, std::string_view aPathLog);
  // Appends the key of every infNFe of the send log. A missing list raises EkrvNFeCheckParams.
  static void ListaChavesLogEnv(const std::string& aLogEnv, rtl::TStringList* aListOut, const std::string& aLogDir,
                                std::string_view aPathLog);

  // Link files: in the recipient folder, named by a 15-digit receipt or a 44-digit key, without
  // extension, holding "env-lot=<send-log file name>".
  // The send-log file name of one link file (the file-name part of its "env-lot" value).
  static std::string LogDoVinculo(const std::string& aArquivoVinculo);
  // The send-log file names that the link files of the folder aPasta name, without regard to case; none
  // for a folder that cannot be read.
  using TLogsVinculados = std::unordered_set<std::string, rtl::TNoCaseHash, rtl::TNoCaseEqual>;
  static TLogsVinculados LogsVinculados(const std::string& aPasta);
  // Whether a send may take the log name aNome of the folder aPastaLog now: no link names it (aVinculados,
  // from LogsVinculados) and no send under way holds it. Asked under the folder's lock.
  static bool LogLivre(const std::string& aPastaLog, const TLogsVinculados& aVinculados, const std::string& aNome);
};

// The log names of one send, chosen and held while the send runs, so that no other send of this or
// another engine or process sharing the log folder takes them meanwhile, nor one that a link of the
// recipient folder still names (a batch waiting for its files). The names are those of aTipos for the Id
// aId, or, when one of them is taken, for aId + "_2", "_3", ...; the first Id whose names are all free wins.
// They are chosen under the log folder's lock (made when missing); without logs written (aSalvar off)
// nothing is chosen and aId stands. Dropping the object frees the names.
class TkrvLogsDoEnvio {
public:
  TkrvLogsDoEnvio(const std::string& aPastaLog, const std::string& aPastaDestinatario, std::string aId,
                  std::vector<std::string> aTipos, bool aSalvar);
  ~TkrvLogsDoEnvio();
  TkrvLogsDoEnvio(const TkrvLogsDoEnvio&) = delete;
  TkrvLogsDoEnvio& operator=(const TkrvLogsDoEnvio&) = delete;

  const std::string& Id() const { return FId; }
  // The log name of aTipo (one of aTipos) for the chosen Id.
  std::string Nome(const std::string& aTipo) const;

private:
  std::string FId;
  std::vector<std::unique_ptr<rtl::THeldName>> FNomes;
};

}  // namespace krv
