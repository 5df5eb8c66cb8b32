/*
 * Turns a "people" recipe into SVG sprite strips of jointed figures and renders each one to PNG.
 * Load reads a file's includes before the file itself, and ReadChildren fills one shared set of
 * name tables: SVG parts, bone rigs, views that place parts on bones, figures that carry slot
 * values and build joints, poses that can stack on a base pose, and sheets. Names are unique
 * across all the files, and references between them are resolved only when a sheet is composed.
 * Compose sums a sheet's joints and swings per frame. ComposeFrame walks the bones parent-first
 * into transforms and orders the parts by z.
 */
#include "people.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include "core/text.h"
#include "recipe.h"
#include "svg_render.h"

namespace lumessa::datatool {

namespace fs = std::filesystem;

namespace {

// Caps both the frames in a strip and a swing's cycles.
constexpr int kMaxFrames = 64;
// Limits both include nesting and the length of a chain of pose bases, so cycles end in an error.
constexpr int kMaxIncludeDepth = 8;

using TSlots = std::map<std::string, std::string>;

// Where an element of the recipe is, to name it in an error.
struct TPlace {
  // Points into TData::recipes. That vector holds unique_ptrs, so a TRecipe's address does not
  // change when later includes make the vector grow.
  const TRecipe* recipe = nullptr;
  pugi::xml_node node;

  [[noreturn]] void Fail(std::string_view message) const { recipe->Fail(node, message); }
};

// Rejects attributes the element does not know, so that a misspelt one is not silently ignored.
void CheckAttributes(const TPlace& at, std::initializer_list<std::string_view> known) {
  for (pugi::xml_attribute a : at.node.attributes())
    if (std::find(known.begin(), known.end(), a.name()) == known.end())
      at.Fail(std::string("unknown attribute \"") + a.name() + "\"");
}

// The channels are taken from 0..1 to 0..255, rounded and clamped; alpha is dropped. A channel of
// 0.5 gives 128, written "80".
std::string Hex(const TColor& c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "#";
  for (double v : {c.r, c.g, c.b}) {
    int i = std::clamp(int(std::lround(v * 255)), 0, 255);
    s += kDigits[i >> 4];
    s += kDigits[i & 15];
  }
  return s;
}

// The outline shade keeps the hue and goes deeper; the highlight goes towards white.
std::string Shade(const TColor& c, std::string_view how) {
  TColor s = c;
  if (how == "dark") {
    s.r = c.r * 0.58;
    s.g = c.g * 0.5;
    s.b = c.b * 0.56;
  } else {
    s.r = c.r + (1 - c.r) * 0.45;
    s.g = c.g + (1 - c.g) * 0.45;
    s.b = c.b + (1 - c.b) * 0.45;
  }
  return Hex(s);
}

// Replaces "{slot}" and "{slot:dark}" / "{slot:light}" with the slots' values.
std::string Expand(std::string_view text, const TSlots& slots, const TPlace& at,
                   std::string_view owner) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    size_t close = text.find('}', open);
    if (close == std::string_view::npos) at.Fail("a \"{\" without its \"}\"");
    out.append(text.substr(i, open - i));
    std::string_view ref = text.substr(open + 1, close - open - 1);
    std::string_view name = ref, modifier;
    if (size_t colon = ref.find(':'); colon != std::string_view::npos) {
      name = ref.substr(0, colon);
      modifier = ref.substr(colon + 1);
    }
    auto it = slots.find(std::string(name));
    if (it == slots.end())
      at.Fail("uses the slot {" + std::string(name) + "}, which " + std::string(owner) +
              " does not define");
    if (modifier.empty()) {
      out += it->second;
    } else {
      std::optional<TColor> c = ParseColor(it->second);
      if (!c || (modifier != "dark" && modifier != "light"))
        at.Fail("{" + std::string(ref) + "}: only a colour slot has a :dark or :light shade");
      out += Shade(*c, modifier);
    }
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

// Rounds to thousandths, so −0.0004 prints as 0, not "-0".
std::string Num(double v) {
  double r = std::round(v * 1000) / 1000;
  if (r == 0) r = 0;  // no "-0"
  return FormatFloat(r);
}

// A 2D affine transform, as SVG's matrix(a b c d e f).
struct TMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  TMatrix operator*(const TMatrix& m) const {
    return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
            b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
  }
  static TMatrix Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static TMatrix Rotate(double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
  }
  static TMatrix Scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
  std::string Svg() const {
    return "matrix(" + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) + " " +
           Num(f) + ")";
  }
};

