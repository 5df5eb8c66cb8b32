// The item store: which stations, workers and tools a salon offers, which ones the player owns,
// and what the shop sells. A three-level tree, each level keyed by name (ignoring case):
//
//   TGroupsStorage        the store (loaded from whatever element its owner names); groups
//   TGroupCollection      "group" with "name": item types ("station_types", "workers", "tools")
//   TItemTypeCollection   "item_type" with "name" (the station, worker or tool type): items
//   TItemCollection       "item" with "name" (a suffix telling apart items of one type): the
//                         item's parameters as "param" children
#pragma once

#include <string>
#include <string_view>

#include "core/params.h"
#include "persistence/param_collection.h"
#include "persistence/persist_object.h"

namespace lumessa {

class IItemCollection : public virtual IParamCollection, public virtual INamedObject {};

// A store item: a named parameter collection.
class TItemCollection : public TParamCollection, public virtual IItemCollection {
 public:
  void Initialize() override;
  std::string GetName() const override { return name_; }
  void SetName(std::string_view name) override { name_ = name; }

 protected:
  // "name", then the parameters.
  void LoadItems(const Ref<IHierStorage>& storage) override;
  void SaveItems(const Ref<IHierStorage>& storage) override;

 private:
  std::string name_;
};

// A named level of the store whose items are created as one class and keyed by their names.
class TStoreLevel : public TStaticCreationPersistItemCollection, public virtual INamedObject {
 public:
  std::string GetName() const override { return name_; }
  void SetName(std::string_view name) override { name_ = name; }

 protected:
  void LoadItems(const Ref<IHierStorage>& storage) override;
  void SaveItems(const Ref<IHierStorage>& storage) override;
  // A second item of a name already present is skipped (the first one is kept).
  void AddItem(const Ref<IInterface>& item) override;
  // The named item, created and appended when absent.
  template <class T>
  Ref<T> GetOrCreate(std::string_view name);

 private:
  std::string name_;
};

// The items of one type. Node "item_type", items "item".
class TItemTypeCollection : public TStoreLevel {
 public:
  void Initialize() override;
  Ref<IItemCollection> GetItem(const TVariant& key) const { return GetAs<IItemCollection>(key); }
  Ref<IItemCollection> GetOrCreateItem(std::string_view name);
};

// The item types of one group. Node "group", items "item_type".
class TGroupCollection : public TStoreLevel {
 public:
  void Initialize() override;
  Ref<TItemTypeCollection> GetItemType(const TVariant& key) const {
    return GetAs<TItemTypeCollection>(key);
  }
  Ref<TItemTypeCollection> GetOrCreateItemType(std::string_view name);
};

class IGroupsStorage : public virtual ICollection {
 public:
  // By name (text) or index (integer); none when absent.
  virtual Ref<TGroupCollection> GetGroup(const TVariant& key) const = 0;
  // The item's parameters; none when the group, the type or the item is absent.
  virtual Ref<IItemCollection> GetItem(std::string_view group, std::string_view itemType,
                                       std::string_view item) const = 0;
  // Copies every parameter of `item` by name into the store's item of the same name, creating
  // the group, the type and the item on the way. Returns the store's item (none for no item).
  virtual Ref<IItemCollection> MergeItem(std::string_view group, std::string_view itemType,
                                         const Ref<IItemCollection>& item) = 0;
};

// The store. Node "groups" unless its owner names the element; items "group".
class TGroupsStorage : public TStoreLevel, public virtual IGroupsStorage {
 public:
  void Initialize() override;
  Ref<TGroupCollection> GetGroup(const TVariant& key) const override {
    return GetAs<TGroupCollection>(key);
  }
  Ref<IItemCollection> GetItem(std::string_view group, std::string_view itemType,
                               std::string_view item) const override;
  Ref<IItemCollection> MergeItem(std::string_view group, std::string_view itemType,
                                 const Ref<IItemCollection>& item) override;

 protected:
  // The store's element has no name of its own.
  void LoadItems(const Ref<IHierStorage>& storage) override;
  void SaveItems(const Ref<IHierStorage>& storage) override;
};

}  // namespace lumessa
