// The salon simulation on a small salon in the data format: the level's set-up, patience, tips,
// serving, walking, paying, charity, and that a seed replays a level exactly.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulation_fixture.h"
#include "support/log_capture.h"

namespace lumessa::test {
namespace {

// A wait of 1000 for an empty salon, 3000 for a normal one, and 0 when full; the scripted level
// and most cases use it.
const std::string kAppearance = Appearance(1000, 3000, 0);

// Adds the default level and a helper that makes clients by hand.
class Simulation : public SimulationFixture {
 protected:
  // The lady, both services and kAppearance; only the seed varies.
  void StartDefault(uint64_t seed = 1) {
    Start(SalonGame(LadyType(), TwoServices()), LevelFile(kAppearance), seed);
  }
  // A client of the salon's type, set up by the board and standing at the station.
  Ref<TClient> NewClient(const char* station, const std::string& wishes = "haircut") {
    // Built from the lady factory, so her widget has the animation and contour children the salon
    // defines.
    Ref<TClient> client = Query<TClient>(board_->CreateWidget("client_lady", nullptr));
    EXPECT_TRUE(client);
    // Setup reads the lady's params from the board's client types, which gives her 4 hearts and a
    // patience value of 5.0.
    client->Setup(board_->GetClientTypes()->GetClientType(TVariant("lady")), board_.get());
    // Each wish starts at 0 money; "cash" is always added after them, so her last stop is the cash
    // desk. The charity test passes "" to have only the cash wish.
    for (const std::string& wish : SplitParamList(wishes, ';'))
      client->GetWishes()->SetValue(wish, TVariant(int64_t(0)));
    client->GetWishes()->SetValue("cash", TVariant(int64_t(0)));
    // A null station leaves her on no station, for tests that work on the client alone.
    if (station) {
      EXPECT_TRUE(Station(station)->AddClient(client, false));
    }
    return client;
  }
};

TEST_F(Simulation, TheLevelBuildsItsStationsAndTheHeroineFromTheStores) {
  StartDefault();
  // Three stations, one per station type in the store; the store holds no second hair item, so
  // only hair1 is built for hair.
  ASSERT_EQ(board_->Stations().Count(), 3);
  // By depth: the waiting area stands highest.
  EXPECT_EQ(board_->Stations().Get(0)->GetName(), "wait1");
  Ref<TStation> hair = Station("hair1");
  ASSERT_TRUE(hair);
  // The level comes from the player's store (level 1 from the level's new items), not from the
  // salon's item at 3.
  EXPECT_EQ(hair->GetUpgradeLevel(), 1) << "the player's level, below the salon's 3";
  // The hair type's multiplier param of 50 reads as 0.5.
  EXPECT_DOUBLE_EQ(hair->GetMultiplier(), 0.5);
  EXPECT_EQ(Station("wait1")->GetCapacity(), 3);
  EXPECT_TRUE(Station("cash1")->IsCashStation());
  ASSERT_TRUE(board_->GetMainWorker());
  // 300 is the top of the salon's item for the heroine, at the door spot (0,300).
  EXPECT_EQ(dynamic_cast<IWidget&>(*board_->GetMainWorker()).GetZ(), 300)
      << "she is drawn by her depth before she first walks";
  // The level's time of 60 s, kept in ms.
  EXPECT_EQ(board_->GetTimeLeft(), 60000);
  EXPECT_EQ(game_->GetOption("SalonName").ToString(), "1");
  // The level's new items went into the player's store, and the store into her profile.
  Ref<IUserProfile> ann = board_->GetProfile();
  ASSERT_TRUE(ann);
  EXPECT_NE(ann->GetStoreText().find("<user_storage"), std::string::npos);
  EXPECT_TRUE(board_->GetPlayerStore()->GetItem("station_types", "hair", "1"));
}

// With StartLevel's true, the level's new items are not merged, so an empty store stays empty and
// nothing is built.
TEST_F(Simulation, AReplayMergesNoNewItemsSoNothingTheNewPlayerLacksIsBuilt) {
  StartDefault();
  board_->GetProfile()->SetStoreText("");
  board_->StartLevel(1, true);
  EXPECT_EQ(board_->Stations().Count(), 0);
  EXPECT_EQ(board_->GetProfile()->GetStoreText(), "");
}

TEST_F(Simulation, CountersOutsideTheirRangeReadZeroAndIgnoreWrites) {
  StartDefault();
  // Valid indices run 0 through 13; -1, 14 and 1000 fall outside.
  for (int index : {-1, 0, 13, 14, 1000}) {
    board_->SetCounter(index, 77);
    // 0 and 13 keep the 77 written; the others read 0.
    EXPECT_EQ(board_->GetCounter(index), index >= 0 && index <= 13 ? 77 : 0) << index;
  }
}

// Patience starts at 5.0 (4 hearts and a full fraction); patience_rate 10 gives a 10 s heart,
// halved at the hair station by its 0.5 multiplier.
TEST_F(Simulation, PatienceRunsByHeartPeriodAndStationAndStopsWhileServed) {
  StartDefault();
  struct Case {
    const char* what;
    const char* station;
    int ms;
    bool serving;
    double patience;  // hearts + fraction afterwards
  } const cases[] = {
      {"waiting: one heart per 10 s", "wait1", 10000, false, 4.0},
      {"half a heart per 10 s at the hair station", "hair1", 10000, false, 4.5},
      {"nothing lost while served", "hair1", 10000, true, 5.0},
  };
  // Each case starts a new client on the station, and TakeClient clears the station afterwards, so
  // the next case starts with an empty station.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TClient> client = NewClient(c.station);
    // Putting the heroine on the station puts it in service, and the expected 5.0 shows no
    // patience was lost.
    if (c.serving) Station(c.station)->SetWorker(board_->GetMainWorker());
    // 1000 steps of 10 ms are 10 s.
    for (int t = 0; t < c.ms; t += 10) client->AdvanceTime(10);
    EXPECT_NEAR(client->GetPatienceValue(), c.patience, 0.01);
    Station(c.station)->TakeClient(false);
  }
}

// The second patience_rate of 0 replaces LadyType's 10.
TEST_F(Simulation, AHeartPeriodOfZeroStopsTheClock) {
  Start(SalonGame(LadyType(Param("patience_rate", "0")), TwoServices()), LevelFile(kAppearance));
  // The later "patience_rate" of the same name wins when the type loads.
  Ref<TClient> client = NewClient("wait1");
  EXPECT_EQ(client->GetHeartPeriod(), 0);
  // 100 s in 100 ms steps, ten heart periods at the default rate, and the value stays at its
  // starting 5.0.
  for (int t = 0; t < 100000; t += 100) client->AdvanceTime(100);
  EXPECT_EQ(client->GetPatienceValue(), 5.0);
}

// A client on a station takes the pose the mood pool gives her type, and the pose's head that
// matches her hearts is the only one shown.
TEST_F(Simulation, AClientTakesHerStationsPoseAndHerHeadShowsHerHearts) {
  // The client's animation outlines the pose holder; each pose draws its own four heads.
  std::string game = SalonGame(LadyType(), TwoServices());
  // The salon's default animation child, swapped below for a contour widget holding a "pose"
  // group.
  const std::string plain =
      R"(<widget type="group_widget" name="client_animation" visible="yes"/>)";
  ASSERT_NE(game.find(plain), std::string::npos);
  // The replacement keeps the name client_animation, so the board finds it just as before.
  game.replace(game.find(plain), plain.size(), R"(<widget type="contour_widget"
      name="client_animation" visible="yes"><widgets><widget type="group_widget" name="pose"
      visible="yes"/></widgets></widget>)");
  std::string heads;
  for (int i = 1; i <= 4; ++i)
    heads +=
        "<widget type=\"rect_widget\" name=\"head" + std::to_string(i) + "\" visible=\"yes\"/>";
  // One pool, keyed by client type and animation name, with a factory for each pose; every pose
  // holds its own heads head1 to head4.
  boardContent_ = "<animation_pools><animation_pool name=\"ClientStationMood\"><properties>" +
                  Param("client_type", "yes") + Param("client_animation_name", "yes") +
                  "</properties>";
  for (const char* pose : {"lady_stand", "lady_sit"})
    boardContent_ += std::string("<widgetfactory name=\"") + pose +
                     "\"><widgetstring><widget type=\"group_widget\" visible=\"yes\"><widgets>"
                     "<widget type=\"group_widget\" name=\"heads\" visible=\"yes\"><widgets>" +
                     heads +
                     "</widgets></widget></widgets></widget></widgetstring></widgetfactory>";
  boardContent_ += "</animation_pool></animation_pools>";
  Start(game, LevelFile(kAppearance));
  // No new clients come in, so she is the only client on the board.
  board_->SetBoardState(kBoardNone);

  Ref<TClient> client = NewClient("wait1");
  EXPECT_EQ(client->GetMoodAnimationName(), "lady_stand") << "no pose named: standing";
  // Returns the number of the only visible head, 0 if none is visible and -1 if more than one is.
  auto visibleHead = [&] {
    Ref<IWidget> heads = client->FindWidget("client_animation/pose/lady_stand/heads");
    int shown = 0;
    for (int i = 1; heads && i <= 4; ++i)
      if (heads->GetChild(TVariant("head" + std::to_string(i)))->GetVisible())
        shown = shown ? -1 : i;
    return shown;
  };
  EXPECT_EQ(visibleHead(), 4) << "exactly the head of her hearts";
  // 4 - 2 leaves two hearts, so head2 becomes the one shown.
  client->ChangeHearts(-2);
  EXPECT_EQ(visibleHead(), 2);

  // Picked up and carried by the pointer (any group that is not a station), she still shows.
  ASSERT_EQ(Station("wait1")->PickUpClient(), Ref<IClient>(client));
  EXPECT_EQ(client->GetMoodAnimationName(), "") << "the station's pose went back";
  // Any group that is not a station stands in for the pointer; added to it, she takes the standing
  // pose again.
  Ref<TGroupWidget> pointer =
      Query<TGroupWidget>(LoadWidget(R"(<widget type="group_widget" visible="yes"/>)"));
  pointer->AddChild(client);
  EXPECT_EQ(client->GetMoodAnimationName(), "lady_stand");
  EXPECT_EQ(visibleHead(), 2);
}

// With one heart and a 10 s period, both clients lose their last heart within the 10 s run, the
// one behind in the queue too.
TEST_F(Simulation, TheLastHeartLostLeavesAtOnceEvenInTheQueueAndThePaymentIsLost) {
  Start(SalonGame(LadyType(Param("init_patience_value", "1")), TwoServices()),
        LevelFile(kAppearance));
  board_->SetBoardState(kBoardNone);  // nobody else comes in
  Ref<TClient> first = NewClient("wait1");
  Ref<TClient> second = NewClient("wait1");
  ASSERT_EQ(Station("wait1")->Clients().Count(), 2);
  // 1001 frames of 10 ms, 10010 ms, just past one heart period.
  for (int t = 0; t <= 10000; t += 10) screen_->Frame(10);
  EXPECT_EQ(first->GetState(), kClientGone);
  EXPECT_EQ(second->GetState(), kClientGone);
  EXPECT_EQ(Station("wait1")->Clients().Count(), 0);
  EXPECT_EQ(Station("wait1")->GetState(), kStationIdle);
  // Each client who leaves this way reaches TakePayment; the first did so away from the cash desk.
  ASSERT_GE(board_->payments.size(), 2u);
  EXPECT_FALSE(board_->payments[0].atCashDesk);
}

// The haircut is priced at 30 here; tip3 of 10 gives 3, tip4 of 20 gives 6.
TEST_F(Simulation, TipsFollowTheHeartsLeft) {
  StartDefault();
  struct Case {
    int hearts;
    int64_t tip;  // on 30 money: tip3 is 10%, tip4 20%, others 0
  } const cases[] = {{1, 0}, {2, 0}, {3, 3}, {4, 6}};
  for (const Case& c : cases) {
    Ref<TClient> client = NewClient(nullptr);
    client->GetWishes()->SetValue("haircut", TVariant(int64_t(30)));
    // Changes by the difference, so she ends with exactly c.hearts.
    client->ChangeHearts(c.hearts - client->GetHearts());
    int64_t money = 0, tip = 0;
    // PayTotals also moves her to the paying state, as checked below.
    client->PayTotals(money, tip);
    EXPECT_EQ(money, 30);
    EXPECT_EQ(tip, c.tip) << c.hearts << " hearts";
    EXPECT_EQ(client->GetState(), kClientPaying);
  }
  // Hearts stay within 0..4; a charity heart at four only refills the current one.
  Ref<TClient> full = NewClient(nullptr);
  // From 4, adding 3 still leaves 4.
  full->ChangeHearts(3);
  EXPECT_EQ(full->GetHearts(), 4);
}

// The heroine walks the graph to the hair station and gives the haircut; then the script sends the
// client to the cash desk, where the payment is recorded when that service starts.
TEST_F(Simulation, TheHeroineWalksTheGraphServesThenTheCashDeskPaysWhenItStarts) {
  StartDefault();
  Ref<TClient> client = NewClient("hair1");
  Ref<TStation> hair = Station("hair1");
  EXPECT_EQ(hair->GetState(), kStationReady);
  // AddTask returns false when the station is already queued.
  ASSERT_TRUE(board_->GetMainWorker()->AddTask(hair));
  EXPECT_FALSE(board_->GetMainWorker()->AddTask(hair)) << "already queued";
  // door (0,300) -> hall (200,300) -> the station's worker spot (310,300): 310 px at 200 px/s.
  int walked = 0;
  // The walk is capped at 5 s so a worker that never arrives fails the test instead of hanging it.
  while (board_->GetMainWorker()->GetState() != kWorkerServing && walked < 5000) {
    screen_->Frame(10);
    walked += 10;
  }
  // 20 ms of slack covers the frame on which she is routed and the 10 ms frame size.
  EXPECT_NEAR(walked, 1550, 20);
  EXPECT_EQ(hair->GetState(), kStationServing);
  // 100 frames of 10 ms match the haircut's 1000 ms duration.
  Frames(100, 10, false);  // the 1 s haircut
  EXPECT_EQ(client->GetCurrentWish(), "cash");
  EXPECT_EQ(client->GetWishes()->GetValue("haircut").ToInt(-1), 30) << "priced at its cost";
  EXPECT_EQ(hair->GetState(), kStationElsewhere);

  // To the cash desk: the payment is taken as the service starts.
  Frames(1, 10, true);
  // One frame of the script has moved her from hair1 to cash1, the only station that takes her
  // cash wish.
  Ref<TStation> cash = Station("cash1");
  ASSERT_EQ(cash->Clients().Count(), 1);
  // The script keeps queueing cash1 for the heroine; the wait is capped at 1000 frames.
  int frames = 0;
  while (board_->payments.empty() && frames++ < 1000) Frames(1, 10, true);
  ASSERT_EQ(board_->payments.size(), 1u);
  EXPECT_TRUE(board_->payments[0].atCashDesk);
  EXPECT_EQ(cash->GetState(), kStationServing) << "paid at the start of the service";
  // 600 ms, longer than the cash service's 500 ms.
  Frames(60, 10, true);
  EXPECT_EQ(cash->Clients().Count(), 0) << "she left once paid";
  EXPECT_EQ(client->GetState(), kClientPaying);
}

// Each level's rate is checked over 200 clients; the bounds leave room for the random rolls, and
// levels 0 and 4 are expected to help nobody.
TEST_F(Simulation, CharityIsRolledOnceByTheSkillLevel) {
  StartDefault();
  struct Case {
    int level;
    int low, high;  // of 200 clients with one heart, this many get a heart
  } const cases[] = {{0, 0, 0}, {1, 60, 100}, {3, 140, 180}, {4, 0, 0}};
  for (const Case& c : cases) {
    // The skill level is read from the player's profile params.
    board_->GetProfile()->GetParams()->SetValue("mirel_level_charity", TVariant(int64_t(c.level)));
    int helped = 0;
    for (int i = 0; i < 200; ++i) {
      // Only the cash wish, so each client goes straight to the cash desk.
      Ref<TClient> client = NewClient(nullptr, "");
      client->ChangeHearts(1 - client->GetHearts());
      // Each client is alone at cash1, since the last one was taken off.
      Station("cash1")->AddClient(client, false);
      screen_->Frame(1);
      screen_->Frame(1);  // a second look rolls nothing more
      // Any heart gained over her single heart counts once.
      helped += client->GetHearts() - 1;
      Station("cash1")->TakeClient(false);
    }
    EXPECT_GE(helped, c.low) << "level " << c.level;
    EXPECT_LE(helped, c.high) << "level " << c.level;
  }
}

// ---------------------------------------------------------------------------------------------
// A whole level, played by the script

TEST_F(Simulation, AScriptedLevelServesClientsAndASeedReplaysItExactly) {
  // Each run rebuilds the fixture, plays 3000 frames (30 s), and keeps the board's state hash
  // every 500 frames, six hashes in all.
  auto run = [&](uint64_t seed) {
    // Skipped on the first run, when no board exists yet; later runs start from a new folder,
    // engine-bound game and board.
    if (board_) TearDown(), SetUp();
    StartDefault(seed);
    std::vector<uint64_t> hashes;
    for (int frame = 1; frame <= 3000; ++frame) {
      Frames(1);
      if (frame % 500 == 0) hashes.push_back(board_->StateHash());
    }
    return hashes;
  };
  // The level's totals are read right after the first run, before the next run rebuilds the board.
  const std::vector<uint64_t> first = run(7);
  const int64_t earned = board_->GetLevelMoney();
  const int created = board_->GetClientManager()->GetClientNumber();
  EXPECT_GT(created, 3);
  EXPECT_GT(earned, 0) << "clients were served and paid";
  // The same seed gives the same six hashes.
  EXPECT_EQ(run(7), first);
  // A different seed is expected to change at least one of the hashes.
  EXPECT_NE(run(8), first);
}

}  // namespace
}  // namespace lumessa::test

