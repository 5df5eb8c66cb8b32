// A level's worth of widgets made and thrown away on a running game screen: clients made by a
// factory, dragged between stations, icons and fly-outs that die by themselves, widgets removed
// by name, by Remove and by a forgotten reference. The count of live objects returns to its
// baseline, and the whole game goes once it is let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/param_collection.h"
#include "shell/shell_fakes.h"

namespace lumessa::test {
namespace {

// The board holds the client factory and three stations; a client is a group with a body and
// an icon that slides in driven by a function.
constexpr std::string_view kLevelGame = R"(<game type="Game" maings="Level"><gamescreens>
  <gamescreen type="GameScreen" name="Level"><window><widgets>
    <widget type="group_widget" name="board" visible="yes">
      <widgetfactories>
        <widgetfactory type="WidgetFactory" name="client">
          <widgetstring>
            <widget type="group_widget" name="client%N%" visible="yes" anchor_left="%N%">
              <widgets>
                <widget type="rect_widget" name="body" visible="yes" width="10" height="20"/>
                <widget type="rect_widget" name="icon" visible="yes" width="4" height="4">
                  <function_widget type="function_sin">
                    <paramspace><paramdefs>
                      <paramdef name="anchor_top" static="yes"/>
                      <paramdef name="amplitude" col="1" static="yes" value="3"/>
                      <paramdef name="currenttime" col="1" static="yes"/>
                      <paramdef name="period" col="1" static="yes" value="400"/>
                      <paramdef name="phase" col="1" static="yes" value="0"/>
                      <paramdef name="base" col="1" static="yes" value="4"/>
                    </paramdefs></paramspace>
                  </function_widget>
                </widget>
              </widgets>
            </widget>
          </widgetstring>
        </widgetfactory>
        <widgetfactory type="WidgetFactory" name="flyout">
          <widgetstring>
            <widget type="text_widget" name="flyout" visible="yes" timetolive="30" text="+%N%"/>
          </widgetstring>
        </widgetfactory>
      </widgetfactories>
      <widgets>
        <widget type="group_widget" name="station0" visible="yes"/>
        <widget type="group_widget" name="station1" visible="yes" anchor_left="100"/>
        <widget type="group_widget" name="station2" visible="yes" anchor_left="200"/>
      </widgets>
    </widget>
  </widgets></window></gamescreen>
</gamescreens></game>)";

class WidgetChurnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureShellClasses();
    folder_ = MakeTestFolder();
    GlobalOptions().SetUserDataFolder(folder_.string() + "/");
  }
  void TearDown() override { GlobalOptions().SetUserDataFolder({}); }

  // Frames as the engine runs them.
  static void Frame(TGame& game, ISurface* surface) {
    game.Update(10);
    game.PrepareFrame();
    game.Draw(surface);
  }

  std::filesystem::path folder_;
};

TEST_F(WidgetChurnTest, ThousandsOfWidgetsComeAndGoAndTheCountReturnsToItsBaseline) {
  Ref<TShellEngine> engine = MakeRef<TShellEngine>();
  Ref<TSurface> surface = MakeSurface(320, 200);
  const int64_t beforeGame = LiveObjectCount();
  Ref<TGame> game = LoadGame(kLevelGame);
  ASSERT_TRUE(game);
  game->AttachEngine(engine.get());
  Frame(*game, surface.get());  // opens the level screen
  Ref<IGameScreenSlave> level = game->GetScreens()->Get("Level");
  ASSERT_EQ(game->TopScreen(), level);
  Ref<IWidget> board = level->GetWindowWidget()->FindWidget("board");
  ASSERT_TRUE(board);
  Ref<IWidgetOwner> factories = Query<IWidgetOwner>(board);
  Ref<IWidgetCollection> stations[3];
  for (int s = 0; s < 3; ++s) {
    Ref<IWidget> station = board->FindWidget("station" + std::to_string(s));
    ASSERT_TRUE(station);
    stations[s] = station->GetChildren();
  }
  Frame(*game, surface.get());
  const int64_t baseline = LiveObjectCount();

  Ref<IParamCollection> params = NewObject<TParamCollection>();
  int made = 0;
  for (int wave = 0; wave < 40; ++wave) {
    // Clients arrive at the first station, each announced by a fly-out that dies by itself.
    std::vector<Ref<IWidget>> clients;
    for (int i = 0; i < 25; ++i, ++made) {
      params->SetValue("N", int64_t(made % 50));
      Ref<IWidget> client = factories->CreateWidget("client", params);
      ASSERT_TRUE(client);
      ASSERT_TRUE(stations[0]->Add(client));
      ASSERT_EQ(client->GetOwner().get(), Query<IWidgetOwner>(board->FindWidget("station0")).get());
      Ref<IWidget> flyout = factories->CreateWidget("flyout", params);
      ASSERT_TRUE(flyout);
      board->GetChildren()->Add(flyout);
      clients.push_back(client);
    }
    Frame(*game, surface.get());
    // Dragged on: adding to another station takes the client out of the first.
    for (size_t i = 0; i < clients.size(); ++i) stations[1 + i % 2]->Add(clients[i]);
    EXPECT_EQ(stations[0]->Count(), 0);
    Frame(*game, surface.get());
    // Served: some leave by Remove, some die and are reaped, some are deleted by name.
    for (size_t i = 0; i < clients.size(); ++i) {
      IWidgetCollection& at = *stations[1 + i % 2];
      if (i % 3 == 0)
        at.Remove(clients[i].get());
      else if (i % 3 == 1)
        clients[i]->SetDead(true);
      else
        at.Delete(TVariant(clients[i]->GetName()));
    }
    // The code's own references go too; what it forgets to detach is no cycle either.
    clients.clear();
    for (int f = 0; f < 5; ++f) Frame(*game, surface.get());
  }
  EXPECT_EQ(made, 1000);
  for (const Ref<IWidgetCollection>& station : stations) EXPECT_EQ(station->Count(), 0);
  EXPECT_EQ(board->GetChildren()->Count(), 3) << "every fly-out has died and been reaped";
  params.reset();
  EXPECT_EQ(LiveObjectCount(), baseline);

  // A client in a group that is let go without ever being detached: the client's pointer to the
  // group does not keep the group, so the pair goes.
  {
    params = NewObject<TParamCollection>();
    params->SetValue("N", 1);
    Ref<IWidget> group = Query<IWidget>(CreateObjectByType("group_widget"));
    ASSERT_TRUE(group);
    Ref<IWidget> client = factories->CreateWidget("client", params);
    group->GetChildren()->Add(client);
    ASSERT_EQ(client->GetOwner().get(), Query<IWidgetOwner>(group).get());
    params.reset();
  }
  EXPECT_EQ(LiveObjectCount(), baseline);

  for (Ref<IWidgetCollection>& station : stations) station.reset();
  factories.reset();
  board.reset();
  level.reset();
  game->Detach();
  game.reset();
  EXPECT_EQ(LiveObjectCount(), beforeGame);
}

}  // namespace
}  // namespace lumessa::test
