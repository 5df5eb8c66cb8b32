// The game and its player files: loaded at start, the profiles saved at shut-down, and the
// high-score screen's submission of the current profile and its clear query.
#include "shell/high_scores_screen.h"

#include "archives/program_keys.h"
#include "player_files_fixture.h"
#include "shell/record_grid.h"

namespace lumessa::test {
namespace {

constexpr std::string_view kGame = R"(<game type="Game">
  <gamescreens>
    <gamescreen type="test_recording_screen" name="A"><window/></gamescreen>
    <gamescreen type="LumessaGameScreenHighScores" name="GS_HighScores"><window><widgets>
      <widget type="HighScoresGridControl" name="high_scores_grid" visible="yes" height="100">
        <columns><column name="Player" widgetname="player"/></columns>
      </widget>
    </widgets></window></gamescreen>
    <gamescreen type="test_recording_screen" name="GS_NewRecord"><window/></gamescreen>
  </gamescreens>
</game>)";

// The shipped table: two constant entries.
constexpr std::string_view kDefaults = R"(<highscores><recordtables>
  <recordtable name="main"><records>
    <record><params><param name="Score">5000</param><param name="Player">Ann</param>
      <param name="Const">yes</param></params></record>
    <record><params><param name="Score">1000</param><param name="Player">Bob</param>
      <param name="Const">yes</param></params></record>
  </records></recordtable></recordtables></highscores>)";

class TLevelNames : public TAbstractObject, public virtual ILevelDisplayNames {
 public:
  std::string GetDisplayName(int level) const override {
    return level == 7 ? "2-3" : std::string();
  }
};

class HighScoresScreenTest : public PlayerFilesTest {
 protected:
  void SetUp() override {
    PlayerFilesTest::SetUp();
    // The shipped table is written enciphered under the high-score key into the application folder
    // before the game loads, so every test starts from the two constant entries, 5000 and 1000, in
    // table "main".
    WriteEnciphered(engine->app / "highscores.dat", kDefaults, kHighScoresFileKey);
    game = LoadGame(kGame);
    ASSERT_TRUE(game);
  }
  void TearDown() override {
    // SetUp's ASSERT can leave game null. Detach is also the shut-down step that saves the
    // profiles, as the last test checks.
    if (game) game->Detach();
    PlayerFilesTest::TearDown();
  }
  // Attaches the game with a current profile of these earnings and level.
  void StartWith(std::string_view earnings, std::string_view level) {
    // The profiles are saved to users.dat before AttachEngine because attaching is where the game
    // reads that file. This local collection is not the game's own part; only its saved file
    // reaches the game.
    Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
    Ref<IUserProfile> ann = profiles->GetOrCreate("Cat");
    ann->GetParams()->SetValue("earnings", earnings);
    ann->GetParams()->SetValue("Level", level);
    profiles->SetCurrentByName("Cat");
    ASSERT_TRUE(profiles->Save(engine.get()));
    game->AttachEngine(engine.get());
  }
  // The high-score screen is looked up by its registered name "GS_HighScores" and queried for its
  // concrete type, so the tests can reach its grid and its OnChildClosed handler.
  Ref<TLumessaGameScreenHighScores> Screen() {
    return Query<TLumessaGameScreenHighScores>(game->GetScreens()->Get(TVariant("GS_HighScores")));
  }
  // Screen names from index 0 upward; "A" comes first in the expectations, so index 0 is the
  // bottom of the stack.
  std::vector<std::string> Stack() {
    std::vector<std::string> names;
    for (int i = 0; i < game->OpenScreens()->Count(); ++i)
      names.push_back(game->OpenScreens()->Get(i)->GetName());
    return names;
  }
  // Showing the high-score screen with ShowNewRecord=yes is the request that submits the current
  // profile's earnings to the table.
  bool ShowNewRecord() {
    return game->ShowScreen("GS_HighScores", Params({{"ShowNewRecord", "yes"}}));
  }
  Ref<IRecordTable> Main() {
    return GamePart<IHighScores>(game, kHighScoresPart)->GetTables()->Get(TVariant("main"));
  }
  // "player:score:level" per entry of the saved file's main table.
  std::vector<std::string> Saved() {
    Ref<THighScores> saved = CreateHighScores();
    if (!saved->Load(engine.get(), false)) return {"(not saved)"};
    std::vector<std::string> out;
    Ref<IRecordCollection> records = saved->Table("main")->GetRecords();
    for (int i = 0; i < records->Count(); ++i) {
      Ref<IParamCollection> p = records->Get(i)->GetParams();
      out.push_back(p->GetValue("Player").ToString() + ":" + p->GetValue("Score").ToString() + ":" +
                    p->GetValue("Level").ToString());
    }
    return out;
  }

  Ref<TGame> game;
};

TEST_F(HighScoresScreenTest, ANewRankIsSavedShownAndAnnounced) {
  // Level 7 is the one level this part names ("2-3"), so the saved entry's Level shows whether the
  // part was consulted.
  game->SetPart(kLevelDisplayNamesPart, MakeRef<TLevelNames>());
  // Earnings 3000 fall between the constant 5000 and 1000. The entry therefore ranks second,
  // zero-based index 1, and is saved between Ann and Bob.
  StartWith("3000", "7");
  ASSERT_TRUE(game->ShowScreen("A", {}));
  ASSERT_TRUE(ShowNewRecord());
  EXPECT_EQ(Stack(), (std::vector<std::string>{"A", "GS_HighScores", "GS_NewRecord"}));
  EXPECT_EQ(Saved(), (std::vector<std::string>{"Ann:5000:", "Cat:3000:2-3", "Bob:1000:"}));
  EXPECT_EQ(Main()->GetNewRecordIndex(), 1);
  Ref<THighScoresGridControl> grid = Query<THighScoresGridControl>(Screen()->Grid());
  ASSERT_TRUE(grid);
  // The grid must display the very table object that holds the new entry, not a copy.
  EXPECT_EQ(grid->GetRecordTable(), Main());
}

