// The widgets the player operates. A control is a group whose pictures are its children,
// switched on and off by name; it has its own rectangle, an enabled flag and a tab stop, turns
// mouse messages into press/release/move/double-click calls and reports to its screen's event
// handler with a numeric code (kEvent*).
//
//   TControlWidget      the base: mouse dispatch, hit area (with a mask child), focus and Tab
//   TButtonControl      clicks with an action type and a click sound
//   TLabelControl       lights up under the mouse
//   TCheckBoxControl    a checked flag flipped by clicks
//   TProgressBarControl a bar picture cut to a position in [0, 1]
//   TNumLabelControl    a number that counts towards its target, shown with thousand groups
//   TRadioGroupControl  check boxes of which one is checked; the event handler of its children
//   TSequenceControl    steps shown one after another, by time or by click
//   TControlTextVizualization  the letters of its texts fade in one after another
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "widgets/widget_group.h"

namespace lumessa {

// Event codes controls send to IEventHandler::HandleEvent.
enum : int {
  kEventClick = 1,
  kEventCheckToggled = 2,
  kEventTrackPosition = 3,
  kEventEditChar = 4,
  kEventListSelect = 5,
  kEventListDoubleClick = 6,
  kEventTextShown = 7,
  kEventTextClicked = 8,
  kEventRadioChanged = 9,
  kEventSequenceEnd = 10,
};

// Mouse and key messages controls understand.
enum : uint32_t {
  kMsgKeyUp = 257,
  kMsgMouseMove = 512,
  kMsgLeftDown = 513,
  kMsgLeftUp = 514,
  kMsgLeftDoubleClick = 515,
  kMsgMiddleDoubleClick = 521,
};
inline constexpr uint32_t kKeyTab = 9;

class TControlWidget : public TVisualGroupWidget {
 public:
  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;

