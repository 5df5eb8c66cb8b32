// The map: the hub between levels. It shows the salons as areas of a scrolling background with a
// button per level, moves the heroine's figure to the current level, starts levels and records
// their results in the player's profile.
//
//   progress bookkeeping            what the map reads and writes in a profile's parameters:
//                                   the current level, the level and salon states, a level's
//                                   result, the heroine's next skill level (no screen needed)
//   IGameScreenMap                  what the map's scenarios ask of it
//   TLumessaGameScreenMap           "LumessaGameScreenMap" ("GS_Map")
//   TLumessaMapScrollScenario       "LumessaMapScrollScenario": glides the background's
//                                   "mapshift" by the steps it is given
//   TLumessaMapBaseScenario         a state scenario that is given the map ("gamescreen_map")
//   TLumessaMapLevelTransferScenario  "LumessaMapLevelTransferScenario" (factory
//                                   "scenario_leveltransfer"): the figure walks on to the next
//                                   level, the map scrolls to its salon
//   TLumessaGameScreenMapNewSalon   "LumessaGameScreenMapNewSalon" ("GS_Map_NewSalon"): one
//                                   salon's picture
//
// Screens the map opens: "GS_Game" ("Level", "Replay"), "GS_Replay" ("level"),
// "GS_ReplayUpdate" ("prev_income", "new_income"), "GS_Map_NewSalon" ("SalonName",
// "newsalon"), "GS_Map_HintReplay", "GS_SelectLevel", "GS_Mirel" ("mirel_need_to_upgrade"),
// "GS_History", "GS_FinalHistory".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "salon/skill_levels.h"
#include "shell/game_screen.h"
#include "shell/profiles.h"
#include "widgets/scenario.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// Progress bookkeeping

inline constexpr int kLastLevel = 50;
// "Level" once every level is completed.
inline constexpr int kLevelAfterLast = kLastLevel + 1;
// Counters of a profile or a result above this are taken for damage and held here, so sums
// never overflow.
inline constexpr int64_t kMaxProgressCount = 1'000'000'000;

enum : int {
  kLevelLocked = 0,
  kLevelCurrent = 1,
  kLevelCompleted = 2,
  kLevelExpert = 3,
};

// The profile's current level, "Level": absent, not a number or outside 1..51, it is written
// back held within that range (the log says why).
int ReadCurrentLevel(IParamCollection& profile);

// Holds every counter the map keeps in a profile ("money", "earnings", "skills", "mirel_level",
// the bottles and the per-level records) within 0..kMaxProgressCount; a value that is not a
// number becomes 0. True when anything was written (the log names each).
bool ClampProgressCounters(IParamCollection& profile);

// 0 locked (level > current), 1 current, else 2 completed or 3 expert (best level money at
// least the expert money).
int LevelState(int level, int current, int64_t bestLevelMoney, int64_t expertMoney);
// 1 finished when current >= levelMin and levelMax < current, else 0.
int SalonState(int levelMin, int levelMax, int current);

// What a closed level screen's result did to the profile.
struct TLevelOutcome {
  enum TKind { kNothing, kForceQuit, kReplay, kFirstCompletion };
  TKind kind = kNothing;
  int level = 0;           // the level the result was recorded for
  int64_t prevIncome = 0;  // replay: the best total before and the replay's total
  int64_t newIncome = 0;
  bool improved = false;  // replay: the new total replaced the old one
  int currentLevel = 0;   // the current level afterwards
};

// Records the level screen's result in the profile's parameters (nothing for a forced quit or an
// unfinished level). A replay keeps the best total; a first completion of `current` adds the
// money, the earnings and the skills, keeps the level's figures and moves "Level" on.
TLevelOutcome RecordLevelResult(IParamCollection& profile, const IParamCollection* result,
                                int current);

// The heroine's next skill level: when the table has the level "mirel_level" + 1 with
// "skill_points" and the profile's "skills" reach them, "mirel_level" goes up by one. True then.
bool RaiseSkillLevel(IParamCollection& profile, const IMirelSkillLevelCollection* table);

// ---------------------------------------------------------------------------------------------
// The map

class IGameScreenMap : public virtual IInterface {
 public:
  virtual int GetCurrentLevel() const = 0;
  // The "mapshift" of "background".
  virtual int GetMapShift() const = 0;
  virtual void SetMapShift(int shift) = 0;
  // The scroll scenario glides the map by that many steps.
  virtual void ScrollBy(int steps) = 0;
  // The scroll scenario has not finished.
  virtual bool IsScrolling() const = 0;
  virtual Ref<IWidget> GetPersonage() const = 0;
  // The figure to the level's button (its salon's "map_x"/"map_y" plus the button's anchors).
  virtual void MovePersonageTo(int level) = 0;
  // None when no button has that level.
  virtual Ref<IWidget> GetLevelButton(int level) const = 0;
  // The first salon whose "level_min" .. "level_max" holds the level; none when no salon does.
  virtual Ref<IWidget> GetSalonOfLevel(int level) const = 0;
  virtual int GetLevelState(int level, int current) const = 0;
  virtual int GetSalonState(const Ref<IWidget>& salon, int current) const = 0;
};

