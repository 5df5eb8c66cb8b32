/*
 * Implements the salon's definitions as readers over each object's parameter table: each getter
 * looks up one key with a fallback, and the upgrade-level getters append the level number to a
 * base key. The collections only set their node names and item class. Their reset methods walk
 * every item and copy the stored defaults back over the current values. Client types also keep a
 * separate probability table, which is loaded from and saved to the child "service_probabilities".
 */
#include "salon/services.h"

#include <string>

#include "core/log.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"

namespace lumessa {

namespace {

// Appends the decimal level to the base key. For example, Keyed("duration", 2) gives "duration2",
// and level 0 gives "duration0".
std::string Keyed(std::string_view base, int level) {
  return std::string(base) + std::to_string(level);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Services

void TService::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("service");
}

int TService::GetDefaultCost() const {
  return ParamInt32(*this, "cost_def", 0);
}

int TService::GetCost() const {
  return ParamInt32(*this, "cost", 0);
}

std::string TService::GetStationTypeName() const {
  return ParamText(*GetParams(), "station_type_name");
}

int TService::GetDuration(int upgradeLevel) const {
  // Each upgrade level needs its own key. A level whose key is absent, or unreadable, takes
  // kDefaultServiceDurationMs.
  return ParamInt32(*this, Keyed("duration", upgradeLevel), kDefaultServiceDurationMs);
}

bool TService::IsMiniGame() const {
  // The comparison ignores case, so "TRUE" counts. Any other text, "yes" included, reads as false.
  return EqualsIgnoreCase(ParamText(*GetParams(), "mini_game", "false"), "true");
}

std::string TService::GetMiniGameType() const {
  return ParamText(*GetParams(), "mini_game_type");
}

std::string TService::GetWorkerAnimationName() const {
  return ParamText(*GetParams(), "worker_animation_name");
}

bool TService::IsWorkerAnimationTop() const {
  // Unlike IsMiniGame, this is an exact, case-sensitive match of "yes"; "Yes" or "true" read as
  // false.
  return ParamText(*GetParams(), "worker_animation_top", "no") == "yes";
}

void TService::ResetCost() {
  // A missing "cost_def" makes today's price 0. The value is stored as a 64-bit integer.
  GetParams()->SetValue("cost", TVariant(int64_t(GetDefaultCost())));
}

void TServiceCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("services");
  SetItemNodeName("service");
  SetItemClass(TObjectClass::Of<TService>());
}

void TServiceCollection::ResetCosts() {
  // Items that do not answer IService are skipped silently.
  for (const auto& entry : items_)
    if (Ref<IService> service = Query<IService>(entry.item)) service->ResetCost();
}

// ---------------------------------------------------------------------------------------------
// Client types

void TClientType::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("client_type");
  // Created here so that LoadProperties, SaveProperties and the getters can use probabilities_
  // without a null check; Initialize must run before any of them.
  probabilities_ = NewObject<TParamCollection>();
}

int TClientType::GetServiceProbability(std::string_view service) const {
  // An unlisted service gets the element's "default". A listed one whose value cannot be read
  // falls back to the same default, and the result is clamped into int range.
  if (!probabilities_->Get(TVariant(service))) return defaultProbability_;
  return ClampToInt(ParamInt(*probabilities_, service, defaultProbability_,
                             LogName() + " service_probabilities"));
}

void TClientType::ResetCurrentValues() {
  Ref<IParamCollection> params = GetParams();
  // Only these two keys are reset. When a "_def" value is missing, the current value is left as it
  // is rather than cleared.
  for (const char* key : {"init_patience_value", "patience_rate"}) {
    TVariant stored = params->GetValue(std::string(key) + "_def", TVariant());
    if (!stored.IsEmpty()) params->SetValue(key, stored);
  }
}

void TClientType::LoadProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::LoadProperties(storage);
  // Cleared before reading, so a reload keeps no entries or default from the previous load.
  // Without the child element, the table stays empty and the default stays 0.
  probabilities_->Clear();
  defaultProbability_ = 0;
  Ref<IHierStorage> child = storage->GetChild("service_probabilities", 0);
  if (!child) return;
  TKeyReader keys(child, LogName() + " service_probabilities");
  // The "default" attribute is read through its own key reader; Load then adds one entry per
  // listed service.
  defaultProbability_ = keys.Int("default", 0);
  probabilities_->Load(child);
}

void TClientType::SaveProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::SaveProperties(storage);
  // Nothing is written when both the table and the default are empty, so such a type round-trips
  // without an empty child element.
  if (probabilities_->Count() == 0 && defaultProbability_ == 0) return;
  Ref<IHierStorage> child = storage->AddChild("service_probabilities");
  if (!child) return;
  // The nonzero test is passed along with the value; a zero default reads back the same as a
  // missing one, since LoadProperties falls back to 0.
  WriteInt(child, "default", defaultProbability_ != 0, defaultProbability_);
  probabilities_->SaveContents(child);
}

void TClientTypeCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("client_types");
  SetItemNodeName("client_type");
  SetItemClass(TObjectClass::Of<TClientType>());
}

void TClientTypeCollection::ResetCurrentValues() {
  for (const auto& entry : items_)
    if (Ref<IClientType> type = Query<IClientType>(entry.item)) type->ResetCurrentValues();
}

// ---------------------------------------------------------------------------------------------
// Station types

void TStationType::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("station_type");
}

double TStationType::GetZ() const {
  // Read as a float and rounded by the shop into an integer base depth.
  return ParamFloat(*GetParams(), "z", 0, LogName());
}

int TStationType::GetPatienceRateMultiplier(int upgradeLevel) const {
  // The default of 100 percent leaves the patience rate unchanged for levels without a key.
  return ParamInt32(*this, Keyed("BaseClientPatienceRateMultiplier", upgradeLevel), 100);
}

std::string TStationType::GetClientAnimationName() const {
  return ParamText(*GetParams(), "client_animation_name", "stand");
}

std::string TStationType::GetStations() const {
  return ParamText(*GetParams(), "stations");
}

int TStationType::GetMaxBottles(int upgradeLevel) const {
  return ParamInt32(*this, Keyed("max_bottles", upgradeLevel), 0);
}

void TStationTypeCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("station_types");
  SetItemNodeName("station_type");
  SetItemClass(TObjectClass::Of<TStationType>());
}

}  // namespace lumessa
