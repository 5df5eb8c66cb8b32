// The controls that take text, choices and values from the player: the edit field
// (edit_control.h), the list box (list_box.h) and the track bar (track_bar.h).
#pragma once

#include <string>
#include <string_view>

namespace lumessa {

// Registers "EditControl", "ListBoxControl" and "TrackBarControl".
void RegisterInputControlClasses();

// The text with every "%" doubled: what a text widget, which expands macros in whatever it is
// given, shows as exactly this text. Player-typed names may hold "%".
std::string LiteralText(std::string_view text);

}  // namespace lumessa
