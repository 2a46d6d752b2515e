// The audit of an NF-e by the validator adapter the automation object hands the engine.
#include <sys/stat.h>

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeMarquellAdapter.h"

namespace krv {

namespace {

// Counts matches that do not overlap, since each search resumes after the previous match: "aa"
// occurs twice in "aaaa". aTrecho must not be empty, or the search would never advance.
std::size_t ContarOcorrencias(const std::string& aTexto, std::string_view aTrecho) {
  std::size_t total = 0;
  for (std::size_t p = aTexto.find(aTrecho); p != std::string::npos; p = aTexto.find(aTrecho, p + aTrecho.size()))
    ++total;
  return total;
}

}  // namespace

// The validator belongs to the host's setup, so two kinds of settings are kept apart: some are
// written on every call, while sizes and folders are filled in only where the validator has none.
// The text returned is the validator's answer, unchanged.
std::string TkrvNFe::AuditarXml(const std::string& aXml, const std::string& aDelimitador, const std::string& aServidor,
                                bool aExibirRegra, bool aExibirHtml, const std::string&) {
  return ExecutarOperacao("AuditarXml", "AuditarXML", [&] {
    // Joined as paths: the roots and the rules folder end in the host's own separator.
    const std::string raizEsquemas = rtl::JoinPath(RemoverPastaVersaoManual(DiretorioEsquemas()), "");
    const std::string raizTemplates = rtl::JoinPath(RemoverPastaVersaoManual(DiretorioTemplates()), "");
    const rtl::TMemIniFile ini(
        rtl::ResolveCaseInsensitive(rtl::ResolvePath(rtl::JoinPath(raizTemplates, "Pruvor/PruvorConfig.ini"))));

    // Null when no adapter was handed to the engine. That failure is counted under its own name
    // before it is thrown.
    TkrvMarquellX* validador = ComponentePruvor();
    if (!validador) {
      constexpr const char* kSemComponente = "Componente Marquell não instanciado";
      RegistrarExcecaoTelemetria("ChecarComponentePruvor", "EkrvNFeException", kSemComponente);
      throw EkrvNFeException(kSemComponente, DiretorioLogErro());
    }
    // Zero means that no size was set; the value then comes from PruvorConfig.ini, or is 500 when
    // the key is absent.
    if (validador->HeigthHtml() == 0)
      validador->SetHeigthHtml(static_cast<int>(rtl::StrToInt(ini.ReadString("PRUVOR", "HeightHtml", "500"))));
    if (validador->WidthHtml() == 0)
      validador->SetWidthHtml(static_cast<int>(rtl::StrToInt(ini.ReadString("PRUVOR", "WidthHtml", "500"))));
    // From here to the rules flag, each call overwrites whatever the validator held.
    validador->SetEstagio(esProducao);
    validador->SetCodigoProduto(1);
    validador->SetServidor(aServidor);
    validador->SetTipoResposta(trJSON);
    validador->SetLinguagemResposta(tlJavaScript);
    validador->SetExibirRegrasValidacao(aExibirRegra);
    // A folder the host already set on the validator wins over the engine's own.
    if (validador->DiretorioEsquemas().empty()) validador->SetDiretorioEsquemas(raizEsquemas);
    if (validador->DiretorioTemplates().empty()) validador->SetDiretorioTemplates(raizTemplates);
    if (validador->DiretorioRegras().empty()) validador->SetDiretorioRegras(rtl::JoinPath(raizTemplates, "Pruvor/Regras/"));
    if (validador->DiretorioLogErro().empty()) validador->SetDiretorioLogErro(DiretorioLogErro());

    // One level only: a rules folder whose parent is missing is a wrong setting.
    const std::string regras = rtl::ResolvePath(validador->DiretorioRegras());
    // The folder is read back from the validator because it may be the host's choice, and it must
    // exist before the validation runs.
    if (!rtl::DirectoryExists(regras) && !rtl::CreateDir(regras))
      throw EkrvNFeException::CreateFmt("Diretório para regras não encontrado. %s", {validador->DiretorioRegras()},
                                        DiretorioLogErro());

    const std::string resultado = validador->ValidarXml(aXml, aDelimitador);
    // Counts the exact word, case included, anywhere in the answer: two occurrences of "Rejeição"
    // give "2", and "REJEIÇÃO" is not counted. The total is set before the HTML is shown.
    validador->SetTotalRejeicao(rtl::IntToStr(static_cast<std::int64_t>(ContarOcorrencias(resultado, "Rejeição"))));
    if (aExibirHtml) validador->ShowHtml(resultado);
    return resultado;
  });
}

}  // namespace krv
