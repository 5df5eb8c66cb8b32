// The button actions that reach the game: "showgamescreen" and "closegamescreen" on a real game
// screen, with a fake game that records what it was asked.
#include <string>
#include <utility>
#include <vector>

#include "control_screen.h"
#include "shell/game_screen.h"
#include "shell/profiles.h"
#include "shell/records.h"
#include "shell/shell_classes.h"
#include "widgets/control.h"

namespace lumessa::test {
namespace {

// The game as a button sees it: records the screens opened and closed.
class TFakeScreenOwner : public TAbstractObject, public virtual IGameScreenOwner {
 public:
  Ref<TFakeEngine> engine = MakeRef<TFakeEngine>();
  std::vector<std::pair<std::string, Ref<IParamCollection>>> shown;
  std::vector<Ref<IGameScreenSlave>> closed;

  void SetOption(std::string_view, std::string_view) override {}
  void SetOptionValue(std::string_view, const TVariant&) override {}
  TVariant GetOption(std::string_view) const override { return TVariant::Null; }
  Ref<IEngine> GetEngine() const override { return engine; }
  Ref<IGameScreenOwner> GetScreenOwner() override { return Ref<IGameScreenOwner>(this); }
  bool ShowScreen(std::string_view name, const Ref<IParamCollection>& params) override {
    shown.emplace_back(std::string(name), params);
    return true;
  }
  bool CloseScreen(const Ref<IGameScreenSlave>& screen, const Ref<IParamCollection>&) override {
    closed.push_back(screen);
    return true;
  }
  // The game recognises its screens by their windows.
  bool CloseScreenOf(const Ref<IWindow>& window) override {
    return CloseScreen(Query<IGameScreenSlave>(window), {});
  }
  Ref<IGSCollection> GetScreens() const override { return {}; }
  Ref<ICursorCollection> GetCursors() const override { return {}; }
  void GoToMain() override {}
  Ref<IInterface> GetPart(std::string_view) const override { return {}; }
  void SetPart(std::string_view, const Ref<IInterface>&) override {}
  void RemovePart(std::string_view) override {}
};

class ButtonActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetClasses();
    if (!FindObjectClass("GameScreen").construct) RegisterShellClasses();
  }
  void TearDown() override {
    if (screen) screen->Done();
  }
  // A shown screen whose window holds the widget of `xml`.
  void Open(const std::string& xml) {
    screen = Query<TGameScreen>(CreateFromNode(
        LoadStorageFromText(R"(<gamescreen type="GameScreen" name="S"><window><widgets>)" + xml +
                            "</widgets></window></gamescreen>")));
    ASSERT_TRUE(screen);
    screen->SetOwner(owner.get());
    screen->Show({});
  }
  void Click(TPoint p) {
    screen->HandleMouse(kMsgLeftDown, p, 0);
    screen->HandleMouse(kMsgLeftUp, p, 0);
  }

  Ref<TFakeScreenOwner> owner = MakeRef<TFakeScreenOwner>();
  Ref<TGameScreen> screen;
};

TEST_F(ButtonActionsTest, ShowGameScreenPassesTheParametersUpperCased) {
  Open(ButtonXml("ShowGameScreen", R"(gamescreenname="GS_Shop" GSParams="\level=3\Mode= easy")"));
  Click({15, 25});
  ASSERT_EQ(owner->shown.size(), 1u);
  EXPECT_EQ(owner->shown[0].first, "GS_Shop");
  const Ref<IParamCollection>& params = owner->shown[0].second;
  ASSERT_TRUE(params);
  ASSERT_EQ(params->Count(), 2);
  // Lookups ignore case; the names themselves must be upper case.
  EXPECT_EQ(params->Get(0)->GetName(), "LEVEL");
  EXPECT_EQ(params->Get(0)->GetValue().ToString(), "3");
  EXPECT_EQ(params->Get(1)->GetName(), "MODE");
  EXPECT_EQ(params->Get(1)->GetValue().ToString(), "easy");
  EXPECT_TRUE(owner->closed.empty());
  EXPECT_FALSE(screen->GetCapture());
}

TEST_F(ButtonActionsTest, CloseGameScreenClosesTheScreenHoldingTheButton) {
  // Directly in the window, and inside a radio group (which is its children's event handler).
  const std::string direct = ButtonXml("closegamescreen");
  const std::string nested = R"(<widget type="RadioGroupControl" name="g" visible="yes"
      mousestop="yes"><widgets>)" +
                             direct + "</widgets></widget>";
  for (const std::string& xml : {direct, nested}) {
    if (screen) screen->Done();
    owner->closed.clear();
    Open(xml);
    Click({15, 25});
    ASSERT_EQ(owner->closed.size(), 1u);
    EXPECT_EQ(owner->closed[0].get(), static_cast<IGameScreenSlave*>(screen.get()));
    EXPECT_TRUE(owner->shown.empty());
    // Released off the button: nothing.
    screen->HandleMouse(kMsgLeftDown, {15, 25}, 0);
    EXPECT_TRUE(screen->HandleMouse(kMsgLeftUp, {90, 90}, 0));
    EXPECT_EQ(owner->closed.size(), 1u);
  }
}

}  // namespace
}  // namespace lumessa::test
