// Loading a data file through the storage layer against raw pugixml on the same text: a 1 MB
// screen of nested widgets with many attributes, parsed and every attribute read by name (plus
// the absent keys a loader asks for), the way the widget loaders read their files.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include "core/text.h"
#include "persistence/xml_storage.h"

using namespace lumessa;

namespace {

// The generator keeps appending whole top-level widget trees until the text reaches 1 << 20 =
// 1,048,576 bytes, so the result is slightly over this size, plus the closing tag.
constexpr size_t kTargetSize = 1 << 20;

// A deterministic screen: groups of widgets three levels deep, each with a dozen attributes.
std::string MakeScreen() {
  // A fixed seed makes every run parse exactly the same text.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // This is a linear congruential step modulo 2^32, taken from the unsigned overflow of
    // uint32_t.
    seed = seed * 1664525u + 1013904223u;
    // The low 8 bits are dropped, because the low bits of a power-of-two-modulus LCG cycle with
    // short periods.
    return seed >> 8;
  };
  const char* types[] = {"image_widget", "text_widget", "button_control", "group_widget"};
  const char* modes[] = {"normal", "screen", "overlay", "addition"};
  std::string out = "<screen name='main' type='GameScreen'>";
  int id = 0;
  // The lambda passes itself in as `self` so it can recurse. Nodes at depths 0 to 2 hold children
  // and nodes at depth 3 are leaves, so a tree always has four levels.
  auto widget = [&](int depth, auto&& self) -> void {
    // The values follow a fixed pattern: alpha comes out as "0.N" with N in 0..99, rotation as
    // "N.25", color as '$' followed by six digits from 100000 to 899999, and text as
    // "%caption_N%".
    out += "<widget name='w" + std::to_string(id++) + "' type='" + types[next() % 4] +
           "' anchor_left='" + std::to_string(next() % 1024) + "' anchor_top='" +
           std::to_string(next() % 768) + "' width='" + std::to_string(next() % 400) +
           "' height='" + std::to_string(next() % 300) + "' z='" + std::to_string(next() % 50) +
           "' alpha='0." + std::to_string(next() % 100) + "' rotation='" +
           std::to_string(next() % 360) + ".25' visible='" + (next() % 2 ? "yes" : "no") +
           "' blendingmode='" + modes[next() % 4] + "' color='$" +
           std::to_string(100000 + next() % 800000) + "' text='%caption_" +
           std::to_string(next() % 500) + "%'";
    // Leaves close themselves, so they have no child elements to scan.
    if (depth == 3) {
      out += "/>";
      return;
    }
    out += ">";
    // Each inner node gets 2 to 5 children, so one top-level tree holds between 1+2+4+8 = 15 and
    // 1+5+25+125 = 156 widgets.
    int children = 2 + int(next() % 4);
    for (int i = 0; i < children; ++i) self(depth + 1, self);
    out += "</widget>";
  };
  while (out.size() < kTargetSize) widget(0, widget);
  // The closing tag is added after the size check, so it does not count towards kTargetSize.
  out += "</screen>";
  return out;
}

// The function-local static builds the text once, on the first call. Each benchmark calls this
// before its timed loop, so generating the text is never measured.
const std::string& Screen() {
  static const std::string text = MakeScreen();
  return text;
}

// The read results are summed here and passed to DoNotOptimize, so the compiler cannot drop reads
// whose values would otherwise be unused.
struct TTotals {
  int64_t ints = 0;
  double reals = 0;
  size_t chars = 0;
};

// Reads every key the way a widget loader does, through the typed accessors.
void ReadWidget(const Ref<IHierStorage>& w, TTotals& t) {
  t.chars += ReadString(w, "name").size();
  t.chars += ReadString(w, "type").size();
  t.ints += ReadInt(w, "anchor_left", 0) + ReadInt(w, "anchor_top", 0);
  t.ints += ReadInt(w, "width", 0) + ReadInt(w, "height", 0) + ReadInt(w, "z", 0);
  t.reals += ReadFloat(w, "alpha", 1) + ReadFloat(w, "rotation", 0);
  t.ints += ReadBool(w, "visible", true);
  // The slash-separated list has the same order as the items in Enum below, so both sides give the
  // same index; for example, "addition" is 4.
  t.ints += ReadEnum(w, "blendingmode", "/normal/screen/overlay/linearlight/addition", 0);
  t.ints += ReadInt(w, "color", 0);
  t.chars += ReadString(w, "text").size();
  // Keys with defaults that this file does not state.
  t.reals += ReadFloat(w, "scale_x", 1) + ReadFloat(w, "scale_y", 1);
  // Like scale_x and scale_y, "enabled" is never written by MakeScreen, so this measures the
  // lookup of a missing key that falls back to its default.
  t.ints += ReadBool(w, "enabled", true);
  // Children are visited by index, with one GetChild call per index, matching how the loaders walk
  // nested widgets.
  int count = w->GetChildCount("widget");
  for (int i = 0; i < count; ++i) ReadWidget(w->GetChild("widget", i), t);
}

