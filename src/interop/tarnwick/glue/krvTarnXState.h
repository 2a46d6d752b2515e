// What a TkrvTarnX keeps between calls: loaded certificates, the signing key, the SOAP connection.
#pragma once

#include <memory>
#include <string>

#include "interop/tarnwick/glue/krvCurl.h"
#include "interop/tarnwick/glue/krvCredential.h"

namespace krv::tarn {

struct TTarnXState {
  TCredentialCache Credentials;

  // The signing key made from the last signing credential (an xmlSecKey, freed by its deleter), and its
  // certificate in base64, as the KeyInfo of each signature carries it.
  TCredentialPtr SignCredential;
  std::shared_ptr<void> SignKey;
  std::string SignCertificate;

  // One connection kept to the authority: TLS sessions and keep-alive are reused only while the
  // identity that opened it (client certificate, CA bundle, proxy) stays the same.
  std::unique_ptr<TCurlHandle> Soap;
  std::string SoapIdentity;
};

}  // namespace krv::tarn
