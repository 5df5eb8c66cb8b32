// The enciphered XML files that keep the players' progress (profiles, high scores, level
// records), read and written through the engine's file service: reading deciphers with the
// file's key, writing enciphers and replaces the file atomically, so an interrupted save leaves
// the previous file whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_api.h"
#include "persistence/persist_object.h"

namespace lumessa {

// Far beyond any real save; a larger file is treated as damaged rather than read whole.
inline constexpr uintmax_t kMaxPlayerFileSize = uintmax_t(8) << 20;
// At most this many items of one list are read from a player file (profiles, parameters of a
// profile, tables, records): lookups in the lists are linear, so a damaged file with millions of
// entries would otherwise take minutes to load.
inline constexpr int kMaxLoadedItems = 5000;

enum class TPlayerFileState {
  Missing,     // no such file
  Unreadable,  // present, but too large, undecipherable, not XML or not the expected root
  Loaded,
};

struct TPlayerFile {
  TPlayerFileState state = TPlayerFileState::Missing;
  Ref<IHierStorage> root;  // when Loaded
  // False when a list in it holds more than kMaxLoadedItems items of one name: what is loaded
  // from it is then only a part, and must never be saved over it.
  bool whole = true;
};

// Reads folder + fileName (a folder with a trailing "/"; empty means no folder is known, and the
// file counts as missing) and parses it; the root element must be named rootName. Something
// other than a file at that path is Unreadable. What is not read is said in the log.
TPlayerFile ReadPlayerFile(IEngine& files, const std::string& folder, std::string_view fileName,
                           std::string_view key, std::string_view rootName);

// Saves the object into a new document whose root is rootName and writes it, enciphered, as
// fileName in the user data folder. False when nothing could be written (the old file stays).
bool WritePlayerFile(IEngine& files, const Ref<IStorable>& object, std::string_view rootName,
                     std::string_view fileName, std::string_view key);

// Says in the log that the object loaded from fileName is not saved, because the file was not
// read whole; false, for a Save to answer.
bool RefuseToOverwritePartialFile(std::string_view fileName);

// Calls f(child) for the first `limit` children of that name.
template <class F>
void ForEachChild(const Ref<IHierStorage>& storage, std::string_view name, int limit, F&& f) {
  if (!storage) return;
  const int count = std::min(storage->GetChildCount(name), limit);
  for (int i = 0; i < count; ++i)
    if (Ref<IHierStorage> child = storage->GetChild(name, i)) f(child);
}

// Data texts go through the %macro% expansion when they are read back; doubling every "%" makes
// a text the player typed ("50%") come back unchanged.
std::string EscapeMacros(std::string_view text);

}  // namespace lumessa
