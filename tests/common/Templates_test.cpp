// The built-in templates: every name of the factory's table, filled as its callers fill it, gives a
// message that the authority's schema accepts (layouts 4.00 and 3.10); the factory's dispatch; the
// national environment's own templates; and the exact envelope forms.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <functional>
#include <map>

#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv {
namespace {

using Args = std::vector<rtl::FormatArg>;

// ---- Realistic values: the authorised NF-e of the shared samples and its issuer ----

constexpr const char* kChave = "43180906929383000163550010000000261000010301";
// Characters 7 to 20 of kChave are this same number, so the two constants have to change together.
constexpr const char* kCNPJ = "06929383000163";
constexpr const char* kCNPJDest = "58716523000119";
constexpr const char* kProt = "143180006932433";
constexpr const char* kDh = "2018-09-26T10:15:00-03:00";
constexpr const char* kVerAplic = "Quelbix4.0";
constexpr const char* kHash = "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";

std::string Amostra() { return test::SampleText("nfe_layout4_com_prot.xml"); }

// Gives the text from the first de up to and including the first ate found after it. Both markers
// must be present: when de is missing, find returns npos and substr throws std::out_of_range.
// Since the end marker is part of the result, a caller that wants the text without it has to cut
// it off, as EventoAssinado does with the closing quote.
std::string Trecho(const std::string& s, const std::string& de, const std::string& ate) {
  const std::size_t a = s.find(de);
  const std::size_t b = s.find(ate, a);
  return s.substr(a, b + ate.size() - a);
}

// Takes out CR and LF alone; blanks and tabs that indent the sample stay, which is why SemTrecho
// below also removes the blanks before a piece.
std::string SemQuebras(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

// text without each occurrence of piece and the blanks before it; with after, only where those blanks follow it.
std::string SemTrecho(std::string text, const std::string& piece, const std::string& after = "") {
  // piece must not be empty: find would then return the same position again and again and the loop
  // would not end.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
    // start walks back over the blanks in front of the piece, so the element goes together with
    // its indentation.
    std::size_t start = at;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
    // The size test comes first so that the subtraction cannot wrap below zero. With an empty
    // after, the comparison covers no characters and always holds, so each occurrence is removed.
    // With "</vOrig>", the text "</vOrig>  <vDesc>0.00</vDesc>" loses the blanks and the element,
    // while the same element behind another tag is kept.
    if (start >= after.size() && text.compare(start - after.size(), after.size(), after) == 0) {
      text.erase(start, at + piece.size() - start);
      // The text behind the cut has moved down to start, so the search goes on from there; a later
      // position could step over an occurrence that now begins at start.
      at = start;
    } else {
      // Steps over an occurrence that is kept; without this the next find would return it again.
      at += piece.size();
    }
  }
  return text;
}

// The signed NF-e of the sample; for layout 3.10 turned into that layout's form.
std::string NFeAssinada(TVersaoManual v) {
  // The sample is a 4.00 document, so this is already the result for every layout but 3.10. The
  // edits below change signed content, so the signature no longer matches it; that does not matter
  // to the schema check, which looks at structure and not at digests.
  std::string nfe = SemQuebras(Trecho(Amostra(), "<NFe>", "</NFe>"));
  if (v != vm50a) return nfe;
  using rtl::StringReplace;
  // The replacement is tied to the attribute, so an amount of 4.00 in the document is not touched.
  nfe = StringReplace(nfe, R"(versao="4.00")", R"(versao="3.10")");
  // Layout 3.10 wants indPag directly after natOp; the schema fixes the order, so the element
  // cannot simply be appended somewhere else.
  nfe = StringReplace(nfe, "</natOp>", "</natOp><indPag>1</indPag>");
  // These elements came with layout 4.00. They are matched with the value 0.00, so a sample with
  // another amount in one of them would keep it and then fail the 3.10 schema.
  for (const std::string t : {"vFCP", "vFCPST", "vFCPSTRet", "vIPIDevol"})
    nfe = SemTrecho(nfe, "<" + t + ">0.00</" + t + ">");
  // Leaves the elements in place but empty, the form in which 3.10 states that an item has no
  // GTIN.
  nfe = StringReplace(nfe, "SEM GTIN", "");
  // The first opening and the last closing tag bound the whole payment block, and the 6 added
  // below is the length of "</pag>". For a block that opens at 100 and closes at 150 the piece is
  // 150 + 6 - 100 = 56 characters. A sample without the block passes through unchanged.
  const std::size_t pag = nfe.find("<pag>"), fimPag = nfe.rfind("</pag>");
  if (pag != std::string::npos && fimPag != std::string::npos && fimPag > pag)
    nfe = SemTrecho(nfe, nfe.substr(pag, fimPag + 6 - pag));
  // Only a zero discount directly after </vOrig> goes; the same text after another element, such
  // as in the totals, stays.
  return SemTrecho(nfe, "<vDesc>0.00</vDesc>", "</vOrig>");
}

// Cuts from the converted document, so the 3.10 edits are included. The start marker has no
// closing bracket because the element carries attributes.
std::string InfNFe(TVersaoManual v) {
  const std::string nfe = NFeAssinada(v);
  return Trecho(nfe, "<infNFe", "</infNFe>");
}

// The same signature serves both layouts; it fills the place of one for the schema and is not
// verified against the content it is put next to.
std::string AssinaturaDaAmostra() { return SemQuebras(Trecho(Amostra(), "<Signature", "</Signature>")); }

// Unlike in NFeAssinada, the replacement is not tied to the versao attribute, so a 4.00 anywhere
// in the protocol would change as well.
std::string ProtNFe(TVersaoManual v) {
  std::string prot = SemQuebras(Trecho(Amostra(), "<protNFe", "</protNFe>"));
  return v == vm50a ? rtl::StringReplace(prot, "4.00", "3.10") : prot;
}

// The defaults stand for an ordinary state without server data. A name the factory does not know
// gives an empty text and no exception, so callers that need a template must test for it.
std::string Molde(TVersaoManual v, std::string_view nome, std::string_view uf = "RS", const TNFeData* dados = nullptr) {
  return TkrvNFeTemplates::LoadTemplate(v, uf, nome, dados);
}

// Counts %s and %d. Each step moves two characters on, so the second half of an escaped percent is
// not read as a new start: "<a>%s</a><b>%d</b>" gives 2 and "%%s" gives 0. A lone % at the end is
// not counted.
std::size_t Lacunas(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t p = s.find('%'); p != std::string::npos; p = s.find('%', p + 2))
    if (p + 1 < s.size() && (s[p + 1] == 's' || s[p + 1] == 'd')) ++n;
  return n;
}

// Format with a list of up to 20 values (Format ignores the padding past the last one).
std::string FormatVetor(const std::string& m, Args a) {
  // A longer list would lose its surplus values in the resize below, so it is reported first.
  EXPECT_LE(a.size(), 20u);
  // Format is called with a braced list, whose length is fixed when compiling; a vector of varying
  // length therefore has to be spread over a fixed number of places.
  a.resize(20, rtl::FormatArg(""));
  return rtl::Format(m, {a[0],  a[1],  a[2],  a[3],  a[4],  a[5],  a[6],  a[7],  a[8],  a[9],
                         a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19]});
}

// Fills a template with exactly as many values as it has placeholders.
std::string Preencher(TVersaoManual v, std::string_view nome, const Args& valores) {
  const std::string m = Molde(v, nome);
  // A wrong count is reported with the template's name but does not stop the fill. Values go in by
  // position, so the count alone does not show two values that were swapped; the schema check of
  // the result has to do that.
  EXPECT_EQ(Lacunas(m), valores.size()) << nome;
  return FormatVetor(m, valores);
}

// peca is true for the templates whose 3.10 text already writes the CNPJ tags around the
// placeholder. Passing true for any other template would leave a bare number in the 3.10 message,
// and passing false for one of these would nest the element in itself.
std::string DocumentoEmitente(TVersaoManual v, bool peca) {
  // The document piece of layout 3.10 is <CNPJ>%s</CNPJ>; 4.00 takes the whole element.
  return (peca && v == vm50a) ? std::string(kCNPJ) : TagCNPJCPF(true, kCNPJ);
}

// The text is taken from layout 4.00 whichever layout is being checked. Only the reference to the
// signed element is filled in, as "#" and its Id; no digest or signature is computed, so the
// result can satisfy a schema but not a verifier.
std::string Assinatura(const std::string& id) { return rtl::Format(Molde(vm60, "signature_info.xml"), {"#" + id}); }

// ---- Events: the head of every infEvento, the signed evento and the batch ----

std::string IdEvento(const std::string& tp) { return "ID" + tp + kChave + "01"; }

