/*
 * TGame keeps the declared screens, the open stack, the options, cursors, resource files, custom
 * settings and named parts, and drives them from the engine's calls. Initialize creates empty
 * collections, LoadProperties fills them from child elements, and AttachEngine runs start-up:
 * parts, cursors, stored options, synchronous resources, screen publishing and ownership, the
 * splash-logos screen, then the custom settings. ShowScreen pushes a declared screen onto the
 * stack; CloseScreen hides the top one, and ClosedScreenPass drops every hidden screen, waking and
 * telling the one below. Update advances screens, ends the logos phase and runs AfterLogos once.
 * Detach undoes the attachment while the engine is still set.
 */
#include "shell/game.h"

#include "persistence/global_options.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"
#include "platform/platform.h"

namespace lumessa {

// Exact, case-sensitive match: "musicvolume" is not persisted, "MusicVolume" is.
bool IsPersistedOptionName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"FullScreenMode", "MusicVolume", "SoundVolume",
                                                "ShowHints"};
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

void TGame::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("game");
  options_ = NewObject<TParamCollection>();
  screens_ = NewObject<TGSCollection>();
  stack_ = NewObject<TGSCollection>();
  // The open stack is runtime state; it is marked not stored and SaveProperties never writes it.
  stack_->SetStored(false);
  resourceFiles_ = NewObject<TResourceFileCollection>();
  cursors_ = NewObject<TCursorCollection>();
  customSettings_ = NewObject<TCustomSettingsCollection>();
  // The player files, loaded in this order once the game has its engine.
  SetPart(kHighScoresPart, CreateHighScores());
  SetPart(kLevelRecordsPart, NewObject<TLevelRecords>());
  SetPart(kProfilesPart, NewObject<TUserProfileCollection>());
}

const TPropertyTable& TGame::Properties() const {
  using G = TGame;
  using P = TPropertyDef<G>;
  // Built once for all games; an empty name skips its step (no logos phase, no splash, no close
  // query, no main screen).
  static const TPropertyTable table(TPersistObject::Properties(),
                                    {
                                        P::String<&G::splashLogosName_>("splashlogosgs"),
                                        P::String<&G::splashName_>("splashgs"),
                                        P::String<&G::closeQueryName_>("closequerygs"),
                                        P::String<&G::mainName_>("maings"),
                                    });
  return table;
}

// The child elements: options, screens, resource files, cursors, custom settings.
void TGame::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  LoadObjectFromChild(options_, storage, "params", 0);
  LoadObjectFromChild(screens_, storage, "gamescreens", 0);
  LoadObjectFromChild(resourceFiles_, storage, "resourcefiles", 0);
  LoadObjectFromChild(cursors_, storage, "cursors", 0);
  LoadObjectFromChild(customSettings_, storage, "custom_settings", 0);
}

void TGame::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(options_, storage, "params");
  SaveObjectToChild(screens_, storage, "gamescreens");
  SaveObjectToChild(resourceFiles_, storage, "resourcefiles");
  SaveObjectToChild(cursors_, storage, "cursors");
  // A game without custom settings writes no "custom_settings" element.
  if (customSettings_->Count() > 0) SaveObjectToChild(customSettings_, storage, "custom_settings");
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void TGame::AttachEngine(IEngine* engine) {
  // Set before the parts are told, so SetPart and GetEngine see the engine from inside
  // OnGameAttached.
  engine_ = engine;
  // By index: a part may register others.
  for (size_t i = 0; i < parts_.size(); ++i)
    if (Ref<IGamePart> part = Query<IGamePart>(parts_[i].second)) part->OnGameAttached(*this);
  for (int i = 0; i < cursors_->Count(); ++i)
    if (Ref<ICursor> cursor = cursors_->Get(i))
      if (Ref<IWidget> w = cursor->GetWidget()) w->SetOwner(this);
  // Cursor widgets are owned by the game before one is shown, so they can invalidate through it.
  cursors_->SelectCursor(cursors_->GetDefaultCursorName());
  if (engine_) engine_->HideSystemCursor();
  // Stored values are read before pushing, so the engine gets the player's settings, not the
  // definition's.
  LoadStoredOptions();
  PushOptionsToEngine();
  if (engine_)
    for (int i = 0; i < resourceFiles_->Count(); ++i)
      if (Ref<IResourceFile> file = resourceFiles_->Get(i); file && file->GetLoadMode() == lmSynch)
        engine_->LoadResourceFile(file->GetFileName(), file->GetName(), false);
  // Every screen publishes its parts before any is attached: a screen may read another's parts
  // when it is attached, whatever the order the data declares them in.
  for (int i = 0; i < screens_->Count(); ++i)
    if (Ref<IGameScreenSlave> screen = screens_->Get(i)) screen->PublishParts(this);
  for (int i = 0; i < screens_->Count(); ++i)
    if (Ref<IGameScreenSlave> screen = screens_->Get(i)) screen->SetOwner(this);
  // True only with a name and a successful ShowScreen; otherwise the first Update runs AfterLogos
  // at once.
  splashLogosPhase_ = !splashLogosName_.empty() && ShowScreen(splashLogosName_, {});
  // Last, so commands find screens that already have their owner and the options already pushed.
  customSettings_->LoadAndApplyAll(GetEngine(), Ref<IGameScreenOwner>(this));
}

