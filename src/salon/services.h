// What the salon sells and who buys it: services, client types and station types, each a
// parameter object looked up by name in its collection, and the resets that bring their
// "current" values back to the defaults at every level start.
//
//   TService, TServiceCollection          "service" in "services": prices, durations, mini-games
//   TClientType, TClientTypeCollection    "client_type" in "client_types": patience, tips,
//                                         budgets and the chance of each service
//   TStationType, TStationTypeCollection  "station_type" in "station_types": stations, helper
//                                         workers and tools alike
#pragma once

#include <string>
#include <string_view>

#include "persistence/param_collection.h"
#include "salon/def_collection.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// Services

// How long a service lasts at a station whose upgrade level has no "duration" of its own.
inline constexpr int kDefaultServiceDurationMs = 2000;
// The service every client ends with: paying at the cash desk (a station of the type "cash").
inline constexpr std::string_view kCashServiceName = "cash";

class IService : public virtual IParamsPropertyObject {
 public:
  // "cost_def" (0): the normal price.
  virtual int GetDefaultCost() const = 0;
  // "cost" (0): the price today.
  virtual int GetCost() const = 0;
  // "station_type_name": the station type that performs the service.
  virtual std::string GetStationTypeName() const = 0;
  // "duration" + upgrade level, in ms (kDefaultServiceDurationMs).
  virtual int GetDuration(int upgradeLevel) const = 0;
  // "mini_game" ("true"/"false", false) and "mini_game_type" (empty; "volume" picks the second
  // control).
  virtual bool IsMiniGame() const = 0;
  virtual std::string GetMiniGameType() const = 0;
  // "worker_animation_name" (empty) and "worker_animation_top" ("yes"/"no", no).
  virtual std::string GetWorkerAnimationName() const = 0;
  virtual bool IsWorkerAnimationTop() const = 0;
  // "cost" := the integer of "cost_def".
  virtual void ResetCost() = 0;
};

class TService : public TParamsPropertyObject, public virtual IService {
 public:
  void Initialize() override;
  int GetDefaultCost() const override;
  int GetCost() const override;
  std::string GetStationTypeName() const override;
  int GetDuration(int upgradeLevel) const override;
  bool IsMiniGame() const override;
  std::string GetMiniGameType() const override;
  std::string GetWorkerAnimationName() const override;
  bool IsWorkerAnimationTop() const override;
  void ResetCost() override;
};

class IServiceCollection : public virtual ICollection {
 public:
  // By name (text) or index (integer); none when absent.
  virtual Ref<IService> GetService(const TVariant& key) const = 0;
  // Every service's "cost" := its "cost_def" (the level-start reset).
  virtual void ResetCosts() = 0;
};

class TServiceCollection : public TDefCollection, public virtual IServiceCollection {
 public:
  void Initialize() override;
  Ref<IService> GetService(const TVariant& key) const override { return GetAs<IService>(key); }
  void ResetCosts() override;
};

// ---------------------------------------------------------------------------------------------
// Client types

class IClientType : public virtual IParamsPropertyObject {
 public:
  // The chance in percent that a client of this type wishes the service: its parameter in
  // "service_probabilities", or that element's "default" when the service is not listed.
  virtual int GetServiceProbability(std::string_view service) const = 0;
  virtual Ref<IParamCollection> GetServiceProbabilities() const = 0;
  virtual int GetDefaultServiceProbability() const = 0;
  // "init_patience_value" := "init_patience_value_def" and "patience_rate" :=
  // "patience_rate_def", copied as stored (a day may have changed them).
  virtual void ResetCurrentValues() = 0;
};

// Node "client_type": the parameters, then the child "service_probabilities" ("default"
// attribute, one "param" per service).
class TClientType : public TParamsPropertyObject, public virtual IClientType {
 public:
  void Initialize() override;
  int GetServiceProbability(std::string_view service) const override;
  Ref<IParamCollection> GetServiceProbabilities() const override { return probabilities_; }
  int GetDefaultServiceProbability() const override { return defaultProbability_; }
  void ResetCurrentValues() override;

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TParamCollection> probabilities_;
  int defaultProbability_ = 0;
};

class IClientTypeCollection : public virtual ICollection {
 public:
  // By name (text) or index (integer); none when absent.
  virtual Ref<IClientType> GetClientType(const TVariant& key) const = 0;
  // ResetCurrentValues of every type (the level-start reset).
  virtual void ResetCurrentValues() = 0;
};

class TClientTypeCollection : public TDefCollection, public virtual IClientTypeCollection {
 public:
  void Initialize() override;
  Ref<IClientType> GetClientType(const TVariant& key) const override {
    return GetAs<IClientType>(key);
  }
  void ResetCurrentValues() override;
};

// ---------------------------------------------------------------------------------------------
// Station types

// A station, helper-worker or tool type: a plain parameter object named after the type, with
// readers of the keys the simulation uses.
class TStationType : public TParamsPropertyObject {
 public:
  void Initialize() override;
  // "z" (0): added to the object's vertical position for its depth.
  double GetZ() const;
  // "BaseClientPatienceRateMultiplier" + upgrade level, percent (100).
  int GetPatienceRateMultiplier(int upgradeLevel) const;
  // "client_animation_name" ("stand"): the pose of a client placed there.
  std::string GetClientAnimationName() const;
  // "stations" (empty): the station types an "aquarium" tool affects.
  std::string GetStations() const;
  // "max_bottles" + upgrade level (0): a "bottles" tool's capacity.
  int GetMaxBottles(int upgradeLevel) const;
};

class IStationTypeCollection : public virtual ICollection {
 public:
  // By name (text) or index (integer); none when absent.
  virtual Ref<TStationType> GetStationType(const TVariant& key) const = 0;
};

class TStationTypeCollection : public TDefCollection, public virtual IStationTypeCollection {
 public:
  void Initialize() override;
  Ref<TStationType> GetStationType(const TVariant& key) const override {
    return GetAs<TStationType>(key);
  }
};

}  // namespace lumessa
