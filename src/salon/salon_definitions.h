// The salon's shared definition collections, held by the main menu screen: loaded from children
// of its definition element, published as the game's parts while the screen is attached to the
// game, removed when it is detached. Every screen and board of the salon reads them from there.
//
//   TSalonDefinitions   the extension of the main screen kind that does this
#pragma once

#include <string_view>

#include "salon/hints.h"
#include "salon/level_def.h"
#include "salon/salon_def.h"
#include "salon/services.h"
#include "salon/skill_levels.h"
#include "shell/game_screen.h"
#include "shell/high_scores_screen.h"

namespace lumessa {

// The parts, each the collection itself (by its collection interface).
inline constexpr std::string_view kSkillLevelsPart = "MirelSkillLevels";
inline constexpr std::string_view kSalonsPart = "SalonsDef";
inline constexpr std::string_view kLevelDefRefsPart = kLevelDisplayNamesPart;
inline constexpr std::string_view kStationTypesPart = "StationTypes";
inline constexpr std::string_view kClientTypesPart = "ClientTypes";
inline constexpr std::string_view kServicesPart = "Services";
inline constexpr std::string_view kHintsPart = "Hints";

class TSalonDefinitions : public TGameScreenExtension {
 public:
  void Initialize() override;

  // Each collection from the child named by its own element name ("salons", "levels",
  // "station_types", "client_types", "services", "hints"); a missing child leaves it empty.
  void Load(TGameScreen& screen, const Ref<IHierStorage>& storage) override;
  // The six collections of the definition element.
  void PublishParts(TGameScreen& screen, IGameScreenOwner& game) override;
  // Loads the skill table from its file; published only when the file gave one.
  void Attached(TGameScreen& screen) override;
  // Removes the parts that are still these collections.
  void Done(TGameScreen& screen) override;

  const Ref<TSalonDefCollection>& Salons() const { return salons_; }
  const Ref<TLevelDefRefCollection>& Levels() const { return levels_; }
  const Ref<TStationTypeCollection>& StationTypes() const { return stationTypes_; }
  const Ref<TClientTypeCollection>& ClientTypes() const { return clientTypes_; }
  const Ref<TServiceCollection>& Services() const { return services_; }
  const Ref<THintCollection>& Hints() const { return hints_; }
  const Ref<TMirelSkillLevelCollection>& SkillLevels() const { return skillLevels_; }

 private:
  // The parts by name, in the order they are published.
  std::vector<std::pair<std::string_view, Ref<IInterface>>> Parts() const;

  Ref<TMirelSkillLevelCollection> skillLevels_;
  Ref<TSalonDefCollection> salons_;
  Ref<TLevelDefRefCollection> levels_;
  Ref<TStationTypeCollection> stationTypes_;
  Ref<TClientTypeCollection> clientTypes_;
  Ref<TServiceCollection> services_;
  Ref<THintCollection> hints_;
};

}  // namespace lumessa