void TGame::AfterLogos() {
  // The splash is up before the asynchronous groups are queued.
  if (!splashName_.empty()) ShowScreen(splashName_, {});
  if (engine_)
    for (int i = 0; i < resourceFiles_->Count(); ++i)
      if (Ref<IResourceFile> file = resourceFiles_->Get(i); file && file->GetLoadMode() == lmAsynch)
        engine_->LoadResourceFile(file->GetFileName(), file->GetName(), true);
  // With no splash, or a splash that failed to open (not declared), the game goes straight to the
  // main screen.
  if (!splashName_.empty() && IsOpen(splashName_)) {
    Ref<IGameScreenSlave> splash = stack_->Get(splashName_);
    // CloseScreen succeeds only when the splash is on top; the RemoveFromStack below takes it off
    // either way.
    CloseScreen(splash, {});
    // Reopened at once: a hide effect still playing must not keep it on the stack.
    if (int i = stack_->IndexOf(splashName_); i >= 0) RemoveFromStack(i);
    // The reopened splash gets "LoadComplete" = true, which tells it apart from its first showing.
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    params->SetValue("LoadComplete", true);
    ShowScreen(splashName_, params);
  } else {
    GoToMain();
  }
  // From here CanClose no longer refuses because of loading.
  loading_ = false;
}

void TGame::GoToMain() {
  // The close only takes effect when the splash is the top screen.
  if (!splashName_.empty() && IsOpen(splashName_)) CloseScreen(stack_->Get(splashName_), {});
  if (!mainName_.empty()) ShowScreen(mainName_, {});
}

void TGame::Detach() {
  lastResult_.reset();
  // Replaced, not cleared: the new collection is empty and nothing is applied again.
  customSettings_ = NewObject<TCustomSettingsCollection>();
  // Last registered first: a part may build on those registered before it.
  while (!parts_.empty()) RemovePart(parts_.back().first);
  // Parts are gone first, so none reads options, cursors or screens that are being torn down.
  options_ = NewObject<TParamCollection>();
  cursors_->DetachAll();
  while (stack_->Count() > 0) stack_->Delete(stack_->Count() - 1);
  for (int i = 0; i < screens_->Count(); ++i)
    if (Ref<IGameScreenSlave> screen = screens_->Get(i)) screen->Done();
  if (engine_)
    for (int i = 0; i < resourceFiles_->Count(); ++i)
      if (Ref<IResourceFile> file = resourceFiles_->Get(i))
        engine_->ReleaseResourceGroup(file->GetName());
  // Cleared last: RemovePart only sends OnGameDetached, and resource groups are only released,
  // while the engine is set.
  engine_ = nullptr;
}

