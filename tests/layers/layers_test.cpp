// Every quoted include under src/ must follow the layering written down in src/layers.txt: a
// wrong-way include compiles (every target sees the whole src/ folder), so this is what keeps
// the layers honest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// folder -> what it may include directly: folders ("core") and single headers ("engine/x.h").
using TLayerTable = std::map<std::string, std::set<std::string>>;

// Parses "folder: a b c" lines; "#" starts a comment. Errors go into `errors`.
TLayerTable ParseLayers(std::istream& in, std::vector<std::string>& errors) {
  TLayerTable table;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    size_t colon = line.find(':');
    std::istringstream head(line.substr(0, colon));
    std::string folder;
    head >> folder;
    if (colon == std::string::npos || folder.empty()) {
      errors.push_back("layers line " + std::to_string(number) + ": expected \"folder: below...\"");
      continue;
    }
    if (!table.emplace(folder, std::set<std::string>{}).second)
      errors.push_back("layers line " + std::to_string(number) + ": " + folder + " twice");
    std::istringstream rest(line.substr(colon + 1));
    for (std::string item; rest >> item;) table[folder].insert(item);
  }
  return table;
}

// Everything a folder may include: its own folder, then the closure over the folders it names.
// A cycle in the table is reported.
std::set<std::string> Allowed(const TLayerTable& table, const std::string& folder,
                              std::vector<std::string>& errors) {
  std::set<std::string> allowed{folder};
  std::vector<std::string> todo{folder};
  while (!todo.empty()) {
    std::string current = todo.back();
    todo.pop_back();
    auto it = table.find(current);
    if (it == table.end()) {
      errors.push_back("layers: \"" + current + "\" is named but has no line of its own");
      continue;
    }
    for (const std::string& item : it->second) {
      if (item == folder) errors.push_back("layers: " + folder + " builds on itself (a cycle)");
      if (allowed.insert(item).second && item.find('/') == std::string::npos) todo.push_back(item);
    }
  }
  return allowed;
}

// The include paths of a source text that name a folder of src/ ("core/object.h").
std::vector<std::string> QuotedIncludes(std::istream& in) {
  std::vector<std::string> includes;
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 10, "#include \"") != 0) continue;
    size_t open = start + 10;
    size_t close = line.find('"', open);
    if (close != std::string::npos) includes.push_back(line.substr(open, close - open));
  }
  return includes;
}

// The violations of one file of `folder`, given its includes.
std::vector<std::string> CheckFile(const TLayerTable& table, const std::string& file,
                                   const std::string& folder,
                                   const std::vector<std::string>& includes) {
  std::vector<std::string> errors;
  if (!table.count(folder)) {
    errors.push_back(file + ": folder \"" + folder + "\" has no line in src/layers.txt");
    return errors;
  }
  std::set<std::string> allowed = Allowed(table, folder, errors);
  for (const std::string& include : includes) {
    size_t slash = include.find('/');
    if (slash == std::string::npos) continue;  // a header beside the file
    std::string target = include.substr(0, slash);
    if (!table.count(target)) continue;  // not a folder of src/ (e.g. a system-like path)
    if (allowed.count(target) || allowed.count(include)) continue;
    errors.push_back(file + " includes \"" + include + "\": " + folder + " does not build on " +
                     target);
  }
  return errors;
}

TEST(Layers, CheckCatchesWrongWayIncludes) {
  std::istringstream text(
      "core:\n"
      "archives: core # comment\n"
      "widgets: archives engine/engine_api.h\n"
      "engine: widgets\n");
  std::vector<std::string> errors;
  TLayerTable table = ParseLayers(text, errors);
  ASSERT_TRUE(errors.empty());
  struct Case {
    std::string folder, include;
    bool ok;
  } cases[] = {
      {"core", "core/object.h", true},
      {"core", "archives/cipher.h", false},
      {"widgets", "core/object.h", true},  // through archives
      {"widgets", "engine/engine_api.h", true},
      {"widgets", "engine/engine.h", false},
      {"engine", "engine/engine_api.h", true},
      {"engine", "core/text.h", true},
      {"widgets", "local.h", true},
      {"archives", "widgets/widget.h", false},
  };
  for (const Case& c : cases) {
    std::istringstream source("#include <vector>\n#include \"" + c.include + "\"\n");
    bool ok = CheckFile(table, "f.cpp", c.folder, QuotedIncludes(source)).empty();
    EXPECT_EQ(ok, c.ok) << c.folder << " -> " << c.include;
  }
  EXPECT_FALSE(CheckFile(table, "f.cpp", "salon", {}).empty()) << "an undeclared folder";

  std::istringstream cyclic("a: b\nb: a\n");
  TLayerTable loop = ParseLayers(cyclic, errors);
  Allowed(loop, "a", errors);
  EXPECT_FALSE(errors.empty()) << "a cycle";
}

TEST(Layers, SourcesFollowTheTable) {
  fs::path src = fs::path(LUMESSA_SOURCE_DIR) / "src";
  std::ifstream tableFile(src / "layers.txt");
  ASSERT_TRUE(tableFile) << "src/layers.txt is missing";
  std::vector<std::string> errors;
  TLayerTable table = ParseLayers(tableFile, errors);
  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    fs::path relative = fs::relative(entry.path(), src);
    std::ifstream in(entry.path());
    std::vector<std::string> found =
        CheckFile(table, relative.string(), relative.begin()->string(), QuotedIncludes(in));
    errors.insert(errors.end(), found.begin(), found.end());
    ++files;
  }
  EXPECT_GT(files, 50);
  for (const std::string& error : errors) ADD_FAILURE() << error;
}

}  // namespace
