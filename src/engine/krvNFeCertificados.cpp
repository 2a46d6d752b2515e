// The certificate functions of the engine. The library does the certificate work; a failure of it comes
// back as EkrvCertStoreException with the library's message, counted under the operation's name.
#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// Runs certificate calls to the library and turns their failures into one exception type.
// ComCertificado counts the operation, runs the body and returns its result unchanged; the count
// stands outside the try, so an error raised by it passes through as it is. Getting the library
// object is part of the body, so a failure there is converted too. ListarCertificados goes through
// ExecutarOperacao instead and converts just the library call.
template <class F>
decltype(auto) ComCertificado(TkrvCustomNFe& aNFe, std::string_view aOperacao, F&& aCorpo) {
  aNFe.RegistrarAcaoTelemetria(aOperacao);
  try {
    return aCorpo();
  } catch (const std::exception& e) {
    aNFe.RegistrarExcecaoTelemetria(aOperacao, "EkrvCertStoreException", e.what());
    throw EkrvCertStoreException(e.what(), aNFe.DiretorioLogErro());
  }
}

}  // namespace

std::string TkrvCustomNFe::GetNomeCertificadoViaCaminho(const std::string& aCaminho, const std::string& aSenha) {
  return ComCertificado(*this, "GetNomeCertificadoViaCaminho",
                        [&] { return ObterTarn().CertificateNameByPath(aCaminho, aSenha); });
}

rtl::TDateTime TkrvCustomNFe::GetVencimentoCertificado() {
  return ComCertificado(*this, "GetVencimentoCertificado", [&] { return ObterTarn().CertificateExpiration(); });
}

rtl::TDateTime TkrvCustomNFe::GetValidadeInicialCertificado() {
  return ComCertificado(*this, "GetValidadeInicialCertificado", [&] { return ObterTarn().CertificateValidFrom(); });
}

bool TkrvCustomNFe::RemoverCertificado(const std::string& CertificateName) {
  return ComCertificado(*this, "RemoverCertificado", [&] { return ObterTarn().RemoveCertificate(CertificateName); });
}

void TkrvCustomNFe::ListarCertificados(rtl::TStringList* aList) {
  ExecutarOperacao("ListarCertificados", [&] {
    if (!aList) throw EkrvCheckParams("A lista do certificado não foi instanciada. ", DiretorioLogErro());
    // Names are gathered here first, so a failed listing leaves the caller's list with its old
    // content.
    std::vector<std::string> nomes;
    try {
      nomes = ObterTarn().ListCertificates();
    } catch (const std::exception& e) {
      throw EkrvCertStoreException(e.what(), DiretorioLogErro());
    }
    // Earlier entries go: the result replaces the list and is not added to it.
    aList->Clear();
    for (const std::string& nome : nomes) aList->Add(nome);
  });
}

}  // namespace krv
