// The standard screens on a real game: the new-user screen and its name rules, the profile list
// with creating and deleting players (saved at once), the options bound to the engine settings,
// the splash and its wait button, the logos sequence, the close query, and the main menu that
// asks for a player.
#include "shell/standard_screens.h"

#include "persistence/global_options.h"
#include "persistence/languages.h"
#include "platform/platform.h"
#include "player_files_fixture.h"
#include "shell/main_screen.h"
#include "shell/profile_screens.h"
#include "support/test_files.h"
#include "widgets/control.h"
#include "widgets/list_box.h"
#include "widgets/track_bar.h"

namespace lumessa::test {
namespace {

// Screens of type test_recording_screen have empty windows. "A" is opened below the screen under
// test, so its lastChildResult shows what a closed child answered. splashgs and maings name the
// screens that the game's own start opens. TotalUpdates="4" makes each splash update a quarter of
// the bar. PlainSplash names a wait button that is not in its window.
constexpr std::string_view kGame = R"(<game type="Game" splashgs="GS_Splash" maings="GS_Main">
  <gamescreens>
    <gamescreen type="test_recording_screen" name="A"><window/></gamescreen>
    <gamescreen type="GameScreenNewUser" name="GS_NewUser"><window><widgets>
      <widget type="EditControl" name="edit_name" visible="yes" enabled="yes" tabstop="yes"
              width="100" height="20"/>
      <widget type="ButtonControl" name="button_cancel" visible="yes" enabled="yes" width="10" height="10"/>
      <widget type="ButtonControl" name="button_ok" visible="yes" enabled="yes" width="10" height="10"/>
    </widgets></window></gamescreen>
    <gamescreen type="test_recording_screen" name="GS_QueryNotUniqueName"><window/></gamescreen>
    <gamescreen type="GameScreenUserProfiles" name="GS_UserProfiles"><window><widgets>
      <widget type="ListBoxControl" name="listbox_profiles" visible="yes" enabled="yes"
              width="100" height="100" rowheight="10"/>
      <widget type="ButtonControl" name="button_ok" visible="yes" enabled="yes"/>
      <widget type="ButtonControl" name="button_cancel" visible="yes" enabled="yes"/>
      <widget type="ButtonControl" name="button_delete" visible="yes" enabled="yes"/>
    </widgets></window></gamescreen>
    <gamescreen type="GameScreenQueryDeleteProfile" name="GS_QueryDeleteProfile"><window><widgets>
      <widget type="text_widget" name="label_user_profile_name" visible="yes" text="old"/>
      <widget type="ButtonControl" name="button_yes" visible="yes" enabled="yes"/>
      <widget type="ButtonControl" name="button_no" visible="yes" enabled="yes"/>
    </widgets></window></gamescreen>
    <gamescreen type="GameScreenOptions" name="GS_Options"><window><widgets>
      <widget type="TrackBarControl" name="trackbar_musicvolume" visible="yes" enabled="yes"
              tabstop="yes" width="100" height="10" max="100"/>
      <widget type="TrackBarControl" name="trackbar_soundvolume" visible="yes" enabled="yes"
              width="100" height="10" max="100"/>
      <widget type="CheckBoxControl" name="checkbox_screenmode" visible="yes" enabled="yes"/>
      <widget type="CheckBoxControl" name="checkbox_showhints" visible="yes" enabled="yes"/>
      <widget type="ButtonControl" name="button_highscores" visible="yes" enabled="yes"/>
    </widgets></window></gamescreen>
    <gamescreen type="test_recording_screen" name="GS_HighScores"><window/></gamescreen>
    <gamescreen type="GameScreenSplashProgress" name="GS_Splash" wait_button_name="button_go"
                TotalUpdates="4"><window><widgets>
      <widget type="group_widget" name="image_loading" visible="yes"><widgets>
        <widget type="ProgressBarControl" name="progress" visible="yes" width="40" height="4">
          <widgets><widget type="rect_widget" name="bar" visible="yes" width="40" height="4"/></widgets>
        </widget>
      </widgets></widget>
      <widget type="group_widget" name="image_loaded" visible="no"/>
      <widget type="ButtonControl" name="button_go" visible="no" enabled="yes"/>
    </widgets></window></gamescreen>
    <gamescreen type="GameScreenSplash" name="PlainSplash" wait_button_name="missing">
      <window/></gamescreen>
    <gamescreen type="GameScreenSplashLogos" name="GS_Logos"><window><widgets>
      <widget type="SequenceControl" name="logos" visible="yes" enabled="yes" mousestop="yes"
              width="50" height="50">
        <widgets><widget type="rect_widget" name="only" visible="yes" width="5" height="5"/></widgets>
      </widget>
    </widgets></window></gamescreen>
    <gamescreen type="GameScreenQuit" name="GS_Quit"><window><widgets>
      <widget type="ButtonControl" name="button_exit" visible="yes" enabled="yes"/>
      <widget type="ButtonControl" name="button_cancel" visible="yes" enabled="yes"/>
    </widgets></window></gamescreen>
    <gamescreen type="LumessaGameScreenMain" name="GS_Main"><window><widgets>
      <widget type="text_widget" name="welcome_message" visible="yes"/>
    </widgets></window></gamescreen>
  </gamescreens>
</game>)";

// Quit only counts its calls and the program keeps running, so a test can read how often the close
// query ended the game and then go on.
class TQuitEngine : public TFileEngine {
 public:
  using TFileEngine::TFileEngine;
  void Quit() override { ++quits; }
  int quits = 0;
};

// The order in SetUp matters. The CreateNewUser macro is the text of the profile list's first row.
// The language file supplies the %username% greeting for the main screen. The user data folder
// must be set before the game loads and attaches. TearDown clears the same globals so that no test
// sees another's languages, folder or reader.
class StandardScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureShellClasses();
    ResetLanguages();
    SetMacro("CreateNewUser", "New player...");
    engine = MakeRef<TQuitEngine>(MakeTestFolder());
    // A language string, as the game ships it: expanded with the macros it names.
    std::string lang = (engine->user.parent_path() / "test.lng").string();
    WriteFile(lang, R"(<language id="en"><strings>
      <string name="welcome">Hello, %username%!</string></strings></language>)");
    ASSERT_TRUE(Languages().LoadLanguageFile(lang));
    GlobalOptions().SetUserDataFolder(engine->user.string() + "/");
    game = LoadGame(kGame);
    ASSERT_TRUE(game);
  }
  void TearDown() override {
    // If SetUp failed before the game was loaded, game is null and there is nothing to detach.
    if (game) game->Detach();
    GlobalOptions().SetUserDataFolder({});
    ResetLanguages();
    ResetCurrentReader();
  }

  // Saves these players (the first is current when `current` is empty) and attaches the game.
  void StartWith(std::initializer_list<std::string_view> names, std::string_view current = {}) {
    Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
    for (std::string_view name : names) profiles->GetOrCreate(name);
    // With no names nothing is written, so the game attaches to a new folder with no saved
    // players.
    if (names.size() > 0) {
      profiles->SetCurrentByName(current.empty() ? *names.begin() : current);
      ASSERT_TRUE(profiles->Save(engine.get()));
    }
    // The players are saved before the engine is attached, so they are on disk when the game takes
    // the engine.
    game->AttachEngine(engine.get());
  }
  template <class T = TGameScreen>
  Ref<T> Screen(std::string_view name) {
    return Query<T>(game->GetScreens()->Get(TVariant(name)));
  }
  Ref<IWidget> Widget(std::string_view screen, std::string_view path) {
    return Screen(screen)->FindWidget(path);
  }
  // The widget's event as its screen receives it.
  void Send(std::string_view screen, std::string_view widget, int code) {
    // Calls HandleEvent directly instead of going through input, so the widget's own state (a list
    // selection, a check box state, an edit's text) must be set before the event is sent.
    Screen(screen)->HandleEvent(Widget(screen, widget), code, TVariant(int64_t(0)));
  }
  // Open screens in order from the bottom to the top: showing "A" and then the new-user screen
  // gives {"A", "GS_NewUser"}.
  std::vector<std::string> Stack() {
    std::vector<std::string> names;
    for (int i = 0; i < game->OpenScreens()->Count(); ++i)
      names.push_back(game->OpenScreens()->Get(i)->GetName());
    return names;
  }
  // The players in users.dat as the game reads them, the current one marked with "*".
  std::vector<std::string> SavedPlayers() {
    // Reads a fresh collection from disk, so the result shows what was saved, not the game's
    // memory. "(not saved)" marks a failed load and appears in no expected list.
    Ref<TUserProfileCollection> saved = NewObject<TUserProfileCollection>();
    if (!saved->Load(engine.get())) return {"(not saved)"};
    std::vector<std::string> out;
    for (int i = 0; i < saved->Count(); ++i) {
      Ref<IUserProfile> p = saved->Get(TVariant(int64_t(i)));
      out.push_back((p == saved->GetCurrent() ? "*" : "") + p->GetName());
    }
    return out;
  }
  std::vector<std::string> ListItems() {
    Ref<TListBoxControl> list =
        Query<TListBoxControl>(Widget("GS_UserProfiles", "listbox_profiles"));
    std::vector<std::string> out;
    for (int i = 0; i < list->GetItemCount(); ++i) {
      std::string text = list->GetItemText(TVariant(int64_t(i)));
      // A selected index of -1 marks no row, so the list comes back without any "*".
      out.push_back((i == list->GetSelectedIndex() ? "*" : "") + text);
    }
    return out;
  }
  Ref<IListBox> List() { return Query<IListBox>(Widget("GS_UserProfiles", "listbox_profiles")); }
  // Types the name into the new-user screen as the edit reports it.
  void EnterName(std::string_view name) {
    // The screen learns of the text through the edit's char event, which is sent after the text is
    // set.
    Widget("GS_NewUser", "edit_name")->SetProperty("text_utf8", TVariant(name));
    Send("GS_NewUser", "edit_name", kEventEditChar);
  }
  Ref<TRecordingScreen> Below() { return Screen<TRecordingScreen>("A"); }

  Ref<TQuitEngine> engine;
  Ref<TGame> game;
};

