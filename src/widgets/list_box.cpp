/*
 * Keeps the list's texts in a name-keyed collection, with a selected index (-1 for none) and a top
 * row. Every change to the items, the selection or the top goes through ItemsChanged, which clamps
 * the top, enables the scroll buttons and marks the widget changed. Drawing reuses the "text"
 * child as a stamp: for each visible row it gets a colour and the row's literal text and is drawn
 * at that row's offset. Clicks and keys are turned into rows or selection moves and reported as
 * list events; the control is also its children's event handler, keeping the scroll-button clicks
 * for itself.
 */
#include "widgets/list_box.h"

#include <algorithm>

#include "persistence/xml_storage.h"
#include "platform/platform.h"
#include "widgets/literal_text.h"

namespace lumessa {

const TPropertyTable& TListBoxControl::Properties() const {
  using C = TListBoxControl;
  using P = TPropertyDef<C>;
  // Built once and shared by every list box, on top of the control's own table.
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          // Ten rows by default: the default follows the loaded height.
          P::Custom(
              "rowheight",
              [](C& c, TKeyReader& keys) {
                // The default depends on the height already loaded, e.g. a height of 200 gives
                // rows of 20.
                c.rowHeight_ = keys.Int("rowheight", c.GetHeight() / 10);
              },
              [](C& c, const Ref<IHierStorage>& storage) {
                // Compared with the same default the reader uses, so a row height equal to height
                // / 10 counts as the default.
                WriteInt(storage, "rowheight", c.rowHeight_ != c.GetHeight() / 10, c.rowHeight_);
              },
              nullptr, nullptr),
          P::Color<&C::color_>("color", 0).NotProperty(),
          P::Color<&C::selectedColor_>("selectedcolor", 0).NotProperty(),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// Items

std::string TListBoxControl::GetItemText(const TVariant& key) const {
  const std::string* text = items_.Get(key);
  return text ? *text : std::string();
}

bool TListBoxControl::AddItem(std::string_view text, std::string_view name) {
  // An empty name asks for an automatic one; a null result means the name is taken, and then
  // nothing is redrawn.
  const bool added = items_.Add(std::string(text), name.empty(), -1, name) != nullptr;
  if (added) ItemsChanged();
  return added;
}

void TListBoxControl::DeleteItem(const TVariant& key) {
  const TKeyRef k = ResolveKey(key);
  // An index key wins over a name; a key that is neither gives -1 and the call does nothing.
  const int64_t index = k.index ? *k.index : k.name ? items_.IndexOf(*k.name) : -1;
  if (index < 0 || index >= items_.Count()) return;
  items_.DeleteAt(index);
  // With 3 items and item 2 selected, deleting item 2 leaves the selection at min(2, 1) = 1;
  // deleting the only item leaves min(0, -1) = -1, no selection.
  if (selected_ == index)
    selected_ = std::min(selected_, items_.Count() - 1);
  else if (selected_ > index)
    --selected_;  // the same item stays selected
  ItemsChanged();
}

void TListBoxControl::ClearItems() {
  items_.Clear();
  selected_ = -1;
  top_ = 0;
  ItemsChanged();
}

void TListBoxControl::SetSelectedIndex(int index) {
  // ScrollToSelection runs first so that ItemsChanged clamps the new top and sets the buttons from
  // it.
  selected_ = index >= 0 && index < items_.Count() ? index : -1;
  ScrollToSelection();
  ItemsChanged();
}

// ---------------------------------------------------------------------------------------------
// Rows and scrolling

int TListBoxControl::GetVisibleRows() const {
  Ref<IWidget> box = GetChild("image_contentbox");
  const int height = box ? box->GetHeight() : GetHeight();
  // GetRowHeight is at least 1, so this never divides by zero; e.g. a 95-pixel box with 20-pixel
  // rows holds 4 rows.
  return std::max(0, height / GetRowHeight());
}

TPoint TListBoxControl::RowsOrigin() const {
  Ref<IWidget> box = GetChild("image_contentbox");
  if (!box) return {0, 0};
  // Rounded, so rows line up with whole pixels; without a content box the rows start at the
  // control's corner.
  return {RoundCoord(box->GetLeft()), RoundCoord(box->GetTop())};
}

int TListBoxControl::RowAtPoint(TPoint point) const {
  const TPoint anchor = RoundedAnchors();
  const TPoint origin = RowsOrigin();
  // Only the left edge is tested horizontally; the row is chosen from the height alone.
  if (point.x - anchor.x < origin.x) return -1;
  const int64_t y = int64_t(point.y) - anchor.y - origin.y;
  // The line just below the last visible row belongs to no row: it would pick a hidden item.
  if (y < 0 || y >= int64_t(GetVisibleRows()) * GetRowHeight()) return -1;
  // Example: anchor y 100, origin y 10, rows of 20, top 3: a point at y 155 gives y 45 and row 3 +
  // 2 = 5.
  return top_ + int(y / GetRowHeight());
}

void TListBoxControl::SetTopIndex(int top) {
  top_ = top;
  ItemsChanged();
}

void TListBoxControl::ScrollToSelection() {
  // With no selection the top stays as it is; the caller runs ItemsChanged afterwards.
  if (selected_ < 0) return;
  const int visible = GetVisibleRows();
  // With 4 visible rows, top 0 and item 5 selected, the top becomes 2 so that rows 2 to 5 show.
  if (selected_ < top_)
    top_ = selected_;
  else if (selected_ >= top_ + visible - 1)
    top_ = selected_ - visible + 1;
}

void TListBoxControl::ItemsChanged() {
  const int count = items_.Count();
  const int visible = GetVisibleRows();
  // With 10 items, 4 visible and top 8, the top drops to 6; with fewer items than rows it goes to
  // 0.
  if (count - visible < top_) top_ = std::max(0, count - visible);
  // A scroll up from the first row must not leave an empty row on top.
  top_ = std::max(top_, 0);
  if (Ref<IWidget> up = GetChild("button_up")) up->SetEnabled(top_ > 0);
  // Enabled only while rows lie below the last visible one.
  if (Ref<IWidget> down = GetChild("button_down")) down->SetEnabled(top_ + visible < count);
  SetChanged(true);
}

void TListBoxControl::SetOwner(IWidgetOwner* owner) {
  // The base call comes first so the children exist before they are hidden and the buttons are
  // set.
  TControlWidget::SetOwner(owner);
  // The stamps are shown only while the rows are drawn.
  if (Ref<IWidget> stamp = GetChild("text")) stamp->SetVisible(false);
  if (Ref<IWidget> background = GetChild("image_selectedbackground")) background->SetVisible(false);
  ItemsChanged();
}

// ---------------------------------------------------------------------------------------------
// Drawing and input

void TListBoxControl::Draw(ISurface* surface, int x, int y) {
  TControlWidget::Draw(surface, x, y);
  Ref<IWidget> stamp = GetChild("text");
  if (!surface || !stamp) return;
  Ref<IWidget> background = GetChild("image_selectedbackground");
  const TPoint origin = RowsOrigin();
  const int rowHeight = GetRowHeight();
  // The last row drawn is limited by both the visible rows and the items, e.g. top 2, 4 visible, 5
  // items gives rows 2 to 4.
  const int last = std::min(top_ + GetVisibleRows() - 1, items_.Count() - 1);
  stamp->SetVisible(true);
  for (int i = std::max(top_, 0); i <= last; ++i) {
    const int rowY = y + origin.y + (i - top_) * rowHeight;
    const bool selected = i == selected_;
    // Each row sets the colour again, since the one stamp serves every row.
    stamp->SetProperty("fillcolor", TVariant(int64_t(selected ? selectedColor_ : color_)));
    if (selected && background) {
      // Shown only for its own Draw and hidden again, so it stays out of the children's drawing.
      background->SetVisible(true);
      background->Draw(surface, x + origin.x + RoundCoord(background->GetAnchorLeft()),
                       rowY + RoundCoord(background->GetAnchorTop()));
      background->SetVisible(false);
    }
    // The stamp expands macros; an item's text is shown as it is.
    stamp->SetProperty("text", TVariant(LiteralText(*items_.AtIndex(i))));
    stamp->Draw(surface, x + origin.x, rowY);
  }
  stamp->SetVisible(false);
}

bool TListBoxControl::OnMouseUp(TPoint point, uint32_t keys, int button) {
  const int row = RowAtPoint(point);
  if (row < 0) return TControlWidget::OnMouseUp(point, keys, button);
  // Holds a reference to the control while the event handler runs, whatever it does to the
  // control.
  Ref<IWidget> keep(this);
  // Below the last item the selection stays, but the click is still reported.
  if (row < items_.Count() && row != selected_) {
    selected_ = row;
    ItemsChanged();
  }
  SendEvent(kEventListSelect);
  return true;
}

bool TListBoxControl::OnDoubleClick(TPoint point, uint32_t keys, int button) {
  if (RowAtPoint(point) < 0) return TControlWidget::OnDoubleClick(point, keys, button);
  Ref<IWidget> keep(this);
  SendEvent(kEventListDoubleClick);
  return true;
}

bool TListBoxControl::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  if (!GetFocused()) return false;
  // Only key-down messages move the selection; other messages go to the base control.
  if (message != WM_KEYDOWN) return TControlWidget::HandleKey(message, key, keyData);
  const int count = items_.Count();
  int target = -1;
  switch (key) {
    case VK_END:
      target = count - 1;
      break;
    case VK_HOME:
      // Up from no selection gives -2 and is refused below; Down from no selection selects the
      // first item.
      target = count > 0 ? 0 : -1;
      break;
    case VK_UP:
      target = selected_ - 1;
      break;
    case VK_DOWN:
      target = selected_ + 1;
      break;
    default:
      return TControlWidget::HandleKey(message, key, keyData);
  }
  // A key that would not change the selection is reported as not handled.
  if (target < 0 || target >= count || target == selected_) return false;
  Ref<IWidget> keep(this);
  selected_ = target;
  SendEvent(kEventListSelect);
  // The handler may have changed the items: the selection is taken as it is now.
  ScrollToSelection();
  ItemsChanged();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Events of the children

Ref<IEventHandler> TListBoxControl::GetEventHandler() const {
  // The const method hands out the control itself, so it drops the const to build the reference.
  return Ref<IEventHandler>(const_cast<TListBoxControl*>(this));
}

bool TListBoxControl::HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) {
  if (sender && code == kEventClick) {
    if (sender == GetChild("button_up")) {
      SetTopIndex(top_ - 1);
      return true;
    }
    if (sender == GetChild("button_down")) {
      SetTopIndex(top_ + 1);
      return true;
    }
  }
  // Events of the children that the list box does not keep go on to its own handler; without one
  // they count as not handled.
  Ref<IEventHandler> handler = EventHandler();
  return handler && handler->HandleEvent(sender, code, parameter);
}

Ref<IScreenNavigator> TListBoxControl::GetScreenOwner() const {
  Ref<IEventHandler> handler = EventHandler();
  return handler ? handler->GetScreenOwner() : Ref<IScreenNavigator>();
}

}  // namespace lumessa
