// "ProgressBarControl": a bar picture cut to a position in [0, 1].
#pragma once

#include "widgets/control.h"

namespace lumessa {

// Its first child is the bar picture, cut to the position.
class TProgressBarControl : public TControlWidget {
 public:
  const TPropertyTable& Properties() const override;
  void SetOwner(IWidgetOwner* owner) override;

  double GetPosition() const { return position_; }
  // Clamped to [0, 1].
  void SetPosition(double position);
  bool GetVertical() const { return vertical_; }
  void SetVertical(bool vertical) { vertical_ = vertical; }

 private:
  bool vertical_ = false;
  double position_ = 0;
  int fullWidth_ = 0;
  int fullHeight_ = 0;
  int bottom_ = 0;
  int resourceTop_ = 0;
};

}  // namespace lumessa
