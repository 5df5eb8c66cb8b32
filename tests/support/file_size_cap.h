// Caps the size of any file this process writes, as a full disk would: a write past the cap
// fails (EFBIG) instead of raising SIGXFSZ. Holds for root as well, unlike file permissions.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace lumessa::test {

class TFileSizeCap {
 public:
  explicit TFileSizeCap(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit cap = old_;
    cap.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &cap) == 0;
  }
  ~TFileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  TFileSizeCap(const TFileSizeCap&) = delete;
  TFileSizeCap& operator=(const TFileSizeCap&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

}  // namespace lumessa::test