// The same reads straight on pugixml, with the same text conversions.
int64_t Int(pugi::xml_node n, const char* name, int64_t fallback) {
  pugi::xml_attribute a = n.attribute(name);
  // A missing attribute, or one whose text fails to parse, both give the fallback.
  return a ? ParseInt(a.value()).value_or(fallback) : fallback;
}
double Float(pugi::xml_node n, const char* name, double fallback) {
  pugi::xml_attribute a = n.attribute(name);
  return a ? ParseFloat(a.value()).value_or(fallback) : fallback;
}
bool Bool(pugi::xml_node n, const char* name, bool fallback) {
  pugi::xml_attribute a = n.attribute(name);
  return a ? ParseBool(a.value()).value_or(fallback) : fallback;
}
std::string String(pugi::xml_node n, const char* name) {
  // pugixml returns an empty string for a missing attribute, so this size adds 0.
  return n.attribute(name).value();
}
int Enum(pugi::xml_node n, const char* name) {
  static const char* items[] = {"normal", "screen", "overlay", "linearlight", "addition"};
  std::string_view v = n.attribute(name).value();
  // This is a linear search over the five names. A missing or unknown value falls through to 0,
  // the index of "normal".
  for (int i = 0; i < 5; ++i)
    if (v == items[i]) return i;
  return 0;
}

void ReadRawWidget(pugi::xml_node w, TTotals& t) {
  t.chars += String(w, "name").size();
  t.chars += String(w, "type").size();
  t.ints += Int(w, "anchor_left", 0) + Int(w, "anchor_top", 0);
  t.ints += Int(w, "width", 0) + Int(w, "height", 0) + Int(w, "z", 0);
  t.reals += Float(w, "alpha", 1) + Float(w, "rotation", 0);
  t.ints += Bool(w, "visible", true);
  t.ints += Enum(w, "blendingmode");
  t.ints += Int(w, "color", 0);
  t.chars += String(w, "text").size();
  t.reals += Float(w, "scale_x", 1) + Float(w, "scale_y", 1);
  t.ints += Bool(w, "enabled", true);
  // children("widget") yields only child elements named widget, the same set the storage side
  // counts.
  for (pugi::xml_node c : w.children("widget")) ReadRawWidget(c, t);
}

void BM_StorageLoadAndRead(benchmark::State& state) {
  const std::string& text = Screen();
  for (auto _ : state) {
    // Parsing runs inside the loop, and `root` leaves scope at the end of each iteration, so
    // building and dropping the tree are both timed together with the reads.
    Ref<IHierStorage> root = LoadStorageFromText(text);
    TTotals t;
    int count = root->GetChildCount("widget");
    for (int i = 0; i < count; ++i) ReadWidget(root->GetChild("widget", i), t);
    benchmark::DoNotOptimize(t);
  }
  // The count is reported in bytes of XML text, so the table shows a parse-and-read throughput
  // that can be compared across both sides.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PugixmlLoadAndRead(benchmark::State& state) {
  const std::string& text = Screen();
  for (auto _ : state) {
    pugi::xml_document doc;
    // The encoding is given explicitly, so pugixml does not detect it from the buffer.
    doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                    pugi::encoding_utf8);
    TTotals t;
    // document_element() is the <screen> root, so its widget children are the top-level trees.
    for (pugi::xml_node w : doc.document_element().children("widget")) ReadRawWidget(w, t);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Parsing alone, to see what the reading costs on each side.
void BM_StorageLoadOnly(benchmark::State& state) {
  const std::string& text = Screen();
  // The loaded tree is released at the end of each statement, so this times parsing plus teardown
  // with no reads.
  for (auto _ : state) benchmark::DoNotOptimize(LoadStorageFromText(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PugixmlParseOnly(benchmark::State& state) {
  const std::string& text = Screen();
  for (auto _ : state) {
    pugi::xml_document doc;
    // Keeping the parse result stops the load from being optimised away; `doc` is destroyed at the
    // end of each iteration.
    benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata_single,
                                             pugi::encoding_utf8));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// All four benchmarks report in milliseconds, so their times can be compared side by side.
BENCHMARK(BM_StorageLoadAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlLoadAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageLoadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main(), which parses the benchmark flags and runs every registered
// benchmark.
BENCHMARK_MAIN();
