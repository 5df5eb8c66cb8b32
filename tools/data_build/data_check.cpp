#include "data_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "archives/cipher.h"
#include "core/text.h"
#include "engine/engine.h"
#include "recipe.h"

namespace lumessa::datatool {

namespace {

namespace fs = std::filesystem;

// Walks the data set the way the game loads it.
class TChecker {
 public:
  explicit TChecker(std::string appDir) : app_(std::move(appDir)) {}

  TCheckReport Run() {
    const pugi::xml_node game = Open(kGameDefinitionFile, kDefinitionFileKey, "the game");
    if (game) {
      for (pugi::xml_node f : game.child("resourcefiles").children("resourcefile")) {
        std::string file = f.attribute("filename").value();
        if (pugi::xml_node res = Open(file, kDefinitionFileKey, "a resource file list"))
          DeclareResources(res.child("content"), file);
      }
      LoadLanguage();
      Walk(game, kGameDefinitionFile);
    }
    for (const auto& [name, where] : uses_)
      if (!resources_.count(AsciiLower(name)))
        report_.errors.push_back(where + ": the resource \"" + name + "\" is declared nowhere");
    return std::move(report_);
  }

 private:
  // The data path below the application folder, "/" separated.
  fs::path DiskPath(std::string_view dataPath) const {
    std::string p(dataPath);
    for (char& c : p)
      if (c == '\\') c = '/';
    return fs::path(app_) / p;
  }

  // Reads, deciphers and parses a data file once; the root element, or nothing after an error.
  pugi::xml_node Open(std::string_view dataPath, std::string_view key, const std::string& by) {
    const std::string k = AsciiLower(dataPath);
    if (auto it = documents_.find(k); it != documents_.end()) return it->second->document_element();
    auto& doc = documents_[k] = std::make_unique<pugi::xml_document>();
    std::ifstream in(DiskPath(dataPath), std::ios::binary);
    if (!in) {
      report_.errors.push_back(std::string(dataPath) + ": missing (named by " + by + ")");
      return {};
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = key.empty() ? bytes.str() : DecodeText(bytes.str(), key, kTextFormatHex);
    if (!doc->load_string(text.c_str())) {
      report_.errors.push_back(std::string(dataPath) + ": does not decipher or parse");
      return {};
    }
    return doc->document_element();
  }

  void RequireFile(std::string_view dataPath, const std::string& by) {
    if (!fs::is_regular_file(DiskPath(dataPath)))
      report_.errors.push_back(std::string(dataPath) + ": missing (named by " + by + ")");
  }

  // A storage reference "file=...\cryptkey=...": the template of the node.
  pugi::xml_node Template(pugi::xml_node node, const std::string& where) {
    std::string storageSpec = node.attribute("_outstorage").value();
    if (storageSpec.empty()) return {};
    std::string file, key;
    std::string* value = nullptr;
    for (std::string_view item : SplitBackslashes(storageSpec)) {
      size_t eq = item.find('=');
      std::string_view name = eq == std::string_view::npos ? "" : Trim(item.substr(0, eq));
      if (EqualsIgnoreCase(name, "file") || EqualsIgnoreCase(name, "cryptkey")) {
        value = EqualsIgnoreCase(name, "file") ? &file : &key;
        *value = std::string(Trim(item.substr(eq + 1)));
      } else if (value) {
        *value += '\\';
        *value += item;
      }
    }
    if (file.empty()) {
      report_.errors.push_back(where + ": \"_outstorage\" names no file");
      return {};
    }
    pugi::xml_node root = Open(file, key, where);
    if (root && walked_.insert(AsciiLower(file)).second) Walk(root, file);
    return root;
  }

  static std::vector<std::string_view> SplitBackslashes(std::string_view s) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
      size_t end = s.find('\\', start);
      out.push_back(s.substr(start, end - start));
      if (end == std::string_view::npos) return out;
      start = end + 1;
    }
  }

  // An attribute of the node, else of its template.
  std::string Value(pugi::xml_node node, pugi::xml_node tmpl, const char* name) {
    if (pugi::xml_attribute a = node.attribute(name)) return a.value();
    return tmpl ? tmpl.attribute(name).value() : "";
  }

