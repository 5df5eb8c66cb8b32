// The service mini-games: the hearts grid's result by the player's choices, and where the
// volume game's hand stops; both tell the board and the screen when they end.
#include "salon/mini_games.h"

#include <gtest/gtest.h>

#include <string>

#include "simulation_fixture.h"

namespace lumessa::test {
namespace {

// A 3 x 3 grid in its panel "default", with a heart factory per cell.
std::string HeartsGame(int badHearts) {
  // Cells are named "0" to "8" in row-major order, so row r, column c is the button named r*3+c,
  // which is the name Cell builds; each cell also gets its own factory "heart0" to "heart8".
  std::string cells, factories;
  for (int i = 0; i < 9; ++i) {
    cells += "<widget type=\"LumessaButtonControl\" name=\"" + std::to_string(i) +
             "\" visible=\"yes\" width=\"10\" height=\"10\"/>";
    factories += "<widgetfactory name=\"heart" + std::to_string(i) +
                 "\"><widgetstring><widget type=\"rect_widget\" name=\"%name%\"/></widgetstring>"
                 "</widgetfactory>";
  }
  // Only bad_hearts_count varies between tests: the default 3 gives each row a marked cell, while
  // 2 leaves every row without one, as the second test shows.
  return "<widget type=\"ControlMiniGame2\" name=\"minigame_control\" rows=\"3\" cols=\"3\" "
         "bad_hearts_count=\"" +
         std::to_string(badHearts) +
         "\"><widgets><widget type=\"group_widget\" name=\"default\"><widgetfactories>" +
         factories + "</widgetfactories><widgets>" + cells +
         "<widget type=\"LumessaButtonControl\" name=\"button_ok\"/></widgets></widget>"
         "</widgets></widget>";
}

// The hand's "angle" property is what the last test sets before ending the volume game.
std::string VolumeGame() {
  return R"(<widget type="ControlMiniGameVolume" name="minigame_control_volume"><widgets>
    <widget type="rotate_widget" name="hand"/>
    <widget type="group_widget" name="circles"><widgets>
      <widget type="rect_widget" name="circle_0" width="100" height="100"/>
      <widget type="rect_widget" name="circle_uncle" width="100" height="100"/>
    </widgets></widget></widgets></widget>)";
}

// The mini-game parameters are inserted just before the duration1 parameter, since a replace of
// length 0 is an insertion; if that parameter is absent, find returns npos and replace throws
// std::out_of_range.
std::string MiniGameServices(const char* type) {
  std::string services = TwoServices();
  services.replace(services.find(Param("duration1", "1000")), 0,
                   Param("mini_game", "true") + Param("mini_game_type", type));
  return services;
}

class MiniGames : public SimulationFixture {
 protected:
  // The level with the mini-games beside the board; a client at the hair station, served.
  void StartGame(const char* type, int badHearts = 3) {
    // Both games are placed beside the board before Start; the type passed ("" or "volume")
    // decides which one the board opens, as the tests show.
    extraWidgets_ = HeartsGame(badHearts) + VolumeGame();
    Start(SalonGame(LadyType(), MiniGameServices(type)), LevelFile(Appearance(0, 0, 0)));
    Frames(1);
    client_ = Query<TClient>(board_->CreateWidget("client_lady", nullptr));
    client_->Setup(board_->GetClientTypes()->GetClientType(TVariant("lady")), board_.get());
    client_->GetWishes()->SetValue("haircut", TVariant(int64_t(0)));
    Station("hair1")->AddClient(client_, false);
    Station("hair1")->SetWorker(board_->GetMainWorker());
    Frames(1, 10, false);  // the board opens the game
    // An ASSERT inside a helper returns only from StartGame, so a test whose setup failed carries
    // on; the later checks then fail instead.
    ASSERT_EQ(board_->GetInteractionMode(), kModeMiniGame);
  }
  Ref<TLumessaControlMiniGame2> Hearts() {
    return FindWidget<TLumessaControlMiniGame2>(screen_->root, "minigame_control");
  }
  void Click(const std::string& name) {
    // Buttons are looked up in the grid panel by name; the failure message prints the missing
    // name, and on failure only Click returns.
    Ref<IWidget> button = Hearts()->GetGridPanel()->GetChild(TVariant(name));
    ASSERT_TRUE(button) << name;
    Hearts()->HandleEvent(button, 1, TVariant());
  }
  // The cell of the row that hides the heart, or one that does not.
  std::string Cell(int row, bool right) {
    // Cell returns the first column of the row whose mark equals right, e.g. a hidden heart at row
    // 1, column 2 gives "5". It returns an empty string when no column matches.
    for (int column = 0; column < 3; ++column)
      if (Hearts()->IsMarked(row, column) == right) return std::to_string(row * 3 + column);
    return {};
  }
  Ref<TClient> client_;
};

// Each case is one game: result is the value the score counter reports minus one, and only a
// result of 2 counts as a win.
TEST_F(MiniGames, TheHeartsGameCountsWhatIsLeftEnabled) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> choices;  // row, right
    bool pressOk;
    int result;
  } const cases[] = {
      {"three right choices end it", {{0, true}, {1, true}, {2, true}}, false, 2},
      {"all wrong", {{0, false}, {1, false}, {2, false}}, true, -1},
      {"rows not chosen count as found", {{0, true}}, true, 2},
      {"one wrong, the rest untouched", {{1, false}}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case after the first rebuilds the fixture, so every counter starts from zero; on the
    // first pass board_ is still empty and the SetUp run by gtest is used.
    if (board_) TearDown(), SetUp();
    StartGame("");
    ASSERT_TRUE(Hearts()->GetVisible());
    for (const auto& [row, right] : c.choices) Click(Cell(row, right));
    if (c.pressOk) Click("button_ok");
    EXPECT_FALSE(Hearts()->GetVisible());
    EXPECT_EQ(board_->GetInteractionMode(), kModeFree);
    EXPECT_EQ(board_->GetCounter(kCounterMiniGamesPlayed), 1);
    // The score counter holds result + 1: all wrong (-1) gives 0, and three right choices (2) give
    // 3.
    EXPECT_EQ(board_->GetCounter(kCounterMiniGameScore), c.result + 1);
    EXPECT_EQ(board_->GetCounter(kCounterMiniGamesWon), c.result == 2 ? 1 : 0);
    EXPECT_EQ(screen_->Codes().back(), kEventMiniGameEnded) << "the screen hears the end last";
  }
}

