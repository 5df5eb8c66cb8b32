// The hint definitions: for each hint the player may be shown, the levels it belongs to, whether
// it comes back every time or once per player, and the state its bubble shows.
//
//   THint, THintCollection   "hint" in "hints": a parameter object named after the hint
#pragma once

#include <string>
#include <string_view>

#include "persistence/param_collection.h"
#include "salon/def_collection.h"

namespace lumessa {

class IHint : public virtual IParamsPropertyObject {
 public:
  // "level_min" (1) and "level_max" (61): the levels the hint is shown in, both included.
  virtual int GetLevelMin() const = 0;
  virtual int GetLevelMax() const = 0;
  bool CoversLevel(int level) const { return GetLevelMin() <= level && level <= GetLevelMax(); }
  // "show_always" ("yes"): anything but "no" shows the hint every time; "no" once per player.
  virtual bool IsShownAlways() const = 0;
  // "state" (-1): the state the hint widget takes.
  virtual int GetState() const = 0;
};

class THint : public TParamsPropertyObject, public virtual IHint {
 public:
  void Initialize() override;
  int GetLevelMin() const override;
  int GetLevelMax() const override;
  bool IsShownAlways() const override;
  int GetState() const override;
};

class IHintCollection : public virtual ICollection {
 public:
  // By name (text) or index (integer); none when absent.
  virtual Ref<IHint> GetHint(const TVariant& key) const = 0;
  // False when a hint of that name exists.
  virtual bool AddHint(const Ref<IHint>& hint) = 0;
};

class THintCollection : public TDefCollection, public virtual IHintCollection {
 public:
  void Initialize() override;
  Ref<IHint> GetHint(const TVariant& key) const override { return GetAs<IHint>(key); }
  bool AddHint(const Ref<IHint>& hint) override { return AddRecord(hint); }
};

}  // namespace lumessa
