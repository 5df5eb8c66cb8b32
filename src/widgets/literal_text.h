// Text handed to a text widget exactly as it is.
#pragma once

#include <string>
#include <string_view>

namespace lumessa {

// The text with every "%" doubled: what a text widget, which expands macros in whatever it is
// given, shows as exactly this text. Player-typed names may hold "%".
std::string LiteralText(std::string_view text);

}  // namespace lumessa
