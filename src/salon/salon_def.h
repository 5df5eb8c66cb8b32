// The salons: for each, the resource groups it uses, the graph its workers walk on, what it
// offers (stations, workers, tools) and the widget factories of its pictures.
//
//   TSalonDef            node "salon_def": parameters ("resources"), "worker_paths" (only when
//                        present), "locations" and the widget factories of the element itself
//   TSalonDefCollection  node "salons", items "salon_def", by name
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "math/path_graph.h"
#include "persistence/param_collection.h"
#include "salon/def_collection.h"
#include "salon/groups_storage.h"
#include "widgets/widget.h"
#include "widgets/widget_factory.h"

namespace lumessa {

class ISalonDef : public virtual IParamsPropertyObject {
 public:
  // The salon's fixed widgets and those whose names begin with "station_", "worker_", "tool_"
  // or "client_".
  virtual Ref<IWidgetFactoryCollection> GetWidgetFactories() const = 0;
  // What the salon offers: groups "station_types", "workers", "tools".
  virtual Ref<IGroupsStorage> GetLocations() const = 0;
  // The walking route (see IPathGraph::FindPath); false and no path for a salon without a
  // graph.
  virtual bool FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) = 0;
  // None for a salon without "worker_paths".
  virtual Ref<IPathGraph> GetPathGraph() const = 0;
};

class TSalonDef : public TParamsPropertyObject, public virtual ISalonDef {
 public:
  void Initialize() override;
  Ref<IWidgetFactoryCollection> GetWidgetFactories() const override { return factories_; }
  Ref<IGroupsStorage> GetLocations() const override { return locations_; }
  bool FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) override;
  Ref<IPathGraph> GetPathGraph() const override { return graph_; }

  // The names of "resources", a ";"-separated list of resource groups.
  std::vector<std::string> GetResourceGroups() const;

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TPathGraph> graph_;
  Ref<TGroupsStorage> locations_;
  Ref<TWidgetFactoryCollection> factories_;
};

class ISalonDefCollection : public virtual ICollection {
 public:
  // By name (text) or index (integer); none when absent.
  virtual Ref<ISalonDef> GetSalonDef(const TVariant& key) const = 0;
};

class TSalonDefCollection : public TDefCollection, public virtual ISalonDefCollection {
 public:
  void Initialize() override;
  Ref<ISalonDef> GetSalonDef(const TVariant& key) const override { return GetAs<ISalonDef>(key); }
};

}  // namespace lumessa
