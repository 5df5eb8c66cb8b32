/*
 * Loads and saves one salon definition with its walking graph, location groups and widget
 * factories. Initialize creates the groups and factories once, and LoadProperties clears and
 * refills them. The graph is rebuilt only when a "worker_paths" child exists. FindPath and
 * GetResourceGroups read what the last load left.
 */
#include "salon/salon_def.h"

#include "core/log.h"
#include "core/text.h"
#include "persistence/xml_storage.h"

namespace lumessa {

void TSalonDef::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("salon_def");
  locations_ = NewObject<TGroupsStorage>();
  factories_ = NewObject<TWidgetFactoryCollection>();
}

bool TSalonDef::FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) {
  // The path is cleared first, so a caller never keeps an old route when the salon has no graph.
  path = nullptr;
  return graph_ && graph_->FindPath(x1, y1, x2, y2, path);
}

std::vector<std::string> TSalonDef::GetResourceGroups() const {
  std::vector<std::string> groups;
  const std::string list = ParamText(*GetParams(), "resources");
  size_t start = 0;
  // The "<=" lets the piece after the last ';' be read. For "a; b;" the pieces are "a", "b" and an
  // empty tail, which is dropped. An empty list yields no groups.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string_view name = Trim(std::string_view(list).substr(start, end - start));
    if (!name.empty()) groups.emplace_back(name);
    start = end + 1;
  }
  return groups;
}

void TSalonDef::LoadProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::LoadProperties(storage);
  // Reset before loading, so a reload without "worker_paths" leaves no graph rather than the
  // previous one.
  graph_ = nullptr;
  if (Ref<IHierStorage> paths = storage->GetChild("worker_paths", 0)) {
    graph_ = NewObject<TPathGraph>();
    graph_->LoadFromStorage(paths);
  } else {
    Log("salon \"%s\": no \"worker_paths\"; its workers arrive without walking", LogName().c_str());
  }
  // Cleared first so that a reload replaces, rather than adds to, what an earlier load put in.
  locations_->Clear();
  LoadObjectFromChild(Ref<IInterface>(locations_), storage, "locations", 0);
  factories_->Clear();
  factories_->Load(storage);
}

void TSalonDef::SaveProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::SaveProperties(storage);
  if (locations_->Count() > 0) SaveObjectToChild(Ref<IInterface>(locations_), storage, "locations");
  factories_->SaveContents(storage);
  // The graph is written only when present, which matches the load: there a missing element means
  // no graph.
  if (graph_)
    if (Ref<IHierStorage> paths = storage->AddChild("worker_paths")) graph_->SaveToStorage(paths);
}

void TSalonDefCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("salons");
  SetItemNodeName("salon_def");
  SetItemClass(TObjectClass::Of<TSalonDef>());
}

}  // namespace lumessa