// Stands in for the signer: it takes the infEvento out of the filled text and wraps it, with a
// signature block that refers to it, in the signed form. Anything around infEvento in the source
// text, such as the empty Signature of the EPEC template, is dropped here.
std::string EventoAssinado(TVersaoManual v, const std::string& textoEvento) {
  // The signer takes each infEvento of the text into the "assinarevento.xml" element.
  const std::string inf = Trecho(textoEvento, "<infEvento", "</infEvento>");
  // The search starts at the value, since the attribute is spelt Id and does not match "ID". For
  // the cancellation this gives ID110111, the key, 01 and the closing quote; the next line drops
  // the quote and passes the remaining 54 characters on.
  const std::string id = Trecho(inf, "ID", "\"");
  return rtl::Format(Molde(v, "assinarevento.xml"), {inf, Assinatura(id.substr(0, id.size() - 1))});
}

// eventos may be one signed event or several joined together; the batch template has a single
// place for all of them.
std::string Lote(TVersaoManual v, const std::string& nomeLote, const std::string& eventos) {
  return rtl::Format(Molde(v, nomeLote), {"201809260001", eventos});
}

// Describes how one event template differs from the common head. tpEvento is needed even when the
// template has its code written in, because the Id and the name of the detail schema are built
// from it; tpNoMolde only says whether it is passed as a value too.
struct TCasoEvento {
  std::string tpEvento;
  bool tpNoMolde;  // "%s" in place of the code
  bool autorPeca;  // the author is the document piece
  Args parte;      // the values of the event part
};

std::string PreencherEvento(TVersaoManual v, const std::string& nome, const TCasoEvento& c) {
  // The order is that of the placeholders: Id, authority, environment, author, key and date, then
  // the code where the template asks for it, the sequence number and the event's own part. The
  // cancellation thus has 6 + 1 + 1 + 2 = 10 values and the CC-e, whose code is fixed, 6 + 0 + 1 +
  // 1 = 8; Preencher compares the total with the template.
  Args a{IdEvento(c.tpEvento), "43", "2", DocumentoEmitente(v, c.autorPeca), kChave, kDh};
  if (c.tpNoMolde) a.emplace_back(c.tpEvento);
  // The sequence number has to agree with the 01 that ends IdEvento.
  a.emplace_back("1");
  a.insert(a.end(), c.parte.begin(), c.parte.end());
  return Preencher(v, nome, a);
}

// Builds one item group of the events that differ only in their element names. q and u are passed
// twice, for the opening and the closing tag, and grupo opens and closes the whole. extra lands
// inside gControleEstoque, after the unit, so it may only hold elements the schema allows at that
// place.
std::string gItem(const char* grupo, const char* q, const char* u, const char* extra = "") {
  return rtl::Format(R"(<%s nItem="1"><vIBS>10.00</vIBS><vCBS>9.00</vCBS><gControleEstoque><%s>2.0000</%s>)"
                     "<%s>UN</%s>%s</gControleEstoque></%s>",
                     {grupo, q, q, u, u, extra, grupo});
}

// The keys are the factory's names. Casos walks this table, so an event template added here gets
// its check without another entry there. The values must follow the placeholders of the template,
// and the static is built on the first call and then shared.
const std::map<std::string, TCasoEvento>& CasosEvento() {
  static const std::map<std::string, TCasoEvento> casos{
      {"evento_cancelar.xml", {"110111", true, true, {kProt, "Cancelamento por erro no valor da nota"}}},
      {"evento_pedidoprorrogacao.xml",
       {"111500", true, true, {kProt, R"(<itemPedido numItem="1"><qtdeItem>10</qtdeItem></itemPedido>)"}}},
      {"evento_cancelarpedidoprorrogacao.xml", {"111502", true, true, {IdEvento("111500"), kProt}}},
      {"eventocce.xml", {"110110", false, false, {"Endereco do destinatario: Av. Teste, 2040, Centro"}}},
      {"evento_enviocomprovanteentrega.xml",
       {"110130",
        true,
        false,
        {"43", "1", kVerAplic, kDh, "52998224725", "JOSE DA SILVA", "<latGPS>-29.637800</latGPS>",
         "<longGPS>-50.930500</longGPS>", kHash, kDh}}},
      {"evento_cancelacomprovanteentrega.xml", {"110131", true, false, {"43", "1", kVerAplic, kProt}}},
      {"evento_insucessoentrega.xml",
       {"110192",
        true,
        false,
        {"43", kVerAplic, kDh, "<nTentativa>1</nTentativa>", "4",
         "<xJustMotivo>Destinatario recusou o recebimento da mercadoria</xJustMotivo>", "<latGPS>-29.637800</latGPS>",
         "<longGPS>-50.930500</longGPS>", kHash, kDh}}},
      {"evento_cancelainsucessoentrega.xml", {"110193", true, false, {"43", kVerAplic, kProt}}},
      {"evento_envioatorinteressado.xml",
       {"110150", true, false, {"43", "1", kVerAplic, TagCNPJCPF(true, kCNPJDest), "0", ""}}},
      {"evento_conciliacaofinanceira.xml",
       {"110750",
        true,
        false,
        {kVerAplic, std::string("<indPag>0</indPag><tPag>01</tPag><vPag>500.00</vPag><dPag>2018-09-26</dPag>") +
                        "<CNPJPag>" + kCNPJDest + "</CNPJPag><UFPag>SP</UFPag><CNPJReceb>" + kCNPJ +
                        "</CNPJReceb><UFReceb>RS</UFReceb>"}}},
      {"evento_cancelaconciliacaofinanceira.xml", {"110751", true, false, {kVerAplic, kProt}}},
      {"evento_cancelamentodeevento.xml", {"110001", false, false, {"43", kVerAplic, "112110", kProt}}},
      {"evento_efetivopagamento.xml", {"112110", false, false, {"43", kVerAplic}}},
      {"evento_informeperecimentoperca.xml",
       {"112130",
        false,
        false,
        {"43", kVerAplic,
         gItem("gPerecimento", "qPerecimento", "uPerecimento", "<vIBS>1.00</vIBS><vCBS>0.90</vCBS>")}}},
      {"evento_fornecimentonaorealizado.xml",
       {"112140", false, false, {"43", kVerAplic, gItem("gItemNaoFornecido", "qNaoFornecida", "uNaoFornecida")}}},
      {"evento_atualizacaodataentrega.xml", {"112150", false, false, {"43", kVerAplic, "2018-10-05"}}},
      {"evento_apropriacaocreditopresumido.xml",
       {"211110",
        false,
        false,
        {"43", kVerAplic,
         R"(<gCredPres nItem="1"><vBC>500.00</vBC><gIBS><cCredPres>01</cCredPres><pCredPres>1.0000</pCredPres>)"
         "<vCredPres>5.00</vCredPres></gIBS></gCredPres>"}}},
      {"evento_consumopessoal.xml",
       {"211120",
        false,
        false,
        {"43", "2", kVerAplic,
         std::string(R"(<gConsumo nItem="1"><vIBS>10.00</vIBS><vCBS>9.00</vCBS><gControleEstoque>)") +
             "<qConsumo>1.0000</qConsumo><uConsumo>UN</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>" +
             kChave + "</chaveAcesso><nItem>1</nItem></DFeReferenciado></gConsumo>"}}},
      {"evento_perecimentotransporte.xml",
       {"211124", false, false, {"43", kVerAplic, gItem("gPerecimento", "qPerecimento", "uPerecimento")}}},
      {"evento_aceitedebito.xml", {"211128", false, false, {"43", kVerAplic, "1"}}},
      {"evento_imobilizacaoitem.xml",
       {"211130", false, false, {"43", kVerAplic, gItem("gImobilizacao", "qImobilizado", "uImobilizado")}}},
      {"evento_apropriacaocreditocombustivel.xml",
       {"211140", false, false, {"43", kVerAplic, gItem("gConsumoComb", "qComb", "uComb")}}},
      {"evento_apropriacaocredito.xml",
       {"211150",
        false,
        false,
        {"43", kVerAplic, R"(<gCredito nItem="1"><vCredIBS>10.00</vCredIBS><vCredCBS>9.00</vCredCBS></gCredito>)"}}},
      {"evento_manifestacaotransfibs.xml", {"212110", true, false, {"43", "8", kVerAplic, "1"}}},
      {"evento_manifestacaotransfcbs.xml", {"212120", false, false, {"43", kVerAplic, "0"}}},
  };
  return casos;
}

// ---- What each template name must give ----

struct TMensagem {
  // Checked to be well-formed in every case, also when both schema names below are empty.
  std::string xml;
  std::string esquema;         // file name of the XSD in the schema packages; empty: well-formed only
  std::string esquemaDetalhe;  // XSD of the event detail (detEvento), when there is one
};

using TCaso = std::function<std::vector<TMensagem>(TVersaoManual)>;

// Only vm50a means 3.10; every other manual gives 4.00, just as the factory answers vm30 with the
// 4.00 text.
std::string Versao(TVersaoManual v) { return v == vm50a ? "3.10" : "4.00"; }

