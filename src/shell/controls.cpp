/*
 * Implements the shell's interactive controls on top of the visual group widget. TControlWidget
 * holds the shared state: size, enabled flag, tab stop, an optional mask shape, the pressed flag
 * and the focused child. It decodes mouse messages into OnMouseDown, OnMouseUp and OnDoubleClick,
 * and passes keys to a focused child with Tab cycling. A press captures the window between
 * BeginPress and EndPress, and buttons and check boxes act only when the release lands inside
 * their shape. Events travel through the owner's event handler; a radio group places itself as the
 * handler for its children. Every class chains Load/Save/Get/SetProperty to its base before
 * handling its own keys.
 */
#include "shell/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/object.h"
#include "core/text.h"
#include "persistence/key_reader.h"
#include "persistence/languages.h"
#include "persistence/param_collection.h"
#include "persistence/xml_storage.h"
#include "shell/game_api.h"
#include "widgets/text_widget.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TControlWidget

void TControlWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  // Width and height pass through ClampSize on load as on SetWidth/SetHeight. Absent keys give
  // zero size, disabled, no tab stop and no mask.
  width_ = ClampSize(keys.Int("width", 0));
  height_ = ClampSize(keys.Int("height", 0));
  enabled_ = keys.Bool("enabled", false);
  tabStop_ = keys.Bool("tabstop", false);
  maskWidget_ = keys.String("maskwidget");
}

void TControlWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  // Each key is written only when its value differs from the default LoadProperties falls back to,
  // so a save followed by a load restores the same state and default values leave no key behind.
  WriteInt(storage, "width", width_ != 0, width_);
  WriteInt(storage, "height", height_ != 0, height_);
  WriteBool(storage, "enabled", enabled_, enabled_);
  WriteBool(storage, "tabstop", tabStop_, tabStop_);
  WriteString(storage, "maskwidget", !maskWidget_.empty(), maskWidget_);
}

TVariant TControlWidget::GetProperty(std::string_view name) const {
  // The base answer is taken first and overridden only for the key this class owns; other names
  // pass through unchanged.
  TVariant value = TVisualGroupWidget::GetProperty(name);
  if (name == "maskwidget") value = maskWidget_;
  return value;
}

void TControlWidget::SetProperty(std::string_view name, const TVariant& value) {
  // Names are checked with separate ifs after the base call, so a name that both layers know
  // reaches both. VariantToInt falls back to the current size, so a value that cannot be converted
  // leaves the size as it is.
  TVisualGroupWidget::SetProperty(name, value);
  if (name == "width") SetWidth(VariantToInt(value, width_));
  if (name == "height") SetHeight(VariantToInt(value, height_));
  if (name == "maskwidget") maskWidget_ = value.ToString();
}

TRect TControlWidget::GetBounds() const {
  // Right and bottom are left plus width and top plus height. ContainsPoint tests both edges
  // inclusively, so a 10-wide control at x 0 accepts x from 0 through 10.
  const TPoint anchor = RoundedAnchors();
  return {anchor.x, anchor.y, anchor.x + width_, anchor.y + height_};
}

void TControlWidget::SetWidth(int width) {
  width = ClampSize(width);
  // SetMoved is reported only when the clamped value really changes.
  if (width == width_) return;
  width_ = width;
  SetMoved();
}

void TControlWidget::SetHeight(int height) {
  height = ClampSize(height);
  if (height == height_) return;
  height_ = height;
  SetMoved();
}

void TControlWidget::SetEnabled(bool enabled) {
  // SetChanged is called only when the flag flips; subclasses that override SetEnabled refresh
  // their pictures after this.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  SetChanged(true);
}

Ref<IWidget> TControlWidget::WidgetAtPos(TPoint point) {
  // Children are tested first, so a child lying over the control takes the hit. The control itself
  // is hit only when visible, a mouse stop and inside its shape.
  if (Ref<IWidget> hit = TVisualGroupWidget::WidgetAtPos(point)) return hit;
  if (GetVisible() && GetMouseStop() && ContainsPoint(point, false)) return Ref<IWidget>(this);
  return {};
}

bool TControlWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  // Callers that pass ignoreVisibility can test the shape of a hidden widget, as the mask test
  // below does.
  if (!GetVisible() && !ignoreVisibility) return false;
  const TRect r = GetBounds();
  if (point.x < r.left || point.x > r.right || point.y < r.top || point.y > r.bottom) return false;
  if (maskWidget_.empty()) return true;
  // The point is made relative to the control's top-left corner before the mask is asked. A mask
  // name that finds no widget falls back to the plain rectangle.
  Ref<IWidget> mask = FindWidget(maskWidget_);
  if (!mask) return true;
  // An invisible picture can serve as the shape, hence visibility ignored.
  return mask->ContainsPoint({point.x - r.left, point.y - r.top}, true);
}

