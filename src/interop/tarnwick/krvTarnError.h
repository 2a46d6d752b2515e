// Failures of the outside library's services. They stand where the outside library's own COM errors
// stood: the engine catches them and raises them again in its own exception family.
#pragma once

#include "rtl/Exception.h"

namespace krv {

class ETarnwickException : public rtl::Exception {
public:
  using rtl::Exception::Exception;
  const char* ClassName() const noexcept override { return "ETarnwickException"; }
};

}  // namespace krv
