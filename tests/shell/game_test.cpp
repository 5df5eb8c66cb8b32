/*
 * Drives a TGame built from kGame against the shell's test engine, then checks what the engine
 * logs and what the screens record. Start-up loads the synchronous resource file at attach, loads
 * the asynchronous one only after the splash logos close, and then opens main screen A. The open
 * screens form a stack where only the top advances, takes input and can be closed. Show and hide
 * effects put off the AfterShow call and the removal of a closing screen. Input tests cover Alt
 * shortcuts, mouse capture, hover, tab focus, keyboard buttons and the cursor's hotspot.
 */
#include <gtest/gtest.h>

#include "persistence/global_options.h"
#include "shell/shell_fakes.h"
#include "support/test_files.h"
#include "widgets/button.h"
#include "widgets/screen_navigation.h"

namespace lumessa::test {
namespace {

// Screen A covers the whole 100x100 area; dialog D is a small box over it. E shows in 200 ms
// and hides in 300 ms. B holds buttons: b1, b2 and a hidden one are tab stops, "plain" is not.
// The cursor's hotspot is (3, 4).
constexpr std::string_view kGame =
    R"(<game type="Game" splashlogosgs="L" maings="A" closequerygs="Q">
  <cursors default_cursor_name="arrow">
    <cursor name="arrow" hotspotx="3" hotspoty="4"><widget type="rect_widget" width="5" height="5"/></cursor>
  </cursors>
  <params>
    <param name="FullScreenMode" value="no"/>
    <param name="ShowHints" value="yes"/>
    <param name="Difficulty" value="2"/>
  </params>
  <resourcefiles>
    <resourcefile name="base" filename="base.xml" loadmode="synch"/>
    <resourcefile name="late" filename="late.xml" loadmode="asynch"/>
  </resourcefiles>
  <gamescreens>
    <gamescreen type="test_recording_screen" name="L"><window/></gamescreen>
    <gamescreen type="test_recording_screen" name="A"><window>
      <widgets><widget type="rect_widget" name="bg" visible="yes" width="100" height="100" color="$FFFF0000"/></widgets>
    </window></gamescreen>
    <gamescreen type="GameScreenQueryDialog" name="D"><window left="10" top="20">
      <widgets><widget type="rect_widget" name="ok" visible="yes" width="30" height="10"/>
        <widget type="text_widget" name="question" visible="yes"/></widgets>
    </window></gamescreen>
    <gamescreen type="test_recording_screen" name="Q"><window/></gamescreen>
    <gamescreen type="test_recording_screen" name="E"><window left="20" top="20">
      <effects><widgets>
        <widget type="func_appearance_effect" name="show_effect" durationtime="200" surfaceparamname="pic/surface">
          <widgets><widget type="surface_widget" name="pic" visible="yes"/></widgets></widget>
        <widget type="func_appearance_effect" name="hide_effect" durationtime="300" surfaceparamname="pic/surface">
          <widgets><widget type="surface_widget" name="pic" visible="yes"/></widgets></widget>
      </widgets></effects>
      <widgets><widget type="rect_widget" name="box" visible="yes" width="30" height="30"/></widgets>
    </window></gamescreen>
    <gamescreen type="test_recording_screen" name="B" escapebutton="plain" enterbutton="b2"><window><widgets>
      <widget type="ButtonControl" name="b1" visible="yes" enabled="yes" mousestop="yes" tabstop="yes" width="20" height="20"/>
      <widget type="ButtonControl" name="hidden" enabled="yes" mousestop="yes" tabstop="yes" anchor_left="20" width="20" height="20"/>
      <widget type="ButtonControl" name="b2" visible="yes" enabled="yes" mousestop="yes" tabstop="yes" anchor_left="40" width="20" height="20"/>
      <widget type="ButtonControl" name="plain" visible="yes" enabled="yes" mousestop="yes" anchor_left="70" width="20" height="20"/>
    </widgets></window></gamescreen>
  </gamescreens>
</game>)";

// Every test builds the game from kGame; Attach followed by PastLogos is the usual way to reach
// the point where A is the only open screen.
class GameTest : public GameFixture {
 protected:
  GameTest() : GameFixture(kGame) {}

