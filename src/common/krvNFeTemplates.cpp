// The template factory: state classes, the dispatch by file name, and the SOAP envelopes.
#include "common/krvNFeTemplates.h"

#include <array>
#include <functional>

#include "common/krvNFeUtils.h"
#include "rtl/IniFile.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// ---- SOAP envelopes ----

constexpr std::string_view kDeclSoap = R"(<?xml version="1.0" encoding="utf-8"?>)";
// Ends in a slash, so a service name is simply appended: NFeAutorizacao4 gives the NF-e namespace
// followed by /wsdl/NFeAutorizacao4.
const std::string kServico = std::string(kNamespaceNFe) + "/wsdl/";

// The parts are views and own nothing. Temporaries such as the result of Servico() last until the
// end of the full expression, so they may stand inside the braces of the call, but a list kept in
// a variable would outlive them.
std::string Concat(std::initializer_list<std::string_view> aPartes) { return JuntarTextos("", aPartes); }

std::string Servico(std::string_view servico) { return Concat({kServico, servico}); }

// Root of Forms A and E: the schema-instance, schema and SOAP 1.2 namespaces under the given prefix.
std::string RaizSoap12(std::string_view prefixo) {
  // The prefix is used twice, on the element and in the xmlns that binds it, and both must agree
  // or the prefix is undeclared. SOAP-ENV gives <SOAP-ENV:Envelope with xmlns:SOAP-ENV. The
  // element is left open: the caller closes it with the same prefix.
  return Concat({"<", prefixo,
                 R"(:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                 R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:)",
                 prefixo, "=\"", kNamespaceSoap12, "\">"});
}

std::string CabecMsg(std::string_view servico, std::string_view versaoDados) {
  // The %s for cUF comes before the one for the message in the finished envelope, so the state
  // code has to be filled in first. The data version is written here as text and takes no
  // placeholder.
  return Concat({"<nfeCabecMsg xmlns=\"", Servico(servico), "\"><cUF>%s</cUF><versaoDados>", versaoDados,
                 "</versaoDados></nfeCabecMsg>"});
}

// Form A: declaration, header with state code and data version, body. Placeholders: cUF, message.
std::string FormaA(std::string_view servico, std::string_view versaoDados, std::string_view prefixo = "soap12",
                   std::string_view elementoDados = "nfeDadosMsg") {
  // Header and data element carry the same service namespace, both built from servico. The prefix
  // must also match the one given to RaizSoap12, since the closing Envelope tag is written here.
  return Concat({kDeclSoap,   RaizSoap12(prefixo),
                 "<",         prefixo,
                 ":Header>",  CabecMsg(servico, versaoDados),
                 "</",        prefixo,
                 ":Header><", prefixo,
                 ":Body><",   elementoDados,
                 " xmlns=\"", Servico(servico),
                 "\">%s</",   elementoDados,
                 "></",       prefixo,
                 ":Body></",  prefixo,
                 ":Envelope>"});
}

// Form B: no declaration, empty header, body element under the service prefix. Placeholder: message.
std::string FormaB(std::string_view prefixoServico, std::string_view servico) {
  // The service prefix is bound on the Envelope and used on the data element. With nfes and
  // NFeStatusServico4 the body holds <nfes:nfeDadosMsg>%s</nfes:nfeDadosMsg>, where nfes stands
  // for the namespace ending in /wsdl/NFeStatusServico4.
  return Concat({R"(<soap:Envelope xmlns:soap=")", kNamespaceSoap12, "\" xmlns:", prefixoServico, "=\"",
                 Servico(servico), R"("><soap:Header/><soap:Body><)", prefixoServico, ":nfeDadosMsg>%s</",
                 prefixoServico, ":nfeDadosMsg></soap:Body></soap:Envelope>"});
}

