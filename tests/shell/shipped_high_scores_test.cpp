// The high scores the data set ships: the built application folder's "highscores.dat" must be
// what a new player's game reads, with every table filled and the main table's entries
// constant, so that they never stand in for a player's own entry.
#include <filesystem>

#include "player_files_fixture.h"
#include "shell/records.h"

namespace lumessa::test {
namespace {

// Each test starts from the fixture's player files plus the shipped "highscores.dat", copied into
// the engine's application folder, and reads it through a fresh THighScores; a failed load ends
// the test before any table is looked at.
class ShippedHighScoresTest : public PlayerFilesTest {
 protected:
  void SetUp() override {
    PlayerFilesTest::SetUp();
    // With the default copy options, std::filesystem::copy_file throws if the target already
    // exists, so the application folder must not hold a "highscores.dat" before this point.
    std::filesystem::copy_file(std::filesystem::path(LUMESSA_GAME_DIR) / "highscores.dat",
                               engine->app / "highscores.dat");
    scores = CreateHighScores();
    ASSERT_TRUE(scores);
    ASSERT_TRUE(scores->Load(engine.get(), false)) << "the shipped file does not decipher or parse";
  }
  Ref<IRecordTable> Table(std::string_view name) {
    return scores->GetTables()->Get(TVariant(name));
  }

  Ref<THighScores> scores;
};

TEST_F(ShippedHighScoresTest, EveryTableIsFullAndInRankOrder) {
  const Ref<IRecordTableCollection> tables = scores->GetTables();
  // The main table holds 10 entries and each of the other 12 holds 5.
  ASSERT_EQ(tables->Count(), 13);
  for (int t = 0; t < tables->Count(); ++t) {
    Ref<IRecordTable> table = tables->Get(t);
    SCOPED_TRACE(table->GetName());
    Ref<IRecordCollection> records = table->GetRecords();
    EXPECT_EQ(records->Count(), table->GetName() == "main" ? 10 : 5);
    for (int i = 0; i < records->Count(); ++i) {
      Ref<IParamCollection> p = records->Get(i)->GetParams();
      EXPECT_GT(records->Get(i)->GetScore(), 0);
      if (i > 0) {
        // The comparison is strict, so two neighbours with equal scores fail as well as a pair in
        // the wrong order.
        EXPECT_LT(records->Get(i)->GetScore(), records->Get(i - 1)->GetScore());
      }
      EXPECT_FALSE(p->GetValue("Player").ToString().empty());
      if (table->GetName() == "main") {
        // Only main entries carry "Const" and "Level"; the other tables carry "stars" in their
        // place.
        EXPECT_EQ(p->GetValue("Const").ToString(), "yes");
        EXPECT_FALSE(p->GetValue("Level").ToString().empty());
      } else {
        EXPECT_FALSE(p->GetValue("stars").ToString().empty());
      }
    }
  }
}

TEST_F(ShippedHighScoresTest, APlayerNamedLikeAShippedEntryGetsAnEntryOfHerOwn) {
  Ref<IRecordTable> main = Table("main");
  const std::string name = main->GetRecords()->Get(0)->GetParams()->GetValue("Player").ToString();
  const int64_t last = main->GetRecords()->Get(9)->GetScore();
  // One point above the tenth score, the old tenth drops out and the table keeps 10 entries. The
  // entry at index 9 marked "no" shows that the new entry was kept as its own and not matched to
  // the shipped entry with the same name.
  const std::string score = std::to_string(last + 1);
  EXPECT_TRUE(
      scores->Submit(Params({{"Player", name}, {"Score", score}, {"Const", "no"}}), "main"));
  EXPECT_EQ(main->GetRecords()->Count(), 10);
  EXPECT_EQ(main->GetNewRecordIndex(), 9);
  EXPECT_EQ(main->GetRecords()->Get(9)->GetParams()->GetValue("Const").ToString(), "no");
}

}  // namespace
}  // namespace lumessa::test
