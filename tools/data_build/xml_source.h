// XML sources of the data set: definitions, resource files, screens and the language file.
#pragma once

#include <string>

namespace lumessa::datatool {

// The text that sources write where a storage reference needs the definition-file key, so that the
// key itself is written in one place only (the engine).
inline constexpr const char* kDataKeyPlaceholder = "@DATA_KEY@";

// Checks that the source is well-formed XML, writes it without comments and indentation, with
// the key placeholder replaced, and enciphered when asked with the program's key for a file of
// the output's name: the definition-file key, or a player file's own ("highscores.dat").
void WriteXmlSource(const std::string& in, const std::string& out, bool encipher);

// Checks a language file (a root with "id" and "name", its "strings" with named "string"
// elements, no name twice, the names the program itself asks for present) and copies it.
void WriteLanguageFile(const std::string& in, const std::string& out);

}  // namespace lumessa::datatool
