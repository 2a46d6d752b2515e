// Base of the web-service classes, one per version of the authority's integration manual. The engine
// owns exactly one, made for its VersaoManual; the object itself owns nothing: the configuration record,
// the service object and the utility object are the engine's and outlive it.
//
// Every service operation runs the same four steps (address from the servers INI, envelope template
// filled with the content, PostSOAP, reply); what differs between versions is data: each version class
// declares its services in a table (TServicoWS rows) and inherits the rows it does not declare from its
// parent. An operation whose service no class of the chain declares fails with "Abstract Error".
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/krvNFeOperacao.h"
#include "common/krvNFeType.h"

namespace krv {

class TkrvTarnX;
class TkrvTarnUtils;

// One service of a manual version. An action starting with "/" follows the NF-e namespace.
struct TServicoWS {
  TServicoNFe Servico;
  const char* Chave;      // key of the servers INI
  const char* Envelope;   // envelope template
  const char* Acao;       // SOAP action
  bool CodigoLocal;       // the envelope takes the state code before the content
  bool ExtrairRetorno;    // the reply is reduced to the element that ExtrairRetorno finds
};

// Where ExtrairRetorno looks for the answer in a reply: the first element of a local name (in any
// namespace, at any depth), or else what a query finds.
struct TRetornoWS {
  const char* NomeLocal = nullptr;
  const char* XPath = nullptr;  // soap: bound to the reply's root namespace
};

class TkrvNFEInterface {
 public:
  TkrvNFEInterface(TNFeData& aNFEData, TkrvTarnX* aTarn, TkrvTarnUtils* aUtils)
      : FNFEData(aNFEData), FTarn(aTarn), FUtils(aUtils) {}
  virtual ~TkrvNFEInterface() = default;
  TkrvNFEInterface(const TkrvNFEInterface&) = delete;
  TkrvNFEInterface& operator=(const TkrvNFEInterface&) = delete;

  // Error-log folder handed to every exception raised here; the engine sets it after creating the object.
  const std::string& DiretorioLogErro() const { return FDiretorioLogErro; }
  void SetDiretorioLogErro(const std::string& aValue) { FDiretorioLogErro = aValue; }

  // Stored for the caller; this class never fires it.
  void SetOnGetValidCertificate(TOnGetValidCertificateNFe aEvent) { FOnGetValidCertificate = std::move(aEvent); }

  // ---- Request messages -------------------------------------------------------------------------------
  // Values from the caller are escaped as XML values; the signed documents are inserted whole.

  virtual std::string GetPedido_Status();
  virtual std::string GetPedido_CancelarNF(const std::string& aCancelamentoAssinado);
  virtual std::string GetPedido_ConsultarNF(const std::string& aNotaID);
  virtual std::string GetPedido_ConsultaRecibo(const std::string& aNumRecibo);
  virtual std::string GetPedido_InutilizarNF(const std::string& aInutilizacaoAssinado);
  // aXmlDocumento: the document element of the query (<CNPJ>, <CPF> or <IE>), inserted whole.
  virtual std::string GetPedido_ConsultaCadastro(const std::string& aUF, const std::string& aXmlDocumento);
  virtual std::string GetPedido_ConsultaGTIN(const std::string& aGTIN);

  // ---- Service operations: the authority's reply text -------------------------------------------------

  // The access key; the versions that compute it override this.
  virtual std::string CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF,
                                      const std::string& aCNPJCPF, const std::string& aModelo,
                                      const std::string& aSerie, const std::string& aNRNota,
                                      const std::string& aCodSistema, const std::string& aTpEmis);
  virtual std::string StatusDoServico();
  virtual std::string CancelarNF(const std::string& aCancelamentoAssinado);
  virtual std::string ConsultarNF(const std::string& aNotaID);
  virtual std::string InutilizarNF(const std::string& aInutilizacaoAssinada);
  // aNumLote is not read: the batch header was built by the engine.
  virtual std::string EnviarNF(const std::string& aNumLote, const std::string& aLoteNotas, bool aCompactado);
  virtual std::string EnviarNFSincrono(const std::string& aNumLote, const std::string& aLoteNota, bool aCompactado);
  virtual std::string ConsultarRecibo(const std::string& aNumRecibo);
  virtual std::string ConsultarCadastro(const std::string& aUF, const std::string& aXmlDocumento);
  virtual std::string ConsultarGTIN(const std::string& aGTIN);

