/*
 * Sizes the first child, the bar picture, to the position: SetOwner records that child's full
 * size, bottom edge and resourcetop, and SetPosition cuts the width, or the height when vertical,
 * from those recorded values.
 */
#include "widgets/progress_bar.h"

namespace lumessa {

const TPropertyTable& TProgressBarControl::Properties() const {
  using C = TProgressBarControl;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Bool<&C::vertical_>("vertical", false),
          // Set by the program, never stored.
          P::Property(
              "position", [](const C& c) { return TVariant(c.position_); },
              [](C& c, const TVariant& v) { c.SetPosition(VariantToReal(v, c.position_)); }),
      });
  return table;
}

void TProgressBarControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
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
    const int w = RoundCoord(fullWidth_ * position_);
    if (bar->GetWidth() != w) bar->SetProperty("width", TVariant(int64_t(w)));
    return;
  }
  // A vertical bar keeps its bottom edge: with fullHeight_ 100 and position 0.3, h is 30,
  // resourcetop grows by 70 and the top anchor becomes bottom_ - 30.
  const int h = RoundCoord(fullHeight_ * position_);
  if (bar->GetHeight() == h) return;
  bar->SetProperty("height", TVariant(int64_t(h)));
  bar->SetProperty("resourcetop", TVariant(int64_t(resourceTop_ + fullHeight_ - h)));
  bar->SetAnchorTop(bottom_ - h);
}

}  // namespace lumessa
