/*
 * Two build steps for XML sources, both reporting errors through TSourceFile at a byte offset.
 * WriteXmlSource parses a file and re-serialises it compactly without a declaration. It then swaps
 * the key placeholder for kDefinitionFileKey, optionally enciphers the result into hex with the
 * key ProgramKeyForFile picks by output name, and writes it. WriteLanguageFile checks a language
 * file's structure and then writes the source's original text unchanged.
 */
#include "xml_source.h"

#include <set>
#include <sstream>

#include "archives/cipher.h"
#include "archives/program_keys.h"
#include "core/text.h"
#include "engine/engine.h"
#include "recipe.h"

namespace lumessa::datatool {

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

}  // namespace

void WriteXmlSource(const std::string& in, const std::string& out, bool encipher) {
  TSourceFile source(in);
  pugi::xml_document doc = ParseXml(source);
  std::ostringstream compact;
  // format_raw drops indentation and line breaks; format_no_declaration omits the <?xml?> line.
  doc.save(compact, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  std::string text = ReplaceAll(std::move(compact).str(), kDataKeyPlaceholder, kDefinitionFileKey);
  // The player files the game ships (the default high scores) have keys of their own.
  if (encipher) text = EncodeText(text, ProgramKeyForFile(out), kTextFormatHex);
  WriteOutput(out, text);
}

void WriteLanguageFile(const std::string& in, const std::string& out) {
  TSourceFile source(in);
  pugi::xml_document doc = ParseXml(source);
  pugi::xml_node root = doc.document_element();
  auto fail = [&](pugi::xml_node node, const std::string& message) {
    source.Fail(node.offset_debug(), message);
  };
  if (!root.attribute("id") || !root.attribute("name"))
    fail(root, "the root element needs \"id\" and \"name\"");
  pugi::xml_node strings = root.child("strings");
  if (!strings) fail(root, "no <strings> element");
  std::set<std::string> names;
  for (pugi::xml_node s : strings.children()) {
    if (std::string_view(s.name()) != "string") fail(s, "only <string> elements belong here");
    std::string name = s.attribute("name").value();
    if (name.empty()) fail(s, "a <string> without a name");
    // Names are compared in lower case, so "Title" and "title" count as the same name defined
    // twice.
    if (!names.insert(AsciiLower(name)).second) fail(s, "\"" + name + "\" is defined twice");
  }
  // Asked for by the program itself: number formatting and the profile list.
  for (const char* required : {"thousand_separator", "CreateNewUser"})
    if (!names.count(AsciiLower(required)))
      fail(strings, std::string("the string \"") + required + "\" is missing");
  // The output is the source's own text, not a re-serialisation, so its layout is kept.
  WriteOutput(out, source.Text());
}

}  // namespace lumessa::datatool