struct TJoint {
  double angle = 0, x = 0, y = 0, sx = 1, sy = 1;

  // Angles and offsets add while scales multiply, so sx 2 followed by sx 0.5 is back to 1.
  void Add(const TJoint& j) {
    angle += j.angle;
    x += j.x;
    y += j.y;
    sx *= j.sx;
    sy *= j.sy;
  }
};

using TJoints = std::map<std::string, TJoint>;
struct TJointSet {
  TJoints joints;
  std::map<std::string, TPlace> places;  // each bone's joint element, for errors
};

struct TBone {
  std::string name;
  // A parent index is always below the bone's own index, because a parent must be declared
  // earlier. That lets ComposeFrame handle the bones in order.
  int parent = -1;
  double x = 0, y = 0;
};

struct TRig {
  TPlace at;
  std::vector<TBone> bones;
  std::map<std::string, int> index;
};

struct TLayer {
  TPlace at;
  std::string bone, part, condition;
  double z = 0;
  bool flip = false;
  TMatrix local;  // the part's place on its bone
};

struct TView {
  TPlace at;
  std::string rig;
  std::vector<TLayer> layers;
};

struct TPart {
  TPlace at;
  std::string svg;
};

struct TFigure {
  TPlace at;
  TSlots slots;
  TJointSet build;
};

struct TPose {
  TPlace at;
  std::string base;
  TJointSet joints;
};

struct TSheet {
  TPlace at;
  std::string name;
  // A copy of the loop slots, because the sheet's attributes are expanded only at compose time.
  TSlots loop;  // the values of the <for> loops around it
};

double Number(const TPlace& at, const char* name, double min, double max, double fallback) {
  return at.recipe->Number(at.node, name, min, max, fallback);
}

TJoint ReadJoint(const TPlace& at) {
  CheckAttributes(at, {"bone", "angle", "x", "y", "sx", "sy"});
  TJoint j;
  j.angle = Number(at, "angle", -720, 720, 0);
  j.x = Number(at, "x", -1000, 1000, 0);
  j.y = Number(at, "y", -1000, 1000, 0);
  j.sx = Number(at, "sx", -10, 10, 1);
  j.sy = Number(at, "sy", -10, 10, 1);
  return j;
}

// The <joint> children of an element, each bone once.
TJointSet ReadJoints(const TPlace& at) {
  TJointSet set;
  for (pugi::xml_node n : at.node.children("joint")) {
    TPlace jat{at.recipe, n};
    std::string bone = at.recipe->Text(n, "bone");
    if (set.joints.count(bone)) jat.Fail("the bone \"" + bone + "\" is set twice");
    set.joints[bone] = ReadJoint(jat);
    set.places.emplace(bone, jat);
  }
  return set;
}

// A sheet's attribute with the loops' values in it.
std::string SheetText(const TPlace& at, const TSlots& loop, const char* name,
                      std::string_view fallback) {
  // Only the loop's slots are available here, not the figure's.
  return Expand(at.recipe->Text(at.node, name, fallback), loop, at, "the loop around this sheet");
}

double SheetNumber(const TPlace& at, const TSlots& loop, const char* name, double min, double max,
                   double fallback) {
  // An absent attribute returns the fallback without checking the range. The negated comparison
  // below also rejects NaN.
  if (!at.node.attribute(name)) return fallback;
  const std::string text = SheetText(at, loop, name, "");
  std::optional<double> v = ParseFloat(Trim(text));
  if (!v || !(*v >= min && *v <= max))
    at.Fail(std::string("\"") + name + "\" must be a number from " + FormatFloat(min) + " to " +
            FormatFloat(max) + ", not \"" + text + "\"");
  return *v;
}

