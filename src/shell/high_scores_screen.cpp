/*
 * High-score screen that shows the "main" record table in its grid and records the current
 * profile. Scores, profiles and level names come from game parts found through the owner.
 * BeforeShow binds the table; with "ShowNewRecord" it submits the profile and chooses what
 * AfterShow does once the screen has appeared. A new rank opens the new-record screen; otherwise
 * the screen closes. A "button_yes" answer from the clear-scores query empties, reloads and saves
 * the scores, then rebinds the grid.
 */
#include "shell/high_scores_screen.h"

#include <utility>

#include "core/text.h"
#include "persistence/param_collection.h"
#include "shell/profiles.h"
#include "shell/records.h"

namespace lumessa {

namespace {

constexpr std::string_view kGridName = "high_scores_grid";
constexpr std::string_view kMainTable = "main";
constexpr std::string_view kNewRecordScreen = "GS_NewRecord";
constexpr std::string_view kClearQueryScreen = "GS_ClearHighScores";

}  // namespace

void TLumessaGameScreenHighScores::LoadProperties(const Ref<IHierStorage>& storage) {
  TGameScreen::LoadProperties(storage);
  // Looked up once the window is loaded. Done drops it before the base releases the window.
  grid_ = FindWidget(kGridName);
}

void TLumessaGameScreenHighScores::Done() {
  grid_.reset();
  TGameScreen::Done();
}

void TLumessaGameScreenHighScores::ShowMainTable() {
  Ref<IHighScores> scores = GamePart<IHighScores>(Owner(), kHighScoresPart);
  Ref<IRecordTable> main =
      scores ? scores->GetTables()->Get(TVariant(kMainTable)) : Ref<IRecordTable>();
  if (grid_) grid_->SetProperty("recordtable", TVariant(main));
}

void TLumessaGameScreenHighScores::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // Reset on every show, so a plain show leaves the screen open.
  afterShow_ = TAfterShow::Nothing;
  if (params && params->GetValue("ShowNewRecord").ToBool(false))
    afterShow_ = SubmitCurrentProfile() ? TAfterShow::OpenNewRecord : TAfterShow::Close;
  ShowMainTable();
}

void TLumessaGameScreenHighScores::AfterShow(const Ref<IParamCollection>& params) {
  TGameScreen::AfterShow(params);
  // Taken and cleared in one step, so the chosen action runs once per show.
  const TAfterShow next = std::exchange(afterShow_, TAfterShow::Nothing);
  if (!Owner()) return;
  if (next == TAfterShow::OpenNewRecord)
    Owner()->ShowScreen(kNewRecordScreen, NewObject<TParamCollection>());
  else if (next == TAfterShow::Close)
    Owner()->CloseScreen(Ref<IGameScreenSlave>(this), {});
}

std::string TLumessaGameScreenHighScores::LevelText(int level) const {
  Ref<ILevelDisplayNames> levels = GamePart<ILevelDisplayNames>(Owner(), kLevelDisplayNamesPart);
  std::string text = levels ? levels->GetDisplayName(level) : std::string();
  // Without a display name for the level, a fixed fallback text is used.
  return text.empty() ? std::string("10-5") : text;
}

bool TLumessaGameScreenHighScores::SubmitCurrentProfile() {
  if (!Owner()) return false;
  Ref<IHighScores> scores = GamePart<IHighScores>(Owner(), kHighScoresPart);
  Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(Owner(), kProfilesPart);
  Ref<IUserProfile> profile = profiles ? profiles->GetCurrent() : Ref<IUserProfile>();
  if (!scores || !profile) return false;
  Ref<IParamCollection> own = profile->GetParams();
  Ref<IParamCollection> entry = NewObject<TParamCollection>();
  entry->SetValue("Player", profile->GetName());
  // Score is the profile's "earnings", 0 when absent; the level defaults to 1.
  entry->SetValue("Score", own->GetValue("earnings", int64_t(0)));
  entry->SetValue("Level", LevelText(int(own->GetValue("Level", 1).ToInt(1))));
  entry->SetValue("Const", "no");
  // The scores are saved whether or not the entry took a new rank.
  const bool newRank = scores->Submit(entry, kMainTable);
  scores->Save(Owner()->GetEngine().get());
  return newRank;
}

void TLumessaGameScreenHighScores::OnChildClosed(std::string_view name,
                                                 const Ref<IParamCollection>& result) {
  TGameScreen::OnChildClosed(name, result);
  if (!EqualsIgnoreCase(name, kClearQueryScreen) || !result || !Owner()) return;
  if (!EqualsIgnoreCase(result->GetValue("Button").ToString(), "button_yes")) return;
  Ref<IHighScores> scores = GamePart<IHighScores>(Owner(), kHighScoresPart);
  if (!scores) return;
  IEngine* files = Owner()->GetEngine().get();
  // Cleared, then loaded and saved through the engine, before the grid is rebound to the new
  // table.
  scores->ClearAll();
  scores->Load(files, true);
  scores->Save(files);
  ShowMainTable();
}

}  // namespace lumessa