bool TControlWidget::HandleMouse(uint32_t message, TPoint point, uint32_t keys) {
  const TPoint local = ScreenToLocal(point);
  if (message == kMsgMouseMove) return OnMouseMove(local, keys);
  // Messages outside the button range are not handled. The point was already converted to local
  // coordinates for every handler.
  if (message < kMsgLeftDown || message > kMsgMiddleDoubleClick) return false;
  // Each button has a down, up and double-click message, in that order.
  const int button = int(message - kMsgLeftDown) / 3;
  // Phase 0 is down, 1 is up, 2 is double-click. For example, the message four past kMsgLeftDown
  // gives button 1 and phase 1: an up of the second button.
  switch ((message - kMsgLeftDown) % 3) {
    case 0:
      return OnMouseDown(local, keys, button);
    case 1:
      return OnMouseUp(local, keys, button);
    default:
      return OnDoubleClick(local, keys, button);
  }
}

bool TControlWidget::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  // Keys are handled only while this control has focus. The first key picks the first qualifying
  // child as the focused one.
  if (!focused_) return false;
  // Tab stops among the children, from `after` on (wrapping); none when no child qualifies.
  auto nextStop = [this](int after) -> Ref<IWidget> {
    const int count = Children().Count();
    for (int step = 1; step <= count; ++step) {
      // The double modulo keeps the index non-negative. With 4 children, after -1 and step 1 give
      // 0, and after 3 and step 1 wrap to 0. With no children the loop does not run, so no
      // division by zero happens.
      const int i = ((after + step) % count + count) % count;
      Ref<IWidget> child = Children().GetByIndex(i);
      if (child && child->GetTabStop() && child->GetVisible()) return child;
    }
    return {};
  };
  if (!focusedChild_) {
    // nextStop(-1) starts the search at index 0.
    focusedChild_ = nextStop(-1);
    if (focusedChild_) focusedChild_->OnFocus();
  }
  if (!focusedChild_) return false;
  // The focused child sees the key first; only a key it leaves unhandled can move focus.
  if (focusedChild_->HandleKey(message, key, keyData)) return true;
  if (message != kMsgKeyUp || key != kKeyTab) return false;
  Ref<IWidget> old = focusedChild_;
  old->OnBlur();
  // The search stops at step count on the old child itself. A lone tab stop is therefore blurred
  // and then focused again.
  focusedChild_ = nextStop(Children().IndexOfWidget(old.get()));
  if (focusedChild_) focusedChild_->OnFocus();
  return true;
}

void TControlWidget::OnBlur() {
  focused_ = false;
  // focusedChild_ is emptied before the child's OnBlur runs, so a call back into this control
  // finds no focused child.
  if (Ref<IWidget> child = std::move(focusedChild_)) child->OnBlur();
}

void TControlWidget::Detach() {
  // The local reference keeps this object alive until the base detach returns, in case that step
  // drops the last other reference.
  Ref<IWidget> keep(this);
  focusedChild_.reset();
  TVisualGroupWidget::Detach();
}

void TControlWidget::ClearReferences() {
  // The focused child is dropped before the base clears its own references.
  focusedChild_.reset();
  TVisualGroupWidget::ClearReferences();
}

bool TControlWidget::OnMouseMove(TPoint point, uint32_t keys) {
  (void)point;
  (void)keys;
  return false;
}

bool TControlWidget::OnMouseDown(TPoint point, uint32_t keys, int button) {
  (void)point;
  (void)keys;
  // Only a left press on an unfocused tab-stop control asks the window for focus. The base returns
  // false so that subclasses decide whether the press is consumed.
  if (!focused_ && tabStop_ && button == 0)
    if (Ref<IWindow> window = Window()) window->SetFocus(Ref<IWidget>(this));
  return false;
}

bool TControlWidget::OnMouseUp(TPoint point, uint32_t keys, int button) {
  (void)point;
  (void)keys;
  (void)button;
  return false;
}

bool TControlWidget::OnDoubleClick(TPoint point, uint32_t keys, int button) {
  (void)point;
  (void)keys;
  (void)button;
  return false;
}

bool TControlWidget::ShowPicture(std::string_view name, bool show) {
  // Returns false when no child has that name. A shown picture resumes its animation and a hidden
  // one pauses.
  Ref<IWidget> picture = GetChild(name);
  if (!picture) return false;
  picture->SetVisible(show);
  if (show)
    picture->Resume();
  else
    picture->Pause();
  return true;
}

bool TControlWidget::CursorInside() const {
  Ref<IEngine> engine = GetEngine();
  if (!engine) return false;
  // The engine cursor is converted to local coordinates and tested against the visible shape. The
  // const_cast is needed because ContainsPoint is not const. No engine means not inside.
  return const_cast<TControlWidget*>(this)->ContainsPoint(ScreenToLocal(engine->GetCursorPos()),
                                                          false);
}

Ref<IWindow> TControlWidget::Window() const {
  // Both lookups go through the owner, so a detached control has neither a window nor a handler.
  return Owner() ? Owner()->GetWindow() : Ref<IWindow>();
}