// With separator ',', "48,156" gives (48, 156). A missing separator or a magnitude above 4096
// fails.
std::pair<double, double> Pair(const TPlace& at, const TSlots& loop, const char* name,
                               char separator, std::string_view fallback) {
  const std::string text = SheetText(at, loop, name, fallback);
  size_t sep = text.find(separator);
  std::optional<double> a, b;
  if (sep != std::string::npos) {
    a = ParseFloat(Trim(std::string_view(text).substr(0, sep)));
    b = ParseFloat(Trim(std::string_view(text).substr(sep + 1)));
  }
  if (!a || !b || std::abs(*a) > 4096 || std::abs(*b) > 4096)
    at.Fail(std::string("\"") + name + "\" must be two numbers \"A" + separator + "B\", not \"" +
            text + "\"");
  return {*a, *b};
}

}  // namespace

struct TPeopleRecipe::TData {
  // Kept as unique_ptrs so that each TRecipe's source file and every TPlace keep stable addresses
  // while more files are loaded.
  std::vector<std::unique_ptr<TSourceFile>> files;
  std::vector<std::unique_ptr<TRecipe>> recipes;
  std::string defs;
  std::map<std::string, TPart> parts;
  std::map<std::string, TRig> rigs;
  std::map<std::string, TView> views;
  std::map<std::string, TFigure> figures;
  std::map<std::string, TPose> poses;
  std::vector<TSheet> sheets;
  std::map<std::string, size_t> sheetIndex;

  void Load(const std::string& path, int depth);
  void ReadChildren(const TRecipe& r, pugi::xml_node parent, const TSlots& loop);
  template <class T>
  static void Define(std::map<std::string, T>& table, const TPlace& at, const char* kind, T value) {
    std::string name = at.recipe->Text(at.node, "name");
    if (name.empty()) at.Fail(std::string("a ") + kind + " needs a name");
    if (auto it = table.find(name); it != table.end())
      at.Fail(std::string("the ") + kind + " \"" + name + "\" is defined twice (first at " +
              it->second.at.recipe->Source().Where(it->second.at.node.offset_debug()) + ")");
    table.emplace(name, std::move(value));
  }

  TJoints PoseJoints(const std::string& name, const TPlace& user, int depth) const;
  std::string ComposeFrame(const TSheet& sheet, const TSlots& slots, const TFigure& figure,
                           const TView& view, const TRig& rig, const TJoints& joints,
                           const std::string& only, const std::string& without) const;
  std::string Compose(const TSheet& sheet) const;
};

// Includes are loaded, recursively, before this file's own elements are read. Their paths are
// relative to the including file. Including the same file twice fails as a double definition, and
// a cycle fails as too deep.
void TPeopleRecipe::TData::Load(const std::string& path, int depth) {
  files.push_back(std::make_unique<TSourceFile>(path));
  recipes.push_back(std::make_unique<TRecipe>(*files.back(), "people"));
  const TRecipe& r = *recipes.back();
  for (pugi::xml_node n : r.Root().children()) {
    if (std::string_view(n.name()) != "include") continue;
    TPlace at{&r, n};
    CheckAttributes(at, {"file"});
    if (depth >= kMaxIncludeDepth) at.Fail("includes nest too deep (a file includes itself?)");
    Load((fs::path(path).parent_path() / r.Text(n, "file")).string(), depth + 1);
  }
  ReadChildren(r, r.Root(), {});
}

