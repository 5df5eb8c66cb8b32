// The options store that keeps settings between runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archives/program_keys.h"
#include "persistence/xml_storage.h"

namespace lumessa {

// The options store: the document "options" in the file "options.dat" of the user data folder,
// enciphered and written as hexadecimal text. Each option is a child element whose tag is the
// option's name and whose text is its value. The document is read on first use and the whole
// file is rewritten, atomically, on every change.
class TGlobalOptions {
 public:
  static constexpr std::string_view kFileName = kOptionsFileName;
  static constexpr std::string_view kCipherKey = kOptionsFileKey;

  // The folder "options.dat" lives in (a disk path). Forgets the document read so far.
  void SetUserDataFolder(std::string_view folder);
  const std::string& UserDataFolder() const { return folder_; }

  // The option's text; nothing when it is not set.
  std::optional<std::string> Get(std::string_view name);
  // Sets the option and rewrites the file. False when the name is not a valid element name, or
  // the file could not be written (the option is then still set for this run).
  bool Set(std::string_view name, std::string_view value);
  // Forgets the document; the next use reads the file again.
  void Reset();

 private:
  void Open();
  std::string FilePath() const;

  std::string folder_;
  Ref<IHierStorageRoot> document_;
};

// The process-wide store.
TGlobalOptions& GlobalOptions();
std::optional<std::string> GetGlobalOption(std::string_view name);
bool SetGlobalOption(std::string_view name, std::string_view value);

}  // namespace lumessa
