// "control_text_vizualization": the letters of its texts fade in one after another.
#pragma once

#include <cstdint>

#include "widgets/control.h"

namespace lumessa {

// Makes the text of its text widgets appear letter by letter: on "InitVizualization" every
// letter becomes a widget of the factory "vizualization_letter" in the child "letters_group",
// faded in by a widget of the factory "transparent_widget" that starts "letterdelaytime" ms
// after the previous one (the first "startdelaytime" ms after the start). Reports
// kEventTextShown at the end and kEventTextClicked on a click after it.
class TControlTextVizualization : public TControlWidget {
 public:
  enum TState : int { vsIdle = 0, vsRunning = 1, vsDone = 2 };

  const TPropertyTable& Properties() const override;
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

}  // namespace lumessa