void TPeopleRecipe::TData::ReadChildren(const TRecipe& r, pugi::xml_node parent,
                                        const TSlots& loop) {
  // Loops may nest, but inside one only sheets and further loops are allowed.
  const bool top = parent == r.Root();
  for (pugi::xml_node n : parent.children()) {
    if (n.type() != pugi::node_element) continue;
    TPlace at{&r, n};
    const std::string_view kind = n.name();
    if (kind == "sheet") {
      // The name is expanded with the loop values, so a <for> yields one uniquely named sheet per
      // pass.
      TSheet sheet{at, Expand(r.Text(n, "name"), loop, at, "the loop around this sheet"), loop};
      if (sheetIndex.count(sheet.name)) at.Fail("the sheet \"" + sheet.name + "\" is made twice");
      sheetIndex[sheet.name] = sheets.size();
      sheets.push_back(std::move(sheet));
    } else if (kind == "for") {
      // Each attribute is a parallel list, and pass i binds every attribute name to its i-th word:
      // <for side="left right" arm="a b"> makes two passes. Inner loops override outer names of
      // the same spelling.
      std::vector<std::pair<std::string, std::vector<std::string>>> lists;
      for (pugi::xml_attribute a : n.attributes()) {
        lists.emplace_back(a.name(), SplitWords(a.value()));
        if (lists.back().second.size() != lists.front().second.size())
          at.Fail(std::string("the lists differ in length (\"") + a.name() + "\")");
      }
      // An element with no attributes, or with empty lists, fails here.
      if (lists.empty() || lists.front().second.empty()) at.Fail("needs at least one list");
      for (size_t i = 0; i < lists.front().second.size(); ++i) {
        TSlots inner = loop;
        for (const auto& [name, values] : lists) inner[name] = values[i];
        ReadChildren(r, n, inner);
      }
    } else if (!top) {
      at.Fail("only sheets and loops may be inside a loop");
    } else if (kind == "include") {
      // Read by Load, before this file's own definitions.
    } else if (kind == "defs") {
      std::ostringstream svg;
      // The raw markup is appended to a single defs block that every sheet carries.
      for (pugi::xml_node c : n.children()) c.print(svg, "", pugi::format_raw);
      defs += svg.str();
    } else if (kind == "part") {
      CheckAttributes(at, {"name"});
      std::ostringstream svg;
      for (pugi::xml_node c : n.children()) c.print(svg, "", pugi::format_raw);
      // The markup is stored raw; its {slot}s are expanded per figure when a sheet is composed.
      Define(parts, at, "part", TPart{at, svg.str()});
    } else if (kind == "rig") {
      CheckAttributes(at, {"name"});
      TRig rig{at, {}, {}};
      for (pugi::xml_node b : n.children("bone")) {
        TPlace bat{&r, b};
        CheckAttributes(bat, {"name", "parent", "x", "y"});
        TBone bone{r.Text(b, "name"), -1, Number(bat, "x", -1000, 1000, 0),
                   Number(bat, "y", -1000, 1000, 0)};
        if (rig.index.count(bone.name)) bat.Fail("the bone \"" + bone.name + "\" is named twice");
        // The parent is looked up among the bones already read, which keeps parents before their
        // children.
        if (pugi::xml_attribute p = b.attribute("parent")) {
          auto it = rig.index.find(p.value());
          if (it == rig.index.end())
            bat.Fail(std::string("the parent \"") + p.value() + "\" is not a bone above this one");
          bone.parent = it->second;
        } else if (!rig.bones.empty()) {
          bat.Fail("only the first bone may have no parent");
        }
        rig.index[bone.name] = int(rig.bones.size());
        rig.bones.push_back(bone);
      }
      if (rig.bones.empty()) at.Fail("a rig needs bones");
      Define(rigs, at, "rig", std::move(rig));
    } else if (kind == "view") {
      CheckAttributes(at, {"name", "rig"});
      TView view{at, r.Text(n, "rig"), {}};
      for (pugi::xml_node l : n.children("layer")) {
        TPlace lat{&r, l};
        CheckAttributes(lat, {"bone", "part", "z", "flip", "if", "x", "y", "sx", "sy"});
        view.layers.push_back(TLayer{
            lat, r.Text(l, "bone"), r.Text(l, "part"), r.Text(l, "if", ""),
            Number(lat, "z", -1000, 1000, 0), r.Text(l, "flip", "no") == "yes",
            TMatrix::Translate(Number(lat, "x", -1000, 1000, 0), Number(lat, "y", -1000, 1000, 0)) *
                TMatrix::Scale(Number(lat, "sx", -10, 10, 1), Number(lat, "sy", -10, 10, 1))});
      }
      Define(views, at, "view", std::move(view));
    } else if (kind == "figure") {
      TFigure figure{at, {}, ReadJoints(at)};
      // Every attribute except "name" becomes a slot. Its <joint> children form the build that
      // every sheet of this figure adds.
      for (pugi::xml_attribute a : n.attributes())
        if (std::string_view(a.name()) != "name") figure.slots[a.name()] = a.value();
      Define(figures, at, "figure", std::move(figure));
    } else if (kind == "pose") {
      CheckAttributes(at, {"name", "base"});
      Define(poses, at, "pose", TPose{at, r.Text(n, "base", ""), ReadJoints(at)});
    } else {
      at.Fail("not an element of a people recipe");
    }
  }
}

