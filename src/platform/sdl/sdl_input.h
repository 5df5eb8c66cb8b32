// SDL events as the desktop window messages the engine reads. The translation is a pure
// function of the event, where the picture lies in the window, and the keys and buttons held,
// so it is tested without a window or a display.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "platform/platform.h"

union SDL_Event;

namespace lumessa {

// Where the game picture lies in the window: the game's size, and the window rectangle it is
// shown in (the whole window, or scaled between letterbox bars).
struct TSdlView {
  int gameWidth = 0;
  int gameHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;

  // A view to map through: both sizes positive.
  bool Valid() const { return width > 0 && height > 0 && gameWidth > 0 && gameHeight > 0; }
  // Window position -> game position; false outside the picture (over the bars, off the
  // window) or without a valid view.
  bool ToGame(int wx, int wy, TPoint& p) const;
  // The same, the position first moved onto the nearest pixel of the picture.
  TPoint ToGameClamped(int wx, int wy) const;
  // Window position -> game position, unclamped: outside the picture lies outside the game.
  TPoint ToGameUnclamped(int wx, int wy) const;
  // Game position -> window position, inside the cells the pixel is scaled to.
  TPoint ToWindow(TPoint p) const;
};

// What the event itself does not say: the modifier keys (SDL_Keymod bits) and the mouse buttons
// (SDL_BUTTON masks) held when it is translated.
struct TSdlHeld {
  uint16_t modifiers = 0;
  uint32_t buttons = 0;
};

// The messages a desktop window would receive for the event; none for events it has no
// counterpart of (the wheel, extra mouse buttons, unknown keys) and for window size changes,
// which the backend handles itself.
//   mouse   a press over the bars is ignored; a release anywhere, and a move while a button is
//           held, is clamped to the picture's edge, so a drag that ends off the picture still
//           releases its capture
//   keys    virtual key codes; Alt+key as a system key-menu command carrying the character;
//           Enter, Escape, Tab, Backspace and Ctrl+letter also as characters
//   text    UTF-16 code units as characters, unless Alt or Ctrl is held (those came as keys)
std::vector<TMessage> TranslateSdlEvent(const SDL_Event& e, const TSdlView& view,
                                        const TSdlHeld& held);

}  // namespace lumessa
