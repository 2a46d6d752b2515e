/*
 * Signs one element of an XML document through the component passed in. Both overloads meet in one
 * template, so a std::exception from either leaves as EkrvSignatureException carrying the original
 * text and the log path.
 */
#include "common/krvNFeAssinatura.h"

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

template <class TId>
std::string Assinar(TkrvTarnX& aTarn, const std::string& aXml, const std::string& aElemento, TId aId,
                    const std::string& aPathLog) {
  try {
    // The Id is obtained by calling aId inside the try, so a failure of ObterIdXml is converted as
    // well.
    return aTarn.SignElementById(aXml, aElemento, aId());
  } catch (const std::exception& e) {
    throw EkrvSignatureException(e.what(), aPathLog);
  }
}

}  // namespace

std::string AssinarElemento(TkrvTarnX& aTarn, const std::string& aXml, const std::string& aElemento,
                            const std::string& aId, const std::string& aPathLog) {
  return Assinar(aTarn, aXml, aElemento, [&] { return aId; }, aPathLog);
}

std::string AssinarElemento(TkrvTarnX& aTarn, const std::string& aXml, const std::string& aElemento,
                            const std::string& aPathLog) {
  return Assinar(aTarn, aXml, aElemento, [&] { return ObterIdXml(aXml, aPathLog); }, aPathLog);
}

}  // namespace krv