// The base chain is resolved first and this pose's joints are added on top. An unknown base is
// reported at the pose that names it, and a chain deeper than kMaxIncludeDepth is taken as a
// circle.
TJoints TPeopleRecipe::TData::PoseJoints(const std::string& name, const TPlace& user,
                                         int depth) const {
  auto it = poses.find(name);
  if (it == poses.end()) user.Fail("the pose \"" + name + "\" is not defined");
  if (depth > kMaxIncludeDepth) user.Fail("the poses' bases go round in a circle");
  TJoints joints;
  if (!it->second.base.empty()) joints = PoseJoints(it->second.base, it->second.at, depth + 1);
  for (const auto& [bone, j] : it->second.joints.joints) joints[bone].Add(j);
  return joints;
}

std::string TPeopleRecipe::TData::ComposeFrame(const TSheet& sheet, const TSlots& slots,
                                               const TFigure& figure, const TView& view,
                                               const TRig& rig, const TJoints& joints,
                                               const std::string& only,
                                               const std::string& without) const {
  const TPlace& at = sheet.at;
  const TRecipe& r = *at.recipe;
  const double scale = SheetNumber(at, sheet.loop, "scale", 0.05, 20, 1);
  const double rotate = SheetNumber(at, sheet.loop, "rotate", -360, 360, 0);
  // With no origin given, the root bone sits at (48, 156) in the cell.
  const auto [ox, oy] = Pair(at, sheet.loop, "origin", ',', "48,156");

  // Each bone's frame without its own scale (what its children hang from), and with it (what
  // its layers are drawn in): a foreshortened thigh moves the knee, not the size of the shin.
  const TMatrix root =
      TMatrix::Translate(ox, oy) * TMatrix::Rotate(rotate) * TMatrix::Scale(scale, scale);
  std::vector<TMatrix> frame(rig.bones.size()), drawn(rig.bones.size());
  std::vector<bool> shown(rig.bones.size());
  for (size_t i = 0; i < rig.bones.size(); ++i) {
    const TBone& bone = rig.bones[i];
    TJoint j;
    if (auto it = joints.find(bone.name); it != joints.end()) j = it->second;
    const size_t p = size_t(std::max(bone.parent, 0));
    // The joint's place is in the parent's drawn (scaled) frame; its turn adds to the parent's.
    const TMatrix place =
        (bone.parent < 0 ? root : drawn[p]) * TMatrix::Translate(bone.x + j.x, bone.y + j.y);
    // The parent's frame without its position: the sheet's rotation and scale times every
    // ancestor's angle. A bone's sx and sy therefore move its children's joints but never resize
    // them.
    TMatrix turn = bone.parent < 0 ? root : frame[p];
    turn.e = turn.f = 0;
    frame[i] = TMatrix::Translate(place.e, place.f) * turn * TMatrix::Rotate(j.angle);
    drawn[i] = frame[i] * TMatrix::Scale(j.sx, j.sy);
    // "only" shows that bone and its descendants, and "without" hides them; all other bones
    // inherit from the parent, which has already been decided. "only" is tested first, so it wins
    // inside a hidden branch. With "only" set, the root is hidden unless it is that bone.
    if (bone.name == only)
      shown[i] = true;
    else if (bone.name == without)
      shown[i] = false;
    else
      shown[i] = bone.parent < 0 ? only.empty() : bool(shown[p]);
  }

  // Ties in z keep the order of addition: the view's layers first, then the sheet's props.
  struct TDraw {
    double z;
    size_t order;
    std::string svg;
  };
  std::vector<TDraw> draws;
  auto add = [&](const TPlace& lat, const std::string& boneName, const std::string& partName,
                 double z, bool flip, const TMatrix& local) {
    auto b = rig.index.find(boneName);
    if (b == rig.index.end())
      lat.Fail("the bone \"" + boneName + "\" is not in the rig \"" + view.rig + "\"");
    // The bone is checked to exist before the hidden ones are skipped, so a misspelt bone fails
    // even when it would not be drawn.
    if (!shown[size_t(b->second)]) return;
    const std::string name = Expand(partName, slots, lat, "the figure");
    auto p = parts.find(name);
    if (p == parts.end())
      lat.Fail("the part \"" + name + "\" is not defined (sheet \"" + sheet.name + "\")");
    TMatrix m = drawn[size_t(b->second)] * local;
    // The flip mirrors x in the part's own coordinates, after its local placement.
    if (flip) m = m * TMatrix::Scale(-1, 1);
    draws.push_back(TDraw{z, draws.size(),
                          "<g transform=\"" + m.Svg() + "\">" +
                              Expand(p->second.svg, slots, p->second.at,
                                     "the figure \"" + r.Text(figure.at.node, "name") + "\"") +
                              "</g>"});
  };
  for (const TLayer& layer : view.layers) {
    // A layer with "if" is drawn only when that slot exists and is not "no".
    if (!layer.condition.empty()) {
      auto it = slots.find(layer.condition);
      if (it == slots.end() || it->second == "no") continue;
    }
    add(layer.at, layer.bone, layer.part, layer.z, layer.flip, layer.local);
  }
  // Props are sheet children placed on a bone with no local offset.
  for (pugi::xml_node n : at.node.children("prop")) {
    TPlace pat{&r, n};
    CheckAttributes(pat, {"bone", "part", "z", "flip"});
    add(pat, r.Text(n, "bone"), r.Text(n, "part"), Number(pat, "z", -1000, 1000, 0),
        r.Text(n, "flip", "no") == "yes", TMatrix{});
  }
  std::stable_sort(draws.begin(), draws.end(), [](const TDraw& a, const TDraw& b) {
    return a.z < b.z || (a.z == b.z && a.order < b.order);
  });
  std::string out;
  for (const TDraw& d : draws) out += d.svg;
  return out;
}

