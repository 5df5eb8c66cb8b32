/*
 * Decides when the next client walks in and builds her. Advance adds time, and ClientDue compares
 * it with the rate for the current band of free waiting places, restarting the count whenever the
 * band changes. CreateNextClient picks a type, either forced for her number or drawn by weight,
 * and has the board's factory make "client_" + type. It then sets her up, hands out a pending VIP
 * mark and rolls her wishes within a budget. Setup must run first, since it keeps the board, the
 * types and the rates and copies each type's "today_" pairs into that type's parameters.
 */
#include "salon/client_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/random.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "salon/def_collection.h"

namespace lumessa {

namespace {

// Whether the ","-terminated list holds the entry (whole entries only: "2" is not in "12,").
bool ListHolds(std::string_view list, std::string_view entry) {
  // SplitParamList gives whole items, so an entry matches only an item equal to it.
  for (const std::string& item : SplitParamList(list, ','))
    if (item == entry) return true;
  return false;
}

using TWishList = std::vector<std::pair<std::string, int64_t>>;

}  // namespace

void TClientManager::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("client_appearance");
  services_ = NewObject<TParamCollection>();
  typeWeights_ = NewObject<TParamCollection>();
  dayPreferences_ = NewObject<TParamCollection>();
}

void TClientManager::LoadProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::LoadProperties(storage);
  // Clearing first keeps the entries of an earlier load from mixing with the new ones.
  typeWeights_->Clear();
  services_->Clear();
  LoadObjectFromChild(Ref<IInterface>(typeWeights_), storage, "clients_probability", 0);
  LoadObjectFromChild(Ref<IInterface>(services_), storage, "available_services", 0);
}

void TClientManager::SaveProperties(const Ref<IHierStorage>& storage) {
  TParamsPropertyObject::SaveProperties(storage);
  // An empty list writes no child, and loading clears both lists, so it comes back empty all the
  // same.
  if (typeWeights_->Count() > 0)
    typeWeights_->SaveContents(storage->AddChild("clients_probability"));
  if (services_->Count() > 0) services_->SaveContents(storage->AddChild("available_services"));
}

void TClientManager::Setup(IStationOwner* board, const Ref<IHierStorage>& appearance,
                           int waitingCapacity) {
  board_ = board;
  clientTypes_ = board ? board->GetClientTypes() : Ref<IClientTypeCollection>();
  if (appearance) Load(appearance);
  waitingCapacity_ = waitingCapacity;
  // The band starts as "all free", so the first ClientDue with every place free keeps the head
  // start below instead of restarting the count; with rate_empty 0 the head start is 0 and that
  // band never brings anyone.
  rateMode_ = waitingCapacity;
  // Far past any interval, so the first client is due at the first look after the opening.
  elapsed_ = ClampToInt(int64_t(8000) * Rate("rate_empty"));
  ParseDayPreferences();
  for (int i = 0; clientTypes_ && i < clientTypes_->Count(); ++i) {
    Ref<IClientType> type = clientTypes_->GetClientType(TVariant(int64_t(i)));
    if (!type) continue;
    for (const auto& [key, value] :
         ParseParamPairs(ParamText(*GetParams(), "today_" + type->GetName())))
      type->GetParams()->SetValue(key, TVariant(value));
  }
}

void TClientManager::ApplyDay(const IParamsPropertyObject& custom) {
  Ref<IParamCollection> params = custom.GetParams();
  for (int i = 0; params && i < params->Count(); ++i)
    if (Ref<IParam> param = params->Get(TVariant(int64_t(i))))
      GetParams()->SetValue(param->GetName(), param->GetValue());
  ParseDayPreferences();
}

void TClientManager::ParseDayPreferences() {
  const auto pairs = ParseParamPairs(ParamText(*GetParams(), "day_preferences"));
  // A text without pairs leaves the preferences as they are.
  for (const auto& [service, factor] : pairs) dayPreferences_->SetValue(service, TVariant(factor));
}

int TClientManager::Rate(std::string_view key) const {
  return ParamInt32(*this, key, 0);
}

