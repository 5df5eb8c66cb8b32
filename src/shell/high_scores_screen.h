// "LumessaGameScreenHighScores": the main high-score table in the grid "high_scores_grid".
// Opened with "ShowNewRecord" = "yes" it first submits the current profile's earnings; a new
// rank opens "GS_NewRecord", anything else closes the screen once it has appeared. The answer
// "button_yes" of the query "GS_ClearHighScores" puts the shipped defaults back.
#pragma once

#include <string>
#include <string_view>

#include "shell/game_screen.h"

namespace lumessa {

// The game part the level list is published under (by the salon, whose level references answer
// ILevelDisplayNames).
inline constexpr std::string_view kLevelDisplayNamesPart = "LevelDefRefs";

// What the screen needs of the game's level list (the game part kLevelDisplayNamesPart): the
// title the player sees for a level number, empty when the level is unknown.
class ILevelDisplayNames : public virtual IInterface {
 public:
  virtual std::string GetDisplayName(int level) const = 0;
};

class TLumessaGameScreenHighScores : public TGameScreen {
 public:
  void Done() override;
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;

  const Ref<IWidget>& Grid() const { return grid_; }

 protected:
  // Finds the grid once the window is loaded.
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  // Shows "main" in the grid; with "ShowNewRecord" the submission is made and saved here, so the
  // grid shows the new entry from the first frame.
  void BeforeShow(const Ref<IParamCollection>& params) override;
  // Opens "GS_NewRecord" or closes the screen after a submission.
  void AfterShow(const Ref<IParamCollection>& params) override;

  // The level's title for the table: the level list's display name, "10-5" when it has none.
  virtual std::string LevelText(int level) const;

 private:
  enum class TAfterShow { Nothing, OpenNewRecord, Close };

  void ShowMainTable();
  // Submits the current profile to "main" and saves; true when it took a new rank.
  bool SubmitCurrentProfile();

  Ref<IWidget> grid_;
  TAfterShow afterShow_ = TAfterShow::Nothing;
};

}  // namespace lumessa