std::string TPeopleRecipe::TData::Compose(const TSheet& sheet) const {
  const TPlace& at = sheet.at;
  const TRecipe& r = *at.recipe;
  CheckAttributes(at, {"name", "figure", "view", "pose", "frames", "cell", "origin", "mood",
                       "scale", "rotate", "mirror", "only", "without", "clip"});
  // With no fallback the attribute is required. Either way its text is expanded with the loop
  // values.
  auto expanded = [&](const char* name, std::optional<std::string_view> fallback = {}) {
    if (!fallback && !at.node.attribute(name))
      at.Fail(std::string("needs the attribute \"") + name + "\"");
    return SheetText(at, sheet.loop, name, fallback.value_or(""));
  };
  auto find = [&](const auto& table, const std::string& name, const char* kind) -> const auto& {
    auto it = table.find(name);
    if (it == table.end()) at.Fail(std::string("the ") + kind + " \"" + name + "\" is not defined");
    return it->second;
  };
  const TFigure& figure = find(figures, expanded("figure"), "figure");
  const std::string viewName = expanded("view");
  const TView& view = find(views, viewName, "view");
  const TRig& rig = find(rigs, view.rig, "rig");

  // Later sources override earlier ones: figure slots, then the loop values, then "view" and
  // "mood", which defaults to "content".
  TSlots slots = figure.slots;
  for (const auto& [k, v] : sheet.loop) slots[k] = v;
  slots["view"] = viewName;
  slots["mood"] = expanded("mood", "content");

  const auto [cw, ch] = Pair(at, sheet.loop, "cell", 'x', "96x160");
  if (cw < 1 || ch < 1 || cw != std::floor(cw) || ch != std::floor(ch))
    at.Fail("\"cell\" must be whole pixels");
  std::vector<pugi::xml_node> frameNodes;
  for (pugi::xml_node f : at.node.children("frame")) frameNodes.push_back(f);
  // The count comes from "frames" or, without it, from the number of <frame> children. When both
  // are present they must agree.
  const int frames = int(SheetNumber(at, sheet.loop, "frames", 1, kMaxFrames,
                                     frameNodes.empty() ? 1.0 : double(frameNodes.size())));
  if (!frameNodes.empty() && int(frameNodes.size()) != frames)
    at.Fail("has " + std::to_string(frameNodes.size()) + " <frame>s but \"frames\" says " +
            std::to_string(frames));
  // The strip is frames × cell width; 64 frames of 96 px give 6144.
  if (double(frames) * cw > 16384) at.Fail("the strip is too wide");

  // The still joints: the pose, the figure's build, the sheet's own.
  TJoints still;
  if (pugi::xml_attribute p = at.node.attribute("pose"))
    still = PoseJoints(expanded("pose"), at, 0);
  for (const auto& [bone, j] : figure.build.joints) still[bone].Add(j);
  TJointSet own = ReadJoints(at);
  for (const auto& [bone, j] : own.joints) still[bone].Add(j);
  auto checkBones = [&](const TJoints& joints, const TPlace& where) {
    for (const auto& [bone, j] : joints)
      if (!rig.index.count(bone))
        where.Fail("the bone \"" + bone + "\" is not in the rig \"" + view.rig + "\"");
  };
  checkBones(still, at);

  struct TSwing {
    std::string bone;
    TJoint amplitude;
    double phase, cycles;
  };
  std::vector<TSwing> swings;
  // Each swing moves one bone along a sine over the strip. In each frame the wave is
  // sin(2π(cycles·f/frames + phase)); with 8 frames, 1 cycle and phase 0, frame 2 gets full
  // amplitude. The "sy" amplitude adds to the scale.
  for (pugi::xml_node n : at.node.children("swing")) {
    TPlace sat{&r, n};
    CheckAttributes(sat, {"bone", "angle", "x", "y", "sy", "phase", "cycles"});
    TSwing s{r.Text(n, "bone"),
             {},
             Number(sat, "phase", -1, 1, 0),
             Number(sat, "cycles", 0, kMaxFrames, 1)};
    if (!rig.index.count(s.bone))
      sat.Fail("the bone \"" + s.bone + "\" is not in the rig \"" + view.rig + "\"");
    s.amplitude.angle = Number(sat, "angle", -360, 360, 0);
    s.amplitude.x = Number(sat, "x", -100, 100, 0);
    s.amplitude.y = Number(sat, "y", -100, 100, 0);
    s.amplitude.sy = Number(sat, "sy", -1, 1, 0);
    swings.push_back(s);
  }

  const std::string only = SheetText(at, sheet.loop, "only", "");
  const std::string without = SheetText(at, sheet.loop, "without", "");
  for (const std::string& b : {only, without})
    if (!b.empty() && !rig.index.count(b))
      at.Fail("the bone \"" + b + "\" is not in the rig \"" + view.rig + "\"");
  const bool mirror = SheetText(at, sheet.loop, "mirror", "no") == "yes";
  // Defaults to the whole cell. The rectangle is in cell coordinates and is shared by every frame
  // through the id "people_cell".
  double clip[4] = {0, 0, cw, ch};
  if (at.node.attribute("clip")) {
    std::vector<std::string> w = SplitWords(SheetText(at, sheet.loop, "clip", ""), ",");
    for (size_t i = 0; i < 4; ++i) {
      std::optional<double> v = i < w.size() ? ParseFloat(w[i]) : std::nullopt;
      if (w.size() != 4 || !v) at.Fail("\"clip\" must be four numbers \"X,Y,W,H\"");
      clip[i] = *v;
    }
  }
  // Parts listed in <under> and <over> are drawn in every cell, beneath and above the body, and
  // are never mirrored.
  auto cellPart = [&](const char* kind) {
    std::string out;
    for (pugi::xml_node n : at.node.children(kind)) {
      TPlace pat{&r, n};
      CheckAttributes(pat, {"part"});
      const std::string name = Expand(r.Text(n, "part"), slots, pat, "the figure");
      auto p = parts.find(name);
      if (p == parts.end()) pat.Fail("the part \"" + name + "\" is not defined");
      out += Expand(p->second.svg, slots, p->second.at, "the figure");
    }
    return out;
  };
  const std::string under = cellPart("under"), over = cellPart("over");

  const int width = int(cw) * frames, height = int(ch);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\"><defs>" + defs +
                    "<clipPath id=\"people_cell\" clipPathUnits=\"userSpaceOnUse\"><rect x=\"" +
                    Num(clip[0]) + "\" y=\"" + Num(clip[1]) + "\" width=\"" + Num(clip[2]) +
                    "\" height=\"" + Num(clip[3]) + "\"/></clipPath></defs>";
  for (int f = 0; f < frames; ++f) {
    // Each frame starts from the still joints, then adds its own <frame> joints and the swings.
    TJoints joints = still;
    if (!frameNodes.empty()) {
      TJointSet own = ReadJoints(TPlace{&r, frameNodes[size_t(f)]});
      checkBones(own.joints, TPlace{&r, frameNodes[size_t(f)]});
      for (const auto& [bone, j] : own.joints) joints[bone].Add(j);
    }
    for (const TSwing& s : swings) {
      const double wave = std::sin(2 * std::numbers::pi * (s.cycles * f / frames + s.phase));
      TJoint& j = joints[s.bone];
      j.angle += s.amplitude.angle * wave;
      j.x += s.amplitude.x * wave;
      j.y += s.amplitude.y * wave;
      j.sy += s.amplitude.sy * wave;
    }
    std::string body = ComposeFrame(sheet, slots, figure, view, rig, joints, only, without);
    // The clip sits inside the cell's translation, so the same rectangle clips each cell.
    svg += "<g transform=\"translate(" + std::to_string(f * int(cw)) +
           " 0)\"><g clip-path=\"url(#people_cell)\">" + under;
    // matrix(−1 0 0 1 cw 0) maps x to cw − x, mirroring the body within its cell.
    svg += mirror ? "<g transform=\"matrix(-1 0 0 1 " + Num(cw) + " 0)\">" + body + "</g>" : body;
    svg += over + "</g></g>";
  }
  svg += "</svg>\n";
  return svg;
}