// ---------------------------------------------------------------------------------------------
// New user

TEST_F(StandardScreensTest, ANewNameIsAnsweredTrimmedByOkOrEnter) {
  StartWith({"Ann"});
  // Each round checks one path to OK: the OK button first, then the Enter key.
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Enter" : "OK");
    ASSERT_TRUE(game->ShowScreen("A", {}));
    ASSERT_TRUE(game->ShowScreen("GS_NewUser", {}));
    EnterName(" \tCat  ");
    if (byKey) {
      // The edit has the focus and does not take Enter.
      ASSERT_TRUE(Screen("GS_NewUser")->GetFocus());
      // KeyMessage returning true shows the game handled Enter; because the edit does not take it,
      // the screen treats it as OK.
      EXPECT_TRUE(game->KeyMessage(WM_KEYDOWN, VK_RETURN, 1));
    } else {
      Send("GS_NewUser", "button_ok", kEventClick);
    }
    EXPECT_EQ(Stack(), std::vector<std::string>{"A"});
    ASSERT_TRUE(Below()->lastChildResult);
    EXPECT_EQ(Below()->lastChildResult->GetValue("user_name").ToString(), "Cat");
    // The screen answers only; the profile is made by whoever asked.
    EXPECT_FALSE(GamePart<IUserProfileCollection>(game, kProfilesPart)->GetByKey("Cat"));
    // Closing "A" empties the stack, so the next round starts as the first did.
    game->CloseScreen(Below(), {});
  }
}

