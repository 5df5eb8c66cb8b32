/*
 * Loads, saves and fills the three-level item store. Every level reads and writes its "name"
 * before its children, and adding a child whose name is already present keeps the first and logs
 * the second. MergeItem walks the group, the type and the item through GetOrCreate, creating what
 * is missing, then copies the parameters over by name, so the store gains entries without losing
 * others. The whole store has no name element of its own.
 */
#include "salon/groups_storage.h"

#include "core/log.h"
#include "persistence/xml_storage.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TItemCollection

void TItemCollection::Initialize() {
  TParamCollection::Initialize();
  // Set after the base Initialize so it replaces the base's node name.
  SetNodeName("item");
}

void TItemCollection::LoadItems(const Ref<IHierStorage>& storage) {
  // The name comes before the parameters, matching the order SaveItems writes.
  name_ = ReadString(storage, "name");
  TParamCollection::LoadItems(storage);
}

void TItemCollection::SaveItems(const Ref<IHierStorage>& storage) {
  // An empty name writes no "name".
  WriteString(storage, "name", !name_.empty(), name_);
  TParamCollection::SaveItems(storage);
}

// ---------------------------------------------------------------------------------------------
// TStoreLevel

void TStoreLevel::LoadItems(const Ref<IHierStorage>& storage) {
  name_ = ReadString(storage, "name");
  TStaticCreationPersistItemCollection::LoadItems(storage);
}

void TStoreLevel::SaveItems(const Ref<IHierStorage>& storage) {
  WriteString(storage, "name", !name_.empty(), name_);
  TStaticCreationPersistItemCollection::SaveItems(storage);
}

void TStoreLevel::AddItem(const Ref<IInterface>& item) {
  Ref<INamedObject> named = Query<INamedObject>(item);
  // An item without INamedObject is dropped without a log line.
  if (!named) return;
  const std::string name = named->GetName();
  // A false result from Add means the name is taken; the log names this level's node and name, the
  // item node and the skipped name.
  if (!items_.Add(item, false, -1, name))
    Log("%s \"%s\": a second %s \"%s\" is skipped", GetNodeName().c_str(), name_.c_str(),
        ItemNodeName().c_str(), name.c_str());
}

template <class T>
Ref<T> TStoreLevel::GetOrCreate(std::string_view name) {
  // Looked up first, so repeated calls with one name return the same object.
  if (Ref<T> existing = GetAs<T>(TVariant(name))) return existing;
  Ref<T> created = NewObject<T>();
  created->SetName(name);
  // Added straight to items_, so a created item goes past AddItem and its log.
  items_.Add(Ref<IInterface>(created), false, -1, name);
  return created;
}

// ---------------------------------------------------------------------------------------------
// TItemTypeCollection, TGroupCollection

void TItemTypeCollection::Initialize() {
  TStoreLevel::Initialize();
  SetNodeName("item_type");
  SetItemNodeName("item");
  // Loading creates each "item" as a TItemCollection.
  SetItemClass(TObjectClass::Of<TItemCollection>());
}

Ref<IItemCollection> TItemTypeCollection::GetOrCreateItem(std::string_view name) {
  return GetOrCreate<TItemCollection>(name);
}

void TGroupCollection::Initialize() {
  TStoreLevel::Initialize();
  SetNodeName("group");
  SetItemNodeName("item_type");
  SetItemClass(TObjectClass::Of<TItemTypeCollection>());
}

Ref<TItemTypeCollection> TGroupCollection::GetOrCreateItemType(std::string_view name) {
  return GetOrCreate<TItemTypeCollection>(name);
}

// ---------------------------------------------------------------------------------------------
// TGroupsStorage

void TGroupsStorage::Initialize() {
  TStoreLevel::Initialize();
  SetNodeName("groups");
  SetItemNodeName("group");
  SetItemClass(TObjectClass::Of<TGroupCollection>());
}

void TGroupsStorage::LoadItems(const Ref<IHierStorage>& storage) {
  // Calls past TStoreLevel, so the store reads and writes no "name".
  TStaticCreationPersistItemCollection::LoadItems(storage);
}

void TGroupsStorage::SaveItems(const Ref<IHierStorage>& storage) {
  TStaticCreationPersistItemCollection::SaveItems(storage);
}

Ref<IItemCollection> TGroupsStorage::GetItem(std::string_view group, std::string_view itemType,
                                             std::string_view item) const {
  // Each step tolerates a missing level, so any missing part gives none.
  Ref<TGroupCollection> g = GetGroup(TVariant(group));
  Ref<TItemTypeCollection> type = g ? g->GetItemType(TVariant(itemType)) : nullptr;
  return type ? type->GetItem(TVariant(item)) : nullptr;
}

Ref<IItemCollection> TGroupsStorage::MergeItem(std::string_view group, std::string_view itemType,
                                               const Ref<IItemCollection>& item) {
  if (!item) return nullptr;
  Ref<IItemCollection> target =
      GetOrCreate<TGroupCollection>(group)->GetOrCreateItemType(itemType)->GetOrCreateItem(
          item->GetName());
  // Parameters of `item` overwrite same-named ones in the target; target parameters `item` lacks
  // are left as they are.
  const int count = item->Count();
  for (int i = 0; i < count; ++i)
    if (Ref<IParam> param = item->Get(TVariant(i)))
      target->SetValue(param->GetName(), param->GetValue());
  return target;
}

}  // namespace lumessa