  void Attach() { game_->AttachEngine(engine_.get()); }
  // Queries the named screen as a TRecordingScreen; D is a GameScreenQueryDialog, so the tests
  // reach it through TGameScreen instead.
  Ref<TRecordingScreen> Screen(std::string_view name) {
    return Query<TRecordingScreen>(game_->GetScreens()->Get(name));
  }
  // Names run from the bottom of the stack to the top: index 0 is the screen opened first.
  std::vector<std::string> StackNames() {
    std::vector<std::string> names;
    for (int i = 0; i < game_->OpenScreens()->Count(); ++i)
      names.push_back(game_->OpenScreens()->Get(i)->GetName());
    return names;
  }
  // Uses EXPECT rather than ASSERT, so a missing widget is reported with its path and the test
  // goes on with an empty reference.
  template <class T = TControlWidget>
  Ref<T> Widget(std::string_view screen, std::string_view path) {
    Ref<T> w = Query<T>(Screen(screen)->FindWidget(path));
    EXPECT_TRUE(w) << path;
    return w;
  }
  // True while the screen's window is playing an effect.
  bool Applying(std::string_view screen) { return Screen(screen)->Window()->GetApplying(); }
  // Frames of 10 ms as the engine runs them (the dirty pass lets the tree advance again).
  void Run(int ms) {
    // One frame per started 10 ms: Run(300) runs 30 frames, and Run(15) would run 2.
    for (int t = 0; t < ms; t += 10) {
      game_->Update(10);
      game_->PrepareFrame();
    }
  }
  // Closes the splash logos and runs the frame that ends the logos phase.
  void PastLogos() {
    // Closing L is what ends the logos phase; the following Update lets the game start the
    // asynchronous file and open main screen A.
    ASSERT_TRUE(game_->CloseScreen(game_->GetScreens()->Get("L"), {}));
    game_->Update(10);
  }
};

// Loads are logged as file, group and mode: "now" for the synch file at attach and "pump" for the
// asynch one after the logos, and IsLoading stays true until that second load.
TEST_F(GameTest, StartUpLoadsSynchFilesThenAsynchAfterLogosAndOpensMain) {
  Attach();
  EXPECT_EQ(engine_->loads, std::vector<std::string>{"base.xml:base:now"});
  EXPECT_EQ(StackNames(), std::vector<std::string>{"L"});
  EXPECT_TRUE(game_->InSplashLogosPhase());
  game_->Update(10);  // the logos screen is still open: nothing more happens
  EXPECT_EQ(engine_->loads.size(), 1u);
  EXPECT_TRUE(game_->IsLoading());
  PastLogos();
  EXPECT_EQ(engine_->loads.back(), "late.xml:late:pump");
  EXPECT_EQ(StackNames(), std::vector<std::string>{"A"});
  EXPECT_FALSE(game_->IsLoading());
}

// ShowScreen refuses a screen that is open already or unknown, and CloseScreen refuses any screen
// but the top; a refused close leaves both screens open.
TEST_F(GameTest, StackOpensOnceAndClosesOnlyTheTop) {
  Attach();
  PastLogos();
  Ref<TRecordingScreen> a = Screen("A");
  EXPECT_TRUE(a->IsActive());
  EXPECT_FALSE(game_->ShowScreen("A", {}));        // open already
  EXPECT_FALSE(game_->ShowScreen("nowhere", {}));  // unknown
  ASSERT_TRUE(game_->ShowScreen("D", {}));
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"A", "D"}));
  EXPECT_FALSE(game_->CloseScreen(game_->GetScreens()->Get("A"), {}));  // not the top
  EXPECT_EQ(StackNames().size(), 2u);
}

TEST_F(GameTest, WidgetsCloseTheOpenScreenOfTheirWindowOnlyWhenItIsOnTop) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("D", {}));
  Ref<IGameScreenSlave> a = game_->GetScreens()->Get("A");
  Ref<IGameScreenSlave> d = game_->GetScreens()->Get("D");
  // What a widget of D reaches through its event handler.
  Ref<IScreenNavigator> game = Query<IEventHandler>(d)->GetScreenOwner();
  // The screen owner a widget of D reaches is the game itself, seen through IScreenNavigator.
  ASSERT_EQ(game.get(), static_cast<IScreenNavigator*>(game_.get()));
  // CloseScreenOf finds the open screen that owns the window and closes it only when that screen
  // is on top; a window of a screen that is not open, or an empty reference, changes nothing.
  EXPECT_FALSE(game->CloseScreenOf(a->GetWindow()));                              // not the top
  EXPECT_FALSE(game->CloseScreenOf(game_->GetScreens()->Get("Q")->GetWindow()));  // not open
  EXPECT_FALSE(game->CloseScreenOf({}));
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"A", "D"}));
  EXPECT_TRUE(game->CloseScreenOf(d->GetWindow()));
  EXPECT_EQ(StackNames(), std::vector<std::string>{"A"});
}

