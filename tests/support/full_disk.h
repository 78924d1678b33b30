// A disk that is full for writes of this process while the object lives: a file size
// limit of a few bytes stands in for it (it binds root too, unlike a folder's rights),
// and the signal that a write past it would raise is ignored, so the write fails.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace gk::test {

class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes = 8) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FullDisk() { Free(); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Room again before the object goes.
  void Free() {
    if (freed_) return;
    freed_ = true;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  rlimit saved_{};
  void (*handler_)(int) = SIG_DFL;
  bool freed_ = false;
};

}  // namespace gk::test
