// TkrvTarnX: construction, its kept state and its options. The services live in krvTarnXCert.cpp,
// krvTarnXSigner.cpp, krvTarnXHttp.cpp, krvTarnXMail.cpp, krvTarnXOAuth2.cpp and krvTarnXUpdate.cpp.
#include "interop/tarnwick/krvTarnX.h"

#include "rtl/Paths.h"
#include "rtl/System.h"
#include "interop/tarnwick/glue/krvTarnXState.h"

namespace krv {

TkrvTarnX::TkrvTarnX() : FState(std::make_unique<tarn::TTarnXState>()) {}

TkrvTarnX::~TkrvTarnX() = default;

tarn::TTarnXState& TkrvTarnX::State() { return *FState; }

std::string TkrvTarnX::Configure(const std::string& /*aPropertyName*/, const std::string& /*aValue*/) {
  // "HttpLibs" chose the original library's HTTP stacks; there is one stack here.
  return "";
}

std::string TkrvTarnX::CertificateStoreDir() const {
  if (!FCertificateStoreDir.empty()) return rtl::IncludeTrailingPathDelimiter(rtl::ResolvePath(FCertificateStoreDir));
  const std::string env = rtl::GetEnv("QUELBIX_CERT_STORE");
  if (!env.empty()) return rtl::IncludeTrailingPathDelimiter(rtl::ResolvePath(env));
  return rtl::HomeConfigDir() + "quelbix/certificados/";
}

void TkrvTarnX::SetCertificateStoreDir(const std::string& aFolder) { FCertificateStoreDir = aFolder; }

}  // namespace krv
