// The standard screens of the built data set, played through the executable: the logos clicked
// through, the loading splash and its Continue button, the first start asking for a name, the
// profile list deleting a player through its query, the options storing the music volume, the
// high scores, Alt+Enter and quitting through the close query. The player files are checked
// with the program's own reading code.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "archives/data_file.h"
#include "e2e_harness.h"
#include "engine/engine.h"
#include "persistence/global_options.h"
#include "shell/profiles.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;

// Start-up as a player does it: each logo is clicked away once the logos have faded in, and the
// splash's Continue button is pressed once everything has loaded. The main menu is up from
// about frame 300 on.
constexpr std::string_view kToMainMenu =
    "60 down left 400 300\n62 up left 400 300\n"
    "64 down left 400 300\n66 up left 400 300\n"
    "240 down left 400 540\n242 up left 400 540\n";

// A click (press and release two frames apart) at a frame.
std::string Click(int frame, int x, int y) {
  const std::string at = " left " + std::to_string(x) + " " + std::to_string(y) + "\n";
  return std::to_string(frame) + " down" + at + std::to_string(frame + 2) + " up" + at;
}

// A key pressed and released at a frame.
std::string Key(int frame, int vk) {
  return std::to_string(frame) + " keydown " + std::to_string(vk) + "\n" +
         std::to_string(frame + 1) + " keyup " + std::to_string(vk) + "\n";
}
constexpr int kEnter = 13, kEscape = 27, kTab = 9, kDown = 40;

class ScreensE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::MakeTestFolder();
    user = folder / "user";
    fs::create_directories(user);
  }
  void TearDown() override {
    GlobalOptions().SetUserDataFolder({});
    ResetCurrentReader();
  }

  // Runs the built game on the script; screenshots as {frame, name} land in the test folder.
  TRunResult Run(const std::string& script, int frames,
                 std::initializer_list<std::pair<int, std::string>> shots = {}) {
    std::ofstream(folder / "input.txt") << script;
    std::vector<std::string> args{"--headless",
                                  "--seed",
                                  "7",
                                  "--app-dir",
                                  LUMESSA_GAME_DIR,
                                  "--user-dir",
                                  user.string(),
                                  "--input",
                                  (folder / "input.txt").string(),
                                  "--frames",
                                  std::to_string(frames)};
    for (const auto& [frame, name] : shots)
      args.insert(args.end(), {"--screenshot-at", std::to_string(frame) + ":" + Shot(name)});
    TRunResult run = RunGame(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run;
  }
  std::string Shot(const std::string& name) const { return (folder / (name + ".png")).string(); }

  // The engine's file service over the test's user folder, as the game reads its files.
  Ref<TEngine> Files() const {
    Ref<TEngine> engine = MakeRef<TEngine>();
    TEngineOptions options;
    options.applicationFolder = std::string(LUMESSA_GAME_DIR) + "/";
    options.userDataFolder = user.string();
    engine->Configure(std::move(options));
    return engine;
  }
  // Saves these players; the last one is current.
  void SavePlayers(std::initializer_list<std::string_view> names) {
    Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
    for (std::string_view name : names)
      profiles->SetCurrentByName(profiles->GetOrCreate(name)->GetName());
    ASSERT_TRUE(profiles->Save(Files().get()));
  }
  // The players in users.dat, the current one marked with "*".
  std::vector<std::string> SavedPlayers() const {
    Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
    if (!profiles->Load(Files().get())) return {"(unreadable)"};
    std::vector<std::string> out;
    for (int i = 0; i < profiles->Count(); ++i) {
      Ref<IUserProfile> p = profiles->Get(TVariant(int64_t(i)));
      out.push_back((p == profiles->GetCurrent() ? "*" : "") + p->GetName());
    }
    return out;
  }
  std::optional<std::string> StoredOption(std::string_view name) const {
    GlobalOptions().SetUserDataFolder(user.string() + "/");
    return GetGlobalOption(name);
  }

  fs::path folder;
  fs::path user;
};

