// The log lines a test provokes: logging switched on and stderr captured while it lives.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"

namespace lumessa::test {

class TLogCapture {
 public:
  TLogCapture() : wasEnabled_(LogEnabled()) {
    SetLogEnabled(true);
    ::testing::internal::CaptureStderr();
  }
  ~TLogCapture() {
    if (!taken_) ::testing::internal::GetCapturedStderr();
    SetLogEnabled(wasEnabled_);
  }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;
  // What was written so far; ends the capture.
  std::string Take() {
    taken_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  bool wasEnabled_;
  bool taken_ = false;
};

}  // namespace lumessa::test
