/*
 * TEngine owns a game's window, settings, resources, sound and frame loop. Configure stores the
 * options. Init then resolves the folders, seeds the random source, fills the default settings,
 * opens the window through the platform layer, starts sound and builds the game object from its
 * ciphered definition. BeginRun applies the display settings, and Run calls Step until
 * terminated_: each Step handles one pending window message or plays one timed frame. Done runs
 * from a failed Init or the destructor and tears everything down once.
 */
#include "engine/engine.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include "archives/atomic_file.h"
#include "archives/cipher.h"
#include "archives/data_file.h"
#include "archives/disk_path.h"
#include "audio/audio_player.h"
#include "core/log.h"
#include "core/random.h"
#include "core/text.h"
#include "engine/screenshot.h"
#include "persistence/global_options.h"
#include "persistence/languages.h"
#include "persistence/param_collection.h"
#include "persistence/persist_object.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"
#include "resources/image_decode.h"
#include "resources/resource_catalogue.h"

namespace lumessa {

namespace {

// Milliseconds since midnight, local time: the default seed.
uint64_t TimeOfDaySeed() {
  // For 13:05:07.250 this gives ((13 * 60 + 5) * 60 + 7) * 1000 + 250 = 47107250. The milliseconds
  // come from the epoch clock and the rest from local time.
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  return ((uint64_t(local.tm_hour) * 60 + uint64_t(local.tm_min)) * 60 + uint64_t(local.tm_sec)) *
             1000 +
         uint64_t(ms.count());
}

// Case-insensitive and read through ToString, so a Bool true ("yes") and the text "YES" both
// count, but the integer 1 does not.
bool IsYes(const TVariant& v) {
  return EqualsIgnoreCase(v.ToString(), "yes");
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

TEngine::TEngine() = default;

TEngine::~TEngine() {
  Done();
}

void TEngine::Configure(TEngineOptions options) {
  options_ = std::move(options);
}

// Keeps only the first reason, so the failure that started a chain is the one reported. Always
// returns false, so callers can write return Fail(...).
bool TEngine::Fail(std::string reason) {
  if (startupError_.empty()) startupError_ = std::move(reason);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

bool TEngine::Init(std::string_view definitionFile) {
  // ok gathers failures. A bad application folder still lets the settings be created, but the
  // short-circuit then skips CreateEngineWindow and everything after it.
  bool ok = true;
  options_.applicationFolder = WithSlash(options_.applicationFolder);
  // Relative data paths resolve below it: the working directory stays the caller's.
  if (!options_.applicationFolder.empty() && !IsDirectory(options_.applicationFolder))
    ok = Fail("cannot enter the application folder " + options_.applicationFolder);
  SetApplicationFolder(ToDataPath(options_.applicationFolder));
  SelectLanguage("");  // the default language file
  // The seed stays in seed_ because WriteRecord stores it with the record.
  seed_ = options_.seed ? *options_.seed : TimeOfDaySeed();
  SeedProgramRandom(seed_);
  replaying_ = options_.input.ReplaysRun();
  // Must come before the window: GetParam below and ApplyDisplaySettings read the defaults it
  // sets.
  InitSettings();
  if (options_.platform == TPlatformKind::Headless) frameInterval_ = options_.headlessFrameMs;
  ok = ok && CreateEngineWindow();
  if (ok) {
    ReadPixelFormat();
    caption_ = GetParam("ApplicationCaption").ToString();
    platform_->SetCaption(caption_);
    InitSound();
    ok = LoadGame(definitionFile);
  }
  terminated_ = false;
  // On failure Done releases whatever was opened; the destructor's later call then does nothing.
  if (!ok) Done();
  return ok;
}

void TEngine::InitSettings() {
  // The collections are created before the loop because SetParam writes into params_. audio_ does
  // not exist yet, so the volumes are only stored here, and InitSound applies them later.
  params_ = NewObject<TParamCollection>();
  resources_ = NewObject<TResourceCollection>();
  screen_ = MakeRef<TSurface>();
  const std::pair<const char*, const char*> settings[] = {
      {"ScreenWidth", "640"},
      {"ScreenHeight", "480"},
      {"ScreenBPP", "0"},
      {"FullScreenMode", "no"},
      {"ApplicationCaption", kProductKey},
      {"SoundVolume", "70"},
      {"MusicVolume", "30"},
      {"ShowFPS", "no"},
      {"ShowRects", "yes"},
  };
  for (auto [name, value] : settings) SetParam(name, value);
  SetFocused(true);
}

bool TEngine::CreateEngineWindow() {
  platform_ = CreatePlatform(options_.platform);
  // On failure platform_ is reset, so Done and every later platform_ check see no window.
  if (!platform_ || !platform_->CreateWindow(kWindowClassName)) {
    platform_.reset();
    return Fail("cannot open a window: no display (try --headless)");
  }
  windowCreated_ = true;
  LoadWindowIcon();
  GlobalOptions().SetUserDataFolder(GetUserDataFolder());
  return true;
}

// Without an icon file the window keeps the desktop's stock icon.
void TEngine::LoadWindowIcon() {
  TStreamPtr stream = OpenDataFile(kWindowIconFile);
  if (!stream) {
    Log("no window icon: %s is missing", kWindowIconFile);
    return;
  }
  std::string error;
  Ref<TSurface> icon = DecodePng(*stream, error);
  if (!icon) {
    Log("no window icon: %s: %s", kWindowIconFile, error.c_str());
    return;
  }
  const int width = icon->GetWidth();
  const int height = icon->GetHeight();
  // The icon's rows are packed one after another into a single width * height array for SetIcon.
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    pixels.insert(pixels.end(), icon->GetRow(y), icon->GetRow(y) + width);
  platform_->SetIcon(pixels.data(), width, height);
}

void TEngine::ReadPixelFormat() {
  desktopBpp_ = platform_->DesktopBitsPerPixel();
  // Until the first frame is presented the standard layout stands in; Present reads the real
  // one from the back buffer every time.
  pixelFormat_ = TPixelFormat::FromMasks(32, 0x00FF0000, 0x0000FF00, 0x000000FF);
}

void TEngine::InitSound() {
  audio_ = std::make_unique<TAudioPlayer>(resources_);
  soundReady_ = !options_.mute && audio_->InitSound(CreateAudioOutput(options_.platform));
  if (!soundReady_) {
    if (!options_.mute) Log("no sound: the audio device did not open");
    return;
  }
  // These are the volumes stored by InitSettings, applied now that sound is ready.
  SetMusicVolumeValue(GetParam("MusicVolume"));
  audio_->SetSoundVolumeValue(GetParam("SoundVolume"));
}

bool TEngine::LoadGame(std::string_view definitionFile) {
  std::string text = LoadTextFile(definitionFile, kDefinitionFileKey);
  // Every exit clears the storage cache; the successful exit clears it only after LoadObject has
  // read the tree.
  if (text.empty()) {
    ClearStorageCache();
    return Fail("the game definition " + std::string(definitionFile) + " is missing or empty");
  }
  Ref<IHierStorage> root = LoadStorageFromText(text);
  if (!root) {
    ClearStorageCache();
    return Fail("the game definition " + std::string(definitionFile) +
                " does not decipher or parse");
  }
  std::string type = ReadString(root, "type");
  // The root names the game class and the object's name. A known class that is not an IGame gets a
  // different message from an unknown class.
  Ref<TAbstractObject> object = CreateNamedObject(type, ReadString(root, "name"));
  game_ = Query<IGame>(object);
  if (!game_) {
    ClearStorageCache();
    return Fail(object ? "the game definition names \"" + type + "\", which is not a game"
                       : "the game definition names an unknown game type \"" + type + "\"");
  }
  LoadObject(Ref<IInterface>(object.get()), root);
  game_->AttachEngine(this);
  ClearStorageCache();
  return true;
}

void TEngine::Done() {
  if (done_) return;
  // done_ is set first, so a second call, the destructor's included, returns at once. The record
  // is written before teardown, the game is detached before the resources are released, and game_
  // is dropped last.
  done_ = true;
  WriteRecord();
  if (platform_) ShowSystemCursor();
  if (game_) game_->Detach();
  if (resources_) ReleaseResourceGroup("");
  if (audio_) audio_->Shutdown();
  soundReady_ = false;
  surfacesReady_ = false;
  if (platform_) platform_->DestroyWindow();
  windowCreated_ = false;
  game_.reset();
}

// ---------------------------------------------------------------------------------------------
// The frame loop

bool TEngine::BeginRun() {
  active_ = true;
  // Recording starts here rather than in Init, so a failed start-up writes no record.
  recordPending_ = !options_.recordFile.empty();
  if (platform_) lastFrameTime_ = platform_->Now();
  if (options_.fullScreen) SetParam("FullScreenMode", *options_.fullScreen ? "yes" : "no");
  if (!platform_ || !ApplyDisplaySettings()) {
    terminated_ = true;
    return false;
  }
  return true;
}

void TEngine::Run() {
  if (!BeginRun()) return;
  while (!terminated_) Step();
}

void TEngine::Step() {
  // Loading pumps frames from inside a frame; once the run has ended they are not wanted.
  if (terminated_) return;
  TMessage message;
  // One call handles at most one pending message and returns. A frame runs only when the queue is
  // empty.
  if (platform_->PeekMessage(message)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
    } else if (message.message == WM_CLOSE && ownCloses_ > 0) {
      --ownCloses_;
      if (!WindowProc(message)) DefaultWindowProc(message);
    } else if (!replaying_ || message.message == WM_CLOSE || message.message == WM_ENDSESSION) {
      DeliverInput(NextInputFrame(), message);
    }
    // A replay leaves out the window's own input: only the recorded one plays.
    return;
  }
  // A run with an end (--frames) never waits for the desktop: its frames go on in the
  // background, counted but not played, so that it ends whatever the focus.
  const bool hasEnd = options_.frames > 0;
  bool background = false;
  if (!active_) {
    if (!hasEnd) {
      platform_->WaitMessage();
      return;
    }
    platform_->Sleep(frameInterval_);
    background = true;
  } else if (focused_) {
    // Unsigned arithmetic. With a 20 ms interval, 5 ms since the last frame gives a wait of 15. 25
    // ms wraps wait to a huge value above the interval, so there is no sleep.
    uint32_t wait = frameInterval_ - (platform_->Now() - lastFrameTime_);
    if (wait <= frameInterval_) platform_->Sleep(wait);
  } else {
    platform_->Sleep(frameInterval_);
    // No frames while the full-screen game is in the background.
    if (fullScreen_ && !hasEnd) return;
    // Only a full-screen run with an end gets here in the background. A windowed game keeps
    // playing while unfocused.
    background = fullScreen_;
  }
  uint32_t now = platform_->Now();
  uint32_t elapsed = now - lastFrameTime_;
  lastFrameTime_ = now;
  // A replay runs on the recorded frame lengths, whatever the clock says; a record keeps the
  // lengths the wall clock gave a window.
  if (replaying_) {
    const uint32_t usual = options_.input.FrameMs() ? options_.input.FrameMs() : frameInterval_;
    elapsed = options_.input.TakeFrameTime(NextInputFrame(), usual);
  }
  if (recordPending_) recorder_.FrameTime(NextInputFrame(), elapsed, frameInterval_);
  if (audio_) {
    audio_->AdvanceOutput(elapsed);  // only outputs without a thread of their own mix here
    audio_->UpdateDucking();
  }
  // Without a game, or after a failed mode switch, time still passes but no frame is counted.
  if (!game_ || !surfacesReady_) return;

  // Frames are numbered in the order they present: loading pumps whole frames from inside
  // this one's update, and those come first. The script's events for a number are delivered
  // before the frame that will present under it, each event once.
  DeliverScriptedInput(frameCount_ + 1);
  if (!game_) return;  // the script may have closed the window
  if (!background) {
    game_->Update(int(elapsed));
    game_->PrepareFrame();
    // The game draws into screen_ only when something was invalidated, and screen_ keeps the dirty
    // rectangles until ValidateAll.
    if (dirty_) game_->Draw(screen_.get());
    // A frame with nothing new to show costs no conversion: the window keeps its picture. Else
    // only what was drawn again is converted and shown, unless the window needs all of it.
    if (presentNeeded_) {
      Present(true);
      platform_->Flip();
      presentNeeded_ = false;
    } else if (dirty_) {
      Present(false);
      const TRegion& drawn = screen_->GetDirtyRects();
      platform_->FlipRects(std::span<const TRect>(drawn.begin(), drawn.end()));
    }
    // Background frames skip this, so their invalidated areas stay dirty and are drawn on the
    // first played frame.
    ValidateAll();
  }
  // Background frames are counted too, so the --frames end and the screenshot numbers advance
  // whatever the focus.
  const int frame = ++frameCount_;
  TakeScreenshots(frame);
  if (hasEnd && frameCount_ >= options_.frames) terminated_ = true;
}

void TEngine::DeliverScriptedInput(int upToFrame) {
  // inputDelivered_ holds the last frame delivered, so nested Steps during loading never repeat
  // events. With 3 delivered and upToFrame 5, frames 4 and 5 are delivered, and a later call for 5
  // delivers nothing.
  while (inputDelivered_ < upToFrame) {
    const int frame = ++inputDelivered_;
    for (const TInputScript::TEvent& e : options_.input.EventsFor(frame)) {
      if (e.movesCursor) platform_->SetCursorPos(e.position);
      DeliverInput(frame, e.message);
    }
  }
}

void TEngine::DeliverInput(int frame, const TMessage& message) {
  // Recording comes before handling, so a message that ends the run is still in the record.
  if (recordPending_) recorder_.Event(frame, message);
  if (!WindowProc(message)) DefaultWindowProc(message);
}

// Written once, at the end of the run however it ended: a quit, a close, the last frame.
void TEngine::WriteRecord() {
  if (!recordPending_) return;
  // Cleared before writing, so the record is written at most once, even if Done runs twice or the
  // write fails. A failure is logged and sets recordFailed_.
  recordPending_ = false;
  if (WriteFileAtomically(options_.recordFile, recorder_.Text(seed_, frameInterval_, frameCount_)))
    return;
  Log("cannot write the record %s", options_.recordFile.c_str());
  recordFailed_ = true;
}

void TEngine::TakeScreenshots(int frame) {
  // Several screenshots may share a frame. When writes fail, only the first failing file name is
  // kept.
  for (const auto& [at, file] : options_.screenshotsAt) {
    if (at != frame) continue;
    if (!WriteScreenshot(*screen_, file)) {
      Log("cannot write the screenshot %s", file.c_str());
      if (failedScreenshot_.empty()) failedScreenshot_ = file;
    }
  }
}

void TEngine::Present(bool whole) {
  TBackBuffer buffer;
  // If the back buffer cannot be locked, the frame is not shown, but Step still clears the dirty
  // rectangles afterwards.
  if (!platform_->LockBackBuffer(buffer)) return;
  pixelFormat_ = TPixelFormat::FromMasks(buffer.bitsPerPixel, buffer.redMask, buffer.greenMask,
                                         buffer.blueMask);
  if (whole) {
    PresentSurface(*screen_, buffer);
  } else {
    const TRegion& drawn = screen_->GetDirtyRects();
    PresentSurface(*screen_, buffer, std::span<const TRect>(drawn.begin(), drawn.end()));
  }
  platform_->UnlockBackBuffer();
}

bool TEngine::ApplyDisplaySettings() {
  if (!platform_) return false;
  // Checked before anything is reserved for it: a size no display shows ends the start-up.
  const int64_t wantedWidth = GetParam("ScreenWidth").ToInt(0);
  const int64_t wantedHeight = GetParam("ScreenHeight").ToInt(0);
  if (wantedWidth < 1 || wantedHeight < 1 || wantedWidth > kMaxScreenSide ||
      wantedHeight > kMaxScreenSide)
    return Fail("the screen size " + GetParam("ScreenWidth").ToString() + " x " +
                GetParam("ScreenHeight").ToString() + " is outside 1 to " +
                std::to_string(kMaxScreenSide) + " pixels a side");
  const int width = int(wantedWidth);
  const int height = int(wantedHeight);
  bool modeChange = false, sizeChange = false;
  if (width != screenWidth_ || height != screenHeight_) {
    screenWidth_ = width;
    screenHeight_ = height;
    modeChange = sizeChange = true;
  }
  bool full = GetParam("FullScreenMode").ToString() == "yes";
  // !displayApplied_ forces a mode change on the first call, even when nothing differs from the
  // initial values.
  if (full != fullScreen_ || !displayApplied_) {
    fullScreen_ = full;
    modeChange = true;
  }
  int bpp = int(GetParam("ScreenBPP").ToInt(0));
  if (bpp != screenBpp_) {
    screenBpp_ = bpp;
    if (fullScreen_) modeChange = true;
  }
  bool ok = true;
  if (modeChange) {
    // surfacesReady_ follows the result, so a failed switch stops drawing in Step. presentNeeded_
    // makes the next frame present the whole screen. lastFrameTime_ is reset so the time the
    // switch took is not counted as one frame's elapsed time.
    ok = platform_->SetDisplayMode(screenWidth_, screenHeight_, fullScreen_);
    surfacesReady_ = ok;
    displayApplied_ = true;
    presentNeeded_ = true;
    if (platform_) lastFrameTime_ = platform_->Now();
  }
  if (sizeChange) {
    // A resized screen is blank: all of it must be drawn again.
    screen_->SetSize(screenWidth_, screenHeight_);
    InvalidateRect({0, 0, screenWidth_, screenHeight_});
  }
  std::string caption = GetParam("ApplicationCaption").ToString();
  if (caption != caption_) {
    caption_ = caption;
    platform_->SetCaption(caption_);
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// The window

bool TEngine::WindowProc(const TMessage& m) {
  // Returns true when the message is handled; false tells the caller to run DefaultWindowProc.
  // Messages no case handles, and those that break out, go to messageHook_ last.
  switch (m.message) {
    case WM_DESTROY:
      platform_->PostMessage({WM_QUIT, 0, 0});
      return true;
    case WM_ENDSESSION:
      // Nothing to ask: the run ends, and shutting down saves what the player has.
      if (m.wParam) terminated_ = true;
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      SetFocused(m.message == WM_SETFOCUS);
      break;
    case WM_CLOSE:
      // The game can refuse a close through CanClose, and the message is then swallowed. Otherwise
      // Quit makes the engine inactive and posts its own close, and this message goes on to
      // DefaultWindowProc unless messageHook_ takes it.
      if (active_ && game_ && !game_->CanClose()) return true;
      if (active_ && game_) Quit();
      break;
    case WM_NCHITTEST:
      if (fullScreen_) break;
      SetOverNonClient(m.wParam != HTCLIENT);
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      if (!active_ || !game_) break;
      game_->KeyMessage(m.message, m.wParam, m.lParam);
      return true;
    case WM_SYSCOMMAND: {
      uint32_t command = m.wParam & 0xFFF0;
      if (command == SC_KEYMENU) {
        // An Alt+key menu request is offered to the game as a character flagged with
        // kAltContextBit. If the game takes it, the default handling is skipped.
        if (game_ && game_->KeyMessage(WM_CHAR, m.lParam, kAltContextBit)) return true;
      } else {
        // Any other command recomputes active_: minimized is inactive, and full screen is active
        // only with focus. lastFrameTime_ is reset so the time spent in the command does not count
        // as one long frame.
        active_ = command != SC_MINIMIZE && (focused_ || !fullScreen_);
        lastFrameTime_ = platform_->Now();
        if (command == SC_RESTORE) presentNeeded_ = true;
      }
      DefaultWindowProc(m);  // the hook is not called for system commands
      return true;
    }
    default:
      if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK) {
        if (!active_ || !game_) break;
        // The pointer position is packed into lParam: x in the low 16 bits, y in the next 16.
        TPoint point{int(m.lParam & 0xFFFF), int(m.lParam >> 16)};
        game_->MouseMessage(m.message, point, m.wParam);
        return true;
      }
      break;
  }
  if (messageHook_ && messageHook_(m)) return true;
  return false;
}

void TEngine::DefaultWindowProc(const TMessage& m) {
  switch (m.message) {
    case WM_CLOSE:
      // Closing destroys the window, which ends the run loop.
      platform_->DestroyWindow();
      WindowProc({WM_DESTROY, 0, 0});
      break;
    case WM_SYSCOMMAND:
      if ((m.wParam & 0xFFF0) == SC_MINIMIZE) platform_->Minimize();
      break;
    default:
      break;
  }
}

void TEngine::SetFocused(bool focused) {
  focused_ = focused;
  // Gaining focus reactivates the engine and restarts frame timing, so the time away does not
  // count as one long frame. Losing focus leaves active_ to the system commands in WindowProc.
  if (focused) {
    active_ = true;
    if (platform_) lastFrameTime_ = platform_->Now();
  }
  if (audio_ && soundReady_) audio_->SetFocused(focused);
  if (game_) game_->SetActive(focused);
}

void TEngine::SetOverNonClient(bool over) {
  // Changes the system cursor only while the game has hidden it: the cursor shows over the frame
  // and stays hidden over the client area.
  if (over == overNonClient_) return;
  overNonClient_ = over;
  if (!cursorShown_) platform_->ShowSystemCursor(overNonClient_);
}

void TEngine::HideSystemCursor() {
  // cursorShown_ holds the wanted state; over the frame, the cursor is left to SetOverNonClient.
  cursorShown_ = false;
  if (platform_ && !overNonClient_) platform_->ShowSystemCursor(false);
}

void TEngine::ShowSystemCursor() {
  cursorShown_ = true;
  if (platform_ && !overNonClient_) platform_->ShowSystemCursor(true);
}

TPoint TEngine::GetCursorPos() const {
  return platform_ ? platform_->GetCursorPos() : TPoint{};
}

void TEngine::SetCursorPos(TPoint p) {
  if (platform_) platform_->SetCursorPos(p);
}

void TEngine::Quit() {
  if (platform_) {
    platform_->PostMessage({WM_CLOSE, 0, 0});
    // Counted so that Step hands this close straight to WindowProc instead of the recorder.
    // Setting active_ to false also stops keys and mouse from reaching the game.
    ++ownCloses_;
  }
  active_ = false;
}

void TEngine::InvalidateRect(const TRect& r) {
  // Clips to the screen: {-10, -10, 50, 50} on 640 x 480 becomes {0, 0, 50, 50}. A rectangle that
  // starts exactly at the right or bottom edge passes this test but clips to nothing and is
  // dropped below.
  if (r.left > screenWidth_ || r.top > screenHeight_ || r.right <= 0 || r.bottom <= 0) return;
  TRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, screenWidth_),
          std::min(r.bottom, screenHeight_)};
  if (c.left == c.right || c.top == c.bottom) return;
  screen_->AddDirtyRect(c);
  dirty_ = true;
}

void TEngine::ValidateAll() {
  if (screen_) screen_->ClearDirtyRects();
  dirty_ = false;
}

// ---------------------------------------------------------------------------------------------
// Settings

void TEngine::SetParam(std::string_view name, const TVariant& value) {
  // The value is stored before any side effect, and names match without regard to case. Volumes
  // reach only a ready audio player; before that, InitSound applies the stored values.
  params_->SetValue(name, value);
  if (EqualsIgnoreCase(name, "MusicVolume")) {
    SetMusicVolumeValue(value);
  } else if (EqualsIgnoreCase(name, "SoundVolume")) {
    if (audio_ && soundReady_) audio_->SetSoundVolumeValue(value);
  } else if (EqualsIgnoreCase(name, "ShowFPS")) {
    showFps_ = IsYes(value);
  } else if (EqualsIgnoreCase(name, "ShowRects")) {
    showRects_ = IsYes(value);
  }
}

TVariant TEngine::GetParam(std::string_view name) const {
  // Null for an unknown name, or before InitSettings has created params_.
  if (!params_ || !params_->Contains(name)) return TVariant(TVariant::Null);
  return params_->GetValue(name);
}

// ---------------------------------------------------------------------------------------------
// Files

std::string TEngine::GetUserDataFolder() const {
  // An explicit folder wins. Otherwise the home, kMakerFolder and kProductKey folders are made as
  // needed, the last two owner-only (mode 0700). If any step fails, the application folder is
  // used. This runs on every save, so removed folders are made again.
  if (!options_.userDataFolder.empty()) return WithSlash(options_.userDataFolder);
  std::string home = UserDataHome();
  if (!home.empty()) {
    std::string maker = home + "/" + kMakerFolder;
    std::string product = maker + "/" + kProductKey;
    if (CreateFolders(home) && (IsDirectory(maker) || ::mkdir(maker.c_str(), 0700) == 0) &&
        (IsDirectory(product) || ::mkdir(product.c_str(), 0700) == 0))
      return product + "/";
  }
  return options_.applicationFolder;
}

namespace {

// Replaces folder + fileName atomically, making the folders it needs.
bool SaveBelow(const std::string& folder, std::string_view fileName, std::string_view text) {
  std::string path = folder + ToDiskPath(fileName);
  size_t slash = path.rfind('/');
  // slash > 0 skips a path whose only slash is the leading one, since there is no folder to make.
  if (slash != std::string::npos && slash > 0 && !CreateFolders(path.substr(0, slash))) {
    Log("cannot create the folder of %s", path.c_str());
    return false;
  }
  if (WriteFileAtomically(path, text)) return true;
  Log("cannot write %s", path.c_str());
  return false;
}

}  // namespace

bool TEngine::SaveUserDataFile(std::string_view text, std::string_view fileName) {
  return SaveBelow(GetUserDataFolder(), fileName, text);
}

bool TEngine::SaveApplicationFile(std::string_view text, std::string_view fileName) {
  return SaveBelow(options_.applicationFolder, fileName, text);
}

std::string TEngine::LoadTextFile(std::string_view fileName, std::string_view key) {
  std::string raw = ReadDataFile(fileName);
  // Read as lines and joined again, each line ending in CR LF.
  std::string text;
  text.reserve(raw.size() + raw.size() / 32);
  size_t start = 0;
  // Every line, the last one included, ends in CR LF: "a\nb" and "a\r\nb\n" both become
  // "a\r\nb\r\n". An empty file gives no lines.
  while (start < raw.size()) {
    size_t nl = raw.find('\n', start);
    size_t end = nl == std::string::npos ? raw.size() : nl;
    size_t lineEnd = end > start && raw[end - 1] == '\r' ? end - 1 : end;
    text.append(raw, start, lineEnd - start);
    text += "\r\n";
    start = end + 1;
  }
  if (key.empty()) return text;
  // With a key, the joined text is deciphered from its hexadecimal form.
  return DecodeText(text, key, kTextFormatHex);
}

TStreamPtr TEngine::OpenDataStream(std::string_view fileName) {
  return OpenDataFile(fileName);
}

void TEngine::OpenDocument(std::string_view fileName) {
  // Only regular files found below the application folder open, and the window is minimized after
  // a successful open.
  std::string path = options_.applicationFolder + ToDiskPath(fileName);
  std::optional<std::string> found = FindOnDisk(path);
  if (!found || !IsRegularFile(*found)) {
    Log("no document %.*s to open", int(fileName.size()), fileName.data());
    return;
  }
  if (platform_ && platform_->OpenUrl(*found)) platform_->Minimize();
}

void TEngine::OpenUrl(std::string_view url) {
  if (platform_ && platform_->OpenUrl(url)) platform_->Minimize();
}

std::string TEngine::GetClipboardText() {
  return platform_ ? platform_->GetClipboardText() : std::string();
}

Ref<ISurface> TEngine::CreateSurface() {
  return MakeRef<TSurface>();
}

// ---------------------------------------------------------------------------------------------
// Resources

void TEngine::LoadResources(const Ref<IHierStorage>& storage, std::string_view group,
                            bool pumpFrames) {
  // Reads the resource nodes of the first content child; a storage without one loads nothing.
  if (!storage || storage->GetChildCount("content") == 0) return;
  Ref<IHierStorage> content = storage->GetChild("content", 0);
  int count = content->GetChildCount("resource");
  for (int i = 0; i < count; ++i) {
    Ref<IHierStorage> node = content->GetChild("resource", i);
    // Keeps a loading screen animating; a resource that loads on first use costs no time here,
    // so it gets no frame of its own.
    const bool byDemand = VariantToBool(TVariant(ReadString(node, "loadbydemand")), false);
    // With pumpFrames, a whole frame runs before each resource that loads now. Once the run has
    // ended, Step returns at once.
    if (pumpFrames && platform_ && !byDemand) Step();
    std::string name = ReadString(node, "name");
    // By the catalogue's own key: a name it would refuse to add counts as listed twice.
    if (resources_->Get(TVariant(name))) {
      Log("resource \"%s\" is listed twice; the second is skipped", name.c_str());
      continue;
    }
    std::string type = ReadString(node, "type");
    Ref<TAbstractObject> object = CreateNamedObject(type, name);
    Ref<IResource> resource = Query<IResource>(object);
    // Types that create nothing, or something that is not a resource, are logged and skipped, so
    // one bad entry does not stop the rest.
    if (!resource) {
      Log("resource \"%s\" has the unknown type \"%s\"", name.c_str(), type.c_str());
      continue;
    }
    LoadObject(Ref<IInterface>(object.get()), node);
    resource->SetGroup(group);
    resource->SetOwner(this);
    resources_->Add(resource);
  }
}

void TEngine::LoadResourceFile(std::string_view fileName, std::string_view group, bool pumpFrames) {
  // Resource files use the same key as the game definition.
  std::string text = LoadTextFile(fileName, kDefinitionFileKey);
  Ref<IHierStorage> storage = LoadStorageFromText(text);
  if (!storage) {
    Log("resource file %.*s is missing or does not decipher", int(fileName.size()),
        fileName.data());
    return;
  }
  LoadResources(storage, group, pumpFrames);
}

void TEngine::ReleaseResourceGroup(std::string_view group) {
  if (resources_) resources_->RemoveGroup(group);
}

Ref<IResource> TEngine::FindResource(std::string_view name) {
  return resources_ ? resources_->Get(TVariant(name)) : Ref<IResource>();
}

void TEngine::RemoveResource(std::string_view name) {
  if (!resources_) return;
  // Released first, so that its data (a sample, a module) is freed with it.
  if (Ref<IResource> resource = resources_->Get(TVariant(name))) resource->ReleaseResource();
  resources_->Delete(TVariant(name));
}

TPixelFormatRecord TEngine::GetPixelFormat() const {
  TPixelFormatRecord r;
  r.redMask = pixelFormat_.red.mask;
  r.greenMask = pixelFormat_.green.mask;
  r.blueMask = pixelFormat_.blue.mask;
  r.redShift = pixelFormat_.red.shift;
  r.greenShift = pixelFormat_.green.shift;
  r.blueShift = pixelFormat_.blue.shift;
  r.redBits = pixelFormat_.red.bits;
  r.greenBits = pixelFormat_.green.bits;
  r.blueBits = pixelFormat_.blue.bits;
  return r;
}

// Returns 0 until a display mode has been set successfully.
uint32_t TEngine::ConvertColor(uint32_t rgb) const {
  return surfacesReady_ ? lumessa::ConvertColor(pixelFormat_, rgb) : 0;
}

// ---------------------------------------------------------------------------------------------
// Sound and music: the audio player answers; without a device everything is silent and none.

TChannelHandle TEngine::PlayMusic(const Ref<IMusic>& music) {
  return soundReady_ ? audio_->PlayMusic(music) : TChannelHandle();
}
void TEngine::StopMusic(const Ref<IMusic>& music) {
  if (soundReady_) audio_->StopMusic(music);
}
TChannelHandle TEngine::PlaySound(const Ref<ISound>& sound) {
  return soundReady_ ? audio_->PlaySound(sound) : TChannelHandle();
}
void TEngine::StopSound(const Ref<ISound>& sound) {
  if (soundReady_) audio_->StopSound(sound);
}
void TEngine::StopAllSounds() {
  if (soundReady_) audio_->StopAllSounds();
}
void TEngine::SetMusicVolumeValue(const TVariant& value) {
  if (soundReady_) audio_->SetMusicVolumeValue(value);
}
TModuleHandle TEngine::LoadMusicModule(std::string_view fileName) {
  return soundReady_ ? audio_->LoadMusicModule(fileName) : TModuleHandle();
}
void TEngine::FreeMusicModule(TModuleHandle module) {
  if (soundReady_) audio_->FreeMusicModule(module);
}
TSampleHandle TEngine::LoadSample(std::string_view fileName, uint16_t maxPlaybacks, bool loop) {
  return soundReady_ ? audio_->LoadSample(fileName, maxPlaybacks, loop) : TSampleHandle();
}
TChannelHandle TEngine::LoadMusicSample(std::string_view fileName, TSampleHandle& sample) {
  // The out parameter is reset first, so without sound the caller still gets an empty sample
  // handle.
  sample = {};
  return soundReady_ ? audio_->LoadMusicSample(fileName, sample) : TChannelHandle();
}
void TEngine::FreeSample(TSampleHandle sample) {
  if (soundReady_) audio_->FreeSample(sample);
}
bool TEngine::IsChannelPlaying(TChannelHandle channel) const {
  return soundReady_ && audio_->IsChannelPlaying(channel);
}
void TEngine::StopChannel(TChannelHandle channel) {
  if (soundReady_) audio_->StopChannel(channel);
}

void RegisterEngineClasses() {
  RegisterObjectClass<TEngine>("Engine");
}

}  // namespace lumessa