TEST_F(StandardScreensTest, ABlankOrTakenNameKeepsTheScreenBehindTheQuery) {
  StartWith({"Ann"});
  // Blank names and names that differ from "Ann" only in case or in surrounding spaces are all
  // refused the same way.
  for (std::string_view name : {"", "   \t", "ann", " ANN "}) {
    SCOPED_TRACE(std::string("name \"") + std::string(name) + "\"");
    ASSERT_TRUE(game->ShowScreen("GS_NewUser", {}));
    EnterName(name);
    Send("GS_NewUser", "button_ok", kEventClick);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"GS_NewUser", "GS_QueryNotUniqueName"}));
    // The query is closed before the new-user screen, top first, so the next round starts with an
    // empty stack.
    game->CloseScreen(Screen("GS_QueryNotUniqueName"), {});
    game->CloseScreen(Screen("GS_NewUser"), {});
  }
}

TEST_F(StandardScreensTest, ANecessaryNameCannotBeCancelled) {
  StartWith({});
  Ref<IWidget> cancel = Widget("GS_NewUser", "button_cancel");
  ASSERT_TRUE(game->ShowScreen("A", {}));

  ASSERT_TRUE(game->ShowScreen("GS_NewUser", Params({{"Necessary", "yes"}})));
  EXPECT_FALSE(cancel->GetEnabled());
  // Escape is still reported as handled even though the necessary screen stays open.
  EXPECT_TRUE(game->KeyMessage(WM_KEYDOWN, VK_ESCAPE, 1));
  EXPECT_EQ(Stack(), (std::vector<std::string>{"A", "GS_NewUser"}));
  EnterName("Dee");
  Send("GS_NewUser", "button_ok", kEventClick);
  EXPECT_EQ(Stack(), std::vector<std::string>{"A"});

  // The next opening starts empty and can be cancelled (by Escape: no result).
  ASSERT_TRUE(game->ShowScreen("GS_NewUser", Params({{"user_name", "Eve"}})));
  // "Necessary" is not carried over from the opening before, so cancel is enabled again; the
  // "user_name" parameter fills the edit and the entered name.
  EXPECT_TRUE(cancel->GetEnabled());
  EXPECT_EQ(Widget("GS_NewUser", "edit_name")->GetProperty("text_utf8").ToString(), "Eve");
  EXPECT_EQ(Screen<TGameScreenNewUser>("GS_NewUser")->GetEnteredName(), "Eve");
  EXPECT_TRUE(game->KeyMessage(WM_KEYDOWN, VK_ESCAPE, 1));
  EXPECT_EQ(Stack(), std::vector<std::string>{"A"});
  // The Escape close leaves "A" with no result, in place of the one the earlier OK gave it.
  EXPECT_FALSE(Below()->lastChildResult);
}