// When full, the count is reset on every call, so a full room never gets a client. Partly free
// restarts the count only when coming from the all-free band, and all free restarts it when coming
// from either other band. Example with capacity 3: 3 free is band 3; when a client takes a place,
// 2 free is band 2 and the count restarts from 0.
bool TClientManager::ClientDue(int freePlaces) {
  int interval = 0;
  if (freePlaces <= 0) {
    interval = Rate("rate_full");
    elapsed_ = 0;
    rateMode_ = 0;
  } else if (freePlaces < waitingCapacity_) {
    interval = Rate("rate_normal");
    if (rateMode_ == waitingCapacity_) {
      rateMode_ = waitingCapacity_ - 1;
      elapsed_ = 0;
    }
  } else {
    interval = Rate("rate_empty");
    if (rateMode_ != waitingCapacity_) {
      rateMode_ = waitingCapacity_;
      elapsed_ = 0;
    }
  }
  // A strictly greater count is needed, and an interval of 0 means nobody comes in that band.
  return interval > 0 && interval < elapsed_;
}

// ---------------------------------------------------------------------------------------------
// The next client

std::string TClientManager::ChooseType(int number) const {
  // The forced type for this number wins only when such a type exists; otherwise the weighted draw
  // decides.
  const std::string forced = ParamText(*GetParams(), "client" + std::to_string(number));
  if (!forced.empty() && clientTypes_->GetClientType(TVariant(forced))) return forced;
  int64_t sum = 0;
  for (int i = 0; i < typeWeights_->Count(); ++i)
    sum += std::max<int64_t>(0, typeWeights_->Get(TVariant(int64_t(i)))->GetValue().ToInt(0));
  if (sum <= 0) return {};
  // Negative weights count as 0. Worked draw with weights a=2, b=0, c=3 and r=3: a's 2 is not
  // above 3, so r becomes 1; b's 0 is not above 1; c's 3 is, so c is chosen.
  int64_t r = ProgramRandom().NextInt(sum);
  for (int i = 0; i < typeWeights_->Count(); ++i) {
    Ref<IParam> entry = typeWeights_->Get(TVariant(int64_t(i)));
    const int64_t weight = std::max<int64_t>(0, entry->GetValue().ToInt(0));
    if (weight > r) return entry->GetName();
    r -= weight;
  }
  return {};
}

Ref<IClient> TClientManager::CreateNextClient() {
  auto* factories = dynamic_cast<IWidgetOwner*>(board_);
  if (!factories || !clientTypes_) return {};
  // The count restarts even when creation fails below, so a failed try waits a whole interval.
  elapsed_ = 0;
  const int number = clientNumber_;
  const std::string typeName = ChooseType(number);
  Ref<IClientType> type = clientTypes_->GetClientType(TVariant(typeName));
  if (!type) {
    Log("client %d: no client type to choose from", number);
    return {};
  }
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("name", TVariant(int64_t(number)));
  Ref<IClient> client = Query<IClient>(factories->CreateWidget("client_" + typeName, params));
  if (!client) {
    Log("client %d: no client from the factory \"client_%s\"", number, typeName.c_str());
    return {};
  }
  // The number advances only once the factory gave a client, so a failed try retries with the same
  // number and its forced "client"/"service_names"/VIP entries.
  clientNumber_ = number + 1;
  client->Setup(type, board_);
  ChooseVip(*client, number, typeName);
  ChooseServices(*client, *type, number);
  // The cash desk wish, at price 0, is set after the rolled services.
  client->GetWishes()->SetValue(kCashServiceName, TVariant(int64_t(0)));
  if (auto* board = dynamic_cast<IWidget*>(board_))
    board->PlaySound("sound_new_client", false, 0, 0);
  return client;
}

// A listed number makes a VIP pending, and she goes to this or a later client whose type has not
// had one. If one is still pending, the next unlisted number is appended so neither is lost. For
// example, "3,5," with 3 still pending at client 5 becomes "3,5,6,".
void TClientManager::ChooseVip(IClient& client, int number, const std::string& type) {
  std::string list = ParamText(*GetParams(), "vip_list");
  if (ListHolds(list, std::to_string(number))) {
    if (vipPending_) {
      // The pending VIP has not found her client yet: this listed one comes later.
      int later = number + 1;
      while (ListHolds(list, std::to_string(later))) ++later;
      list += std::to_string(later) + ",";
      GetParams()->SetValue("vip_list", TVariant(list));
    }
    vipPending_ = true;
  }
  if (!vipPending_) return;
  // Each type name gets the VIP mark at most once per manager.
  if (ListHolds(usedVipTypes_, type)) return;  // passed on to a client of another type
  usedVipTypes_ += type + ",";
  client.SetVip(true);
  vipPending_ = false;
}

