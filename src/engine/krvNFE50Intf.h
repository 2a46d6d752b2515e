// Web-service class of the manual version 5.0; it behaves as version 4.0.
#pragma once

#include "engine/krvNFE40Intf.h"

namespace krv {

class TkrvNFE50Intf : public TkrvNFE40Intf {
 public:
  using TkrvNFE40Intf::TkrvNFE40Intf;
};

}  // namespace krv
