// TEngine: the application object. It owns the window (through the platform layer), the screen
// surface, the settings, the resource catalogue and the audio, runs the frame loop, and drives
// the game named by the game definition file through IGame.
//
//   start-up    Init: settings, window, display, sound, then the game definition
//   frame loop  Run / Step: one message, or one frame at most every FrameInterval ms
//   window      WindowProc: desktop window messages to the game
//   services    IEngine (settings, files, resources, cursor, sounds) and IResourceOwner
//
// Threads: the main thread owns every object of the program, this one and all it reaches, and
// the process-wide tables (persistence/process_state.h); none of them locks. The one other
// thread is the audio device's, and it touches only the mixer, under the mixer's lock
// (audio/audio_mixer.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archives/program_keys.h"
#include "core/surface.h"
#include "engine/engine_api.h"
#include "engine/input_script.h"
#include "engine/present.h"
#include "platform/platform.h"

namespace lumessa {

class IParamCollection;
class TAudioPlayer;

// Fixed values of this game.
inline constexpr const char* kGameDefinitionFile = "data\\ini\\Lumessa.ini";
inline constexpr const char* kProductKey = "mirelslumessa";
inline constexpr const char* kMakerFolder = "QuorvelGames";
inline constexpr const char* kWindowClassName = "QuorvelGameEngineWindow";
// The window's icon, a true-colour PNG in the application folder.
inline constexpr const char* kWindowIconFile = "icon.png";
inline constexpr uint32_t kFrameInterval = 10;

// What the command line decides for one run.
struct TEngineOptions {
  TPlatformKind platform = TPlatformKind::Sdl;
  std::string applicationFolder;  // absolute, with a trailing "/"
  std::string userDataFolder;     // empty: the per-user default
  int frames = 0;                 // end after this many frames; 0 runs until closed
  uint32_t headlessFrameMs = kFrameInterval;
  TInputScript input;
  std::vector<std::pair<int, std::string>> screenshotsAt;  // (frame, file)
  std::optional<bool> fullScreen;                          // overrides the stored mode
  std::optional<uint64_t> seed;
  bool mute = false;
  std::string recordFile;  // where the record of this run is written at its end; empty: none
};

class TEngine : public TAbstractObject,
                public virtual IEngine,
                public virtual IAudioChannels,
                public virtual IResourceOwner,
                public virtual IApplication {
 public:
  // The largest screen side the game definition may ask for (an 8K display fits, and the
  // screen surface stays within TSurface's limit).
  static constexpr int kMaxScreenSide = 8192;
  static_assert(int64_t(kMaxScreenSide) * kMaxScreenSide <= TSurface::kMaxPixels);

  TEngine();
  ~TEngine() override;

  // Must come before Init.
  void Configure(TEngineOptions options);
  // Why Init failed, in one line.
  const std::string& StartupError() const { return startupError_; }
  // The first --screenshot-at file that could not be written; empty when all were.
  const std::string& FailedScreenshot() const { return failedScreenshot_; }
  // True when a record was asked for and could not be written at the end of the run.
  bool RecordFailed() const { return recordFailed_; }
  // Frames produced so far.
  int FrameCount() const { return frameCount_; }
  IPlatform* Platform() const { return platform_.get(); }
  ISurface* ScreenSurface() const { return screen_.get(); }

  // IApplication
  bool Init(std::string_view definitionFile) override;
  void Run() override;
  void Done() override;
  // The display set up and the clock started, as Run does first; false when the run cannot
  // start. For a caller that steps the engine itself.
  bool BeginRun();
  // One message or one frame.
  void Step();

  // IEngine
  std::string GetApplicationFolder() const override { return options_.applicationFolder; }
  std::string GetUserDataFolder() const override;
  bool SaveUserDataFile(std::string_view text, std::string_view fileName) override;
  bool SaveApplicationFile(std::string_view text, std::string_view fileName) override;
  void SetParam(std::string_view name, const TVariant& value) override;
  TVariant GetParam(std::string_view name) const override;
  bool ApplyDisplaySettings() override;
  std::string LoadTextFile(std::string_view fileName, std::string_view key) override;
  void LoadResources(const Ref<IHierStorage>& storage, std::string_view group,
                     bool pumpFrames) override;
  void LoadResourceFile(std::string_view fileName, std::string_view group,
                        bool pumpFrames) override;
  void ReleaseResourceGroup(std::string_view group) override;
  Ref<IResource> FindResource(std::string_view name) override;
  void RemoveResource(std::string_view name) override;
  TPoint GetCursorPos() const override;
  void SetCursorPos(TPoint p) override;
  void HideSystemCursor() override;
  void ShowSystemCursor() override;
  TChannelHandle PlayMusic(const Ref<IMusic>& music) override;
  void StopMusic(const Ref<IMusic>& music) override;
  TChannelHandle PlaySound(const Ref<ISound>& sound) override;
  void StopSound(const Ref<ISound>& sound) override;
  void StopAllSounds() override;
  void SetMusicVolumeValue(const TVariant& value) override;
  void Quit() override;
  void OpenDocument(std::string_view fileName) override;
  void OpenUrl(std::string_view url) override;
  std::string GetClipboardText() override;
  Ref<ISurface> CreateSurface() override;
  Ref<IGame> GetGame() const override { return game_; }
  void InvalidateRect(const TRect& rect) override;
  void ValidateAll() override;
  void SetMessageHook(TMessageHook hook) override { messageHook_ = std::move(hook); }
  void ClearMessageHook() override { messageHook_ = nullptr; }

  // IResourceOwner
  TStreamPtr OpenDataStream(std::string_view fileName) override;
  TPixelFormatRecord GetPixelFormat() const override;
  uint32_t ConvertColor(uint32_t rgb) const override;
  TModuleHandle LoadMusicModule(std::string_view fileName) override;
  void FreeMusicModule(TModuleHandle module) override;
  TSampleHandle LoadSample(std::string_view fileName, uint16_t maxPlaybacks, bool loop) override;
  TChannelHandle LoadMusicSample(std::string_view fileName, TSampleHandle& sample) override;
  void FreeSample(TSampleHandle sample) override;

  // IAudioChannels
  bool IsChannelPlaying(TChannelHandle channel) const override;
  void StopChannel(TChannelHandle channel) override;

  // The window procedure: true when the message was handled (default processing skipped).
  bool WindowProc(const TMessage& message);

 private:
  void InitSettings();
  bool CreateEngineWindow();
  void LoadWindowIcon();
  void ReadPixelFormat();
  void InitSound();
  bool LoadGame(std::string_view definitionFile);
  void SetFocused(bool focused);
  void SetOverNonClient(bool over);
  void DefaultWindowProc(const TMessage& message);
  // Converts the screen into the window's buffer: all of it, or the rectangles drawn this frame.
  void Present(bool whole);
  // The script's events of every frame up to that number not delivered yet.
  void DeliverScriptedInput(int upToFrame);
  // Every input message reaches the window through here, the script's and the window's alike,
  // so that the record holds all of them in the order the game saw them.
  void DeliverInput(int frame, const TMessage& message);
  // The number under which a message arriving now will be delivered, as a script's would.
  int NextInputFrame() const { return std::max(frameCount_, inputDelivered_) + 1; }
  void WriteRecord();
  void TakeScreenshots(int frame);
  bool Fail(std::string reason);

  TEngineOptions options_;
  std::unique_ptr<IPlatform> platform_;
  std::unique_ptr<TAudioPlayer> audio_;
  Ref<IGame> game_;
  Ref<ISurface> screen_;
  Ref<IResourceCollection> resources_;
  Ref<IParamCollection> params_;
  TMessageHook messageHook_;
  TPixelFormat pixelFormat_;
  std::string caption_;
  std::string startupError_;
  std::string failedScreenshot_;
  TInputRecorder recorder_;
  uint64_t seed_ = 0;
  int ownCloses_ = 0;  // closes Quit posted, still in the queue: the replay posts them itself
  bool replaying_ = false;
  bool recordPending_ = false;
  bool recordFailed_ = false;

  int screenWidth_ = 0;
  int screenHeight_ = 0;
  int screenBpp_ = 0;
  int desktopBpp_ = 0;
  bool fullScreen_ = false;
  bool windowCreated_ = false;
  bool surfacesReady_ = false;
  bool soundReady_ = false;
  bool active_ = false;
  bool focused_ = false;
  bool overNonClient_ = false;
  bool cursorShown_ = true;
  bool showFps_ = false;
  bool showRects_ = true;
  bool dirty_ = false;
  bool presentNeeded_ = true;
  bool terminated_ = false;
  bool done_ = false;
  bool displayApplied_ = false;
  uint32_t frameInterval_ = kFrameInterval;
  uint32_t lastFrameTime_ = 0;
  int frameCount_ = 0;
  int inputDelivered_ = 0;  // the script's frames whose events went out
};

// Registers "Engine".
void RegisterEngineClasses();

}  // namespace lumessa
