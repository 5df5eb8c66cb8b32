// The high-score grid: rows in table order, one stamp per column, the newest entry in its own
// colour, empty fields skipped, the stamps left as they were.
#include "shell/record_grid.h"

#include "persistence/languages.h"
#include "player_files_fixture.h"
#include "widget_test_util.h"

namespace lumessa::test {
namespace {

using V = std::vector<std::string>;

// Matches the grid's color attribute; Draw shows pixels of this colour as 'b'.
constexpr uint32_t kPlain = 0xFF0000FF;
// Matches the grid's selectedcolor, used for the newest entry's row; Draw shows pixels of this
// colour as 'r'.
constexpr uint32_t kNewest = 0xFFFF0000;

// Rows 3 pixels apart; the score stamp at x 0, the player stamp at x 5. Glyphs are 2x2 blocks.
constexpr std::string_view kGrid = R"(
  <widget type="HighScoresGridControl" name="grid" visible="yes" width="10" height="20"
          rowheight="3" color="$FF0000FF" selectedcolor="$FFFF0000">
    <columns>
      <column name="Score" widgetname="score"/>
      <column name="Player" widgetname="player"/>
      <column name="Level" widgetname="missing_stamp"/>
    </columns>
    <widgets>
      <widget type="text_widget" name="score" resourcename="font" drawmode="fillcolor"
              width="4" height="2"/>
      <widget type="text_widget" name="player" resourcename="font" drawmode="fillcolor"
              anchor_left="5" width="4" height="2" text="stamp"/>
    </widgets>
  </widget>)";

// Gives each test a grid attached from kGrid and an empty table of up to five records with the
// fields Score, Player and Level, not yet handed to the grid.
class RecordGridTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    EnsureShellClasses();
    Ref<TFakeFont> font = MakeRef<TFakeFont>(2);
    // With the next lines this covers every character drawn: the digits, the names, the letters of
    // the stamp text "stamp", and '%' for the macro test. In the pictures each glyph is one column
    // two rows high, so "31" draws as "bb".
    for (char c : std::string("0123456789ABCDst")) font->AddGlyph(c, 1, 2);
    font->AddGlyph('a', 1, 2);
    font->AddGlyph('m', 1, 2);
    font->AddGlyph('p', 1, 2);
    font->AddGlyph('%', 1, 2);
    screen->engine->AddResource("font", font);
    grid = Attach<THighScoresGridControl>(kGrid);
    ASSERT_TRUE(grid);
    // Five places are enough for the three records the first test adds.
    table = Query<TRecordTable>(CreateObject(
        TObjectClass::Of<TRecordTable>(),
        "name=main\\max_records=5\\record_structure={param=Score\\param=Player\\param=Level}"));
  }
  V Draw() {
    // Ten columns match the grid's width, and nine rows hold three grid rows of height 3.
    Ref<TSurface> s = MakeSurface(10, 9, true);
    grid->Draw(s.get(), 0, 0);
    // Each string is one pixel row, with 'b' and 'r' for the grid's two colours.
    return Picture(*s, {{kPlain, 'b'}, {kNewest, 'r'}});
  }

  Ref<THighScoresGridControl> grid;
  Ref<TRecordTable> table;
};

