// The real window: run under a display (the test command starts Xvfb for it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/surface.h"
#include "engine/present.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"

#ifdef LUMESSA_TEST_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace lumessa {
namespace {

// The window's size as the X server has it: SDL reports the size it asked for, which the
// server may never have given (without a window manager nothing resizes a window for full
// screen). SDL's own answer where the test cannot ask the server.
TPoint ServerWindowSize(const TSdlPlatform& p) {
#ifdef LUMESSA_TEST_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(p.Window(), &info) && info.subsystem == SDL_SYSWM_X11) {
    XSync(info.info.x11.display, False);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
      return {attributes.width, attributes.height};
  }
#endif
  return p.WindowSize();
}

TEST(SdlWindowTest, OpensPresentsFramesAndClosesOnRequest) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  std::unique_ptr<IPlatform> p = CreatePlatform(TPlatformKind::Sdl);
  ASSERT_TRUE(p->CreateWindow("lumessa test"));
  ASSERT_TRUE(p->SetDisplayMode(320, 240, false));
  p->SetCaption("lumessa \xE2\x80\x94 test");

  Ref<TSurface> screen = MakeSurface(320, 240, false);
  for (int frame = 0; frame < 5; ++frame) {
    TRect all{0, 0, 320, 240};
    Ref<TSurface> mask = MakeSurface(1, 1, false);
    screen->DrawColor(0xFF000000u | uint32_t(frame * 40) << 8, mask.get(), bmNormal, 255, all, all);
    TBackBuffer buffer;
    ASSERT_TRUE(p->LockBackBuffer(buffer));
    EXPECT_GE(buffer.width, 320);
    ASSERT_TRUE(PresentSurface(*screen, buffer));
    p->UnlockBackBuffer();
    // After the first frame only a corner changed: only it is shown.
    const TRect corner[] = {{0, 0, 16, 16}};
    EXPECT_TRUE(frame == 0 ? p->Flip() : p->FlipRects(corner));
    TMessage m;
    while (p->PeekMessage(m)) {
    }
    p->Sleep(10);
  }

  // A close request comes back as WM_CLOSE, which the engine may refuse.
  p->PostMessage({WM_CLOSE, 0, 0});
  TMessage m;
  bool sawClose = false;
  while (p->PeekMessage(m)) sawClose |= m.message == WM_CLOSE;
  EXPECT_TRUE(sawClose);

  // Full screen is the desktop's size with the picture letter-boxed; positions map back. The
  // display has no window manager, which must not leave the window at its first size.
  ASSERT_TRUE(p->SetDisplayMode(320, 240, true));
  EXPECT_EQ(ServerWindowSize(*static_cast<TSdlPlatform*>(p.get())), (TPoint{1024, 768}));
  TBackBuffer buffer;
  ASSERT_TRUE(p->LockBackBuffer(buffer));
  EXPECT_EQ(buffer.width, 320);
  p->UnlockBackBuffer();
  const TRect parts[] = {{0, 0, 320, 1}, {300, 200, 400, 300}};
  EXPECT_TRUE(p->FlipRects(parts)) << "the new view is shown whole first";
  EXPECT_TRUE(p->FlipRects(parts)) << "then the scaled parts";
  EXPECT_TRUE(p->Flip());
  p->DestroyWindow();
}

TEST(SdlWindowTest, StartsInFullScreenAtTheDesktopsSizeWithoutAWindowManager) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Straight from the hidden window to full screen, as a game stored in full screen starts.
  TSdlPlatform p;
  ASSERT_TRUE(p.CreateWindow("lumessa test"));
  ASSERT_TRUE(p.SetDisplayMode(320, 240, true));
  for (int i = 0; i < 10; ++i) {
    TMessage m;
    while (p.PeekMessage(m)) {
    }
    p.Sleep(10);
  }
  EXPECT_EQ(ServerWindowSize(p), (TPoint{1024, 768}));
  TBackBuffer buffer;
  ASSERT_TRUE(p.LockBackBuffer(buffer));
  EXPECT_EQ(buffer.width, 320);
  p.UnlockBackBuffer();
  EXPECT_TRUE(p.Flip());
  // And back to a window of the game's size.
  ASSERT_TRUE(p.SetDisplayMode(320, 240, false));
  EXPECT_EQ(ServerWindowSize(p), (TPoint{320, 240}));
}

}  // namespace
}  // namespace lumessa
