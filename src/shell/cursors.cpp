/*
 * Keeps the mouse cursors the game draws itself and switches between them. Each TCursor holds one
 * widget, hidden as soon as it is attached, and a hotspot that is loaded and saved as a pair.
 * TCursorCollection stores the cursors by name and remembers a default name. SelectCursor hides
 * the previous cursor's widget and shows the new one's. DetachAll drops the current cursor and
 * releases every cursor's widget.
 */
#include "shell/cursors.h"

#include "persistence/xml_storage.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TCursor

void TCursor::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("cursor");
}

void TCursor::SetWidget(const Ref<IWidget>& widget) {
  widget_ = widget;
  // A cursor stays invisible until SelectCursor shows it, so attaching or loading a widget never
  // puts a second cursor on screen.
  if (widget_) widget_->SetVisible(false);
}

const TPropertyTable& TCursor::Properties() const {
  using P = TPropertyDef<TCursor>;
  static const TPropertyTable table(
      TPersistObject::Properties(),
      {
          // One row for the pair: a hotspot is written whole or not at all.
          P::Custom(
              "hotspotx",
              [](TCursor& c, TKeyReader& keys) {
                // Either key may be missing; it reads as 0, so a file without a hotspot gives (0,
                // 0).
                c.hotspot_ = {keys.Int("hotspotx", 0), keys.Int("hotspoty", 0)};
              },
              [](TCursor& c, const Ref<IHierStorage>& storage) {
                // (0, 0) writes neither key and loads back as (0, 0); any other point, such as (5,
                // 0), writes both.
                const bool hasHotspot = c.hotspot_.x != 0 || c.hotspot_.y != 0;
                WriteInt(storage, "hotspotx", hasHotspot, c.hotspot_.x);
                WriteInt(storage, "hotspoty", hasHotspot, c.hotspot_.y);
              },
              nullptr, nullptr),
      });
  return table;
}

void TCursor::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // Goes through SetWidget so a loaded widget starts hidden like an attached one.
  SetWidget(Query<IWidget>(CreateFromChild(storage, "widget", 0)));
}

void TCursor::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  if (widget_) SaveObjectToChild(widget_, storage, "widget");
}

// ---------------------------------------------------------------------------------------------
// TCursorCollection

void TCursorCollection::Initialize() {
  TStaticCreationPersistItemCollection::Initialize();
  SetNodeName("cursors");
  SetItemNodeName("cursor");
  SetItemClass(TObjectClass::Of<TCursor>());
}

bool TCursorCollection::Add(const Ref<ICursor>& cursor) {
  if (!cursor) return false;
  std::string name = cursor->GetName();
  // Only an unnamed cursor asks for a generated name; a named one keeps its name, and Add reports
  // false when the item list refuses it.
  return items_.Add(Ref<IInterface>(cursor), name.empty(), -1, name) != nullptr;
}

void TCursorCollection::AddItem(const Ref<IInterface>& item) {
  if (Ref<ICursor> cursor = Query<ICursor>(item)) Add(cursor);
}

void TCursorCollection::LoadItems(const Ref<IHierStorage>& storage) {
  defaultName_ = ReadString(storage, "default_cursor_name");
  TStaticCreationPersistItemCollection::LoadItems(storage);
}

void TCursorCollection::SaveItems(const Ref<IHierStorage>& storage) {
  WriteString(storage, "default_cursor_name", !defaultName_.empty(), defaultName_);
  TStaticCreationPersistItemCollection::SaveItems(storage);
}

bool TCursorCollection::SelectCursor(std::string_view name) {
  // An unknown name leaves the current cursor selected and shown.
  Ref<ICursor> next = Get(name);
  if (!next) return false;
  if (current_) {
    if (Ref<IWidget> w = current_->GetWidget()) {
      w->SetVisible(false);
      // The area it covered is redrawn.
      w->UpdateDirty(false, false);
    }
  }
  current_ = next;
  if (Ref<IWidget> w = current_->GetWidget()) w->SetVisible(true);
  return true;
}

std::string TCursorCollection::GetDefaultCursorName() const {
  // Falls back to the first cursor when the stored default is empty or names no cursor, and gives
  // an empty string for an empty collection.
  if (!defaultName_.empty() && Get(defaultName_)) return defaultName_;
  if (Ref<ICursor> first = Get(0)) return first->GetName();
  return {};
}

void TCursorCollection::DetachAll() {
  // Cleared first, so no selected cursor remains whose widget is being released below.
  current_.reset();
  for (const auto& entry : items_)
    if (Ref<ICursor> cursor = Query<ICursor>(entry.item)) {
      Ref<IWidget> w = cursor->GetWidget();
      ReleaseWidget(w);
      cursor->SetWidget({});
    }
}

}  // namespace lumessa
