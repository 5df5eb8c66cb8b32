/*
 * Implements the shell's standard screens: options, the splash and its progress and logo forms,
 * and the quit query. The options screen finds its four controls when its owner is set and fills
 * them from engine settings and game options before each show. While it fills them it ignores
 * their events, and afterwards it writes each change the player makes straight back as a game
 * option. A splash shown with "LoadComplete" either waits for its button or goes on to the main
 * screen. The progress form moves its bar on every time step until loading ends, and releases the
 * splash resource groups once it goes on.
 */
#include "shell/standard_screens.h"

#include <climits>

#include "core/text.h"
#include "persistence/xml_storage.h"
#include "platform/platform.h"
#include "shell/profile_screens.h"
#include "widgets/control.h"

namespace lumessa {

namespace {

// An empty name never matches, so a splash without a wait button passes every event on. Names are
// compared ignoring case.
bool IsSender(const Ref<IWidget>& sender, std::string_view name) {
  return sender && !name.empty() && EqualsIgnoreCase(sender->GetName(), name);
}

// The text stored for check box options, which ShowCheckBox reads back by comparing with "yes".
std::string YesNo(bool on) {
  return on ? "yes" : "no";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGameScreenOptions

void TGameScreenOptions::SetOwner(IGameScreenOwner* owner) {
  TGameScreen::SetOwner(owner);
  // The widgets are looked up once, by name. A control the window lacks stays null, and every
  // later use checks for that.
  screenMode_ = FindWidget("checkbox_screenmode");
  showHints_ = FindWidget("checkbox_showhints");
  soundVolume_ = FindWidget("trackbar_soundvolume");
  musicVolume_ = FindWidget("trackbar_musicvolume");
}

void TGameScreenOptions::Done() {
  // The references are dropped before the base screen is torn down.
  screenMode_.reset();
  showHints_.reset();
  soundVolume_.reset();
  musicVolume_.reset();
  TGameScreen::Done();
}

// Without an engine the answer is a null variant.
TVariant TGameScreenOptions::EngineParam(std::string_view name) const {
  Ref<IEngine> engine = GetEngine();
  return engine ? engine->GetParam(name) : TVariant(TVariant::Null);
}

void TGameScreenOptions::ShowCheckBox(const Ref<IWidget>& box, const TVariant& value) {
  if (!box) return;
  // A setting with no value hides its control.
  if (value.IsEmpty()) {
    box->SetVisible(false);
    return;
  }
  box->SetVisible(true);
  // The box is checked only for "yes" in any case: "Yes" checks it, while "1" or "true" leave it
  // unchecked.
  box->SetProperty("CheckBoxState", TVariant(EqualsIgnoreCase(value.ToString(), "yes")));
}

void TGameScreenOptions::ShowTrackBar(const Ref<IWidget>& bar, const TVariant& value) {
  if (!bar) return;
  if (value.IsEmpty()) {
    bar->SetVisible(false);
    return;
  }
  bar->SetVisible(true);
  // A stored volume that is not a number shows as 0.
  const int64_t position = value.IsInt() ? value.ToInt(0) : ParseInt(value.ToString()).value_or(0);
  bar->SetProperty("position", TVariant(position));
}

void TGameScreenOptions::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // Setting the controls fires their events; filling_ makes HandleEvent pass these to the base
  // screen instead of storing them as options or playing the volume sound.
  filling_ = true;
  ShowCheckBox(screenMode_, EngineParam("FullScreenMode"));
  // Hints are a game option, not an engine setting.
  ShowCheckBox(showHints_, Owner() ? Owner()->GetOption("ShowHints") : TVariant(TVariant::Null));
  ShowTrackBar(soundVolume_, EngineParam("SoundVolume"));
  ShowTrackBar(musicVolume_, EngineParam("MusicVolume"));
  filling_ = false;
}

bool TGameScreenOptions::HandleEvent(const Ref<IWidget>& sender, int code,
                                     const TVariant& parameter) {
  // Events during filling, and events without a sender or owner, go straight to the base screen.
  if (filling_ || !sender || !Owner()) return TGameScreen::HandleEvent(sender, code, parameter);
  IGameScreenOwner* game = Owner();
  if (code == kEventClick) {
    if (IsSender(sender, "button_close")) {
      game->CloseScreen(Ref<IGameScreenSlave>(this), {});
      return true;
    }
    if (IsSender(sender, "button_highscores")) {
      game->ShowScreen(kHighScoresScreen, {});
      return true;
    }
  } else if (code == kEventCheckToggled) {
    // A checked box gives "yes", and an unchecked one or a missing state gives "no".
    const std::string state = YesNo(sender->GetProperty("CheckBoxState").ToBool(false));
    if (sender == screenMode_) {
      game->SetOption("FullScreenMode", state);
      return true;
    }
    if (sender == showHints_) {
      game->SetOption("ShowHints", state);
      return true;
    }
  } else if (code == kEventTrackPosition) {
    // The position is stored as decimal text, so 75 becomes "75".
    const std::string position = FormatInt(sender->GetProperty("position").ToInt(0));
    if (sender == soundVolume_) {
      game->SetOption("SoundVolume", position);
      // Played after the new volume is set, so the player hears it.
      sender->PlaySound("sound_checksoundvolume", false, 100, 0);
      return true;
    }
    if (sender == musicVolume_) {
      game->SetOption("MusicVolume", position);
      return true;
    }
  }
  return TGameScreen::HandleEvent(sender, code, parameter);
}

bool TGameScreenOptions::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  // Only an Escape that IsFreeDialogKey accepts closes the screen; every other key goes to the
  // base screen.
  if (key != VK_ESCAPE || !IsFreeDialogKey(*this, message, key, keyData))
    return TGameScreen::HandleKey(message, key, keyData);
  if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), {});
  return true;
}

