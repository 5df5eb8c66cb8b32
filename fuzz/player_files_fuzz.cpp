// Player files as a damaged or hand-edited save holds them: any bytes are parsed as XML and loaded
// as profiles, high scores and level records. Besides crashes and hangs it checks the tables'
// promises (rank order, never more entries than the maximum) after loading and after a
// submission, and that saved profiles load back to the same text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/param_collection.h"
#include "persistence/xml_storage.h"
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

  ClearStorageCache();  // "_outstorage" files the input named
  return 0;
}
