// Salon and level definitions as the data files hold them: any bytes are loaded as a salon
// definition, a level definition, animation pools and a minibar; the level's settings and day
// costs are read, path queries run on the salon's graph, animations are taken and returned by
// the input's "filter", bottles are laid out, found and consumed; salon and level are saved and
// loaded again. Besides crashes, hangs
// and leaks it checks that a saved record saves the same again after loading.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "math/function.h"
#include "persistence/xml_storage.h"
#include "salon/animation_pools.h"
#include "salon/level_def.h"
#include "salon/salon_classes.h"
#include "salon/salon_def.h"
#include "salon/tool_stations.h"
#include "widgets/widget_classes.h"

using namespace lumessa;

namespace {

std::optional<std::string> Saved(const Ref<IStorable>& object, std::string_view rootName) {
  Ref<IHierStorageRoot> doc = CreateStorage(rootName);
  object->Save(Query<IHierStorage>(doc));
  return doc->GetDocumentText();
}

template <class T>
void CheckSavesTheSameAgain(const Ref<T>& object, std::string_view rootName) {
  std::optional<std::string> first = Saved(object, rootName);
  Ref<T> again = NewObject<T>();
  if (Ref<IHierStorage> root = LoadStorageFromText(first.value_or(""))) again->Load(root);
  if (Saved(again, rootName) != first) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterMathClasses();
    RegisterWidgetClasses();
    RegisterSalonClasses();
    return true;
  }();
  (void)registered;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Ref<IHierStorage> root = LoadStorageFromText(text);
  if (!root) return 0;

  Ref<TSalonDef> salon = NewObject<TSalonDef>();
  salon->Load(root);
  (void)salon->GetResourceGroups();
  if (Ref<IPathGraph> graph = salon->GetPathGraph()) {
    const int count = graph->Count();
    for (int i = 0; i < count && i < 4; ++i) {
      Ref<IGraphSpot> a = graph->GetByIndex(i);
      Ref<IGraphSpot> b = graph->GetByIndex(count - 1 - i);
      Ref<ISpotCollection> path;
      salon->FindPath(a->GetPosX(), a->GetPosY(), b->GetPosX() + 7, b->GetPosY() - 3, path);
    }
  }
  uint32_t mix[4] = {};
  for (size_t i = 0; i < size; ++i) mix[i % 4] = mix[i % 4] * 31u + data[i];
  Ref<ISpotCollection> path;
  salon->FindPath(int(mix[0] % 1200) - 100, int(mix[1] % 900) - 100, int(mix[2] % 1200) - 100,
                  int(mix[3] % 900) - 100, path);

  Ref<TLumessaLevelDef> level = NewObject<TLumessaLevelDef>();
  level->Load(root);
  (void)ReadLevelSettings(*level, "fuzz");
  Ref<IUserCustomCollection> customs = level->GetUserCustoms();
  for (int i = 0; i < customs->Count(); ++i)
    if (Ref<TUserCustom> custom = customs->GetUserCustom(TVariant(int64_t(i))))
      (void)custom->GetDayCosts();

  Ref<TAnimationPoolCollection> pools = NewObject<TAnimationPoolCollection>();
  pools->Load(root);
  const std::string filter = ReadString(root, "filter");
  for (int round = 0; round < 2; ++round)
    if (Ref<IWidget> widget = pools->Take(filter)) pools->Return(widget, filter);

  Ref<TToolStationBottles> minibar = NewObject<TToolStationBottles>();
  minibar->Load(root);
  minibar->SetCount(kBottleOneClient, int(mix[0] % 200) - 20);
  minibar->SetCount(kBottleAllClients, int(mix[1] % 200) - 20);
  minibar->SetCapacity(int(mix[2] % 300) - 20);
  for (int i = 0; i < 3; ++i)
    if (Ref<IWidget> bottle = minibar->BottleAtPoint({int(mix[i] % 400), int(mix[3] % 300)})) {
      minibar->HighlightBottle(bottle, true);
      minibar->Consume(bottle);
    }
  minibar->StartHighlight();
  ReleaseWidget(minibar);

  // Saving writes the files "_outstorage" names; a fuzzer must not write where its input says.
  if (text.find("_outstorage") == std::string_view::npos) {
    CheckSavesTheSameAgain(salon, "salon_def");
    CheckSavesTheSameAgain(level, "level");
  }
  ClearStorageCache();  // "_outstorage" files the input named
  return 0;
}
