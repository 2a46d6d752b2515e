// The recipient distribution file of an NF-e: the nfeProc that joins the signed NFe, taken from the batch
// send log, with the authority's protocol (infProt), taken from the receipt query log or from the
// query-by-key log, saved in the recipient folder as key + "-nfe.xml" (authorised) or key + "-den.xml"
// (denied use).
//
// The send log of a receipt or of a key is found through the link file the engine leaves in the
// recipient folder at send time: named by the 15-digit receipt number or the 44-digit key, holding the
// line "env-lot=<send-log file name>". A link file is removed once its files are built; it stays when a
// file could not be built, so that the build can be run again.
//
// Each call reads and parses the send log and the receipt log once, whatever the number of NF-e: the
// NF-e are found by their infNFe Id, the protocols by their chNFe.
//
// The files of a call are written together and durable before it returns; only then are the
// link files that served removed, so that a power cut never leaves a link gone and its file lost.
//
// A protocol is joined to an NF-e only when it names that key and certifies that signature (its digVal
// equals the signature's DigestValue). Otherwise, or when the protocol neither authorises nor denies the
// NF-e, no distribution file is written: the reason is saved as "Erro-" + key in the recipient folder
// and raised as EkrvNFeXmlDestinatario. A file built later removes that reason.
//
//   TkrvNFeXmlDestinatario dest;
//   dest.SetTemplate(templateEnvioXmlDest);
//   dest.SetDiretorioXmlDestinatario(pastaDestinatario);
//   dest.SetDiretorioLog(pastaLog);
//   dest.SetLogConsRec(pastaLog + logProRec);
//   dest.GerarXmlDestinatario(nRec, diretorioLogErro);
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"
#include "rtl/TextFile.h"

namespace krv {

// The template of the nfeProc skeleton.
inline constexpr const char* kTemplateDestinatarioNFe = "envioxml_dest.xml";

class TkrvNFeXMLLogs;
struct TkrvNFeAssinada;
class TkrvLeituraEnvio;

class TkrvNFeXmlDestinatario {
public:
  TkrvNFeXmlDestinatario();
  ~TkrvNFeXmlDestinatario();
  TkrvNFeXmlDestinatario(const TkrvNFeXmlDestinatario&) = delete;
  TkrvNFeXmlDestinatario& operator=(const TkrvNFeXmlDestinatario&) = delete;

  // Logs are file names (looked up in DiretorioLog unless absolute) or the XML text itself.
  void SetLogConsChave(std::string aValue) { fLogConsChave = std::move(aValue); }  // query by key
  void SetLogConsRec(std::string aValue) { fLogConsRec = std::move(aValue); }      // receipt query; wins
  void SetLogEnvio(std::string aValue) { fLogEnvio = std::move(aValue); }          // batch send
  void SetSalvarComo(std::string aValue) { fSalvarComo = std::move(aValue); }      // full file name
  void SetSalvarLogsEmDisco(bool aValue) { FSalvarLogsEmDisco = aValue; }          // write files (default on)
  void SetDiretorioLog(std::string aValue) { fDiretorioLog = std::move(aValue); }
  void SetDiretorioXmlDestinatario(std::string aValue) { fDiretorioXmlDestinatario = std::move(aValue); }
  void SetChaveNFe(std::string aValue) { fChaveNFe = std::move(aValue); }
  // Fired with the file name after each distribution file is saved.
  void SetOnXmlDestinatario(TOnXmlDestinatarioEvent aValue) { fOnXmlDestinatario = std::move(aValue); }
  // Send logs read ahead (not owned; may be null): a log read ahead is taken from there instead of being
  // read again.
  void SetLeituraEnvio(TkrvLeituraEnvio* aValue) { fLeituraEnvio = aValue; }
  // The nfeProc skeleton (kTemplateDestinatarioNFe): "%s" for the NFe, then "%s" for the infProt.
  const std::string& Template() const { return fTemplate; }
  void SetTemplate(std::string aValue) { fTemplate = std::move(aValue); }

  // Builds and saves the files of a receipt (15 digits: every authorised and denied NF-e of the receipt
  // log LogConsRec) or of one key (44 digits, with its protocol from LogConsChave), from the send log of
  // its link file; without a link file nothing is built. Returns an empty text. Any other number raises
  // EkrvNFeXmlDestinatario "O Número informado: %s não se refere nem a um Recibo e nem a uma Chave de
  // NFe". When some NF-e of a receipt fail, the others are still built and the failure is raised at the
  // end (its own exception for one, one EkrvNFeXmlDestinatario naming each key for several).
  std::string GerarXmlDestinatario(const std::string& aNumDoc, std::string_view aPathLog);
  // Builds the file of ChaveNFe from LogEnvio and the protocol log, saves it to SalvarComo when
  // SalvarLogsEmDisco is on, and returns it.
  std::string GerarXmlDestinatario();

private:
  struct TChamada;

  std::string Gerar();
  // The file of ChaveNFe, built; when it cannot be, an "Erro-" file says why and the reason is raised.
  std::string Montado();
  // After the file of ChaveNFe was saved as aArquivo: OnXmlDestinatario, its link file to be removed with
  // the call, and the reason of an earlier failure gone.
  void Salvo(const std::string& aArquivo);
  std::string Montar(std::string& aMotivoFalha);
  const TkrvNFeAssinada* NFeAssinada();
  std::string ProtocoloRecibo();
  std::string ProtocoloConsulta();
  void PorRecibo(const std::string& aRecibo);
  void PorChave(const std::string& aChave);
  void ConferirChave(const std::string& aChave) const;
  std::string PastaDestinatario() const;
  std::string LogDoVinculo(const std::string& aArquivoVinculo) const;
  // Writes the files together; returns the failure of each, in their order, or null where it was written.
  std::vector<std::exception_ptr> Salvar(std::vector<rtl::TFileText> aArquivos);
  void Salvar(const std::string& aNome, const std::string& aTexto);
  void Concluir();
  void ConcluirApesarDaFalha();

  std::unique_ptr<TkrvNFeXMLLogs> fXmlLog;
  std::string fLogConsRec;
  std::string fLogEnvio;
  std::string fSalvarComo;
  std::string fLogConsChave;
  std::string fDiretorioXmlDestinatario;
  std::string fDiretorioLog;
  std::string fChaveNFe;
  std::string fTemplate;
  TOnXmlDestinatarioEvent fOnXmlDestinatario;
  bool FSalvarLogsEmDisco = true;
  TkrvLeituraEnvio* fLeituraEnvio = nullptr;
  std::string fPathLog;  // error-log folder of the call under way
  // The call under way: its send and receipt logs, each read and parsed once for all its keys, and the
  // files it wrote.
  std::unique_ptr<TChamada> fLogs;
};

}  // namespace krv
