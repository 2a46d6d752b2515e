// The refresh of the servers files. Both files are downloaded when either is 4 hours old; each must then
// hold the "endereco" line of the national portal of its environment. A backup of each file is kept
// until the new pair is accepted and put back otherwise, so a refresh that fails leaves the files as
// they were and never fails the operation that asked for it.
//
// The download itself (HTTPS only, size-capped, the one expected zip entry, atomic replace) is the
// library's UpdateResource.
#include <string>

#include "common/krvNFeException.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

constexpr long long kHorasParaAtualizar = 4;
constexpr const char* kCaminhoArquivos = "/ini-servidores/nfe/";
// The web-services pages of the national portal, which a genuine servers file names.
constexpr const char* kPortalProducao = "https://www.nfe.fazenda.gov.br/portal/webServices.aspx";
constexpr const char* kPortalHomologacao = "https://hom.nfe.fazenda.gov.br/portal/webServices.aspx";

struct TArquivoServidores {
  std::string Arquivo;  // the file on disk
  std::string Backup;
  std::string Url;       // its archive
  std::string Portal;    // the address its "endereco" line must give
  bool Existia = false;  // the file was there before the refresh
};

// Whole hours since the file was written; a missing file counts as written at the zero date.
bool Antigo(const std::string& aArquivo) {
  const long long idade = rtl::FileAgeSeconds(aArquivo);
  return idade < 0 || idade / 3600 >= kHorasParaAtualizar;
}

// The file's name with the first occurrence of its file-name part (any case) preceded by "bkp_".
std::string NomeBackup(const std::string& aArquivo) {
  const std::string nome = rtl::ExtractFileName(aArquivo);
  const auto pos = rtl::LowerCase(aArquivo).find(rtl::LowerCase(nome));
  if (nome.empty() || pos == std::string::npos) return {};
  return aArquivo.substr(0, pos) + "bkp_" + aArquivo.substr(pos);
}

std::string ArquivoLocal(const std::string& aLeitura) {
  return aLeitura.empty() ? std::string() : rtl::ResolveCaseInsensitive(rtl::ResolvePath(aLeitura));
}

}  // namespace

void TkrvCustomNFe::UpdateIniServidores() {
  if (!FAtualizarArquivoServidores) return;
  RegistrarAcaoTelemetria("UpdateIniServidores");
  try {
    std::string base = rtl::Trim(FUrlArquivoServidores);
    while (!base.empty() && base.back() == '/') base.pop_back();
    TArquivoServidores arquivos[] = {
        {ArquivoLocal(ArquivoServidoresProd()), "", base + kCaminhoArquivos + "nfeServidoresProd.zip", kPortalProducao},
        {ArquivoLocal(ArquivoServidoresHom()), "", base + kCaminhoArquivos + "nfeServidoresHom.zip",
         kPortalHomologacao},
    };
    if (!Antigo(arquivos[0].Arquivo) && !Antigo(arquivos[1].Arquivo)) return;

    // A backup left by an interrupted refresh is replaced: only the file in use now may come back.
    for (TArquivoServidores& a : arquivos) {
      a.Backup = NomeBackup(a.Arquivo);
      a.Existia = rtl::FileExists(a.Arquivo);
      if (!a.Backup.empty() && a.Existia) {
        rtl::DeleteFile(a.Backup);
        if (!rtl::CopyFile(a.Arquivo, a.Backup, true))
          throw rtl::EInOutError(rtl::Format("Não foi possível copiar %s para %s", {a.Arquivo, a.Backup}));
      }
    }
    try {
      TkrvTarnX& tarn = ObterTarn();
      for (const TArquivoServidores& a : arquivos) tarn.UpdateResource(a.Url, a.Arquivo);
      for (const TArquivoServidores& a : arquivos) {
        const std::string linha = "endereco=" + a.Portal;
        if (rtl::LowerCase(ObterUtils().LoadFromFile(a.Arquivo)).find(rtl::LowerCase(linha)) == std::string::npos)
          throw EkrvNFeException::CreateFmt("O arquivo de servidores baixado não contém a linha %s: %s",
                                            {linha, a.Arquivo}, DiretorioLogErro());
      }
      for (const TArquivoServidores& a : arquivos) rtl::SetFileAgeSeconds(a.Arquivo, 0);
    } catch (const std::exception&) {
      // The download or the acceptance failed: the files in use before the refresh come back whole, and
      // one that was missing is missing again (a download it got was never accepted).
      for (const TArquivoServidores& a : arquivos) {
        if (!a.Backup.empty() && rtl::FileExists(a.Backup))
          rtl::WriteFileAtomic(a.Arquivo, rtl::ReadBinaryFile(a.Backup), 0644);
        else if (!a.Existia && !a.Arquivo.empty())
          rtl::DeleteFile(a.Arquivo);
      }
    }
    for (const TArquivoServidores& a : arquivos)
      if (!a.Backup.empty()) rtl::DeleteFile(a.Backup);
  } catch (const rtl::Exception& e) {
    // Counted, never passed on: the operation goes on with the files in place.
    RegistrarExcecaoTelemetria("UpdateIniServidores", e.ClassName(), e.Message());
  } catch (const std::exception& e) {
    RegistrarExcecaoTelemetria("UpdateIniServidores", "Exception", e.what());
  }
}

}  // namespace krv
