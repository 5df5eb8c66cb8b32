// What the data build tools share: reading a source file, saying where in it something is wrong,
// reading typed attributes of XML recipes, and writing outputs atomically.
//
//   TSourceError   an error with the file, line and column it concerns
//   TSourceFile    a source read whole, with line/column lookup for byte offsets
//   TRecipe        an XML recipe (font face, sound, music) and its typed attribute readers
//   WriteOutput    replaces an output file only once it is complete
//   SplitWords     the words of a list written in a recipe attribute or text
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumessa::datatool {

// Thrown for anything wrong with a source; what() is ready to print ("FILE:LINE:COL: ...").
class TSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A source file read whole.
class TSourceFile {
 public:
  // Throws TSourceError when the file cannot be read.
  explicit TSourceFile(std::string path);

  const std::string& Path() const { return path_; }
  const std::string& Text() const { return text_; }
  // "PATH:LINE:COL" of a byte offset into the text (1-based line and column).
  std::string Where(ptrdiff_t offset) const;
  [[noreturn]] void Fail(ptrdiff_t offset, std::string_view message) const;

 private:
  std::string path_;
  std::string text_;
};

// Parses the text as XML; a syntax error throws with its line and column. Comments are dropped.
pugi::xml_document ParseXml(const TSourceFile& source);

// A straight-alpha colour.
struct TColor {
  double r = 0, g = 0, b = 0, a = 1;  // 0..1
};

// An XML recipe: the root element and typed reads of its (or any of its elements') attributes.
// Every read names the element and attribute in its error.
class TRecipe {
 public:
  TRecipe(const TSourceFile& source, std::string_view rootName);

  pugi::xml_node Root() const { return document_.document_element(); }
  const TSourceFile& Source() const { return source_; }

  [[noreturn]] void Fail(pugi::xml_node node, std::string_view message) const;
  // A required or defaulted attribute of node, as text, a number in [min, max], or a colour
  // ("#RGB", "#RRGGBB" or "#RRGGBBAA").
  std::string Text(pugi::xml_node node, const char* name,
                   std::optional<std::string_view> fallback = std::nullopt) const;
  double Number(pugi::xml_node node, const char* name, double min, double max,
                std::optional<double> fallback = std::nullopt) const;
  TColor Color(pugi::xml_node node, const char* name,
               std::optional<std::string_view> fallback = std::nullopt) const;

 private:
  const TSourceFile& source_;
  pugi::xml_document document_;
};

// The words of the text: runs between blanks (spaces, tabs, line ends) and any of `separators`.
std::vector<std::string> SplitWords(std::string_view text, std::string_view separators = {});

// Parses "#RGB", "#RRGGBB" or "#RRGGBBAA".
std::optional<TColor> ParseColor(std::string_view text);

// Creates the output's folder and replaces the file with bytes once they are all written.
// Throws TSourceError naming the output when that fails.
void WriteOutput(const std::string& path, std::string_view bytes);

}  // namespace lumessa::datatool