TEST_F(RecordGridTest, RowsFollowTheTableAndTheNewestEntryStandsOut) {
  EXPECT_EQ(grid->GetRowHeight(), 3);
  EXPECT_EQ(grid->GetColumns().size(), 3u);
  table->AddRecord(Params({{"Score", "31"}, {"Player", "AB"}}));
  table->AddRecord(Params({{"Score", "9"}, {"Player", ""}}));  // no player: that field is skipped
  table->AddRecord(Params({{"Score", "12"}, {"Player", "C"}}));
  // The scores 31, 9 and 12 sort as 31, 12, 9, so the last one added, 12, sits at index 1.
  ASSERT_EQ(table->GetNewRecordIndex(), 1);
  grid->SetProperty("recordtable", TVariant(Ref<IRecordTable>(table)));
  EXPECT_EQ(grid->GetProperty("recordtable").ToInterface<IRecordTable>(), table);

  // Row 0 at y 0 shows "31" and "AB" at x 5. Row 1 at y 3 shows "12" and "C" in the newest colour.
  // Row 2 at y 6 shows only "9". The Level column names a stamp the grid lacks and draws nothing.
  EXPECT_EQ(Draw(), (V{"bb...bb...",  //
                       "bb...bb...",  //
                       "..........",  //
                       "rr...r....",  //
                       "rr...r....",  //
                       "..........",  //
                       "b.........",  //
                       "b.........",  //
                       ".........."}));

  // The stamps keep their own text and colour.
  Ref<IWidget> player = grid->GetChild(TVariant("player"));
  EXPECT_EQ(player->GetProperty("text_utf8").ToString(), "stamp");
  // The grid paints the rows in its own two colours, yet the stamp's fill colour still reads 0
  // afterwards.
  EXPECT_EQ(player->GetProperty("fillcolor").ToInt(), 0);

  table->ForgetNewRecord();
  // With no newest entry left, row 1 ("12", "C") is drawn in the plain colour.
  EXPECT_EQ(Draw()[3], "bb...b....");
}

TEST_F(RecordGridTest, WithoutATableOnlyTheChildrenAreDrawn) {
  EXPECT_EQ(Draw(), V(9, ".........."));
  // Clearing the flag first shows that setting the table, not the earlier draw, marks the grid
  // changed.
  grid->SetChanged(false);
  grid->SetProperty("recordtable", TVariant(Ref<IRecordTable>(table)));
  EXPECT_TRUE(grid->GetChanged()) << "a new table redraws the grid";
  EXPECT_EQ(Draw(), V(9, ".........."));  // an empty table draws no row
}

// A player's name is shown as typed, even where it looks like a macro.
TEST_F(RecordGridTest, NamesAreNotExpandedAsMacros) {
  // If the name were expanded, the player column would draw four glyphs instead of three.
  SetMacro("p", "AAAA");
  table->AddRecord(Params({{"Score", "1"}, {"Player", "%p%"}}));
  grid->SetProperty("recordtable", TVariant(Ref<IRecordTable>(table)));
  // "1" and the three glyphs of "%p%" are both in the newest colour, since the only entry is the
  // newest.
  EXPECT_EQ(Draw()[0], "r....rrr..");
  // Drops the macro so that later tests do not see it.
  ResetLanguages();
}

TEST_F(RecordGridTest, KeysSurviveSaving) {
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
  // The saved XML must carry the grid's own attributes and its columns.
  grid->Save(saved);
  const std::string xml = saved->GetXml();
  for (std::string_view key : {"rowheight=\"3\"", "color=\"$FF0000FF\"", "widgetname=\"player\""})
    EXPECT_NE(xml.find(key), std::string::npos) << key;
  // Loading the saved text back must rebuild the same row height and all three columns, including
  // the one whose stamp is missing.
  Ref<THighScoresGridControl> again = LoadAs<THighScoresGridControl>(xml);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetRowHeight(), 3);
  EXPECT_EQ(again->GetColumns().size(), 3u);
  ReleaseWidget(again);
}

TEST_F(RecordGridTest, TheRowHeightDefaultsToATenthOfTheHeight) {
  Ref<THighScoresGridControl> plain =
      LoadAs<THighScoresGridControl>(R"(<widget type="HighScoresGridControl" height="250"/>)");
  ASSERT_TRUE(plain);
  // No rowheight is given, so it comes from the height: 250 / 10 = 25.
  EXPECT_EQ(plain->GetRowHeight(), 25);
  ReleaseWidget(plain);
}

}  // namespace
}  // namespace lumessa::test
