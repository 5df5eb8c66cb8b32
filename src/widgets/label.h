// "LabelControl": pictures that light up under the mouse, and no clicks.
#pragma once

#include "widgets/control.h"

namespace lumessa {

class TLabelControl : public THoverControl {
 public:
  void UpdateImage() override;
};

}  // namespace lumessa
