#include "widgets/label.h"

namespace lumessa {

void TLabelControl::UpdateImage() {
  // A disabled label keeps its pictures as they are.
  if (!GetEnabled()) return;
  const bool selected = GetHovered() && HasPicture("image_selected");
  ShowPicture("image_selected", selected);
  ShowPicture("image_normal", !selected);
  SetChanged(true);
}

}  // namespace lumessa