// Form C: declaration, "soap" prefix, header with state code. Placeholders: cUF, message.
// Form D: the same with an empty header. Placeholder: message.
std::string FormaCD(bool comCabecalho, std::string_view servico, std::string_view versaoDados) {
  // comCabecalho also sets how many placeholders there are: two with the header (cUF, message),
  // one without it. Without the header versaoDados goes unused.
  return Concat({kDeclSoap, R"(<soap:Envelope xmlns:soap=")", kNamespaceSoap12, R"("><soap:Header>)",
                 comCabecalho ? CabecMsg(servico, versaoDados) : std::string(),
                 "</soap:Header><soap:Body><nfeDadosMsg xmlns=\"", Servico(servico),
                 "\">%s</nfeDadosMsg></soap:Body></soap:Envelope>"});
}

// Form E: declaration, no header, the message inside a wrapper element of the service. Placeholder: message.
std::string FormaE(std::string_view envelope, std::string_view servico) {
  // The namespace is declared on the wrapper as the default one, so nfeDadosMsg inside inherits it
  // and needs no xmlns of its own.
  return Concat({kDeclSoap, RaizSoap12("soap12"), "<soap12:Body><", envelope, " xmlns=\"", Servico(servico),
                 "\"><nfeDadosMsg>%s</nfeDadosMsg></", envelope, "></soap12:Body></soap12:Envelope>"});
}

// ---- The dispatch table ----

using TGetTemplate = std::function<std::string(const TkrvNFeTemplateVersaoUF&)>;
using TModelos = TkrvNFeTemplateVersaoUF;  // the templates of one manual version and state

struct TTemplateRow {
  // Must be written in lower case: LoadTemplate lowers the requested name before comparing, so a
  // row with a capital letter would not be found.
  std::string_view nome;
  TGetTemplate get;
};

// Turns a getter into a table entry at compile time. It fits only const getters without arguments
// that return std::string; a getter that takes one needs its own lambda, as the two
// manifestacaodestinatario rows have. A virtual getter called through a member pointer still
// dispatches on the object's class, so a state's override answers.
template <std::string (TModelos::*Get)() const>
TGetTemplate G() {
  return [](const TModelos& t) { return (t.*Get)(); };
}

// Has to equal the number of rows below. One row too many does not compile, but one too few does:
// the spare entry would have an empty name and an empty function, which throws
// std::bad_function_call when called.
constexpr std::size_t kQtdeTemplates = 69;