// A's window clock must stay still over 50 ms while dialog D covers it.
TEST_F(GameTest, InactiveScreenDoesNotAdvance) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("D", {}));
  Ref<TAppearanceEffectWdiget> aWindow = Screen("A")->Window();
  int64_t before = aWindow->GetCurrentTime();
  game_->Update(50);
  EXPECT_EQ(aWindow->GetCurrentTime(), before);
}

// Params are matched to widgets by name, so "question" fills the text widget. The dialog's event
// from "ok" closes it and hands A a result whose Button value is the sender's name.
TEST_F(GameTest, QueryDialogFillsTextsAndReportsTheButtonToTheScreenBelow) {
  Attach();
  PastLogos();
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("question", "Sure?");
  ASSERT_TRUE(game_->ShowScreen("D", params));
  Ref<TGameScreen> dialog = Query<TGameScreen>(game_->GetScreens()->Get("D"));
  Ref<IWidget> ok = dialog->FindWidget("ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(dialog->FindWidget("question")->GetProperty("text_utf8").ToString(), "Sure?");
  Ref<TRecordingScreen> a = Screen("A");
  a->calls.clear();
  EXPECT_TRUE(dialog->HandleEvent(ok, 1, {}));
  EXPECT_EQ(StackNames(), std::vector<std::string>{"A"});
  EXPECT_TRUE(a->IsActive());
  EXPECT_EQ(a->calls, std::vector<std::string>{"child:D"});
  ASSERT_TRUE(a->lastChildResult);
  EXPECT_EQ(a->lastChildResult->GetValue("Button").ToString(), "ok");
}

// With no show effect, BeforeShow and AfterShow both run during the show itself, and later frames
// add no second AfterShow.
TEST_F(GameTest, AfterShowRunsOnceWithoutShowEffect) {
  Attach();
  PastLogos();
  Ref<TRecordingScreen> a = Screen("A");
  EXPECT_EQ(a->calls, (std::vector<std::string>{"before", "after"}));
  game_->Update(10);
  EXPECT_EQ(a->calls.size(), 2u);
}

// A character pressed with Alt and the engine setting it toggles.
struct TAltCase {
  uint32_t ch;
  const char* setting;
};

class AltShortcutTest : public GameTest, public ::testing::WithParamInterface<TAltCase> {};

TEST_P(AltShortcutTest, TogglesTheEngineSettingBothWays) {
  Attach();
  const TAltCase& c = GetParam();
  // The first press turns the setting on: FullScreenMode starts as "no" from the definition, and
  // ShowFPS and ShowRects are not in kGame's params.
  EXPECT_TRUE(game_->KeyMessage(WM_CHAR, c.ch, kAltContextBit));
  EXPECT_EQ(engine_->settings[c.setting], "yes");
  EXPECT_TRUE(game_->KeyMessage(WM_CHAR, c.ch, kAltContextBit));
  EXPECT_EQ(engine_->settings[c.setting], "no");
  // Without Alt the character is an ordinary key.
  EXPECT_FALSE(game_->KeyMessage(WM_CHAR, c.ch, 0));
  EXPECT_EQ(engine_->settings[c.setting], "no");
}

INSTANTIATE_TEST_SUITE_P(Keys, AltShortcutTest,
                         ::testing::Values(TAltCase{VK_RETURN, "FullScreenMode"},
                                           TAltCase{'F', "ShowFPS"}, TAltCase{'f', "ShowFPS"},
                                           TAltCase{'R', "ShowRects"}, TAltCase{'r', "ShowRects"}),
                         [](const auto& info) {
                           // Test names join the setting and the case index, such as "ShowFPS_2"
                           // for 'f', so the two cases of one setting stay distinct.
                           return std::string(info.param.setting) + "_" +
                                  std::to_string(info.index);
                         });

TEST_F(GameTest, AltEnterIsStoredAsPersistedOptionButShowFpsIsNot) {
  Attach();
  game_->KeyMessage(WM_CHAR, VK_RETURN, kAltContextBit);
  game_->KeyMessage(WM_CHAR, 'F', kAltContextBit);
  GlobalOptions().Reset();  // read the file again
  // FullScreenMode survives the reload of the stored options while ShowFPS does not, and the
  // full-screen toggle has been applied to the display at least once.
  EXPECT_EQ(GetGlobalOption("FullScreenMode").value_or(""), "yes");
  EXPECT_FALSE(GetGlobalOption("ShowFPS").has_value());
  EXPECT_GE(engine_->displayApplied, 1);
}

// The stored "no" for ShowHints beats the definition's "yes", both in the game and in the engine's
// settings.
TEST_F(GameTest, StoredOptionsWinOverTheDefinitionAndReachTheEngine) {
  SetGlobalOption("ShowHints", "no");
  Attach();
  EXPECT_EQ(game_->GetOption("ShowHints").ToString(), "no");
  EXPECT_EQ(engine_->settings["ShowHints"], "no");
  // Not stored yet: the definition's value is stored.
  EXPECT_EQ(GetGlobalOption("FullScreenMode").value_or("?"), "no");
  // Not a persisted name: never stored.
  EXPECT_FALSE(GetGlobalOption("Difficulty").has_value());
  // Difficulty still reaches the engine although it is left out of the stored options; a name in
  // neither place reads as null.
  EXPECT_EQ(engine_->settings["Difficulty"], "2");
  EXPECT_TRUE(game_->GetOption("Unknown").IsNull());
}

// While loading, the game refuses to close. After the logos, the first CanClose opens question
// screen Q and still refuses; the next call finds Q open and allows it.
TEST_F(GameTest, CloseIsRefusedWhileLoadingThenAsksOnce) {
  Attach();
  EXPECT_FALSE(game_->CanClose());
  EXPECT_TRUE(game_->OpenScreens()->Contains("L"));
  EXPECT_FALSE(game_->OpenScreens()->Contains("Q"));
  PastLogos();
  EXPECT_FALSE(game_->CanClose());
  EXPECT_TRUE(game_->IsOpen("Q"));
  EXPECT_TRUE(game_->CanClose());  // the question is open already
}

TEST_F(GameTest, FullCoverHidesScreensBelowFromDrawing) {
  Attach();
  PastLogos();
  Ref<ISurface> surface = MakeSurface(100, 100);
  ASSERT_TRUE(game_->ShowScreen("D", {}));
  game_->Draw(surface.get());
  // A small dialog leaves A drawn around it (the rect widget's colour, not the fill).
  EXPECT_EQ(surface->GetPixel(90, 90) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Screen("A")->GetRect(), (TRect{0, 0, 100, 100}));
  // D's rectangle comes from its window position (10, 20) plus the 30x10 "ok" widget: right 40,
  // bottom 30, so pixel (90, 90) lies outside it and still shows A.
  EXPECT_EQ(Query<TGameScreen>(game_->GetScreens()->Get("D"))->GetRect(), (TRect{10, 20, 40, 30}));
}

// SetActive reaches A as well as Q, although only Q is on top.
TEST_F(GameTest, SetActiveReachesEveryOpenScreen) {
  Attach();
  PastLogos();
  game_->ShowScreen("Q", {});
  Screen("A")->calls.clear();
  Screen("Q")->calls.clear();
  game_->SetActive(false);
  EXPECT_EQ(Screen("A")->calls, std::vector<std::string>{"app:off"});
  EXPECT_EQ(Screen("Q")->calls, std::vector<std::string>{"app:off"});
}

TEST_F(GameTest, DetachEmptiesTheStackAndReleasesResourceGroups) {
  Attach();
  PastLogos();
  game_->Detach();
  EXPECT_EQ(game_->OpenScreens()->Count(), 0);
  // Both resource groups are released, in the order the data lists them.
  EXPECT_EQ(engine_->released, (std::vector<std::string>{"base", "late"}));
  EXPECT_FALSE(game_->GetEngine());
}

// E's show effect lasts 200 ms. The loop runs 10 ms frames until AfterShow arrives and reads
// Applying before each frame, so wasApplying tells whether the effect was still playing going into
// the frame that ended it; the 1000 ms cap stops the loop if AfterShow never comes.
TEST_F(GameTest, AfterShowRunsInTheFrameTheShowEffectEnds) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("E", {}));
  Ref<TRecordingScreen> e = Screen("E");
  EXPECT_EQ(e->calls, std::vector<std::string>{"before"});
  EXPECT_TRUE(e->IsAppearing());
  ASSERT_TRUE(Applying("E"));
  int elapsed = 0;
  bool wasApplying = true;
  while (e->calls.size() == 1 && elapsed < 1000) {
    wasApplying = Applying("E");
    Run(10);
    elapsed += 10;
  }
  ASSERT_EQ(e->calls, (std::vector<std::string>{"before", "after"}));
  EXPECT_TRUE(wasApplying) << "the effect was still playing in the frame before";
  EXPECT_FALSE(Applying("E"));
  // AfterShow must come within one frame of the 200 ms, after 20 or 21 frames.
  EXPECT_GE(elapsed, 200);
  EXPECT_LE(elapsed, 210);
  Run(500);
  EXPECT_EQ(e->calls.size(), 2u);
}