std::string InutNFe(TVersaoManual v) {
  // The Id repeats, padded with zeros, the values given below: 43, 18, the CNPJ, 55, series 1 as
  // 001, number 10 as 000000010 and number 20 as 000000020. With the letters this makes 43
  // characters. A change to one of those values has to be made in both places.
  const std::string id = std::string("ID4318") + kCNPJ + "55001000000010000000020";
  const std::string inf = Preencher(v, "infinut_inutilizarnf.xml",
                                    {id, "2", "43", "18", DocumentoEmitente(v, true), "55", "1", "10", "20",
                                     "Falha no sistema de numeracao das notas"});
  // The signature refers to the same id that was written into the infInut, so the two pieces
  // belong together.
  return rtl::Format(Molde(v, "assinar_inutilizacao.xml"), {inf, Assinatura(id)});
}

TMensagem MensagemEvento(TVersaoManual v, const std::string& nome) {
  // at throws std::out_of_range for a name without a case. From here the text goes through the
  // filling, the signed form and the batch, and the detail schema follows from the code: 110111
  // gives e110111_v1.00.xsd.
  const TCasoEvento& c = CasosEvento().at(nome);
  return {Lote(v, "evento_envio.xml", EventoAssinado(v, PreencherEvento(v, nome, c))), "envEvento_v1.00.xsd",
          "e" + c.tpEvento + "_v1.00.xsd"};
}

// Kept out of CasosEvento because its head is different: authority, event code and sequence number
// are written into the template, so the value list of PreencherEvento would not fit its
// placeholders.
std::string TextoEPEC(TVersaoManual v) {
  return Preencher(v, "evento_epec.xml",
                   {IdEvento("110140"), "2", TagCNPJCPF(true, kCNPJ), kChave, kDh, "43", kDh, "1", "0018000762", "SP",
                    TagCNPJCPF(true, kCNPJDest), "<IE>112006603110</IE>", "500.00", "0.00", "0.00"});
}

// The descEvento the event schemas allow for each manifestation code.
std::string DescricaoManifestacao(const std::string& aTpEvento) {
  // The schemas compare these texts exactly, without accents. A code missing here makes at throw,
  // so a new manifestation cannot pass with an empty description.
  static const std::map<std::string, std::string> kDescricoes{{"210200", "Confirmacao da Operacao"},
                                                              {"210210", "Ciencia da Operacao"},
                                                              {"210220", "Desconhecimento da Operacao"},
                                                              {"210240", "Operacao nao Realizada"}};
  return kDescricoes.at(aTpEvento);
}

std::string Manifestacao(TVersaoManual v, const std::string& nome, const std::string& doc, const std::string& tp,
                         const std::string& just) {
  // Handles both recipient templates. They already carry the CNPJ or CPF tags, so doc is the bare
  // number in either layout.
  std::string m = Molde(v, nome);
  Args a{IdEvento(tp), "91", "2", doc, kChave, kDh, tp, "1", DescricaoManifestacao(tp)};
  // The element goes together with its placeholder, so the nine values collected above fit. With a
  // reason the placeholder stays and the reason becomes the tenth value. Leaving the element in
  // and passing an empty text would give an empty xJust, which the schema refuses.
  if (just.empty())
    m = rtl::StringReplace(m, "<xJust>%s</xJust>", "");  // only "Operacao nao Realizada" carries a reason
  else
    a.emplace_back(just);
  // The check Preencher makes, repeated here because the template may have been shortened after it
  // was loaded.
  EXPECT_EQ(Lacunas(m), a.size());
  return FormatVetor(m, a);
}

// A reply written by hand for the kChave document. It reports event 110111, so it fits the
// cancellation it is stored with in eventoxml_dest.xml; in manxmlevento_dest.xml it accompanies
// another event, which is harmless there because that file is only checked to be well-formed.
std::string RetEvento() {
  return std::string(R"(<retEvento versao="1.00"><infEvento><tpAmb>2</tpAmb><verAplic>RS20180914</verAplic>)") +
         "<cOrgao>43</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
         kChave + "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento>" +
         "<nSeqEvento>1</nSeqEvento><dhRegEvento>" + kDh + "</dhRegEvento><nProt>143180006932434</nProt>" +
         "</infEvento></retEvento>";
}

// The request each envelope carries, by envelope name.
const std::map<std::string, std::string>& MensagemDoEnvelope() {
  // The compressed batch envelope is missing on purpose: its body is packed text, not an element
  // that could be taken out and validated, so Envelope treats it apart.
  static const std::map<std::string, std::string> m{
      {"pedido_status.soap", "pedido_status.xml"},
      {"pedido_consultanf.soap", "pedido_consultanf.xml"},
      {"pedido_consultarecibo.soap", "pedido_consultarecibo.xml"},
      {"pedido_enviarnfe.soap", "pedido_enviarnota.xml"},
      {"pedido_inutilizarnf.soap", "pedido_inutilizarnf.xml"},
      {"pedido_consultacadastro.soap", "pedido_consultacadastro.xml"},
      {"envio.soap", "evento_envio.xml"},
      {"consulta_dest.soap", "consulta_nfdestinadas.xml"},
      {"evento_downloadnfe.soap", "evento_downloadnfe.xml"},
      {"consulta_dfe.soap", "consulta_distribuicaodfe.xml"},
      {"consulta_gtin.soap", "consulta_gtin.xml"},
  };
  return m;
}

// Declared ahead because Envelope looks requests up in Casos while Casos holds functions that call
// Envelope.
const std::map<std::string, TCaso>& Casos();

// An envelope filled as the web-service classes fill it: Forms A and C with the state code and the
// message, the others with the message alone. The message taken back out of the body must still be valid.
std::vector<TMensagem> Envelope(TVersaoManual v, const std::string& nome) {
  const std::string envelope = Molde(v, nome);
  std::vector<TMensagem> out;
  if (nome == "pedido_enviarnfezip.soap") {
    TkrvTarnUtils u;
    // Built from the first message of the uncompressed batch's own case, so both forms send the
    // same content.
    const std::string lote = u.CompressBase64Gz(Casos().at("pedido_enviarnota.xml")(v)[0].xml);
    // One or two values, depending on whether this layout's form has a place for the state code.
    // Only well-formedness is asked of the result, since its content is packed.
    out.push_back(
        {Lacunas(envelope) == 2 ? rtl::Format(envelope, {"43", lote}) : rtl::Format(envelope, {lote}), "", ""});
    return out;
  }
  // A request may have several cases, and each is sent through the envelope: the registration
  // query has two and so gives four entries here, the distribution query has three and gives six.
  for (const TMensagem& msg : Casos().at(MensagemDoEnvelope().at(nome))(v)) {
    const std::string xml =
        Lacunas(envelope) == 2 ? rtl::Format(envelope, {"43", msg.xml}) : rtl::Format(envelope, {msg.xml});
    std::string corpo;
    TkrvTarnUtils u;
    // Matching by local name finds nfeDadosMsg with any prefix or namespace, since these differ
    // between the envelopes. The final step selects the request element inside it.
    EXPECT_TRUE(u.XPathSelectSingleNode(xml, "//*[local-name()='nfeDadosMsg']/*", corpo)) << nome;
    // Two entries for each message: the whole envelope, which only has to be well-formed, and the
    // extracted body with the schemas of the original request. The second shows that the
    // envelope's namespaces and the filling did not spoil the message.
    out.push_back({xml, "", ""});
    out.push_back({corpo, msg.esquema, msg.esquemaDetalhe});
  }
  return out;
}