class TLumessaGameScreenMap : public TGameScreen, public virtual IGameScreenMap {
 public:
  // Collects the salons ("background/salon*") and their level buttons ("inner/levels").
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  // Drops the names of scenarios that are gone or finished.
  void AdvanceTime(int dt) override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;

  // IGameScreenMap
  int GetCurrentLevel() const override { return current_; }
  int GetMapShift() const override;
  void SetMapShift(int shift) override;
  void ScrollBy(int steps) override;
  bool IsScrolling() const override;
  Ref<IWidget> GetPersonage() const override;
  void MovePersonageTo(int level) override;
  Ref<IWidget> GetLevelButton(int level) const override;
  Ref<IWidget> GetSalonOfLevel(int level) const override;
  int GetLevelState(int level, int current) const override;
  int GetSalonState(const Ref<IWidget>& salon, int current) const override;

  // Every button's and salon's state, the figure, the shift, the start button, "ps_ellipse".
  void Refresh();
  // Opens a screen over the map; false when it is not declared or already open.
  bool Open(std::string_view name, const Ref<IParamCollection>& params = nullptr);
  // The scenarios started in "scenario_group" and still running, by name.
  const std::vector<std::string>& RunningScenarios() const { return scenarios_; }
  // Creates the factory's scenario in "scenario_group" (not when one of its name is there),
  // gives it the map and the extra parameters and tracks it. None when nothing was created.
  Ref<IWidget> StartMapScenario(std::string_view factory, const Ref<IParamCollection>& extra);
  const std::vector<Ref<IWidget>>& Salons() const { return salons_; }

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;
  // The story introduction, once per profile.
  void AfterShow(const Ref<IParamCollection>& params) override;

 private:
  struct TLevelFacts {
    bool known = false;  // the level has a reference
    int64_t expertMoney = 0;
    bool showMap = false;
  };
  const TLevelFacts& Facts(int level) const;
  Ref<IUserProfile> Profile() const;
  void SaveProfiles() const;
  void ShowCounters();
  void StartLevel(int level, bool replay);
  void LevelClosed(const Ref<IParamCollection>& result);
  // After a first completion: the transfer on the map, or straight into the next level.
  void NextStep();
  Ref<IWidget> Scroller() const;
  Ref<IWidget> Ellipse() const;

  int current_ = 1;
  std::vector<Ref<IWidget>> salons_;
  std::map<int, Ref<IWidget>> buttons_;  // by level
  std::vector<std::string> scenarios_;
  bool nextStepPending_ = false;  // waits for "GS_Mirel" to close
  mutable std::map<int, TLevelFacts> facts_;
};

// ---------------------------------------------------------------------------------------------
// Scenarios

// Moves its target's "mapshift" ("mapwidget", default "window:/background") towards the sum of
// the steps given through "addscrollstep", held within "minshift" .. "maxshift", at "speed"
// pixels a second. It stays in its group between scrolls; "finished" reads true while it rests.
class TLumessaMapScrollScenario : public TScenario {
 public:
  const TPropertyTable& Properties() const override;
  void AddStep(int steps);
  bool IsFinished() const { return finished_; }

 protected:
  void DoAdvanceTime(int dt) override;

 private:
  Ref<IWidget> Target() const;

  std::string mapWidget_ = "window:/background";
  int speed_ = 900;
  int minShift_ = -100000;
  int maxShift_ = 100000;
  int lastStep_ = 0;
  double shift_ = 0;  // where the glide is, between whole pixels
  int goal_ = 0;
  bool finished_ = true;
};

class TLumessaMapBaseScenario : public TStateScenario {
 public:
  // "gamescreen_map" (the map, an IGameScreenMap) besides the state scenario's names.
  const TPropertyTable& Properties() const override;
  void Detach() override;
  void ClearReferences() override;
  const Ref<IGameScreenMap>& Map() const { return map_; }
  void SetMap(const Ref<IGameScreenMap>& map) { map_ = map; }

 private:
  Ref<IGameScreenMap> map_;
};

// States "enter" → "scrollmap" → "exit"; "level" is the level just completed (0 ends at once).
class TLumessaMapLevelTransferScenario : public TLumessaMapBaseScenario {
 public:
  TLumessaMapLevelTransferScenario();
  const TPropertyTable& Properties() const override;
  const std::string& NewSalon() const { return newSalon_; }

 private:
  void Enter();
  void Exit();

  int level_ = 0;
  std::string newSalon_;
};

// ---------------------------------------------------------------------------------------------
// New salon

class TLumessaGameScreenMapNewSalon : public TGameScreen {
 public:
  // Any click closes it.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  // The child of "salons" named by "SalonName" shown, the others hidden; the title of a salon
  // just reached only with "newsalon".
  void BeforeShow(const Ref<IParamCollection>& params) override;
};

// Registers the map's screens and scenarios (RegisterSalonClasses calls it).
void RegisterMapClasses();

}  // namespace lumessa
