// Events of the tests: infEvento texts of a real key, signed with the test certificate, the batches the
// send logs hold and the authority's answers.
#pragma once

#include <string>

#include "events/krvNFeEventosBase.h"
#include "events/krvNFeEventosMontagem.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"

namespace krv::test {

// The request builder, the answer builder and the default of ArgumentosValidos share this one key,
// so an event and its answer name the same note. It has to keep the 44 digits of an NF-e key,
// because SignedEvento cuts the Id out by fixed positions.
inline const std::string kChaveEvento = kSampleChave;

// The CC-e (110110) or cancellation (110111) infEvento of the key with sequence aSeq.
inline std::string InfEventoDe(const std::string& aTpEvento, int aSeq) {
  // The Id takes the sequence as two digits while nSeqEvento takes it plain: 1 gives "01" here and
  // "1" there, 12 gives "12" in both. A sequence from 0 to 99 keeps the Id at its fixed length.
  const std::string seq = (aSeq < 10 ? "0" : "") + std::to_string(aSeq);
  const std::string det = aTpEvento == "110111"
                              ? "<descEvento>Cancelamento</descEvento><nProt>143180006932433</nProt>"
                                "<xJust>Pedido cancelado pelo cliente</xJust>"
                              : "<descEvento>Carta de Correcao</descEvento><xCorrecao>Corrige o endereco do "
                                "destinatario</xCorrecao><xCondUso>A Carta de Correcao e disciplinada pelo paragrafo "
                                "1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e pode ser utilizada para "
                                "regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
                                "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: "
                                "base de calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da "
                                "prestacao; II - a correcao de dados cadastrais que implique mudanca do remetente ou do "
                                "destinatario; III - a data de emissao ou de saida.</xCondUso>";
  // Id must stay the first attribute: SignedEvento counts on its value beginning right after these
  // opening characters. No namespace is declared here, since the element around it supplies one.
  return "<infEvento Id=\"ID" + aTpEvento + kChaveEvento + seq + "\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb>"
         "<CNPJ>06929383000163</CNPJ><chNFe>" + kChaveEvento + "</chNFe><dhEvento>2018-09-25T16:30:00-03:00</dhEvento>"
         "<tpEvento>" + aTpEvento + "</tpEvento><nSeqEvento>" + std::to_string(aSeq) + "</nSeqEvento>"
         "<verEvento>1.00</verEvento><detEvento versao=\"1.00\">" + det + "</detEvento></infEvento>";
}

inline std::string SignedEvento(const std::string& aTpEvento, int aSeq) {
  TkrvTarnX tarn;
  UseClientCertificate(tarn, SampleIssuerP12());
  tarn.SignerSettings().ElementToSign = "infEvento";
  const std::string inf = InfEventoDe(aTpEvento, aSeq);
  // The opening text up to the quote of Id has 15 characters, and the value has 54: 2 for "ID", 6
  // for the event type, 44 for the key and 2 for the sequence. A change to the start of
  // InfEventoDe has to be followed here.
  const std::string id = inf.substr(15, 54);
  // The wrapper goes on before signing, because infEvento inherits its namespace and
  // canonicalisation writes that namespace into the signed bytes. Signing the bare text and
  // wrapping it afterwards would give a digest that no longer matches.
  return tarn.SignXmlById(std::string("<evento xmlns=\"") + kNFeNs + "\" versao=\"1.00\">" + inf + "</evento>", id);
}

inline std::string EnvEventoDe(const std::string& aEventos) {
  return std::string("<envEvento xmlns=\"") + kNFeNs + "\" versao=\"1.00\"><idLote>1</idLote>" + aEventos +
         "</envEvento>";
}

// Only cStat tells the outcome: xMotivo says the event was registered even when aCStat is a
// refusal such as 573, so a test has to look at the code. The sequence ends both Id and nProt,
// which gives events of different sequences different protocols.
inline std::string RetEventoDe(const std::string& aCStat, const std::string& aTpEvento, int aSeq) {
  return "<retEvento versao=\"1.00\"><infEvento Id=\"ID14318000000000" + std::to_string(aSeq) + "\"><tpAmb>2</tpAmb>"
         "<verAplic>SIM4.00</verAplic><cOrgao>43</cOrgao><cStat>" + aCStat + "</cStat><xMotivo>Evento registrado e "
         "vinculado a NF-e</xMotivo><chNFe>" + kChaveEvento + "</chNFe><tpEvento>" + aTpEvento + "</tpEvento>"
         "<xEvento>Registrado</xEvento><nSeqEvento>" + std::to_string(aSeq) + "</nSeqEvento>"
         "<dhRegEvento>2018-09-25T16:31:00-03:00</dhRegEvento><nProt>14318000000000" + std::to_string(aSeq) +
         "</nProt></infEvento></retEvento>";
}

inline std::string RetEnvEventoDe(const std::string& aRets) {
  return std::string("<retEnvEvento xmlns=\"") + kNFeNs + "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>2</tpAmb>"
         "<verAplic>SIM4.00</verAplic><cOrgao>43</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado"
         "</xMotivo>" + aRets + "</retEnvEvento>";
}

// A component set up as an installation before 5.0 is: manual 5.0, the templates of aPastaTemplates (the
// state's folder holds the batch and the event reception's envelope, with the state code in its header) and
// a servers file of the old service name for aUrl.
inline void ConfigurarAntes50(TkrvEventos& aEventos, const std::string& aPastaTemplates, const std::string& aServidores,
                              const std::string& aUrl) {
  const std::string ns = kNFeNs;
  // The folder and the state are joined without a separator, so aPastaTemplates must end in one,
  // and the component's UF must be set before this call: "tpl/" with RS gives "tpl/RS/".
  const std::string pasta = aPastaTemplates + aEventos.UF() + "/";
  rtl::ForceDirectories(pasta);
  TkrvTarnUtils::SaveToFile(pasta + "evento_envio.xml",
                            "<envEvento xmlns=\"" + ns + "\" versao=\"1.00\"><idLote>%s</idLote>%s</envEvento>");
  TkrvTarnUtils::SaveToFile(pasta + "envio.soap",
                            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Header>"
                            "<nfeCabecMsg xmlns=\"" + ns + "/wsdl/RecepcaoEvento\"><cUF>%s</cUF><versaoDados>1.00"
                            "</versaoDados></nfeCabecMsg></soap:Header><soap:Body><nfeDadosMsg xmlns=\"" + ns +
                            "/wsdl/RecepcaoEvento\">%s</nfeDadosMsg></soap:Body></soap:Envelope>");
  // The section name has to equal the value given to SetUFWS below. With XX the address is looked
  // up apart from the state, while UF still picks the template folder.
  TkrvTarnUtils::SaveToFile(aServidores, "[XX]\r\nnfeRecepcaoEvento=" + aUrl + "\r\n");
  aEventos.SetArquivoServidoresHom(aServidores);
  aEventos.SetUFWS("XX");
  aEventos.SetVersaoManual(vm50);
  aEventos.SetDiretorioTemplates(aPastaTemplates);
}

// Values an authority accepts for every event of the catalogue, on the NF-e of the key aChaveNFe (its
// issuer the test client company of Rio Grande do Sul).
inline TArgumentosEvento ArgumentosValidos(const std::string& aCodigo, const std::string& aChaveNFe = kChaveEvento) {
  TArgumentosEvento a;
  a.aChaveNFe = aChaveNFe;
  a.aOrgao = "43";
  a.aOrgaoAutor = "43";
  a.aDataHoraEvento = "2026-05-04T10:20:30";
  a.aVersaoAplicativo = "App 1.0";
  a.aTpAutor = "1";
  a.aSequenciaEvento = 1;
  // The ampersand and the angle brackets would break the XML if the text went in unescaped, so a
  // sender passes with this value only when it escapes.
  a.aTextoCorrecao = "Corrige o endereço do destinatário: Silva & Filhos <loja 2>";
  a.aNumProtocolo = "143180006932433";
  a.aNumProtocoloEvento = "143180006932434";
  a.aJustificativa = "Operação não realizada com o cliente";
  a.aDataHoraEntrega = "2026-05-04T09:00:00";
  a.aNumDocIdent = "123456789";
  a.aNomeAssinanteComp = "José da Silva & Filhos";
  a.aLatitude = "-30.034600";
  a.aLongitude = "-51.217700";
  a.aPathImagemEntrega = "aW1hZ2VtIGRvIGNvbXByb3ZhbnRl";
  a.aDataHoraTentativaEntrega = "2026-05-04T08:00:00";
  a.aNumTentativa = "2";
  a.aPathImagemTentativaEntrega = "aW1hZ2VtIGRhIHRlbnRhdGl2YQ==";
  a.aTpMotivo = "4";
  a.aJustMotivo = "Destinatário ausente no endereço";
  a.aCnpjCpfAutorizado = "52998224725";
  a.aTpAutorizacao = "1";
  a.aIndicadorPagamento = "0";
  a.aTipoPagamento = "01";
  a.aValorPagamento = "150.00";
  a.aDataPagamento = "2026-05-03";
  a.aItens = {"1", "2"};
  a.aQuantidades = {"10.0000", "2.5000"};
  // Same layout as the Id of InfEventoDe: "ID", the event type, the key and a two-digit sequence.
  // It follows aChaveNFe, so the request belongs to the note the caller passes.
  a.aIdPedido = "ID111500" + aChaveNFe + "01";
  a.aStatPrazo = "1";
  a.aNumItens = {"1", "2"};
  a.aStatPedido = {"1", "2"};
  a.aJustStatus = {"1", "10"};
  a.aJustStaOutra = {"", "Prazo excedido & sem <prova>"};  // the first item without one
  a.aStatCancPedido = "2";
  a.aJustStatusResp = "5";
  a.aJustOutra = "Cancelamento fora do prazo";
  a.aTpEvento = aCodigo;
  a.aTpEventoAut = "211128";
  a.aIndAceitacao = "1";
  a.aDPrevEntrega = "2026-05-10";
  a.aCreditoItens = {{"1", "10,5", "3"}, {"2", "", "1.23456"}};
  a.aItensCombustivel = {{"1", "1,00", "2,00", "100,5", "LT"}};
  // Each row fills one group of three columns and leaves the other empty: the first has "01",
  // "1,5", "1,50" and three blanks, the second three blanks and "02", "2,25", "4,50". Both groups
  // are thus met alone.
  a.aItensCreditoPresumido = {{"1", "100", "01", "1,5", "1,50", "", "", ""},
                              {"2", "200", "", "", "", "02", "2,25", "4,50"}};
  a.aConsumoItens = {{"1", "1", "2", "3", "UN", aChaveNFe, "4"}};
  a.aItensNaoFornecidos = {{"1", "1", "2", "3", "KG"}};
  a.aImobilizacaoItens = {{"1", "1", "2", "1", "UN"}};
  a.aItensPerecimento = {{"1", "1", "2", "3", "UN", "0,5", "0,7"}};
  a.aItensTransporte = {{"1", "1", "2", "3", "UN"}};
  if (aCodigo == "212110") a.aTpAutor = "8";
  // The delivery failures and the reconciliation go to the national environment's code.
  if (aCodigo == "110192" || aCodigo == "110193" || aCodigo == "110750" || aCodigo == "110751") a.aOrgao = "92";
  return a;
}

// The events component as a CC-e sender (the base leaves the event type to its subclasses).
class TEventosCCe : public TkrvEventos {
public:
  using TkrvEventos::TkrvEventos;
  std::string ObterTpEvento() const override { return "110110"; }
};

}  // namespace krv::test
