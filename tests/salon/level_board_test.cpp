// The level's board: the end of the day, payments and the skills that change them, mini-games,
// hints, and the player's drag and drop.
#include "salon/level_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation_fixture.h"

namespace lumessa::test {
namespace {

// Builds a level file from the given appearance. It inserts the settings just before the first
// closing properties tag, so they come after every parameter that LevelFile already wrote.
std::string Level(const std::string& settings, const std::string& appearance) {
  std::string level = LevelFile(appearance);
  // Last in the list: a later parameter of a name wins.
  level.replace(level.find("</properties>"), 0, settings);
  return level;
}

// Four hints. The first has no properties, the second is limited to level 2 and up, and the last
// two are marked show_always "no". The hints test relies on these last two showing only while this
// player has not seen them.
std::string Hints() {
  return "<hints><hint name=\"hint_wait\"/><hint name=\"hint_vip\"><properties>" +
         Param("level_min", "2") + "</properties></hint><hint name=\"hint_angel\"><properties>" +
         Param("show_always", "no") + "</properties></hint><hint name=\"hint_experience\">" +
         "<properties>" + Param("show_always", "no") + "</properties></hint></hints>";
}

class LevelBoard : public SimulationFixture {
 protected:
  // Splices the hints in just before the game's closing gamescreen tag, then starts the level. The
  // services default to the two from TwoServices, and a test may pass its own instead.
  void StartLevel(const std::string& settings, const std::string& appearance,
                  const std::string& services = TwoServices()) {
    std::string game = SalonGame(LadyType(), services);
    game.replace(game.find("</gamescreen>"), 0, Hints());
    Start(game, Level(settings, appearance));
  }
  // Counts how many events with this code the screen has received so far.
  int Count(int code) const {
    int n = 0;
    for (int c : screen_->Codes()) n += c == code;
    return n;
  }
  // Searches from the newest event backwards and returns the latest one with this code, or null
  // when none arrived.
  const TEventScreen::TEvent* Last(int code) const {
    for (auto it = screen_->events.rbegin(); it != screen_->events.rend(); ++it)
      if (it->code == code) return &*it;
    return nullptr;
  }
};

TEST_F(LevelBoard, TheDayOpensClosesAndEndsCompletedOrFailedByTheGoal) {
  struct Case {
    const char* goal;
    int code;
  } const cases[] = {{"0", kEventLevelCompleted}, {"1000000", kEventLevelFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goal);
    if (board_) TearDown(), SetUp();
    // All appearance intervals are zero, so no client ever comes and nothing keeps the day open
    // past its time.
    StartLevel(Param("goal_money", c.goal) + Param("time", "2"), Appearance(0, 0, 0));
    EXPECT_EQ(board_->GetBoardState(), kBoardOpening);
    EXPECT_EQ(screen_->Codes().front(), kEventLevelInfo) << "the day starts with its info";
    Frames(1);
    EXPECT_EQ(board_->GetBoardState(), kBoardOpen) << "no opening scenario: open at once";
    Frames(199);
    EXPECT_EQ(board_->GetBoardState(), kBoardOpen);
    // The end of the day is raised within these few frames. The hundred frames after it check that
    // the event is not raised again.
    Frames(3);
    EXPECT_EQ(Count(c.code), 1);
    Frames(100);
    EXPECT_EQ(Count(c.code), 1) << "raised once";
  }
  // The failing case ran last. Its event carries the goal it missed and the money earned, which
  // here is none.
  const TEventScreen::TEvent* failed = Last(kEventLevelFailed);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->params->GetValue("goal_money").ToInt(-1), 1000000);
  EXPECT_EQ(failed->params->GetValue("level_money").ToInt(-1), 0);
}

TEST_F(LevelBoard, AWaitingClientHoldsTheEndOfTheDayAndOneWhoLeftDoesNot) {
  StartLevel(Param("goal_money", "0") + Param("time", "1"), Appearance(100000, 0, 0));
  Frames(150, 10, false);  // one client came in at the opening and waits
  ASSERT_EQ(board_->Clients().Count(), 1);
  EXPECT_EQ(board_->GetBoardState(), kBoardClosed) << "closed, but she is still waiting";
  EXPECT_EQ(Count(kEventLevelCompleted), 0);
  // Taking away all her hearts makes her leave. With no one left waiting, the closed day completes
  // within two frames.
  board_->Clients().Get(0)->ChangeHearts(-kMaxHearts);  // she leaves
  Frames(2, 10, false);
  EXPECT_EQ(Count(kEventLevelCompleted), 1);
}

TEST_F(LevelBoard, PaymentsCountMoneyTipsHeartsCharismaAndTheVipRecord) {
  StartLevel(Param("goal_money", "10"), Appearance(0, 0, 0));
  // Charisma 1 gives 6 × 1.1 = 6.6, and charisma 3 gives 6 × 1.3 = 7.8. The expected 7 and 8 show
  // that the raised tip comes out as a whole number.
  struct Case {
    int charisma;
    int64_t tip;  // on 30 with four hearts (20%): 6, raised by 10/20/30% of itself
  } const cases[] = {{0, 6}, {1, 7}, {3, 8}};
  int64_t money = 0, tips = 0;
  for (const Case& c : cases) {
    // The charisma is set on the profile before each payment, and each tip follows its own value.
    // So the level is read when the payment is taken, not when the board starts.
    board_->GetProfile()->GetParams()->SetValue("mirel_level_charisma",
                                                TVariant(int64_t(c.charisma)));
    Ref<TClient> client = Query<TClient>(board_->CreateWidget("client_lady", nullptr));
    client->Setup(board_->GetClientTypes()->GetClientType(TVariant("lady")), board_.get());
    client->GetWishes()->SetValue("haircut", TVariant(int64_t(30)));
    // Only the last client is a VIP, so the VIP record lists her type exactly once, followed by a
    // comma.
    client->SetVip(c.charisma == 3);
    board_->TakePayment(client, true);
    money += 30;
    tips += c.tip;
    EXPECT_EQ(board_->GetCounter(kCounterTips), tips) << "charisma " << c.charisma;
  }
  EXPECT_EQ(board_->GetCounter(kCounterServiceMoney), money);
  // 12 is three payments of four hearts each.
  EXPECT_EQ(board_->GetCounter(kCounterSkillPoints), 12) << "four hearts each";
  EXPECT_EQ(board_->GetLevelMoney(), money + tips);
  EXPECT_EQ(board_->GetVipRecord(), "lady,");

  // The saved state repeats the counters: money including tips, skill points, level 1, and the
  // level not yet completed.
  Ref<IParamCollection> saved = NewObject<TParamCollection>();
  board_->SaveState(saved);
  EXPECT_EQ(saved->GetValue("level_money").ToInt(-1), money + tips);
  EXPECT_EQ(saved->GetValue("skills").ToInt(-1), 12);
  EXPECT_EQ(saved->GetValue("level").ToInt(-1), 1);
  EXPECT_EQ(saved->GetValue("level_completed").ToString(), "no");
}

TEST_F(LevelBoard, AMiniGamePausesEveryoneAndItsResultCounts) {
  std::string services = TwoServices();
  // Turns the haircut into a mini-game by inserting the flag just before its duration1 parameter.
  services.replace(services.find(Param("duration1", "1000")), 0, Param("mini_game", "true"));
  StartLevel("", Appearance(0, 0, 0), services);
  Frames(1);
  Ref<TClient> client = Query<TClient>(board_->CreateWidget("client_lady", nullptr));
  client->Setup(board_->GetClientTypes()->GetClientType(TVariant("lady")), board_.get());
  client->GetWishes()->SetValue("haircut", TVariant(int64_t(0)));
  Station("hair1")->AddClient(client, false);
  // She loses two hearts first, so the heart that a won game gives back can be seen afterwards.
  client->ChangeHearts(-2);
  // Giving her a worker starts the service. For a mini-game service, the station goes into the
  // mini-game state before any work begins.
  Station("hair1")->SetWorker(board_->GetMainWorker());
  EXPECT_EQ(Station("hair1")->GetState(), kStationMiniGame);
  Frames(1, 10, false);
  EXPECT_EQ(board_->GetInteractionMode(), kModeMiniGame);
  const double patience = client->GetPatienceValue();
  Frames(100, 10, false);
  EXPECT_EQ(client->GetPatienceValue(), patience) << "paused while the game is open";

  // With result 2, the counters show one game played and one won, a score of 3 and one level
  // heart, and the board returns to free interaction.
  board_->MiniGameFinished(2);
  EXPECT_EQ(board_->GetInteractionMode(), kModeFree);
  EXPECT_EQ(board_->GetCounter(kCounterMiniGamesWon), 1);
  EXPECT_EQ(board_->GetCounter(kCounterMiniGamesPlayed), 1);
  EXPECT_EQ(board_->GetCounter(kCounterMiniGameScore), 3);
  EXPECT_EQ(board_->GetLevelHearts(), 1);
  Frames(100, 10, false);  // the service runs its second, then the heart
  EXPECT_EQ(client->GetHearts(), 3) << "a won game gives a heart";
}

TEST_F(LevelBoard, HintsFollowTheirLevelsAndShowOncePerPlayerWhenAsked) {
  // The screen asks for hints, which is what allows the once-per-player hints to be shown.
  screen_->showHints = true;
  StartLevel("", Appearance(0, 0, 0));
  EXPECT_TRUE(board_->HintAllowed("hint_wait"));
  EXPECT_FALSE(board_->HintAllowed("hint_vip")) << "from level 2 on";
  EXPECT_TRUE(board_->HintAllowed("hint_angel"));
  EXPECT_FALSE(board_->HintAllowed("hint_queue")) << "not defined";

  // The profile lists the hints this player has seen, each followed by "/". Starting the level
  // again rereads that list.
  board_->GetProfile()->GetParams()->SetValue("showing_hints", TVariant("hint_angel/"));
  board_->StartLevel(1, false);
  EXPECT_FALSE(board_->HintAllowed("hint_angel")) << "this player has seen it";
  EXPECT_TRUE(board_->HintAllowed("hint_experience"));

  // A payment shows the experience hint once; the screen showed it, so the flag is cleared.
  Ref<TClient> client = Query<TClient>(board_->CreateWidget("client_lady", nullptr));
  client->Setup(board_->GetClientTypes()->GetClientType(TVariant("lady")), board_.get());
  // Two payments, yet the experience hint reaches the screen only once. After the first payment it
  // is no longer allowed.
  board_->TakePayment(client, true);
  board_->TakePayment(client, true);
  EXPECT_EQ(screen_->Hints(), std::vector<std::string>{"hint_experience"});
  EXPECT_FALSE(board_->HintAllowed("hint_experience"));
}

TEST_F(LevelBoard, TheHeroineTakesTheCashDeskOnlyWhenSheStandsThere) {
  StartLevel("", Appearance(0, 0, 0));
  Frames(1);
  Ref<TClient> client = Query<TClient>(board_->CreateWidget("client_lady", nullptr));
  client->Setup(board_->GetClientTypes()->GetClientType(TVariant("lady")), board_.get());
  Station("hair1")->AddClient(client, false);  // only "cash" is left: she must go elsewhere
  ASSERT_EQ(Station("hair1")->GetState(), kStationElsewhere);
  // Moves the cursor and lets one frame pass so the board sees the new position. It then presses
  // at that point and, unless told otherwise, releases there too.
  auto click = [&](TPoint at, bool release = true) {
    screen_->engine->cursorPos = at;
    Frames(1, 10, false);
    board_->OnMouseDown(at, 0, 0);
    if (release) board_->OnMouseUp(at, 0, 0);
  };
  // A press without a release starts a drag.
  click({310, 270}, false);  // on her, at the hair station
  ASSERT_EQ(board_->GetInteractionMode(), kModeDragging);
  EXPECT_EQ(Station("hair1")->GetState(), kStationPickedUp);
  // Releasing over the cash desk drops her there and ends the drag.
  click({520, 280});  // on the cash desk
  EXPECT_EQ(board_->GetInteractionMode(), kModeFree);
  ASSERT_EQ(Station("cash1")->Clients().Count(), 1);
  EXPECT_EQ(Station("hair1")->GetState(), kStationIdle);
  EXPECT_EQ(board_->GetMainWorker()->GetTasks().Count(), 0) << "she stands at the door";
}

}  // namespace
}  // namespace lumessa::test
