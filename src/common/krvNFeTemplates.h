// Built-in message templates of the manual versions 5.0a (NF-e layout 3.10) and 6.0 (layout 4.00).
//
// A template is text in Format syntax: fixed XML with "%s" (once "%d") placeholders that the caller fills
// in the documented order; nothing is escaped here. Callers ask for a template by the file name that the
// older manual versions read from the template folder, so both kinds are reached the same way.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/krvNFeType.h"

namespace krv {

// The templates of one state: one method per template. The states' classes below serve the common
// templates; only the national environment overrides some.
class TkrvNFeTemplateVersaoUF {
public:
  TkrvNFeTemplateVersaoUF() = default;
  virtual ~TkrvNFeTemplateVersaoUF() = default;
  TkrvNFeTemplateVersaoUF(const TkrvNFeTemplateVersaoUF&) = delete;
  TkrvNFeTemplateVersaoUF& operator=(const TkrvNFeTemplateVersaoUF&) = delete;

  virtual std::string getAssinarInutilizacao_Xml() const;
  virtual std::string getAssinarNota_Xml() const;
  virtual std::string getAssinarEvento_Xml() const;
  virtual std::string getCabecConsultaCadastro_Xml() const;
  virtual std::string getCabecConsultaNF_Xml() const;
  virtual std::string getCabecEnviarNota_Xml() const;
  virtual std::string getCancXmlDest_Xml() const;
  virtual std::string getConsultaDest_Soap() const;
  virtual std::string getConsultaDFe_Soap() const;
  virtual std::string getConsultaDistribuicaoDFe_Xml() const;
  virtual std::string getConsultaNFDestinadas_Xml() const;
  virtual std::string getEnvio_Soap() const;
  virtual std::string getEnvioXmlDest_Xml() const;
  virtual std::string getEventoCancelar_Xml() const;
  virtual std::string getEventoCancelarPedidoProrrogacao_Xml() const;
  virtual std::string getEventoCCe_Xml() const;
  virtual std::string getEventoDownloadNFe_Soap() const;
  virtual std::string getEventoDownloadNFe_Xml() const;
  virtual std::string getEventoEnvio_Xml() const;
  // aTagDocumento: "CNPJ" or "CPF", the element that holds the recipient's document.
  virtual std::string getEventoManifestacaoDestinatario_Xml(std::string_view aTagDocumento) const;
  virtual std::string getEventoPedidoProrrogacao_Xml() const;
  virtual std::string getEventoEPEC_Xml() const;
  virtual std::string getEventoXmlDest_Xml() const;
  virtual std::string getInfInutInutilizarNF_Xml() const;
  virtual std::string getInutXmlDest_Xml() const;
  virtual std::string getManXmlEventoDest_Xml() const;
  virtual std::string getPedidoConsultaCadastro_Soap() const;
  virtual std::string getPedidoConsultaCadastro_Xml() const;
  virtual std::string getPedidoConsultaNF_Soap() const;
  virtual std::string getPedidoConsultaNF_Xml() const;
  virtual std::string getPedidoConsultaRecibo_Soap() const;
  virtual std::string getPedidoConsultaRecibo_Xml() const;
  virtual std::string getPedidoEnviarNFe_Soap() const;
  virtual std::string getPedidoEnviarNFeZip_Soap() const;
  virtual std::string getPedidoEnviarNota_Xml() const;
  virtual std::string getPedidoInutilizarNF_Soap() const;
  virtual std::string getPedidoInutilizarNF_Xml() const;
  virtual std::string getPedidoStatus_Soap() const;
  virtual std::string getPedidoStatus_Xml() const;
  virtual std::string getRespostaEventoDownloadNFe_Xml() const;
  virtual std::string getSignatureInfo_Xml() const;
  virtual std::string getEventoEnvioAtorInteressado_Xml() const;
  virtual std::string getEventoEnvioComprovanteEntrega_Xml() const;
  virtual std::string getEventoCancelaComprovanteEntrega_Xml() const;
  virtual std::string getConsultaGTIN_Xml() const;
  virtual std::string getConsultaGTIN_Soap() const;
  virtual std::string getEventoInsucessoEntrega_Xml() const;
  virtual std::string getEventoCancelaInsucessoEntrega_Xml() const;
  virtual std::string getEventoImobilizacaoItem_Xml() const;
  virtual std::string getEventoEfetivoPagamento_Xml() const;
  virtual std::string getEventoConsumoPessoal_Xml() const;
  virtual std::string getEventoCancelamentoDeEvento_Xml() const;
  virtual std::string getEventoApropriacaoCreditoPresumido_Xml() const;
  virtual std::string getEventoPerecimentoTransporte_Xml() const;
  virtual std::string getEventoAceiteDebito_Xml() const;
  virtual std::string getEventoFornecimentoNaoRealizado_Xml() const;
  virtual std::string getEventoApropriacaoCreditoCombustivel_Xml() const;
  virtual std::string getEventoAtualizacaoDataEntrega_Xml() const;

