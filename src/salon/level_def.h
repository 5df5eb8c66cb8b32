// The levels: the list that maps level numbers to level files, and the level definitions those
// files hold (the day's length and goals, the salon it is played in, the day choices, the items
// the level gives, how clients appear).
//
//   TLevelDefRef, TLevelDefRefCollection   "level" in "levels": "level" (the number),
//                                          parameters "DisplayName" and "filename"
//   LoadLevelDef                           the level file named by a reference, by its "type"
//   TLevelDef, TLumessaLevelDef            "level": parameters, "user_customs", "new_items",
//                                          "client_appearance" ("cn_LumessaLevelDef")
//   TLevelSettings, ReadLevelSettings      the level parameters with their defaults
//   TUserCustom, TUserCustomCollection     "user_custom" in "user_customs": a day to choose
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/param_collection.h"
#include "salon/def_collection.h"
#include "salon/groups_storage.h"
#include "shell/high_scores_screen.h"

namespace lumessa {

// The type a level file without "type" is loaded as.
inline constexpr std::string_view kDefaultLevelDefType = "cn_LumessaLevelDef";

// ---------------------------------------------------------------------------------------------
// User customs

// One pair of a "day_costs" text: the service's price for that day.
struct TDayCost {
  std::string service;
  int64_t cost = 0;
};

// The pairs of a "day_costs" text ("\" between pairs, "=" inside each). A pair without "=", with
// an empty service name or with a price that is not a number is skipped; what was wrong with it
// goes into `problems` when given.
std::vector<TDayCost> ParseDayCosts(std::string_view text,
                                    std::vector<std::string>* problems = nullptr);

// One of the two days the player may choose before a level. Every parameter also goes to the
// client manager when the day is chosen, so a custom may carry any of its keys.
class TUserCustom : public TParamsPropertyObject {
 public:
  void Initialize() override;
  // "icon": shown on the choice screen.
  std::string GetIcon() const;
  // "day_costs" as it is written, and parsed.
  std::string GetDayCostsText() const;
  std::vector<TDayCost> GetDayCosts() const { return ParseDayCosts(GetDayCostsText()); }
};

class IUserCustomCollection : public virtual ICollection {
 public:
  // By name (text) or index (integer); none when absent.
  virtual Ref<TUserCustom> GetUserCustom(const TVariant& key) const = 0;
};

class TUserCustomCollection : public TDefCollection, public virtual IUserCustomCollection {
 public:
  void Initialize() override;
  Ref<TUserCustom> GetUserCustom(const TVariant& key) const override {
    return GetAs<TUserCustom>(key);
  }
};

// ---------------------------------------------------------------------------------------------
// Level definitions

class ILevelDef : public virtual IParamsPropertyObject {
 public:
  virtual int GetLevelNumber() const = 0;
  virtual void SetLevelNumber(int level) = 0;
  // The items the player gets when the level is first played; none when the level has none.
  virtual Ref<IGroupsStorage> GetNewItems() const = 0;
  // The "client_appearance" element as the file has it; none when absent.
  virtual Ref<IHierStorage> GetClientAppearance() const = 0;
  virtual bool HasUserCustoms() const = 0;
  virtual Ref<IUserCustomCollection> GetUserCustoms() const = 0;
};

// A level: its parameters only.
class TLevelDef : public TParamsPropertyObject, public virtual ILevelDef {
 public:
  void Initialize() override;
  int GetLevelNumber() const override { return levelNumber_; }
  void SetLevelNumber(int level) override { levelNumber_ = level; }
  Ref<IGroupsStorage> GetNewItems() const override { return nullptr; }
  Ref<IHierStorage> GetClientAppearance() const override { return nullptr; }
  bool HasUserCustoms() const override { return false; }
  Ref<IUserCustomCollection> GetUserCustoms() const override { return nullptr; }

 private:
  int levelNumber_ = 0;
};

// The game's level ("cn_LumessaLevelDef"): the parameters, then the children "user_customs",
// "new_items" and "client_appearance".
class TLumessaLevelDef : public TLevelDef {
 public:
  void Initialize() override;
  Ref<IGroupsStorage> GetNewItems() const override { return newItems_; }
  Ref<IHierStorage> GetClientAppearance() const override { return clientAppearance_; }
  bool HasUserCustoms() const override { return userCustoms_->Count() > 0; }
  Ref<IUserCustomCollection> GetUserCustoms() const override { return userCustoms_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TUserCustomCollection> userCustoms_;
  Ref<TGroupsStorage> newItems_;
  Ref<IHierStorage> clientAppearance_;  // a copy of its own, unchanged
};

// The level parameters the simulation reads, with their defaults.
struct TLevelSettings {
  std::string salonName = "1";      // "SalonName": the salon definition it is played in
  int time = 0;                     // "time": the working day, seconds
  int goalMoney = 0;                // "goal_money": services plus tips needed to pass
  int expertMoney = 0;              // "expert_money": for the expert rating
  std::string absenteeStation;      // "absentee_station": a station not set up
  std::string absenteeWorker;       // "absentee_worker": a helper who does not come
  std::string mainWorker = "main";  // "main_worker": the worker name of the "main" item
  std::string levelInfoImages;      // "level_info_images": for the level-information screen
};

// A value that is not a number keeps its default (and the log says so, naming `who`).
TLevelSettings ReadLevelSettings(const IParamsPropertyObject& level, std::string_view who);

// ---------------------------------------------------------------------------------------------
// Level references

// Node "level": the attribute "level" is its name and number; "DisplayName" and "filename" are
// parameters.
class TLevelDefRef : public TParamsPropertyObject {
 public:
  void Initialize() override;
  // The name is the level number as text.
  std::string GetName() const override { return level_; }
  void SetName(std::string_view name) override;
  std::string LogName() const override { return "level \"" + level_ + "\""; }

  int GetLevelNumber() const { return number_; }
  // The name follows the number.
  void SetLevelNumber(int level);
  std::string GetDisplayName() const;
  std::string GetFileName() const;

  const TPropertyTable& Properties() const override;

 private:
  std::string level_;
  int number_ = 0;
};

// The level definition in the reference's file: created by the root's "type"
// (kDefaultLevelDefType when absent), loaded from the root and given the reference's number.
// None when the file is missing or not XML, the type is unknown or not a level definition; the
// log says which and why.
Ref<ILevelDef> LoadLevelDef(const TLevelDefRef& ref);

class ILevelDefRefCollection : public virtual ICollection, public virtual ILevelDisplayNames {
 public:
  // The reference of that level number (by its decimal text); none when absent.
  virtual Ref<TLevelDefRef> GetLevelDefRef(int level) const = 0;
  // ILevelDisplayNames: its "DisplayName"; empty when there is no such level.
  // LoadLevelDef of its reference; none when there is no such level.
  virtual Ref<ILevelDef> GetLevelDef(int level) const = 0;
  // Renumbers the entry (by index or name); false when it is absent or the number is taken.
  virtual bool SetLevelNumber(const TVariant& key, int level) = 0;
};

class TLevelDefRefCollection : public TDefCollection, public virtual ILevelDefRefCollection {
 public:
  void Initialize() override;
  Ref<TLevelDefRef> GetLevelDefRef(int level) const override;
  std::string GetDisplayName(int level) const override;
  Ref<ILevelDef> GetLevelDef(int level) const override;
  bool SetLevelNumber(const TVariant& key, int level) override;
};

}  // namespace lumessa
