/*
 * Tests for the engine, run on the headless platform with a recording game that the engine creates
 * from the type name "RecordingGame" in an enciphered definition written into a fresh application
 * folder. Start configures a new engine for that folder and runs Init. Tests then call Show to
 * apply the display settings, step frames, send window messages or scripted input, and check the
 * game's recorded calls, the screen surface and the files written. TearDown calls Done and resets
 * the current reader and the application folder, so every test starts again from an empty state.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archives/cipher.h"
#include "archives/data_file.h"
#include "persistence/global_options.h"
#include "persistence/persist_object.h"
#include "persistence/xml_storage.h"
#include "platform/headless/headless_platform.h"
#include "resources/image_decode.h"
#include "resources/resource_catalogue.h"
#include "support/image_fixtures.h"
#include "support/test_files.h"

namespace lumessa {
namespace {

// Records what the engine asks of it; fills the screen with its colour when drawing.
class TRecordingGame : public TPersistObject, public virtual IGame {
 public:
  // One recorded call. For "update", a is the elapsed ms; for "mouse", a, b and c are the message,
  // the packed point and the keys; for "key", the message, wParam and lParam; for "active", 0 or
  // 1.
  struct TCall {
    std::string what;
    uint32_t a = 0, b = 0, c = 0;
  };

  void AttachEngine(IEngine* engine) override { engine_ = engine; }
  void Detach() override { engine_ = nullptr; }
  // Also recorded: the elapsed time. With paintUpdates set, the colour becomes the running update
  // count (the third update paints 0xFF000003) and the whole screen is invalidated, so a
  // screenshot shows which update drew it.
  void Update(int elapsedMs) override {
    calls.push_back({"update", uint32_t(elapsedMs)});
    if (paintUpdates) {
      // Each update its own colour, drawn in the same frame.
      color = 0xFF000000u | uint32_t(Calls("update").size());
      engine_->InvalidateRect({0, 0, 640, 480});
    }
    // As loading does: whole frames from inside this one.
    for (int pump = std::exchange(pumpFrames, 0); pump > 0; --pump)
      dynamic_cast<TEngine*>(engine_)->Step();
    if (stallMs > 0) {
      // Sleeping on the platform's clock makes this update late by stallMs. It is cleared
      // afterwards, so only one update stalls.
      dynamic_cast<TEngine*>(engine_)->Platform()->Sleep(uint32_t(stallMs));
      stallMs = 0;
    }
  }
  // Every Draw is counted and fills the whole surface with the current colour. StartsTheGame...
  // relies on the draw count to show when a frame drew nothing.
  void Draw(ISurface* surface) override {
    ++draws;
    TRect all{0, 0, surface->GetWidth(), surface->GetHeight()};
    Ref<TSurface> mask = MakeSurface(surface->GetWidth(), surface->GetHeight(), false);
    surface->DrawColor(color, mask.get(), bmNormal, 255, all, all);
  }
  bool MouseMessage(uint32_t message, TPoint p, uint32_t keys) override {
    // The point is packed as x << 16 | y; for (30, 40) that is 30u << 16 | 40u, as the
    // scripted-input test expects.
    calls.push_back({"mouse", message, uint32_t(p.x) << 16 | uint32_t(p.y), keys});
    return true;
  }
  bool KeyMessage(uint32_t message, uint32_t wParam, uint32_t lParam) override {
    calls.push_back({"key", message, wParam, lParam});
    return true;
  }
  void SetActive(bool active) override { calls.push_back({"active", active}); }
  // Each close request is recorded and answered with allowClose, so a test can refuse a close and
  // count how often the engine asked.
  bool CanClose() override {
    calls.push_back({"canclose"});
    return allowClose;
  }
  void SetOption(std::string_view, std::string_view) override {}
  void PrepareFrame() override {}

  // Returns the calls of one kind, in the order they came.
  std::vector<TCall> Calls(std::string_view what) const {
    std::vector<TCall> out;
    for (const TCall& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }

  IEngine* engine_ = nullptr;
  std::vector<TCall> calls;
  uint32_t color = 0xFF336699;
  int draws = 0;
  int stallMs = 0;
  int pumpFrames = 0;
  bool paintUpdates = false;
  bool allowClose = true;

 protected:
  // The definition's color attribute replaces the default; "$FF102030" in the default definition
  // gives the 0x102030 pixel checked after the first frame.
  void LoadProperties(const Ref<IHierStorage>& storage) override {
    TPersistObject::LoadProperties(storage);
    color = uint32_t(ReadInt(storage, "color", int(color)));
  }
};

class EngineTest : public ::testing::Test {
 protected:
  // Registered once per suite: the game's type name used by every definition here, and the
  // resource classes that ImageResource entries need.
  static void SetUpTestSuite() {
    RegisterObjectClass<TRecordingGame>("RecordingGame");
    RegisterResourceClasses();
  }
  void TearDown() override {
    if (engine) engine->Done();
    ResetCurrentReader();
    SetApplicationFolder("");
  }

  // An application folder whose definition names the recording game.
  std::string MakeAppFolder(std::string_view definition = R"(<game type="RecordingGame"
      name="test" color="$FF102030"/>)",
                            std::string_view key = kDefinitionFileKey) {
    // The definition goes to data/ini/Lumessa.ini, enciphered with `key` in hex text form; with
    // any other key Init reports that it does not decipher.
    auto folder = test::MakeTestFolder();
    test::WriteFile(folder / "data/ini/Lumessa.ini", EncodeText(definition, key, kTextFormatHex));
    return folder.string();
  }

  // Every call replaces the engine with a new one; the platform is always headless, and the user
  // folder is "user" inside the application folder. A false return leaves the reason in
  // StartupError.
  bool Start(std::string appFolder, TEngineOptions options = {}) {
    options.platform = TPlatformKind::Headless;
    options.applicationFolder = appFolder;
    options.userDataFolder = appFolder + "/user";
    engine = MakeRef<TEngine>();
    engine->Configure(std::move(options));
    return engine->Init(kGameDefinitionFile);
  }

  // Valid only after a successful Init, since the cast assumes the engine holds the recording
  // game.
  TRecordingGame& Game() { return *dynamic_cast<TRecordingGame*>(engine->GetGame().get()); }
  THeadlessPlatform& Platform() { return *dynamic_cast<THeadlessPlatform*>(engine->Platform()); }
  // Run's first part without the loop: the display settings.
  void Show() { ASSERT_TRUE(engine->ApplyDisplaySettings()); }

  Ref<TEngine> engine;
};

TEST_F(EngineTest, StartsTheGameNamedByTheDefinitionAndDrawsIt) {
  ASSERT_TRUE(Start(MakeAppFolder())) << engine->StartupError();
  EXPECT_EQ(engine->GetParam("ScreenWidth").ToString(), "640");
  EXPECT_EQ(engine->GetParam("ApplicationCaption").ToString(), "mirelslumessa");
  EXPECT_TRUE(engine->GetParam("NoSuchSetting").IsNull());
  Show();
  // The first frame draws the game once and its colour reaches the screen surface.
  engine->Step();
  EXPECT_EQ(Game().draws, 1);
  EXPECT_EQ(engine->ScreenSurface()->GetPixel(5, 5) & 0xFFFFFF, 0x102030u);
  // Nothing invalidated: the next frame draws nothing.
  engine->Step();
  EXPECT_EQ(Game().draws, 1);
  EXPECT_EQ(engine->FrameCount(), 2);
}

TEST_F(EngineTest, StartUpFailuresSayWhy) {
  struct Case {
    std::string definition, key, error;
  };
  const Case cases[] = {
      {"<game type='RecordingGame'/>", "wrong-key-entirely",
       "the game definition data\\ini\\Lumessa.ini does not decipher or parse"},
      {"<game type='NoSuchGame'/>", kDefinitionFileKey,
       "the game definition names an unknown game type \"NoSuchGame\""},
      {"<game type='Engine'/>", kDefinitionFileKey,
       "the game definition names \"Engine\", which is not a game"},
  };
  // Registering "Engine" as a known type lets the third case get past the unknown-type check to
  // the "not a game" check. It is unregistered afterwards so later tests do not see it.
  RegisterEngineClasses();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    EXPECT_FALSE(Start(MakeAppFolder(c.definition, c.key)));
    EXPECT_EQ(engine->StartupError(), c.error);
    engine->Done();  // a second Done after the failed Init changes nothing
  }
  UnregisterObjectClass("Engine");
  // A folder with no definition file at all.
  auto empty = test::MakeTestFolder();
  EXPECT_FALSE(Start(empty.string()));
  EXPECT_EQ(engine->StartupError(),
            "the game definition data\\ini\\Lumessa.ini is missing or empty");
}

// A screen size from the game definition that no display could show is refused with a reason
// before anything is reserved for it; a sane one, small or large, is taken.
TEST_F(EngineTest, AScreenSizeOutsideTheSaneRangeIsRefused) {
  struct TCase {
    const char* width;
    const char* height;
    bool taken;
  } const cases[] = {
      {"1", "1", true},
      {"32", "24", true},
      {"8192", "8192", true},
      {"0", "480", false},
      {"640", "0", false},
      {"-640", "480", false},
      {"640", "-1", false},
      {"8193", "480", false},
      {"65535", "65535", false},
      {"100000", "100000", false},
      {"4294967936", "480", false},  // 640 after a 32-bit cut
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    // Each case gets a freshly started engine, and its size overrides the definition before
    // ApplyDisplaySettings; Done closes the engine at the end of the loop.
    ASSERT_TRUE(Start(MakeAppFolder())) << engine->StartupError();
    engine->SetParam("ScreenWidth", c.width);
    engine->SetParam("ScreenHeight", c.height);
    EXPECT_EQ(engine->ApplyDisplaySettings(), c.taken);
    if (c.taken) {
      // stoll because some widths here do not fit in an int.
      EXPECT_EQ(engine->ScreenSurface()->GetWidth(), int(std::stoll(c.width)));
      EXPECT_EQ(engine->StartupError(), "");
    } else {
      EXPECT_EQ(engine->StartupError(), "the screen size " + std::string(c.width) + " x " +
                                            c.height + " is outside 1 to 8192 pixels a side");
    }
    engine->Done();
  }
}

TEST_F(EngineTest, TheWindowTakesItsIconFromTheApplicationFolder) {
  // A 2 x 1 icon: opaque red, half-transparent blue.
  const std::string folder = MakeAppFolder();
  // Colour type 6 (RGBA), 8 bits: red with alpha 255 and blue with alpha 128 come back as ARGB
  // 0xFFFF0000 and 0x800000FF.
  test::WriteFile(std::filesystem::path(folder) / kWindowIconFile,
                  test::EncodePng(2, 1, 6, 8, {255, 0, 0, 255, 0, 0, 255, 128}));
  ASSERT_TRUE(Start(folder)) << engine->StartupError();
  EXPECT_EQ(Platform().IconWidth(), 2);
  EXPECT_EQ(Platform().Icon(), (std::vector<uint32_t>{0xFFFF0000, 0x800000FF}));
  engine->Done();

  // Missing, or not a picture the decoder takes (a palette PNG): the game starts without one.
  const std::string none = MakeAppFolder();
  ASSERT_TRUE(Start(none));
  EXPECT_TRUE(Platform().Icon().empty());
  engine->Done();
  // Colour type 3 is a palette PNG, which the icon decoder does not take.
  test::WriteFile(std::filesystem::path(none) / kWindowIconFile, test::EncodePng(1, 1, 3, 8, {0}));
  ASSERT_TRUE(Start(none));
  EXPECT_TRUE(Platform().Icon().empty());
}

// The interval here is 10 ms. The third Step's update stalls 25 ms, so the fourth update reports
// 25 elapsed and that frame starts without any sleep; the fifth is back to 10.
TEST_F(EngineTest, FramesComeEveryIntervalAndALateFrameIsFollowedAtOnce) {
  ASSERT_TRUE(Start(MakeAppFolder()));
  Show();
  engine->Step();
  engine->Step();
  Game().stallMs = 25;  // the next update takes 25 ms
  engine->Step();
  uint32_t before = Platform().Now();
  engine->Step();
  EXPECT_EQ(Platform().Now(), before);  // no sleep after a late frame
  engine->Step();
  std::vector<uint32_t> elapsed;
  for (auto& c : Game().Calls("update")) elapsed.push_back(c.a);
  EXPECT_EQ(elapsed, (std::vector<uint32_t>{10, 10, 10, 25, 10}));
}

// Rects are left, top, right, bottom. Whatever lies off the screen is cut away, and a rect that is
// empty or entirely off screen adds no dirty rect. ValidateAll before each case leaves only that
// case's rect in the list.
TEST_F(EngineTest, InvalidateRectClampsToTheScreen) {
  ASSERT_TRUE(Start(MakeAppFolder()));
  Show();
  engine->ValidateAll();
  struct Case {
    TRect rect;
    std::vector<TRect> dirty;
  };
  const Case cases[] = {
      {{-5, -5, 10, 10}, {{0, 0, 10, 10}}},
      {{20, 20, 20, 40}, {}},
      {{630, 470, 700, 500}, {{630, 470, 640, 480}}},
      {{641, 0, 700, 10}, {}},
      {{0, 0, 0, 5}, {}},
  };
  for (const Case& c : cases) {
    engine->InvalidateRect(c.rect);
    std::vector<TRect> dirty(engine->ScreenSurface()->GetDirtyRects().begin(),
                             engine->ScreenSurface()->GetDirtyRects().end());
    EXPECT_EQ(dirty, c.dirty);
    engine->ValidateAll();
  }
}

// Script lines are "frame event arguments"; all three events fall on frame 2.
TEST_F(EngineTest, ScriptedInputReachesTheGameAsWindowMessagesBeforeTheUpdate) {
  TEngineOptions options;
  std::string error;
  ASSERT_TRUE(options.input.Parse("2 down left 30 40\n2 altchar 13\n2 keydown 9\n", error));
  ASSERT_TRUE(Start(MakeAppFolder(), std::move(options)));
  Show();
  engine->Step();
  // Clearing after frame 1 leaves only frame 2's calls, so their order can be checked by index.
  Game().calls.clear();
  engine->Step();
  auto& calls = Game().calls;
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].what, "mouse");
  EXPECT_EQ(calls[0].a, WM_LBUTTONDOWN);
  EXPECT_EQ(calls[0].b, 30u << 16 | 40u);
  // The scripted press also moves the platform's cursor to its position.
  EXPECT_EQ(Platform().GetCursorPos(), (TPoint{30, 40}));
  // Alt+Enter: a character message for carriage return with the Alt context bit.
  EXPECT_EQ(calls[1].what, "key");
  EXPECT_EQ(calls[1].a, WM_CHAR);
  EXPECT_EQ(calls[1].b, 13u);
  EXPECT_EQ(calls[1].c, kAltContextBit);
  EXPECT_EQ(calls[2].a, WM_KEYDOWN);
  EXPECT_EQ(calls[3].what, "update");
}

TEST_F(EngineTest, ClosingAsksTheGameAndARefusalKeepsRunning) {
  ASSERT_TRUE(Start(MakeAppFolder()));
  Show();
  Game().allowClose = false;
  Platform().PostMessage({WM_CLOSE, 0, 0});
  for (int i = 0; i < 5; ++i) engine->Step();
  EXPECT_EQ(Game().Calls("canclose").size(), 1u);
  EXPECT_EQ(engine->FrameCount(), 4);  // the message took one step, frames went on

  Game().allowClose = true;
  Platform().PostMessage({WM_CLOSE, 0, 0});
  // This time the close is allowed, so Run returns.
  engine->Run();  // returns once the window is gone
  EXPECT_EQ(Game().Calls("canclose").size(), 2u);
}

TEST_F(EngineTest, AScreenshotShowsWhatItsFramePresentedAlsoWhenLoadingPumpsFrames) {
  // Update 1 pumps two frames (updates 2 and 3) before its own frame presents; each update
  // paints its number. Frames are numbered as they present, and the script's events for a
  // number arrive before the frame presenting under it.
  const auto folder = test::MakeTestFolder();
  TEngineOptions options;
  std::string error;
  ASSERT_TRUE(options.input.Parse("1 keydown 65\n2 keydown 66\n4 keydown 68\n", error));
  for (int frame = 1; frame <= 4; ++frame)
    options.screenshotsAt.emplace_back(frame, (folder / (std::to_string(frame) + ".png")).string());
  ASSERT_TRUE(Start(MakeAppFolder(), std::move(options)));
  Show();
  Game().paintUpdates = true;
  Game().pumpFrames = 2;
  engine->Step();
  engine->Step();
  EXPECT_EQ(engine->FrameCount(), 4);
  std::vector<uint32_t> shown;
  for (int frame = 1; frame <= 4; ++frame) {
    auto file = TFileStream::Open((folder / (std::to_string(frame) + ".png")).string(),
                                  TFileStream::Mode::Read);
    ASSERT_TRUE(file) << frame;
    Ref<TSurface> shot = DecodePng(*file, error);
    ASSERT_TRUE(shot) << error;
    shown.push_back(shot->GetPixel(1, 1) & 0xFFFFFF);
  }
  // Update 1 paints 1 and then pumps: frame 1 presents update 2's colour and frame 2 update 3's.
  // Frame 3 is update 1's own frame, which still shows 3, and frame 4 shows update 4.
  EXPECT_EQ(shown, (std::vector<uint32_t>{2, 3, 3, 4}));
  std::vector<std::string> order;
  for (const auto& c : Game().calls)
    if (c.what == "update" || c.what == "key")
      order.push_back(c.what == "key" ? std::string(1, char(c.b)) : "u");
  // A comes before update 1 and its pumped update 2, whose frame is frame 1. B comes before update
  // 3 (frame 2), nothing is scripted for frame 3, and D comes before update 4.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "u", "u", "B", "u", "D", "u"}));
}

TEST_F(EngineTest, ARunWithAnEndCountsItsFramesInTheBackground) {
  // Minimised, or full screen without the focus: nothing is played, but the frames are
  // counted and the run ends at its last frame (a run without an end waits for the desktop).
  for (bool minimised : {true, false}) {
    SCOPED_TRACE(minimised ? "minimised" : "full screen, unfocused");
    TEngineOptions options;
    options.frames = 5;
    options.fullScreen = !minimised;
    ASSERT_TRUE(Start(MakeAppFolder(), std::move(options)));
    engine->SetParam("FullScreenMode", minimised ? "no" : "yes");
    Show();
    engine->Step();
    if (minimised)
      engine->WindowProc({WM_SYSCOMMAND, SC_MINIMIZE, 0});
    else
      engine->WindowProc({WM_KILLFOCUS, 0, 0});
    // At most 20 steps, so a run whose frames stop counting fails the assert instead of looping.
    for (int i = 0; i < 20 && engine->FrameCount() < 5; ++i) engine->Step();
    ASSERT_EQ(engine->FrameCount(), 5);
    // Only frame 1, played before the window went to the background, reached the game.
    EXPECT_EQ(Game().Calls("update").size(), 1u) << "a background frame was played";
    engine->Run();  // returns at once: the run has ended
    engine->Done();
  }
}

TEST_F(EngineTest, TheEndOfTheSessionEndsTheRunWithoutAsking) {
  ASSERT_TRUE(Start(MakeAppFolder()));
  Show();
  Game().allowClose = false;  // a close request would be refused
  // WM_ENDSESSION with wParam 1: the session ends whatever the game would answer.
  Platform().PostMessage({WM_ENDSESSION, 1, 0});
  engine->Run();  // returns: nothing was asked
  EXPECT_TRUE(Game().Calls("canclose").empty());
}

// A minimised window runs no frames until it is restored; losing the focus reaches the game as
// SetActive(false).
TEST_F(EngineTest, MinimisingStopsFramesAndFocusTellsTheGame) {
  ASSERT_TRUE(Start(MakeAppFolder()));
  Show();
  engine->WindowProc({WM_SYSCOMMAND, SC_MINIMIZE, 0});
  int frames = engine->FrameCount();
  engine->Step();
  EXPECT_EQ(engine->FrameCount(), frames);
  engine->WindowProc({WM_SYSCOMMAND, SC_RESTORE, 0});
  engine->Step();
  EXPECT_EQ(engine->FrameCount(), frames + 1);
  engine->WindowProc({WM_KILLFOCUS, 0, 0});
  auto active = Game().Calls("active");
  ASSERT_FALSE(active.empty());
  EXPECT_EQ(active.back().a, 0u);
}

TEST_F(EngineTest, TheSystemCursorFollowsTheGameOnlyInsideTheClientArea) {
  ASSERT_TRUE(Start(MakeAppFolder()));
  Show();
  engine->HideSystemCursor();
  EXPECT_FALSE(Platform().SystemCursorShown());
  // While the game hides the system cursor, a hit test outside the client area shows it again and
  // one inside hides it.
  engine->WindowProc({WM_NCHITTEST, HTNOWHERE, 0});  // over the frame: the cursor shows
  EXPECT_TRUE(Platform().SystemCursorShown());
  engine->WindowProc({WM_NCHITTEST, HTCLIENT, 0});
  EXPECT_FALSE(Platform().SystemCursorShown());
  engine->ShowSystemCursor();
  EXPECT_TRUE(Platform().SystemCursorShown());
}

TEST_F(EngineTest, SettingsSideEffectsAndTextFiles) {
  std::string app = MakeAppFolder();
  test::WriteFile(app + "/data/plain.txt", "a\nb\r\nc");
  ASSERT_TRUE(Start(app));
  // Backslash paths are taken, and every line ending becomes CRLF, including a final one:
  // "a\nb\r\nc" reads as "a\r\nb\r\nc\r\n". A missing file gives "".
  EXPECT_EQ(engine->LoadTextFile("data\\plain.txt", ""), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(engine->LoadTextFile("data/missing.txt", ""), "");
  EXPECT_TRUE(engine->SaveUserDataFile("hello", "notes.txt"));
  EXPECT_EQ(test::ReadFile(app + "/user/notes.txt"), "hello");
  // The options store and the clipboard are the engine's.
  EXPECT_TRUE(SetGlobalOption("Probe", "1"));
  // The options store writes options.dat into the engine's user folder.
  EXPECT_TRUE(std::filesystem::exists(app + "/user/options.dat"));
  Platform().SetClipboardText("pasted");
  EXPECT_EQ(engine->GetClipboardText(), "pasted");
}

TEST_F(EngineTest, LoadsResourceFilesFromArchivesAndReleasesThemByGroup) {
  std::string app = MakeAppFolder();
  // A 2 x 1 PNG inside data/art.qvd, listed by an enciphered resource file.
  std::string png = test::EncodePng(2, 1, 6, 8, {255, 0, 0, 255, 0, 0, 255, 128});
  // The archive entry is spelled Logo.png while the list asks for data\art\logo.png, and the
  // surface still loads from it.
  test::WriteFile(app + "/data/art.qvd", test::MakeZip({{"Logo.png", png}}));
  std::string list = R"(<resources><content>
      <resource name="logo" type="ImageResource" file="data\art\logo.png" format="png"/>
      <resource name="logo" type="ImageResource" file="data\art\other.png" format="png"/>
      <resource name="odd" type="NoSuchResource"/>
      <resource name="later" type="ImageResource" file="data\art\logo.png" format="png"
                loadbydemand="yes"/>
    </content></resources>)";
  test::WriteFile(app + "/data/res.xml", EncodeText(list, kDefinitionFileKey, kTextFormatHex));
  ASSERT_TRUE(Start(app));

  engine->LoadResourceFile("data\\res.xml", "menu", false);
  Ref<IImageResource> logo = Query<IImageResource>(engine->FindResource("logo"));
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->GetGroup(), "menu");
  ASSERT_TRUE(logo->GetSurface());
  EXPECT_EQ(logo->GetSurface()->GetPixel(1, 0), 0x800000FFu);
  // The entry with an unknown type is left out instead of failing the whole file.
  EXPECT_FALSE(engine->FindResource("odd"));  // unknown types are skipped
  // A load-by-demand entry is registered under its name even before anything has been loaded for
  // it.
  EXPECT_TRUE(engine->FindResource("later"));

  // A group name differing only in case releases nothing.
  engine->ReleaseResourceGroup("Menu");  // groups compare exactly
  EXPECT_TRUE(engine->FindResource("logo"));
  engine->ReleaseResourceGroup("menu");
  EXPECT_FALSE(engine->FindResource("logo"));
  // Releasing a group removes all of its resources, including the load-by-demand one.
  EXPECT_FALSE(engine->FindResource("later"));
}

}  // namespace
}  // namespace lumessa
