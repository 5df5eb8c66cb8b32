// Game screens: a named, persistent object whose visible part is one root widget, its window.
//
//   TGameScreen             "GameScreen": show/hide with media, focus, capture, cursor, the
//                           appearing check that runs AfterShow once the show effect ended
//   TGameScreenQueryDialog  "GameScreenQueryDialog": fills texts from its parameters and closes
//                           with {"Button" = name} when a button is clicked
//   TGSCollection           "gamescreens" / "gamescreen", items created by "type"
//   IGameScreenExtension    behaviour a subsystem adds to a screen kind another one registered
//
// A game screen subclass overrides the hooks BeforeShow, AfterShow, OnChildClosed,
// HandleEvent and OnAppActivate; Params(), Owner() and Window() give it what it works on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "resources/sound.h"
#include "shell/game_api.h"
#include "widgets/effects.h"

namespace lumessa {

class TGameScreen;

// Behaviour a subsystem adds to a kind of screen that another subsystem registered (the salon's
// definition collections on the shell's main menu), so that a kind name keeps its one class.
// Each hook runs right after the screen's own step of the same name.
class IGameScreenExtension : public virtual IInterface {
 public:
  // The screen's definition element (the screen has loaded it).
  virtual void Load(TGameScreen& screen, const Ref<IHierStorage>& storage) = 0;
  // IGameScreenSlave::PublishParts: the place to register the extension's game parts.
  virtual void PublishParts(TGameScreen& screen, IGameScreenOwner& game) = 0;
  // SetOwner: the screen and its window are attached to the game.
  virtual void Attached(TGameScreen& screen) = 0;
  virtual void BeforeShow(TGameScreen& screen, const Ref<IParamCollection>& params) = 0;
  virtual void AfterShow(TGameScreen& screen, const Ref<IParamCollection>& params) = 0;
  // From the screen base's OnChildClosed, which subclasses call first.
  virtual void ChildClosed(TGameScreen& screen, std::string_view name,
                           const Ref<IParamCollection>& result) = 0;
  // Done, before the screen lets its owner go: the place to remove the extension's parts.
  virtual void Done(TGameScreen& screen) = 0;
};

// An extension with every hook empty, to override what it needs.
class TGameScreenExtension : public TAbstractObject, public virtual IGameScreenExtension {
 public:
  void Load(TGameScreen&, const Ref<IHierStorage>&) override {}
  void PublishParts(TGameScreen&, IGameScreenOwner&) override {}
  void Attached(TGameScreen&) override {}
  void BeforeShow(TGameScreen&, const Ref<IParamCollection>&) override {}
  void AfterShow(TGameScreen&, const Ref<IParamCollection>&) override {}
  void ChildClosed(TGameScreen&, std::string_view, const Ref<IParamCollection>&) override {}
  void Done(TGameScreen&) override {}
};

// Every screen created from now on under the kind name screenKind gets an object of the class
// `extension` (an IGameScreenExtension), in order of registration. Called from a subsystem's
// Register...Classes(); registering the same pair twice is a start-up error (TDuplicateClass).
void RegisterGameScreenExtension(std::string_view screenKind, const TObjectClass& extension);
template <class T>
void RegisterGameScreenExtension(std::string_view screenKind) {
  RegisterGameScreenExtension(screenKind, TObjectClass::Of<T>());
}
// Removes the kind's extensions; for tests that register their own.
void UnregisterGameScreenExtensions(std::string_view screenKind);

class TGameScreen : public TPropertyObject,
                    public virtual IGameScreenSlave,
                    public virtual IWindow,
                    public virtual IEventHandler,
                    public virtual IWidgetOwner {
 public:
  // Creates the window (an appearance effect widget with mouse stop) and the media lists.
  void Initialize() override;
  ~TGameScreen() override;

  // IGameScreenSlave
  // The extensions' parts (a subclass with parts of its own adds them and calls this).
  void PublishParts(IGameScreenOwner* game) override;
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  void Show(const Ref<IParamCollection>& params) override;
  void Hide() override;
  void Activate() override { active_ = true; }
  // A screen that loses the top no longer advances: whatever was hovered or pressed on it is
  // let go at once, or it would keep that look under the screen above.
  void Deactivate() override;
  void AdvanceTime(int dt) override;
  void Draw(ISurface* surface) override;
  TRect GetRect() const override;
  void OnAppActivate(bool active) override { (void)active; }
  bool HandleMouse(uint32_t message, TPoint point, uint32_t keys) override;
  // The focus first; then Escape and Enter click the screen's "escapebutton" and "enterbutton",
  // the arrows move the focus, Tab (released) moves it on.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;
  Ref<IWindow> GetWindow() const override;
  Ref<IWidget> GetWindowWidget() const override { return window_; }
  bool UpdateDirty() override;
  bool IsVisible() const override { return !window_ || window_->GetVisible(); }
  bool IsClosing() const override { return closing_; }

  // IWindow
  void SetCapture(const Ref<IWidget>& widget) override;
  void ReleaseCapture() override;
  Ref<IWidget> GetCapture() const override { return capture_; }
  void SetFocus(const Ref<IWidget>& widget) override;
  void KillFocus() override;
  Ref<IWidget> GetFocus() const override { return focus_; }
  Ref<IWidgetCollection> GetChildren() const override;
  // Drops capture and focus and refreshes the window (also IPersistObject::Reset).
  void Reset() override;
  Ref<IWidget> WidgetAtPos(TPoint point) override;
  Ref<IWidget> FindWidget(std::string_view path) const override;
  TChannelHandle PlaySound(std::string_view name) override;
  void StopSound(std::string_view name) override;

  // IEventHandler: nothing is handled here.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  Ref<IEngine> GetEngine() const override;
  Ref<IScreenNavigator> GetScreenOwner() const override;

  // IWidgetOwner (of the window)
  Ref<IEventHandler> GetEventHandler() const override {
    return Ref<IEventHandler>(const_cast<TGameScreen*>(this));
  }
  TPoint ScreenToChildLocal(TPoint point) const override { return point; }
  Ref<IWidget> CreateWidget(std::string_view, const Ref<IParamCollection>&) override { return {}; }
  std::string GetPath() const override { return GetName(); }
  void InvalidateRect(const TRect& rect) override;

  bool IsActive() const { return active_; }
  bool IsAppearing() const { return appearing_; }
  const std::string& GetCursorName() const { return cursorName_; }
  const Ref<IParamCollection>& Params() const { return params_; }
  IGameScreenOwner* Owner() const { return owner_; }
  // Drops the owner pointer when it is `owner`, and nothing else: for a game going away without
  // having detached its screens.
  void ForgetOwner(const IGameScreenOwner* owner) {
    if (owner_ == owner) owner_ = nullptr;
  }
  const Ref<TAppearanceEffectWdiget>& Window() const { return window_; }
  const std::vector<Ref<IGameScreenExtension>>& Extensions() const { return extensions_; }
  // The first visible tab stop among the window's children after index `after` (wrapping to
  // the start, up to and including it); none when there is no tab stop.
  Ref<IWidget> NextTabStop(int after) const;
  // Escape, Enter and the arrows, when the focus did not take them; true when they acted.
  bool ScreenKey(uint32_t key);

  const TPropertyTable& Properties() const override;

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

  // "sound_show_window" and "music_background".
  virtual void OnShowMedia();
  // "sound_hide_window", and the music stops.
  virtual void OnHideMedia();
  // Before the window appears; the parameters are those of ShowScreen.
  virtual void BeforeShow(const Ref<IParamCollection>& params) { (void)params; }
  // Once, in the frame the show effect has finished (at once without one).
  virtual void AfterShow(const Ref<IParamCollection>& params) { (void)params; }
  // From BeforeShow, for a screen with nothing to show: it closes with this result as soon as
  // Show is done, without appearing.
  void CloseWhenShown(const Ref<IParamCollection>& result) {
    closeWhenShown_ = true;
    closeResult_ = result;
  }

 private:
  void LoadWindow(const Ref<IHierStorage>& storage);
  void CheckAppearing();

  // Not a counted reference: the game owns its screens. It clears it by Done, or at the latest in
  // its destructor (ForgetOwner).
  IGameScreenOwner* owner_ = nullptr;
  std::string cursorName_;
  // The buttons Escape and Enter click when the focus does not take the key.
  std::string escapeButton_;
  std::string enterButton_;
  Ref<TAppearanceEffectWdiget> window_;
  Ref<IMusicCollection> musics_;
  Ref<ISoundCollection> sounds_;
  bool active_ = false;
  bool wasActive_ = false;
  bool appearing_ = false;
  bool closing_ = false;
  bool closeWhenShown_ = false;
  Ref<IParamCollection> closeResult_;
  Ref<IParamCollection> params_;
  Ref<IWidget> capture_;
  Ref<IWidget> focus_;
  std::string previousCursor_;
  std::vector<Ref<IGameScreenExtension>> extensions_;
};

class TGameScreenQueryDialog : public TGameScreen {
 public:
  // Any code-1 event (a click) closes the dialog with {"Button" = the sender's name}.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  // Each parameter naming a widget of the window sets that widget's "text_utf8".
  void BeforeShow(const Ref<IParamCollection>& params) override;
};

class TGSCollection : public TTypedCreationPersistItemCollection, public virtual IGSCollection {
 public:
  void Initialize() override;
  Ref<IGameScreenSlave> Get(const TVariant& key) const override {
    return GetAs<IGameScreenSlave>(key);
  }
  bool Add(const Ref<IGameScreenSlave>& screen) override;

 protected:
  void AddItem(const Ref<IInterface>& item) override;
};

}  // namespace lumessa