// ---------------------------------------------------------------------------------------------
// TGameScreenSplash

// The screens' keys are data only, not properties by name.
const TPropertyTable& TGameScreenSplash::Properties() const {
  using P = TPropertyDef<TGameScreenSplash>;
  // The table is built once and extends the base screen's properties. SaveAlways writes the name
  // even when it is empty.
  static const TPropertyTable table(
      TGameScreen::Properties(),
      {
          P::String<&TGameScreenSplash::waitButtonName_>("wait_button_name")
              .SaveAlways()
              .NotProperty(),
      });
  return table;
}

void TGameScreenSplash::Show(const Ref<IParamCollection>& params) {
  // Cleared on each show, so a wait from an earlier show does not carry over. Without
  // "LoadComplete" the splash is only shown.
  waiting_ = false;
  TGameScreen::Show(params);
  if (!params || !params->Get(TVariant("LoadComplete"))) return;
  // A name whose widget the window lacks does not wait; the game goes on at once.
  if (!waitButtonName_.empty() && FindWidget(waitButtonName_)) {
    waiting_ = true;
    OnWaitForButton();
  } else {
    Continue();
  }
}

bool TGameScreenSplash::HandleEvent(const Ref<IWidget>& sender, int code,
                                    const TVariant& parameter) {
  // Events of other widgets go to the base screen. Any event code of the wait button counts, but
  // only after loading is complete.
  if (!IsSender(sender, waitButtonName_)) return TGameScreen::HandleEvent(sender, code, parameter);
  // Before everything has loaded the game cannot go on: the main screen would open while the
  // loading still runs, and the reopened splash would then cover it.
  if (waiting_) Continue();
  return true;
}

void TGameScreenSplash::Continue() {
  // Cleared first, so a second event from the button cannot continue again.
  waiting_ = false;
  if (Owner()) Owner()->GoToMain();
}

// ---------------------------------------------------------------------------------------------
// TGameScreenSplashProgress

const TPropertyTable& TGameScreenSplashProgress::Properties() const {
  using P = TPropertyDef<TGameScreenSplashProgress>;
  // The clamp keeps the divisor in AdvanceTime at 1 or above.
  static const TPropertyTable table(
      TGameScreenSplash::Properties(),
      {
          P::Int<&TGameScreenSplashProgress::totalUpdates_>("TotalUpdates", 200)
              .Clamp(1, INT_MAX)
              .NotProperty(),
      });
  return table;
}