TEST_F(GameTest, HideEffectKeepsTheClosingScreenOnTheStackUntilItEnds) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("E", {}));
  // 300 ms is past E's 200 ms show effect, so the close below starts from a fully shown screen.
  Run(300);
  Ref<TRecordingScreen> a = Screen("A");
  a->calls.clear();
  ASSERT_TRUE(game_->CloseScreen(game_->GetScreens()->Get("E"), {}));
  // 29 frames, 290 ms, stay short of the 300 ms hide effect; E stays on the stack and A stays
  // inactive the whole time.
  for (int t = 0; t < 290; t += 10) {
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"A", "E"})) << t;
    Run(10);
  }
  EXPECT_TRUE(Applying("E"));
  EXPECT_FALSE(a->IsActive()) << "frozen until the closing screen leaves";
  EXPECT_TRUE(a->calls.empty());
  // 30 more ms bring the total to 320, past 300: E leaves, and A, on top again, hears of E's
  // close.
  Run(30);
  EXPECT_EQ(StackNames(), std::vector<std::string>{"A"});
  EXPECT_TRUE(a->IsActive());
  EXPECT_EQ(a->calls, std::vector<std::string>{"child:E"});
}

TEST_F(GameTest, AScreenOpenedOverAClosingOneLetsItsHideEffectEnd) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("E", {}));
  Run(300);
  ASSERT_TRUE(game_->CloseScreen(game_->GetScreens()->Get("E"), {}));
  ASSERT_TRUE(game_->ShowScreen("D", {}));
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"A", "E", "D"}));
  // 320 ms covers E's 300 ms hide effect even with D opened over it; E leaves from the middle of
  // the stack and D stays active on top.
  Run(320);
  EXPECT_EQ(StackNames(), (std::vector<std::string>{"A", "D"}));
  EXPECT_TRUE(Query<TGameScreen>(game_->GetScreens()->Get("D"))->IsActive());
  EXPECT_FALSE(Screen("A")->IsActive()) << "the dialog stays on top";
}

