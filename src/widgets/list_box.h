// "ListBoxControl": a scrolling list of texts. Every visible row is drawn with the child "text"
// (a text widget used as a stamp), the selected row over "image_selectedbackground";
// "image_contentbox" gives the rows' origin and how many fit; "button_up" and "button_down"
// scroll. Selections by click or key are reported as kEventListSelect, double clicks as
// kEventListDoubleClick.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/collection.h"
#include "widgets/control.h"
#include "widgets/screen_navigation.h"

namespace lumessa {

// The list box as screens use it.
class IListBox : public virtual IWidget {
 public:
  // The UTF-8 text of the item at that index or of that name; empty when there is none.
  virtual std::string GetItemText(const TVariant& key) const = 0;
  // Appends the text under that name, or under an automatic name when the name is empty; false
  // when an item of that name exists.
  virtual bool AddItem(std::string_view text, std::string_view name) = 0;
  // By index or name. When the selected item goes, the selection stays on its index (limited to
  // the last item).
  virtual void DeleteItem(const TVariant& key) = 0;
  // No items, no selection, back to the top.
  virtual void ClearItems() = 0;
  // -1 (or any index that is no item) selects nothing; a selected row is scrolled into view.
  // Sends no event.
  virtual void SetSelectedIndex(int index) = 0;
  virtual int GetSelectedIndex() const = 0;
};

class TListBoxControl : public TControlWidget,
                        public virtual IListBox,
                        public virtual IEventHandler {
 public:
  const TPropertyTable& Properties() const override;

  // IListBox
  std::string GetItemText(const TVariant& key) const override;
  bool AddItem(std::string_view text, std::string_view name) override;
  void DeleteItem(const TVariant& key) override;
  void ClearItems() override;
  void SetSelectedIndex(int index) override;
  int GetSelectedIndex() const override { return selected_; }

  // The scroll buttons report to the list box itself; every other event of the children goes
  // on to the list box's own event handler.
  Ref<IEventHandler> GetEventHandler() const override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  Ref<IEngine> GetEngine() const override { return TControlWidget::GetEngine(); }
  Ref<IScreenNavigator> GetScreenOwner() const override;

  // Hides the stamps and sets the scroll buttons.
  void SetOwner(IWidgetOwner* owner) override;
  // The children, then the visible rows.
  void Draw(ISurface* surface, int x, int y) override;
  // A release on a row selects it (when it is an item) and reports kEventListSelect.
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;
  // A double click on a row reports kEventListDoubleClick.
  bool OnDoubleClick(TPoint point, uint32_t keys, int button) override;
  // Home, End, Up and Down move the selection while focused.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;

  int GetItemCount() const { return items_.Count(); }
  // The first visible row.
  int GetTopIndex() const { return top_; }
  // Kept within the items; the scroll buttons follow.
  void SetTopIndex(int top);
  // At least 1, whatever the data says.
  int GetRowHeight() const { return rowHeight_ > 0 ? rowHeight_ : 1; }
  // How many rows the content box (or the control) holds.
  int GetVisibleRows() const;
  // The row under a point in owner space (it may lie past the last item), or -1 outside the
  // rows.
  int RowAtPoint(TPoint point) const;

 private:
  TPoint RowsOrigin() const;
  // Moves the top so that the selection is visible.
  void ScrollToSelection();
  // After any change of the items or the top: the top stays within the items, the scroll
  // buttons are enabled where they can scroll, and the rows are drawn again.
  void ItemsChanged();

  TStringCollection items_;  // name -> UTF-8 text
  int top_ = 0;
  int selected_ = -1;
  int rowHeight_ = 0;
  uint32_t color_ = 0;
  uint32_t selectedColor_ = 0;
};

}  // namespace lumessa