const std::array<TTemplateRow, kQtdeTemplates>& TabelaTemplates() {
  // Built once, on first use. Several names may share a getter: enviocce.xml, envioepec.xml,
  // envio_manifestacaodestinatario.xml, evento_envio.xml and evento_enviocancelar.xml all give
  // getEventoEnvio_Xml. Names must stay unique, because the search stops at the first match.
  static const std::array<TTemplateRow, kQtdeTemplates> tabela{{
      {"assinar_inutilizacao.xml", G<&TModelos::getAssinarInutilizacao_Xml>()},
      {"assinar_nota.xml", G<&TModelos::getAssinarNota_Xml>()},
      {"assinarevento.xml", G<&TModelos::getAssinarEvento_Xml>()},
      {"cabec_consultacadastro.xml", G<&TModelos::getCabecConsultaCadastro_Xml>()},
      {"cabec_consultanf.xml", G<&TModelos::getCabecConsultaNF_Xml>()},
      {"cabec_enviarnota.xml", G<&TModelos::getCabecEnviarNota_Xml>()},
      {"cancxml_dest.xml", G<&TModelos::getCancXmlDest_Xml>()},
      {"consulta_dest.soap", G<&TModelos::getConsultaDest_Soap>()},
      {"consulta_dfe.soap", G<&TModelos::getConsultaDFe_Soap>()},
      {"consulta_distribuicaodfe.xml", G<&TModelos::getConsultaDistribuicaoDFe_Xml>()},
      {"consulta_nfdestinadas.xml", G<&TModelos::getConsultaNFDestinadas_Xml>()},
      {"envio.soap", G<&TModelos::getEnvio_Soap>()},
      {"enviocce.xml", G<&TModelos::getEventoEnvio_Xml>()},
      {"envioepec.xml", G<&TModelos::getEventoEnvio_Xml>()},
      {"envio_manifestacaodestinatario.xml", G<&TModelos::getEventoEnvio_Xml>()},
      {"envioxml_dest.xml", G<&TModelos::getEnvioXmlDest_Xml>()},
      {"eventocce.xml", G<&TModelos::getEventoCCe_Xml>()},
      {"evento_cancelar.xml", G<&TModelos::getEventoCancelar_Xml>()},
      {"evento_cancelarpedidoprorrogacao.xml", G<&TModelos::getEventoCancelarPedidoProrrogacao_Xml>()},
      {"evento_downloadnfe.soap", G<&TModelos::getEventoDownloadNFe_Soap>()},
      {"evento_downloadnfe.xml", G<&TModelos::getEventoDownloadNFe_Xml>()},
      {"evento_envio.xml", G<&TModelos::getEventoEnvio_Xml>()},
      {"evento_enviocancelar.xml", G<&TModelos::getEventoEnvio_Xml>()},
      {"evento_epec.xml", G<&TModelos::getEventoEPEC_Xml>()},
      {"evento_manifestacaodestinatariocnpj.xml",
       [](const TModelos& t) { return t.getEventoManifestacaoDestinatario_Xml("CNPJ"); }},
      {"evento_manifestacaodestinatariocpf.xml",
       [](const TModelos& t) { return t.getEventoManifestacaoDestinatario_Xml("CPF"); }},
      {"evento_pedidoprorrogacao.xml", G<&TModelos::getEventoPedidoProrrogacao_Xml>()},
      {"eventoxml_dest.xml", G<&TModelos::getEventoXmlDest_Xml>()},
      {"infinut_inutilizarnf.xml", G<&TModelos::getInfInutInutilizarNF_Xml>()},
      {"inutxml_dest.xml", G<&TModelos::getInutXmlDest_Xml>()},
      {"manxmlevento_dest.xml", G<&TModelos::getManXmlEventoDest_Xml>()},
      {"pedido_consultacadastro.soap", G<&TModelos::getPedidoConsultaCadastro_Soap>()},
      {"pedido_consultacadastro.xml", G<&TModelos::getPedidoConsultaCadastro_Xml>()},
      {"pedido_consultanf.soap", G<&TModelos::getPedidoConsultaNF_Soap>()},
      {"pedido_consultanf.xml", G<&TModelos::getPedidoConsultaNF_Xml>()},
      {"pedido_consultarecibo.soap", G<&TModelos::getPedidoConsultaRecibo_Soap>()},
      {"pedido_consultarecibo.xml", G<&TModelos::getPedidoConsultaRecibo_Xml>()},
      {"pedido_enviarnfe.soap", G<&TModelos::getPedidoEnviarNFe_Soap>()},
      {"pedido_enviarnfezip.soap", G<&TModelos::getPedidoEnviarNFeZip_Soap>()},
      {"pedido_enviarnota.xml", G<&TModelos::getPedidoEnviarNota_Xml>()},
      {"pedido_inutilizarnf.soap", G<&TModelos::getPedidoInutilizarNF_Soap>()},
      {"pedido_inutilizarnf.xml", G<&TModelos::getPedidoInutilizarNF_Xml>()},
      {"pedido_status.soap", G<&TModelos::getPedidoStatus_Soap>()},
      {"pedido_status.xml", G<&TModelos::getPedidoStatus_Xml>()},
      {"resposta_eventodownloadnfe.xml", G<&TModelos::getRespostaEventoDownloadNFe_Xml>()},
      {"signature_info.xml", G<&TModelos::getSignatureInfo_Xml>()},
      {"evento_envioatorinteressado.xml", G<&TModelos::getEventoEnvioAtorInteressado_Xml>()},
      {"evento_enviocomprovanteentrega.xml", G<&TModelos::getEventoEnvioComprovanteEntrega_Xml>()},
      {"evento_cancelacomprovanteentrega.xml", G<&TModelos::getEventoCancelaComprovanteEntrega_Xml>()},
      {"evento_cancelainsucessoentrega.xml", G<&TModelos::getEventoCancelaInsucessoEntrega_Xml>()},
      {"consulta_gtin.soap", G<&TModelos::getConsultaGTIN_Soap>()},
      {"consulta_gtin.xml", G<&TModelos::getConsultaGTIN_Xml>()},
      {"evento_insucessoentrega.xml", G<&TModelos::getEventoInsucessoEntrega_Xml>()},
      {"evento_conciliacaofinanceira.xml", G<&TModelos::getEventoConciliacaoFinanceira_Xml>()},
      {"evento_cancelaconciliacaofinanceira.xml", G<&TModelos::getEventoCancelaConciliacaoFinanceira_Xml>()},
      {"evento_manifestacaotransfibs.xml", G<&TModelos::getEventoManifestacaoTransfIBS_Xml>()},
      {"evento_apropriacaocredito.xml", G<&TModelos::getEventoApropriacaoCredito_Xml>()},
      {"evento_manifestacaotransfcbs.xml", G<&TModelos::getEventoManifestacaoTransfCBS_Xml>()},
      {"evento_imobilizacaoitem.xml", G<&TModelos::getEventoImobilizacaoItem_Xml>()},
      {"evento_efetivopagamento.xml", G<&TModelos::getEventoEfetivoPagamento_Xml>()},
      {"evento_consumopessoal.xml", G<&TModelos::getEventoConsumoPessoal_Xml>()},
      {"evento_cancelamentodeevento.xml", G<&TModelos::getEventoCancelamentoDeEvento_Xml>()},
      {"evento_informeperecimentoperca.xml", G<&TModelos::getEventoInformePerecimentoPerca_Xml>()},
      {"evento_apropriacaocreditopresumido.xml", G<&TModelos::getEventoApropriacaoCreditoPresumido_Xml>()},
      {"evento_perecimentotransporte.xml", G<&TModelos::getEventoPerecimentoTransporte_Xml>()},
      {"evento_aceitedebito.xml", G<&TModelos::getEventoAceiteDebito_Xml>()},
      {"evento_fornecimentonaorealizado.xml", G<&TModelos::getEventoFornecimentoNaoRealizado_Xml>()},
      {"evento_apropriacaocreditocombustivel.xml", G<&TModelos::getEventoApropriacaoCreditoCombustivel_Xml>()},
      {"evento_atualizacaodataentrega.xml", G<&TModelos::getEventoAtualizacaoDataEntrega_Xml>()},
  }};
  return tabela;
}