// b1 spans x 0 to 20 and b2 x 40 to 60 (anchor_left 40, width 20), so (5, 5) hits b1 and (45, 5)
// hits b2.
TEST_F(GameTest, TheCapturedControlGetsEveryMouseMessage) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("B", {}));
  Ref<TRecordingScreen> b = Screen("B");
  Ref<TButtonControl> b1 = Widget<TButtonControl>("B", "b1");
  Ref<TButtonControl> b2 = Widget<TButtonControl>("B", "b2");
  b->calls.clear();

  EXPECT_TRUE(game_->MouseMessage(WM_LBUTTONDOWN, {5, 5}, 0));
  EXPECT_EQ(b->GetCapture().get(), static_cast<IWidget*>(b1.get()));
  EXPECT_TRUE(b1->GetPressed());
  // Released over b2: the captured b1 takes it (no click, since it is off b1), not b2.
  EXPECT_TRUE(game_->MouseMessage(WM_LBUTTONUP, {45, 5}, 0));
  EXPECT_FALSE(b->GetCapture());
  EXPECT_FALSE(b1->GetPressed());
  EXPECT_TRUE(b->calls.empty());
  // Without a capture the same release goes to b2, which was not pressed.
  EXPECT_FALSE(game_->MouseMessage(WM_LBUTTONUP, {45, 5}, 0));

  // A new capture takes the old one's away, and releasing it is a loss as well.
  game_->MouseMessage(WM_LBUTTONDOWN, {5, 5}, 0);
  // Capturing b2 makes b1 lose the capture, and that loss drops its press.
  b->SetCapture(b2);
  EXPECT_FALSE(b1->GetPressed());
  game_->MouseMessage(WM_LBUTTONDOWN, {45, 5}, 0);  // to the captured b2
  EXPECT_TRUE(b2->GetPressed());
  b->ReleaseCapture();
  EXPECT_FALSE(b2->GetPressed());

  // A press and a release both inside b1 make the one click B records, event b1 with code 1.
  game_->MouseMessage(WM_LBUTTONDOWN, {5, 5}, 0);
  game_->MouseMessage(WM_LBUTTONUP, {6, 6}, 0);
  EXPECT_EQ(b->calls, std::vector<std::string>{"event:b1:1"});
}