// ---------------------------------------------------------------------------------------------
// Profiles

TEST_F(StandardScreensTest, TheListShowsCreateNewAndThePlayersWithTheCurrentOneSelected) {
  // "bob" selects "Bob", so the name given to SetCurrentByName matches regardless of case.
  StartWith({"Ann", "Bob", "Cy"}, "bob");
  ASSERT_TRUE(game->ShowScreen("GS_UserProfiles", {}));
  // Row 0 is always the macro text, and row i holds player i-1, so the players' rows are shifted
  // by one.
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"New player...", "Ann", "*Bob", "Cy"}));

  // Choosing Cy and OK makes her current, saved at once.
  List()->SetSelectedIndex(3);
  // The selection is set on the list and then announced, because Send does not come from the list
  // itself.
  Send("GS_UserProfiles", "listbox_profiles", kEventListSelect);
  Send("GS_UserProfiles", "button_ok", kEventClick);
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(SavedPlayers(), (std::vector<std::string>{"Ann", "Bob", "*Cy"}));
  EXPECT_EQ(List()->GetSelectedIndex(), -1) << "the list is emptied when the screen hides";

  // Cancel changes nothing.
  ASSERT_TRUE(game->ShowScreen("GS_UserProfiles", {}));
  // Row 1 is Ann; after cancel the current player is still Cy.
  List()->SetSelectedIndex(1);
  Send("GS_UserProfiles", "listbox_profiles", kEventListSelect);
  Send("GS_UserProfiles", "button_cancel", kEventClick);
  EXPECT_EQ(GamePart<IUserProfileCollection>(game, kProfilesPart)->GetCurrent()->GetName(), "Cy");
}

TEST_F(StandardScreensTest, TheFirstItemAsksForANameThatBecomesTheCurrentPlayer) {
  StartWith({"Ann"});
  ASSERT_TRUE(game->ShowScreen("GS_UserProfiles", {}));
  List()->SetSelectedIndex(0);
  // Selecting row 0 is enough to open the new-user screen; no OK is needed. Cancel stays enabled
  // because players already exist.
  Send("GS_UserProfiles", "listbox_profiles", kEventListSelect);
  ASSERT_EQ(Stack(), (std::vector<std::string>{"GS_UserProfiles", "GS_NewUser"}));
  EXPECT_TRUE(Widget("GS_NewUser", "button_cancel")->GetEnabled()) << "not necessary";
  EnterName("Zoe");
  Send("GS_NewUser", "button_ok", kEventClick);
  // The new player's OK closes both screens, and Zoe is added after Ann and made current.
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(SavedPlayers(), (std::vector<std::string>{"Ann", "*Zoe"}));
}