// ---- The state classes, registered in the order they are compared ----

struct TUFRow {
  std::string_view uf;
  // A plain function pointer rather than a std::function, which lets the table of states be
  // constexpr.
  std::unique_ptr<TkrvNFeTemplateVersaoUF> (*criar)();
};

template <class C>
std::unique_ptr<TkrvNFeTemplateVersaoUF> Criar() {
  // The conversion to the base pointer gives the creators of different classes one signature, so
  // they fit the same column.
  return std::make_unique<C>();
}

// The argument serves as both the text compared and the end of the class name: AN becomes {"AN",
// &Criar<TkrvNFeTemplateVersaoUF_AN>}. The trailing comma separates the rows.
#define KRV_NFE_TEMPLATE_UF_ROW(uf) {#uf, &Criar<TkrvNFeTemplateVersaoUF_##uf>},
// The list macro takes two row macros; both are the same here, since either sort of entry needs
// the same kind of row. The array takes its size from the list, so a state added there, with its
// class, needs no change here.
constexpr TUFRow kUFs[] = {KRV_NFE_TEMPLATE_UFS(KRV_NFE_TEMPLATE_UF_ROW, KRV_NFE_TEMPLATE_UF_ROW)};
#undef KRV_NFE_TEMPLATE_UF_ROW

}  // namespace