  std::string getEventoApropriacaoCredito_Xml() const;
  std::string getEventoInformePerecimentoPerca_Xml() const;
  std::string getEventoConciliacaoFinanceira_Xml() const;
  std::string getEventoCancelaConciliacaoFinanceira_Xml() const;
  std::string getEventoManifestacaoTransfIBS_Xml() const;
  std::string getEventoManifestacaoTransfCBS_Xml() const;

  void VersaoManual(TVersaoManual aVersaoManual) { FVersaoManual = aVersaoManual; }
  // The record is read, never changed, and not owned; nil is allowed.
  void NFeData(const TNFeData* aNFeData) { FNFeData = aNFeData; }

  // "versao" of the NF-e messages: "3.10" for layout 3.10, "4.00" for every other version.
  std::string GetVersaoLayout() const;
  // The issuer document of the messages that carry one: "<CNPJ>%s</CNPJ>" for layout 3.10; "%s" otherwise,
  // the caller then passing the whole CNPJ or CPF element.
  std::string GetTagCNPJ() const;
  // The layout 4.00 envelope of the registration query, chosen per state by the servers file.
  std::string getPedidoConsultaCadastro4_Soap() const;

protected:
  bool Layout310() const { return FVersaoManual == vm50a; }

  TVersaoManual FVersaoManual = vm60;
  const TNFeData* FNFeData = nullptr;
};

// The national environment serves its own envelopes for the recipient queries.
class TkrvNFeTemplateVersaoUF_AN : public TkrvNFeTemplateVersaoUF {
public:
  std::string getConsultaDest_Soap() const override;
  std::string getEventoDownloadNFe_Soap() const override;
};

// Every state in the order the factory compares them. PLAIN names a state that serves the common
// templates, OWN one that has a class of its own above.
// clang-format off
#define KRV_NFE_TEMPLATE_UFS(PLAIN, OWN)                                                              \
  PLAIN(AC) PLAIN(AL) PLAIN(AM) OWN(AN)   PLAIN(AP) PLAIN(BA) PLAIN(CE) PLAIN(DF) PLAIN(ES) PLAIN(GO) \
  PLAIN(MA) PLAIN(MG) PLAIN(MS) PLAIN(MT) PLAIN(PA) PLAIN(PB) PLAIN(PE) PLAIN(PI) PLAIN(PR) PLAIN(RJ) \
  PLAIN(RN) PLAIN(RO) PLAIN(RR) PLAIN(RS) PLAIN(SC) PLAIN(SE) PLAIN(SP) PLAIN(TO)
// clang-format on

#define KRV_NFE_TEMPLATE_UF_PLAIN(uf) \
  class TkrvNFeTemplateVersaoUF_##uf final : public TkrvNFeTemplateVersaoUF {};
#define KRV_NFE_TEMPLATE_UF_OWN(uf)
KRV_NFE_TEMPLATE_UFS(KRV_NFE_TEMPLATE_UF_PLAIN, KRV_NFE_TEMPLATE_UF_OWN)
#undef KRV_NFE_TEMPLATE_UF_PLAIN
#undef KRV_NFE_TEMPLATE_UF_OWN

class TkrvNFeTemplates {
public:
  // The template named aNomeTemplate (a file name without folder, any case) of the state aUF (exact
  // abbreviation; any other text gives the common templates). An unknown name gives an empty text.
  // aNFeData may be nil. Raises nothing of its own.
  static std::string LoadTemplate(TVersaoManual aVersaoManual, std::string_view aUF, std::string_view aNomeTemplate,
                                  const TNFeData* aNFeData);

  // The template names served, lower case, in the order they are compared.
  static std::span<const std::string_view> NomesTemplates();

  // The template object of a state abbreviation (exact case), or the common one.
  static std::unique_ptr<TkrvNFeTemplateVersaoUF> CriarTemplateVersaoUF(std::string_view aUF);
};

}  // namespace krv