TEST_F(StandardScreensTest, DeletingAsksFirstAndTheSelectionMovesOn) {
  StartWith({"Ann", "Bob", "Cy"}, "Bob");
  ASSERT_TRUE(game->ShowScreen("GS_UserProfiles", {}));

  // The first item cannot be deleted.
  List()->SetSelectedIndex(0);
  Send("GS_UserProfiles", "button_delete", kEventClick);
  // Delete on row 0 opens no query.
  EXPECT_EQ(Stack(), std::vector<std::string>{"GS_UserProfiles"});

  // "No" keeps the player.
  List()->SetSelectedIndex(2);
  Send("GS_UserProfiles", "listbox_profiles", kEventListSelect);
  Send("GS_UserProfiles", "button_delete", kEventClick);
  ASSERT_EQ(Stack(), (std::vector<std::string>{"GS_UserProfiles", "GS_QueryDeleteProfile"}));
  EXPECT_EQ(
      Widget("GS_QueryDeleteProfile", "label_user_profile_name")->GetProperty("text").ToString(),
      "Bob");
  Send("GS_QueryDeleteProfile", "button_no", kEventClick);
  EXPECT_EQ(GamePart<IUserProfileCollection>(game, kProfilesPart)->Count(), 3);

  // "Yes" deletes the current player: the next one in the list becomes current.
  Send("GS_UserProfiles", "button_delete", kEventClick);
  Send("GS_QueryDeleteProfile", "button_yes", kEventClick);
  EXPECT_EQ(Stack(), std::vector<std::string>{"GS_UserProfiles"});
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"New player...", "Ann", "*Cy"}));
  EXPECT_EQ(SavedPlayers(), (std::vector<std::string>{"Ann", "*Cy"}));

  // Deleting the last row keeps the selection on the last item.
  Send("GS_UserProfiles", "button_delete", kEventClick);
  Send("GS_QueryDeleteProfile", "button_yes", kEventClick);
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"New player...", "*Ann"}));
  EXPECT_EQ(SavedPlayers(), (std::vector<std::string>{"*Ann"}));
}

TEST_F(StandardScreensTest, DeletingTheLastPlayerAsksForANewOne) {
  StartWith({"Ann"});
  ASSERT_TRUE(game->ShowScreen("GS_UserProfiles", {}));
  // With a single player, the current one is selected on row 1.
  ASSERT_EQ(List()->GetSelectedIndex(), 1);
  Send("GS_UserProfiles", "button_delete", kEventClick);
  Send("GS_QueryDeleteProfile", "button_yes", kEventClick);
  EXPECT_FALSE(GamePart<IUserProfileCollection>(game, kProfilesPart)->GetCurrent());
  EXPECT_EQ(GamePart<IUserProfileCollection>(game, kProfilesPart)->Count(), 0);
  // The saved file now loads as an empty list, not as "(not saved)".
  EXPECT_TRUE(SavedPlayers().empty());
  ASSERT_EQ(Stack(), (std::vector<std::string>{"GS_UserProfiles", "GS_NewUser"}));
  EXPECT_FALSE(Widget("GS_NewUser", "button_cancel")->GetEnabled()) << "necessary";

  EnterName("Max");
  Send("GS_NewUser", "button_ok", kEventClick);
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Max"});
}

// ---------------------------------------------------------------------------------------------
// Options

