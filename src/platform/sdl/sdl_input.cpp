/*
 * Turns SDL events into desktop window messages, using a TSdlView to place the game picture in the
 * window and a TSdlHeld snapshot of held modifiers and buttons. TranslateSdlEvent maps window
 * events one to one. It maps mouse positions through the view, turns keys into virtual codes
 * through VirtualKey and adds character messages where a desktop window would, and re-encodes text
 * input as UTF-16 units. The TSdlView methods scale between window and game pixels with 64-bit
 * products, so large sizes do not overflow. Nothing here keeps state between calls.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>

namespace lumessa {

namespace {

// Letters become upper case, so 'a' gives 'A' (65). Digit keycodes already equal their ASCII
// codes. F1..F12 count up from VK_F1, so F5 gives 116. Any other key gives 0, which the caller
// drops.
uint32_t VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return uint32_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return uint32_t(key);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + uint32_t(key - SDLK_F1);
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_END:
      return VK_END;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_PAUSE:
      return VK_PAUSE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    default:
      return 0;
  }
}

// Keys for which a desktop window also sends a character message.
uint32_t ControlCharacter(uint32_t vk) {
  // These four virtual codes equal their ASCII control characters (13, 27, 9, 8), so the code
  // doubles as the character.
  switch (vk) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_TAB:
    case VK_BACK:
      return vk;
    default:
      return 0;
  }
}

// Alt has no MK_ flag and is not reported here.
uint32_t KeyFlags(uint32_t buttons, uint16_t modifiers) {
  uint32_t flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  if (modifiers & KMOD_SHIFT) flags |= MK_SHIFT;
  if (modifiers & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

// Only these three buttons have messages; a motion off the picture counts as a drag only while one
// of them is down.
constexpr uint32_t kButtonsMask = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK;

// Appends the UTF-16 code units of UTF-8 text.
void AppendUtf16(const char* utf8, std::vector<uint32_t>& units) {
  // The lead byte gives the number of continuation bytes. A stray continuation byte or an invalid
  // lead byte is skipped one byte at a time.
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    uint32_t cp;
    int extra;
    if (*s < 0x80) {
      cp = *s;
      extra = 0;
    } else if ((*s & 0xE0) == 0xC0) {
      cp = *s & 0x1F;
      extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
      cp = *s & 0x0F;
      extra = 2;
    } else if ((*s & 0xF8) == 0xF0) {
      cp = *s & 0x07;
      extra = 3;
    } else {
      ++s;
      continue;
    }
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
      // The terminating zero fails this test, so a sequence cut short at the end never reads past
      // the string.
      if ((*s & 0xC0) != 0x80) break;
      cp = cp << 6 | (*s & 0x3F);
    }
    // Code points above the BMP become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(0xD800 + (cp >> 10));
      units.push_back(0xDC00 + (cp & 0x3FF));
    } else {
      units.push_back(cp);
    }
  }
}

}  // namespace

bool TSdlView::ToGame(int wx, int wy, TPoint& p) const {
  if (!Valid()) return false;
  // The bounds are half-open: x + width already lies on the right bar.
  if (wx < x || wy < y || wx >= x + width || wy >= y + height) return false;
  p = ToGameUnclamped(wx, wy);
  return true;
}

TPoint TSdlView::ToGameClamped(int wx, int wy) const {
  if (!Valid()) return {0, 0};
  // With the view at x 80 and width 640, wx 900 is moved to 719, the picture's last column.
  return ToGameUnclamped(std::clamp(wx, x, x + width - 1), std::clamp(wy, y, y + height - 1));
}

TPoint TSdlView::ToGameUnclamped(int wx, int wy) const {
  if (!Valid()) return {-1, -1};
  // With the game 320 wide and the view at x 80 and width 640, wx 400 gives (400 - 80) * 320 / 640
  // = 160.
  return {int(int64_t(wx - x) * gameWidth / width), int(int64_t(wy - y) * gameHeight / height)};
}

// With the game 320 wide and the view at x 80 and width 640, game x 10 gives 80 + 21 * 640 / 640 =
// 101. ToGame maps 101 back to 10.
TPoint TSdlView::ToWindow(TPoint p) const {
  if (!Valid()) return {0, 0};
  // The middle of the pixel's cells in a scaled picture, so that the position maps back to it.
  return {x + int((2 * int64_t(p.x) + 1) * width / (2 * int64_t(gameWidth))),
          y + int((2 * int64_t(p.y) + 1) * height / (2 * int64_t(gameHeight)))};
}

std::vector<TMessage> TranslateSdlEvent(const SDL_Event& e, const TSdlView& view,
                                        const TSdlHeld& held) {
  std::vector<TMessage> out;
  auto post = [&out](uint32_t msg, uint32_t w, uint32_t l) { out.push_back({msg, w, l}); };
  switch (e.type) {
    case SDL_QUIT:
      post(WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          post(WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          post(WM_SETFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          post(WM_KILLFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          post(WM_SYSCOMMAND, SC_RESTORE, 0);
          break;
        case SDL_WINDOWEVENT_ENTER:
          // Entering and leaving the window arrive as hit-test answers in wParam.
          post(WM_NCHITTEST, HTCLIENT, 0);
          break;
        case SDL_WINDOWEVENT_LEAVE:
          post(WM_NCHITTEST, HTNOWHERE, 0);
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION: {
      TPoint p;
      // While a button is held the drag goes on off the picture (SDL keeps reporting the mouse
      // then): the widget that holds the capture follows along its edge.
      if (!view.ToGame(e.motion.x, e.motion.y, p)) {
        // A motion off the picture with no button held sends nothing.
        if (!(e.motion.state & kButtonsMask) || !view.Valid()) break;
        p = view.ToGameClamped(e.motion.x, e.motion.y);
      }
      post(WM_MOUSEMOVE, KeyFlags(e.motion.state, held.modifiers), MakePointParam(p.x, p.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t msg = 0;
      if (e.button.button == SDL_BUTTON_LEFT) msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (e.button.button == SDL_BUTTON_RIGHT) msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (e.button.button == SDL_BUTTON_MIDDLE) msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      // Extra buttons have no message, and without a valid view no position can be given.
      if (!msg || !view.Valid()) break;
      TPoint p;
      if (!view.ToGame(e.button.x, e.button.y, p)) {
        if (down) break;  // presses on the bars are ignored
        // A release is never dropped: the press it ends may have started a drag.
        p = view.ToGameClamped(e.button.x, e.button.y);
      }
      // The flags say which buttons are down after the event, as a desktop window reports them.
      const uint32_t mask = SDL_BUTTON(e.button.button);
      // With left held and right pressed, the mask 1 | 4 becomes MK_LBUTTON | MK_RBUTTON.
      const uint32_t buttons = down ? held.buttons | mask : held.buttons & ~mask;
      post(msg, KeyFlags(buttons, held.modifiers), MakePointParam(p.x, p.y));
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint32_t vk = VirtualKey(e.key.keysym.sym);
      if (!vk) break;
      const bool down = e.type == SDL_KEYDOWN;
      const uint16_t mod = held.modifiers;
      // Ctrl+Alt combinations are not menu keys; they go on as ordinary keys.
      const bool alt = (mod & KMOD_ALT) && !(mod & KMOD_CTRL);
      if (alt && vk != VK_MENU) {
        // Alt+key is a menu key: the window sees a system command carrying the character.
        if (down && !e.key.repeat) {
          // Letters are lowered, so Alt+F carries 'f' (102). Auto-repeats send no second command.
          uint32_t ch = vk >= 'A' && vk <= 'Z' ? vk + 32 : vk;
          post(WM_SYSCOMMAND, SC_KEYMENU, ch);
        }
        break;
      }
      // The repeat count of 1 is in the low word and the scancode in bits 16-23. Escape, scancode
      // 41, gives 0x00290001. A release adds bits 30 and 31, and a repeat adds bit 30.
      uint32_t keyData = 1 | (uint32_t(e.key.keysym.scancode) & 0xFF) << 16;
      if (!down)
        keyData |= 0xC0000000u;
      else if (e.key.repeat)
        keyData |= 0x40000000u;
      post(down ? WM_KEYDOWN : WM_KEYUP, vk, keyData);
      if (down) {
        // Each character follows its key-down message, in the order a desktop window sends them.
        if (uint32_t ch = ControlCharacter(vk)) post(WM_CHAR, ch, keyData);
        // Ctrl+letter gives the control character, as a desktop window does (Ctrl+V = 22).
        if ((mod & KMOD_CTRL) && vk >= 'A' && vk <= 'Z') post(WM_CHAR, vk - 'A' + 1, keyData);
      }
      break;
    }
    case SDL_TEXTINPUT: {
      // Without this check, Ctrl+letter and Alt+key would reach the engine twice, once from the
      // key path and once from here.
      if (held.modifiers & (KMOD_ALT | KMOD_CTRL)) break;  // handled as keys above
      std::vector<uint32_t> units;
      AppendUtf16(e.text.text, units);
      // lParam 1 is a repeat count of one, with no scancode and no Alt bit.
      for (uint32_t u : units) post(WM_CHAR, u, 1);
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace lumessa