const std::map<std::string, TCaso>& Casos() {
  using V = TVersaoManual;
  // The lambda runs once, on the first call. The entries store functions and not texts, so nothing
  // is filled until a test asks for it with its layout. That delay is needed: an envelope entry
  // calls Casos again, and doing so during this initialisation would re-enter the static while it
  // is being built.
  static const std::map<std::string, TCaso> casos = [] {
    std::map<std::string, TCaso> c;
    // The stored functions outlive this local, so they capture it by value; a capture by reference
    // would dangle as soon as the map is returned. With "consStatServ" and layout 3.10 it gives
    // consStatServ_v3.10.xsd.
    auto esquema = [](const std::string& raiz, V v) { return raiz + "_v" + Versao(v) + ".xsd"; };
    c["pedido_status.xml"] = [=](V v) {
      return std::vector<TMensagem>{{Preencher(v, "pedido_status.xml", {"2", "43"}), esquema("consStatServ", v), ""}};
    };
    c["pedido_consultanf.xml"] = [=](V v) {
      return std::vector<TMensagem>{
          {Preencher(v, "pedido_consultanf.xml", {"2", kChave}), esquema("consSitNFe", v), ""}};
    };
    c["pedido_consultarecibo.xml"] = [=](V v) {
      return std::vector<TMensagem>{
          {Preencher(v, "pedido_consultarecibo.xml", {"2", "431000000000001"}), esquema("consReciNFe", v), ""}};
    };
    // The last value is left empty because one document is enough; the template has two places
    // next to each other for documents.
    c["pedido_enviarnota.xml"] = [=](V v) {
      return std::vector<TMensagem>{
          {Preencher(v, "pedido_enviarnota.xml", {"201809260001", NFeAssinada(v), ""}), esquema("enviNFe", v), ""}};
    };
    // The signature is the sample's own and is put next to the infNFe of the layout under check,
    // so for 3.10 the two match in form only.
    c["assinar_nota.xml"] = [=](V v) {
      return std::vector<TMensagem>{
          {rtl::Format(Molde(v, "assinar_nota.xml"), {InfNFe(v), AssinaturaDaAmostra()}), esquema("nfe", v), ""}};
    };
    // The infInut piece is no document by itself and has no schema of its own. Both names
    // therefore share one case, which puts the piece into its signed wrapper and validates the
    // whole.
    const TCaso inut = [=](V v) { return std::vector<TMensagem>{{InutNFe(v), esquema("inutNFe", v), ""}}; };
    c["infinut_inutilizarnf.xml"] = inut;
    c["assinar_inutilizacao.xml"] = inut;
    // Takes a finished inutNFe as its only value, and the result must still satisfy that element's
    // schema.
    c["pedido_inutilizarnf.xml"] = [=](V v) {
      return std::vector<TMensagem>{{Preencher(v, "pedido_inutilizarnf.xml", {InutNFe(v)}), esquema("inutNFe", v), ""}};
    };
    // The company may be chosen by its document or by its state registration. Both go into the
    // same placeholder as complete elements, so both forms are checked.
    c["pedido_consultacadastro.xml"] = [](V v) {
      return std::vector<TMensagem>{
          {Preencher(v, "pedido_consultacadastro.xml", {"SP", TagCNPJCPF(true, kCNPJDest)}), "consCad_v2.00.xsd", ""},
          {Preencher(v, "pedido_consultacadastro.xml", {"SP", "<IE>112006603110</IE>"}), "consCad_v2.00.xsd", ""}};
    };
    c["consulta_gtin.xml"] = [](V v) {
      return std::vector<TMensagem>{{Preencher(v, "consulta_gtin.xml", {"7891000315507"}), "consGTIN_v1.00.xsd", ""}};
    };
    // These headers have no placeholders, hence the empty list, which Preencher also confirms. The
    // captured pointer refers to a string literal and so stays valid after the loop.
    for (const char* cabec : {"cabec_consultacadastro.xml", "cabec_consultanf.xml", "cabec_enviarnota.xml"})
      c[cabec] = [cabec](V v) { return std::vector<TMensagem>{{Preencher(v, cabec, {}), "", ""}}; };
    // The root here is the Signature itself, so the walk over the table picks the signature
    // namespace for it from the schema's file name.
    c["signature_info.xml"] = [](V v) {
      return std::vector<TMensagem>{
          {Preencher(v, "signature_info.xml", {"#NFe" + std::string(kChave)}), "xmldsig-core-schema_v1.01.xsd", ""}};
    };
    // Events: each filled, signed and sent in a batch.
    for (const auto& [nome, caso] : CasosEvento()) {
      (void)caso;
      // C++17 does not let a lambda capture a structured binding by name, so the name is copied
      // into a capture of its own; each stored function keeps its own copy.
      c[nome] = [nome = nome](V v) { return std::vector<TMensagem>{MensagemEvento(v, nome)}; };
    }
    // The wrapper is validated through the CC-e, since it has to hold an infEvento to be a valid
    // message.
    c["assinarevento.xml"] = [](V v) { return std::vector<TMensagem>{MensagemEvento(v, "eventocce.xml")}; };
    for (const char* lote : {"evento_envio.xml", "evento_enviocancelar.xml", "enviocce.xml", "envioepec.xml",
                             "envio_manifestacaodestinatario.xml"})
      c[lote] = [lote](V v) {
        // Two different events in one batch show that the single placeholder takes more than one.
        // The detail schema is left empty below because a message can name only one and these two
        // need different ones; each event's own case checks its detail.
        const std::string eventos =
            EventoAssinado(v, PreencherEvento(v, "evento_cancelar.xml", CasosEvento().at("evento_cancelar.xml"))) +
            EventoAssinado(v, PreencherEvento(v, "eventocce.xml", CasosEvento().at("eventocce.xml")));
        return std::vector<TMensagem>{{Lote(v, lote, eventos), "envEvento_v1.00.xsd", ""}};
      };
    c["evento_epec.xml"] = [](V v) {
      return std::vector<TMensagem>{
          {Lote(v, "envioepec.xml", EventoAssinado(v, TextoEPEC(v))), "envEvento_v1.00.xsd", "e110140_v1.00.xsd"}};
    };
    // The one manifestation that carries a reason, so this case covers the text with its xJust
    // element.
    c["evento_manifestacaodestinatariocnpj.xml"] = [](V v) {
      const std::string t = Manifestacao(v, "evento_manifestacaodestinatariocnpj.xml", kCNPJ, "210240",
                                         "Mercadoria devolvida ao remetente por avaria");
      return std::vector<TMensagem>{{Lote(v, "envio_manifestacaodestinatario.xml", EventoAssinado(v, t)),
                                     "envEvento_v1.00.xsd", "e210240_v1.00.xsd"}};
    };
    // The counterpart without a reason, sent by a person: the bare CPF goes between the tags of
    // the template.
    c["evento_manifestacaodestinatariocpf.xml"] = [](V v) {
      const std::string t =
          Manifestacao(v, "evento_manifestacaodestinatariocpf.xml", "52998224725", "210210", "");
      return std::vector<TMensagem>{{Lote(v, "envio_manifestacaodestinatario.xml", EventoAssinado(v, t)),
                                     "envEvento_v1.00.xsd", "e210210_v1.00.xsd"}};
    };
    // Distribution DF-e: each way of selecting documents.
    c["consulta_distribuicaodfe.xml"] = [](V v) {
      // The schema takes one selection at a time, so each gets a message of its own. They share
      // the last placeholder and are passed as whole elements.
      std::vector<TMensagem> out;
      for (const std::string& sel : std::vector<std::string>{
               "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>", "<consNSU><NSU>000000000000123</NSU></consNSU>",
               std::string("<consChNFe><chNFe>") + kChave + "</chNFe></consChNFe>"})
        out.push_back({Preencher(v, "consulta_distribuicaodfe.xml", {"2", "43", TagCNPJCPF(true, kCNPJ), sel}),
                       "distDFeInt_v1.01.xsd", ""});
      return out;
    };
    c["consulta_nfdestinadas.xml"] = [](V v) {
      // The two indicators are passed as integers because their placeholders are %d; Format throws
      // EConvertError for text there.
      return std::vector<TMensagem>{
          {Preencher(v, "consulta_nfdestinadas.xml", {"2", DocumentoEmitente(v, true), 0, 1, "000000000000000"}),
           "consNFeDest_v1.01.xsd", ""}};
    };
    c["evento_downloadnfe.xml"] = [](V v) {
      // Several keys fit into the one placeholder as repeated elements. The second key belongs to
      // the other company of the constants above.
      return std::vector<TMensagem>{{Preencher(v, "evento_downloadnfe.xml",
                                               {"2", DocumentoEmitente(v, true),
                                                std::string("<chNFe>") + kChave + "</chNFe><chNFe>" +
                                                    "35170358716523000119550010000000301000000300</chNFe>"}),
                                     "downloadNFe_v1.00.xsd", ""}};
    };
    // Distribution files.
    const TCaso nfeProc = [=](V v) {
      return std::vector<TMensagem>{
          {Preencher(v, "resposta_eventodownloadnfe.xml", {NFeAssinada(v), ProtNFe(v)}), esquema("procNFe", v), ""}};
    };
    // This template takes the complete protNFe element, unlike the next one.
    c["resposta_eventodownloadnfe.xml"] = nfeProc;
    c["envioxml_dest.xml"] = [=](V v) {
      // envioxml_dest.xml writes the protNFe element itself, with its namespace and version, so
      // only the infProt inside is passed. Giving it the whole protocol would nest one protNFe in
      // another and the schema would refuse it.
      const std::string prot = ProtNFe(v);
      const std::string infProt = Trecho(prot, "<infProt>", "</infProt>");
      return std::vector<TMensagem>{
          {Preencher(v, "envioxml_dest.xml", {NFeAssinada(v), infProt}), esquema("procNFe", v), ""}};
    };
    c["eventoxml_dest.xml"] = [](V v) {
      // The cancellation is used because RetEvento reports that event's code, which keeps request
      // and reply of one file consistent.
      const std::string evento =
          EventoAssinado(v, PreencherEvento(v, "evento_cancelar.xml", CasosEvento().at("evento_cancelar.xml")));
      return std::vector<TMensagem>{
          {Preencher(v, "eventoxml_dest.xml", {evento, RetEvento()}), "procEventoNFe_v1.00.xsd", ""}};
    };
    // No schema of these packages names the roots these files are stored with: well-formed is what holds.
    c["manxmlevento_dest.xml"] = [](V v) {
      const std::string evento = EventoAssinado(v, Manifestacao(v, "evento_manifestacaodestinatariocnpj.xml", kCNPJ,
                                                                "210200", ""));
      return std::vector<TMensagem>{{Preencher(v, "manxmlevento_dest.xml", {evento, RetEvento()}), "", ""}};
    };
    c["inutxml_dest.xml"] = [](V v) {
      // The reply is a bare stub; no schema is applied here, so it only has to be an element.
      return std::vector<TMensagem>{
          {Preencher(v, "inutxml_dest.xml", {InutNFe(v), R"(<retInutNFe versao="4.00"><infInut/></retInutNFe>)"}), "",
           ""}};
    };
    c["cancxml_dest.xml"] = [](V v) {
      // Both parts are stubs for the same reason; what is checked is that the skeleton around them
      // stays well-formed.
      return std::vector<TMensagem>{
          {Preencher(v, "cancxml_dest.xml", {R"(<cancNFe versao="2.00"/>)", R"(<retCancNFe versao="2.00"/>)"}), "",
           ""}};
    };
    for (const auto& [env, msg] : MensagemDoEnvelope()) {
      (void)msg;
      c[env] = [env = env](V v) { return Envelope(v, env); };
    }
    // Added by hand because it is not in the table the loop above walks.
    c["pedido_enviarnfezip.soap"] = [](V v) { return Envelope(v, "pedido_enviarnfezip.soap"); };
    return c;
  }();
  return casos;
}

