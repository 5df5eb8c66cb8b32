// The SDL backend's event translation, without a window: events made by hand, the view given.
#include "platform/sdl/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace lumessa {
namespace {

using TMessages = std::vector<std::array<uint32_t, 3>>;

TMessages Translate(const SDL_Event& e, const TSdlView& view, TSdlHeld held = {}) {
  TMessages out;
  for (const TMessage& m : TranslateSdlEvent(e, view, held))
    out.push_back({m.message, m.wParam, m.lParam});
  return out;
}

// 640 x 480 in a window of its size, and the same scaled into a 1920 x 1080 desktop: 2.25
// times, 1440 x 1080, bars 240 wide on the left and right.
constexpr TSdlView kWindowed{640, 480, 0, 0, 640, 480};
constexpr TSdlView kScaled{640, 480, 240, 0, 1440, 1080};

SDL_Event Motion(int x, int y, uint32_t state = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.state = state;
  return e;
}

SDL_Event Button(bool down, uint8_t button, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Wheel(int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  return e;
}

SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode scancode, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
  return e;
}

SDL_Event Window(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = uint8_t(id);
  return e;
}

uint32_t At(int x, int y) {
  return MakePointParam(x, y);
}

TEST(SdlInputTest, MouseEventsMapToGameCoordinates) {
  constexpr uint32_t L = SDL_BUTTON_LMASK, R = SDL_BUTTON_RMASK;
  struct TCase {
    const char* what;
    TSdlView view;
    SDL_Event event;
    TSdlHeld held;
    TMessages expected;
  } const cases[] = {
      {"windowed move", kWindowed, Motion(100, 50), {}, {{WM_MOUSEMOVE, 0, At(100, 50)}}},
      {"scaled move", kScaled, Motion(240 + 225, 540), {}, {{WM_MOUSEMOVE, 0, At(100, 240)}}},
      {"scaled last pixel",
       kScaled,
       Motion(240 + 1439, 1079),
       {},
       {{WM_MOUSEMOVE, 0, At(639, 479)}}},
      {"move over a bar", kScaled, Motion(100, 500), {}, {}},
      {"move off the window", kWindowed, Motion(700, 10), {}, {}},
      // A drag goes on over the bars and off the window, along the picture's edge.
      {"drag over a bar",
       kScaled,
       Motion(100, 500, L),
       {},
       {{WM_MOUSEMOVE, MK_LBUTTON, At(0, 222)}}},
      {"drag off the window",
       kWindowed,
       Motion(-30, 700, R),
       {},
       {{WM_MOUSEMOVE, MK_RBUTTON, At(0, 479)}}},
      {"drag off the right bar",
       kScaled,
       Motion(1900, -4, L),
       {},
       {{WM_MOUSEMOVE, MK_LBUTTON, At(639, 0)}}},
      // Presses on the bars are ignored; releases are clamped, whatever the view.
      {"press on a bar", kScaled, Button(true, SDL_BUTTON_LEFT, 100, 500), {}, {}},
      {"release on a bar",
       kScaled,
       Button(false, SDL_BUTTON_LEFT, 100, 500),
       {0, L},
       {{WM_LBUTTONUP, 0, At(0, 222)}}},
      {"release off the window",
       kWindowed,
       Button(false, SDL_BUTTON_RIGHT, 800, -5),
       {0, R},
       {{WM_RBUTTONUP, 0, At(639, 0)}}},
      {"release beside the other button",
       kWindowed,
       Button(false, SDL_BUTTON_LEFT, 5, 6),
       {0, L | R},
       {{WM_LBUTTONUP, MK_RBUTTON, At(5, 6)}}},
      // The flags include the button just pressed and the modifiers held.
      {"press with Shift",
       kWindowed,
       Button(true, SDL_BUTTON_LEFT, 10, 20),
       {KMOD_LSHIFT, 0},
       {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(10, 20)}}},
      {"scaled middle press with Ctrl",
       kScaled,
       Button(true, SDL_BUTTON_MIDDLE, 240 + 9, 9),
       {KMOD_RCTRL, 0},
       {{WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, At(4, 4)}}},
      {"right press",
       kWindowed,
       Button(true, SDL_BUTTON_RIGHT, 639, 479),
       {},
       {{WM_RBUTTONDOWN, MK_RBUTTON, At(639, 479)}}},
      // No counterpart: extra buttons and the wheel never turn into clicks.
      {"extra button", kWindowed, Button(true, SDL_BUTTON_X1, 10, 10), {}, {}},
      {"extra button release", kWindowed, Button(false, SDL_BUTTON_X2, 10, 10), {}, {}},
      {"wheel up", kWindowed, Wheel(1), {}, {}},
      {"wheel down", kScaled, Wheel(-1), {}, {}},
      // Before the display mode is set there is no picture to map to.
      {"no view yet", TSdlView{}, Button(false, SDL_BUTTON_LEFT, 1, 1), {}, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Translate(c.event, c.view, c.held), c.expected) << c.what;
}

TEST(SdlInputTest, KeysModifiersAndText) {
  constexpr uint32_t kA = 1 | SDL_SCANCODE_A << 16;
  constexpr uint32_t kUp = 0xC0000000u, kRepeat = 0x40000000u;
  struct TCase {
    const char* what;
    SDL_Event event;
    uint16_t modifiers;
    TMessages expected;
  } const cases[] = {
      {"letter down", Key(true, SDLK_a, SDL_SCANCODE_A), 0, {{WM_KEYDOWN, 'A', kA}}},
      {"letter up", Key(false, SDLK_a, SDL_SCANCODE_A), 0, {{WM_KEYUP, 'A', kA | kUp}}},
      {"digit",
       Key(true, SDLK_7, SDL_SCANCODE_7),
       0,
       {{WM_KEYDOWN, '7', 1 | SDL_SCANCODE_7 << 16}}},
      {"F5",
       Key(true, SDLK_F5, SDL_SCANCODE_F5),
       0,
       {{WM_KEYDOWN, VK_F1 + 4, 1 | SDL_SCANCODE_F5 << 16}}},
      {"arrow",
       Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT),
       0,
       {{WM_KEYDOWN, VK_LEFT, 1 | SDL_SCANCODE_LEFT << 16}}},
      // Enter, Escape, Tab and Backspace also come as characters.
      {"Enter",
       Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN),
       0,
       {{WM_KEYDOWN, VK_RETURN, 1 | SDL_SCANCODE_RETURN << 16},
        {WM_CHAR, VK_RETURN, 1 | SDL_SCANCODE_RETURN << 16}}},
      {"keypad Enter",
       Key(true, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER),
       0,
       {{WM_KEYDOWN, VK_RETURN, 1 | SDL_SCANCODE_KP_ENTER << 16},
        {WM_CHAR, VK_RETURN, 1 | SDL_SCANCODE_KP_ENTER << 16}}},
      {"Escape held",
       Key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true),
       0,
       {{WM_KEYDOWN, VK_ESCAPE, 1 | SDL_SCANCODE_ESCAPE << 16 | kRepeat},
        {WM_CHAR, VK_ESCAPE, 1 | SDL_SCANCODE_ESCAPE << 16 | kRepeat}}},
      {"Backspace up",
       Key(false, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE),
       0,
       {{WM_KEYUP, VK_BACK, 1 | SDL_SCANCODE_BACKSPACE << 16 | kUp}}},
      // Ctrl+letter is also its control character (Ctrl+V pastes).
      {"Ctrl+V",
       Key(true, SDLK_v, SDL_SCANCODE_V),
       KMOD_LCTRL,
       {{WM_KEYDOWN, 'V', 1 | SDL_SCANCODE_V << 16}, {WM_CHAR, 22, 1 | SDL_SCANCODE_V << 16}}},
      {"Ctrl itself",
       Key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL),
       KMOD_LCTRL,
       {{WM_KEYDOWN, VK_CONTROL, 1 | SDL_SCANCODE_LCTRL << 16}}},
      // Alt+key is the menu key command with the lower-case character, once per press.
      {"Alt+F", Key(true, SDLK_f, SDL_SCANCODE_F), KMOD_LALT, {{WM_SYSCOMMAND, SC_KEYMENU, 'f'}}},
      {"Alt+3", Key(true, SDLK_3, SDL_SCANCODE_3), KMOD_RALT, {{WM_SYSCOMMAND, SC_KEYMENU, '3'}}},
      {"Alt+F held", Key(true, SDLK_f, SDL_SCANCODE_F, true), KMOD_LALT, {}},
      {"Alt+F up", Key(false, SDLK_f, SDL_SCANCODE_F), KMOD_LALT, {}},
      {"Alt itself",
       Key(true, SDLK_LALT, SDL_SCANCODE_LALT),
       KMOD_LALT,
       {{WM_KEYDOWN, VK_MENU, 1 | SDL_SCANCODE_LALT << 16}}},
      // Ctrl+Alt (AltGr on many layouts) is no menu key.
      {"Ctrl+Alt+A",
       Key(true, SDLK_a, SDL_SCANCODE_A),
       KMOD_LCTRL | KMOD_LALT,
       {{WM_KEYDOWN, 'A', kA}, {WM_CHAR, 1, kA}}},
      {"unknown key", Key(true, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK), 0, {}},
      // Text is UTF-16 code units, a surrogate pair beyond the basic plane.
      {"text",
       Text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
       KMOD_LSHIFT,
       {{WM_CHAR, 'a', 1},
        {WM_CHAR, 0xE9, 1},
        {WM_CHAR, 0x20AC, 1},
        {WM_CHAR, 0xD83D, 1},
        {WM_CHAR, 0xDE00, 1}}},
      {"text with Ctrl", Text("v"), KMOD_LCTRL, {}},
      {"text with Alt", Text("f"), KMOD_LALT, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Translate(c.event, kWindowed, {c.modifiers, 0}), c.expected) << c.what;
}

