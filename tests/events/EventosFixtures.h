// Events of the tests: infEvento texts of a real key, signed with the test certificate, the batches the
// send logs hold and the authority's answers.
#pragma once

#include <string>

#include "events/krvNFeEventosBase.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"

namespace krv::test {

inline const std::string kChaveEvento = kSampleChave;

// The CC-e (110110) or cancellation (110111) infEvento of the key with sequence aSeq.
inline std::string InfEventoDe(const std::string& aTpEvento, int aSeq) {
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
  const std::string id = inf.substr(15, 54);
  return tarn.SignXmlById(std::string("<evento xmlns=\"") + kNFeNs + "\" versao=\"1.00\">" + inf + "</evento>", id);
}

inline std::string EnvEventoDe(const std::string& aEventos) {
  return std::string("<envEvento xmlns=\"") + kNFeNs + "\" versao=\"1.00\"><idLote>1</idLote>" + aEventos +
         "</envEvento>";
}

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
  const std::string pasta = aPastaTemplates + aEventos.UF() + "/";
  rtl::ForceDirectories(pasta);
  TkrvTarnUtils::SaveToFile(pasta + "evento_envio.xml",
                            "<envEvento xmlns=\"" + ns + "\" versao=\"1.00\"><idLote>%s</idLote>%s</envEvento>");
  TkrvTarnUtils::SaveToFile(pasta + "envio.soap",
                            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Header>"
                            "<nfeCabecMsg xmlns=\"" + ns + "/wsdl/RecepcaoEvento\"><cUF>%s</cUF><versaoDados>1.00"
                            "</versaoDados></nfeCabecMsg></soap:Header><soap:Body><nfeDadosMsg xmlns=\"" + ns +
                            "/wsdl/RecepcaoEvento\">%s</nfeDadosMsg></soap:Body></soap:Envelope>");
  TkrvTarnUtils::SaveToFile(aServidores, "[XX]\r\nnfeRecepcaoEvento=" + aUrl + "\r\n");
  aEventos.SetArquivoServidoresHom(aServidores);
  aEventos.SetUFWS("XX");
  aEventos.SetVersaoManual(vm50);
  aEventos.SetDiretorioTemplates(aPastaTemplates);
}

// The events component as a CC-e sender (the base leaves the event type to its subclasses).
class TEventosCCe : public TkrvEventos {
public:
  using TkrvEventos::TkrvEventos;
  std::string ObterTpEvento() const override { return "110110"; }
};

}  // namespace krv::test