// Errors of validating xml against the XSD of that name in every schema package that has it.
std::string Validar(const std::string& xml, const std::string& xsd, const std::string& uri) {
  std::string erros;
  int pacotes = 0;
  // The names are joined directly to the schema folder and the file name, so each keeps its
  // closing slash.
  for (const char* pacote : {"PL_009_V4/", "PL_010_V1.30/"}) {
    const std::string arquivo = test::SchemasDir() + pacote + xsd;
    // Not each package has each schema, so an absent file is skipped; the count below makes sure
    // that at least one package had it.
    if (!rtl::FileExists(arquivo)) continue;
    ++pacotes;
    try {
      TkrvTarnUtils().ValidateSchema(xml, uri, arquivo);
    } catch (const rtl::Exception& e) {
      // Errors are collected, not returned at once, so a message refused by both packages shows
      // both reasons, each with its package. Exceptions of other types pass through and fail the
      // test directly.
      erros += std::string(pacote) + ": " + e.Message() + "\n";
    }
  }
  // Without this a mistyped schema name would validate nothing and return the empty text that
  // means success.
  if (pacotes == 0) erros = "no schema package holds " + xsd;
  return erros;
}

// The check above is only worth something if a message the authority would refuse fails it.
TEST(Templates, SchemaCheckRefusesWhatTheAuthorityWouldRefuse) {
  // The environment is given as 3, and the schema knows only 1 and 2.
  EXPECT_NE(
      Validar(Preencher(vm60, "pedido_status.xml", {"3", "43"}), "consStatServ_v4.00.xsd", std::string(kNamespaceNFe)),
      "");
  const std::string cce =
      Lote(vm60, "evento_envio.xml",
           EventoAssinado(vm60, PreencherEvento(vm60, "eventocce.xml", {"110110", false, false, {"curta"}})));
  rtl::TStringList det;
  // The detail is cut out and checked by itself, as in the walk over the table. An ASSERT, because
  // the next line reads the first item.
  ASSERT_TRUE(TkrvTarnUtils().XPathSelectNodes(cce, "//kvo:detEvento", det, std::string(kNamespaceKvo)));
  EXPECT_NE(Validar(det[0], "e110110_v1.00.xsd", std::string(kNamespaceNFe)), "");  // xCorrecao of 5 characters
}

class TemplatesSchema : public ::testing::TestWithParam<TVersaoManual> {};

// Walks the factory's table, so that a template added later must be given its check here too.
TEST_P(TemplatesSchema, EveryTemplateFilledAsItsCallersDoGivesAValidMessage) {
  // Each layout is a run of its own, so a fault in one does not hide the result of the other.
  const TVersaoManual v = GetParam();
  for (std::string_view nome : TkrvNFeTemplates::NomesTemplates()) {
    SCOPED_TRACE(std::string(nome));
    // An empty text means that the factory lists a name it cannot load; filling it would only give
    // confusing errors further down.
    ASSERT_FALSE(Molde(v, nome).empty());
    const auto caso = Casos().find(std::string(nome));
    // A missing case fails instead of being skipped, and the test has to stop here because the
    // loop below uses the iterator.
    ASSERT_NE(caso, Casos().end()) << "no check for the template " << nome;
    for (const TMensagem& m : caso->second(v)) {
      // Comes before the schemas, so that a broken text is reported as such and not as a schema
      // error.
      ASSERT_TRUE(TkrvTarnUtils().IsValidXml(m.xml)) << m.xml;
      if (!m.esquema.empty()) {
        // The namespace must be the one the schema describes. rfind with position 0 tests only the
        // start of the name, so xmldsig-core-schema_v1.01.xsd selects the signature namespace and
        // the others that of the NF-e.
        const std::string uri =
            m.esquema.rfind("xmldsig", 0) == 0 ? std::string(kNamespaceXmlDsig) : std::string(kNamespaceNFe);
        EXPECT_EQ(Validar(m.xml, m.esquema, uri), "") << m.xml;
      }
      if (!m.esquemaDetalhe.empty()) {
        TkrvTarnUtils u;
        rtl::TStringList detalhes;
        // The batch and its details have separate schemas, so each detEvento is taken out and
        // validated against the one for its event code.
        ASSERT_TRUE(u.XPathSelectNodes(m.xml, "//kvo:detEvento", detalhes, std::string(kNamespaceKvo)));
        for (const std::string& d : detalhes.Items())
          EXPECT_EQ(Validar(d, m.esquemaDetalhe, std::string(kNamespaceNFe)), "") << d;
      }
    }
  }
}

// gtest requires unique suffixes made of letters, digits and underscores, so the versions are
// written without their dot.
INSTANTIATE_TEST_SUITE_P(Layouts, TemplatesSchema, ::testing::Values(vm60, vm50a),
                         [](const auto& info) { return info.param == vm50a ? "Layout310" : "Layout400"; });

// ---- Dispatch ----

TEST(Templates, NamesAreLowerCasedAndMustMatchWhole) {
  EXPECT_EQ(Molde(vm60, "Pedido_Status.XML"), Molde(vm60, "pedido_status.xml"));
  // Unknown names give an empty text, not an exception. The list tries a missing extension, an
  // added one, nothing at all, the end of a real name and a leading slash, so neither a prefix nor
  // a suffix match would pass.
  for (const char* nome : {"pedido_status", "pedido_status.xml.bak", "", "consulta.xml", "/pedido_status.xml"})
    EXPECT_EQ(Molde(vm60, nome), "") << nome;
}

TEST(Templates, TheTableHasEveryNameOnceInLowerCase) {
  const auto nomes = TkrvNFeTemplates::NomesTemplates();
  // A template added to or removed from the table has to change this number; an added one also
  // needs an entry in Casos.
  EXPECT_EQ(nomes.size(), 69u);
  std::vector<std::string_view> ordenados(nomes.begin(), nomes.end());
  // adjacent_find sees only neighbours, so sorting is what brings two equal names together.
  std::sort(ordenados.begin(), ordenados.end());
  EXPECT_EQ(std::adjacent_find(ordenados.begin(), ordenados.end()), ordenados.end());
  // The requested name is lower-cased before the lookup, so a table entry with a capital letter
  // could not be reached.
  for (std::string_view n : nomes) EXPECT_EQ(rtl::LowerCase(n), n);
}

TEST(Templates, OnlyTheNationalEnvironmentHasTemplatesOfItsOwn) {
  // Besides the states the list holds "an" in small letters, two numeric codes and an empty text.
  // All must give the common form, so the national environment is recognised by "AN" exactly.
  const std::vector<std::string> ufs{"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG",
                                     "MS", "MT", "PA", "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR",
                                     "RS", "SC", "SE", "SP", "TO", "an", "sp", "35", "91", ""};
  const std::vector<std::string_view> proprios{"consulta_dest.soap", "evento_downloadnfe.soap"};
  for (TVersaoManual v : {vm50a, vm60})
    for (std::string_view nome : TkrvNFeTemplates::NomesTemplates()) {
      // "XX" is no state, so its text serves as the common form the others are compared with.
      const std::string comum = Molde(v, nome, "XX");
      for (const std::string& uf : ufs) EXPECT_EQ(Molde(v, nome, uf), comum) << uf << " " << nome;
      // For layout 3.10 the national environment's forms are the common ones.
      const bool proprio = std::find(proprios.begin(), proprios.end(), nome) != proprios.end();
      // Compares in both directions: the two names must differ for AN in layout 4.00, and every
      // other combination must not. A template that gains a form of its own by accident fails here
      // as well.
      EXPECT_EQ(Molde(v, nome, "AN") != comum, proprio && v == vm60) << nome;
    }
}

