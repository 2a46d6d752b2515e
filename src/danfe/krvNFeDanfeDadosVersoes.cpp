/*
 * Decides whether a document may be printed and creates the print data class for a manual version.
 * Version 2.02a looks only for a signature, while 3.0 and the versions derived from it check each
 * note's protocol, status and protocol number. The first failed check throws, so one rejected note
 * stops the whole document.
 */
#include "danfe/krvNFeDanfeDadosVersoes.h"

#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Strings.h"

namespace krv {

void TkrvNFeDanfeDados202::ValidarAutorizacao() {
  if (fXml.find("Signature") == std::string::npos)
    throw EkrvNFeReportException("A Nota não possui Assinatura", FDiretorioLogErro);
}

int TkrvNFeDanfeDados30::ObterTpEmis() { return static_cast<int>(rtl::StrToInt(ObterValorTag("tpEmis", fXml))); }

void TkrvNFeDanfeDados30::ValidarAutorizacao() {
  // Every emission type whose note is read with its protocol (normal, SCAN and both SVC) must have one.
  const int tpEmis = ObterTpEmis();
  // Notes of other emission types are accepted without looking for a protocol.
  if (tpEmis != 1 && tpEmis != 3 && tpEmis != 6 && tpEmis != 7) return;
  const int notas = ObterNumNotas();
  for (int i = 0; i < notas; ++i) {
    const std::string nota = NotaDoDocumento(i, true);
    if (nota.find("protNFe") == std::string::npos)
      throw EkrvNFeReportException("O Xml não é válido para impressão em modo Normal / SCAN", FDiretorioLogErro);
    const std::string cStat = ObterValorTag("cStat", nota);
    if (cStat != "100" && cStat != "301" && cStat != "302" && cStat != "150")
      throw EkrvNFeReportException("Danfe não autorizada para Impressão.", FDiretorioLogErro);
    if (ObterValorTag("nProt", nota).empty())
      throw EkrvNFeReportException("Número de Protocolo não encontrado.", FDiretorioLogErro);
  }
}

std::unique_ptr<TkrvNFeDanfeDadosBase> CriarDanfeDados(TVersaoManual aVersao) {
  switch (aVersao) {
    case vm202a: return std::make_unique<TkrvNFeDanfeDados202>();
    case vm30: return std::make_unique<TkrvNFeDanfeDados30>();
    case vm40: return std::make_unique<TkrvNFeDanfeDados40>();
    case vm50: return std::make_unique<TkrvNFeDanfeDados50>();
    case vm50a: return std::make_unique<TkrvNFeDanfeDados50a>();
    // vm60 has no case of its own: it arrives here together with any value not listed above.
    default: return std::make_unique<TkrvNFeDanfeDados60>();
  }
}

// The factory builds a new object on each call, so callers share no state.
void InstalarDanfeDados30() {
  SetNFeDanfeDados30Factory([] { return std::unique_ptr<TkrvNFeDanfeDados>(std::make_unique<TkrvNFeDanfeDados30>()); });
}

}  // namespace krv