  // The control's own rectangle, independent of its children.
  TRect GetBounds() const override;
  double GetLeft() const override { return RoundedAnchors().x; }
  double GetTop() const override { return RoundedAnchors().y; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  void SetWidth(int width);
  void SetHeight(int height);

  bool GetEnabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  bool GetTabStop() const override { return tabStop_; }
  void SetTabStop(bool tabStop) override { tabStop_ = tabStop; }

  Ref<IWidget> WidgetAtPos(TPoint point) override;
  // The own rectangle (edges inclusive), narrowed by the mask child when one is named.
  bool ContainsPoint(TPoint point, bool ignoreVisibility) override;
  bool HandleMouse(uint32_t message, TPoint point, uint32_t keys) override;
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;
  void OnCaptureLost() override { pressed_ = false; }
  void OnFocus() override { focused_ = true; }
  void OnBlur() override;
  void Detach() override;
  void ClearReferences() override;

  // Point in the control's owner space; button 0 left, 1 right, 2 middle. True when handled.
  virtual bool OnMouseMove(TPoint point, uint32_t keys);
  // Takes the screen focus on a left press when the control has tab stop.
  virtual bool OnMouseDown(TPoint point, uint32_t keys, int button);
  virtual bool OnMouseUp(TPoint point, uint32_t keys, int button);
  virtual bool OnDoubleClick(TPoint point, uint32_t keys, int button);

  bool GetPressed() const { return pressed_; }
  bool GetFocused() const { return focused_; }
  const std::string& GetMaskWidget() const { return maskWidget_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  bool BoundsAreChildrenUnion() const override { return false; }

  // Shows (visible, resumed) or hides (invisible, paused) the named child; false when absent.
  bool ShowPicture(std::string_view name, bool show);
  bool HasPicture(std::string_view name) const { return bool(GetChild(name)); }
  // Whether the engine's cursor lies on the control now (false without an engine).
  bool CursorInside() const;
  Ref<IWindow> Window() const;
  Ref<IEventHandler> EventHandler() const;
  // HandleEvent(this, code, parameter) on the event handler; false without one.
  bool SendEvent(int code, const TVariant& parameter = TVariant(int64_t(0)));
  // Capture with pressed set / release with pressed cleared.
  void BeginPress();
  void EndPress();

 private:
  int width_ = 0;
  int height_ = 0;
  bool enabled_ = false;
  bool tabStop_ = false;
  std::string maskWidget_;
  bool pressed_ = false;
  bool focused_ = false;
  Ref<IWidget> focusedChild_;
};

// Picture, hover and click logic shared by buttons, labels and check boxes: the hover flag is
// recomputed after every time step and a change updates the pictures.
class THoverControl : public TControlWidget {
 public:
  void SetOwner(IWidgetOwner* owner) override;
  void SetEnabled(bool enabled) override;
  bool GetHovered() const { return hovered_; }

 protected:
  void DoAdvanceTime(int dt) override;
  // Chooses the pictures for the current flags.
  virtual void UpdateImage() = 0;
  void SetHovered(bool hovered) { hovered_ = hovered; }

 private:
  bool hovered_ = false;
};

class TButtonControl : public THoverControl {
 public:
  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;

  // 0 normal, 1 selected (hovered), 2 disabled.
  void SetImageState(int state);
  int GetImageState() const { return imageState_; }
  void UpdateImage() override;
  void SetOwner(IWidgetOwner* owner) override;
  void SetEnabled(bool enabled) override;

  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;

  const std::string& GetActionType() const { return actionType_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  void Act();

  std::string actionType_;  // lower-cased
  std::string gsParams_;
  std::string gameScreenName_;
  std::string url_;
  std::string fileToRun_;
  int imageState_ = -1;  // none chosen yet
};

class TLabelControl : public THoverControl {
 public:
  void UpdateImage() override;
};

class TCheckBoxControl : public THoverControl {
 public:
  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;

  bool GetChecked() const { return checked_; }
  // Updates the pictures; sends no event.
  void SetChecked(bool checked);
  void UpdateImage() override;

  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  bool checked_ = false;
};

// Its first child is the bar picture, cut to the position.
class TProgressBarControl : public TControlWidget {
 public:
  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;
  void SetOwner(IWidgetOwner* owner) override;

  double GetPosition() const { return position_; }
  // Clamped to [0, 1].
  void SetPosition(double position);
  bool GetVertical() const { return vertical_; }
  void SetVertical(bool vertical) { vertical_ = vertical; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  bool vertical_ = false;
  double position_ = 0;
  int fullWidth_ = 0;
  int fullHeight_ = 0;
  int bottom_ = 0;
  int resourceTop_ = 0;
};

// Counts its current value towards the target ("value") and shows it in its first child's
// "text_utf8" with thousand groups. With animation the count takes at most
// "maxincrementaldurationtime" ms, moving at least "minincrementalvaluepersecond" per second.
class TNumLabelControl : public TControlWidget {
 public:
  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;
  // Takes the first child as the text and shows the current value in it.
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;
  void ClearReferences() override;

  int32_t GetValue() const { return target_; }
  // Sets the target and restarts the count.
  void SetValue(int32_t value);
  int32_t GetCurrentValue() const { return current_; }
  bool GetAnimation() const { return animation_; }
  // Turning animation on makes the current value jump to the target.
  void SetAnimation(bool animation);
  // Negative limits would count away from the target; they read as 0.
  int GetMaxDuration() const { return maxDuration_; }
  void SetMaxDuration(int ms) { maxDuration_ = std::max(0, ms); }
  int GetMinSpeed() const { return minSpeed_; }
  void SetMinSpeed(int perSecond) { minSpeed_ = std::max(0, perSecond); }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The own step, the children, then one step of the count.
  void DoAdvanceTime(int dt) override;

 private:
  void Count(int dt);
  void ShowValue();

  int32_t target_ = 0;
  int32_t current_ = 0;
  int64_t elapsed_ = 0;
  int maxDuration_ = 0;
  int minSpeed_ = 0;
  bool animation_ = true;
  Ref<IWidget> text_;
};

// Its children are check boxes, of which at most one is checked. It is the event handler of its
// children: a toggled child becomes the selection and the group reports kEventRadioChanged to
// its own handler; other events pass through unchanged.
class TRadioGroupControl : public TControlWidget, public virtual IEventHandler {
 public:
  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;
  // Takes the first checked child as the selection (and unchecks the others).
  void SetOwner(IWidgetOwner* owner) override;

  // -1 when nothing is selected.
  int GetItemIndex() const { return itemIndex_; }
  // Unchecks every child, then checks child `index`; an index naming no child selects nothing.
  void SetItemIndex(int index);

  // IWidgetOwner: the children report to the group.
  Ref<IEventHandler> GetEventHandler() const override;
  // IEventHandler
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  Ref<IEngine> GetEngine() const override { return TControlWidget::GetEngine(); }
  Ref<IInterface> GetScreenOwner() const override;

 private:
  int itemIndex_ = -1;
};

// Its children are steps shown one at a time: step 0 once the control's time is not negative,
// the next one every "step_duration_time" ms (when positive) and on every press. Stepping past
// the last step reports kEventSequenceEnd.
class TSequenceControl : public TControlWidget {
 public:
  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;
  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;

  // -1 before the first step.
  int GetCurrentStep() const { return current_; }
  // Hides the current step and shows step `index` restarted, with the control's time at 0; an
  // index past the last step only reports the end.
  void ShowStep(int index);
  int GetStepDuration() const { return stepDuration_; }
  void SetStepDuration(int ms) { stepDuration_ = ms; }

 protected:
  // Every step hidden and paused.
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  void DoAdvanceTime(int dt) override;

 private:
  int stepDuration_ = 0;
  int current_ = -1;
  bool timedEndReported_ = false;
};

// Makes the text of its text widgets appear letter by letter: on "InitVizualization" every
// letter becomes a widget of the factory "vizualization_letter" in the child "letters_group",
// faded in by a widget of the factory "transparent_widget" that starts "letterdelaytime" ms
// after the previous one (the first "startdelaytime" ms after the start). Reports
// kEventTextShown at the end and kEventTextClicked on a click after it.
class TControlTextVizualization : public TControlWidget {
 public:
  enum TState : int { vsIdle = 0, vsRunning = 1, vsDone = 2 };

  TVariant GetProperty(std::string_view name) const override;
  void SetProperty(std::string_view name, const TVariant& value) override;
  // Looks up "letters_group".
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;
  void ClearReferences() override;
  // While running: finishes at once. When done: kEventTextClicked.
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;
  // Message 3 finishes the appearance.
  void HandleMessage(int code, const TVariant& data) override;

  // Builds the letters and starts their appearance.
  void Start();
  // Removes the letters, shows the texts again and reports kEventTextShown.
  void Finish();
  int GetState() const { return state_; }
  // The control's time at which the appearance ends.
  int64_t GetVisualizationTime() const { return visualizationTime_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  void DoAdvanceTime(int dt) override;

 private:
  // Kills and reaps every child of "letters_group".
  void ClearLetters();

  int startDelay_ = 0;
  int letterDelay_ = 0;
  int state_ = vsIdle;
  int64_t visualizationTime_ = 0;
  Ref<IWidget> lettersGroup_;
};

// Registers the control kind names.
void RegisterControlClasses();

}  // namespace lumessa
