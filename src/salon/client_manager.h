// The client manager: when the next client walks in, which type she is, which services she
// wants within her budget, and whether she is the level's VIP. One per level, loaded from the
// level's "client_appearance" element; its parameters are that element's "properties" plus
// whatever a chosen day copies in.
//
//   TClientManager   "rate_full", "rate_normal", "rate_empty" (ms between clients while no,
//                    some, all waiting places are free; 0: nobody comes), "client" + n (the type
//                    of client n), "vip_list" ("n," each), "service_names" + n (";" list),
//                    "day_preferences" ("service=factor\..."), "today_" + type ("key=value\...")
//                    and the children "clients_probability" (type -> weight) and
//                    "available_services" (the services offered)
#pragma once

#include <string>

#include "persistence/param_collection.h"
#include "salon/salon_api.h"

namespace lumessa {

class TClientManager : public TParamsPropertyObject, public virtual IClientManager {
 public:
  // How many times the service roll is tried before the best list so far is kept.
  static constexpr int kMaxServiceRolls = 100;

  void Initialize() override;

  // IClientManager
  void Setup(IStationOwner* board, const Ref<IHierStorage>& appearance,
             int waitingCapacity) override;
  void ClearDayPreferences() override { dayPreferences_->Clear(); }
  void Advance(int dt) override { elapsed_ += dt; }
  bool ClientDue(int freePlaces) override;
  Ref<IClient> CreateNextClient() override;
  void ApplyDay(const IParamsPropertyObject& custom) override;

  void SetClientTypes(const Ref<IClientTypeCollection>& types) { clientTypes_ = types; }
  int GetClientNumber() const { return clientNumber_; }
  int GetElapsed() const { return elapsed_; }
  int GetRateMode() const { return rateMode_; }
  bool IsVipPending() const { return vipPending_; }
  const std::string& GetUsedVipTypes() const { return usedVipTypes_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  int Rate(std::string_view key) const;
  void ParseDayPreferences();
  std::string ChooseType(int number) const;
  void ChooseVip(IClient& client, int number, const std::string& type);
  void ChooseServices(IClient& client, const IClientType& type, int number);
  // The chance in percent that a client of the type wishes the service today.
  double ServiceChance(const IClientType& type, std::string_view service) const;
  int64_t ServiceCost(std::string_view service) const;

  std::string usedVipTypes_;
  bool vipPending_ = false;
  Ref<IClientTypeCollection> clientTypes_;
  int clientNumber_ = 0;
  // Not counted: the board owns the manager.
  IStationOwner* board_ = nullptr;
  int waitingCapacity_ = 0;
  int rateMode_ = 0;
  int elapsed_ = 0;
  Ref<TParamCollection> services_;
  Ref<TParamCollection> typeWeights_;
  Ref<TParamCollection> dayPreferences_;
};

}  // namespace lumessa