TEST(SdlInputTest, WindowEvents) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(Translate(quit, kWindowed), (TMessages{{WM_CLOSE, 0, 0}}));
  struct TCase {
    SDL_WindowEventID id;
    TMessages expected;
  } const cases[] = {
      {SDL_WINDOWEVENT_CLOSE, {{WM_CLOSE, 0, 0}}},
      {SDL_WINDOWEVENT_FOCUS_GAINED, {{WM_SETFOCUS, 0, 0}}},
      {SDL_WINDOWEVENT_FOCUS_LOST, {{WM_KILLFOCUS, 0, 0}}},
      {SDL_WINDOWEVENT_MINIMIZED, {{WM_SYSCOMMAND, SC_MINIMIZE, 0}}},
      {SDL_WINDOWEVENT_RESTORED, {{WM_SYSCOMMAND, SC_RESTORE, 0}}},
      {SDL_WINDOWEVENT_ENTER, {{WM_NCHITTEST, HTCLIENT, 0}}},
      {SDL_WINDOWEVENT_LEAVE, {{WM_NCHITTEST, HTNOWHERE, 0}}},
      {SDL_WINDOWEVENT_SIZE_CHANGED, {}},  // the backend recomputes its view itself
  };
  for (const TCase& c : cases) EXPECT_EQ(Translate(Window(c.id), kScaled), c.expected) << int(c.id);
}

TEST(SdlInputTest, ViewMapsBothWays) {
  TPoint p;
  EXPECT_FALSE(kScaled.ToGame(239, 0, p));
  ASSERT_TRUE(kScaled.ToGame(240, 0, p));
  EXPECT_EQ(p, (TPoint{0, 0}));
  // Outside the picture lies outside the game, for the cursor position.
  EXPECT_EQ(kScaled.ToGameUnclamped(240 - 9, 0), (TPoint{-4, 0}));
  // Every game pixel's window position maps back to that pixel, scaled or not.
  for (const TSdlView& view : {kWindowed, kScaled}) {
    for (TPoint g : {TPoint{0, 0}, TPoint{1, 1}, TPoint{320, 240}, TPoint{639, 479}}) {
      TPoint w = view.ToWindow(g);
      ASSERT_TRUE(view.ToGame(w.x, w.y, p));
      EXPECT_EQ(p, g) << g.x << "," << g.y;
    }
  }
  EXPECT_EQ(kWindowed.ToWindow({5, 7}), (TPoint{5, 7}));
}

}  // namespace
}  // namespace lumessa
