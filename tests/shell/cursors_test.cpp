// The cursor's hotspot in the data files: the two keys go together.
#include "shell/cursors.h"

#include <gtest/gtest.h>

namespace lumessa::test {
namespace {

// Saving writes hotspotx and hotspoty together or not at all: (0, 0) writes neither, while (3, 0)
// and (0, -2) write both even though one coordinate is zero. Loading the saved node back restores
// the hotspot in every case, so a node without the keys loads as (0, 0).
TEST(CursorKeys, TheHotspotIsSavedWholeOrNotAtAll) {
  struct TCase {
    TPoint hotspot;
    bool written;
  };
  for (const TCase& c :
       {TCase{{0, 0}, false}, TCase{{3, 0}, true}, TCase{{0, -2}, true}, TCase{{7, 9}, true}}) {
    SCOPED_TRACE(testing::Message() << c.hotspot.x << "," << c.hotspot.y);
    Ref<TCursor> cursor = NewObject<TCursor>();
    cursor->SetHotspot(c.hotspot);
    Ref<IHierStorage> saved = LoadStorageFromText("<cursor/>");
    cursor->Save(saved);
    EXPECT_EQ(saved->ReadValueView("hotspotx", {}).has_value(), c.written) << saved->GetXml();
    EXPECT_EQ(saved->ReadValueView("hotspoty", {}).has_value(), c.written) << saved->GetXml();

    Ref<TCursor> again = NewObject<TCursor>();
    again->Load(saved);
    EXPECT_EQ(again->GetHotspot().x, c.hotspot.x);
    EXPECT_EQ(again->GetHotspot().y, c.hotspot.y);
  }
}

}  // namespace
}  // namespace lumessa::test