// The whole recipe, includes and all, is read here, so recipe errors are thrown from the
// constructor.
TPeopleRecipe::TPeopleRecipe(const std::string& path) : data_(std::make_unique<TData>()) {
  data_->Load(path, 0);
}

TPeopleRecipe::~TPeopleRecipe() = default;

std::vector<std::string> TPeopleRecipe::SheetNames() const {
  std::vector<std::string> names;
  for (const TSheet& s : data_->sheets) names.push_back(s.name);
  return names;
}

std::string TPeopleRecipe::ComposeSheet(const std::string& name) const {
  auto it = data_->sheetIndex.find(name);
  if (it == data_->sheetIndex.end()) throw TSourceError("no sheet \"" + name + "\" in the recipe");
  // The sheet is composed on each call, not cached.
  return data_->Compose(data_->sheets[it->second]);
}

// For each sheet in declaration order, the SVG is written as NAME.svg.part in outDir, rendered to
// NAME.png, and then deleted with any error ignored. The PNG paths are returned in the same order.
std::vector<std::string> BuildPeople(const std::string& recipe, const std::string& outDir,
                                     const std::string& rsvgPath) {
  TPeopleRecipe people(recipe);
  std::vector<std::string> written;
  for (const std::string& name : people.SheetNames()) {
    // Composed first, so that a recipe error stops the build before anything is rendered.
    const std::string svg = people.ComposeSheet(name);
    const std::string source = (fs::path(outDir) / (name + ".svg.part")).string();
    const std::string png = (fs::path(outDir) / (name + ".png")).string();
    WriteOutput(source, svg);
    RenderSvg(source, png, rsvgPath);
    std::error_code ec;
    fs::remove(source, ec);
    written.push_back(png);
  }
  return written;
}

}  // namespace lumessa::datatool
