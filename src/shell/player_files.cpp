/*
 * Reads and writes the players' enciphered files, with limits that guard against damaged data. A
 * read moves through the states Missing, Unreadable and Loaded, checking path, size, cipher and
 * root name in turn. It marks the result partial when any list goes past kMaxLoadedItems, and
 * callers then refuse saves through RefuseToOverwritePartialFile. Writing stores an object in a
 * fresh document and hands the enciphered text to the engine.
 */
#include "shell/player_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "archives/cipher.h"
#include "archives/disk_path.h"
#include "core/log.h"

namespace lumessa {

namespace {

// Whether every element below root has at most `limit` children of any one name, which is all a
// load reads of a list. Walked with a stack of its own: a damaged file may nest deeply.
bool HasNoListLongerThan(const Ref<IHierStorage>& root, int limit) {
  std::vector<Ref<IHierStorage>> pending{root};
  std::unordered_map<std::string, int> counts;
  while (!pending.empty()) {
    Ref<IHierStorage> node = std::move(pending.back());
    pending.pop_back();
    const int n = node->GetChildCount("");
    counts.clear();
    for (int i = 0; i < n; ++i) {
      Ref<IHierStorage> child = node->GetChild("", i);
      if (!child) continue;
      // Counting is skipped when a node has at most limit children in all, since no single name
      // can then pass the limit. The counts are cleared for each node, so only siblings are
      // compared.
      if (n > limit && ++counts[child->GetNodeName()] > limit) return false;
      pending.push_back(std::move(child));
    }
  }
  return true;
}

}  // namespace

TPlayerFile ReadPlayerFile(IEngine& files, const std::string& folder, std::string_view fileName,
                           std::string_view key, std::string_view rootName) {
  TPlayerFile file;
  if (folder.empty()) return file;
  std::optional<std::string> path = FindOnDisk(folder + std::string(fileName));
  if (!path) return file;
  // From here on the file exists, so every early return reports Unreadable rather than Missing.
  file.state = TPlayerFileState::Unreadable;
  if (!IsRegularFile(*path)) {
    Log("%s: not a file; what is in memory is kept", path->c_str());
    return file;
  }
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(*path, ec);
  // The limit is 8 MiB. A size that cannot be read is handled the same as one that is too large.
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
  // A partial file is still returned as Loaded; only whole tells the caller not to save over it.
  file.whole = HasNoListLongerThan(root, kMaxLoadedItems);
  if (!file.whole)
    Log("%s: a list holds more than %d items; only the first are loaded, and the file is not "
        "overwritten",
        path->c_str(), kMaxLoadedItems);
  return file;
}

bool RefuseToOverwritePartialFile(std::string_view fileName) {
  Log("%.*s: not saved, since it was not loaded whole", int(fileName.size()), fileName.data());
  return false;
}

bool WritePlayerFile(IEngine& files, const Ref<IStorable>& object, std::string_view rootName,
                     std::string_view fileName, std::string_view key) {
  Ref<IHierStorageRoot> document = CreateStorage(rootName);
  Ref<IHierStorage> root = Query<IHierStorage>(document);
  if (!root || !object) return false;
  object->Save(root);
  std::optional<std::string> text = document->GetDocumentText();
  if (!text) return false;
  // The document text is enciphered with the key in hex form, and the result is whatever the
  // engine's save reports.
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