TEST_F(StandardScreensTest, OptionsShowTheSettingsAndApplyChangesAtOnce) {
  // "loud" is not a number, so the music slider shows 0. FullScreenMode "no" clears the
  // screen-mode box, and the game option ShowHints "yes" checks the hints box, overriding the
  // false set below before the screen is shown.
  engine->settings = {{"FullScreenMode", "no"}, {"SoundVolume", "70"}, {"MusicVolume", "loud"}};
  game->SetOptionValue("ShowHints", "yes");
  StartWith({});
  Ref<TTrackBarControl> music =
      Query<TTrackBarControl>(Widget("GS_Options", "trackbar_musicvolume"));
  Ref<TTrackBarControl> sound =
      Query<TTrackBarControl>(Widget("GS_Options", "trackbar_soundvolume"));
  // The tick sound is given to the sound slider only. After both sliders move, exactly one play is
  // recorded, so moving the music slider plays nothing.
  Ref<TFakeSoundCollection> ticks = NewObject<TFakeSoundCollection>();
  ticks->AddSound("sound_checksoundvolume");
  Query<TAbstractWidget>(sound)->SetSounds(ticks);
  Ref<IWidget> screenMode = Widget("GS_Options", "checkbox_screenmode");
  Ref<IWidget> hints = Widget("GS_Options", "checkbox_showhints");
  hints->SetProperty("CheckBoxState", false);

  ASSERT_TRUE(game->ShowScreen("GS_Options", {}));
  EXPECT_EQ(sound->GetPosition(), 70);
  EXPECT_EQ(music->GetPosition(), 0) << "a volume that is no number";
  EXPECT_FALSE(screenMode->GetProperty("CheckBoxState").ToBool(true));
  EXPECT_TRUE(hints->GetProperty("CheckBoxState").ToBool(false));
  EXPECT_TRUE(engine->plays.empty()) << "showing the volume is no change of it";

  // The player moves the sliders and ticks the boxes: engine, options and the store follow.
  music->SetPosition(25);
  sound->SetPosition(40);
  EXPECT_EQ(engine->settings["MusicVolume"], "25");
  EXPECT_EQ(engine->settings["SoundVolume"], "40");
  EXPECT_EQ(GetGlobalOption("MusicVolume"), "25");
  ASSERT_EQ(engine->plays.size(), 1u);
  EXPECT_EQ(engine->plays[0].sound, "sound_checksoundvolume");
  // The count of display applications is taken before the toggle, so a rise proves the screen mode
  // was applied again.
  const int applied = engine->displayApplied;
  screenMode->SetProperty("CheckBoxState", true);
  Send("GS_Options", "checkbox_screenmode", kEventCheckToggled);
  hints->SetProperty("CheckBoxState", false);
  Send("GS_Options", "checkbox_showhints", kEventCheckToggled);
  EXPECT_EQ(engine->settings["FullScreenMode"], "yes");
  EXPECT_GT(engine->displayApplied, applied);
  EXPECT_EQ(game->GetOption("ShowHints").ToString(), "no");
  EXPECT_EQ(GetGlobalOption("ShowHints"), "no");

  // High scores open over it; Escape (the slider has the focus) closes it.
  Send("GS_Options", "button_highscores", kEventClick);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"GS_Options", "GS_HighScores"}));
  game->CloseScreen(Screen("GS_HighScores"), {});
  // The music slider is the only tabstop, so after the high scores close it holds the focus and
  // Escape closes the options.
  ASSERT_TRUE(Screen("GS_Options")->GetFocus());
  EXPECT_TRUE(game->KeyMessage(WM_KEYDOWN, VK_ESCAPE, 1));
  EXPECT_TRUE(Stack().empty());
}

TEST_F(StandardScreensTest, SettingsTheEngineLacksHideTheirControls) {
  // With only SoundVolume among the engine settings and no ShowHints option set on the game, the
  // sound slider is the only control that stays visible.
  engine->settings = {{"SoundVolume", "70"}};
  StartWith({});
  ASSERT_TRUE(game->ShowScreen("GS_Options", {}));
  EXPECT_FALSE(Widget("GS_Options", "checkbox_screenmode")->GetVisible());
  EXPECT_FALSE(Widget("GS_Options", "checkbox_showhints")->GetVisible());
  EXPECT_FALSE(Widget("GS_Options", "trackbar_musicvolume")->GetVisible());
  EXPECT_TRUE(Widget("GS_Options", "trackbar_soundvolume")->GetVisible());
}

// ---------------------------------------------------------------------------------------------
// Splash, logos, quit

