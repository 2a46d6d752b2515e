// What the converter tests share: the shipped template folder and dictionary, the converter as the
// engine obtains it, the infNFe elements of a converted batch and an NF-e signed as the engine signs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/krvNFeUtils.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/TestEnv.h"

namespace krv::test {

inline std::string Templates() { return SourceDir() + "resources/Templates"; }
inline std::string Dicionario() { return Templates() + "/Conversor/NFeDataSets.xml"; }

// The converter as the engine obtains it: installed, then made by the interface's factory.
inline std::unique_ptr<TkrvNFeConverter> Conversor(const std::string& aLog) {
  InstalarConversorNFe();
  auto c = TkrvNFeConverter::Create();
  c->SetDiretorioTemplates(Templates());
  c->SetDiretorioLogErro(aLog);
  return c;
}

inline std::vector<std::string> InfNFe(const std::string& aLote) {
  std::vector<std::string> notas;
  for (std::size_t at = aLote.find("<infNFe "); at != std::string::npos; at = aLote.find("<infNFe ", at + 1))
    notas.push_back(aLote.substr(at, aLote.find("</infNFe>", at) + 9 - at));
  return notas;
}

// The NFe of one infNFe (or an NFe itself), signed with the test certificate.
inline std::string NFeAssinada(const std::string& aNFe) {
  TkrvTarnX tarn;
  UseClientCertificate(tarn);
  tarn.SignerSettings().ElementToSign = "infNFe";
  const std::string nfe = aNFe.starts_with("<NFe") ? aNFe : std::string("<NFe xmlns=\"") + kNFeNs + "\">" + aNFe + "</NFe>";
  return tarn.SignXmlById(nfe, "NFe" + ExtrairChaveNFe(aNFe));
}

}  // namespace krv::test
