// The one signing routine of every document the system signs (NF-e, events, voiding, DPEC).
#pragma once

#include <string>

namespace krv {

class TkrvTarnX;

// aXml with its element aElemento of Id aId signed by the certificate of aTarn's settings. The element is
// this call's own: the settings' element to sign is left as it is. Any failure is EkrvSignatureException
// with its message and aPathLog.
std::string AssinarElemento(TkrvTarnX& aTarn, const std::string& aXml, const std::string& aElemento,
                            const std::string& aId, const std::string& aPathLog);
// The same for the Id that ObterIdXml finds in aXml (its failure raised as the signing's).
std::string AssinarElemento(TkrvTarnX& aTarn, const std::string& aXml, const std::string& aElemento,
                            const std::string& aPathLog);

}  // namespace krv