TEST_F(StandardScreensTest, TheSplashWaitsForItsButtonOnlyOnceLoaded) {
  StartWith({"Ann"});
  // While loading the button does nothing (it would open the main screen under the splash).
  ASSERT_TRUE(game->ShowScreen("GS_Splash", {}));
  Ref<TGameScreenSplashProgress> splash = Screen<TGameScreenSplashProgress>("GS_Splash");
  // The click is ignored while loading, and the splash stays alone on the stack.
  Send("GS_Splash", "button_go", kEventClick);
  EXPECT_EQ(Stack(), std::vector<std::string>{"GS_Splash"});
  Ref<IWidget> progress = Widget("GS_Splash", "image_loading/progress");
  std::vector<double> positions;
  // With TotalUpdates 4, each update adds 0.25 to the bar's position, which stops at 1: six
  // updates give 0.25, 0.5, 0.75, 1, 1, 1.
  for (int i = 0; i < 6; ++i) {
    splash->AdvanceTime(10);
    positions.push_back(progress->GetProperty("position").ToFloat(-1));
  }
  EXPECT_EQ(positions, (std::vector<double>{0.25, 0.5, 0.75, 1, 1, 1}));
  game->CloseScreen(splash, {});

  // The game's own start: the splash comes back with "LoadComplete" and waits.
  game->Update(10);  // no logos: loading runs in this first frame
  // The game's own start shows GS_Splash, loads, and brings it back with LoadComplete; it then
  // swaps the loading image for the loaded one and shows the wait button.
  EXPECT_FALSE(game->IsLoading());
  ASSERT_EQ(Stack(), std::vector<std::string>{"GS_Splash"});
  EXPECT_TRUE(splash->IsLoaded());
  EXPECT_TRUE(Widget("GS_Splash", "button_go")->GetVisible());
  EXPECT_FALSE(Widget("GS_Splash", "image_loading")->GetVisible());
  EXPECT_TRUE(Widget("GS_Splash", "image_loaded")->GetVisible());
  // Nothing is released while the splash waits; the button press releases "splash" and then
  // "splash2" and replaces the splash with the main screen.
  EXPECT_TRUE(engine->released.empty());

  Send("GS_Splash", "button_go", kEventClick);
  EXPECT_EQ(Stack(), std::vector<std::string>{"GS_Main"});
  EXPECT_EQ(engine->released, (std::vector<std::string>{"splash", "splash2"}));
}

TEST_F(StandardScreensTest, ASplashWithoutItsButtonGoesOnAtOnce) {
  StartWith({"Ann"});
  ASSERT_TRUE(game->ShowScreen("PlainSplash", {}));
  // Without LoadComplete the splash just stays open.
  EXPECT_EQ(Stack(), std::vector<std::string>{"PlainSplash"});
  game->CloseScreen(Screen("PlainSplash"), {});
  ASSERT_TRUE(game->ShowScreen("PlainSplash", Params({{"LoadComplete", "yes"}})));
  // The main screen opens (the game closes only the splash it names itself).
  EXPECT_EQ(Stack(), (std::vector<std::string>{"PlainSplash", "GS_Main"}));
}

// The splash's keys are data, not properties by name; the bar needs at least one update.
TEST(SplashKeys, LoadClampAndSaveAsTheScreensAlwaysDid) {
  // Each case gives the XML attributes, the total they load to, and the TotalUpdates text that
  // Save writes. No attribute loads 200 and writes nothing; 0 and -7 are raised to 1 and written
  // as "1"; 12 is kept as it is.
  struct TCase {
    std::string_view attributes;
    int total;
    std::optional<std::string> savedTotal;  // none: not written
  };
  for (const TCase& c : {TCase{"", 200, std::nullopt}, TCase{R"(TotalUpdates="0")", 1, "1"},
                         TCase{R"(TotalUpdates="-7")", 1, "1"},
                         TCase{R"(TotalUpdates="12" wait_button_name="go")", 12, "12"}}) {
    SCOPED_TRACE(c.attributes);
    Ref<TGameScreenSplashProgress> splash = NewObject<TGameScreenSplashProgress>();
    splash->Load(LoadStorageFromText("<gamescreen " + std::string(c.attributes) + "/>"));
    EXPECT_EQ(splash->GetTotalUpdates(), c.total);
    // Neither key can be read as a property by name; they are reached only through the getters.
    EXPECT_TRUE(splash->GetProperty("TotalUpdates").IsNull());
    EXPECT_TRUE(splash->GetProperty("wait_button_name").IsNull());

    Ref<IHierStorage> saved = LoadStorageFromText("<gamescreen/>");
    splash->Save(saved);
    const std::optional<std::string_view> total = saved->ReadValueView("TotalUpdates", {});
    // The view is copied into a string so that it can be compared with the case's expected text,
    // including the case where nothing was written.
    EXPECT_EQ(total ? std::optional<std::string>(*total) : std::nullopt, c.savedTotal);
    // The button's name is written even when it is empty.
    const std::optional<std::string_view> button = saved->ReadValueView("wait_button_name", {});
    ASSERT_TRUE(button) << saved->GetXml();
    EXPECT_EQ(*button, splash->GetWaitButtonName());
    splash->Done();
  }
}