namespace lumessa::test {
namespace {

// Data written by people: each case is a level that must still run (or end) cleanly, with no
// crash, hang or division by zero, for a minute of play.
TEST_F(Simulation, BrokenDataStillRunsALevel) {
  // Each case builds its salon from its own client type, services and appearance; a non-empty
  // `level` replaces the default level file.
  struct Case {
    const char* what;
    std::string clientType, services, appearance;
    std::string level;  // empty: the default level file with the appearance
  } const cases[] = {
      {"a client type without service probabilities",
       "<client_type name=\"lady\"><properties>" + Param("init_patience_value", "4") +
           "</properties></client_type>",
       TwoServices(), kAppearance, ""},
      {"services no station does", LadyType(),
       "<service name=\"haircut\"><properties>" + Param("station_type_name", "spa") +
           "</properties></service>",
       kAppearance, ""},
      {"no services at all", LadyType(), "", kAppearance, ""},
      {"negative and huge numbers",
       LadyType(Param("patience_rate", "-5") + Param("budget_min", "9000000000000") +
                Param("budget_max", "-3") + Param("init_patience_value", "99")),
       "<service name=\"haircut\"><properties>" + Param("station_type_name", "hair") +
           Param("duration1", "-100") + Param("cost_def", "-999999999999") +
           "</properties></service>",
       Appearance(-5, 2147483647, -1), ""},
      {"not numbers", LadyType(Param("patience_rate", "slow") + Param("tip4", "lots")),
       TwoServices(),
       Appearance(1000, 0, 0) + "<properties>" + Param("rate_empty", "soon") + "</properties>", ""},
      {"a level without stations or clients", LadyType(), TwoServices(), kAppearance,
       "<level><properties>" + Param("time", "60") + "</properties></level>"},
      {"a level naming a salon that does not exist", LadyType(), TwoServices(), kAppearance,
       "<level><properties>" + Param("SalonName", "9") + "</properties></level>"},
  };
  // Every case runs on a new fixture so no state carries over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (board_) TearDown(), SetUp();
    // An empty level string means LevelFile with the case's appearance.
    Start(SalonGame(c.clientType, c.services), c.level.empty() ? LevelFile(c.appearance) : c.level);
    // 6000 frames of 10 ms play the level's full 60 s.
    Frames(6000);
    // The waiting area holds at most its 3 spots; a level without it counts as 0.
    EXPECT_LE(Station("wait1") ? Station("wait1")->Clients().Count() : 0, 3);
  }
}

}  // namespace
}  // namespace lumessa::test

