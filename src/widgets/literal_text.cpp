/*
 * Copies text, doubling each "%", so "a%b" becomes "a%%b".
 */
#include "widgets/literal_text.h"

namespace lumessa {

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
