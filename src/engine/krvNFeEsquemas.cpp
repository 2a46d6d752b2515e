// The schema check of the requests through the schema folder's "Mapping.txt", the check of a schema
// package against the manual version, and the retired batch-item check.
#include <memory>
#include <string>

#include "common/krvNFeException.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

std::string TkrvCustomNFe::ObterXsdDoComando(const std::string& aComando) {
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioEsquemas());
  const std::string mapeamento = rtl::ResolveCaseInsensitive(rtl::ResolvePath(pasta + "Mapping.txt"));
  if (!rtl::FileExists(mapeamento))
    throw EkrvFileNotFoundException::CreateFmt("Arquivo %s utilizado na validação de esquema, não foi encontrado",
                                               {mapeamento}, DiretorioLogErro());
  // Read on every request: kept open, the file is parsed again only when it changes.
  if (!FMapeamento || FMapeamento->FileName() != mapeamento) FMapeamento = std::make_unique<rtl::TIniFile>(mapeamento);
  const std::string xsd = rtl::Trim(FMapeamento->ReadString("ValidarXML", aComando, ""));
  if (xsd.empty())
    throw EkrvCheckParams::CreateFmt("Não foi encontrado mapeamento de XSD para o comando %s ", {aComando},
                                     DiretorioLogErro());
  return rtl::ResolveCaseInsensitive(rtl::ResolvePath(pasta + xsd));
}

void TkrvCustomNFe::ValidarEsquemaXml(const std::string& aXml, const std::string& aComando) {
  TkrvTarnUtils& utils = ObterUtils();
  try {
    // A document that names its schema is checked against the schema folder; the layer takes only the
    // file name of the location, inside that folder.
    if (aXml.find("schemaLocation") != std::string::npos)
      utils.ValidateSchemaByDirectory(aXml, DiretorioEsquemas());
    else
      utils.ValidateSchema(aXml, GetNamespaceNFe(), ObterXsdDoComando(aComando));
  } catch (const std::exception& e) {
    FErrosValidador.SetText(utils.SchemaErrors());
    throw EkrvSchemaValidationException(e.what(), DiretorioLogErro());
  }
}

void TkrvNFe::ValidarVersaoEsquema(const std::string& aVersaoEsquema) {
  const TVersaoEsquema versao = TextoParaVersaoEsquema(aVersaoEsquema, DiretorioLogErro());
  if (fVersaoManual == vm202a) return;
  if (VersaoEsquemaParaVersaoManual(versao, DiretorioLogErro()) == fVersaoManual) return;
  TVersoesEsquema aceitas;
  for (int v = 0; v < kVersaoEsquemaCount; ++v)
    if (VersaoEsquemaParaVersaoManual(static_cast<TVersaoEsquema>(v), DiretorioLogErro()) == fVersaoManual)
      aceitas.Include(static_cast<TVersaoEsquema>(v));
  throw EkrvNFeVersaoEsquemaException("Versão esquema não condiz com a versão manual definida, utilize ( " +
                                          ConjuntoVersaoEsquemaParaTexto(aceitas) + " ).",
                                      DiretorioLogErro());
}

void TkrvNFe::ValidarLoteItem(const std::string&, const std::string&) {
  FalharObsoleto("ValidarLoteItem", "O método ValidarLoteItem está obsoleto. Utilize: ValidarLoteParaEnvio ou AuditarXml");
}

}  // namespace krv
