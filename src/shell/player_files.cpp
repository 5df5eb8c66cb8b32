#include "shell/player_files.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "archives/cipher.h"
#include "archives/disk_path.h"
#include "core/log.h"

namespace lumessa {

TPlayerFile ReadPlayerFile(IEngine& files, const std::string& folder, std::string_view fileName,
                           std::string_view key, std::string_view rootName) {
  TPlayerFile file;
  if (folder.empty()) return file;
  std::optional<std::string> path = FindOnDisk(folder + std::string(fileName));
  if (!path || !IsRegularFile(*path)) return file;
  file.state = TPlayerFileState::Unreadable;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(*path, ec);
  if (ec || size > kMaxPlayerFileSize) {
    Log("%s: unreadable or too large; what is in memory is kept", path->c_str());
    return file;
  }
  Ref<IHierStorage> root = LoadStorageFromText(files.LoadTextFile(*path, key));
  if (!root || root->GetNodeName() != rootName) {
    Log("%s: does not decipher into <%.*s>; what is in memory is kept", path->c_str(),
        int(rootName.size()), rootName.data());
    return file;
  }
  file.state = TPlayerFileState::Loaded;
  file.root = root;
  return file;
}

bool WritePlayerFile(IEngine& files, const Ref<IStorable>& object, std::string_view rootName,
                     std::string_view fileName, std::string_view key) {
  Ref<IHierStorageRoot> document = CreateStorage(rootName);
  Ref<IHierStorage> root = Query<IHierStorage>(document);
  if (!root || !object) return false;
  object->Save(root);
  std::optional<std::string> text = document->GetDocumentText();
  if (!text) return false;
  return files.SaveUserDataFile(EncodeText(*text, key, kTextFormatHex), fileName);
}

std::string EscapeMacros(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace lumessa
