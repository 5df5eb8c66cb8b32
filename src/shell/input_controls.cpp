/*
 * Registers the three input control classes under their kind names, and gives widgets that expand
 * macros a way to show text as typed.
 */
#include "shell/input_controls.h"

#include "core/object.h"
#include "shell/edit_control.h"
#include "shell/list_box.h"
#include "shell/track_bar.h"

namespace lumessa {

void RegisterInputControlClasses() {
  RegisterObjectClass<TEditControl>("EditControl");
  RegisterObjectClass<TListBoxControl>("ListBoxControl");
  RegisterObjectClass<TTrackBarControl>("TrackBarControl");
}

// Each "%" is copied twice, so "50%" becomes "50%%".
std::string LiteralText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace lumessa