// (45, 5) is over b2, so one frame there makes it hovered before a press captures b1.
TEST_F(GameTest, AScreenThatLosesTheTopLetsGoOfHoverAndPressAndTakesHoverBackOnTop) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("B", {}));
  Ref<TRecordingScreen> b = Screen("B");
  Ref<TButtonControl> b1 = Widget<TButtonControl>("B", "b1");
  Ref<TButtonControl> b2 = Widget<TButtonControl>("B", "b2");
  engine_->cursor = {45, 5};
  Run(10);
  ASSERT_TRUE(b2->GetHovered());
  game_->MouseMessage(WM_LBUTTONDOWN, {5, 5}, 0);
  ASSERT_TRUE(b1->GetPressed());

  // A dialog over the screen: nothing under it looks hovered or stays pressed, however long it
  // stays open (the covered screen does not advance).
  ASSERT_TRUE(game_->ShowScreen("D", {}));
  EXPECT_FALSE(b2->GetHovered());
  // Image state 0 is b2's look without hover; it goes back to 1 once b2 is hovered again.
  EXPECT_EQ(b2->GetImageState(), 0);
  EXPECT_FALSE(b1->GetPressed());
  EXPECT_FALSE(b->GetCapture());
  Run(50);
  EXPECT_FALSE(b2->GetHovered());

  // Back on top, the control under the mouse lights up again at the next step.
  ASSERT_TRUE(game_->CloseScreen(game_->GetScreens()->Get("D"), {}));
  Run(10);
  EXPECT_TRUE(b2->GetHovered());
  EXPECT_EQ(b2->GetImageState(), 1);
}

// b1, hidden and b2 are tab stops, but hidden is not visible and plain is no tab stop, so Tab
// cycles only b1 and b2. Focus moves on the Tab key-up; a Tab key-down or another key's key-up
// leaves it where it is.
TEST_F(GameTest, FocusStartsOnTheFirstTabStopAndTabCyclesTheVisibleOnes) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("B", {}));
  Ref<TRecordingScreen> b = Screen("B");
  // Checks that the widgets reporting focus match the screen's focus, and returns their names
  // joined.
  auto focused = [&] {
    std::string names;
    for (const char* n : {"b1", "hidden", "b2", "plain"})
      if (Widget("B", n)->GetFocused()) names += n;
    Ref<IWidget> focus = b->GetFocus();
    EXPECT_EQ(focus ? focus->GetName() : "", names);
    return names;
  };
  EXPECT_EQ(focused(), "b1");
  EXPECT_TRUE(game_->KeyMessage(WM_KEYUP, VK_TAB, 0));
  EXPECT_EQ(focused(), "b2");
  game_->KeyMessage(WM_KEYUP, VK_TAB, 0);
  EXPECT_EQ(focused(), "b1");  // wrapped past "plain", skipping the hidden one
  game_->KeyMessage(WM_KEYDOWN, VK_TAB, 0);
  game_->KeyMessage(WM_KEYUP, 'X', 0);
  EXPECT_EQ(focused(), "b1");
  // A left press on a tab-stop control focuses it.
  game_->MouseMessage(WM_LBUTTONDOWN, {45, 5}, 0);
  game_->MouseMessage(WM_LBUTTONUP, {45, 5}, 0);
  EXPECT_EQ(focused(), "b2");
  // Hiding the screen blurs it.
  ASSERT_TRUE(game_->CloseScreen(game_->GetScreens()->Get("B"), {}));
  // Closing B takes the focus off b2.
  EXPECT_FALSE(Widget("B", "b2")->GetFocused());
}

