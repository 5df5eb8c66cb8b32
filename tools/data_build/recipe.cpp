/*
 * Provides the helpers the data build tools share. It reads a source file whole, maps byte offsets
 * to "PATH:LINE:COL", and parses XML. It reads typed attributes that throw TSourceError naming the
 * element, splits word lists, parses hex colours and writes outputs through an atomic replace.
 * Each error path ends in one of the Fail methods, which build the location prefix and throw.
 */
#include "recipe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archives/atomic_file.h"
#include "core/text.h"

namespace lumessa::datatool {

TSourceFile::TSourceFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw TSourceError(path_ + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // Only a stream error counts as failure here; an empty file gives empty text, which the XML
  // parse then rejects.
  if (in.bad()) throw TSourceError(path_ + ": cannot be read");
  text_ = std::move(text).str();
}

std::string TSourceFile::Where(ptrdiff_t offset) const {
  size_t end = std::min(size_t(std::max<ptrdiff_t>(offset, 0)), text_.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return path_ + ":" + std::to_string(line) + ":" + std::to_string(column);
}

void TSourceFile::Fail(ptrdiff_t offset, std::string_view message) const {
  throw TSourceError(Where(offset) + ": " + std::string(message));
}

pugi::xml_document ParseXml(const TSourceFile& source) {
  pugi::xml_document doc;
  // On failure, result.offset is the byte offset of the syntax error, which Fail turns into a line
  // and column.
  pugi::xml_parse_result result = doc.load_buffer(source.Text().data(), source.Text().size(),
                                                  pugi::parse_default, pugi::encoding_utf8);
  if (!result)
    source.Fail(result.offset, std::string("not well-formed XML: ") + result.description());
  if (!doc.document_element()) source.Fail(0, "no root element");
  return doc;
}

TRecipe::TRecipe(const TSourceFile& source, std::string_view rootName)
    : source_(source), document_(ParseXml(source)) {
  if (rootName != Root().name())
    Fail(Root(), "the root element must be <" + std::string(rootName) + ">");
}

void TRecipe::Fail(pugi::xml_node node, std::string_view message) const {
  source_.Fail(node.offset_debug(), "<" + std::string(node.name()) + ">: " + std::string(message));
}

std::string TRecipe::Text(pugi::xml_node node, const char* name,
                          std::optional<std::string_view> fallback) const {
  pugi::xml_attribute a = node.attribute(name);
  if (a) return a.value();
  // Fail never returns, so the fallback is read only when it exists.
  if (!fallback) Fail(node, std::string("needs the attribute \"") + name + "\"");
  return std::string(*fallback);
}

double TRecipe::Number(pugi::xml_node node, const char* name, double min, double max,
                       std::optional<double> fallback) const {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) {
    if (!fallback) Fail(node, std::string("needs the attribute \"") + name + "\"");
    return *fallback;
  }
  std::optional<double> v = ParseFloat(Trim(a.value()));
  // Written as a negated range test so that a NaN also fails. For example, with a range of 0 to 1,
  // "1.5" is rejected.
  if (!v || !(*v >= min && *v <= max))
    Fail(node, std::string("\"") + name + "\" must be a number from " + FormatFloat(min) + " to " +
                   FormatFloat(max) + ", not \"" + a.value() + "\"");
  return *v;
}

TColor TRecipe::Color(pugi::xml_node node, const char* name,
                      std::optional<std::string_view> fallback) const {
  std::string text = Text(node, name, fallback);
  std::optional<TColor> c = ParseColor(text);
  if (!c)
    Fail(node, std::string("\"") + name + "\" must be a colour #RGB, #RRGGBB or #RRGGBBAA, not \"" +
                   text + "\"");
  return *c;
}

std::vector<std::string> SplitWords(std::string_view text, std::string_view separators) {
  std::vector<std::string> words;
  std::string word;
  // Each blank or separator ends a word, and empty runs are dropped. For example, SplitWords("a,
  // b,,c", ",") gives {"a", "b", "c"}.
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
        separators.find(c) != std::string_view::npos) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<TColor> ParseColor(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text[0] != '#') return std::nullopt;
  text.remove_prefix(1);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  int digits[8] = {};
  // Checks at most eight hex digits; a longer text is rejected below by its length.
  for (size_t i = 0; i < text.size() && i < 8; ++i)
    if ((digits[i] = hex(text[i])) < 0) return std::nullopt;
  TColor c;
  if (text.size() == 3) {
    // Multiplying by 17 repeats the digit, so "#f80" gives r = 255/255, g = 136/255, b = 0. Alpha
    // stays 1 unless eight digits are given.
    c.r = digits[0] * 17 / 255.0;
    c.g = digits[1] * 17 / 255.0;
    c.b = digits[2] * 17 / 255.0;
  } else if (text.size() == 6 || text.size() == 8) {
    c.r = (digits[0] * 16 + digits[1]) / 255.0;
    c.g = (digits[2] * 16 + digits[3]) / 255.0;
    c.b = (digits[4] * 16 + digits[5]) / 255.0;
    if (text.size() == 8) c.a = (digits[6] * 16 + digits[7]) / 255.0;
  } else {
    return std::nullopt;
  }
  return c;
}

void WriteOutput(const std::string& path, std::string_view bytes) {
  // A bare file name has no parent path, so no folder is created for it.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !CreateFolders(folder.string()))
    throw TSourceError(path + ": cannot create its folder");
  if (!WriteFileAtomically(path, bytes)) throw TSourceError(path + ": cannot be written");
}

}  // namespace lumessa::datatool