TEST_F(StandardScreensTest, TheLogosCloseAfterTheLastStep) {
  StartWith({"Ann"});
  ASSERT_TRUE(game->ShowScreen("GS_Logos", {}));
  // One update shows the first and only logo of the sequence.
  Screen("GS_Logos")->AdvanceTime(10);  // the first logo shows
  EXPECT_TRUE(Widget("GS_Logos", "logos/only")->GetVisible());
  // The click at (5, 5) lands inside the 50 by 50 sequence, which has mousestop set. Stepping past
  // its only logo closes the screen.
  game->MouseMessage(WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
  EXPECT_FALSE(game->IsOpen("GS_Logos"));
}

TEST_F(StandardScreensTest, TheCloseQueryQuitsOrStays) {
  StartWith({"Ann"});
  ASSERT_TRUE(game->ShowScreen("GS_Quit", {}));
  Send("GS_Quit", "button_cancel", kEventClick);
  EXPECT_TRUE(Stack().empty());
  // Cancel closes the query without calling Quit.
  EXPECT_EQ(engine->quits, 0);

  ASSERT_TRUE(game->ShowScreen("GS_Quit", {}));
  Send("GS_Quit", "button_exit", kEventClick);
  EXPECT_EQ(engine->quits, 1);

  // Anything opened over the query ends the program when it closes.
  ASSERT_TRUE(game->ShowScreen("A", {}));
  game->CloseScreen(Screen("A"), {});
  EXPECT_EQ(engine->quits, 2);
}

// ---------------------------------------------------------------------------------------------
// Main menu

TEST_F(StandardScreensTest, TheMainMenuAsksForAPlayerWhenThereIsNone) {
  StartWith({});
  // With no players, showing the main screen opens a necessary new-user screen over it at once.
  ASSERT_TRUE(game->ShowScreen("GS_Main", {}));
  ASSERT_EQ(Stack(), (std::vector<std::string>{"GS_Main", "GS_NewUser"}));
  EXPECT_FALSE(Widget("GS_NewUser", "button_cancel")->GetEnabled());
  EnterName("Lia");
  Send("GS_NewUser", "button_ok", kEventClick);
  EXPECT_EQ(Stack(), std::vector<std::string>{"GS_Main"});
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Lia"});
  // The greeting comes from the language string, with %username% replaced by the new current
  // player's name.
  EXPECT_EQ(Widget("GS_Main", "welcome_message")->GetProperty("text").ToString(), "Hello, Lia!");
}

TEST_F(StandardScreensTest, TheMainMenuGreetsTheCurrentPlayer) {
  StartWith({"Ann", "Bob"}, "Bob");
  ASSERT_TRUE(game->ShowScreen("GS_Main", {}));
  EXPECT_EQ(Stack(), std::vector<std::string>{"GS_Main"});
  EXPECT_EQ(Widget("GS_Main", "welcome_message")->GetProperty("text").ToString(), "Hello, Bob!");
}

TEST_F(StandardScreensTest, APlayerNameWithPercentSignsIsShownAsTyped) {
  // The name's own %welcome% is left as typed: only the string's macro is replaced, not text
  // inside the name that replaces it.
  StartWith({"50%welcome%"}, "50%welcome%");
  ASSERT_TRUE(game->ShowScreen("GS_Main", {}));
  EXPECT_EQ(Widget("GS_Main", "welcome_message")->GetProperty("text").ToString(),
            "Hello, 50%welcome%!");
}

}  // namespace
}  // namespace lumessa::test