TEST(Templates, NationalEnvironmentBatchAndQueryEnvelopes) {
  // The 4.00 batch demands its synchronous flag wherever it is sent.
  for (const char* uf : {"AN", "SP"})
    EXPECT_EQ(Molde(vm60, "pedido_enviarnota.xml", uf),
              R"(<enviNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><idLote>%s</idLote>)"
              "<indSinc>0</indSinc>%s%s</enviNFe>")
        << uf;
  // The national envelope keeps its header with the state code, as layout 3.10's does.
  EXPECT_EQ(Molde(vm60, "consulta_dest.soap", "AN"), Molde(vm50a, "consulta_dest.soap", "SP"));
  EXPECT_EQ(Molde(vm60, "evento_downloadnfe.soap", "AN"), Molde(vm50a, "evento_downloadnfe.soap", "SP"));
  EXPECT_EQ(
      Molde(vm60, "consulta_dest.soap", "SP"),
      R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope">)"
      R"(<soap:Header></soap:Header><soap:Body><nfeDadosMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NfeConsultaDest">)"
      "%s</nfeDadosMsg></soap:Body></soap:Envelope>");
  // This form has two places, the state code and then the message, while the one for SP above has
  // only the message. A caller therefore has to choose its values by the form it received, as
  // Envelope does by counting.
  EXPECT_EQ(
      Molde(vm60, "consulta_dest.soap", "AN"),
      R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope">)"
      R"(<soap:Header><nfeCabecMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NfeConsultaDest"><cUF>%s</cUF>)"
      R"(<versaoDados>1.01</versaoDados></nfeCabecMsg></soap:Header><soap:Body>)"
      R"(<nfeDadosMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NfeConsultaDest">%s</nfeDadosMsg>)"
      "</soap:Body></soap:Envelope>");
}

TEST(Templates, StatusRequestPerLayout) {
  EXPECT_EQ(Molde(vm60, "pedido_status.xml"),
            R"(<consStatServ xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><tpAmb>%s</tpAmb><cUF>%s</cUF>)"
            "<xServ>STATUS</xServ></consStatServ>");
  // The layouts differ in the versao attribute alone, so the same two values fill either.
  EXPECT_EQ(Molde(vm50a, "pedido_status.xml"),
            R"(<consStatServ xmlns="http://www.portalfiscal.inf.br/nfe" versao="3.10"><tpAmb>%s</tpAmb><cUF>%s</cUF>)"
            "<xServ>STATUS</xServ></consStatServ>");
  // The older manuals read their templates from files; a built-in one still answers with layout 4.00.
  EXPECT_EQ(Molde(vm30, "pedido_status.xml"), Molde(vm60, "pedido_status.xml"));
}

TEST(Templates, EnvelopeFormsOfLayouts310And400) {
  EXPECT_EQ(Molde(vm60, "pedido_status.soap"),
            R"(<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope" )"
            R"(xmlns:nfes="http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4"><soap:Header/><soap:Body>)"
            "<nfes:nfeDadosMsg>%s</nfes:nfeDadosMsg></soap:Body></soap:Envelope>");
  EXPECT_EQ(
      Molde(vm50a, "pedido_status.soap"),
      R"(<?xml version="1.0" encoding="utf-8"?><SOAP-ENV:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
      R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope">)"
      R"(<SOAP-ENV:Header><nfeCabecMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2">)"
      "<cUF>%s</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></SOAP-ENV:Header><SOAP-ENV:Body>"
      R"(<nfeDadosMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2">%s</nfeDadosMsg>)"
      "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
  EXPECT_EQ(
      Molde(vm60, "consulta_dfe.soap"),
      R"(<?xml version="1.0" encoding="utf-8"?><soap12:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
      R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap12="http://www.w3.org/2003/05/soap-envelope">)"
      R"(<soap12:Body><nfeDistDFeInteresse xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe">)"
      "<nfeDadosMsg>%s</nfeDadosMsg></nfeDistDFeInteresse></soap12:Body></soap12:Envelope>");
  // The distribution service has one envelope for both layouts, with no place for a state code.
  EXPECT_EQ(Molde(vm50a, "consulta_dfe.soap"), Molde(vm60, "consulta_dfe.soap"));
  // One placeholder, directly inside nfeDadosMsgZip: the packed text goes there as character data.
  EXPECT_EQ(
      Molde(vm60, "pedido_enviarnfezip.soap"),
      R"(<?xml version="1.0" encoding="UTF-8"?><soap12:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
      R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap12="http://www.w3.org/2003/05/soap-envelope">)"
      R"(<soap12:Body><nfeDadosMsgZip xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4">%s)"
      "</nfeDadosMsgZip></soap12:Body></soap12:Envelope>");
  // Service, prefix and data version of each envelope.
  struct TLinha {
    // The 3.10 fragments run from the end of the service's namespace through the cUF placeholder
    // to versaoDados, so each also fixes that the state code comes before the data version. The
    // 4.00 fragments fix the prefix together with the service it is bound to.
    const char* nome;
    TVersaoManual versao;
    const char* trecho;
  };
  for (const TLinha& l : std::vector<TLinha>{
           {"pedido_consultanf.soap", vm60,
            R"(xmlns:nfec="http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4")"},
           {"pedido_consultarecibo.soap", vm60,
            R"(xmlns:nfer="http://www.portalfiscal.inf.br/nfe/wsdl/NFeRetAutorizacao4")"},
           {"pedido_enviarnfe.soap", vm60, R"(xmlns:nfe="http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4")"},
           {"pedido_inutilizarnf.soap", vm60,
            R"(xmlns:nfe="http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4")"},
           {"envio.soap", vm60, R"(xmlns:nfer="http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4")"},
           {"pedido_consultanf.soap", vm50a, "wsdl/NfeConsulta2\"><cUF>%s</cUF><versaoDados>3.10<"},
           {"pedido_consultarecibo.soap", vm50a, "wsdl/NfeRetAutorizacao\"><cUF>%s</cUF><versaoDados>3.10<"},
           {"pedido_enviarnfe.soap", vm50a, "wsdl/NfeAutorizacao\"><cUF>%s</cUF><versaoDados>3.10<"},
           {"pedido_enviarnfezip.soap", vm50a,
            "<nfeDadosMsgZip xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NfeAutorizacao\">"},
           {"pedido_inutilizarnf.soap", vm50a, "wsdl/NfeInutilizacao2\"><cUF>%s</cUF><versaoDados>3.10<"},
           {"pedido_consultacadastro.soap", vm50a, "wsdl/CadConsultaCadastro2\"><cUF>%s</cUF><versaoDados>2.00<"},
           {"envio.soap", vm50a, "wsdl/RecepcaoEvento\"><cUF>%s</cUF><versaoDados>1.00<"},
           {"evento_downloadnfe.soap", vm50a, "wsdl/NfeDownloadNF\"><cUF>%s</cUF><versaoDados>1.00<"},
           {"consulta_gtin.soap", vm60,
            R"(<ccgConsGTIN xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/ccgConsGtin"><nfeDadosMsg>%s)"},
       }) {
    // The whole template is printed on failure, because the name and a missing fragment do not
    // show what was there instead.
    EXPECT_NE(Molde(l.versao, l.nome).find(l.trecho), std::string::npos) << l.nome << "\n" << Molde(l.versao, l.nome);
  }
}

TEST(Templates, RegistrationEnvelopeOfLayout400FollowsTheServersFile) {
  const std::string comCabecalho =
      R"(<soap12:Header></soap12:Header><soap12:Body><consultaCadastro xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro4"><nfeDadosMsg>%s</nfeDadosMsg></consultaCadastro>)";
  // The form without a header puts nfeDadosMsg straight into the body and carries the namespace on
  // it.
  const std::string semCabecalho =
      R"(<soap12:Body><nfeDadosMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro4">%s</nfeDadosMsg></soap12:Body>)";
  rtl::TMemIniFile ini;
  ini.WriteString("MT", "CadConsulta4Soap", "2");
  ini.WriteString("SP", "CadConsulta4Soap", "1");
  TNFeData dados;
  EXPECT_NE(Molde(vm60, "pedido_consultacadastro.soap", "SP", nullptr).find(comCabecalho), std::string::npos);
  dados.UF = "MT";
  EXPECT_NE(Molde(vm60, "pedido_consultacadastro.soap", "SP", &dados).find(comCabecalho), std::string::npos);  // no INI
  // The data holds only a pointer, so the INI object must live as long as the data is used. From
  // here on the key decides: the state argument stays SP, yet MT's value 2 selects the form
  // without a header, so the state is read from the data.
  dados.ServersIni = &ini;
  EXPECT_NE(Molde(vm60, "pedido_consultacadastro.soap", "SP", &dados).find(semCabecalho), std::string::npos);
  // The fragment alone would also match a text that still had a header in front of it.
  EXPECT_EQ(Molde(vm60, "pedido_consultacadastro.soap", "SP", &dados).find("Header"), std::string::npos);
  for (const char* uf : {"SP", "RS"}) {
    dados.UF = uf;  // "1", and a missing key
    EXPECT_NE(Molde(vm60, "pedido_consultacadastro.soap", "SP", &dados).find(comCabecalho), std::string::npos) << uf;
  }
  // Layout 3.10 does not look at the key: MT still has the value 2, but the answer is the older
  // service's envelope.
  dados.UF = "MT";
  EXPECT_NE(Molde(vm50a, "pedido_consultacadastro.soap", "SP", &dados).find("CadConsultaCadastro2"), std::string::npos);
}

