#include "salon/animation_pools.h"

#include <algorithm>
#include <utility>

#include "core/log.h"
#include "core/text.h"

namespace lumessa {

namespace {

// The filter's value for a key (names ignore ASCII case); empty when it gives none.
std::string FilterValue(const std::vector<std::pair<std::string, std::string>>& pairs,
                        std::string_view key) {
  for (const auto& [name, value] : pairs)
    if (EqualsIgnoreCase(name, key)) return value;
  return {};
}

}  // namespace

void TAnimationPool::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("animation_pool");
  factories_ = NewObject<TWidgetFactoryCollection>();
}

void TAnimationPool::LoadProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::LoadProperties(storage);
  factories_->Clear();
  factories_->Load(storage);
}

void TAnimationPool::SaveProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::SaveProperties(storage);
  factories_->SaveContents(storage);
}

Ref<IWidgetFactory> TAnimationPool::ChooseFactory(std::string_view filter) const {
  const std::vector<std::pair<std::string, std::string>> pairs = ParseParamPairs(filter);
  const Ref<IParamCollection>& keys = GetParams();
  const int count = keys->Count();
  for (int attempt = 0; attempt < count; ++attempt) {
    // This attempt leaves out the values of the first `attempt` optional keys.
    int leftOut = 0;
    std::vector<std::string_view> parts;
    std::vector<std::string> values(count);
    for (int i = 0; i < count; ++i) {
      Ref<IParam> key = keys->Get(TVariant(int64_t(i)));
      if (!key) continue;
      if (leftOut < attempt && key->GetValue().ToString() == "no") {
        ++leftOut;
        continue;
      }
      values[i] = FilterValue(pairs, key->GetName());
    }
    if (leftOut < attempt) break;  // no optional value left to leave out
    std::string name;
    for (const std::string& value : values) {
      if (value.empty()) continue;
      if (!name.empty()) name += '_';
      name += value;
    }
    if (Ref<IWidgetFactory> factory = factories_->Get(TVariant(name))) return factory;
  }
  return {};
}

Ref<IWidget> TAnimationPool::Take(std::string_view filter) {
  Ref<IWidgetFactory> factory = ChooseFactory(filter);
  if (!factory) {
    Log("animation pool \"%s\": no factory fits \"%.*s\"", GetName().c_str(), int(filter.size()),
        filter.data());
    return {};
  }
  const std::string name = factory->GetName();
  // The most recently returned first: it is the likeliest to be warm in the caches.
  for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
    if (!EqualsIgnoreCase((*it)->GetName(), name)) continue;
    Ref<IWidget> widget = std::move(*it);
    free_.erase(std::next(it).base());
    widget->Restart();
    return widget;
  }
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  for (const auto& [key, value] : ParseParamPairs(filter)) params->SetValue(key, TVariant(value));
  Ref<IWidget> widget = factory->CreateWidget(params);
  if (!widget) {
    Log("animation pool \"%s\": the factory \"%s\" builds nothing", GetName().c_str(),
        name.c_str());
    return {};
  }
  widget->SetName(name);
  return widget;
}

void TAnimationPool::Return(const Ref<IWidget>& widget) {
  // Only what the pool could hand out again is kept: anything else would only grow the list.
  if (!widget || !factories_->Get(TVariant(widget->GetName())) ||
      std::find(free_.begin(), free_.end(), widget) != free_.end())
    return;
  widget->Pause();
  free_.push_back(widget);
}

void TAnimationPoolCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("animation_pools");
  SetItemNodeName("animation_pool");
  SetItemClass(TObjectClass::Of<TAnimationPool>());
}

namespace {

// The pool the filter's "type" names; none (and a log line) when there is no such pool.
Ref<TAnimationPool> PoolOf(const TAnimationPoolCollection& pools, std::string_view filter) {
  std::string type;
  FindParamValue(filter, "type", '\\', '=', type);
  Ref<TAnimationPool> pool = pools.GetPool(TVariant(type));
  if (!pool)
    Log("animation pools: no pool \"%s\" (filter \"%.*s\")", type.c_str(), int(filter.size()),
        filter.data());
  return pool;
}

}  // namespace

Ref<IWidget> TAnimationPoolCollection::Take(std::string_view filter) {
  Ref<TAnimationPool> pool = PoolOf(*this, filter);
  return pool ? pool->Take(filter) : Ref<IWidget>();
}

void TAnimationPoolCollection::Return(const Ref<IWidget>& widget, std::string_view filter) {
  if (Ref<TAnimationPool> pool = PoolOf(*this, filter)) pool->Return(widget);
}

}  // namespace lumessa
