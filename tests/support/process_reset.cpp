// Linked into every test program that reaches the process-wide tables (see tests/CMakeLists.txt):
// before each test they are put back as a fresh process has them, and the working directory as
// the program found it, so no test can depend on what the one before it left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "persistence/process_state.h"

namespace {

class TProcessStateReset : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    std::error_code error;
    std::filesystem::current_path(startFolder_, error);
    lumessa::ResetProcessState();
  }

 private:
  std::filesystem::path startFolder_ = std::filesystem::current_path();
};

// Joins before the test main runs the tests; the listener list owns it.
[[maybe_unused]] const bool kInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TProcessStateReset);
  return true;
}();

}  // namespace
