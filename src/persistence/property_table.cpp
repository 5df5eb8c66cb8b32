#include "persistence/property_table.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/text.h"

namespace lumessa {

TPropertyTable::TPropertyTable(std::initializer_list<TPropertyRow> rows) : rows_(rows) {
  BuildIndex();
}

TPropertyTable::TPropertyTable(const TPropertyTable& base, std::initializer_list<TPropertyRow> rows)
    : base_(&base), rows_(rows) {
  BuildIndex();
}

TPropertyTable::TPropertyTable(const TPropertyTable& base, TStopAtError,
                               std::initializer_list<TPropertyRow> rows)
    : base_(&base), stopAtError_(true), rows_(rows) {
  BuildIndex();
}

// The rows that answer GetProperty/SetProperty, sorted by key for a binary search: a class's
// own row hides a base row of the same key, and only rows that are properties by name count.
void TPropertyTable::BuildIndex() {
  if (base_) index_ = base_->index_;
  for (const TPropertyRow& row : rows_) {
    if (!row.get && !row.set) continue;
    auto at =
        std::lower_bound(index_.begin(), index_.end(), row.key,
                         [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (at != index_.end() && at->first == row.key)
      at->second = &row;
    else
      index_.insert(at, {row.key, &row});
  }
}

void TPropertyTable::Load(TPersistObject& object, TKeyReader& keys) const {
  if (base_) base_->Load(object, keys);
  // A stopping table reads with a reader of its own, so that a bad value among the base's keys
  // does not stop it, nor one of its own the keys of a derived table.
  auto loadRows = [&](TKeyReader& reader) {
    for (const TPropertyRow& row : rows_)
      if (row.load) row.load(row, object, reader);
  };
  if (!stopAtError_) {
    loadRows(keys);
    return;
  }
  TKeyReader ownKeys = keys.Fresh(true);
  loadRows(ownKeys);
}

void TPropertyTable::Save(TPersistObject& object, const Ref<IHierStorage>& storage) const {
  if (base_) base_->Save(object, storage);
  for (const TPropertyRow& row : rows_)
    if (row.save) row.save(row, object, storage);
}

const TPropertyRow* TPropertyTable::Find(std::string_view key) const {
  auto at = std::lower_bound(index_.begin(), index_.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  return at != index_.end() && at->first == key ? at->second : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Conversions

int ClampToInt(int64_t value) {
  return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int VariantToInt(const TVariant& value, int current) {
  return value.ConvertsToNumber() ? ClampToInt(value.ToInt(current)) : current;
}

int64_t VariantToInt64(const TVariant& value, int64_t current) {
  return value.ConvertsToNumber() ? value.ToInt(current) : current;
}

double VariantToReal(const TVariant& value, double current) {
  return value.ConvertsToNumber() ? value.ToFloat(current) : current;
}

bool VariantToBool(const TVariant& value, bool current) {
  return value.ToBool(current);
}

uint32_t ColorFromVariant(const TVariant& value) {
  if (value.IsString()) {
    std::optional<int64_t> v = ParseInt(Trim(value.AsStringRef()));
    return v ? uint32_t(*v) : 0;
  }
  return uint32_t(value.ToInt(0));
}

}  // namespace lumessa
