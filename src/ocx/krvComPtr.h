// The owner of a COM interface pointer: released when its owner goes, however the scope is left.
#pragma once

#include <memory>

namespace krv::ocx {

template <class T>
struct TComRelease {
  void operator()(T* aObject) const {
    if (aObject) aObject->Release();
  }
};
template <class T>
using TComPtr = std::unique_ptr<T, TComRelease<T>>;

}  // namespace krv::ocx