int64_t TClientManager::ServiceCost(std::string_view service) const {
  Ref<IServiceCollection> services = board_ ? board_->GetServices() : Ref<IServiceCollection>();
  Ref<IService> known = services ? services->GetService(TVariant(service)) : Ref<IService>();
  return known ? known->GetCost() : 0;
}

double TClientManager::ServiceChance(const IClientType& type, std::string_view service) const {
  // The day factor defaults to "1" and may use a decimal comma. "1,5" reads as 1.5, turning a
  // probability of 40 into 60; a factor that does not parse or is not finite counts as 1.
  std::string factor = dayPreferences_->GetValue(service, TVariant("1")).ToString();
  std::replace(factor.begin(), factor.end(), ',', '.');
  const double value = ParseFloat(Trim(factor)).value_or(1.0);
  return type.GetServiceProbability(service) * (std::isfinite(value) ? value : 1.0);
}

void TClientManager::ChooseServices(IClient& client, const IClientType& type, int number) {
  Ref<IParamCollection> wishes = client.GetWishes();
  const std::string forced = ParamText(*GetParams(), "service_names" + std::to_string(number));
  // A forced list takes only services the board knows, at their cost, with no budget and no roll.
  if (!forced.empty()) {
    Ref<IServiceCollection> services = board_->GetServices();
    for (const std::string& name : SplitParamList(forced, ';'))
      if (services && services->GetService(TVariant(name)))
        wishes->SetValue(name, TVariant(ServiceCost(name)));
    return;
  }
  const int64_t low = ParamInt(*type.GetParams(), "budget_min", 0, type.GetName());
  const int64_t high = ParamInt(*type.GetParams(), "budget_max", 0, type.GetName());
  int64_t budget = low;
  // The budget is low plus 5 times a draw. For low 20 and high 37 the argument is 17/5+1 = 4, so
  // draws 0 to 3 give 20 to 35, never past high; when high is not above low, the budget is low.
  if (high - low >= 1) budget = low + 5 * ProgramRandom().NextInt((high - low) / 5 + 1);

  // The roll is repeated until two services remain within the budget. An offer that cannot give
  // two within the budget would repeat it for ever: after kMaxServiceRolls rolls the longest
  // list that fitted is kept.
  TWishList best;
  for (int roll = 0; roll < kMaxServiceRolls; ++roll) {
    TWishList chosen;
    int64_t total = 0;
    for (int i = 0; i < services_->Count(); ++i) {
      const std::string service = services_->Get(TVariant(int64_t(i)))->GetName();
      // Each offered service is wished independently, the percent chance being compared with a
      // draw from 100.
      if (ProgramRandom().NextInt(100) < ServiceChance(type, service)) {
        chosen.emplace_back(service, ServiceCost(service));
        total += chosen.back().second;
      }
    }
    if (chosen.size() < 2) {
      // Dropping does not apply here, so a short list is kept as the best only when it already
      // fits the budget.
      if (chosen.size() > best.size() && total <= budget) best = chosen;
      continue;
    }
    // Random services are dropped until the total fits, which can leave fewer than two.
    while (budget < total && !chosen.empty()) {
      const size_t drop = size_t(ProgramRandom().NextInt(int64_t(chosen.size())));
      total -= chosen[drop].second;
      chosen.erase(chosen.begin() + int64_t(drop));
    }
    // After dropping the list fits the budget; a longer list replaces the best, and a tie keeps
    // the earlier one.
    if (chosen.size() > best.size()) best = chosen;
    if (chosen.size() >= 2) break;
  }
  // If no roll kept anything, the client wishes only the cash desk.
  for (const auto& [service, cost] : best) wishes->SetValue(service, TVariant(cost));
}

}  // namespace lumessa