Ref<IEventHandler> TControlWidget::EventHandler() const {
  return Owner() ? Owner()->GetEventHandler() : Ref<IEventHandler>();
}

bool TControlWidget::SendEvent(int code, const TVariant& parameter) {
  Ref<IEventHandler> handler = EventHandler();
  // With no handler the event counts as not handled.
  return handler && handler->HandleEvent(Ref<IWidget>(this), code, parameter);
}

void TControlWidget::BeginPress() {
  // Capture lets the release reach this control even when the cursor has left it. pressed_ is set
  // even when no window is found.
  if (Ref<IWindow> window = Window()) window->SetCapture(Ref<IWidget>(this));
  pressed_ = true;
}

void TControlWidget::EndPress() {
  // Cleared first: releasing the capture may report OnCaptureLost, which clears it as well.
  pressed_ = false;
  // Capture is released only when this control holds it, so a capture another widget took
  // meanwhile is left alone.
  if (Ref<IWindow> window = Window(); window && window->GetCapture().get() == this)
    window->ReleaseCapture();
}

// ---------------------------------------------------------------------------------------------
// THoverControl

void THoverControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // Pictures are refreshed once the owner is set and the children can be reached.
  UpdateImage();
}

void THoverControl::SetEnabled(bool enabled) {
  TControlWidget::SetEnabled(enabled);
  UpdateImage();
}

void THoverControl::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  if (!Owner()) return;
  // The cursor is polled on every tick. The image is refreshed only when the hover state flips,
  // and only while there is an owner.
  const bool inside = CursorInside();
  if (inside == hovered_) return;
  hovered_ = inside;
  UpdateImage();
}

// ---------------------------------------------------------------------------------------------
// TButtonControl

void TButtonControl::LoadProperties(const Ref<IHierStorage>& storage) {
  THoverControl::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  // actiontype is lower-cased on load and in SetProperty, so the comparisons in Act match whatever
  // case the stored value uses.
  actionType_ = AsciiLower(keys.String("actiontype"));
  gsParams_ = keys.String("GSParams");
  gameScreenName_ = keys.String("gamescreenname");
  url_ = keys.String("url");
  fileToRun_ = keys.String("file_to_run");
}

void TButtonControl::SaveProperties(const Ref<IHierStorage>& storage) {
  THoverControl::SaveProperties(storage);
  WriteString(storage, "actiontype", !actionType_.empty(), actionType_);
  WriteString(storage, "GSParams", !gsParams_.empty(), gsParams_);
  WriteString(storage, "gamescreenname", !gameScreenName_.empty(), gameScreenName_);
  WriteString(storage, "url", !url_.empty(), url_);
  WriteString(storage, "file_to_run", !fileToRun_.empty(), fileToRun_);
}

TVariant TButtonControl::GetProperty(std::string_view name) const {
  TVariant value = THoverControl::GetProperty(name);
  if (name == "actiontype") value = actionType_;
  if (name == "GSParams") value = gsParams_;
  if (name == "gamescreenname") value = gameScreenName_;
  if (name == "url") value = url_;
  if (name == "file_to_run") value = fileToRun_;
  return value;
}

void TButtonControl::SetProperty(std::string_view name, const TVariant& value) {
  THoverControl::SetProperty(name, value);
  if (name == "actiontype") actionType_ = AsciiLower(value.ToString());
  if (name == "GSParams") gsParams_ = value.ToString();
  if (name == "gamescreenname") gameScreenName_ = value.ToString();
  if (name == "url") url_ = value.ToString();
  if (name == "file_to_run") fileToRun_ = value.ToString();
}

void TButtonControl::SetOwner(IWidgetOwner* owner) {
  // Resetting the cached state makes the next SetImageState redraw even when it computes the same
  // state as before.
  imageState_ = -1;
  THoverControl::SetOwner(owner);
}

void TButtonControl::SetEnabled(bool enabled) {
  imageState_ = -1;
  THoverControl::SetEnabled(enabled);
}

void TButtonControl::UpdateImage() {
  // Disabled (2) wins over hovered (1); otherwise 0, normal.
  SetImageState(!GetEnabled() ? 2 : GetHovered() ? 1 : 0);
}

void TButtonControl::SetImageState(int state) {
  // Repeated calls with the same state do nothing.
  if (state == imageState_) return;
  imageState_ = state;
  ShowPicture("image_normal", false);
  ShowPicture("image_selected", false);
  ShowPicture("image_disabled", false);
  const char* picture = state == 1 ? "image_selected" : state == 2 ? "image_disabled" : nullptr;
  // A state whose picture is missing falls back to the normal picture. For example, state 1
  // without "image_selected" shows "image_normal".
  if (!picture || !ShowPicture(picture, true)) ShowPicture("image_normal", true);
  SetChanged(true);
}