TGame::~TGame() {
  // Screens and cursor widgets someone else still holds must not point here any more.
  for (int i = 0; screens_ && i < screens_->Count(); ++i)
    if (Ref<TGameScreen> screen = Query<TGameScreen>(screens_->Get(i))) screen->ForgetOwner(this);
  // Both loops check the collections, which Initialize may not have created.
  for (int i = 0; cursors_ && i < cursors_->Count(); ++i)
    if (Ref<ICursor> cursor = cursors_->Get(i)) ForgetWidgetOwner(cursor->GetWidget().get(), this);
}

// ---------------------------------------------------------------------------------------------
// Parts

Ref<IInterface> TGame::GetPart(std::string_view name) const {
  // Linear search; the first case-insensitive match wins.
  for (const auto& [partName, part] : parts_)
    if (EqualsIgnoreCase(partName, name)) return part;
  return {};
}

void TGame::SetPart(std::string_view name, const Ref<IInterface>& part) {
  // The old part of that name gets OnGameDetached before the new one gets OnGameAttached; a null
  // part only removes.
  RemovePart(name);
  if (!part) return;
  parts_.emplace_back(std::string(name), part);
  if (engine_)
    if (Ref<IGamePart> life = Query<IGamePart>(part)) life->OnGameAttached(*this);
}

