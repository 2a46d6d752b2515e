// An open file descriptor owned by one object: closed when the object goes, whatever path leaves the scope.
#pragma once

#include <unistd.h>

namespace krv::rtl {

class Fd {
public:
  explicit Fd(int fd = -1) : FFd(fd) {}
  ~Fd() {
    if (FFd >= 0) ::close(FFd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Gives the descriptor up, for a caller that must see the result of closing it.
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

private:
  int FFd;
};

}  // namespace krv::rtl
