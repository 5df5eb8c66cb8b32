// "ButtonControl": clicks with an action type and a click sound. "url" and "run_file" open
// through the engine, "showgamescreen" and "closegamescreen" go to the game's screens
// (screen_navigation.h), anything else reports kEventClick.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "widgets/control.h"

namespace lumessa {

class TButtonControl : public THoverControl {
 public:
  const TPropertyTable& Properties() const override;

  // 0 normal, 1 selected (hovered), 2 disabled.
  void SetImageState(int state);
  int GetImageState() const { return imageState_; }
  void UpdateImage() override;
  void SetOwner(IWidgetOwner* owner) override;
  void SetEnabled(bool enabled) override;

  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;
  // Enter or Space on the focused button clicks it.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;
  // A click from the keyboard: the sound and the action, when the button is shown and enabled.
  bool Click();

  const std::string& GetActionType() const { return actionType_; }
  // Kept lower-cased: the data writes the action types in any case.
  void SetActionType(std::string_view type) { actionType_ = AsciiLower(type); }

 private:
  void Act();

  std::string actionType_;  // lower-cased
  std::string gsParams_;
  std::string gameScreenName_;
  std::string url_;
  std::string fileToRun_;
  int imageState_ = -1;  // none chosen yet
};

}  // namespace lumessa