bool TButtonControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  THoverControl::OnMouseDown(point, keys, button);
  // Only an enabled left press starts a press. The click sound plays on the press and again when
  // the release lands inside.
  if (button != 0 || !GetEnabled()) return false;
  BeginPress();
  PlaySound("sound_buttonclick", false, 0, 0);
  return true;
}

bool TButtonControl::OnMouseUp(TPoint point, uint32_t keys, int button) {
  // A release that did not end this control's own press goes to the base.
  if (button != 0 || !GetPressed()) return THoverControl::OnMouseUp(point, keys, button);
  // Keeps the button alive through the action: closing its screen may release the tree.
  Ref<IWidget> keep(this);
  // The pressed flag and the capture are cleared before the action, so the action runs with the
  // press already over.
  EndPress();
  if (ContainsPoint(point, false)) {
    UpdateImage();
    PlaySound("sound_buttonclick", false, 0, 0);
    Act();
  }
  return true;
}

void TButtonControl::Act() {
  // Dispatches by action type. Both game-screen actions need a screen owner reached through the
  // event handler and do nothing without one. Any other type sends a click event.
  Ref<IEventHandler> handler = EventHandler();
  if (actionType_ == "url") {
    if (Ref<IEngine> engine = GetEngine()) engine->OpenUrl(url_);
  } else if (actionType_ == "run_file") {
    if (Ref<IEngine> engine = GetEngine()) engine->OpenDocument(fileToRun_);
  } else if (actionType_ == "closegamescreen" || actionType_ == "showgamescreen") {
    Ref<IGameScreenOwner> game =
        handler ? Query<IGameScreenOwner>(handler->GetScreenOwner()) : Ref<IGameScreenOwner>();
    if (!game) return;
    if (actionType_ == "closegamescreen") {
      // The screen is the window; the event handler may be a group between (a radio group).
      Ref<IGameScreenSlave> screen = Query<IGameScreenSlave>(Window());
      // The window is tried first as the screen to close; the event handler is the fallback.
      game->CloseScreen(screen ? screen : Query<IGameScreenSlave>(handler), {});
      return;
    }
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    // Names are upper-cased before they are stored, so the screen receives upper-case keys
    // whatever case GSParams uses.
    for (const auto& [name, value] : ParseParamPairs(gsParams_))
      params->SetValue(AsciiUpper(name), TVariant(value));
    game->ShowScreen(gameScreenName_, params);
  } else {
    SendEvent(kEventClick);
  }
}

// ---------------------------------------------------------------------------------------------
// TLabelControl

void TLabelControl::UpdateImage() {
  // A disabled label keeps its pictures as they are.
  if (!GetEnabled()) return;
  // The selected picture is used only when hovered and present; otherwise the normal one shows.
  const bool selected = GetHovered() && HasPicture("image_selected");
  ShowPicture("image_selected", selected);
  ShowPicture("image_normal", !selected);
  SetChanged(true);
}

// ---------------------------------------------------------------------------------------------
// TCheckBoxControl

void TCheckBoxControl::LoadProperties(const Ref<IHierStorage>& storage) {
  THoverControl::LoadProperties(storage);
  // The check state defaults to unchecked and is saved only when checked.
  checked_ = TKeyReader(storage, LogName()).Bool("CheckBoxState", false);
}

void TCheckBoxControl::SaveProperties(const Ref<IHierStorage>& storage) {
  THoverControl::SaveProperties(storage);
  WriteBool(storage, "CheckBoxState", checked_, checked_);
}

TVariant TCheckBoxControl::GetProperty(std::string_view name) const {
  TVariant value = THoverControl::GetProperty(name);
  if (name == "CheckBoxState") value = checked_;
  return value;
}

void TCheckBoxControl::SetProperty(std::string_view name, const TVariant& value) {
  THoverControl::SetProperty(name, value);
  if (name == "CheckBoxState") SetChecked(VariantToBool(value, checked_));
}

void TCheckBoxControl::SetChecked(bool checked) {
  // Pictures are refreshed even when the state does not change.
  checked_ = checked;
  UpdateImage();
}

void TCheckBoxControl::UpdateImage() {
  static constexpr const char* kPictures[] = {"image_check_normal",     "image_check_selected",
                                              "image_check_disabled",   "image_uncheck_normal",
                                              "image_uncheck_selected", "image_uncheck_disabled"};
  // Checked pictures sit at indices 0–2 and unchecked at 3–5; the offset is 2 for disabled and 1
  // for hovered. For example, unchecked and hovered gives 4, "image_uncheck_selected"; if that
  // picture is missing, index 3 shows instead.
  const int normal = checked_ ? 0 : 3;
  int choice = normal + (!GetEnabled() ? 2 : GetHovered() ? 1 : 0);
  if (!HasPicture(kPictures[choice])) choice = normal;
  for (int i = 0; i < 6; ++i) ShowPicture(kPictures[i], i == choice);
  SetChanged(true);
}

bool TCheckBoxControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  THoverControl::OnMouseDown(point, keys, button);
  if (button != 0 || !GetEnabled()) return false;
  // A check box press captures the mouse like a button press but plays no sound.
  BeginPress();
  return true;
}