void TGameScreenSplashProgress::AdvanceTime(int dt) {
  TGameScreenSplash::AdvanceTime(dt);
  // The bar stops once the wait button has replaced it, or while the screen is not active.
  if (loaded_ || !IsActive()) return;
  Ref<IWidget> loading = FindWidget("image_loading");
  if (!loading || !loading->GetVisible()) return;
  // The count stops at the total. With 200, step 50 shows 0.25, and steps 200 and 250 both show
  // 1.0.
  if (updateCount_ < totalUpdates_) ++updateCount_;
  if (Ref<IWidget> progress = loading->GetChild("progress"))
    progress->SetProperty("position", TVariant(double(updateCount_) / double(totalUpdates_)));
  // The image always advances by one unit per step, whatever dt is.
  loading->AdvanceTime(1);
}

namespace {

// Shown widgets resume and hidden ones pause, so the hidden loading image stops animating.
void ShowAndResume(const Ref<IWidget>& widget, bool show) {
  if (!widget) return;
  widget->SetVisible(show);
  if (show)
    widget->Resume();
  else
    widget->Pause();
}

}  // namespace

void TGameScreenSplashProgress::OnWaitForButton() {
  TGameScreenSplash::OnWaitForButton();
  ShowAndResume(FindWidget(GetWaitButtonName()), true);
  ShowAndResume(FindWidget("image_loading"), false);
  ShowAndResume(FindWidget("image_loaded"), true);
  // Setting this ends the bar updates in AdvanceTime.
  loaded_ = true;
  if (Owner())
    if (Ref<ICursorCollection> cursors = Owner()->GetCursors())
      cursors->SelectCursor(cursors->GetDefaultCursorName());
}

void TGameScreenSplashProgress::Continue() {
  // The base splash asks the owner for the main screen first; only then are the "splash" and
  // "splash2" resource groups released.
  TGameScreenSplash::Continue();
  if (Ref<IEngine> engine = GetEngine()) {
    engine->ReleaseResourceGroup("splash");
    engine->ReleaseResourceGroup("splash2");
  }
}

// ---------------------------------------------------------------------------------------------
// TGameScreenSplashLogos

bool TGameScreenSplashLogos::HandleEvent(const Ref<IWidget>& sender, int code,
                                         const TVariant& parameter) {
  if (code != kEventSequenceEnd) return TGameScreen::HandleEvent(sender, code, parameter);
  // Clicks during the hide effect step past the end again; the screen is closed once.
  if (Owner() && !IsClosing()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), {});
  return true;
}

// ---------------------------------------------------------------------------------------------
// TGameScreenQuit

void TGameScreenQuit::Quit() {
  if (Ref<IEngine> engine = GetEngine()) engine->Quit();
}

// "button_exit" ends the program, and "button_cancel" closes the query and returns to the game.
bool TGameScreenQuit::HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) {
  if (code == kEventClick && IsSender(sender, "button_exit")) {
    Quit();
    return true;
  }
  if (code == kEventClick && IsSender(sender, "button_cancel")) {
    if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), {});
    return true;
  }
  return TGameScreen::HandleEvent(sender, code, parameter);
}

void TGameScreenQuit::OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) {
  TGameScreen::OnChildClosed(name, result);
  // Quits after the base screen has handled the child's closing, whatever result the child
  // returned.
  Quit();
}

// ---------------------------------------------------------------------------------------------

void RegisterStandardScreenClasses() {
  RegisterObjectClass<TGameScreenNewUser>("GameScreenNewUser");
  RegisterObjectClass<TGameScreenUserProfiles>("GameScreenUserProfiles");
  RegisterObjectClass<TGameScreenQueryDeleteProfile>("GameScreenQueryDeleteProfile");
  RegisterObjectClass<TGameScreenOptions>("GameScreenOptions");
  RegisterObjectClass<TGameScreenSplash>("GameScreenSplash");
  RegisterObjectClass<TGameScreenSplashLogos>("GameScreenSplashLogos");
  RegisterObjectClass<TGameScreenSplashProgress>("GameScreenSplashProgress");
  RegisterObjectClass<TGameScreenQuit>("GameScreenQuit");
}

}  // namespace lumessa
