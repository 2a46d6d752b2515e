// The certificate services of TkrvTarnX, on the credentials of glue/krvCredential.h.
#include <algorithm>

#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnX.h"
#include "interop/tarnwick/glue/krvCredential.h"
#include "interop/tarnwick/glue/krvTarnXState.h"

namespace krv {

namespace {

// The fields are filled by position, so their order must match TCertRef's declaration. Built anew
// for each call, it follows the current settings.
tarn::TCertRef HttpRef(const TTarnHttpSettings& s) {
  return tarn::TCertRef{s.CertificateKind, s.CertificatePath, s.CertificateName, s.CertificatePassword, s.PIN};
}

}  // namespace

void TkrvTarnX::CheckCertificate() {
  tarn::TCredentialPtr cred = State().Credentials.Resolve(HttpRef(FHttpSettings), CertificateStoreDir());
  // Checked before the event: a certificate outside its validity throws here and the handler never
  // hears its name.
  tarn::CheckValidity(*cred);
  if (OnCheckCertificate) OnCheckCertificate(cred->SubjectName);
}

// Listing and removal work on the store folder whatever the kind (the file kind's store is the user's).
std::vector<std::string> TkrvTarnX::ListCertificates() {
  const TTarnHttpSettings& s = FHttpSettings;
  if (s.CertificateKind == tarn::tckSmartCard)
    throw ETarnwickException("Certificado em cartão inteligente (PKCS#11) ainda não é suportado");
  std::vector<std::string> passwords{s.CertificatePassword};
  // The configured password goes first, then an empty one for files without a password: "abc"
  // gives {"abc", ""}, while an empty setting gives just {""}.
  if (!s.CertificatePassword.empty()) passwords.emplace_back();
  std::vector<std::string> names;
  for (auto& [file, cred] : State().Credentials.OpenStore(CertificateStoreDir(), passwords)) {
    // Two files with the same subject name yield one entry, in the order first met.
    if (std::find(names.begin(), names.end(), cred->SubjectName) == names.end()) names.push_back(cred->SubjectName);
  }
  return names;
}

bool TkrvTarnX::RemoveCertificate(const std::string& aName) {
  const std::string name = tarn::CleanCertificateName(aName);
  // Tested before the certificate kind, so an empty name answers false even for a smart card.
  if (name.empty()) return false;
  const TTarnHttpSettings& s = FHttpSettings;
  if (s.CertificateKind == tarn::tckSmartCard)
    throw ETarnwickException("Certificado em cartão inteligente (PKCS#11) ainda não é suportado");
  const std::string store = CertificateStoreDir();
  std::vector<std::string> passwords{s.CertificatePassword};
  if (!s.CertificatePassword.empty()) passwords.emplace_back();
  bool removed = false;
  // No stop at the first match: every file bearing the name is deleted.
  for (auto& [file, cred] : State().Credentials.OpenStore(store, passwords)) {
    if (!rtl::SameText(cred->SubjectName, name)) continue;
    // A failure here ends the loop, and files already deleted stay deleted.
    if (!rtl::DeleteFile(rtl::JoinPath(store, file)))
      throw ETarnwickException(rtl::Format("Não foi possível remover o certificado: %s", {file}));
    removed = true;
  }
  return removed;
}

// CheckValidity is not called here, so asking for the date does not itself reject an expired
// certificate.
rtl::TDateTime TkrvTarnX::CertificateExpiration() {
  return tarn::ToLocalDateTime(State().Credentials.Resolve(HttpRef(FHttpSettings), CertificateStoreDir())->NotAfter);
}

rtl::TDateTime TkrvTarnX::CertificateValidFrom() {
  return tarn::ToLocalDateTime(State().Credentials.Resolve(HttpRef(FHttpSettings), CertificateStoreDir())->NotBefore);
}

std::string TkrvTarnX::CertificateNameByPath(const std::string& aPath, const std::string& aPassword) {
  // The path alone decides: when it is empty, aPassword is ignored too; otherwise aPassword is
  // used as given, even empty.
  if (aPath.empty())
    return State().Credentials.LoadFile(FHttpSettings.CertificatePath, FHttpSettings.CertificatePassword)->SubjectName;
  return State().Credentials.LoadFile(aPath, aPassword)->SubjectName;
}

}  // namespace krv
