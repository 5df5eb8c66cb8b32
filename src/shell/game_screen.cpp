/*
 * Keeps a registry of extension classes per screen kind, and implements the game screen around its
 * one root window widget. Initialize builds the window and the media lists, and creates the
 * extensions registered for the screen's type name. Load, publish, attach, show, after-show,
 * child-closed and done each run the screen's own step first, then every extension's hook in
 * registration order. Show may close at once; otherwise it plays media, focuses, switches the
 * cursor and shows the window. AfterShow runs later, from CheckAppearing, which AdvanceTime polls
 * until the appearance effect ends.
 */
#include "shell/game_screen.h"

#include "core/log.h"
#include "persistence/param_collection.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"
#include "platform/platform.h"
#include "shell/cursors.h"
#include "widgets/button.h"
#include "widgets/control.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// Extensions

namespace {

// One registration: a kind name, matched case-insensitively, paired with the class to instantiate.
struct TScreenExtensionClass {
  std::string screenKind;
  TObjectClass cls;
};

// A function-local static, so the list exists before the first registration whatever order static
// initialisers run in.
std::vector<TScreenExtensionClass>& ScreenExtensions() {
  static std::vector<TScreenExtensionClass> extensions;  // filled at start-up, main thread
  return extensions;
}

}  // namespace

// Only an exact repeat throws: the same class under the same kind, ignoring case. Another class
// under that kind, or the same class under another kind, is appended.
void RegisterGameScreenExtension(std::string_view screenKind, const TObjectClass& extension) {
  for (const TScreenExtensionClass& e : ScreenExtensions())
    if (EqualsIgnoreCase(e.screenKind, screenKind) && e.cls == extension)
      throw TDuplicateClass("screen extension registered twice for " + std::string(screenKind));
  ScreenExtensions().push_back({std::string(screenKind), extension});
}

// Drops every class of the kind. Screens initialised earlier keep the extension objects they
// already created.
void UnregisterGameScreenExtensions(std::string_view screenKind) {
  std::erase_if(ScreenExtensions(), [&](const TScreenExtensionClass& e) {
    return EqualsIgnoreCase(e.screenKind, screenKind);
  });
}

// ---------------------------------------------------------------------------------------------
// TGameScreen

void TGameScreen::Initialize() {
  TPropertyObject::Initialize();
  SetNodeName("gamescreen");
  window_ = NewObject<TAppearanceEffectWdiget>();
  window_->SetMouseStop(true);
  musics_ = NewObject<TMusicCollection>();
  sounds_ = NewObject<TSoundCollection>();
  // A screen with an empty type name gets no extensions at all.
  if (!TypeName().empty())
    for (const TScreenExtensionClass& e : ScreenExtensions()) {
      if (!EqualsIgnoreCase(e.screenKind, TypeName())) continue;
      // A registered class whose object does not answer IGameScreenExtension is logged and
      // skipped, not thrown.
      if (Ref<IGameScreenExtension> extension = Query<IGameScreenExtension>(CreateObject(e.cls)))
        extensions_.push_back(extension);
      else
        Log("screen kind \"%s\": an extension is not an IGameScreenExtension", TypeName().c_str());
    }
}

const TPropertyTable& TGameScreen::Properties() const {
  using S = TGameScreen;
  using P = TPropertyDef<S>;
  // Built once on the first call and shared by all screens: the base table plus the three string
  // keys read into the cursor and button names.
  static const TPropertyTable table(TPropertyObject::Properties(),
                                    {
                                        P::String<&S::cursorName_>("cursor_name").NotProperty(),
                                        P::String<&S::escapeButton_>("escapebutton").NotProperty(),
                                        P::String<&S::enterButton_>("enterbutton").NotProperty(),
                                    });
  return table;
}

TGameScreen::~TGameScreen() {
  // A window someone else still holds must not point here any more.
  ForgetWidgetOwner(window_.get(), this);
}

// The window element, and the extensions' keys.
void TGameScreen::LoadProperties(const Ref<IHierStorage>& storage) {
  // The window is loaded before the extensions, so their Load can already find the screen's
  // widgets.
  TPropertyObject::LoadProperties(storage);
  LoadWindow(storage);
  for (const Ref<IGameScreenExtension>& extension : extensions_) extension->Load(*this, storage);
}

