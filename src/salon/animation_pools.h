// Animation pools: the short-lived animations of a level (client poses, service animations, wish
// icons) built once from widget factories, handed out by a filter text and taken back when they
// are no longer shown.
//
//   TAnimationPool            "animation_pool": its parameters are the filter keys that make up
//                             a factory name (a key whose value is "no" is optional), then the
//                             widget factories of the element
//   TAnimationPoolCollection  "animation_pools", items "animation_pool", by name
//
// A filter is "\key=value\key=value..."; its "type" names the pool. The factory name is the
// filter's values for the pool's keys, in the pool's order, joined by "_" (a key the filter does
// not give adds nothing). When no factory has that name, later attempts leave out the values of
// optional keys, one more each time, from the first optional key on: a pool (client_type=no,
// pose) asked for "\type=Pose\client_type=lady\pose=sit" tries "lady_sit", then "sit".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "persistence/param_collection.h"
#include "salon/def_collection.h"
#include "widgets/widget.h"
#include "widgets/widget_factory.h"

namespace lumessa {

class TAnimationPool : public TParamsPropertyObject {
 public:
  void Initialize() override;

  // The factory the filter chooses; none when every attempt fails.
  Ref<IWidgetFactory> ChooseFactory(std::string_view filter) const;
  // A free widget of the chosen factory's name, else a new one named after the factory (built
  // with the filter's pairs as its parameters); none when there is no factory or it fails. A
  // reused widget is restarted, so that it plays from its start like a new one.
  Ref<IWidget> Take(std::string_view filter);
  // Pauses the widget and keeps it for the next Take of its name (a widget named after none of
  // the pool's factories is not kept). The caller has taken it out of the tree it was shown in.
  // Every returned widget is kept (not only the first of a name), so a name is built no more often
  // than it is shown at the same time.
  void Return(const Ref<IWidget>& widget);

  const Ref<TWidgetFactoryCollection>& GetFactories() const { return factories_; }
  int FreeCount() const { return int(free_.size()); }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TWidgetFactoryCollection> factories_;
  std::vector<Ref<IWidget>> free_;
};

class IAnimationPoolCollection : public virtual ICollection {
 public:
  // The widget the filter asks for, from the pool its "type" names; none when there is no such
  // pool or no factory fits.
  virtual Ref<IWidget> Take(std::string_view filter) = 0;
  // Back into the pool the filter's "type" names; nothing happens without that pool.
  virtual void Return(const Ref<IWidget>& widget, std::string_view filter) = 0;
};

class TAnimationPoolCollection : public TDefCollection, public virtual IAnimationPoolCollection {
 public:
  void Initialize() override;
  Ref<TAnimationPool> GetPool(const TVariant& key) const { return GetAs<TAnimationPool>(key); }
  Ref<IWidget> Take(std::string_view filter) override;
  void Return(const Ref<IWidget>& widget, std::string_view filter) override;
};

}  // namespace lumessa
