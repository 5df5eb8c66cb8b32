// Glyph files as a damaged font holds them: any bytes are parsed as XML and loaded as a font's
// symbol table. Every symbol is then set the way a text line sets letters (pen moved by width and
// bearings, rows of the line height) and drawn from a small atlas onto a small screen. Besides
// crashes and undefined arithmetic it checks that every rectangle lies within the largest atlas.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/geometry.h"
#include "core/surface.h"
#include "persistence/xml_storage.h"
#include "resources/font_resource.h"

using namespace lumessa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ref<IHierStorage> root =
      LoadStorageFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;
  Ref<TFontResource> font = NewObject<TFontResource>();
  LoadObject(Ref<IInterface>(font.get()), root);

  const int side = TSurface::kMaxSide;
  const int lineHeight = font->GetLineHeight();
  if (lineHeight < 0 || lineHeight > side) __builtin_trap();

  Ref<TSurface> atlas = MakeSurface(64, 32, true);
  Ref<TSurface> screen = MakeSurface(96, 48, false);
  const TRect screenRect{0, 0, screen->GetWidth(), screen->GetHeight()};
  Ref<TSymbolCollection> symbols = font->Symbols();
  int penX = -40, penY = 0;
  for (int i = 0; i < symbols->Count(); ++i) {
    Ref<ISymbol> symbol = symbols->Get(TVariant(int64_t(i)));
    if (!symbol) continue;
    const TRect r = symbol->GetRect();
    if (r.left < 0 || r.top < 0 || r.right > side || r.bottom > side || r.Width() < 0 ||
        r.Height() < 0)
      __builtin_trap();
    if (symbol->GetLeftBearing() < -side || symbol->GetLeftBearing() > side ||
        symbol->GetRightBearing() < -side || symbol->GetRightBearing() > side)
      __builtin_trap();
    font->GetSymbol(symbol->GetName());
    // The letter's cell on the line, then the pen moves on (a new line when it runs off).
    const int x = penX + symbol->GetLeftBearing();
    const TRect cell = RectOfSize(x, penY, symbol->GetWidth(), lineHeight);
    screen->DrawSurface(atlas.get(), r, 0, 255, cell.Intersect(screenRect.Offset(-8, -8)));
    penX = x + symbol->GetWidth() + symbol->GetRightBearing();
    if (penX > screen->GetWidth()) {
      penX = -40;
      penY = RectOfSize(0, penY, 1, lineHeight).bottom;
    }
  }
  ClearStorageCache();  // "_outstorage" files the input named
  return 0;
}