void TGameScreen::LoadWindow(const Ref<IHierStorage>& storage) {
  // A null storage and a missing "window" child both log and leave the empty window created in
  // Initialize.
  Ref<IHierStorage> node = storage ? storage->GetChild("window", 0) : Ref<IHierStorage>();
  if (!node) {
    Log("screen \"%s\" has no window", GetName().c_str());
    return;
  }
  window_->Load(node);
  // Set again after Load, so the window stops the mouse whatever the element held.
  window_->SetMouseStop(true);
  window_->SetAnchorLeft(ReadInt(node, "left", 0));
  window_->SetAnchorTop(ReadInt(node, "top", 0));
  // Hidden until shown; without an owner yet no hide effect can start.
  window_->SetVisible(false);
  // Music and sound lists are read from children of the window element, not of the screen element.
  LoadObjectFromChild(musics_, node, "musics", 0);
  LoadObjectFromChild(sounds_, node, "sounds", 0);
  window_->SetOwner(this);
}

void TGameScreen::SaveProperties(const Ref<IHierStorage>& storage) {
  TPropertyObject::SaveProperties(storage);
  // Nothing below the base properties is written without a window or a storage.
  if (!window_ || !storage) return;
  Ref<IHierStorage> node = storage->AddChild("window");
  window_->Save(node);
  WriteInt(node, "left", true, RoundCoord(window_->GetAnchorLeft()));
  WriteInt(node, "top", true, RoundCoord(window_->GetAnchorTop()));
  // An empty music list writes no "musics" child.
  if (musics_->Count() > 0) SaveObjectToChild(musics_, node, "musics");
}

void TGameScreen::PublishParts(IGameScreenOwner* game) {
  // A null game publishes nothing.
  if (game)
    for (const Ref<IGameScreenExtension>& extension : extensions_)
      extension->PublishParts(*this, *game);
}

void TGameScreen::SetOwner(IGameScreenOwner* owner) {
  owner_ = owner;
  // Attached again even when it was attached at load: only now does the chain of owners lead
  // to the engine, which resource widgets take from their owner when they get one.
  if (window_) window_->SetOwner(this);
  // With a null owner the window is still reattached, but extensions are not told.
  if (owner)
    for (const Ref<IGameScreenExtension>& extension : extensions_) extension->Attached(*this);
}

void TGameScreen::Done() {
  // Extensions run first, while owner_ is still set, so they can still reach the game to remove
  // their parts.
  for (const Ref<IGameScreenExtension>& extension : extensions_) extension->Done(*this);
  params_.reset();
  capture_.reset();
  focus_.reset();
  owner_ = nullptr;
  ReleaseWidget(window_);
}

void TGameScreen::Show(const Ref<IParamCollection>& params) {
  // Set before BeforeShow so that CheckAppearing, at the end of Show or in a later frame, runs
  // AfterShow exactly once.
  appearing_ = true;
  closing_ = false;
  BeforeShow(params);
  for (const Ref<IGameScreenExtension>& extension : extensions_)
    extension->BeforeShow(*this, params);
  // CloseWhenShown was called from BeforeShow: the stored result is moved out and passed to the
  // owner. The screen never becomes active or visible and plays no media.
  if (closeWhenShown_) {
    closeWhenShown_ = false;
    Ref<IParamCollection> result = std::move(closeResult_);
    if (owner_) owner_->CloseScreen(Ref<IGameScreenSlave>(this), result);
    return;
  }
  active_ = true;
  OnShowMedia();
  Reset();
  // NextTabStop(-1) scans from index 0, so the first visible tab stop gets the focus.
  if (Ref<IWidget> first = NextTabStop(-1)) SetFocus(first);
  if (owner_) {
    if (Ref<ICursorCollection> cursors = owner_->GetCursors()) {
      Ref<ICursor> current = cursors->GetCurrentCursor();
      // The name is empty when no cursor was current, and Hide then restores nothing.
      previousCursor_ = current ? current->GetName() : std::string();
      // An empty cursor_name selects the collection's default cursor.
      cursors->SelectCursor(cursorName_.empty() ? cursors->GetDefaultCursorName() : cursorName_);
    }
  }
  if (window_) window_->SetVisible(true);
  params_ = params;
  // Without a running effect this runs AfterShow at once, inside Show.
  CheckAppearing();
}

