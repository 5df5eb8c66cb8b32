/*
 * Creates the salon's shared definition collections, loads them from the main screen's definition
 * element and publishes them as named parts of the game. Parts lists the six data collections in
 * publishing order. The skill table is kept apart because Attached reads it from its own file
 * rather than from the element. Done withdraws only those parts that still refer to these very
 * objects.
 */
#include "salon/salon_definitions.h"

#include "core/log.h"

namespace lumessa {

void TSalonDefinitions::Initialize() {
  TGameScreenExtension::Initialize();
  skillLevels_ = NewObject<TMirelSkillLevelCollection>();
  salons_ = NewObject<TSalonDefCollection>();
  levels_ = NewObject<TLevelDefRefCollection>();
  stationTypes_ = NewObject<TStationTypeCollection>();
  clientTypes_ = NewObject<TClientTypeCollection>();
  services_ = NewObject<TServiceCollection>();
  hints_ = NewObject<THintCollection>();
}

std::vector<std::pair<std::string_view, Ref<IInterface>>> TSalonDefinitions::Parts() const {
  return {{kSalonsPart, salons_},
          {kLevelDefRefsPart, levels_},
          {kStationTypesPart, stationTypes_},
          {kClientTypesPart, clientTypes_},
          {kServicesPart, services_},
          {kHintsPart, hints_}};
}

void TSalonDefinitions::Load(TGameScreen& screen, const Ref<IHierStorage>& storage) {
  for (const auto& [name, part] : Parts()) {
    Ref<IPersistObject> collection = Query<IPersistObject>(part);
    collection->Reset();
    const std::string node = collection->GetNodeName();
    // A missing child is logged, and the collection stays as Reset left it.
    if (!storage || !storage->GetChild(node, 0))
      Log("screen \"%s\": no <%s>; none are defined", screen.GetName().c_str(), node.c_str());
    else
      LoadObjectFromChild(part, storage, node, 0);
  }
}

void TSalonDefinitions::PublishParts(TGameScreen&, IGameScreenOwner& game) {
  for (const auto& [name, part] : Parts()) game.SetPart(name, part);
}

void TSalonDefinitions::Attached(TGameScreen& screen) {
  IGameScreenOwner* game = screen.Owner();
  if (!game) return;
  // When the file gives no table, the part is withdrawn only if it is this table, so one published
  // by another screen stays.
  if (skillLevels_->LoadFromFile(kSkillsFilePath))
    game->SetPart(kSkillLevelsPart, skillLevels_);
  else if (game->GetPart(kSkillLevelsPart) == Ref<IInterface>(skillLevels_))
    game->RemovePart(kSkillLevelsPart);
}

void TSalonDefinitions::Done(TGameScreen& screen) {
  IGameScreenOwner* game = screen.Owner();
  if (!game) return;
  std::vector<std::pair<std::string_view, Ref<IInterface>>> parts = Parts();
  // The skill table is added here because Parts leaves it out, yet Attached may have published it.
  parts.emplace_back(kSkillLevelsPart, skillLevels_);
  // Another screen may have published a part of the same name since: that one stays.
  for (const auto& [name, part] : parts)
    if (game->GetPart(name) == part) game->RemovePart(name);
}

}  // namespace lumessa
