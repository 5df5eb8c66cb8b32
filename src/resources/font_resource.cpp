/*
 * Reads and writes bitmap-font descriptions and answers glyph lookups. TSymbol loads one glyph,
 * renames it to the plain decimal form of its scancode, and cuts its rectangle and bearings to the
 * atlas limits. TSymbolCollection keys symbols by that name, so TFontResource::GetSymbol turns the
 * first code point of a text into decimal and looks that up. TFontSubstituteResource resolves its
 * font names through the owner when the owner is set. It then passes each call on to those fonts,
 * behind a busy flag that stops substitutes naming each other.
 */
#include "resources/font_resource.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/geometry.h"
#include "core/log.h"
#include "core/surface.h"
#include "core/text.h"
#include "persistence/text_encoding.h"

namespace lumessa {

namespace {

// The code point the text starts with (U+FFFD for a malformed start).
int FirstCodePoint(std::string_view text) {
  // Four bytes hold any single UTF-8 character, so only the first character is converted; a
  // character above U+FFFF then arrives as a surrogate pair.
  std::u16string units = Utf8ToUtf16(text.substr(0, 4));
  if (units.empty()) return 0;
  char32_t high = units[0];
  // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
  // (0x3D << 10) + 0x200 = 0x1F600.
  if (high >= 0xD800 && high < 0xDC00 && units.size() > 1) {
    char32_t low = units[1];
    if (low >= 0xDC00 && low < 0xE000)
      return int(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }
  return int(high);
}

// A glyph lies inside its atlas, and no atlas is larger than the largest surface: a position is
// cut to [0, kMaxSide], a size to what is left of the atlas from there (a negative size is 0).
constexpr int kAtlasSide = TSurface::kMaxSide;

int AtlasPosition(int position) {
  return std::clamp(position, 0, kAtlasSide);
}

int RightOf(int left, int size) {
  // left is already in [0, kAtlasSide], so the clamp's bounds are ordered; with left at kAtlasSide
  // - 10 and size 50 the right edge is kAtlasSide, and with size -4 it is left.
  return left + std::clamp(size, 0, kAtlasSide - left);
}

// Marks an object busy for the length of a call.
class TBusy {
 public:
  // The destructor clears the flag when the call returns or an exception leaves it, so the object
  // does not stay busy afterwards.
  explicit TBusy(bool& flag) : flag_(flag) { flag_ = true; }
  ~TBusy() { flag_ = false; }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSymbol

void TSymbol::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("symbol");
}

void TSymbol::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // Cleared first so that nothing from an earlier load survives, also when the scancode below
  // turns out unreadable.
  code_ = 0;
  rect_ = {};
  leftBearing_ = rightBearing_ = 0;
  // The name already read is the default, so a node without "scancode" keeps it.
  std::string scancode = ReadString(storage, "scancode", GetName());
  SetName(scancode);
  std::optional<int64_t> code = ParseInt(scancode);
  if (!code || *code < INT_MIN || *code > INT_MAX) {
    Log("symbol \"%s\": the scancode is no integer; its rectangle and bearings are not read",
        scancode.c_str());
    return;
  }
  code_ = int(*code);
  // Lookups use the plain decimal form, so "065" and "$41" still name the symbol of "A".
  SetName(FormatInt(code_));
  const int left = ReadInt(storage, "left", 0), top = ReadInt(storage, "top", 0);
  const int width = ReadInt(storage, "width", 0), height = ReadInt(storage, "height", 0);
  const int wleft = ReadInt(storage, "wleft", 0), wright = ReadInt(storage, "wright", 0);
  // The position is cut first and the size then to what is left: left -3 with width 10 gives x 0
  // and right 10.
  const int x = AtlasPosition(left), y = AtlasPosition(top);
  rect_ = {x, y, RightOf(x, width), RightOf(y, height)};
  // A bearing moves the next glyph by at most the width of an atlas.
  leftBearing_ = std::clamp(wleft, -kAtlasSide, kAtlasSide);
  rightBearing_ = std::clamp(wright, -kAtlasSide, kAtlasSide);
  // Compared with the rectangle as written, with negative sizes counted as 0 and so not reported;
  // in the example above, left -3 differs and is logged.
  if (rect_ != RectOfSize(left, top, std::max(width, 0), std::max(height, 0)) ||
      leftBearing_ != wleft || rightBearing_ != wright)
    Log("symbol \"%s\": its rectangle or bearings reach past the largest atlas (%d pixels a "
        "side) and are cut to it",
        GetName().c_str(), kAtlasSide);
}

void TSymbol::SaveProperties(const Ref<IHierStorage>& storage) {
  // The code is written rather than the name, and width and height come from rect_, so loading
  // this output rebuilds the same symbol.
  WriteInt(storage, "scancode", true, code_);
  WriteInt(storage, "left", true, rect_.left);
  WriteInt(storage, "top", true, rect_.top);
  WriteInt(storage, "width", true, rect_.Width());
  WriteInt(storage, "height", true, rect_.Height());
  WriteInt(storage, "wleft", true, leftBearing_);
  WriteInt(storage, "wright", true, rightBearing_);
}

// ---------------------------------------------------------------------------------------------
// TSymbolCollection

void TSymbolCollection::Initialize() {
  TStaticCreationPersistItemCollection::Initialize();
  SetNodeName("symbols");
  SetItemNodeName("symbol");
  SetItemClass(TObjectClass::Of<TSymbol>());
}

bool TSymbolCollection::Add(const Ref<ISymbol>& symbol) {
  if (!symbol) return false;
  return items_.Add(Ref<IInterface>(symbol), false, -1, symbol->GetName()) != nullptr;
}

int TSymbolCollection::MaxHeight() const {
  int height = 0;
  for (const auto& entry : items_)
    if (Ref<ISymbol> symbol = Query<ISymbol>(entry.item))
      height = std::max(height, symbol->GetHeight());
  return height;
}

void TSymbolCollection::AddItem(const Ref<IInterface>& item) {
  Ref<ISymbol> symbol = Query<ISymbol>(item);
  if (symbol && !Add(symbol))
    Log("symbol \"%s\" is listed twice; the second is skipped", symbol->GetName().c_str());
}

// ---------------------------------------------------------------------------------------------
// TFontResource

void TFontResource::Initialize() {
  TImageResource::Initialize();
  symbols_ = NewObject<TSymbolCollection>();
}

Ref<ISymbol> TFontResource::GetSymbol(std::string_view text) {
  if (text.empty()) return {};
  // Example: "A" is code point 65 and is looked up under the key "65".
  return symbols_->Get(TVariant(FormatInt(FirstCodePoint(text))));
}

void TFontResource::LoadProperties(const Ref<IHierStorage>& storage) {
  TImageResource::LoadProperties(storage);
  symbols_->Reset();
  LoadObjectFromChild(Ref<IInterface>(symbols_), storage, "symbols", 0);
  // Set only here, so symbols added later through Symbols() leave it unchanged until the next
  // load.
  lineHeight_ = symbols_->MaxHeight();
}

void TFontResource::SaveProperties(const Ref<IHierStorage>& storage) {
  TImageResource::SaveProperties(storage);
  SaveObjectToChild(Ref<IInterface>(symbols_), storage, "symbols");
}

// ---------------------------------------------------------------------------------------------
// TFontSubstituteResource

void TFontSubstituteResource::SetOwner(IResourceOwner* owner) {
  TResource::SetOwner(owner);
  // Cleared on every owner change, so a null owner leaves no fonts and no Current.
  fonts_.clear();
  current_.reset();
  if (!owner) return;
  for (const std::string& item : SplitParamList(fontNames_, ',')) {
    std::string name(Trim(item));
    if (name.empty()) continue;
    Ref<IFontResource> font = Query<IFontResource>(owner->FindResource(name));
    if (!font) {
      Log("%s: \"%s\" is no font; skipped", Describe().c_str(), name.c_str());
    } else if (font.get() == static_cast<IFontResource*>(this)) {
      Log("%s lists itself; skipped", Describe().c_str());
    } else {
      fonts_.push_back(std::move(font));
    }
  }
}

void TFontSubstituteResource::ReleaseResource() {
  fonts_.clear();
  current_.reset();
  TResource::ReleaseResource();
}

int TFontSubstituteResource::GetWidth() {
  // Current is empty until GetSymbol has asked a font; a call that comes back here through one of
  // the fonts answers 0.
  if (busy_ || !current_) return 0;
  TBusy busy(busy_);
  return current_->GetWidth();
}

int TFontSubstituteResource::GetHeight() {
  if (busy_ || !current_) return 0;
  TBusy busy(busy_);
  return current_->GetHeight();
}

Ref<ISurface> TFontSubstituteResource::GetSurface() {
  if (busy_ || !current_) return {};
  TBusy busy(busy_);
  return current_->GetSurface();
}

int TFontSubstituteResource::GetLineHeight() {
  if (busy_) return 0;
  TBusy busy(busy_);
  int height = 0;
  // A font that leads back to this substitute answers 0 through the busy guard, so it does not
  // raise the maximum.
  for (const Ref<IFontResource>& font : fonts_) height = std::max(height, font->GetLineHeight());
  return height;
}

Ref<ISymbol> TFontSubstituteResource::GetSymbol(std::string_view text) {
  if (busy_) return {};
  TBusy busy(busy_);
  for (const Ref<IFontResource>& font : fonts_) {
    // Set before asking, so after a hit Current is the font whose atlas holds the glyph, and after
    // a miss it is the last font listed.
    current_ = font;
    if (Ref<ISymbol> symbol = font->GetSymbol(text)) return symbol;
  }
  return {};
}

const TPropertyTable& TFontSubstituteResource::Properties() const {
  using P = TPropertyDef<TFontSubstituteResource>;
  static const TPropertyTable table(TResource::Properties(),
                                    {
                                        P::String<&TFontSubstituteResource::fontNames_>("fonts"),
                                    });
  return table;
}

}  // namespace lumessa
