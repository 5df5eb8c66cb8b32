// Termination signals, once the program catches them, come out of either backend as one
// WM_ENDSESSION message instead of ending the process.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/platform.h"

namespace lumessa {
namespace {

TEST(TerminationTest, SignalsBecomeOneEndOfSessionMessageInEitherBackend) {
  CatchTerminationSignals();
  for (TPlatformKind kind : {TPlatformKind::Headless, TPlatformKind::Sdl}) {
    for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(signal);
      std::unique_ptr<IPlatform> platform = CreatePlatform(kind);
      platform->PostMessage({WM_KEYDOWN, 65, 0});
      ASSERT_EQ(std::raise(signal), 0);  // would end the test process without the handler
      TMessage m;
      ASSERT_TRUE(platform->PeekMessage(m));
      EXPECT_EQ(m.message, WM_ENDSESSION) << "the end goes before what was waiting";
      EXPECT_EQ(m.wParam, 1u);
      ASSERT_TRUE(platform->PeekMessage(m));
      EXPECT_EQ(m.message, WM_KEYDOWN);
      EXPECT_FALSE(platform->PeekMessage(m)) << "one signal, one message";
    }
  }
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace lumessa