TEST(Templates, EventTemplatesOfTheSameFamilyShareOneText) {
  const std::string lote = Molde(vm60, "evento_envio.xml");
  EXPECT_EQ(lote,
            R"(<envEvento xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00"><idLote>%s</idLote>%s</envEvento>)");
  for (const char* n :
       {"enviocce.xml", "envioepec.xml", "envio_manifestacaodestinatario.xml", "evento_enviocancelar.xml"})
    EXPECT_EQ(Molde(vm60, n), lote) << n;
  const std::string cnpj = Molde(vm60, "evento_manifestacaodestinatariocnpj.xml");
  const std::string cpf = Molde(vm60, "evento_manifestacaodestinatariocpf.xml");
  EXPECT_NE(cnpj.find("<CNPJ>%s</CNPJ><chNFe>"), std::string::npos);
  // Both the opening and the closing tag end in "CPF>", so one replacement changes the pair, and
  // nothing else may differ between the two texts.
  EXPECT_EQ(rtl::StringReplace(cpf, "CPF>", "CNPJ>"), cnpj);
}

TEST(Templates, DocumentPieceOfLayout310) {
  // With the tags in the 3.10 text the value must be the bare number; the plain place of 4.00
  // takes a whole element, so it can hold a CNPJ or a CPF. DocumentoEmitente supplies the value to
  // match.
  EXPECT_NE(Molde(vm50a, "evento_cancelar.xml").find("<tpAmb>%s</tpAmb><CNPJ>%s</CNPJ><chNFe>"), std::string::npos);
  EXPECT_NE(Molde(vm60, "evento_cancelar.xml").find("<tpAmb>%s</tpAmb>%s<chNFe>"), std::string::npos);
  EXPECT_NE(Molde(vm50a, "infinut_inutilizarnf.xml").find("</ano><CNPJ>%s</CNPJ><mod>"), std::string::npos);
  EXPECT_NE(Molde(vm60, "infinut_inutilizarnf.xml").find("</ano>%s<mod>"), std::string::npos);
}

TEST(Templates, EpecFixesItsAuthorityAndSequence) {
  // The filled text is searched, not the template, so the fixed parts are seen among real values;
  // none of them is passed as a value by TextoEPEC.
  const std::string epec = TextoEPEC(vm60);
  for (const char* fixo :
       {"<cOrgao>91</cOrgao>", "<nSeqEvento>1</nSeqEvento>", "<tpAutor>1</tpAutor>", "<verAplic>1</verAplic>",
        "<tpEvento>110140</tpEvento>", "</infEvento><Signature/></evento>"})
    EXPECT_NE(epec.find(fixo), std::string::npos) << fixo;
  // rfind limited to position 0 means "starts with": the evento element, with its namespace, has
  // to open the text.
  EXPECT_EQ(epec.rfind(R"(<evento versao="1.00" xmlns="http://www.portalfiscal.inf.br/nfe">)", 0), 0u);
}

TEST(Templates, RecipientQueryTakesIntegersForItsIndicators) {
  const std::string m = Molde(vm60, "consulta_nfdestinadas.xml");
  // 2 and 0 are integers here. The same digits given as text below are refused by Format, so a
  // caller must not convert its indicators to strings.
  EXPECT_NE(rtl::Format(m, {"2", "<CNPJ>1</CNPJ>", 2, 0, "0"}).find("<indNFe>2</indNFe><indEmi>0</indEmi>"),
            std::string::npos);
  EXPECT_THROW(rtl::Format(m, {"2", "<CNPJ>1</CNPJ>", "2", "0", "0"}), rtl::EConvertError);
}

TEST(Templates, DistributionSkeletonsKeepTheirDeclarationsAndRoots) {
  // The protNFe element belongs to the skeleton, which is why its value is an infProt and not a
  // whole protocol.
  EXPECT_EQ(
      Molde(vm60, "envioxml_dest.xml"),
      R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe">%s)"
      R"(<protNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">%s</protNFe></nfeProc>)");
  EXPECT_EQ(Molde(vm60, "cancxml_dest.xml").rfind(R"(<?xml version="1.0" encoding="utf-8"?><procCancNFe )", 0), 0u);
  EXPECT_NE(Molde(vm60, "eventoxml_dest.xml")
                .find(R"(<procEventoNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00">)"),
            std::string::npos);
  // Two places side by side: the signed event first, then the authority's reply.
  EXPECT_NE(Molde(vm60, "manxmlevento_dest.xml").find(R"(versao="1.00">%s%s</procEventoNFe>)"), std::string::npos);
  EXPECT_EQ(
      Molde(vm50a, "inutxml_dest.xml"),
      R"(<?xml version="1.0" encoding="UTF-8"?><ProcInutNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="3.10">%s%s</ProcInutNFe>)");
}

TEST(Templates, NoTemplateHoldsALineBreak) {
  for (TVersaoManual v : {vm50a, vm60})
    for (std::string_view nome : TkrvNFeTemplates::NomesTemplates()) {
      const std::string m = Molde(v, nome);
      // White space between elements is part of the canonical form, so a break or tab inside a
      // signed element would enter its digest. The check covers the wrappers as well.
      EXPECT_EQ(m.find_first_of("\r\n\t"), std::string::npos) << nome;
    }
}

// Before 5.0a the events read their templates from the installation's files: in every state's folder and
// every state's letters' folder of the installed tree each one is the text the engine builds in for 5.0a,
// but the downloaded NF-e's file, which is of layout 2.00 there.
TEST(Templates, TheInstalledEventTemplatesOfManual50AreTheBuiltInOnes) {
  struct Caso {
    const char* Pasta;  // below the template root, before the state
    const char* Nome;
    const char* Diferenca;  // "from|to" in the built-in text, or ""
  };
  // The names keep the spelling of the files, which matters on a file system that tells capitals
  // apart. The same spelling serves for the built-in text because the factory lower-cases the
  // name.
  const Caso casos[] = {
      {"vm50", "assinarEvento.xml", ""},
      {"vm50", "envio.soap", ""},
      {"vm50", "evento_envio.xml", ""},
      {"vm50", "evento_enviocancelar.xml", ""},
      {"vm50", "envio_manifestacaodestinatario.xml", ""},
      {"vm50", "eventoxml_dest.xml", ""},
      {"vm50", "manxmlevento_dest.xml", ""},
      {"vm50", "consulta_distribuicaodfe.xml", ""},
      {"vm50", "consulta_dfe.soap", ""},
      {"vm50", "consulta_nfdestinadas.xml", ""},
      {"vm50", "consulta_dest.soap", ""},
      {"vm50", "evento_downloadNFe.xml", ""},
      {"vm50", "evento_downloadNFe.soap", ""},
      {"vm50", "resposta_eventoDownloadNFe.xml", "versao=\"3.10\"|versao=\"2.00\""},
      {"cce", "envioCCe.xml", ""},
  };
  const std::string raiz = test::InstalledTree() + "Templates/";
  const rtl::TMemIniFile servidores(test::InstalledTree() + "nfeServidoresHom.ini");
  rtl::TStringList secoes;
  servidores.ReadSections(secoes);
  int estados = 0;
  for (const std::string& uf : secoes.Items()) {
    // Sections are kept by the length of their name alone: two letters count as a state.
    if (uf.size() != 2) continue;  // the contingency services and the portal are no state
    ++estados;
    for (const Caso& c : casos) {
      // For SP and envio.soap this is Templates/vm50/SP/envio.soap below the installed tree.
      const std::string arquivo = raiz + c.Pasta + "/" + uf + "/" + c.Nome;
      ASSERT_TRUE(rtl::FileExists(arquivo)) << arquivo;
      std::string esperado = TkrvNFeTemplates::LoadTemplate(vm50a, uf, c.Nome, nullptr);
      ASSERT_FALSE(esperado.empty()) << c.Nome;
      if (*c.Diferenca) {
        // The first half is what the built-in text says and the second what the file says. For the
        // downloaded NF-e, versao="3.10" becomes versao="2.00" before the comparison, so the rest
        // of the text must still be equal.
        const std::vector<std::string> d = rtl::Split(c.Diferenca, '|');
        esperado = rtl::StringReplace(esperado, d.at(0), d.at(1));
      }
      // Compared character by character, so even a line break at the end of an installed file
      // would count as a difference.
      EXPECT_EQ(rtl::ReadTextFile(arquivo), esperado) << arquivo;
    }
  }
  // If the INI could not be read or had no such sections, the loop would check nothing; the count
  // keeps that from passing.
  EXPECT_EQ(estados, 28);  // the 27 states and the national environment
}

// ---- The envelopes as the authority receives them ----

// The simulator of the authority's layout 4.00 services, reached over mutual TLS with the test
// certificate; signed messages are signed for real, so the simulator verifies them.
class TemplatesNoSimulador : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // OpenSSL set up before the test PKI loads its providers: the other order leaves the providers'
    // memory unreleased at exit, which LeakSanitizer reports.
    OPENSSL_init_crypto(0, nullptr);
    // One simulator serves the whole suite, so what one test sends is still known to it when
    // another runs. A test that expects a document to be new must not share it with others.
    Sim = new test::TSefazSim(test::SampleAuthority());
  }
  static void TearDownTestSuite() {
    delete Sim;
    Sim = nullptr;
  }
  // The sample NF-e's authority and issuer's certificate: the messages are of the sample's company.
  void SetUp() override {
    // The objects are new for each test, so the settings are made again each time.
    const test::TTestPki& pki = test::TestPki();
    FTarn.HttpSettings().CertificateKind = tarn::tckFile;
    FTarn.HttpSettings().CertificatePath = test::SampleIssuerP12();
    FTarn.HttpSettings().CertificatePassword = pki.Password;
    FTarn.HttpSettings().ArquivoCadeiaCertificados = pki.CaCert;
    // Transport and signing have separate settings. Here both use the issuer's certificate: one
    // opens the TLS connection, the other signs the documents.
    FTarn.SignerSettings().CertificateKind = tarn::tckFile;
    FTarn.SignerSettings().CertificatePath = test::SampleIssuerP12();
    FTarn.SignerSettings().CertificatePassword = pki.Password;
  }
  std::string Assinar(const std::string& xml, const std::string& elemento, const std::string& id) {
    // The setting stays in the component until it is changed, so it is set on each call; the
    // documents here are signed on different elements. id is the value of that element's Id
    // attribute, without "#".
    FTarn.SignerSettings().ElementToSign = elemento;
    return FTarn.SignXmlById(xml, id);
  }
  // The value at xpath of the answer to the envelope template filled with the message.
  std::string Enviar(const std::string& envelope, const std::string& servico, const std::string& mensagem,
                     const std::string& xpath, const TNFeData* dados = nullptr) {
    // The state given to the template is SP, while dados may name another one for the registration
    // envelope.
    const std::string molde = Molde(vm60, envelope, "SP", dados);
    // The 4.00 envelopes used here have only the message's place, so Format below gets a single
    // value. An envelope with a state code would be reported here.
    EXPECT_EQ(Lacunas(molde), 1u) << envelope;
    const std::string resposta =
        FTarn.PostSOAP(Sim->Url(servico), rtl::Format(molde, {mensagem}), test::SoapAction(servico));
    // The outcome of the lookup is not tested here; callers compare the returned value, so a reply
    // without the node shows up as their failed comparison.
    std::string valor;
    FUtils.XPathSelectSingleNode(resposta, xpath, valor, std::string(kNamespaceKvo), true);
    return valor;
  }

  static test::TSefazSim* Sim;
  TkrvTarnX FTarn;
  TkrvTarnUtils FUtils;
};
test::TSefazSim* TemplatesNoSimulador::Sim = nullptr;

