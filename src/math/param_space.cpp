#include "math/param_space.h"

#include <algorithm>
#include <functional>

#include "core/log.h"
#include "core/text.h"

namespace lumessa {

namespace {
// A collection cannot hold more declarations than this; loading and lookups stay cheap.
constexpr int kMaxParamDefs = 4096;
// Returned for any column outside the matrix, so callers can iterate without a range check.
const std::vector<TParamCell*> kNoColumn;

// Whether p points into [begin, end); cells of other spaces compare safely with std::less.
bool Within(const TParamCell* p, const TParamCell* begin, const TParamCell* end) {
  // std::less gives a total order even between pointers into unrelated arrays, where the built-in
  // < is unspecified.
  std::less<const TParamCell*> less;
  return !less(p, begin) && less(p, end);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TCellMatrix

const std::vector<TParamCell*>& TCellMatrix::Column(int col) const {
  // Column -1 or any column past the last yields the shared empty column.
  return col >= 0 && col < ColumnCount() ? columns_[size_t(col)] : kNoColumn;
}

bool TCellMatrix::IsPresent(int col, int row) const {
  TParamCell* c = At(col, row);
  if (!c) return false;
  return !Within(c, owned_.get() + standInBegin_, owned_.get() + ownedCount_);
}

const TCellMatrix& TCellMatrix::Empty() {
  // The one shared empty matrix that every unbound function points at.
  static const TCellMatrix empty;
  return empty;
}

// Releases the owned block, so every pointer taken from this matrix becomes invalid.
void TCellMatrix::Clear() {
  columns_.clear();
  owned_.reset();
  standInBegin_ = ownedCount_ = 0;
}

// ---------------------------------------------------------------------------------------------
// TParamDef

void TParamDef::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("paramdef");
}

const TPropertyTable& TParamDef::Properties() const {
  using P = TPropertyDef<TParamDef>;
  static const TPropertyTable table(
      TPersistObject::Properties(),
      {
          P::Int<&TParamDef::row_>("row", -1),
          P::Int<&TParamDef::col_>("col", 0),
          P::Bool<&TParamDef::static_>("static", false),
          // Only a static cell has a value of its own; the others take the bound cell's.
          P::Custom(
              "value",
              [](TParamDef& d, TKeyReader& keys) {
                // A non-static definition always loads 0, whatever its element says.
                d.value_ = d.static_ ? float(keys.Float("value", 0)) : 0.0f;
              },
              [](TParamDef& d, const Ref<IHierStorage>& storage) {
                // Only a nonzero static value is written, since loading defaults to 0.
                WriteFloat(storage, "value", d.static_ && d.value_ != 0, d.value_);
              },
              nullptr, nullptr),
          // The binding, with "outrow" and "outcol": a name, else a position, else (neither
          // position given) the source cell of the definition's own name.
          P::Custom(
              "outname",
              [](TParamDef& d, TKeyReader& keys) {
                d.outName_ = keys.String("outname");
                // A static definition, or one bound by name, has no out position; both fields
                // become 0.
                if (d.static_ || !d.outName_.empty()) {
                  d.outRow_ = d.outCol_ = 0;
                  return;
                }
                d.outRow_ = keys.Int("outrow", -1);
                d.outCol_ = keys.Int("outcol", -1);
                // With neither outrow nor outcol given the definition binds to its own name. With
                // one given, the other defaults to 0: outcol = 2 alone means position (2, 0).
                if (d.outRow_ == -1 && d.outCol_ == -1) d.outName_ = d.GetName();
                if (d.outRow_ == -1) d.outRow_ = 0;
                if (d.outCol_ == -1) d.outCol_ = 0;
              },
              [](TParamDef& d, const Ref<IHierStorage>& storage) {
                // A binding by its own name is what loading assumes when nothing is written.
                const bool ownName = !d.static_ && d.outName_ == d.GetName();
                // The binding by its own name is left out; for a static definition a nonempty
                // outname is still written.
                WriteString(storage, "outname", !d.outName_.empty() && !ownName, d.outName_);
                // Only a position binding writes both coordinates, even when they are 0.
                if (!d.static_ && d.outName_.empty()) {
                  WriteInt(storage, "outrow", true, d.outRow_);
                  WriteInt(storage, "outcol", true, d.outCol_);
                }
              },
              nullptr, nullptr),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// TParamDefCollection

void TParamDefCollection::Initialize() {
  TPersistCollection::Initialize();
  SetNodeName("paramdefs");
  SetItemNodeName("paramdef");
}

void TParamDefCollection::Delete(const TVariant& key) {
  TKeyRef k = ResolveKey(key);
  int index = -1;
  // An out-of-range index or an unknown name deletes nothing.
  if (k.index) {
    index = *k.index >= 0 && *k.index < int64_t(defs_.size()) ? int(*k.index) : -1;
  } else if (k.name) {
    for (size_t i = 0; i < defs_.size() && index < 0; ++i)
      if (EqualsIgnoreCase(defs_[i]->GetName(), *k.name)) index = int(i);
  }
  if (index < 0) return;
  // The item list and defs_ are kept in the same order, so one index removes from both.
  items_.DeleteAt(index);
  defs_.erase(defs_.begin() + index);
  DropLayout();
}

void TParamDefCollection::Clear() {
  // Dropping the layout makes the next column query rebuild it from the now empty list.
  TPersistCollection::Clear();
  defs_.clear();
  DropLayout();
}

Ref<IParamDef> TParamDefCollection::GetByKey(const TVariant& key) const {
  TKeyRef k = ResolveKey(key);
  if (k.index)
    return *k.index >= 0 && *k.index < int64_t(defs_.size()) ? defs_[size_t(*k.index)]
                                                             : Ref<IParamDef>();
  // A key that is neither an index nor a name finds nothing.
  if (k.name) return FindByName(*k.name);
  return {};
}

Ref<IParamDef> TParamDefCollection::GetByIndex(int index) const {
  return index >= 0 && index < int(defs_.size()) ? defs_[size_t(index)] : Ref<IParamDef>();
}

Ref<IParamDef> TParamDefCollection::FindByName(std::string_view name) const {
  // Names are not unique keys here: unnamed cells are common, so the list is searched by the
  // definitions' own names and the first match wins.
  for (const auto& d : defs_)
    if (EqualsIgnoreCase(d->GetName(), name)) return d;
  return {};
}

bool TParamDefCollection::Add(const Ref<IParamDef>& def) {
  if (!def) return false;
  const int col = def->GetCol();
  int row = def->GetRow();
  // Row -1 is allowed here: it asks for the next free row of the column.
  if (col < 0 || col >= kMaxParamColumns || row < -1 || row >= kMaxParamRows ||
      int(defs_.size()) >= kMaxParamDefs) {
    if (LogEnabled())
      Log("paramdef \"%s\" skipped: position (%d, %d) out of bounds", def->GetName().c_str(), col,
          row);
    return false;
  }
  // A second definition at an occupied position is rejected without a log, so the first one stays.
  if (row >= 0 && FindAt(col, row)) return false;
  if (row == -1) {
    // Appends after the column's highest row: a column holding rows 0 and 2 has length 3, so the
    // new row is 3.
    row = GetColumnLength(col);
    if (row >= kMaxParamRows) return false;
    // The chosen row is written back into the definition, so it is saved with an explicit row.
    def->SetRow(row);
  }
  // The item list carries automatic keys: declarations are found by position or by their own
  // names, which may repeat or be empty.
  items_.Add(Ref<IInterface>(def.get()), true);
  // Each successful Add drops the cached layout.
  defs_.push_back(def);
  DropLayout();
  return true;
}

Ref<IParamDef> TParamDefCollection::FindAt(int col, int row) const {
  for (const auto& d : defs_)
    if (d->GetCol() == col && d->GetRow() == row) return d;
  return {};
}

const TParamDefCollection::TLayout& TParamDefCollection::Layout() const {
  // The layout is rebuilt lazily, on the first query after any change.
  if (layoutValid_) return layout_;
  layout_.lengths.clear();
  layout_.matrix.clear();
  int columns = 0;
  // The column count is the highest column plus one; a column with no definitions has length 0.
  for (const auto& d : defs_) columns = std::max(columns, d->GetCol() + 1);
  layout_.lengths.assign(size_t(columns), 0);
  for (const auto& d : defs_)
    if (d->GetCol() >= 0 && d->GetRow() >= 0)
      layout_.lengths[size_t(d->GetCol())] =
          std::max(layout_.lengths[size_t(d->GetCol())], d->GetRow() + 1);
  // Gaps between declared rows stay null in the matrix. Example: definitions at (0, 0), (0, 2) and
  // (2, 0) give lengths {3, 0, 1}.
  layout_.matrix.resize(size_t(columns));
  for (int c = 0; c < columns; ++c)
    layout_.matrix[size_t(c)].assign(size_t(layout_.lengths[size_t(c)]), nullptr);
  for (const auto& d : defs_)
    if (d->GetCol() >= 0 && d->GetRow() >= 0)
      layout_.matrix[size_t(d->GetCol())][size_t(d->GetRow())] = d.get();
  layoutValid_ = true;
  return layout_;
}

int TParamDefCollection::GetColumnCount() const {
  return int(Layout().lengths.size());
}

int TParamDefCollection::GetColumnLength(int col) const {
  const TLayout& l = Layout();
  return col >= 0 && col < int(l.lengths.size()) ? l.lengths[size_t(col)] : 0;
}

void TParamDefCollection::LoadItems(const Ref<IHierStorage>& storage) {
  // The layout is dropped around the whole load, so no partly loaded layout outlives it.
  DropLayout();
  TPersistCollection::LoadItems(storage);
  DropLayout();
}

void TParamDefCollection::LoadItem(const Ref<IHierStorage>& node) {
  // The position is read before a definition is created, so a repeat can be merged into the
  // existing one.
  const int row = ReadInt(node, "row", -1);
  const int col = ReadInt(node, "col", 0);
  // A later element at the same position overrides the earlier one's attributes.
  if (Ref<IParamDef> existing = row >= 0 ? FindAt(col, row) : Ref<IParamDef>()) {
    // Reloading the existing definition from the later element overwrites its attributes in place;
    // row -1 never matches and always adds.
    if (Ref<IStorable> s = Query<IStorable>(existing)) s->Load(node);
    DropLayout();
    return;
  }
  Ref<TParamDef> def = NewObject<TParamDef>();
  def->Load(node);
  // A definition that Add rejects, out of bounds or with no free row, is dropped.
  Add(def);
}

bool TParamDefCollection::SaveItem(const Ref<IInterface>& item, const Ref<IHierStorage>& node) {
  // Items that cannot be stored are not saved.
  Ref<IStorable> s = Query<IStorable>(item);
  if (!s) return false;
  s->Save(node);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TParamSpace

void TParamSpace::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("paramspace");
  defs_ = NewObject<TParamDefCollection>();
}

TParamSpace::~TParamSpace() = default;

void TParamSpace::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // Clearing first makes a load replace the declarations rather than add to them.
  defs_->Clear();
  LoadObjectFromChild(Ref<IInterface>(defs_.get()), storage, "paramdefs", 0);
}

void TParamSpace::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(Ref<IInterface>(defs_.get()), storage, "paramdefs");
}

void TParamSpace::AddParamDef(std::string_view name, int col, float value, std::string_view outName,
                              bool isStatic, int row) {
  Ref<TParamDef> def = NewObject<TParamDef>();
  def->SetName(name);
  def->SetCol(col);
  def->SetRow(row);
  def->SetValue(value);
  def->SetOutName(outName);
  def->SetStatic(isStatic);
  // Goes through Add, so a definition at an occupied or out-of-range position is dropped without
  // notice; row -1 appends.
  defs_->Add(def);
}

void TParamSpace::BindInto(TCellMatrix& out, IParamSpace* source) const {
  // Any previous cells are released before the new ones are laid out.
  out.Clear();
  const int columns = defs_->GetColumnCount();
  out.columns_.resize(size_t(columns));
  for (int c = 0; c < columns; ++c)
    out.columns_[size_t(c)].assign(size_t(defs_->GetColumnLength(c)), nullptr);

  // Bound cells first; static cells get their storage once the block size is known. A later
  // declaration at the same position wins, whichever kind it is.
  struct TStatic {
    TParamCell** slot;
    float value;
  };
  std::vector<TStatic> statics;
  for (const auto& d : defs_->Defs()) {
    const int c = d->GetCol(), r = d->GetRow();
    // A definition outside the layout gets no cell.
    if (c < 0 || c >= columns || r < 0 || r >= out.ColumnLength(c)) continue;
    TParamCell** slot = &out.columns_[size_t(c)][size_t(r)];
    if (d->IsStatic()) {
      statics.push_back({slot, d->GetValue()});
      *slot = nullptr;
    } else if (source) {
      const std::string outName = d->GetOutName();
      *slot = outName.empty() ? source->GetCell(d->GetOutCol(), d->GetOutRow())
                              : source->GetCellByName(outName);
    } else {
      *slot = nullptr;
    }
  }

  // One block: the static cells, then a stand-in for every position still without a cell.
  size_t empty = 0;
  // Counts every position without a cell, statics included, which is exactly the size of the
  // block.
  for (const auto& column : out.columns_)
    for (TParamCell* p : column) empty += p ? 0 : 1;
  out.ownedCount_ = empty;
  out.owned_ = empty ? std::make_unique<TParamCell[]>(empty) : nullptr;
  size_t next = 0;
  // The first static at a position takes the next block cell. A later static at the same position
  // finds its slot inside the cells already handed out, and only overwrites the value.
  for (const TStatic& st : statics) {
    if (!*st.slot) {
      *st.slot = &out.owned_[next++];
    } else if (!Within(*st.slot, out.owned_.get(), out.owned_.get() + next)) {
      // A slot holding a source cell means a later bound declaration replaced the static one.
      continue;  // a later bound declaration took this position
    }
    (*st.slot)->value = st.value;
  }
  out.standInBegin_ = next;
  for (auto& column : out.columns_)
    for (TParamCell*& p : column)
      if (!p) p = &out.owned_[next++];
}

void TParamSpace::Bind(const Ref<IParamSpace>& source) {
  // Unbinding first releases the old cells.
  Unbind();
  // The counted reference keeps the source, and the cells bound into it, alive while this space is
  // bound.
  source_ = source;
  BindInto(cells_, source_.get());
  bound_ = true;
}

void TParamSpace::Unbind() {
  cells_.Clear();
  source_.reset();
  bound_ = false;
}

void TParamSpace::BuildPrivateCells(TCellMatrix& out) const {
  BindInto(out, source_.get());
  for (const auto& d : defs_->Defs()) {
    if (!d->IsStatic()) continue;
    TParamCell* mine = cells_.At(d->GetCol(), d->GetRow());
    TParamCell* theirs = out.At(d->GetCol(), d->GetRow());
    if (mine && theirs && theirs != mine) {
      theirs->value = mine->value;
      theirs->object = mine->object;
    }
  }
}

TParamCell* TParamSpace::NamedCell(std::string_view name) const {
  Ref<IParamDef> d = defs_->FindByName(name);
  return d ? cells_.At(d->GetCol(), d->GetRow()) : nullptr;
}

float TParamSpace::GetValueByName(std::string_view name) const {
  // An unknown name reads 0.
  TParamCell* c = NamedCell(name);
  return c ? c->value : 0.0f;
}

void TParamSpace::SetValueByName(std::string_view name, float value) {
  // An unknown name is ignored.
  if (TParamCell* c = NamedCell(name)) c->value = value;
}

TParamCell* TParamSpace::GetCell(int col, int row) const {
  return cells_.IsPresent(col, row) ? cells_.At(col, row) : nullptr;
}

TParamCell* TParamSpace::GetCellByName(std::string_view name) const {
  // Unlike NamedCell, a definition without a present cell gives null.
  Ref<IParamDef> d = defs_->FindByName(name);
  return d ? GetCell(d->GetCol(), d->GetRow()) : nullptr;
}

Ref<IInterface> TParamSpace::GetObjectByName(std::string_view name) const {
  // An unknown name yields no object.
  TParamCell* c = NamedCell(name);
  return c ? c->object : Ref<IInterface>();
}

void TParamSpace::SetObjectByName(std::string_view name, const Ref<IInterface>& object) {
  // An unknown name is ignored.
  if (TParamCell* c = NamedCell(name)) c->object = object;
}

}  // namespace lumessa