void TGameScreen::CheckAppearing() {
  if (!appearing_) return;
  // While the window reports "applyingeffect", AfterShow waits; AdvanceTime checks again every
  // frame.
  bool applying = window_ && window_->GetPropertyDef("applyingeffect", false).ToBool(false);
  if (applying) return;
  appearing_ = false;
  // A copy: AfterShow may close the screen, which drops the parameters.
  Ref<IParamCollection> params = params_;
  AfterShow(params);
  for (const Ref<IGameScreenExtension>& extension : extensions_)
    extension->AfterShow(*this, params);
}

void TGameScreen::Hide() {
  params_.reset();
  // A screen that never appeared (closed from its BeforeShow) has nothing to wave goodbye.
  if (!window_ || window_->GetVisible()) OnHideMedia();
  if (focus_) focus_->OnBlur();
  focus_.reset();
  // Keeps AdvanceTime and UpdateDirty running after the screen stops being shown. AdvanceTime
  // clears it once the window reports itself invisible.
  closing_ = true;
  if (window_) window_->SetVisible(false);
  // The cursor is restored only when Show remembered one.
  if (owner_ && !previousCursor_.empty())
    if (Ref<ICursorCollection> cursors = owner_->GetCursors())
      cursors->SelectCursor(previousCursor_);
}

void TGameScreen::AdvanceTime(int dt) {
  // An inactive screen still advances while closing, so its window can finish hiding.
  if ((!active_ && !closing_) || !window_) return;
  window_->AdvanceTime(dt);
  if (closing_ && !window_->GetVisible()) closing_ = false;
  CheckAppearing();
}

void TGameScreen::Draw(ISurface* surface) {
  if (!window_ || !surface || !window_->GetVisible()) return;
  // Drawn at the window's anchor, rounded to whole coordinates.
  window_->Draw(surface, RoundCoord(window_->GetAnchorLeft()), RoundCoord(window_->GetAnchorTop()));
}

TRect TGameScreen::GetRect() const {
  return window_ ? window_->GetBounds() : TRect{};
}

bool TGameScreen::HandleMouse(uint32_t message, TPoint point, uint32_t keys) {
  if (!window_) return false;
  // A captured widget gets every mouse message wherever the point lies.
  if (capture_) return capture_->HandleMouse(message, point, keys);
  Ref<IWidget> hit = window_->WidgetAtPos(point);
  // A widget without mouse stop, or no widget at the point, leaves the message unhandled.
  if (!hit || !hit->GetMouseStop()) return false;
  return hit->HandleMouse(message, point, keys);
}

bool TGameScreen::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  if (!window_) return false;
  // Focus is taken lazily, by the first key that arrives when nothing has it.
  if (!focus_)
    if (Ref<IWidget> first = NextTabStop(-1)) SetFocus(first);
  // Kept alive: the handler may move the focus, or close the screen.
  Ref<IWidget> focused = focus_;
  Ref<IGameScreenSlave> keep(this);
  const bool taken = focused && focused->HandleKey(message, key, keyData);
  // A key-down the focus refused goes to the screen keys; when one acts, it counts as handled even
  // with no focus.
  if (!taken && message == WM_KEYDOWN && ScreenKey(key)) return true;
  if (!focused) return false;
  // Tab acts on release. A focus outside the window's children gives index -1, so the search
  // restarts at 0.
  if (!taken && message == WM_KEYUP && key == VK_TAB) {
    Ref<IWidgetCollection> children = GetChildren();
    int index = children ? children->IndexOfWidget(focused.get()) : -1;
    if (Ref<IWidget> next = NextTabStop(index)) SetFocus(next);
  }
  // Reports whether a focus remains, not whether the key was used.
  return focus_ != nullptr;
}

