// "HighScoresGridControl": shows a record table as rows, one column per record field. Each
// column names the field and a child text widget used as a stamp: for every record the stamp
// gets the field's text and is drawn one row lower, in "selectedcolor" for the table's newest
// entry and in "color" for the others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/records.h"
#include "widgets/control.h"

namespace lumessa {

class THighScoresGridControl : public TControlWidget {
 public:
  struct TColumn {
    std::string name;        // the record field
    std::string widgetName;  // the child drawn as the column's stamp
  };

  // "rowheight" (default a tenth of the height), "font_height" (default the row height),
  // "color" and "selectedcolor", and the property "recordtable" (an IRecordTable; setting it
  // redraws the grid).
  const TPropertyTable& Properties() const override;

  // The children, then the rows of every column.
  void Draw(ISurface* surface, int x, int y) override;
  void ClearReferences() override;

  const Ref<IRecordTable>& GetRecordTable() const { return table_; }
  void SetRecordTable(const Ref<IRecordTable>& table);
  const std::vector<TColumn>& GetColumns() const { return columns_; }
  int GetRowHeight() const { return rowHeight_; }

 protected:
  // The child "columns".
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  void DrawColumn(ISurface* surface, int x, int y, const TColumn& column);

  std::vector<TColumn> columns_;
  int rowHeight_ = 0;
  int fontHeight_ = 0;  // kept for the data; the stamps' fonts decide the drawing
  uint32_t color_ = 0;
  uint32_t selectedColor_ = 0;
  Ref<IRecordTable> table_;
};

}  // namespace lumessa
