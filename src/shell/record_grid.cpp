/*
 * Implements the high-score grid declared in record_grid.h. Properties adds the row height, font
 * height, the two colours and the record table to the base widget's table, and LoadProperties and
 * SaveProperties keep the column list under a "columns" child. Draw paints the base widget and
 * then every column. Each column borrows a named child widget as a stamp, moves it down one row
 * per record, and gives it back its own text and colour afterwards.
 */
#include "shell/record_grid.h"

#include "persistence/key_reader.h"
#include "shell/player_files.h"

namespace lumessa {

namespace {

// Far beyond any table layout; a longer column list is damaged data.
constexpr int kMaxColumns = 64;

}  // namespace

const TPropertyTable& THighScoresGridControl::Properties() const {
  using G = THighScoresGridControl;
  using P = TPropertyDef<G>;
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          // The heights' defaults follow the height, which the base's rows have loaded.
          P::Custom(
              "rowheight",
              [](G& g, TKeyReader& keys) {
                // When unset, the row height is a tenth of the control's height, so a height of
                // 300 gives 30. ClampSize bounds whatever the file gives.
                g.rowHeight_ = ClampSize(keys.Int("rowheight", g.GetHeight() / 10));
              },
              [](G& g, const Ref<IHierStorage>& storage) {
                // Written only when it differs from that default, so an untouched grid keeps
                // following its height after a resize.
                WriteInt(storage, "rowheight", g.rowHeight_ != g.GetHeight() / 10, g.rowHeight_);
              },
              nullptr, nullptr),
          P::Custom(
              "font_height",
              [](G& g, TKeyReader& keys) {
                // Its default is rowHeight_, so this entry stays after "rowheight" in the table.
                g.fontHeight_ = ClampSize(keys.Int("font_height", g.rowHeight_));
              },
              [](G& g, const Ref<IHierStorage>& storage) {
                // Likewise, not written while it equals the row height.
                WriteInt(storage, "font_height", g.fontHeight_ != g.rowHeight_, g.fontHeight_);
              },
              nullptr, nullptr),
          P::Color<&G::color_>("color", 0).NotProperty(),
          P::Color<&G::selectedColor_>("selectedcolor", 0).NotProperty(),
          P::Property(
              "recordtable", [](const G& g) { return TVariant(g.table_); },
              [](G& g, const TVariant& v) { g.SetRecordTable(v.ToInterface<IRecordTable>()); }),
      });
  return table;
}

void THighScoresGridControl::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  // Emptied first so that loading twice does not append a second copy of the columns.
  columns_.clear();
  // A missing "columns" child gives no columns. A list longer than kMaxColumns is cut at that
  // count.
  ForEachChild(storage ? storage->GetChild("columns", 0) : Ref<IHierStorage>(), "column",
               kMaxColumns, [this](const Ref<IHierStorage>& node) {
                 columns_.push_back({ReadString(node, "name"), ReadString(node, "widgetname")});
               });
}

void THighScoresGridControl::SaveProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::SaveProperties(storage);
  // An empty list writes no "columns" child, which loads back as the same empty list.
  if (columns_.empty()) return;
  Ref<IHierStorage> list = storage->AddChild("columns");
  for (const TColumn& column : columns_) {
    Ref<IHierStorage> node = list ? list->AddChild("column") : Ref<IHierStorage>();
    WriteString(node, "name", true, column.name);
    WriteString(node, "widgetname", true, column.widgetName);
  }
}

void THighScoresGridControl::SetRecordTable(const Ref<IRecordTable>& table) {
  table_ = table;
  // Marks the control changed so the grid is drawn again with the new table's rows.
  SetChanged(true);
}

void THighScoresGridControl::ClearReferences() {
  // The table is dropped before the base clears its own references.
  table_.reset();
  TControlWidget::ClearReferences();
}

void THighScoresGridControl::Draw(ISurface* surface, int x, int y) {
  if (!surface) return;
  TControlWidget::Draw(surface, x, y);
  // Without a table, only the children are drawn.
  if (!table_) return;
  for (const TColumn& column : columns_) DrawColumn(surface, x, y, column);
}

// Stamps are meant to be hidden children; the stamp gets its own text and colour back all the
// same, so a visible one does not show the last row at its own place.
void THighScoresGridControl::DrawColumn(ISurface* surface, int x, int y, const TColumn& column) {
  Ref<IWidget> stamp = GetChild(TVariant(column.widgetName));
  Ref<IRecordCollection> records = table_->GetRecords();
  // A column whose stamp child is missing, or a table with no records, draws nothing for that
  // column.
  if (!stamp || !records || records->Count() == 0) return;
  const TVariant ownText = stamp->GetProperty("text_utf8");
  const TVariant ownColor = stamp->GetProperty("fillcolor");
  // This is -1 when no entry is new, which matches no row.
  const int highlighted = table_->GetNewRecordIndex();
  const int left = x + RoundCoord(stamp->GetAnchorLeft());
  const int top = y + RoundCoord(stamp->GetAnchorTop());
  // Row i is drawn at top + rowHeight_ * i. With a row height of 30, the third record (i = 2)
  // lands 60 below the stamp's anchor.
  for (int i = 0; i < records->Count(); ++i) {
    Ref<IRecord> record = records->Get(i);
    const std::string text =
        record ? record->GetParams()->GetValue(column.name).ToString() : std::string();
    // An empty field skips the draw but keeps its row, so the columns stay aligned record by
    // record.
    if (text.empty()) continue;
    stamp->SetProperty("fillcolor", int64_t(i == highlighted ? selectedColor_ : color_));
    // The stamp expands %macros%; a player's "50%" is shown as typed.
    stamp->SetProperty("text_utf8", EscapeMacros(text));
    stamp->Draw(surface, left, top + rowHeight_ * i);
  }
  // The stamp's own colour and text are put back once every row is drawn.
  stamp->SetProperty("fillcolor", ownColor);
  stamp->SetProperty("text_utf8", EscapeMacros(ownText.ToString()));
}

}  // namespace lumessa