TEST_F(HighScoresScreenTest, WithoutANewRankTheScreenClosesItself) {
  // The first submission inserts Cat at index 1. Both screens are then closed, so the stack is
  // back to "A" before the second submission.
  StartWith("3000", "9");
  ASSERT_TRUE(game->ShowScreen("A", {}));
  ASSERT_TRUE(ShowNewRecord());
  ASSERT_TRUE(game->CloseScreen(game->GetScreens()->Get(TVariant("GS_NewRecord")), {}));
  ASSERT_TRUE(game->CloseScreen(game->GetScreens()->Get(TVariant("GS_HighScores")), {}));

  // More earnings, the same rank: the entry is updated and saved, the screen goes.
  GamePart<IUserProfileCollection>(game, kProfilesPart)
      ->GetCurrent()
      ->GetParams()
      ->SetValue("earnings", "4000");
  // At 4000 Cat still ranks between 5000 and 1000. The existing entry is updated in place, so the
  // count stays 3, GS_NewRecord is not pushed, and the high-score screen closes itself.
  ASSERT_TRUE(ShowNewRecord());
  EXPECT_EQ(Stack(), std::vector<std::string>{"A"});
  EXPECT_EQ(Saved(), (std::vector<std::string>{"Ann:5000:", "Cat:4000:10-5", "Bob:1000:"}));

  // Nothing to enter (no earnings): nothing is added.
  GamePart<IUserProfileCollection>(game, kProfilesPart)
      ->GetCurrent()
      ->GetParams()
      ->Delete(TVariant("earnings"));
  // Without an earnings parameter there is nothing to submit. The screen still closes, and the
  // table keeps its three entries.
  ASSERT_TRUE(ShowNewRecord());
  EXPECT_EQ(Stack(), std::vector<std::string>{"A"});
  EXPECT_EQ(Main()->GetRecords()->Count(), 3);
}

TEST_F(HighScoresScreenTest, TheClearQueryPutsTheShippedTableBack) {
  StartWith("3000", "1");
  ASSERT_TRUE(ShowNewRecord());
  ASSERT_EQ(Main()->GetRecords()->Count(), 3);
  Ref<TLumessaGameScreenHighScores> screen = Screen();

  // This stands in for the clear-confirmation screen closing. Any button other than "button_yes"
  // leaves the table as it was.
  screen->OnChildClosed("GS_ClearHighScores", Params({{"Button", "button_no"}}));
  EXPECT_EQ(Main()->GetRecords()->Count(), 3);
  // Confirming restores the two shipped entries and drops the added one. The new-record index is
  // reset to -1, and the result is saved.
  screen->OnChildClosed("GS_ClearHighScores", Params({{"Button", "button_yes"}}));
  EXPECT_EQ(Main()->GetRecords()->Count(), 2);
  EXPECT_EQ(Main()->GetNewRecordIndex(), -1);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"Ann:5000:", "Bob:1000:"}));
  // Main() is fetched again after the clear, so the grid must be re-pointed at whatever table
  // object now holds the entries.
  EXPECT_EQ(Query<THighScoresGridControl>(screen->Grid())->GetRecordTable(), Main());
}

TEST_F(HighScoresScreenTest, TheProfilesAreSavedAtShutDownButADamagedFileIsLeftAlone) {
  // Attaching without StartWith means there is no users.dat. The high-score table still comes from
  // the shipped file alone, giving two records.
  game->AttachEngine(engine.get());
  EXPECT_EQ(GamePart<IHighScores>(game, kHighScoresPart)
                ->GetTables()
                ->Get(TVariant("main"))
                ->GetRecords()
                ->Count(),
            2);
  // Dee is added to the game's own collection and never saved explicitly; only Detach's shut-down
  // save can put her in users.dat.
  GamePart<IUserProfileCollection>(game, kProfilesPart)->GetOrCreate("Dee");
  game->Detach();
  // After Detach the game no longer holds a profiles part.
  EXPECT_FALSE(GamePart<IUserProfileCollection>(game, kProfilesPart));
  Ref<TUserProfileCollection> saved = NewObject<TUserProfileCollection>();
  ASSERT_TRUE(saved->Load(engine.get()));
  EXPECT_TRUE(saved->GetByKey("Dee"));

  // With users.dat unreadable, attaching yields an empty collection. Detach's shut-down save must
  // then leave the damaged bytes untouched rather than overwrite them with nothing.
  WriteFile(engine->user / "users.dat", "damaged");
  game = LoadGame(kGame);
  game->AttachEngine(engine.get());
  EXPECT_EQ(GamePart<IUserProfileCollection>(game, kProfilesPart)->Count(), 0);
  game->Detach();
  EXPECT_EQ(ReadFile(engine->user / "users.dat"), "damaged");
}

}  // namespace
}  // namespace lumessa::test