bool TCheckBoxControl::OnMouseUp(TPoint point, uint32_t keys, int button) {
  if (button != 0 || !GetPressed()) return THoverControl::OnMouseUp(point, keys, button);
  Ref<IWidget> keep(this);
  EndPress();
  if (ContainsPoint(point, false)) {
    // The state flips before the event, so the handler reads the new state.
    SetChecked(!checked_);
    SendEvent(kEventCheckToggled);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TProgressBarControl

void TProgressBarControl::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  vertical_ = TKeyReader(storage, LogName()).Bool("vertical", false);
}

void TProgressBarControl::SaveProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::SaveProperties(storage);
  WriteBool(storage, "vertical", vertical_, vertical_);
}

TVariant TProgressBarControl::GetProperty(std::string_view name) const {
  TVariant value = TControlWidget::GetProperty(name);
  if (name == "position") value = position_;
  if (name == "vertical") value = vertical_;
  return value;
}

void TProgressBarControl::SetProperty(std::string_view name, const TVariant& value) {
  TControlWidget::SetProperty(name, value);
  if (name == "position") SetPosition(VariantToReal(value, position_));
  if (name == "vertical") vertical_ = VariantToBool(value, vertical_);
}

void TProgressBarControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // The first child is the bar. Its full size, its bottom edge and its resource top are taken when
  // the owner is set, and every SetPosition scales from them.
  Ref<IWidget> bar = Children().GetByIndex(0);
  if (!bar) return;
  fullWidth_ = bar->GetWidth();
  fullHeight_ = bar->GetHeight();
  bottom_ = RoundCoord(bar->GetAnchorTop()) + fullHeight_;
  resourceTop_ = VariantToInt(bar->GetProperty("resourcetop"), 0);
}

void TProgressBarControl::SetPosition(double position) {
  // NaN reads as empty.
  position_ = position >= 1 ? 1 : position > 0 ? position : 0;
  Ref<IWidget> bar = Children().GetByIndex(0);
  if (!bar) return;
  if (!vertical_) {
    // For example, full width 200 at position 0.25 gives width 50.
    const int w = RoundCoord(fullWidth_ * position_);
    if (bar->GetWidth() != w) bar->SetProperty("width", TVariant(int64_t(w)));
    return;
  }
  // The vertical bar keeps its bottom edge fixed. For example, full height 100, bottom 300 and
  // position 0.4 give height 40, anchor top 260, and a resource top shifted by the 60 pixels
  // removed.
  const int h = RoundCoord(fullHeight_ * position_);
  if (bar->GetHeight() == h) return;
  bar->SetProperty("height", TVariant(int64_t(h)));
  bar->SetProperty("resourcetop", TVariant(int64_t(resourceTop_ + fullHeight_ - h)));
  bar->SetAnchorTop(bottom_ - h);
}

// ---------------------------------------------------------------------------------------------
// TNumLabelControl

void TNumLabelControl::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  // The setters apply to stored values as to values set at run time. animation defaults to on, and
  // its key is saved only when it is off.
  SetMaxDuration(keys.Int("maxincrementaldurationtime", 0));
  SetMinSpeed(keys.Int("minincrementalvaluepersecond", 0));
  animation_ = keys.Bool("animation", true);
}

void TNumLabelControl::SaveProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::SaveProperties(storage);
  WriteInt(storage, "maxincrementaldurationtime", maxDuration_ != 0, maxDuration_);
  WriteInt(storage, "minincrementalvaluepersecond", minSpeed_ != 0, minSpeed_);
  WriteBool(storage, "animation", !animation_, animation_);
}

TVariant TNumLabelControl::GetProperty(std::string_view name) const {
  TVariant value = TControlWidget::GetProperty(name);
  // "value" is the target and "current_value" is the number being shown; the count is complete
  // when the two are equal.
  if (name == "value") value = target_;
  if (name == "current_value") value = current_;
  if (name == "animation") value = animation_;
  if (name == "animation_complete") value = current_ == target_;
  if (name == "maxincrementaldurationtime") value = maxDuration_;
  if (name == "minincrementalvaluepersecond") value = minSpeed_;
  return value;
}

void TNumLabelControl::SetProperty(std::string_view name, const TVariant& value) {
  TControlWidget::SetProperty(name, value);
  if (name == "value") SetValue(VariantToInt(value, target_));
  if (name == "animation") SetAnimation(VariantToBool(value, animation_));
  if (name == "maxincrementaldurationtime") SetMaxDuration(VariantToInt(value, maxDuration_));
  if (name == "minincrementalvaluepersecond") SetMinSpeed(VariantToInt(value, minSpeed_));
}

void TNumLabelControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // The first child displays the number, and it is filled at once.
  text_ = Children().GetByIndex(0);
  ShowValue();
}

void TNumLabelControl::Detach() {
  Ref<IWidget> keep(this);
  text_.reset();
  TControlWidget::Detach();
}