// ---- Envelopes of the templates ----

std::string TkrvNFeTemplateVersaoUF::getPedidoStatus_Soap() const {
  // The layout changes the placeholders as well as the text: Form A takes cUF and then the
  // message, Form B the message alone. Whoever fills in the result must follow the same choice.
  return Layout310() ? FormaA("NfeStatusServico2", "3.10", "SOAP-ENV") : FormaB("nfes", "NFeStatusServico4");
}

std::string TkrvNFeTemplateVersaoUF::getPedidoConsultaNF_Soap() const {
  return Layout310() ? FormaA("NfeConsulta2", "3.10") : FormaB("nfec", "NFeConsultaProtocolo4");
}

std::string TkrvNFeTemplateVersaoUF::getPedidoConsultaRecibo_Soap() const {
  // The prefix nfer is also used by getEnvio_Soap for another service. That does no harm, as a
  // prefix means something only inside its own envelope.
  return Layout310() ? FormaA("NfeRetAutorizacao", "3.10") : FormaB("nfer", "NFeRetAutorizacao4");
}

std::string TkrvNFeTemplateVersaoUF::getPedidoEnviarNFe_Soap() const {
  return Layout310() ? FormaA("NfeAutorizacao", "3.10") : FormaB("nfe", "NFeAutorizacao4");
}

std::string TkrvNFeTemplateVersaoUF::getPedidoEnviarNFeZip_Soap() const {
  // Same service as getPedidoEnviarNFe_Soap; only the data element differs. The prefix is spelled
  // out because a default argument cannot be skipped to reach the one after it.
  if (Layout310()) return FormaA("NfeAutorizacao", "3.10", "soap12", "nfeDadosMsgZip");
  // Form B has nfeDadosMsg fixed in its text, so the compressed batch of layout 4.00 gets its
  // envelope here: no header and one placeholder.
  return Concat({R"(<?xml version="1.0" encoding="UTF-8"?>)", RaizSoap12("soap12"),
                 "<soap12:Body><nfeDadosMsgZip xmlns=\"", Servico("NFeAutorizacao4"),
                 "\">%s</nfeDadosMsgZip></soap12:Body></soap12:Envelope>"});
}

std::string TkrvNFeTemplateVersaoUF::getPedidoInutilizarNF_Soap() const {
  return Layout310() ? FormaA("NfeInutilizacao2", "3.10") : FormaB("nfe", "NFeInutilizacao4");
}

std::string TkrvNFeTemplateVersaoUF::getPedidoConsultaCadastro_Soap() const {
  return Layout310() ? FormaA("CadConsultaCadastro2", "2.00") : getPedidoConsultaCadastro4_Soap();
}

// Some states answer the layout 4.00 registration query only without header and wrapper; the servers
// file marks them with CadConsulta4Soap=2.
std::string TkrvNFeTemplateVersaoUF::getPedidoConsultaCadastro4_Soap() const {
  // Without data or without a servers file this is false, and the query takes the form with header
  // and wrapper. The key is read from the section named after the state, and only the exact text 2
  // selects the short form.
  const bool semCabecalho =
      FNFeData && FNFeData->ServersIni && FNFeData->ServersIni->ReadString(FNFeData->UF, "CadConsulta4Soap", "") == "2";
  const std::string servico = Servico("CadConsultaCadastro4");
  if (semCabecalho)
    return Concat({kDeclSoap, RaizSoap12("soap12"), "<soap12:Body><nfeDadosMsg xmlns=\"", servico,
                   "\">%s</nfeDadosMsg></soap12:Body></soap12:Envelope>"});
  // The service namespace moves from nfeDadosMsg to the consultaCadastro wrapper, and the data
  // element inherits it. Both forms take the message as their only placeholder.
  return Concat({kDeclSoap, RaizSoap12("soap12"),
                 "<soap12:Header></soap12:Header><soap12:Body><consultaCadastro xmlns=\"", servico,
                 "\"><nfeDadosMsg>%s</nfeDadosMsg></consultaCadastro></soap12:Body></soap12:Envelope>"});
}