// B's definition makes b2 its enter button and plain its escape button.
TEST_F(GameTest, EscapeEnterAndTheArrowsWorkTheScreenFromTheKeyboard) {
  Attach();
  PastLogos();
  ASSERT_TRUE(game_->ShowScreen("B", {}));
  Ref<TRecordingScreen> b = Screen("B");
  // One full press, down then up, returning only the calls B recorded during it.
  auto key = [&](uint32_t vk) {
    b->calls.clear();
    game_->KeyMessage(WM_KEYDOWN, vk, 0);
    game_->KeyMessage(WM_KEYUP, vk, 0);
    return b->calls;
  };
  using Calls = std::vector<std::string>;
  // The focus starts on b1: Enter and Space click it; Escape clicks the screen's escape button.
  EXPECT_EQ(key(VK_RETURN), Calls{"event:b1:1"});
  EXPECT_EQ(key(VK_SPACE), Calls{"event:b1:1"});
  EXPECT_EQ(key(VK_ESCAPE), Calls{"event:plain:1"});
  // The arrows walk the tab stops both ways, over hidden and disabled ones.
  key(VK_RIGHT);
  EXPECT_TRUE(Widget("B", "b2")->GetFocused());
  key(VK_DOWN);
  EXPECT_TRUE(Widget("B", "b1")->GetFocused());
  key(VK_UP);
  EXPECT_TRUE(Widget("B", "b2")->GetFocused());
  // With b2 disabled, b1 is the only stop left for the arrows, so Left and Right both stay on it.
  Widget("B", "b2")->SetEnabled(false);
  key(VK_LEFT);
  EXPECT_TRUE(Widget("B", "b1")->GetFocused());
  key(VK_RIGHT);
  EXPECT_TRUE(Widget("B", "b1")->GetFocused()) << "the disabled b2 is no stop";
  // Without a focus Enter clicks the enter button, when it is enabled; other keys click nothing.
  for (const char* name : {"b1", "b2"}) Widget("B", name)->SetProperty("tabstop", false);
  // Neither button is a tab stop now and the focus is cleared, so Enter falls to the enter button
  // b2, which is disabled at first.
  b->SetFocus(nullptr);
  EXPECT_TRUE(key(VK_RETURN).empty());
  Widget("B", "b2")->SetEnabled(true);
  EXPECT_EQ(key(VK_RETURN), Calls{"event:b2:1"});
  EXPECT_TRUE(key('X').empty());
}

// The cursor's hotspot is (3, 4), so a mouse at (50, 60) anchors the cursor widget at (47, 56).
TEST_F(GameTest, TheCursorFollowsTheMouseByItsHotspotAndRestartsOnAHandledPress) {
  Attach();
  engine_->cursor = {50, 60};
  PastLogos();
  Ref<IWidget> cursor = game_->GetCursors()->GetCurrentCursor()->GetWidget();
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(cursor->GetVisible());
  EXPECT_EQ(cursor->GetAnchorLeft(), 47);
  EXPECT_EQ(cursor->GetAnchorTop(), 56);
  ASSERT_TRUE(game_->ShowScreen("B", {}));
  // 30 ms of updates move the cursor's animation clock forward, giving a nonzero time that a
  // restart would reset to 0.
  game_->Update(30);
  const int64_t before = cursor->GetProperty("currenttime").ToInt();
  ASSERT_GT(before, 0);
  // Only a left press that a widget handles restarts the animation: (95, 95) is over no button,
  // buttons take no right press and a move is no press, while the last case presses b1.
  struct Case {
    uint32_t message;
    TPoint at;
    bool restarts;
  } cases[] = {
      {WM_LBUTTONDOWN, {95, 95}, false},  // nothing there handles it
      {WM_RBUTTONDOWN, {5, 5}, false},    // buttons take no right press
      {WM_MOUSEMOVE, {5, 5}, false},
      {WM_LBUTTONDOWN, {5, 5}, true},
  };
  for (const Case& c : cases) {
    game_->MouseMessage(c.message, c.at, 0);
    EXPECT_EQ(cursor->GetProperty("currenttime").ToInt(), c.restarts ? 0 : before) << c.message;
  }
}

}  // namespace
}  // namespace lumessa::test