void TNumLabelControl::ClearReferences() {
  text_.reset();
  TControlWidget::ClearReferences();
}

void TNumLabelControl::SetValue(int32_t value) {
  target_ = value;
  // Resetting elapsed gives each new target the full duration. The display changes only on later
  // ticks.
  elapsed_ = 0;
}

void TNumLabelControl::SetAnimation(bool animation) {
  animation_ = animation;
  if (!animation_ || current_ == target_) return;
  current_ = target_;
  ShowValue();
}

void TNumLabelControl::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  // Nothing happens once the shown value has reached the target.
  if (current_ == target_) return;
  Count(dt);
  ShowValue();
}

void TNumLabelControl::Count(int dt) {
  // For example, 0 toward 1000 with a duration of 2000, a minimum speed of 1000 per second and dt
  // 100: the proportional step is 50 and the minimal step is 100, so the value goes to 100. On the
  // next tick, 900*100/1900 gives 47 and the minimal step is still 100, so the value reaches 200.
  const int64_t remaining = int64_t(maxDuration_) - elapsed_;
  // A duration that has run out (also for a zero step) ends the count.
  if (!animation_ || dt > remaining || remaining <= 0) {
    current_ = target_;
    return;
  }
  const int64_t direction = target_ > current_ ? 1 : -1;
  // dt <= remaining <= INT_MAX keeps the product within 64 bits.
  const int64_t proportional = (int64_t(target_) - current_) * dt / remaining;
  const int64_t minimal = direction * (int64_t(minSpeed_) * dt / 1000);
  int64_t next = current_ + (std::abs(proportional) > std::abs(minimal) ? proportional : minimal);
  // A step that would pass the target stops at the target.
  if ((next - target_) * direction > 0) next = target_;
  current_ = int32_t(next);
  elapsed_ += dt;
}

void TNumLabelControl::ShowValue() {
  // The shown value is formatted with thousands separators.
  if (text_) text_->SetProperty("text_utf8", FormatThousands(current_));
}

// ---------------------------------------------------------------------------------------------
// TRadioGroupControl

TVariant TRadioGroupControl::GetProperty(std::string_view name) const {
  TVariant value = TControlWidget::GetProperty(name);
  if (name == "RadioGroupItemIndex") value = itemIndex_;
  return value;
}

void TRadioGroupControl::SetProperty(std::string_view name, const TVariant& value) {
  TControlWidget::SetProperty(name, value);
  if (name == "RadioGroupItemIndex") SetItemIndex(VariantToInt(value, itemIndex_));
}

void TRadioGroupControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // The first child reporting CheckBoxState true becomes the selection. SetItemIndex then unchecks
  // every other child, and with none checked the index is -1.
  int first = -1;
  for (int i = 0; i < Children().Count() && first < 0; ++i)
    if (Ref<IWidget> child = Children().GetByIndex(i))
      if (child->GetProperty("CheckBoxState").ToBool(false)) first = i;
  SetItemIndex(first);
}

void TRadioGroupControl::SetItemIndex(int index) {
  const int count = Children().Count();
  // Setting CheckBoxState on a check box child only calls SetChecked, which sends no event, so
  // this loop does not re-enter HandleEvent.
  for (int i = 0; i < count; ++i)
    if (Ref<IWidget> child = Children().GetByIndex(i)) child->SetProperty("CheckBoxState", false);
  // An index that names no child would mislead whoever reads it back: nothing is selected.
  if (index < 0 || index >= count) {
    itemIndex_ = -1;
    return;
  }
  itemIndex_ = index;
  if (Ref<IWidget> child = Children().GetByIndex(index)) child->SetProperty("CheckBoxState", true);
}

Ref<IEventHandler> TRadioGroupControl::GetEventHandler() const {
  // Handing itself out places the group between its children and the outer handler.
  return Ref<IEventHandler>(const_cast<TRadioGroupControl*>(this));
}

bool TRadioGroupControl::HandleEvent(const Ref<IWidget>& sender, int code,
                                     const TVariant& parameter) {
  Ref<IEventHandler> outer = EventHandler();
  // Events other than a toggle are forwarded unchanged to the outer handler.
  if (code != kEventCheckToggled) return outer && outer->HandleEvent(sender, code, parameter);
  // The handler may tear the tree down.
  Ref<IWidget> keep(this);
  // Every child is cleared and the sender is set again, so a toggle on the item already selected
  // leaves it selected.
  SetItemIndex(Children().IndexOfWidget(sender.get()));
  SendEvent(kEventRadioChanged, TVariant());
  return true;
}

Ref<IInterface> TRadioGroupControl::GetScreenOwner() const {
  Ref<IEventHandler> outer = EventHandler();
  // Forwarding the screen owner lets buttons inside the group still perform game-screen actions in
  // Act.
  return outer ? outer->GetScreenOwner() : Ref<IInterface>();
}

// ---------------------------------------------------------------------------------------------
// TSequenceControl