std::string TkrvNFeTemplateVersaoUF::getEnvio_Soap() const {
  return Layout310() ? FormaA("RecepcaoEvento", "1.00") : FormaB("nfer", "NFeRecepcaoEvento4");
}

std::string TkrvNFeTemplateVersaoUF::getConsultaDest_Soap() const {
  // The layout decides only whether there is a header, and with it the cUF placeholder; service
  // and body are the same in both. The version 1.01 goes out only with the header.
  return FormaCD(Layout310(), "NfeConsultaDest", "1.01");
}

std::string TkrvNFeTemplateVersaoUF_AN::getConsultaDest_Soap() const {
  // The header is there whatever the layout, so this envelope takes two placeholders even where
  // the base class's takes one.
  return FormaCD(true, "NfeConsultaDest", "1.01");
}

std::string TkrvNFeTemplateVersaoUF::getEventoDownloadNFe_Soap() const {
  return FormaCD(Layout310(), "NfeDownloadNF", "1.00");
}

std::string TkrvNFeTemplateVersaoUF_AN::getEventoDownloadNFe_Soap() const {
  // As with getConsultaDest_Soap of this class, cUF and message are both needed in either layout.
  return FormaCD(true, "NfeDownloadNF", "1.00");
}

std::string TkrvNFeTemplateVersaoUF::getConsultaDFe_Soap() const {
  // Does not depend on the layout: one placeholder, no state code and no data version in the
  // envelope.
  return FormaE("nfeDistDFeInteresse", "NFeDistribuicaoDFe");
}

// The wrapper ends in GTIN and the service in Gtin. XML names and namespaces are case-sensitive,
// so the two spellings must not be made alike.
std::string TkrvNFeTemplateVersaoUF::getConsultaGTIN_Soap() const { return FormaE("ccgConsGTIN", "ccgConsGtin"); }

// ---- The factory ----

std::unique_ptr<TkrvNFeTemplateVersaoUF> TkrvNFeTemplates::CriarTemplateVersaoUF(std::string_view aUF) {
  // The state is compared exactly as given, so one in lower case does not match a row in capitals
  // and falls through to the base class.
  for (const TUFRow& row : kUFs)
    if (row.uf == aUF) return row.criar();
  // An unknown state gets the common templates rather than a null pointer, which is why
  // LoadTemplate uses the result without a test.
  return std::make_unique<TkrvNFeTemplateVersaoUF>();
}

std::span<const std::string_view> TkrvNFeTemplates::NomesTemplates() {
  // Filled once, in the order of the table. Being static, the array outlives the call, so the span
  // returned over it stays valid.
  static const auto nomes = [] {
    std::array<std::string_view, kQtdeTemplates> n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = TabelaTemplates()[i].nome;
    return n;
  }();
  return nomes;
}

std::string TkrvNFeTemplates::LoadTemplate(TVersaoManual aVersaoManual, std::string_view aUF,
                                           std::string_view aNomeTemplate, const TNFeData* aNFeData) {
  // A new object for each call, so no version or data is carried over from one template to the
  // next. Both are set before the getter runs, because getters read them:
  // getPedidoConsultaCadastro4_Soap looks up the servers file through FNFeData.
  const std::unique_ptr<TkrvNFeTemplateVersaoUF> templ = CriarTemplateVersaoUF(aUF);
  templ->VersaoManual(aVersaoManual);
  templ->NFeData(aNFeData);
  // Makes the file name case-insensitive, unlike the state: Envio.SOAP finds envio.soap.
  const std::string nome = rtl::LowerCase(aNomeTemplate);
  for (const TTemplateRow& row : TabelaTemplates())
    if (row.nome == nome) return row.get(*templ);
  // An unknown name raises nothing; the caller gets an empty string and has to check for it.
  return {};
}

}  // namespace krv
