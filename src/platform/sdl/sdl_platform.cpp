// The SDL2 backend: a real window, its input as desktop window messages, and presentation of
// the 32-bit screen through the window surface (no GPU texture: with framebuffer acceleration
// off, copying rows into the window surface is the cheapest path SDL offers).
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "core/log.h"
#include "platform/sdl/sdl_input.h"

namespace lumessa {

struct TSdlPlatform::TState {
  SDL_Window* window = nullptr;
  SDL_Surface* staging = nullptr;  // the picture at game size when it must be scaled
  std::deque<TMessage> queue;
  int width = 0;
  int height = 0;
  bool fullScreen = false;
  TSdlView view;  // where the game picture lies in the window
  bool locked = false;
  // The window's bars and picture must all be drawn again (a new view).
  bool wholePending = true;
  std::vector<SDL_Rect> updates;  // kept between frames: no allocation per frame
};

TSdlPlatform::TSdlPlatform() : s_(std::make_unique<TState>()) {}

TSdlPlatform::~TSdlPlatform() {
  DestroyWindow();
  if (initialized_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool TSdlPlatform::CreateWindow(std::string_view caption) {
  if (!initialized_) {
    // Must be set before video init: otherwise every path goes through a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Termination signals are the program's (CatchTerminationSignals): SDL would turn them into
    // a close request, which only opens the quit query.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Log("no display: %s", SDL_GetError());
      return false;
    }
    initialized_ = true;
  }
  std::string title(caption);
  s_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1, 1,
                                SDL_WINDOW_HIDDEN);
  if (!s_->window) {
    Log("cannot create the window: %s", SDL_GetError());
    return false;
  }
  SDL_StartTextInput();
  return true;
}

bool TSdlPlatform::SetDisplayMode(int width, int height, bool fullScreen) {
  if (!s_->window || width <= 0 || height <= 0) return false;
  s_->width = width;
  s_->height = height;
  s_->fullScreen = fullScreen;
  if (fullScreen) {
    // Without a window manager nothing resizes the window for full screen: it would stay at
    // the size it was made with (1 x 1). Sized to the desktop first, it covers it either way.
    SDL_DisplayMode desktop;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(s_->window));
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
      SDL_SetWindowSize(s_->window, desktop.w, desktop.h);
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(display, &bounds) == 0)
        SDL_SetWindowPosition(s_->window, bounds.x, bounds.y);
    }
    if (SDL_SetWindowFullscreen(s_->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      Log("full screen failed: %s", SDL_GetError());
      return false;
    }
  } else {
    SDL_SetWindowFullscreen(s_->window, 0);
    SDL_SetWindowSize(s_->window, width, height);
    SDL_SetWindowPosition(s_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_ShowWindow(s_->window);
  SDL_RaiseWindow(s_->window);
  UpdateView();
  return true;
}

void TSdlPlatform::UpdateView() {
  s_->wholePending = true;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(s_->window, &ww, &wh);
  TSdlView& v = s_->view;
  v.gameWidth = s_->width;
  v.gameHeight = s_->height;
  if (ww == s_->width && wh == s_->height) {
    v.x = v.y = 0;
    v.width = ww;
    v.height = wh;
  } else {
    // Scaled to fit, aspect kept, centred between bars.
    double scale = std::min(double(ww) / s_->width, double(wh) / s_->height);
    v.width = std::max(1, int(s_->width * scale));
    v.height = std::max(1, int(s_->height * scale));
    v.x = (ww - v.width) / 2;
    v.y = (wh - v.height) / 2;
  }
  bool scaled = v.width != s_->width || v.height != s_->height;
  if (scaled && !s_->staging) {
    s_->staging =
        SDL_CreateRGBSurfaceWithFormat(0, s_->width, s_->height, 32, SDL_PIXELFORMAT_RGB888);
    if (s_->staging) SDL_SetSurfaceBlendMode(s_->staging, SDL_BLENDMODE_NONE);
  } else if (!scaled && s_->staging) {
    SDL_FreeSurface(s_->staging);
    s_->staging = nullptr;
  }
  if (s_->staging && (s_->staging->w != s_->width || s_->staging->h != s_->height)) {
    SDL_FreeSurface(s_->staging);
    s_->staging = nullptr;
    UpdateView();
  }
}

TPoint TSdlPlatform::WindowSize() const {
  TPoint size;
  if (s_->window) SDL_GetWindowSize(s_->window, &size.x, &size.y);
  return size;
}

SDL_Window* TSdlPlatform::Window() const {
  return s_->window;
}

void TSdlPlatform::SetCaption(std::string_view utf8) {
  if (s_->window) SDL_SetWindowTitle(s_->window, std::string(utf8).c_str());
}

void TSdlPlatform::SetIcon(const uint32_t* pixels, int width, int height) {
  if (!s_->window || !pixels || width <= 0 || height <= 0) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(s_->window, icon);
  SDL_FreeSurface(icon);
}

void TSdlPlatform::Minimize() {
  if (s_->window) SDL_MinimizeWindow(s_->window);
}

void TSdlPlatform::DestroyWindow() {
  if (s_->staging) SDL_FreeSurface(s_->staging);
  s_->staging = nullptr;
  if (s_->window) {
    SDL_StopTextInput();
    SDL_DestroyWindow(s_->window);
  }
  s_->window = nullptr;
}

int TSdlPlatform::DesktopBitsPerPixel() const {
  SDL_DisplayMode mode;
  if (initialized_ && SDL_GetDesktopDisplayMode(0, &mode) == 0)
    return int(SDL_BITSPERPIXEL(mode.format));
  return 32;
}

bool TSdlPlatform::LockBackBuffer(TBackBuffer& buffer) {
  if (!s_->window) return false;
  SDL_Surface* target = s_->staging;
  if (!target) {
    target = SDL_GetWindowSurface(s_->window);
    if (!target || target->w < s_->width || target->h < s_->height) {
      UpdateView();
      target = s_->staging ? s_->staging : SDL_GetWindowSurface(s_->window);
      if (!target || target->w < s_->width || target->h < s_->height) return false;
    }
  }
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  s_->locked = true;
  buffer.bits = static_cast<uint8_t*>(target->pixels);
  buffer.pitch = target->pitch;
  buffer.width = s_->width;
  buffer.height = s_->height;
  buffer.bitsPerPixel = target->format->BitsPerPixel;
  buffer.redMask = target->format->Rmask;
  buffer.greenMask = target->format->Gmask;
  buffer.blueMask = target->format->Bmask;
  return true;
}

void TSdlPlatform::UnlockBackBuffer() {
  if (!s_->locked) return;
  s_->locked = false;
  SDL_Surface* target = s_->staging ? s_->staging : SDL_GetWindowSurface(s_->window);
  if (target && SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

bool TSdlPlatform::Flip() {
  if (!s_->window) return false;
  if (s_->staging) {
    SDL_Surface* screen = SDL_GetWindowSurface(s_->window);
    if (!screen) return false;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_Rect dest{s_->view.x, s_->view.y, s_->view.width, s_->view.height};
    SDL_BlitScaled(s_->staging, nullptr, screen, &dest);
  }
  s_->wholePending = false;
  return SDL_UpdateWindowSurface(s_->window) == 0;
}

bool TSdlPlatform::FlipRects(std::span<const TRect> rects) {
  if (!s_->window) return false;
  if (s_->wholePending) return Flip();
  if (rects.empty()) return true;
  const TSdlView& v = s_->view;
  SDL_Surface* screen = s_->staging ? SDL_GetWindowSurface(s_->window) : nullptr;
  if (s_->staging && (!screen || !v.Valid())) return Flip();
  s_->updates.clear();
  for (const TRect& r : rects) {
    TRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, s_->width),
            std::min(r.bottom, s_->height)};
    if (c.left >= c.right || c.top >= c.bottom) continue;
    if (!s_->staging) {
      s_->updates.push_back({c.left, c.top, c.right - c.left, c.bottom - c.top});
      continue;
    }
    // Scaled: a pixel more around the rectangle, so that the filtered edge is drawn again too,
    // placed where the whole picture's scaling puts it.
    c = {std::max(c.left - 1, 0), std::max(c.top - 1, 0), std::min(c.right + 1, s_->width),
         std::min(c.bottom + 1, s_->height)};
    auto toX = [&](int x) { return v.x + int(int64_t(x) * v.width / v.gameWidth); };
    auto toY = [&](int y) { return v.y + int(int64_t(y) * v.height / v.gameHeight); };
    SDL_Rect from{c.left, c.top, c.right - c.left, c.bottom - c.top};
    SDL_Rect to{toX(c.left), toY(c.top), toX(c.right) - toX(c.left), toY(c.bottom) - toY(c.top)};
    if (to.w <= 0 || to.h <= 0) continue;
    SDL_BlitScaled(s_->staging, &from, screen, &to);
    s_->updates.push_back(to);
  }
  if (s_->updates.empty()) return true;
  return SDL_UpdateWindowSurfaceRects(s_->window, s_->updates.data(), int(s_->updates.size())) == 0;
}

void TSdlPlatform::Translate(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateView();
  TSdlHeld held;
  held.modifiers = uint16_t(SDL_GetModState());
  held.buttons = SDL_GetMouseState(nullptr, nullptr);
  for (const TMessage& m : TranslateSdlEvent(e, s_->view, held)) s_->queue.push_back(m);
}

bool TSdlPlatform::PeekMessage(TMessage& message) {
  if (TakeTerminationRequest()) s_->queue.push_front({WM_ENDSESSION, 1, 0});
  if (s_->queue.empty() && initialized_) {
    SDL_Event e;
    while (s_->queue.empty() && SDL_PollEvent(&e)) Translate(e);
  }
  if (s_->queue.empty()) return false;
  message = s_->queue.front();
  s_->queue.pop_front();
  return true;
}

void TSdlPlatform::WaitMessage() {
  if (!s_->queue.empty() || !initialized_) return;
  // In slices: a termination signal wakes no event wait.
  SDL_Event e;
  while (s_->queue.empty() && SDL_WaitEventTimeout(&e, 100)) Translate(e);
}

void TSdlPlatform::PostMessage(const TMessage& message) {
  s_->queue.push_back(message);
}

TPoint TSdlPlatform::GetCursorPos() const {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  // Over the bars: outside the game picture.
  return s_->view.ToGameUnclamped(x, y);
}

void TSdlPlatform::SetCursorPos(TPoint p) {
  if (!s_->window || !s_->view.Valid()) return;
  TPoint w = s_->view.ToWindow(p);
  SDL_WarpMouseInWindow(s_->window, w.x, w.y);
}

void TSdlPlatform::ShowSystemCursor(bool show) {
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

uint32_t TSdlPlatform::Now() {
  return SDL_GetTicks();
}

void TSdlPlatform::Sleep(uint32_t ms) {
  SDL_Delay(ms);
}

std::string TSdlPlatform::GetClipboardText() {
  if (!initialized_ || !SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  SDL_free(text);
  return result;
}

bool TSdlPlatform::OpenUrl(std::string_view url) {
  return LaunchDesktopOpener(url);
}

}  // namespace lumessa