void TSequenceControl::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  stepDuration_ = TKeyReader(storage, LogName()).Int("step_duration_time", 0);
  // Every step starts hidden with none current. The first tick at a current time of 0 or later
  // shows step 0.
  for (int i = 0; i < Children().Count(); ++i)
    if (Ref<IWidget> step = Children().GetByIndex(i)) step->ShowWidget(false);
  current_ = -1;
}

void TSequenceControl::SaveProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::SaveProperties(storage);
  WriteInt(storage, "step_duration_time", stepDuration_ != 0, stepDuration_);
}

TVariant TSequenceControl::GetProperty(std::string_view name) const {
  TVariant value = TControlWidget::GetProperty(name);
  if (name == "step_duration_time") value = stepDuration_;
  return value;
}

void TSequenceControl::SetProperty(std::string_view name, const TVariant& value) {
  TControlWidget::SetProperty(name, value);
  if (name == "step_duration_time") stepDuration_ = VariantToInt(value, stepDuration_);
}

void TSequenceControl::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  // Without steps there is nothing to show, and the end would be reported every frame.
  if (Children().Count() == 0) return;
  if (current_ < 0) {
    if (GetCurrentTime() >= 0) ShowStep(0);
    return;
  }
  // A step duration of 0 or less means only clicks advance the sequence.
  if (stepDuration_ <= 0 || GetCurrentTime() < stepDuration_) return;
  // The time stays past the duration after the last step: the end is reported once.
  if (current_ + 1 >= Children().Count()) {
    if (timedEndReported_) return;
    timedEndReported_ = true;
  }
  ShowStep(current_ + 1);
}

bool TSequenceControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  TControlWidget::OnMouseDown(point, keys, button);
  // Any button press advances one step and is always consumed.
  ShowStep(current_ + 1);
  return true;
}

void TSequenceControl::ShowStep(int index) {
  // An index past the end sends the end event and leaves the current step as it is.
  if (index >= Children().Count()) {
    SendEvent(kEventSequenceEnd);
    return;
  }
  // Negative indices and the step already shown are ignored.
  if (index < 0 || index == current_) return;
  if (Ref<IWidget> old = Children().GetByIndex(current_)) old->ShowWidget(false);
  current_ = index;
  timedEndReported_ = false;
  // The control's own clock restarts, so each step's duration is counted from the moment it is
  // shown.
  SetCurrentTime(0);
  if (Ref<IWidget> step = Children().GetByIndex(index)) {
    step->SetVisible(true);
    step->Restart();
  }
}

// ---------------------------------------------------------------------------------------------
// TControlTextVizualization

void TControlTextVizualization::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  // Both delays are measured on the control's time clock. SaveProperties writes both keys
  // unconditionally.
  startDelay_ = keys.Int("startdelaytime", 0);
  letterDelay_ = keys.Int("letterdelaytime", 0);
}

void TControlTextVizualization::SaveProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::SaveProperties(storage);
  WriteInt(storage, "startdelaytime", true, startDelay_);
  WriteInt(storage, "letterdelaytime", true, letterDelay_);
}

TVariant TControlTextVizualization::GetProperty(std::string_view name) const {
  TVariant value = TControlWidget::GetProperty(name);
  if (name == "visualization_state") value = state_;
  if (name == "visualization_time") value = visualizationTime_;
  if (name == "startdelaytime") value = startDelay_;
  if (name == "letterdelaytime") value = letterDelay_;
  return value;
}

void TControlTextVizualization::SetProperty(std::string_view name, const TVariant& value) {
  TControlWidget::SetProperty(name, value);
  // Any value written to "InitVizualization" restarts the reveal.
  if (name == "InitVizualization") Start();
  if (name == "startdelaytime") startDelay_ = VariantToInt(value, startDelay_);
  if (name == "letterdelaytime") letterDelay_ = VariantToInt(value, letterDelay_);
}

void TControlTextVizualization::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  lettersGroup_ = GetChild("letters_group");
  // The group is kept only if it has a children collection, so ClearLetters and Start can use that
  // collection without checking.
  if (lettersGroup_ && !lettersGroup_->GetChildren()) lettersGroup_.reset();
}

void TControlTextVizualization::Detach() {
  Ref<IWidget> keep(this);
  lettersGroup_.reset();
  TControlWidget::Detach();
}

void TControlTextVizualization::ClearReferences() {
  lettersGroup_.reset();
  TControlWidget::ClearReferences();
}

void TControlTextVizualization::ClearLetters() {
  // Callers check lettersGroup_ before calling here. Letters are marked dead and then reaped in
  // one pass.
  Ref<IWidgetCollection> letters = lettersGroup_->GetChildren();
  for (int i = 0; i < letters->Count(); ++i)
    if (Ref<IWidget> letter = letters->GetByIndex(i)) letter->SetDead(true);
  letters->ReapDead();
}