TEST_F(ScreensE2E, TheFirstStartAsksForANameAndTheNextStartKnowsThePlayer) {
  // The player types "Mia" and presses Enter.
  Run(std::string(kToMainMenu) + "330 char 77\n331 char 105\n332 char 97\n340 keydown 13\n", 380,
      {{200, "splash"}, {325, "new_user"}});
  ExpectMatchesGolden(Shot("splash"), "screens_splash_loaded");
  ExpectMatchesGolden(Shot("new_user"), "screens_first_start_new_user");
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Mia"});

  // The next start greets her; the Play button lights up under the mouse.
  Run(std::string(kToMainMenu) + "300 move 420 245\n", 330, {{330, "welcome"}});
  ExpectMatchesGolden(Shot("welcome"), "screens_main_menu_welcome");
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Mia"});
}

TEST_F(ScreensE2E, ACorruptProfileFileIsSurvivedAndKept) {
  const std::string garbage = "this is no profile file\x01\x02";
  test::WriteFile(user / "users.dat", garbage);
  Run(std::string(kToMainMenu), 340, {{325, "new_user"}});
  // The game started and asks for a player, as on a first start.
  ExpectMatchesGolden(Shot("new_user"), "screens_first_start_new_user");
  EXPECT_EQ(test::ReadFile(user / "users.dat"), garbage)
      << "the damaged file was replaced by an empty collection";
}

TEST_F(ScreensE2E, TheOptionsStoreTheMusicVolume) {
  SavePlayers({"Ann"});
  ASSERT_EQ(StoredOption("MusicVolume"), std::nullopt);
  // Options; the music slider (at 45) is dragged to 80; Close.
  Run(std::string(kToMainMenu) + Click(300, 400, 369) + "340 down left 468 203\n" +
          "342 move 520 203\n344 move 550 203\n346 up left 550 203\n" + Click(370, 504, 448),
      420, {{360, "options"}});
  ExpectMatchesGolden(Shot("options"), "screens_options");
  EXPECT_EQ(StoredOption("MusicVolume"), "80");
}

TEST_F(ScreensE2E, APlayerIsDeletedThroughTheQuery) {
  SavePlayers({"Ann", "Bob"});
  // Players; Ann's row; Delete; the query asks over the list (zooming in at first); Yes; OK.
  Run(std::string(kToMainMenu) + Click(300, 400, 307) + Click(340, 300, 211) +
          Click(346, 228, 456) + Click(390, 484, 376) + Click(430, 572, 456),
      470, {{356, "zooming"}, {380, "query"}});
  ExpectMatchesGolden(Shot("zooming"), "screens_delete_query_zooming");
  ExpectMatchesGolden(Shot("query"), "screens_delete_query");
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Bob"});
}

TEST_F(ScreensE2E, HighScoresAltEnterAndQuitThroughTheCloseQuery) {
  SavePlayers({"Ann"});
  // High scores and back; Alt+Enter; Quit and Exit: the run ends long before its frame limit.
  Run(std::string(kToMainMenu) + Click(300, 400, 431) + Click(360, 400, 502) + "400 altchar 13\n" +
          Click(410, 400, 493) + Click(450, 484, 376),
      700, {{350, "high_scores"}, {690, "late"}});
  ExpectMatchesGolden(Shot("high_scores"), "screens_high_scores");
  EXPECT_FALSE(fs::exists(Shot("late"))) << "Exit did not end the game";
  EXPECT_EQ(StoredOption("FullScreenMode"), "yes");
}

TEST_F(ScreensE2E, TheLongestNameStaysOnOneLineWithTheCaretInTheField) {
  // Twenty of the widest letter, the most the field takes; the field and the caret as typed,
  // then the players list and the welcome line, where the name ends in an ellipsis.
  std::string script(kToMainMenu);
  for (int i = 0; i < 20; ++i) script += std::to_string(330 + i) + " char 87\n";
  // Enter takes the name; Down from Play to Players, Enter opens them.
  Run(script + Key(360, kEnter) + Key(396, kDown) + Key(400, kEnter), 450,
      {{355, "typed"}, {440, "players"}});
  ExpectMatchesGolden(Shot("typed"), "screens_long_name_typed");
  ExpectMatchesGolden(Shot("players"), "screens_long_name_players");
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*" + std::string(20, 'W')});
}

