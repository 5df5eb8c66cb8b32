// The ordered list of counted references behind IClientCollection and IStationCollection.
#pragma once

#include <algorithm>
#include <vector>

#include "core/object.h"

namespace lumessa {

// IList is the list's interface over items of interface I (Count, Get, Add, Insert, Remove,
// IndexOf, Clear as salon_api.h declares them).
template <class I, class IList>
class TRefList : public TAbstractObject, public virtual IList {
 public:
  int Count() const override { return int(items_.size()); }
  Ref<I> Get(int index) const override {
    return index >= 0 && index < Count() ? items_[size_t(index)] : Ref<I>();
  }
  void Add(const Ref<I>& item) override {
    if (item) items_.push_back(item);
  }
  void Insert(int index, const Ref<I>& item) override {
    if (item) items_.insert(items_.begin() + std::clamp(index, 0, Count()), item);
  }
  bool Remove(const I* item) override {
    const int index = IndexOf(item);
    if (index < 0) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  int IndexOf(const I* item) const override {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) return int(i);
    return -1;
  }
  void Clear() override { items_.clear(); }

 private:
  std::vector<Ref<I>> items_;
};

}  // namespace lumessa