TEST_F(TemplatesNoSimulador, QueriesAreAccepted) {
  EXPECT_EQ(Enviar("pedido_status.soap", "NFeStatusServico4", Preencher(vm60, "pedido_status.xml", {"2", "35"}),
                   "//kvo:retConsStatServ/kvo:cStat"),
            "107");
  // This key is not that of the sample, so the answer does not depend on whether the other test
  // has already sent its NF-e.
  EXPECT_EQ(Enviar("pedido_consultanf.soap", "NFeConsultaProtocolo4",
                   Preencher(vm60, "pedido_consultanf.xml", {"2", "35240112345678000195550010000009991000009991"}),
                   "//kvo:retConsSitNFe/kvo:cStat"),
            "217");
  EXPECT_EQ(
      Enviar("pedido_consultarecibo.soap", "NFeRetAutorizacao4",
             Preencher(vm60, "pedido_consultarecibo.xml", {"2", "351000000000999"}), "//kvo:retConsReciNFe/kvo:cStat"),
      "106");
  EXPECT_EQ(Enviar("consulta_gtin.soap", "ccgConsGTIN", Preencher(vm60, "consulta_gtin.xml", {"7891000315507"}),
                   "//kvo:retConsGTIN/kvo:cStat"),
            "9490");
  // Only asks that a status came back, whatever its value, which shows that envelope and request
  // were understood.
  EXPECT_FALSE(Enviar("consulta_dfe.soap", "NFeDistribuicaoDFe",
                      Casos().at("consulta_distribuicaodfe.xml")(vm60)[0].xml, "//kvo:retDistDFeInt/kvo:cStat")
                   .empty());
  // Both forms of the registration query.
  rtl::TMemIniFile ini;
  ini.WriteString("MT", "CadConsulta4Soap", "2");
  TNFeData dados;
  dados.UF = "MT";
  dados.ServersIni = &ini;
  const std::string consCad = Preencher(vm60, "pedido_consultacadastro.xml", {"SP", TagCNPJCPF(true, kCNPJDest)});
  // The casts give both list elements one type, which the loop needs to deduce the list. The null
  // pointer gives the form with a header, MT's data the one without, and the service must answer
  // both alike.
  for (const TNFeData* d : {static_cast<const TNFeData*>(nullptr), static_cast<const TNFeData*>(&dados)})
    EXPECT_EQ(Enviar("pedido_consultacadastro.soap", "CadConsultaCadastro4", consCad, "//kvo:retConsCad//kvo:cStat", d),
              "111");
}

TEST_F(TemplatesNoSimulador, SignedDocumentsAreAcceptedAndVerify) {
  // The batch, plain and compressed.
  const std::string nfe = Assinar(SemQuebras(test::SampleText("signNFe_modelo_55.xml")), "infNFe",
                                  std::string("NFe") + kChave);
  // The NF-e goes in exactly as it was signed. Its line breaks were removed before signing,
  // because removing them afterwards would change the signed content and break the digest.
  const std::string lote = Preencher(vm60, "pedido_enviarnota.xml", {"1", nfe, ""});
  const std::string nRec =
      Enviar("pedido_enviarnfe.soap", "NFeAutorizacao4", lote, "//kvo:retEnviNFe/kvo:infRec/kvo:nRec");
  // The receipt is needed for the next query, so without it the test cannot go on. The batch reply
  // only confirms receipt; the result for the NF-e is asked for with this number.
  ASSERT_EQ(nRec.size(), 15u);
  EXPECT_EQ(Enviar("pedido_consultarecibo.soap", "NFeRetAutorizacao4",
                   Preencher(vm60, "pedido_consultarecibo.xml", {"2", nRec}), "//kvo:protNFe/kvo:infProt/kvo:cStat"),
            "100");
  // The same NF-e again, compressed: now a duplicate.
  const std::string nRecZip = Enviar("pedido_enviarnfezip.soap", "NFeAutorizacao4", FUtils.CompressBase64Gz(lote),
                                     "//kvo:retEnviNFe/kvo:infRec/kvo:nRec");
  // The order of the two sends matters: the plain batch was accepted first, so the packed one is
  // again given a receipt and the duplicate shows only in this query.
  EXPECT_EQ(Enviar("pedido_consultarecibo.soap", "NFeRetAutorizacao4",
                   Preencher(vm60, "pedido_consultarecibo.xml", {"2", nRecZip}), "//kvo:protNFe/kvo:infProt/kvo:cStat"),
            "204");

  // The voiding, signed on its infInut.
  const std::string id = std::string("ID4318") + kCNPJ + "55001000000010000000020";
  const std::string infInut = Preencher(
      vm60, "infinut_inutilizarnf.xml",
      {id, "2", "43", "18", TagCNPJCPF(true, kCNPJ), "55", "1", "10", "20", "Falha no sistema de numeracao das notas"});
  // The place of the signature is left empty, since the signer adds the real one; InutNFe fills it
  // with an unsigned block because its result only meets a schema.
  const std::string inut = Assinar(rtl::Format(Molde(vm60, "assinar_inutilizacao.xml"), {infInut, ""}), "infInut", id);
  EXPECT_EQ(Enviar("pedido_inutilizarnf.soap", "NFeInutilizacao4", Preencher(vm60, "pedido_inutilizarnf.xml", {inut}),
                   "//kvo:retInutNFe/kvo:infInut/kvo:cStat"),
            "102");

  // An event batch: the CC-e signed on its infEvento.
  const std::string cce = PreencherEvento(vm60, "eventocce.xml", CasosEvento().at("eventocce.xml"));
  // The Id handed to the signer must equal the one PreencherEvento wrote, and both come from
  // IdEvento with the CC-e's code.
  const std::string evento =
      Assinar(rtl::Format(Molde(vm60, "assinarevento.xml"), {cce, ""}), "infEvento", IdEvento("110110"));
  // The XPath of the post below joins two codes with a slash, the batch's and the event's, so one
  // reply proves both: an accepted batch could still hold a refused event.
  const std::string envEvento = Lote(vm60, "enviocce.xml", evento);
  // One post: a second one of the same event is a duplicate (573).
  EXPECT_EQ(Enviar("envio.soap", "NFeRecepcaoEvento4", envEvento,
                   "concat(//kvo:retEnvEvento/kvo:cStat, '/', //kvo:retEvento/kvo:infEvento/kvo:cStat)"), "128/135");
}

}  // namespace
}  // namespace krv
