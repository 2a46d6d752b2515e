// The built-in request messages, event bodies, distribution DF-e queries and distribution-file skeletons.
// No template holds a line break; element and attribute order is what the authorities and the stored
// files expect.
#include "common/krvNFeEventosCodigos.h"
#include "common/krvNFeTemplates.h"

#include "common/krvNFeUtils.h"

namespace krv {

namespace {

// The pieces are views, several of them into temporaries of the calling expression. Those live
// until the full expression ends, so the joined copy is made in time; keeping the list for later
// would leave dangling views.
std::string Concat(std::initializer_list<std::string_view> aPartes) { return JuntarTextos("", aPartes); }

// This string is built at program start, not at compile time, so a template must not be asked for
// from another file's static initialiser.
const std::string kNFe = "xmlns=\"" + std::string(kNamespaceNFe) + "\"";
// The two declarations differ just in the case of the encoding name. XML readers treat them alike;
// they are kept apart because each stored file keeps its own exact text.
constexpr std::string_view kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view kDeclMinusc = R"(<?xml version="1.0" encoding="utf-8"?>)";

// Start tag of a root in the NF-e namespace with the namespace declared before the version.
std::string Raiz(std::string_view tag, std::string_view versao) {
  // Raiz("consGTIN", "1.00") gives the tag name, then the xmlns attribute, then versao="1.00" and
  // the closing ">". The end tag is not written, so each template closes the root itself.
  return Concat({"<", tag, " ", kNFe, " versao=\"", versao, "\">"});
}

// Start tag of a root whose version is written before the namespace declaration.
std::string RaizVersaoPrimeiro(std::string_view tag, std::string_view versao) {
  // XML gives attribute order no meaning, but the text differs byte for byte from what Raiz
  // produces, so the two cannot be swapped where the exact form matters. The nfeProc files and the
  // EPEC event use this one.
  return Concat({"<", tag, " versao=\"", versao, "\" ", kNFe, ">"});
}

// The common event head around an event part. autor is "%s" (the caller passes the author's CNPJ or
// CPF element) or the document piece; tpEvento and descEvento are fixed texts or "%s".
std::string InfEvento(std::string_view autor, std::string_view tpEvento, std::string_view descEvento,
                      std::string_view parte) {
  // The values run Id, cOrgao, tpAmb, author, chNFe, dhEvento, tpEvento, nSeqEvento and then those
  // of the part. That makes eight head values when tpEvento is "%s" and seven when it is fixed; a
  // wrong count shifts every later value into the wrong element.
  return Concat({R"(<infEvento Id="%s"><cOrgao>%s</cOrgao><tpAmb>%s</tpAmb>)", autor,
                 "<chNFe>%s</chNFe><dhEvento>%s</dhEvento><tpEvento>", tpEvento,
                 "</tpEvento><nSeqEvento>%s</nSeqEvento><verEvento>1.00</verEvento>",
                 R"(<detEvento versao="1.00"><descEvento>)", descEvento, "</descEvento>", parte,
                 "</detEvento></infEvento>"});
}

// The author is a bare placeholder here whatever the manual version, so the caller passes the
// whole CNPJ or CPF element even for layout 3.10. The events that follow GetTagCNPJ use the
// four-argument form instead.
std::string InfEvento(std::string_view tpEvento, std::string_view descEvento, std::string_view parte) {
  return InfEvento("%s", tpEvento, descEvento, parte);
}

// Given as tpEvento, it leaves the event type to the caller, who then passes one more value
// between dhEvento and nSeqEvento.
constexpr std::string_view kPH = "%s";

// The text becomes part of a template and so of Format input: a percent sign in it would be read
// as the start of a placeholder. The wording is the prescribed condition of use, not free text,
// and goes into the signed content.
constexpr std::string_view kCondUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro "
    "de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde "
    "que o erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: "
    "base de calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a "
    "correcao de dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de "
    "emissao ou de saida.";

}  // namespace

std::string TkrvNFeTemplateVersaoUF::GetVersaoLayout() const { return Layout310() ? "3.10" : "4.00"; }

// Both forms hold exactly one placeholder, so the number and order of values stay the same in the
// two layouts; just the value changes, from bare digits to a complete element.
std::string TkrvNFeTemplateVersaoUF::GetTagCNPJ() const { return Layout310() ? "<CNPJ>%s</CNPJ>" : "%s"; }

// ---- NF-e service requests ----

std::string TkrvNFeTemplateVersaoUF::getPedidoStatus_Xml() const {
  return Raiz("consStatServ", GetVersaoLayout()) + "<tpAmb>%s</tpAmb><cUF>%s</cUF><xServ>STATUS</xServ></consStatServ>";
}

std::string TkrvNFeTemplateVersaoUF::getPedidoConsultaNF_Xml() const {
  // tpAmb comes first and the access key second; xServ is fixed text between them and takes no
  // value.
  return Raiz("consSitNFe", GetVersaoLayout()) +
         "<tpAmb>%s</tpAmb><xServ>CONSULTAR</xServ><chNFe>%s</chNFe></consSitNFe>";
}

std::string TkrvNFeTemplateVersaoUF::getPedidoConsultaRecibo_Xml() const {
  return Raiz("consReciNFe", GetVersaoLayout()) + "<tpAmb>%s</tpAmb><nRec>%s</nRec></consReciNFe>";
}

std::string TkrvNFeTemplateVersaoUF::getPedidoEnviarNota_Xml() const {
  // indSinc is fixed at 0, the asynchronous mode, whose result is fetched later by receipt number
  // with getPedidoConsultaRecibo_Xml. The two texts after it have no element around them and must
  // bring their own markup.
  return Raiz("enviNFe", GetVersaoLayout()) + "<idLote>%s</idLote><indSinc>0</indSinc>%s%s</enviNFe>";
}

// No version is written on NFe: in this layout it belongs to infNFe, which the inserted text must
// bring along.
std::string TkrvNFeTemplateVersaoUF::getAssinarNota_Xml() const { return Concat({"<NFe ", kNFe, ">%s%s</NFe>"}); }

std::string TkrvNFeTemplateVersaoUF::getInfInutInutilizarNF_Xml() const {
  // Ten values in this order: Id, tpAmb, cUF, ano, document, mod, serie, nNFIni, nNFFin, xJust.
  // The document slot follows GetTagCNPJ, so layout 3.10 takes bare digits there.
  return Concat({R"(<infInut Id="%s"><tpAmb>%s</tpAmb><xServ>INUTILIZAR</xServ><cUF>%s</cUF><ano>%s</ano>)",
                 GetTagCNPJ(), "<mod>%s</mod><serie>%s</serie>",
                 "<nNFIni>%s</nNFIni><nNFFin>%s</nNFFin><xJust>%s</xJust></infInut>"});
}

std::string TkrvNFeTemplateVersaoUF::getAssinarInutilizacao_Xml() const {
  // infInut declares no namespace and inherits it from this root. The inclusive canonical form
  // named in getSignatureInfo_Xml writes inherited declarations onto the signed element, so a
  // digest taken without this root in scope would not match.
  return Raiz("inutNFe", GetVersaoLayout()) + "%s%s</inutNFe>";
}

// The signed inutNFe is already the complete message. The bare placeholder lets the caller fill
// this template like the others, without a special case.
std::string TkrvNFeTemplateVersaoUF::getPedidoInutilizarNF_Xml() const { return "%s"; }

std::string TkrvNFeTemplateVersaoUF::getPedidoConsultaCadastro_Xml() const {
  // The registration query has its own version, 2.00, independent of the NF-e layout. The second
  // placeholder stands directly inside infCons and therefore takes a whole element, not a bare
  // number.
  return Raiz("ConsCad", "2.00") + "<infCons><xServ>CONS-CAD</xServ><UF>%s</UF>%s</infCons></ConsCad>";
}

std::string TkrvNFeTemplateVersaoUF::getConsultaGTIN_Xml() const {
  // The GTIN query is versioned apart from the NF-e layout, so GetVersaoLayout is deliberately not
  // used.
  return Raiz("consGTIN", "1.00") + "<GTIN>%s</GTIN></consGTIN>";
}

std::string TkrvNFeTemplateVersaoUF::getCabecConsultaCadastro_Xml() const {
  // The call is virtual: a state class that overrides getCabecEnviarNota_Xml changes this header
  // and that of getCabecConsultaNF_Xml too.
  return std::string(kDecl) + getCabecEnviarNota_Xml();
}

std::string TkrvNFeTemplateVersaoUF::getCabecConsultaNF_Xml() const {
  return std::string(kDecl) + getCabecEnviarNota_Xml();
}

std::string TkrvNFeTemplateVersaoUF::getCabecEnviarNota_Xml() const {
  // The header holds no placeholder. The layout version appears twice, as attribute and as
  // versaoDados, and both come from GetVersaoLayout so that they cannot disagree.
  return Raiz("cabecMsg", GetVersaoLayout()) + "<versaoDados>" + GetVersaoLayout() + "</versaoDados></cabecMsg>";
}

// The one placeholder is the reference URI, and its value must include the leading "#" that points
// at an Id in the same document. DigestValue, SignatureValue and X509Certificate stay empty for
// the signing step to fill. The start tag carries the namespace as its single attribute, the form
// XmlAssinado searches for.
std::string TkrvNFeTemplateVersaoUF::getSignatureInfo_Xml() const {
  return R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>)"
         R"(<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>)"
         R"(<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>)"
         R"(<Reference URI="%s"><Transforms>)"
         R"(<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>)"
         R"(<Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></Transforms>)"
         R"(<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><DigestValue></DigestValue>)"
         R"(</Reference></SignedInfo><SignatureValue></SignatureValue>)"
         R"(<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>)";
}

