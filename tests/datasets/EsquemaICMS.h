// The ICMS element of an item, checked on its own against a layout's schema: the element's
// declaration is cut out of the layout and declared globally in a schema beside copies of the package.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"

namespace krv::test {

inline std::string Ler(const std::string& aPath) {
  std::ifstream f(aPath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The declaration of the item's ICMS element, cut out of the layout schema (its nested elements counted).
inline std::string DeclaracaoICMS(const std::string& aLeiaute) {
  const std::size_t inicio = aLeiaute.find("<xs:element name=\"ICMS\">");
  if (inicio == std::string::npos) return {};
  int nivel = 0;
  std::size_t pos = inicio;
  for (;;) {
    const std::size_t abre = aLeiaute.find("<xs:element", pos), fecha = aLeiaute.find("</xs:element>", pos);
    if (fecha == std::string::npos) return {};
    if (abre != std::string::npos && abre < fecha) {
      const std::size_t fim = aLeiaute.find('>', abre);
      if (aLeiaute[fim - 1] != '/') ++nivel;
      pos = fim + 1;
    } else {
      pos = fecha + 13;
      if (--nivel == 0) return aLeiaute.substr(inicio, pos - inicio);
    }
  }
}

// The schema of the ICMS element of a package's layout written into the folder with copies of the layout
// and its types ("" when the layout has no such element).
inline std::string EsquemaICMS(const TempDir& aDir, const std::string& aPacote, const std::string& aLeiaute,
                               const std::string& aTipos) {
  const std::string pacote = SchemasDir() + aPacote;
  const std::string icms = DeclaracaoICMS(Ler(pacote + aLeiaute));
  if (icms.empty()) return {};
  for (const std::string& arquivo : {aLeiaute, aTipos, std::string("xmldsig-core-schema_v1.01.xsd")})
    std::ofstream(aDir / arquivo, std::ios::binary) << Ler(pacote + arquivo);
  const std::string xsd = aDir / "icms.xsd";
  std::ofstream(xsd, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
         "targetNamespace=\"http://www.portalfiscal.inf.br/nfe\" elementFormDefault=\"qualified\" "
         "attributeFormDefault=\"unqualified\"><xs:include schemaLocation=\""
      << aLeiaute << "\"/>" << icms << "</xs:schema>";
  return xsd;
}

inline std::string EsquemaICMS400(const TempDir& aDir) {
  return EsquemaICMS(aDir, "PL_009_V4/", "leiauteNFe_v4.00.xsd", "tiposBasico_v4.00.xsd");
}
inline std::string EsquemaICMS310(const TempDir& aDir) {
  return EsquemaICMS(aDir, "PL_008i2/", "leiauteNFe_v3.10.xsd", "tiposBasico_v3.10.xsd");
}
inline std::string EsquemaICMS200(const TempDir& aDir) {
  return EsquemaICMS(aDir, "PL_006u/", "leiauteNFe_v2.00.xsd", "tiposBasico_v1.03.xsd");
}

// The schema errors of one ICMS element ("" when valid).
inline std::string ErrosICMS(std::string aIcms, const std::string& aXsd) {
  if (!aIcms.starts_with("<ICMS>")) return "not an ICMS element: " + aIcms;
  aIcms.insert(5, " xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  TkrvTarnUtils u;
  try {
    u.ValidateSchema(aIcms, "http://www.portalfiscal.inf.br/nfe", aXsd);
  } catch (const std::exception& e) {
    return e.what() + std::string("\n") + u.SchemaErrors();
  }
  return {};
}

}  // namespace krv::test