void TControlTextVizualization::Start() {
  // Each text child is hidden and rebuilt as one letter widget per character, laid over the
  // character's rectangle, with a fader whose start is pushed back by the start delay plus one
  // letter delay per earlier letter. For example, start delay 500 and letter delay 100 give faders
  // starting at -500, -600, -700, and so on.
  if (!lettersGroup_) return;
  // The factories and the letters' own code may reach back into the tree.
  Ref<IWidget> keep(this);
  Ref<IWidget> group = lettersGroup_;
  ClearLetters();
  Ref<IWidgetCollection> letters = group->GetChildren();
  visualizationTime_ = startDelay_;
  // Texts are collected first: the letters are added to this control's own children.
  std::vector<std::pair<int, Ref<TTextWidget>>> texts;
  for (int i = 0; i < Children().Count(); ++i)
    if (Ref<TTextWidget> text = Query<TTextWidget>(Children().GetByIndex(i)))
      texts.emplace_back(i, text);
  for (const auto& [childIndex, text] : texts) {
    group->SetVisible(true);
    state_ = vsRunning;
    text->SetVisible(false);
    const std::u16string& chars = text->GetText();
    // Positions given to GetCharRect are 1-based, and the character taken is the single UTF-16
    // unit at p-1. A character with no rectangle gets neither a letter nor a delay.
    for (int p = 1; p <= int(chars.size()); ++p) {
      TRect rect;
      if (!text->GetCharRect(p, rect)) continue;
      Ref<IParamCollection> params = NewObject<TParamCollection>();
      params->SetValue("name", FormatInt(p));
      params->SetValue("anchor_left", rect.left);
      params->SetValue("anchor_top", rect.top);
      params->SetValue("width", rect.Width());
      params->SetValue("height", rect.Height());
      params->SetValue("text", "");
      Ref<IWidget> letter = CreateWidget("vizualization_letter", params);
      if (letter)
        letter->SetProperty("text_utf8",
                            Utf16ToUtf8(std::u16string_view(chars).substr(size_t(p - 1), 1)));
      // The same parameters are reused, so the fader has the letter's rectangle and differs only
      // in its name.
      params->SetValue("name", "appear_letter_" + FormatInt(childIndex) + "_" + FormatInt(p));
      if (Ref<IWidget> fader = CreateWidget("transparent_widget", params)) {
        letters->Add(fader);
        fader->SetProperty("widget", TVariant(Ref<IInterface>(letter.get())));
        fader->SetProperty("currenttime", -visualizationTime_);
        visualizationTime_ += letterDelay_;
        if (letter) letter->SetTransparentLevel(0);
      }
      if (letter) letters->Add(letter);
    }
  }
  // The total delay becomes a deadline on the control's clock, and DoAdvanceTime compares against
  // it.
  visualizationTime_ += GetCurrentTime();
}

void TControlTextVizualization::Finish() {
  if (!lettersGroup_) return;
  Ref<IWidget> keep(this);
  // Finishing hides and clears the letters, shows the text children again and reports that the
  // text is shown.
  state_ = vsDone;
  lettersGroup_->SetVisible(false);
  ClearLetters();
  for (int i = 0; i < Children().Count(); ++i)
    if (Ref<TTextWidget> text = Query<TTextWidget>(Children().GetByIndex(i)))
      text->SetVisible(true);
  SendEvent(kEventTextShown);
}

void TControlTextVizualization::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  // The reveal ends on its own once the deadline has passed.
  if (state_ == vsRunning && visualizationTime_ < GetCurrentTime()) Finish();
}

bool TControlTextVizualization::OnMouseUp(TPoint point, uint32_t keys, int button) {
  // A release during the reveal skips to the end. Once the reveal is done, releases send a click
  // event; before any reveal they go to the base.
  if (state_ == vsRunning) {
    Finish();
    return true;
  }
  if (state_ == vsDone) {
    SendEvent(kEventTextClicked);
    return true;
  }
  return TControlWidget::OnMouseUp(point, keys, button);
}

void TControlTextVizualization::HandleMessage(int code, const TVariant& data) {
  TControlWidget::HandleMessage(code, data);
  // Message code 3 ends the reveal at once, as a click during it would.
  if (code == 3) Finish();
}

// ---------------------------------------------------------------------------------------------

void RegisterControlClasses() {
  // Each control class is registered under the name by which it is created.
  RegisterObjectClass<TControlWidget>("Control");
  RegisterObjectClass<TButtonControl>("ButtonControl");
  RegisterObjectClass<TLabelControl>("LabelControl");
  RegisterObjectClass<TCheckBoxControl>("CheckBoxControl");
  RegisterObjectClass<TProgressBarControl>("ProgressBarControl");
  RegisterObjectClass<TNumLabelControl>("NumLabelControl");
  RegisterObjectClass<TRadioGroupControl>("RadioGroupControl");
  RegisterObjectClass<TSequenceControl>("SequenceControl");
  RegisterObjectClass<TControlTextVizualization>("control_text_vizualization");
}

}  // namespace lumessa