TEST_F(MiniGames, WithoutAHeartPerRowNothingIsHiddenAndTheGameIsLost) {
  StartGame("", 2);
  // With 2 bad hearts no row has a marked cell, so Cell(row, true) finds nothing in any row.
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(Cell(row, true).empty());
  Click("button_ok");
  EXPECT_EQ(board_->GetCounter(kCounterMiniGameScore), 0) << "result -1";
}

// The table pins the band edges: mode 0 gives 0 up to 120, -1 from 121 to 239, 1 from 240 to 360,
// and 0 again at 361. The other modes move the edge, e.g. mode 1 turns at 180 and mode 3 at 120.
TEST_F(MiniGames, TheVolumeGameReadsWhereTheHandStops) {
  struct Case {
    int mode, degrees, result;
  } const cases[] = {
      {0, 0, 0},   {0, 1, 0},   {0, 120, 0},  {0, 121, -1}, {0, 239, -1},
      {0, 240, 1}, {0, 360, 1}, {0, 361, 0},  {1, 179, -1}, {1, 180, 1},
      {2, 60, 0},  {2, 61, -1}, {3, 119, -1}, {3, 120, 1},  {9, 120, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TLumessaControlMiniGameVolume::ResultFor(c.mode, c.degrees), c.result)
        << "mode " << c.mode << ", " << c.degrees << " degrees";

  StartGame("volume");
  Ref<TLumessaControlMiniGameVolume> volume =
      FindWidget<TLumessaControlMiniGameVolume>(screen_->root, "minigame_control_volume");
  ASSERT_TRUE(volume && volume->GetVisible());
  EXPECT_EQ(volume->GetMode(), 0);
  // At -250 degrees the size, 250, falls in mode 0's 240 to 360 band, so the result is 1 and the
  // score counter is 1 + 1 = 2.
  volume->FindWidget("hand")->SetProperty("angle", TVariant(-250.0));
  // Message 1 ends the game: it hides the control, records the result and returns the board to
  // free mode.
  volume->HandleMessage(1, TVariant());
  EXPECT_EQ(volume->GetResult(), 1) << "the angle's size counts";
  EXPECT_FALSE(volume->GetVisible());
  EXPECT_EQ(board_->GetCounter(kCounterMiniGameScore), 2);
  EXPECT_EQ(board_->GetInteractionMode(), kModeFree);
}

}  // namespace
}  // namespace lumessa::test