  void DeclareResources(pugi::xml_node content, const std::string& file) {
    for (pugi::xml_node r : content.children()) {
      const std::string where = file + " (resource \"" + r.attribute("name").value() + "\")";
      pugi::xml_node tmpl = Template(r, where);
      std::string name = Value(r, tmpl, "name");
      if (name.empty())
        report_.errors.push_back(where + ": a resource without a name");
      else if (!resources_.insert(AsciiLower(name)).second)
        report_.errors.push_back(where + ": declared twice (the second is skipped)");
      std::string data = Value(r, tmpl, "file");
      if (!data.empty()) RequireFile(data, where);
      pugi::xml_node members = r.child("resources");
      if (!members && tmpl) members = tmpl.child("resources");
      if (members) DeclareResources(members, file);
    }
  }

  void LoadLanguage() {
    pugi::xml_node root = Open("lang\\default.lng", "", "the engine");
    for (pugi::xml_node s : root.child("strings").children("string"))
      strings_.insert(AsciiLower(s.attribute("name").value()));
  }

  // Texts shown to the player name strings of the language file as %name%.
  void CheckMacros(std::string_view text, const std::string& where) {
    for (size_t open = text.find('%'); open != std::string_view::npos;) {
      size_t close = text.find('%', open + 1);
      if (close == std::string_view::npos) return;
      std::string name(text.substr(open + 1, close - open - 1));
      if (!name.empty() && name.find_first_of(" \\=") == std::string::npos &&
          !strings_.count(AsciiLower(name)) && !kRuntimeMacros.count(name))
        report_.warnings.push_back(where + ": the text %" + name + "% is not in the language file");
      open = text.find('%', close + 1);
    }
  }

  void Walk(pugi::xml_node node, const std::string& file) {
    for (pugi::xml_node n : node.children()) {
      if (n.type() != pugi::node_element) continue;
      const std::string where =
          file + " (<" + std::string(n.name()) + " name=\"" + n.attribute("name").value() + "\">)";
      Template(n, where);
      const std::string_view type = n.attribute("type").value();
      const std::string_view element = n.name();
      // A sound widget names a sound of its own "sounds", not a resource.
      if (pugi::xml_attribute r = n.attribute("resourcename");
          r && *r.value() && type != "sound_widget" && element != "resourcefile")
        uses_.emplace(r.value(), where);
      for (const char* key : {"text", "extraparams"})
        if (pugi::xml_attribute t = n.attribute(key)) CheckMacros(t.value(), where);
      Walk(n, file);
    }
  }

  inline static const std::set<std::string> kRuntimeMacros = {"username"};

  std::string app_;
  TCheckReport report_;
  std::map<std::string, std::unique_ptr<pugi::xml_document>> documents_;
  std::set<std::string> walked_;
  std::set<std::string> resources_;
  std::set<std::string> strings_;
  std::multimap<std::string, std::string> uses_;
};

}  // namespace

TCheckReport CheckDataSet(const std::string& appDir) {
  return TChecker(appDir).Run();
}

std::vector<std::string> PruneDataSet(const std::string& appDir, const std::string& listFile) {
  TSourceFile list(listFile);
  std::set<fs::path> keep;
  std::istringstream lines(list.Text());
  for (std::string line; std::getline(lines, line);)
    if (!Trim(line).empty()) keep.insert(fs::path(std::string(Trim(line))).lexically_normal());
  std::vector<std::string> removed;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(appDir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path().lexically_normal();
    if (it->is_directory(ec)) {
      folders.push_back(p);
    } else if (!keep.count(p) && fs::remove(p, ec)) {
      removed.push_back(p.string());
    }
  }
  // Deepest first, so that a folder emptied by its subfolders goes too.
  std::sort(folders.rbegin(), folders.rend());
  for (const fs::path& f : folders)
    if (fs::is_empty(f, ec)) fs::remove(f, ec);
  return removed;
}

}  // namespace lumessa::datatool