// ---- Events ----

std::string TkrvNFeTemplateVersaoUF::getAssinarEvento_Xml() const { return Raiz("evento", "1.00") + "%s%s</evento>"; }

std::string TkrvNFeTemplateVersaoUF::getEventoEnvio_Xml() const {
  // The second placeholder takes complete evento elements, one or several joined together, since
  // no element is written around it.
  return Raiz("envEvento", "1.00") + "<idLote>%s</idLote>%s</envEvento>";
}

std::string TkrvNFeTemplateVersaoUF::getEventoCancelar_Xml() const {
  // Ten values: the eight of the head, with the type chosen by the caller although the description
  // is fixed, then nProt and xJust. The author slot follows GetTagCNPJ, unlike in the events built
  // with the short InfEvento.
  return InfEvento(GetTagCNPJ(), kPH, "Cancelamento", "<nProt>%s</nProt><xJust>%s</xJust>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoPedidoProrrogacao_Xml() const {
  // The last placeholder follows nProt without a wrapper, so it takes ready-made elements.
  return InfEvento(GetTagCNPJ(), kPH, "Pedido de Prorrogacao", "<nProt>%s</nProt>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoCancelarPedidoProrrogacao_Xml() const {
  // Here the identifier of the request comes before nProt, whereas in
  // getEventoPedidoProrrogacao_Xml nProt is the first value of the part.
  return InfEvento(GetTagCNPJ(), kPH, "Cancelamento de Pedido de Prorrogacao",
                   "<idPedidoCancelado>%s</idPedidoCancelado><nProt>%s</nProt>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoCCe_Xml() const {
  // The type is written into the text, so the caller passes seven head values and then xCorrecao.
  // The joined part is a temporary that lasts until InfEvento has copied it.
  return InfEvento(kEventoCCe, "Carta de Correcao",
                   Concat({"<xCorrecao>%s</xCorrecao><xCondUso>", kCondUsoCCe, "</xCondUso>"}));
}

std::string TkrvNFeTemplateVersaoUF::getEventoEnvioComprovanteEntrega_Xml() const {
  // Eighteen values in all, eight for the head and ten here. The two bare placeholders after xNome
  // stand for optional elements: an empty text leaves nothing behind, where a fixed tag would
  // leave an empty element.
  return InfEvento(kPH, "Comprovante de Entrega da NF-e",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>%s</tpAutor><verAplic>%s</verAplic>"
                   "<dhEntrega>%s</dhEntrega><nDoc>%s</nDoc><xNome>%s</xNome>%s%s"
                   "<hashComprovante>%s</hashComprovante><dhHashComprovante>%s</dhHashComprovante>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoAceiteDebito_Xml() const {
  // tpAutor is fixed, so the part takes three values: cOrgaoAutor, verAplic and indAceitacao. The
  // accented description is sent as written, so this source must stay UTF-8.
  return InfEvento(kEventoAceiteDebito, "Aceite de débito na apuração por emissão de nota de crédito",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>2</tpAutor><verAplic>%s</verAplic>"
                   "<indAceitacao>%s</indAceitacao>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoApropriacaoCreditoCombustivel_Xml() const {
  // The final placeholder has no wrapper and takes the complete item groups of the event, joined
  // together.
  return InfEvento(kEventoCreditoCombustivel, "Solicitação de Apropriação de Crédito de Combustível",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>2</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoApropriacaoCreditoPresumido_Xml() const {
  // Same value list as the fuel credit event; the fixed author type is 1 here and 2 there, so the
  // two bodies are not interchangeable.
  return InfEvento(kEventoCreditoPresumido, "Solicitação de Apropriação de crédito presumido",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoApropriacaoCredito_Xml() const {
  // The compiler joins the two pieces of the description. The blank at the end of the first is
  // needed, or "do" and "adquirente" would run together in descEvento.
  return InfEvento(kEventoApropriacaoCredito,
                   "Solicitação de Apropriação de Crédito para bens e serviços que dependem de atividade do "
                   "adquirente",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>2</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoAtualizacaoDataEntrega_Xml() const {
  return InfEvento(kEventoAtualizacaoDataEntrega, "Atualização da Data de Previsão de Entrega",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>%s</verAplic>"
                   "<dPrevEntrega>%s</dPrevEntrega>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoCancelaComprovanteEntrega_Xml() const {
  // Twelve values: eight for the head, then cOrgaoAutor, tpAutor, verAplic and nProtEvento, which
  // identifies the event being cancelled rather than the note.
  return InfEvento(kPH, "Cancelamento Comprovante de Entrega da NF-e",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>%s</tpAutor><verAplic>%s</verAplic>"
                   "<nProtEvento>%s</nProtEvento>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoCancelaInsucessoEntrega_Xml() const {
  // This cancellation has no tpAutor, so it takes one value fewer than that of the delivery
  // receipt, and verAplic follows cOrgaoAutor directly.
  return InfEvento(kPH, "Cancelamento Insucesso na Entrega da NF-e",
                   "<cOrgaoAutor>%s</cOrgaoAutor><verAplic>%s</verAplic><nProtEvento>%s</nProtEvento>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoCancelamentoDeEvento_Xml() const {
  // Two event types meet here: the head holds the fixed type of this cancellation, while
  // tpEventoAut receives the type of the event being cancelled.
  return InfEvento(kEventoCancelamentoDeEvento, "Cancelamento de Evento",
                   "<cOrgaoAutor>%s</cOrgaoAutor><verAplic>%s</verAplic><tpEventoAut>%s</tpEventoAut>"
                   "<nProtEvento>%s</nProtEvento>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoEfetivoPagamento_Xml() const {
  // indQuitacao is fixed at 1, since the event declares full payment and nothing else. Its part
  // therefore takes just cOrgaoAutor and verAplic.
  return InfEvento(kEventoEfetivoPagamento,
                   "Informação de efetivo pagamento integral para liberar crédito presumido do adquirente",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>%s</verAplic>"
                   "<indQuitacao>1</indQuitacao>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoFornecimentoNaoRealizado_Xml() const {
  return InfEvento(kEventoFornecimentoNaoRealizado, "Fornecimento não realizado com pagamento antecipado",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoImobilizacaoItem_Xml() const {
  return InfEvento(kEventoImobilizacaoItem, "Imobilização de Item",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>2</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoInformePerecimentoPerca_Xml() const {
  // The twin of getEventoPerecimentoTransporte_Xml: transport hired by the supplier with author
  // type 1 here, by the buyer with author type 2 there. Type, description and tpAutor must change
  // together.
  return InfEvento(kEventoPerecimentoFornecedor,
                   "Perecimento, perda, roubo ou furto durante o transporte contratado pelo fornecedor",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoInsucessoEntrega_Xml() const {
  // Ten values follow the eight of the head. One bare placeholder stands before tpMotivo and three
  // after it; each needs a value even when its element is absent, and an empty text then keeps the
  // later ones in place.
  return InfEvento(kPH, "Insucesso na Entrega da NF-e",
                   "<cOrgaoAutor>%s</cOrgaoAutor><verAplic>%s</verAplic>"
                   "<dhTentativaEntrega>%s</dhTentativaEntrega>%s<tpMotivo>%s</tpMotivo>%s%s%s"
                   "<hashTentativaEntrega>%s</hashTentativaEntrega>"
                   "<dhHashTentativaEntrega>%s</dhHashTentativaEntrega>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoConciliacaoFinanceira_Xml() const {
  // The description is the short code ECONF, and the part has no cOrgaoAutor. A single detPag
  // element is written around the payment data, so the value must not bring that element itself.
  return InfEvento(kPH, "ECONF", "<verAplic>%s</verAplic><detPag>%s</detPag>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoConsumoPessoal_Xml() const {
  // The author type is a placeholder here, unlike in most of the item events above, so its value
  // goes between cOrgaoAutor and verAplic.
  return InfEvento(kEventoConsumoPessoal, "Destinação de item para consumo pessoal",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>%s</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoCancelaConciliacaoFinanceira_Xml() const {
  return InfEvento(kPH, "Cancelamento Conciliação Financeira", "<verAplic>%s</verAplic><nProtEvento>%s</nProtEvento>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoManifestacaoTransfIBS_Xml() const {
  // Event type and author type are both left to the caller, giving twelve values. The CBS twin
  // below fixes both and takes ten, so one value list cannot serve the two.
  return InfEvento(kPH, "Manifestação sobre Pedido de Transferência de Crédito de IBS em Operação de Sucessão",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>%s</tpAutor><verAplic>%s</verAplic>"
                   "<indAceitacao>%s</indAceitacao>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoManifestacaoTransfCBS_Xml() const {
  return InfEvento(kEventoTransferenciaCBS,
                   "Manifestação sobre Pedido de Transferência de Crédito de CBS em Operação de Sucessão",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>8</tpAutor><verAplic>%s</verAplic>"
                   "<indAceitacao>%s</indAceitacao>");
}

std::string TkrvNFeTemplateVersaoUF::getEventoPerecimentoTransporte_Xml() const {
  return InfEvento(kEventoPerecimentoTransporte,
                   "Perecimento, perda, roubo ou furto durante o transporte contratado pelo adquirente",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>2</tpAutor><verAplic>%s</verAplic>%s");
}

std::string TkrvNFeTemplateVersaoUF::getEventoEnvioAtorInteressado_Xml() const {
  // This text already contains the evento element, with a version but no namespace declaration;
  // the other bodies built with InfEvento start at infEvento and are wrapped separately.
  return R"(<evento versao="1.00">)" +
         InfEvento(kPH, "Ator interessado na NF-e",
                   "<cOrgaoAutor>%s</cOrgaoAutor><tpAutor>%s</tpAutor><verAplic>%s</verAplic>"
                   "<autXML>%s</autXML><tpAutorizacao>%s</tpAutorizacao>%s") +
         "</evento>";
}

std::string TkrvNFeTemplateVersaoUF::getEventoManifestacaoDestinatario_Xml(std::string_view aTagDocumento) const {
  // aTagDocumento is written into both the start and the end tag, so this document slot takes bare
  // digits, not a complete element as in InfEvento. The description is a value as well, and xJust
  // is written even when its text is empty.
  return Concat({R"(<infEvento Id="%s"><cOrgao>%s</cOrgao><tpAmb>%s</tpAmb><)", aTagDocumento, ">%s</", aTagDocumento,
                 ">", "<chNFe>%s</chNFe>",
                 "<dhEvento>%s</dhEvento><tpEvento>%s</tpEvento><nSeqEvento>%s</nSeqEvento><verEvento>1.00</verEvento>",
                 R"(<detEvento versao="1.00"><descEvento>%s</descEvento><xJust>%s</xJust>)",
                 "</detEvento></infEvento>"});
}

std::string TkrvNFeTemplateVersaoUF::getEventoEPEC_Xml() const {
  // Fifteen values, with the issuer element third and two bare slots after the recipient's UF.
  // Authority, type and sequence are fixed. The empty Signature element only holds the place: it
  // has no namespace, so XmlAssinado does not take it for a signature.
  return RaizVersaoPrimeiro("evento", "1.00") +
         R"(<infEvento Id="%s"><cOrgao>91</cOrgao><tpAmb>%s</tpAmb>%s<chNFe>%s</chNFe><dhEvento>%s</dhEvento>)"
         "<tpEvento>110140</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
         R"(<detEvento versao="1.00"><descEvento>EPEC</descEvento><cOrgaoAutor>%s</cOrgaoAutor>)"
         "<tpAutor>1</tpAutor><verAplic>1</verAplic><dhEmi>%s</dhEmi><tpNF>%s</tpNF><IE>%s</IE>"
         "<dest><UF>%s</UF>%s%s<vNF>%s</vNF><vICMS>%s</vICMS><vST>%s</vST></dest>"
         "</detEvento></infEvento><Signature/></evento>";
}

// ---- Distribution DF-e and recipient queries ----

std::string TkrvNFeTemplateVersaoUF::getConsultaDistribuicaoDFe_Xml() const {
  // The last two placeholders are bare: the interested party's document element and the group that
  // says what to query. Neither may be given as a plain number.
  return Raiz("distDFeInt", "1.01") + "<tpAmb>%s</tpAmb><cUFAutor>%s</cUFAutor>%s%s</distDFeInt>";
}

std::string TkrvNFeTemplateVersaoUF::getConsultaNFDestinadas_Xml() const {
  // indNFe and indEmi are "%d" and take integers, while every other placeholder in these templates
  // takes text. The document slot lies between tpAmb and them.
  return Raiz("consNFeDest", "1.01") + "<tpAmb>%s</tpAmb><xServ>CONSULTAR NFE DEST</xServ>" + GetTagCNPJ() +
         "<indNFe>%d</indNFe><indEmi>%d</indEmi><ultNSU>%s</ultNSU></consNFeDest>";
}

// The issuer document comes before the keys, as the message requires and as the caller passes them.
std::string TkrvNFeTemplateVersaoUF::getEventoDownloadNFe_Xml() const {
  // Three values: tpAmb, the document in the form GetTagCNPJ asks for, and the keys already
  // wrapped in their elements.
  return Raiz("downloadNFe", "1.00") + "<tpAmb>%s</tpAmb><xServ>DOWNLOAD NFE</xServ>" + GetTagCNPJ() +
         "%s</downloadNFe>";
}

std::string TkrvNFeTemplateVersaoUF::getRespostaEventoDownloadNFe_Xml() const {
  // Both texts are inserted as they are, so the protocol must arrive with its own protNFe element;
  // getEnvioXmlDest_Xml writes that element itself.
  return Concat({kDecl, RaizVersaoPrimeiro("nfeProc", GetVersaoLayout()), "%s%s</nfeProc>"});
}

// ---- Distribution-file skeletons ----

std::string TkrvNFeTemplateVersaoUF::getEnvioXmlDest_Xml() const {
  // The template opens protNFe with namespace and version, so the second value is just its inner
  // content. Passing a complete protNFe would nest one inside the other.
  return Concat({kDecl, RaizVersaoPrimeiro("nfeProc", GetVersaoLayout()), "%s", Raiz("protNFe", GetVersaoLayout()),
                 "%s</protNFe></nfeProc>"});
}

std::string TkrvNFeTemplateVersaoUF::getCancXmlDest_Xml() const {
  // The two values are the request and the reply, each a complete element, set side by side under
  // the root.
  return Concat({kDeclMinusc, Raiz("procCancNFe", GetVersaoLayout()), "%s%s</procCancNFe>"});
}

std::string TkrvNFeTemplateVersaoUF::getEventoXmlDest_Xml() const {
  return Concat({kDeclMinusc, Raiz("procEventoNFe", "1.00"), "%s%s</procEventoNFe>"});
}

// procEventoNFe is of version 1.00 whatever the layout: its schema accepts nothing else.
std::string TkrvNFeTemplateVersaoUF::getManXmlEventoDest_Xml() const {
  return Concat({kDeclMinusc, Raiz("procEventoNFe", "1.00"), "%s%s</procEventoNFe>"});
}

std::string TkrvNFeTemplateVersaoUF::getInutXmlDest_Xml() const {
  // Element names are case-sensitive in XML, so the capital P must stay the same in the start and
  // the end tag.
  return Concat({kDecl, Raiz("ProcInutNFe", GetVersaoLayout()), "%s%s</ProcInutNFe>"});
}

}  // namespace krv
