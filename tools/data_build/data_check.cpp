/*
 * Checks a built data set without running the game and reports what the game could not resolve.
 * TChecker reads the game definition, declares every resource from its resource lists, loads the
 * language strings and then walks every element. Files are read once through a cache keyed by the
 * lower-cased path, and walked_ makes each template or level file be walked once, however often it
 * is named. The walk gathers resource uses, macro texts and the salon's collections, which are
 * checked only after the whole tree has been seen. PruneDataSet stands apart: it deletes every
 * file under the folder that a list does not name.
 */
#include "data_check.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "archives/cipher.h"
#include "archives/program_keys.h"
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

  // Resources and language strings are loaded before Walk, because the walk checks macros against
  // strings_ and records uses that are matched only at the end.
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
      CheckSalonReferences();
    }
    // Uses are matched after every file, templates and level files included, has been walked, so a
    // use may name a resource declared in any list.
    for (const auto& [name, where] : uses_)
      if (!resources_.count(AsciiLower(name)))
        report_.errors.push_back(where + ": the resource \"" + name + "\" is declared nowhere");
    return std::move(report_);
  }

 private:
  // The data path below the application folder, "/" separated.
  fs::path DiskPath(std::string_view dataPath) const {
    // Data paths use backslashes; they are turned into slashes before joining.
    std::string p(dataPath);
    for (char& c : p)
      if (c == '\\') c = '/';
    return fs::path(app_) / p;
  }

  // Reads, deciphers and parses a data file once; the root element, or nothing after an error.
  pugi::xml_node Open(std::string_view dataPath, std::string_view key, const std::string& by) {
    // The cache entry is made before reading, so a missing or broken file stays empty and is
    // reported once; later calls get a null root and add no error.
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
    // An empty key means the file is read as plain text.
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
    // Items are split at backslashes. A piece that does not start a file or cryptkey item belongs
    // to the previous value, because paths hold backslashes themselves:
    // "file=data\ini\a.xml\cryptkey=k" gives the file data\ini\a.xml and the key k. Pieces before
    // the first such item are dropped.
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
    // A template file is walked the first time any node names it, so its own uses and macros are
    // checked once.
    if (root && walked_.insert(AsciiLower(file)).second) Walk(root, file);
    return root;
  }

  // Always returns at least one piece: an empty text gives one empty piece, and a trailing
  // backslash gives an empty last one.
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
    // The node's own attribute wins over the template's, even when its value is empty.
    if (pugi::xml_attribute a = node.attribute(name)) return a.value();
    return tmpl ? tmpl.attribute(name).value() : "";
  }

  void DeclareResources(pugi::xml_node content, const std::string& file) {
    for (pugi::xml_node r : content.children()) {
      // The label uses the node's own name attribute, which is empty when the name comes only from
      // the template.
      const std::string where = file + " (resource \"" + r.attribute("name").value() + "\")";
      pugi::xml_node tmpl = Template(r, where);
      std::string name = Value(r, tmpl, "name");
      if (name.empty())
        report_.errors.push_back(where + ": a resource without a name");
      else if (!resources_.insert(AsciiLower(name)).second)
        report_.errors.push_back(where + ": declared twice (the second is skipped)");
      // The file is checked even when the name was missing or declared twice.
      std::string data = Value(r, tmpl, "file");
      if (!data.empty()) RequireFile(data, where);
      pugi::xml_node members = r.child("resources");
      // Nested resources come from the node, else from its template, and are declared under the
      // same list file.
      if (!members && tmpl) members = tmpl.child("resources");
      if (members) DeclareResources(members, file);
    }
  }

  void LoadLanguage() {
    // The language file is plain text. When it is missing, Open reports it and the loop runs over
    // nothing, leaving every macro unknown.
    pugi::xml_node root = Open("lang\\default.lng", "", "the engine");
    for (pugi::xml_node s : root.child("strings").children("string"))
      strings_.insert(AsciiLower(s.attribute("name").value()));
  }

  // Texts shown to the player name strings of the language file as %name%.
  void CheckMacros(std::string_view text, const std::string& where, bool inFactory = false) {
    // Percent signs pair up in order, so in "%a% and %b%" the names a and b are checked. A piece
    // holding a space, a backslash or '=' is not taken as a name, and an unmatched last '%' ends
    // the scan.
    for (size_t open = text.find('%'); open != std::string_view::npos;) {
      size_t close = text.find('%', open + 1);
      if (close == std::string_view::npos) return;
      std::string name(text.substr(open + 1, close - open - 1));
      if (!name.empty() && name.find_first_of(" \\=") == std::string::npos &&
          !strings_.count(AsciiLower(name)) && !kRuntimeMacros.count(name) &&
          !(inFactory && kFactoryParameters.count(name)))
        report_.warnings.push_back(where + ": the text %" + name + "% is not in the language file");
      open = text.find('%', close + 1);
    }
  }

  void Walk(pugi::xml_node node, const std::string& file, bool inFactory = false) {
    for (pugi::xml_node n : node.children()) {
      if (n.type() != pugi::node_element) continue;
      const std::string where =
          file + " (<" + std::string(n.name()) + " name=\"" + n.attribute("name").value() + "\">)";
      // Called for its side effects: it reports a bad storage reference and walks the template
      // file.
      Template(n, where);
      const std::string_view type = n.attribute("type").value();
      const std::string_view element = n.name();
      // A sound widget names a sound of its own "sounds", not a resource.
      // A name with a "%...%" part is completed when a factory creates the widget.
      if (pugi::xml_attribute r = n.attribute("resourcename");
          r && *r.value() && !std::strchr(r.value(), '%') && type != "sound_widget" &&
          element != "resourcefile")
        uses_.emplace(r.value(), where);
      // Both attributes hold texts shown to the player, so either may carry %name% macros.
      for (const char* key : {"text", "extraparams"})
        if (pugi::xml_attribute t = n.attribute(key)) CheckMacros(t.value(), where, inFactory);
      // An element counts as a salon collection only when it has at least one record child of the
      // expected name.
      if (auto it = kSalonCollections.find(std::string(element));
          it != kSalonCollections.end() && n.child(it->second.c_str()))
        collections_[std::string(element)].push_back({n, file});
      // Once inside a widgetstring, every element below counts as factory-made, so its factory
      // parameters pass as macros.
      Walk(n, file, inFactory || element == "widgetstring");
    }
  }

  // ---------------------------------------------------------------------------------------------
  // The salon's shared collections (the main screen's element holds them)

  struct TSeenCollection {
    pugi::xml_node node;
    std::string file;
  };

  // A record's parameter ("param" children of "properties"); empty when absent.
  static std::string Param(pugi::xml_node record, const char* key) {
    // Names compare case-insensitively, and the first matching param wins.
    for (pugi::xml_node p : record.child("properties").children("param"))
      if (EqualsIgnoreCase(p.attribute("name").value(), key)) return p.attribute("value").value();
    return {};
  }

  // The lower-cased names of the records of every collection of that element name.
  std::set<std::string> RecordNames(const std::string& element, const char* nameAttribute) {
    std::set<std::string> names;
    // Each occurrence of the collection in any walked file contributes, so records may be spread
    // over several files.
    for (const TSeenCollection& c : collections_[element])
      for (pugi::xml_node r : c.node.children(kSalonCollections.at(element).c_str()))
        names.insert(AsciiLower(r.attribute(nameAttribute).value()));
    return names;
  }

  // What the game would quietly treat as absent: a level whose file is missing or names no
  // salon, a service no station type performs, a walking graph with loose ends.
  void CheckSalonReferences() {
    const std::set<std::string> salons = RecordNames("salons", "name");
    const std::set<std::string> stationTypes = RecordNames("station_types", "name");
    for (const TSeenCollection& c : collections_["levels"])
      for (pugi::xml_node level : c.node.children("level")) {
        const std::string where =
            c.file + " (level \"" + std::string(level.attribute("level").value()) + "\")";
        const std::string file = Param(level, "filename");
        if (file.empty()) {
          report_.errors.push_back(where + ": no \"filename\"");
          continue;
        }
        pugi::xml_node root = Open(file, kDefinitionFileKey, where);
        if (!root) continue;
        // A level file is walked on first sight, so its elements are checked like all the rest.
        if (walked_.insert(AsciiLower(file)).second) Walk(root, file);
        std::string salon = Param(root, "SalonName");
        // A level without SalonName is checked against the salon named "1".
        if (salon.empty()) salon = "1";
        if (!salons.count(AsciiLower(salon)))
          report_.errors.push_back(file + ": \"SalonName\" names no salon \"" + salon + "\"");
      }
    for (const TSeenCollection& c : collections_["services"])
      for (pugi::xml_node service : c.node.children("service")) {
        const std::string type = Param(service, "station_type_name");
        if (!stationTypes.count(AsciiLower(type)))
          report_.errors.push_back(c.file + " (service \"" + service.attribute("name").value() +
                                   "\"): \"station_type_name\" names no station type \"" + type +
                                   "\"");
      }
    for (const TSeenCollection& c : collections_["salons"])
      for (pugi::xml_node salon : c.node.children("salon_def"))
        if (pugi::xml_node paths = salon.child("worker_paths"))
          CheckWorkerPaths(paths, c.file + " (salon \"" + salon.attribute("name").value() + "\")");
    CheckSkillTable();
  }

  void CheckWorkerPaths(pugi::xml_node paths, const std::string& where) {
    // Spots are numbered in order of first appearance; a repeated name keeps its first number.
    std::map<std::string, int> index;  // lower-cased spot name -> its number
    for (pugi::xml_node spot : paths.child("spots").children("spot")) {
      const std::string name = spot.attribute("name").value();
      if (!index.emplace(AsciiLower(name), int(index.size())).second)
        report_.errors.push_back(where + ": the spot \"" + name + "\" is named twice");
    }
    if (index.empty()) {
      report_.errors.push_back(where + ": \"worker_paths\" has no spots");
      return;
    }
    // Connected parts by union-find over the segments.
    std::vector<int> parent(index.size());
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = int(i);
    // Path halving: each step points a node at its grandparent, which keeps the trees shallow.
    auto root = [&](int i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    for (pugi::xml_node segment : paths.child("segments").children("segment")) {
      const std::string from = segment.attribute("from").value();
      const std::string to = segment.attribute("to").value();
      auto a = index.find(AsciiLower(from));
      auto b = index.find(AsciiLower(to));
      if (a == index.end() || b == index.end()) {
        report_.errors.push_back(where + ": the segment from \"" + from + "\" to \"" + to +
                                 "\" names a missing spot \"" + (a == index.end() ? from : to) +
                                 "\"");
        continue;
      }
      // Only a warning, because a segment from a spot to itself changes no connectivity.
      if (a == b)
        report_.warnings.push_back(where + ": the segment from \"" + from +
                                   "\" links the spot to itself");
      parent[root(a->second)] = root(b->second);
    }
    std::vector<std::string> cut;
    for (const auto& [name, i] : index)
      if (root(i) != root(0)) cut.push_back(name);
    if (!cut.empty())
      report_.errors.push_back(where + ": the walking graph is not connected (" +
                               std::to_string(cut.size()) + " of " + std::to_string(index.size()) +
                               " spots cannot be reached, e.g. \"" + cut.front() + "\")");
  }

  // The skill table is optional, but a shipped one must decipher and name known texts.
  void CheckSkillTable() {
    const std::string path = "data\\ini\\" + std::string(kSkillsFileName);
    // A missing table is fine. The skill file is deciphered with its own key from
    // ProgramKeyForFile, not with the definition key.
    if (!fs::exists(DiskPath(path))) return;
    pugi::xml_node table = Open(path, ProgramKeyForFile(kSkillsFileName), "the main screen");
    if (!table) return;
    if (std::string_view(table.name()) != "mirel_skill_levels")
      report_.errors.push_back(path + ": the root is not <mirel_skill_levels>");
    for (pugi::xml_node level : table.children("skilllevel"))
      for (pugi::xml_node p : level.children("param"))
        CheckMacros(p.attribute("value").value(),
                    path + " (skill level \"" + level.attribute("name").value() + "\")");
  }

  // Element names of the collections above and of their records.
  inline static const std::map<std::string, std::string> kSalonCollections = {
      {"salons", "salon_def"},
      {"levels", "level"},
      {"services", "service"},
      {"station_types", "station_type"}};

  // Names filled in while the game runs, accepted in any text.
  inline static const std::set<std::string> kRuntimeMacros = {"username"};
  // What the game fills in when a factory makes a widget (a price shown by "text", a place).
  inline static const std::set<std::string> kFactoryParameters = {"text", "name", "cost",
                                                                  "anchor_left", "anchor_top"};

  std::string app_;
  TCheckReport report_;
  // Parsed documents stay owned here, so the nodes handed out stay valid for the whole check.
  std::map<std::string, std::unique_ptr<pugi::xml_document>> documents_;
  std::set<std::string> walked_;
  std::set<std::string> resources_;
  std::set<std::string> strings_;
  // A multimap keeps every place where a name is used, so each one is reported.
  std::multimap<std::string, std::string> uses_;
  // Elements holding salon records, keyed by element name, each kept with the file it came from
  // for messages.
  std::map<std::string, std::vector<TSeenCollection>> collections_;
};

}  // namespace

TCheckReport CheckDataSet(const std::string& appDir) {
  // A checker keeps state for one run, so each call makes a fresh one.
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
  // Entries are compared whole, as the iterator yields them under appDir, so listed paths must
  // carry the same prefix. Folders are never compared against the list, and the walk stops at the
  // first error.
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