  // Posts a request already built (by the GetPedido_ builder of the service, or the batch message) to
  // the service aServico and returns the reply: the operations above build and post in one call, the
  // engine builds, checks and logs the request first and posts it here. The service's row decides the
  // content: the status and GTIN messages go as they are, the others escaped; with aCompactado a
  // version that has the compressed batch service sends the escaped batch compressed there.
  std::string PostarPedido(TServicoNFe aServico, const std::string& aPedido, bool aCompactado = false);

  // ---- Shared helpers ----------------------------------------------------------------------------------

  // The address of a service in the servers INI section of the operation mode; with aValidar an empty
  // one fails with EkrvNFeAddressException.
  std::string GetWSAddress(const std::string& aWSName, bool aValidar);
  virtual std::string GetDiretorioTemplatesUF();
  // A request or envelope template: a file of the state's template folder for the manual versions
  // before 5.0a (accents removed), the built-in text from 5.0a on.
  std::string CarregarTemplatePedido(const std::string& aNome);
  // Without its first plain XML declaration and without any CR LF.
  static std::string LimparXml(const std::string& aTexto);
  std::string EscaparXml(const std::string& aTexto);

  // The service row of this class (or of the nearest parent that declares it); null when none does.
  virtual const TServicoWS* Servico(TServicoNFe aServico) const;

 protected:
  // The element of the reply that the first row of the class's list finds; the whole reply when none
  // does or the reply cannot be read.
  virtual std::string ExtrairRetorno(const std::string& aResposta);
  // Rows tried in order by ExtrairRetorno; empty for versions that return the reply as it came.
  virtual std::span<const TRetornoWS> Retornos() const { return {}; }
  // The compressed content of a batch sent to a compressed service.
  virtual std::string CompactarLote(const std::string& aLoteEscapado);

  // The row that takes a request of aServico: the layout 3.10 registration row while the record is set
  // to 5.0a, the compressed batch row when asked for and declared; null when the class declares none.
  const TServicoWS* ServicoDoPedido(TServicoNFe aServico, bool aCompactado) const;
  // Where a request goes: its row, address and envelope, found before the request is built.
  struct TDestinoPedido {
    const TServicoWS& Servico;
    std::string Endereco, Modelo;
  };
  TDestinoPedido DestinoDoPedido(TServicoNFe aServico, bool aCompactado);
  // The four steps of a service: address, envelope, the content from aPedido once both are at hand,
  // post and reply.
  std::string Postar(TServicoNFe aServico, const std::function<std::string()>& aPedido, bool aCompactado = false);
  // The content of a request built, posted and its reply.
  std::string Postar(const TDestinoPedido& aDestino, const std::string& aPedido);
  // The row of aServico in aTabela; null when the table has none.
  static const TServicoWS* ProcurarServico(std::span<const TServicoWS> aTabela, TServicoNFe aServico);
  // The key builder shared by the versions that compute it.
  std::string MontarChave(const std::string& aDtEmissao, const std::string& aUF, const std::string& aCNPJCPF,
                          const std::string& aModelo, const std::string& aSerie, const std::string& aNRNota,
                          const std::string& aCodSistema, const std::string& aTpEmis);

  TNFeData& FNFEData;
  TOnGetValidCertificateNFe FOnGetValidCertificate;
  std::string FDiretorioLogErro;
  TkrvTarnX* FTarn;
  TkrvTarnUtils* FUtils;
};

}  // namespace krv
