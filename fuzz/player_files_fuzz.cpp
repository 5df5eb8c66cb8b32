// Player files as a damaged or hand-edited save holds them: any bytes are parsed as XML and loaded
// as profiles, high scores and level records. Besides crashes and hangs it checks the tables'
// promises (rank order, never more entries than the maximum) after loading and after a
// submission, that saved profiles load back to the same text, and that the map takes any profile
// to a playable state and keeps it there through a level's result.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/param_collection.h"
#include "persistence/xml_storage.h"
#include "salon/map_screen.h"
#include "shell/profiles.h"
#include "shell/records.h"

using namespace lumessa;

namespace {

void CheckTables(const Ref<THighScores>& scores) {
  Ref<IRecordTableCollection> tables = scores->GetTables();
  for (int t = 0; t < tables->Count(); ++t) {
    Ref<TRecordTable> table = Query<TRecordTable>(tables->Get(t));
    Ref<IRecordCollection> records = table->GetRecords();
    if (records->Count() > table->GetMaxRecords()) __builtin_trap();
    for (int i = 0; i + 1 < records->Count(); ++i)
      if (records->Get(i)->GetScore() < records->Get(i + 1)->GetScore()) __builtin_trap();
  }
}

// Every counter the map keeps is within its range, and the level is a level.
void CheckProgress(IParamCollection& profile) {
  const int64_t level = profile.GetValue("Level").ToInt(-1);
  if (level < 1 || level > kLevelAfterLast) __builtin_trap();
  if (ClampProgressCounters(profile)) __builtin_trap();  // nothing left to hold back
}

// What the map does with a profile when it opens and when a level closes, with the other
// profiles' parameters standing in for the level's result.
void RunMap(const Ref<TUserProfileCollection>& profiles) {
  for (int i = 0; i < profiles->Count(); ++i) {
    Ref<IParamCollection> profile = profiles->Get(TVariant(int64_t(i)))->GetParams();
    ClampProgressCounters(*profile);
    const int current = ReadCurrentLevel(*profile);
    CheckProgress(*profile);
    for (int j = 0; j < profiles->Count(); ++j) {
      Ref<IParamCollection> result = profiles->Get(TVariant(int64_t(j)))->GetParams();
      const int before = ReadCurrentLevel(*profile);
      const TLevelOutcome outcome = RecordLevelResult(*profile, result.get(), before);
      if (outcome.currentLevel != ReadCurrentLevel(*profile)) __builtin_trap();
      if (outcome.currentLevel < before || outcome.currentLevel > before + 1) __builtin_trap();
      CheckProgress(*profile);
    }
    RaiseSkillLevel(*profile, nullptr);
    (void)LevelState(current, current, 0, 0);
  }
}

std::optional<std::string> SavedText(const Ref<IStorable>& object, std::string_view root) {
  Ref<IHierStorageRoot> document = CreateStorage(root);
  object->Save(Query<IHierStorage>(document));
  return document->GetDocumentText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ref<IHierStorage> root =
      LoadStorageFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!root) return 0;

  Ref<THighScores> scores = CreateHighScores();
  LoadObject(scores, root);
  CheckTables(scores);
  Ref<IParamCollection> entry = NewObject<TParamCollection>();
  entry->SetValue("Player", root->GetNodeName());
  entry->SetValue("Score", int64_t(size));
  scores->Submit(entry, "main");
  scores->AddPlayerRecord(entry, "run");
  CheckTables(scores);

  Ref<TLevelRecords> levels = NewObject<TLevelRecords>();
  LoadObject(levels, root);
  levels->StoreLevelRecord(entry, "best", 1);

  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  LoadObject(profiles, root);
  std::optional<std::string> saved = SavedText(profiles, "userprofiles");
  if (!saved) __builtin_trap();
  Ref<TUserProfileCollection> again = NewObject<TUserProfileCollection>();
  LoadObject(again, LoadStorageFromText(*saved));
  if (SavedText(again, "userprofiles") != saved) __builtin_trap();  // what we write, we read

  RunMap(again);

  ClearStorageCache();  // "_outstorage" files the input named
  return 0;
}