void TGame::RemovePart(std::string_view name) {
  for (auto it = parts_.begin(); it != parts_.end(); ++it) {
    if (!EqualsIgnoreCase(it->first, name)) continue;
    // Moved out before erase, which invalidates the iterator, and kept alive for the notification
    // below.
    Ref<IInterface> part = std::move(it->second);
    parts_.erase(it);
    // Told after it left the list: what it does then cannot find it again.
    if (engine_)
      if (Ref<IGamePart> life = Query<IGamePart>(part)) life->OnGameDetached(*this);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Options

void TGame::LoadStoredOptions() {
  // Example: "MusicVolume" defined as "80" with "50" in the store becomes "50"; with nothing or ""
  // stored, "80" is written to the store.
  for (int i = 0; i < options_->Count(); ++i) {
    Ref<IParam> option = options_->Get(i);
    if (!option || !IsPersistedOptionName(option->GetName())) continue;
    std::optional<std::string> stored = GetGlobalOption(option->GetName());
    if (stored && !stored->empty())
      option->SetValue(*stored);
    else
      SetGlobalOption(option->GetName(), option->GetValue().ToString());
  }
}

void TGame::PushOptionsToEngine() {
  for (int i = 0; i < options_->Count(); ++i)
    if (Ref<IParam> option = options_->Get(i))
      UpdateEngineSetting(option->GetName(), option->GetValue());
}

bool TGame::UpdateEngineSetting(std::string_view name, const TVariant& value) {
  // Compared as text, so a value equal in text to the engine's current setting is not set again;
  // false without an engine.
  if (!engine_ || engine_->GetParam(name).ToString() == value.ToString()) return false;
  engine_->SetParam(name, value);
  return true;
}

void TGame::SetOption(std::string_view name, std::string_view value) {
  options_->SetValue(name, value);
  if (IsPersistedOptionName(name)) SetGlobalOption(name, value);
  // Display settings are applied only when the engine's setting changed, which also means the
  // engine is present.
  if (UpdateEngineSetting(name, value)) engine_->ApplyDisplaySettings();
}

void TGame::SetOptionValue(std::string_view name, const TVariant& value) {
  // Unlike SetOption, writes no store entry and applies no display settings.
  options_->SetValue(name, value);
  UpdateEngineSetting(name, value);
}

TVariant TGame::GetOption(std::string_view name) const {
  return options_->GetValue(name, TVariant::Null);
}

void TGame::ToggleEngineOption(std::string_view name) {
  // The engine's current value wins when attached. Example: "ShowFPS" on gives
  // SetOption("ShowFPS", "no"), so persisted names are also stored.
  bool on = engine_ ? engine_->GetParam(name).ToBool(false) : GetOption(name).ToBool(false);
  SetOption(name, on ? "no" : "yes");
}

// ---------------------------------------------------------------------------------------------
// Screens

Ref<IGameScreenSlave> TGame::TopScreen() const {
  return stack_->Count() > 0 ? stack_->Get(stack_->Count() - 1) : Ref<IGameScreenSlave>();
}

bool TGame::ShowScreen(std::string_view name, const Ref<IParamCollection>& params) {
  // An open screen (name match) or an undeclared one is refused.
  if (IsOpen(name)) return false;
  Ref<IGameScreenSlave> screen = screens_->Get(name);
  if (!screen) return false;
  // The old top is deactivated before the new screen goes above it.
  if (Ref<IGameScreenSlave> top = TopScreen()) top->Deactivate();
  stack_->Add(screen);
  screen->Show(params);
  InvalidateRect(screen->GetRect());
  return true;
}

bool TGame::CloseScreen(const Ref<IGameScreenSlave>& screen, const Ref<IParamCollection>& result) {
  Ref<IGameScreenSlave> top = TopScreen();
  // The screen must be the top one by name, compared ignoring case.
  if (!screen || !top || !EqualsIgnoreCase(top->GetName(), screen->GetName())) return false;
  top->Hide();
  // Stored before the pass, so OnChildClosed hands it to the screen below; a screen whose hide
  // leaves it visible stays on the stack until a later pass in Update finds it hidden.
  lastResult_ = result;
  ClosedScreenPass();
  return true;
}

bool TGame::CloseScreenOf(const Ref<IWindow>& window) {
  if (!window) return false;
  // Searches bottom up, but CloseScreen still refuses any screen that is not on top.
  for (int i = 0; i < stack_->Count(); ++i)
    if (Ref<IGameScreenSlave> screen = stack_->Get(i); screen && screen->GetWindow() == window)
      return CloseScreen(screen, {});
  return false;
}

void TGame::ClosedScreenPass() {
  // By index: the notifications may open or close screens.
  for (int i = stack_->Count() - 1; i >= 0; --i) {
    // Skips indexes the notifications have already removed.
    if (i >= stack_->Count()) continue;
    Ref<IGameScreenSlave> screen = stack_->Get(i);
    if (screen && !screen->IsVisible()) RemoveFromStack(i);
  }
}

void TGame::RemoveFromStack(int index) {
  Ref<IGameScreenSlave> screen = stack_->Get(index);
  if (!screen) return;
  // The dirty pass runs while the screen is still on the stack.
  screen->UpdateDirty();
  // Taken before Delete changes the count.
  const bool wasTop = index == stack_->Count() - 1;
  stack_->Delete(index);
  screen->Deactivate();
  // The bottom screen has nobody below to tell.
  if (index == 0) return;
  // Example: stack A, B, C; removing C wakes B and tells it; removing B under C tells A without
  // activating it.
  Ref<IGameScreenSlave> below = stack_->Get(index - 1);
  // A screen closing under another one (its hide effect ran on) does not wake the one below.
  if (wasTop) below->Activate();
  below->OnChildClosed(screen->GetName(), lastResult_);
}

// ---------------------------------------------------------------------------------------------
// The frame

IWidget* TGame::CursorWidget() const {
  Ref<ICursor> cursor = cursors_->GetCurrentCursor();
  return cursor ? cursor->GetWidget().get() : nullptr;
}

void TGame::Update(int elapsedMs) {
  Ref<IGameScreenSlave> top = TopScreen();
  if (top) top->AdvanceTime(elapsedMs);
  // Screens closed under another one still play their hide effects to the end.
  for (int i = stack_->Count() - 2; i >= 0; --i)
    if (Ref<IGameScreenSlave> s = stack_->Get(i); s && s->IsClosing()) s->AdvanceTime(elapsedMs);
  ClosedScreenPass();
  // The phase ends once the logos screen is no longer open; until then AfterLogos and cursor
  // movement wait.
  if (splashLogosPhase_) splashLogosPhase_ = IsOpen(splashLogosName_);
  if (splashLogosPhase_) return;
  // The flag is set before the call, so AfterLogos runs exactly once.
  if (!afterLogosDone_) {
    afterLogosDone_ = true;
    AfterLogos();
  }
  Ref<ICursor> cursor = cursors_->GetCurrentCursor();
  Ref<IWidget> w = cursor ? cursor->GetWidget() : Ref<IWidget>();
  if (w && engine_) {
    TPoint pos = engine_->GetCursorPos();
    TPoint hot = cursor->GetHotspot();
    // The widget's corner is the mouse position less the hotspot: position (100,50) and hotspot
    // (4,2) give (96,48).
    w->SetAnchorLeft(pos.x - hot.x);
    w->SetAnchorTop(pos.y - hot.y);
    w->AdvanceTime(elapsedMs);
  }
}

void TGame::PrepareFrame() {
  // Bottom first, then the cursor, which lies above every screen.
  for (int i = 0; i < stack_->Count(); ++i)
    if (Ref<IGameScreenSlave> s = stack_->Get(i)) s->UpdateDirty();
  if (IWidget* w = CursorWidget()) w->UpdateDirty(false, false);
}

namespace {
// Edges are inclusive, so equal rectangles contain each other.
bool RectContains(const TRect& outer, const TRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
}  // namespace

void TGame::Draw(ISurface* surface) {
  if (!surface) return;
  const int count = stack_->Count();
  // Rectangles are read once; a missing screen leaves an empty rectangle.
  std::vector<TRect> rects(size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i)
    if (Ref<IGameScreenSlave> s = stack_->Get(i)) rects[size_t(i)] = s->GetRect();
  // A screen is skipped when a higher one with a non-empty rectangle covers it: an 800x600 screen
  // at the origin hides one at (100,100)-(300,300) below it.
  for (int i = 0; i < count; ++i) {
    bool covered = false;
    for (int j = i + 1; j < count && !covered; ++j)
      covered = !rects[size_t(j)].IsEmpty() && RectContains(rects[size_t(j)], rects[size_t(i)]);
    if (covered) continue;
    if (Ref<IGameScreenSlave> s = stack_->Get(i)) s->Draw(surface);
  }
  // The cursor is drawn last, at its anchor rounded to whole pixels.
  if (IWidget* w = CursorWidget(); w && w->GetVisible())
    w->Draw(surface, RoundCoord(w->GetAnchorLeft()), RoundCoord(w->GetAnchorTop()));
}

// ---------------------------------------------------------------------------------------------
// Input

bool TGame::MouseMessage(uint32_t message, TPoint point, uint32_t keys) {
  Ref<IGameScreenSlave> top = TopScreen();
  // Only the top screen receives mouse input; a handled button press restarts the cursor widget's
  // animation.
  bool handled = top && top->HandleMouse(message, point, keys);
  if (handled &&
      (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN))
    if (IWidget* w = CursorWidget()) w->Restart();
  return handled;
}

bool TGame::KeyMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
  Ref<IGameScreenSlave> top = TopScreen();
  bool handled = top && top->HandleKey(message, wParam, lParam);
  // The Alt shortcuts act whether or not the screen handled the key, and report it handled.
  if (message == WM_CHAR && (lParam & kAltContextBit)) {
    switch (wParam) {
      case VK_RETURN:
        ToggleEngineOption("FullScreenMode");
        return true;
      case 'F':
      case 'f':
        ToggleEngineOption("ShowFPS");
        return true;
      case 'R':
      case 'r':
        ToggleEngineOption("ShowRects");
        return true;
      default:
        break;
    }
  }
  return handled;
}

void TGame::SetActive(bool active) {
  // Every open screen is told, not just the top one.
  for (int i = 0; i < stack_->Count(); ++i)
    if (Ref<IGameScreenSlave> s = stack_->Get(i)) s->OnAppActivate(active);
}

bool TGame::CanClose() {
  // While loading, closing is refused.
  if (loading_) return false;
  // The first request opens the close-query screen and refuses; once it is open, CanClose returns
  // true.
  if (!closeQueryName_.empty() && screens_->Get(closeQueryName_) && !IsOpen(closeQueryName_)) {
    ShowScreen(closeQueryName_, {});
    return false;
  }
  return true;
}

void TGame::InvalidateRect(const TRect& rect) {
  // Without an engine the invalidation is dropped.
  if (engine_) engine_->InvalidateRect(rect);
}

}  // namespace lumessa
