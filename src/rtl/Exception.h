// Base exceptions of the runtime layer: the class library's base exception and its conversion failure.
#pragma once

#include <exception>
#include <string>

namespace krv::rtl {

// The class library's base exception: a message and the class name known at run time.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  std::string FMessage;
};

// A text that does not convert (number, date, format arguments).
class EConvertError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// A file or folder operation that failed.
class EInOutError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInOutError"; }
};

// A virtual method called on an object whose class does not implement it.
class EAbstractError : public Exception {
public:
  EAbstractError() : Exception("Abstract Error") {}
  const char* ClassName() const noexcept override { return "EAbstractError"; }
};

}  // namespace krv::rtl