TEST_F(ScreensE2E, TheMenuAndItsDialogsAnswerEscapeEnterTabAndTheArrows) {
  SavePlayers({"Ann"});
  // The focus starts on Play; Down takes it to Players: Enter opens it, Escape closes it; Down and
  // Enter open the options, Escape closes them; Down and Enter open the high scores, Enter
  // closes them; Escape asks to quit and Escape stays; Escape asks again, Tab goes to Quit,
  // Enter quits long before the run's end.
  std::string script = "60 down left 400 300\n62 up left 400 300\n64 down left 400 300\n" +
                       std::string("66 up left 400 300\n") + Key(240, kEnter) + Key(296, kDown) +
                       Key(300, kEnter) + Key(340, kEscape) + Key(370, kDown) + Key(372, kEnter) +
                       Key(400, kEscape) + Key(430, kDown) + Key(432, kEnter) + Key(460, kEnter) +
                       Key(490, kEscape) + Key(520, kEscape) + Key(550, kEscape) + Key(580, kTab) +
                       Key(600, kEnter);
  Run(script, 700,
      {{330, "players"},
       {360, "menu"},
       {390, "options"},
       {420, "menu2"},
       {450, "high_scores"},
       {480, "menu3"},
       {510, "quit"},
       {540, "menu4"},
       {590, "quit_focus"},
       {690, "late"}});
  ExpectMatchesGolden(Shot("quit_focus"), "screens_keyboard_quit_focus");
  // Each dialog open and closed again by its key: the menu between looks the same each time.
  std::string error;
  auto picture = [&](const char* name) {
    std::optional<TImage> image = ReadImage(Shot(name), error);
    EXPECT_TRUE(image) << name << ": " << error;
    return image ? image->pixels : std::vector<uint32_t>{};
  };
  for (const char* open : {"players", "options", "high_scores", "quit"})
    EXPECT_NE(picture(open), picture("menu")) << open << " did not open";
  EXPECT_FALSE(fs::exists(Shot("late"))) << "Enter on Quit did not end the game";
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Ann"});
}

TEST_F(ScreensE2E, APlayerIsDeletedByKeyboardAlone) {
  SavePlayers({"Ann"});
  // Players (Down from Play, Enter); Tab from the list to Delete; Enter asks; Escape keeps her;
  // Enter asks again; Tab to Delete in the query; Enter deletes her. The last player gone, a new
  // name is asked for: "Zoe" and Enter.
  std::string script = std::string(kToMainMenu) + Key(296, kDown) + Key(300, kEnter) +
                       Key(330, kTab) + Key(340, kEnter) + Key(370, kEscape) + Key(400, kEnter) +
                       Key(430, kTab) + "435 keydown 13\n" + "480 char 90\n481 char 111\n" +
                       "482 char 101\n" + Key(490, kEnter);
  Run(script, 540, {{360, "query"}, {433, "query_focus"}});
  ExpectMatchesGolden(Shot("query_focus"), "screens_keyboard_delete_focus");
  EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Zoe"});
}

TEST_F(ScreensE2E, AskedToTerminateTheGameSavesWhatThePlayerHasAndExitsCleanly) {
  // Headless, and in a real window when the test is given a display for it (e2e_windowed runs
  // it under Xvfb). Neither run has an end of its own: the signal ends it, once the menu is up
  // and the players file is gone, which only the exit can have written again.
  std::vector<std::vector<std::string>> modes{{"--headless"}};
  if (std::getenv("LUMESSA_WINDOWED_E2E") && std::getenv("DISPLAY"))
    modes.push_back({"--windowed", "--mute"});
  for (int signal : {SIGTERM, SIGINT}) {
    for (const std::vector<std::string>& mode : modes) {
      SCOPED_TRACE(mode[0] + " " + std::to_string(signal));
      fs::remove_all(user);
      fs::create_directories(user);
      SavePlayers({"Ann"});
      std::ofstream(folder / "input.txt") << kToMainMenu;
      std::vector<std::string> args{"--seed",          "7",
                                    "--app-dir",       LUMESSA_GAME_DIR,
                                    "--user-dir",      user.string(),
                                    "--input",         (folder / "input.txt").string(),
                                    "--screenshot-at", "330:" + Shot("menu")};
      args.insert(args.begin(), mode.begin(), mode.end());
      fs::remove(Shot("menu"));
      TSignalAt at{signal, Shot("menu"), [&] { fs::remove(user / "users.dat"); }};
      TRunResult run = RunGame(args, 60, at);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(SavedPlayers(), std::vector<std::string>{"*Ann"});
    }
  }
}

}  // namespace
}  // namespace lumessa::e2e