bool TGameScreen::ScreenKey(uint32_t key) {
  auto click = [this](const std::string& name) {
    // An empty name, or a widget that is not a button control, does nothing; otherwise the result
    // is Click's.
    Ref<TButtonControl> button = name.empty() ? nullptr : Query<TButtonControl>(FindWidget(name));
    return button && button->Click();
  };
  switch (key) {
    case VK_ESCAPE:
      return click(escapeButton_);
    case VK_RETURN:
      return click(enterButton_);
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      // The arrows the focus does not use walk the tab stops as Tab does, both ways.
      Ref<IWidgetCollection> children = GetChildren();
      if (!focus_ || !children) return false;
      const int count = children->Count();
      const int from = children->IndexOfWidget(focus_.get());
      const int step = key == VK_LEFT || key == VK_UP ? -1 : 1;
      // k stops before count, so the focused widget is never chosen again. Example: count 4, from
      // 0, Left: ((0 - 1) % 4 + 4) % 4 = 3, the last child.
      for (int k = 1; k < count; ++k) {
        Ref<IWidget> w = children->GetByIndex(((from + step * k) % count + count) % count);
        if (w && w->GetTabStop() && w->GetVisible()) {
          SetFocus(w);
          return true;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

Ref<IWidget> TGameScreen::NextTabStop(int after) const {
  Ref<IWidgetCollection> children = GetChildren();
  if (!children) return {};
  const int count = children->Count();
  auto isStop = [&](int i) {
    Ref<IWidget> w = children->GetByIndex(i);
    return w && w->GetTabStop() && w->GetVisible() ? w : Ref<IWidget>();
  };
  // Example: count 5, after 2 checks 3 and 4, then 0, 1 and 2. With after -1 the second loop
  // checks nothing.
  for (int i = after + 1; i < count; ++i)
    if (Ref<IWidget> w = isStop(i)) return w;
  for (int i = 0; i <= after && i < count; ++i)
    if (Ref<IWidget> w = isStop(i)) return w;
  return {};
}

void TGameScreen::OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) {
  // The base only forwards to the extensions; subclasses call this first.
  for (const Ref<IGameScreenExtension>& extension : extensions_)
    extension->ChildClosed(*this, name, result);
}

Ref<IWindow> TGameScreen::GetWindow() const {
  // The screen itself serves as the window interface for its widgets.
  return Ref<IWindow>(const_cast<TGameScreen*>(this));
}

bool TGameScreen::UpdateDirty() {
  // wasActive_ allows one more update in the frame after deactivation, so the last changes still
  // reach the screen.
  if ((active_ || wasActive_ || closing_) && window_) window_->UpdateDirty(false, false);
  wasActive_ = active_;
  return active_;
}

namespace {

// Recurses through collection children or, failing those, a decorator's single child at index 0.
void ClearHoverBelow(const Ref<IWidget>& widget) {
  if (!widget) return;
  if (Ref<THoverControl> control = Query<THoverControl>(widget)) control->ClearHover();
  if (Ref<IWidgetCollection> children = widget->GetChildren()) {
    for (int i = 0; i < children->Count(); ++i) ClearHoverBelow(children->GetByIndex(i));
  } else if (Ref<IWidget> decorated = widget->GetChild(TVariant(int64_t(0)))) {
    ClearHoverBelow(decorated);  // a decorator's one widget
  }
}

}  // namespace

// Stops advancing, then releases capture and hover state through the whole widget tree.
void TGameScreen::Deactivate() {
  active_ = false;
  ReleaseCapture();
  ClearHoverBelow(window_);
}

void TGameScreen::SetCapture(const Ref<IWidget>& widget) {
  // Capturing the captured widget again is no loss of capture.
  if (capture_ == widget) return;
  // capture_ already holds the new widget when the old one hears OnCaptureLost.
  Ref<IWidget> old = std::exchange(capture_, widget);
  if (old) old->OnCaptureLost();
}

void TGameScreen::ReleaseCapture() {
  Ref<IWidget> old = std::move(capture_);
  capture_.reset();
  if (old) old->OnCaptureLost();
}

void TGameScreen::SetFocus(const Ref<IWidget>& widget) {
  if (focus_ == widget) return;
  // Both notifications come after focus_ changes: the old widget blurs before the new one is
  // focused.
  Ref<IWidget> old = std::exchange(focus_, widget);
  if (old) old->OnBlur();
  if (focus_) focus_->OnFocus();
}

void TGameScreen::KillFocus() {
  Ref<IWidget> old = std::move(focus_);
  focus_.reset();
  if (old) old->OnBlur();
}

Ref<IWidgetCollection> TGameScreen::GetChildren() const {
  return window_ ? window_->GetChildren() : Ref<IWidgetCollection>();
}

// Drops capture and focus without calling OnCaptureLost or OnBlur.
void TGameScreen::Reset() {
  capture_.reset();
  focus_.reset();
  if (window_) window_->Refresh();
}

Ref<IWidget> TGameScreen::WidgetAtPos(TPoint point) {
  return window_ ? window_->WidgetAtPos(point) : Ref<IWidget>();
}

Ref<IWidget> TGameScreen::FindWidget(std::string_view path) const {
  return window_ ? window_->FindWidget(path) : Ref<IWidget>();
}

TChannelHandle TGameScreen::PlaySound(std::string_view name) {
  Ref<ISound> sound = sounds_ ? sounds_->Get(name) : Ref<ISound>();
  Ref<IEngine> engine = GetEngine();
  // Without a loaded sound or an engine (no owner), an empty handle comes back.
  return sound && engine ? engine->PlaySound(sound) : TChannelHandle();
}

void TGameScreen::StopSound(std::string_view name) {
  Ref<ISound> sound = sounds_ ? sounds_->Get(name) : Ref<ISound>();
  if (Ref<IEngine> engine = GetEngine(); sound && engine) engine->StopSound(sound);
}

void TGameScreen::OnShowMedia() {
  PlaySound("sound_show_window");
  Ref<IMusic> music = musics_ ? musics_->Get("music_background") : Ref<IMusic>();
  if (Ref<IEngine> engine = GetEngine(); music && engine) engine->PlayMusic(music);
}

void TGameScreen::OnHideMedia() {
  PlaySound("sound_hide_window");
  Ref<IMusic> music = musics_ ? musics_->Get("music_background") : Ref<IMusic>();
  // Stops the same background music that OnShowMedia started.
  if (Ref<IEngine> engine = GetEngine(); music && engine) engine->StopMusic(music);
}

bool TGameScreen::HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) {
  (void)sender;
  (void)code;
  (void)parameter;
  // The base handles no event; false lets the sender go on.
  return false;
}

Ref<IEngine> TGameScreen::GetEngine() const {
  return owner_ ? owner_->GetEngine() : Ref<IEngine>();
}

Ref<IScreenNavigator> TGameScreen::GetScreenOwner() const {
  return Ref<IScreenNavigator>(owner_);
}

void TGameScreen::InvalidateRect(const TRect& rect) {
  if (Ref<IEngine> engine = GetEngine()) engine->InvalidateRect(rect);
}

// ---------------------------------------------------------------------------------------------
// TGameScreenQueryDialog

void TGameScreenQueryDialog::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // Parameters are matched by name against the window's direct children; names that match no
  // widget are ignored.
  if (!params || !Window()) return;
  for (int i = 0; i < params->Count(); ++i) {
    Ref<IParam> param = params->Get(i);
    if (!param) continue;
    if (Ref<IWidget> w = Window()->GetChild(param->GetName()))
      w->SetProperty("text_utf8", param->GetValue());
  }
}

bool TGameScreenQueryDialog::HandleEvent(const Ref<IWidget>& sender, int code,
                                         const TVariant& parameter) {
  // Any other code, or a dialog with no owner, falls back to the base, which returns false.
  if (code != 1 || !Owner()) return TGameScreen::HandleEvent(sender, code, parameter);
  Ref<IParamCollection> result = NewObject<TParamCollection>();
  // A null sender closes with an empty button name.
  result->SetValue("Button", sender ? sender->GetName() : std::string());
  Owner()->CloseScreen(Ref<IGameScreenSlave>(this), result);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TGSCollection

void TGSCollection::Initialize() {
  TTypedCreationPersistItemCollection::Initialize();
  SetNodeName("gamescreens");
  SetItemNodeName("gamescreen");
}

bool TGSCollection::Add(const Ref<IGameScreenSlave>& screen) {
  // A null screen is refused; otherwise the result says whether items_.Add produced an entry.
  if (!screen) return false;
  std::string name = screen->GetName();
  return items_.Add(Ref<IInterface>(screen), name.empty(), -1, name) != nullptr;
}

void TGSCollection::AddItem(const Ref<IInterface>& item) {
  // Loaded items that are not game screens are logged and dropped.
  if (Ref<IGameScreenSlave> screen = Query<IGameScreenSlave>(item))
    Add(screen);
  else
    Log("gamescreen item is not a game screen");
}

}  // namespace lumessa