namespace lumessa::test {
namespace {

// The heroine's speed is read as at least 1 px/s, and with no walking graph she serves the station
// where she stands.
TEST_F(Simulation, AWorkerWalksAtLeastOnePixelASecondAndServesAtOnceWithoutAGraph) {
  struct Case {
    const char* what;
    int speed;
    bool graph;
    int afterMs;
    int x;  // where the heroine is by then (she starts at the door, 0)
    // The heroine's state after afterMs, one of the worker states.
    uint8_t state;
  } const cases[] = {
      // The first frame routes her; she walks from the next one: 490 ms.
      {"200 px/s", 200, true, 500, 98, kWorkerWalking},
      {"speed 0 counts as 1 px/s", 0, true, 10000, 10, kWorkerWalking},
      {"a negative speed too", -50, true, 10000, 10, kWorkerWalking},
      {"no graph: served where she stands", 200, false, 10, 0, kWorkerServing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (board_) TearDown(), SetUp();
    StartDefault();
    board_->SetBoardState(kBoardNone);  // nobody comes in
    // Clearing the salon's graph leaves her no path to walk.
    if (!c.graph) Query<TSalonDef>(board_->GetSalonDef())->GetPathGraph()->Clear();
    Ref<TWorker> heroine = Query<TWorker>(board_->GetMainWorker());
    // Speed is set after the level starts, overriding the factory's 200.
    heroine->SetProperty("speed", TVariant(int64_t(c.speed)));
    NewClient("hair1");
    heroine->AddTask(Station("hair1"));
    // Without the script, so nothing else queues tasks; 500 ms at 200 px/s gives 98 px after the
    // 10 ms routing frame, and 10 s at 1 px/s gives 10 px.
    Frames(c.afterMs / 10, 10, false);
    // Rounded, so 9.99 px reads as 10.
    EXPECT_EQ(RoundCoord(heroine->GetAnchorLeft()), c.x);
    EXPECT_EQ(heroine->GetState(), c.state);
  }
}

// Cancelling queued tasks drops everything but the station she is serving, and AddTask can return
// true without queueing a station.
TEST_F(Simulation, CancellingKeepsOnlyTheStationBeingServed) {
  StartDefault();
  board_->SetBoardState(kBoardNone);
  Ref<IWorker> heroine = board_->GetMainWorker();
  NewClient("hair1");
  NewClient("cash1", "");
  heroine->AddTask(Station("hair1"));
  heroine->AddTask(Station("cash1"));
  EXPECT_EQ(heroine->GetTasks().Count(), 2);
  Frames(200, 10, false);  // she has reached the hair station and serves
  ASSERT_EQ(heroine->GetState(), kWorkerServing);
  // hair1 is being served, so it stays; cash1 was only queued and is dropped.
  heroine->CancelQueuedTasks();
  ASSERT_EQ(heroine->GetTasks().Count(), 1);
  EXPECT_EQ(heroine->GetTasks().Get(0)->GetName(), "hair1");
  EXPECT_EQ(Station("hair1")->GetState(), kStationServing);
  // A station in no state to be served is accepted as a click but not queued.
  Station("cash1")->TakeClient(false);
  NewClient("wait1");
  // wait1 is not ready for her, so it is not added: the count stays at 1.
  EXPECT_TRUE(heroine->AddTask(Station("wait1")));
  EXPECT_EQ(heroine->GetTasks().Count(), 1);
}

}  // namespace
}  // namespace lumessa::test
