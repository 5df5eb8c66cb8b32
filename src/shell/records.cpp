/*
 * Keeps the high-score tables and the per-level records, and reads and writes them as player
 * files. THighScores is built from kHighScoresDefinition, whose "record_table" entries create
 * TRecordTable objects. Each table's "record_structure" lists the parameters every TRecord gets,
 * and the table keeps its records sorted by score, highest first, at most max_records long. Load
 * fills only the tables the definition made, from the player's file or from the application
 * folder's copy, and a file read only in part blocks Save. TLevelRecords holds named tables of
 * TLevelRecord, one per level number, each a free set of named parameters; its file may add tables
 * of its own.
 */
#include "shell/records.h"

#include <algorithm>

#include "archives/program_keys.h"
#include "core/text.h"
#include "persistence/languages.h"
#include "shell/player_files.h"

namespace lumessa {

namespace {

// The root element of both "highscores.dat" and "records.dat".
constexpr std::string_view kHighScoresRoot = "highscores";
constexpr std::string_view kLevelRecordsRoot = "highscores";

// Names records "Record1", "Record2", ... for the whole run.
int64_t NextRecordNumber() {
  // One counter serves the whole process, so every record's name is distinct. This matters because
  // the record collections add, move and find records by name.
  static int64_t counter = 0;
  return ++counter;
}

bool IsConstant(const Ref<IRecord>& record) {
  // An entry whose "Const" parameter reads "yes", in any case, is a fixed entry. FindLiveEntry
  // passes over it, so Submit never overwrites it and it never counts as the player's own entry.
  return EqualsIgnoreCase(record->GetParams()->GetValue("Const").ToString(), "yes");
}

// The player's file, or the application folder's copy when the player has none or the defaults
// are asked for. A player file that is there but unreadable is reported as such: the defaults
// must not silently take the place of the player's own scores.
TPlayerFile ReadWithDefaults(IEngine& files, std::string_view fileName, std::string_view key,
                             std::string_view root, bool fromDefaults) {
  if (!fromDefaults) {
    TPlayerFile own = ReadPlayerFile(files, files.GetUserDataFolder(), fileName, key, root);
    // Only a missing player file falls back to the application folder. Loaded and unreadable
    // results are returned as they are.
    if (own.state != TPlayerFileState::Missing) return own;
  }
  return ReadPlayerFile(files, files.GetApplicationFolder(), fileName, key, root);
}

}  // namespace

// Each "record_table" entry becomes one table through THighScores::SetCreationParam. Its
// "record_structure" in turn becomes each record's parameter list through
// TRecord::SetCreationParam.
const std::string_view kHighScoresDefinition =
    "\\record_table={name=main\\max_records=10\\record_structure={param=Score\\param=Player"
    "\\param=Level\\param=Const}}"
    "\\record_table={name=balance\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=bingo\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=boxer\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=cards\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=cardhits\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=run\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=massage\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=wonderfall\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=wonderfall2\\max_records=5\\record_structure={param=Score"
    "\\param=stars\\param=Player}}"
    "\\record_table={name=disks\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=trees\\max_records=5\\record_structure={param=Score\\param=stars"
    "\\param=Player}}"
    "\\record_table={name=cardmemory\\max_records=5\\record_structure={param=Score"
    "\\param=stars\\param=Player}}";

// Gets the score from the "Score" parameter. An integer is used as it is, a real goes through
// ToInt, and a string is trimmed first, so " 42 " gives 42. A null collection, a missing
// parameter, text that is not a number, or any other kind gives -1, which CanEnter refuses.
int64_t ScoreOf(const Ref<IParamCollection>& params) {
  Ref<IParam> param = params ? params->Get(TVariant("Score")) : Ref<IParam>();
  if (!param) return -1;
  const TVariant value = param->GetValue();
  if (value.IsInt()) return value.AsIntRaw();
  if (value.IsReal()) return value.ToInt(-1);
  if (value.IsString()) return ParseInt(Trim(value.AsStringRef())).value_or(-1);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// TRecord

void TRecord::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("record");
  params_ = NewObject<TParamCollection>();
  // Each new record takes the next run-wide number, e.g. "Record7", and Append and IndexOf use
  // that name as its key.
  SetName("Record" + FormatInt(NextRecordNumber()));
}

void TRecord::SetCreationParam(std::string_view name, std::string_view value) {
  // Each "param" creation entry adds one parameter with an empty value. An empty name, or one
  // already present, adds nothing, so the structure decides which fields a record has.
  if (EqualsIgnoreCase(name, "param") && !value.empty() && !params_->Get(TVariant(value)))
    params_->SetValue(value, TVariant());
}

void TRecord::LoadProperties(const Ref<IHierStorage>& storage) {
  Ref<IHierStorage> params = storage ? storage->GetChild("params", 0) : Ref<IHierStorage>();
  // Only parameters the structure already made are filled; a name in the file that the structure
  // lacks is dropped. Values pass through ExpandText on the way in, as SaveProperties passes them
  // through EscapeMacros on the way out.
  ForEachChild(params, "param", kMaxLoadedItems, [this](const Ref<IHierStorage>& node) {
    if (Ref<IParam> param = params_->Get(TVariant(ReadString(node, "name"))))
      param->SetValue(ExpandText(node->GetText()));
  });
}

void TRecord::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  Ref<IHierStorage> params = storage->AddChild("params");
  // Without a "params" node, no parameter is written.
  if (!params) return;
  for (int i = 0; i < params_->Count(); ++i) {
    Ref<IParam> param = params_->Get(i);
    Ref<IHierStorage> node = param ? params->AddChild("param") : Ref<IHierStorage>();
    if (!node) continue;
    node->WriteValue("name", param->GetName());
    node->SetText(EscapeMacros(param->GetValue().ToString()));
  }
}

// ---------------------------------------------------------------------------------------------
// TRecordCollection

void TRecordCollection::Initialize() {
  TPersistItemCollection::Initialize();
  SetNodeName("records");
  SetItemNodeName("record");
}

bool TRecordCollection::Append(const Ref<IRecord>& record) {
  if (!record) return false;
  // A null record is refused; otherwise the record is added under its name.
  return items_.Add(Ref<IInterface>(record), false, -1, record->GetName()) != nullptr;
}

bool TRecordCollection::MoveToEnd(const Ref<IRecord>& record) {
  // Moves the record, found by its name, to the last place. SortRecords is built on this.
  return record && items_.Move(record->GetName(), TVariant(int64_t(-1)));
}

Ref<IInterface> TRecordCollection::CreateItem(const Ref<IHierStorage>& node) {
  (void)node;
  // The node is not read. Every loaded record is built from the collection's structure, so it has
  // the table's fields before its values are loaded.
  return Ref<IInterface>(CreateObject(TObjectClass::Of<TRecord>(), structure_));
}

void TRecordCollection::AddItem(const Ref<IInterface>& item) {
  Append(Query<IRecord>(item));
}

// ---------------------------------------------------------------------------------------------
// TRecordTable

void TRecordTable::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("recordtable");
  records_ = NewObject<TRecordCollection>();
}

void TRecordTable::SetCreationParam(std::string_view name, std::string_view value) {
  if (EqualsIgnoreCase(name, "name")) {
    SetName(value);
  } else if (EqualsIgnoreCase(name, "record_structure")) {
    structure_ = value;
    // The collection gets the same structure, so the records it creates while loading match
    // NewRecord's.
    records_->SetStructure(structure_);
  } else if (EqualsIgnoreCase(name, "max_records")) {
    // A number is clamped to 0..kMaxRecordsLimit, so "-3" gives 0. Text that does not parse leaves
    // the previous maximum.
    if (std::optional<int64_t> max = ParseInt(Trim(value)))
      maxRecords_ = int(std::clamp<int64_t>(*max, 0, kMaxRecordsLimit));
  }
}

Ref<IRecord> TRecordTable::NewRecord() const {
  return Query<IRecord>(CreateObject(TObjectClass::Of<TRecord>(), structure_));
}

bool TRecordTable::CanEnter(int64_t score) const {
  // Zero and negative scores never enter, including ScoreOf's -1.
  if (score <= 0) return false;
  const int count = records_->Count();
  // A table below its maximum takes any positive score.
  if (count < maxRecords_) return true;
  Ref<IRecord> last = count > 0 ? records_->Get(count - 1) : Ref<IRecord>();
  // A full table takes only a score above its last, lowest entry: with five entries ending at 100,
  // a score of 100 is refused and 101 enters. A maximum of 0 leaves no last entry and refuses
  // every score.
  return last && last->GetScore() < score;
}

bool TRecordTable::NeedsSorting() const {
  // True when any neighbouring pair is out of descending order; equal scores count as sorted.
  for (int i = 0; i + 1 < records_->Count(); ++i)
    if (records_->Get(i)->GetScore() < records_->Get(i + 1)->GetScore()) return true;
  return false;
}

void TRecordTable::SortRecords() {
  // Each pass moves the highest-scoring of the first p + 1 records to the end, so the records end
  // up highest first. For scores 5, 9, 7: pass one moves 9, giving 5, 7, 9; pass two moves 7,
  // giving 5, 9, 7; pass three moves 5, giving 9, 7, 5.
  for (int p = records_->Count() - 1; p >= 0; --p) {
    Ref<IRecord> candidate = records_->Get(0);
    // The scan starts from the first record and replaces it only on a strictly higher score.
    int64_t best = candidate->GetScore();
    for (int i = p; i >= 1; --i) {
      Ref<IRecord> record = records_->Get(i);
      if (const int64_t score = record->GetScore(); score > best) {
        candidate = record;
        best = score;
      }
    }
    records_->MoveToEnd(candidate);
  }
}

void TRecordTable::TrimToMaximum() {
  while (records_->Count() > maxRecords_) records_->Delete(records_->Count() - 1);
}

void TRecordTable::Insert(const Ref<IRecord>& record) {
  if (!records_->Append(record)) return;
  if (NeedsSorting()) SortRecords();
  // The new record's place is looked up by name after sorting.
  newIndex_ = records_->IndexOf(record->GetName());
  TrimToMaximum();
  // Trimming drops the lowest entries. If the new record was among them, its index is past the end
  // and no entry is marked new.
  if (newIndex_ >= records_->Count()) newIndex_ = -1;
}

Ref<IRecord> TRecordTable::AddRecord(const Ref<IParamCollection>& params) {
  // Checked before anything is built, so a score that cannot enter returns none and leaves the
  // table unchanged. A null collection scores -1, so params is never used unchecked below.
  if (!CanEnter(ScoreOf(params))) return {};
  Ref<IRecord> record = NewRecord();
  if (!record) return {};
  Ref<IParamCollection> own = record->GetParams();
  // Only the structure's fields are copied. Other given parameters are ignored, and fields the
  // caller does not give stay empty.
  for (int i = 0; i < own->Count(); ++i) {
    Ref<IParam> param = own->Get(i);
    if (Ref<IParam> given = params->Get(TVariant(param->GetName())))
      param->SetValue(given->GetValue());
  }
  Insert(record);
  return record;
}

Ref<IRecord> TRecordTable::FindLiveEntry(std::string_view player) const {
  // Returns the first non-constant record whose "Player" matches, ignoring case.
  for (int i = 0; i < records_->Count(); ++i) {
    Ref<IRecord> record = records_->Get(i);
    if (EqualsIgnoreCase(record->GetParams()->GetValue("Player").ToString(), player) &&
        !IsConstant(record))
      return record;
  }
  return {};
}

Ref<IRecord> TRecordTable::AddPlayerRecord(const Ref<IParamCollection>& params) {
  // A player who already has a live entry gets no second one. The result is then none, as it is
  // for null params.
  if (!params || FindLiveEntry(params->GetValue("Player").ToString())) return {};
  return AddRecord(params);
}

bool TRecordTable::Submit(const Ref<IParamCollection>& params) {
  if (!params) return false;
  const std::string player = params->GetValue("Player").ToString();
  // Without a "Score" parameter the score is 0, which CanEnter refuses.
  const int64_t score = params->Get(TVariant("Score")) ? ScoreOf(params) : 0;
  if (!CanEnter(score)) return false;
  if (records_->Count() == 0) return bool(AddRecord(params));
  Ref<IRecord> entry = FindLiveEntry(player);
  // With no live entry for the player, a new record is added, and the result says whether it
  // entered.
  if (!entry) return bool(AddRecord(params));
  Ref<IParamCollection> own = entry->GetParams();
  // The player's live entry has every given field of its structure overwritten in place. It keeps
  // its name, and no record is added or dropped.
  for (int i = 0; i < own->Count(); ++i) {
    Ref<IParam> param = own->Get(i);
    if (Ref<IParam> given = params->Get(TVariant(param->GetName())))
      param->SetValue(given->GetValue());
  }
  // Here the result is true only when the changed score forced a re-sort; the entry is marked new
  // either way.
  const bool reordered = NeedsSorting();
  if (reordered) SortRecords();
  newIndex_ = records_->IndexOf(entry->GetName());
  return reordered;
}

void TRecordTable::Clear() {
  newIndex_ = -1;
  records_->Clear();
}

void TRecordTable::LoadProperties(const Ref<IHierStorage>& storage) {
  // Loading replaces the records outright, and the new-entry mark with them.
  records_->Clear();
  newIndex_ = -1;
  // A list longer than the table is damaged data; its first entries are kept.
  Ref<IHierStorage> list = storage ? storage->GetChild("records", 0) : Ref<IHierStorage>();
  // The limit is the table's maximum, so max_records must already be set from the creation
  // parameters when the table is loaded.
  ForEachChild(list, "record", maxRecords_, [this](const Ref<IHierStorage>& node) {
    Ref<IRecord> record = NewRecord();
    LoadObject(record, node);
    records_->Append(record);
  });
  // Records stored in any order come out highest first.
  if (NeedsSorting()) SortRecords();
}

void TRecordTable::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(records_, storage, "records");
}

// ---------------------------------------------------------------------------------------------
// TRecordTableCollection

void TRecordTableCollection::Initialize() {
  TPersistItemCollection::Initialize();
  SetNodeName("recordtables");
  SetItemNodeName("recordtable");
}

bool TRecordTableCollection::Append(const Ref<IRecordTable>& table) {
  // A table needs a non-empty name, since that name is its key in the collection.
  if (!table || table->GetName().empty()) return false;
  return items_.Add(Ref<IInterface>(table), false, -1, table->GetName()) != nullptr;
}

void TRecordTableCollection::LoadItem(const Ref<IHierStorage>& node) {
  // Only a table that already exists is filled; a table in the file under any other name is
  // skipped.
  if (Ref<IRecordTable> table = Get(TVariant(ReadString(node, "name")))) LoadObject(table, node);
}

// ---------------------------------------------------------------------------------------------
// THighScores

void THighScores::Initialize() {
  TPersistObject::Initialize();
  SetNodeName(kHighScoresRoot);
  tables_ = NewObject<TRecordTableCollection>();
}

void THighScores::SetCreationParam(std::string_view name, std::string_view value) {
  // Tables come only from "record_table" entries, and each entry's value is that table's own
  // creation text.
  if (EqualsIgnoreCase(name, "record_table"))
    tables_->Append(Query<IRecordTable>(CreateObject(TObjectClass::Of<TRecordTable>(), value)));
}

bool THighScores::CanEnter(int64_t score, std::string_view table) const {
  Ref<IRecordTable> t = Table(table);
  // When Table finds no table of that name, nothing enters.
  return t && t->CanEnter(score);
}

Ref<IRecord> THighScores::AddRecord(const Ref<IParamCollection>& params, std::string_view table) {
  Ref<IRecordTable> t = Table(table);
  return t && params ? t->AddRecord(params) : Ref<IRecord>();
}

Ref<IRecord> THighScores::AddPlayerRecord(const Ref<IParamCollection>& params,
                                          std::string_view table) {
  Ref<IRecordTable> t = Table(table);
  return t && params ? t->AddPlayerRecord(params) : Ref<IRecord>();
}

bool THighScores::Submit(const Ref<IParamCollection>& params, std::string_view table) {
  Ref<IRecordTable> t = Table(table);
  return t && t->Submit(params);
}

void THighScores::ClearAll() {
  for (int i = 0; i < tables_->Count(); ++i) tables_->Get(i)->Clear();
}

void THighScores::ForgetNewRecords() {
  for (int i = 0; i < tables_->Count(); ++i) tables_->Get(i)->ForgetNewRecord();
}

bool THighScores::Load(IEngine* files, bool fromDefaults) {
  if (!files) return false;
  TPlayerFile file = ReadWithDefaults(*files, kHighScoresFileName, kHighScoresFileKey,
                                      kHighScoresRoot, fromDefaults);
  // A missing or unreadable file returns false and leaves the tables as they are.
  if (file.state != TPlayerFileState::Loaded) return false;
  LoadProperties(file.root);
  // A file read only in part makes later Saves refuse, so its unread rest is not lost by being
  // overwritten.
  loadedInPart_ = !file.whole;
  return true;
}

bool THighScores::Save(IEngine* files) {
  // While loadedInPart_ is set the file is not written, and RefuseToOverwritePartialFile gives the
  // result.
  if (files && loadedInPart_) return RefuseToOverwritePartialFile(kHighScoresFileName);
  return files && WritePlayerFile(*files, Ref<IStorable>(this), kHighScoresRoot,
                                  kHighScoresFileName, kHighScoresFileKey);
}

// The tables are the definition's; the file only fills them.
void THighScores::LoadProperties(const Ref<IHierStorage>& storage) {
  Ref<IHierStorage> list = storage ? storage->GetChild("recordtables", 0) : Ref<IHierStorage>();
  ForEachChild(list, "recordtable", kMaxLoadedItems, [this](const Ref<IHierStorage>& node) {
    if (Ref<IRecordTable> table = Table(ReadString(node, "name"))) LoadObject(table, node);
  });
}

void THighScores::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(tables_, storage, "recordtables");
}

Ref<THighScores> CreateHighScores() {
  // The definition's creation entries build every table before any file is loaded.
  return Query<THighScores>(CreateObject(TObjectClass::Of<THighScores>(), kHighScoresDefinition));
}

// ---------------------------------------------------------------------------------------------
// TLevelRecord

void TLevelRecord::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("levelrecord");
  params_ = NewObject<TParamCollection>();
}

int64_t TLevelRecord::GetIntParam(std::string_view name, int64_t fallback, bool writeDefault) {
  Ref<IParam> param = params_->Get(TVariant(name));
  if (!param) {
    // With writeDefault the fallback is stored, so later reads and the next Save see it.
    if (writeDefault) params_->SetValue(name, TVariant(fallback));
    return fallback;
  }
  // A present value that does not convert also gives the fallback.
  return param->GetValue().ToInt(fallback);
}

std::string TLevelRecord::GetTextParam(std::string_view name, std::string_view fallback,
                                       bool writeDefault) {
  Ref<IParam> param = params_->Get(TVariant(name));
  if (!param) {
    if (writeDefault) params_->SetValue(name, TVariant(fallback));
    return std::string(fallback);
  }
  return param->GetValue().ToString();
}

void TLevelRecord::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // Cleared first, so loading replaces the parameters rather than merging them.
  params_->Clear();
  ForEachChild(storage ? storage->GetChild("params", 0) : Ref<IHierStorage>(), "param",
               kMaxLoadedItems, [this](const Ref<IHierStorage>& node) {
                 // Each value is kept as text, whatever kind it had when stored; GetIntParam
                 // converts it on reading.
                 params_->SetValue(ReadString(node, "name"), TVariant(ReadString(node, "value")));
               });
}

void TLevelRecord::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(params_, storage, "params");
}

// ---------------------------------------------------------------------------------------------
// TLevelRecordCollection, TLevelRecordTable

void TLevelRecordCollection::Initialize() {
  TPersistItemCollection::Initialize();
  SetNodeName("levelrecords");
  SetItemNodeName("levelrecord");
}

bool TLevelRecordCollection::Append(const Ref<ILevelRecord>& record) {
  if (!record || record->GetName().empty()) return false;
  return items_.Add(Ref<IInterface>(record), false, -1, record->GetName()) != nullptr;
}

Ref<IInterface> TLevelRecordCollection::CreateItem(const Ref<IHierStorage>& node) {
  (void)node;
  return Ref<IInterface>(NewObject<TLevelRecord>());
}

void TLevelRecordCollection::AddItem(const Ref<IInterface>& item) {
  Append(Query<ILevelRecord>(item));
}

void TLevelRecordCollection::LoadItems(const Ref<IHierStorage>& storage) {
  ForEachChild(storage, ItemNodeName(), kMaxLoadedItems,
               [this](const Ref<IHierStorage>& node) { LoadItem(node); });
}

void TLevelRecordTable::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("levelrecordtable");
  records_ = NewObject<TLevelRecordCollection>();
}

void TLevelRecordTable::SetCreationParam(std::string_view name, std::string_view value) {
  if (EqualsIgnoreCase(name, "name")) SetName(value);
}

Ref<ILevelRecord> TLevelRecordTable::GetLevelRecord(int level, bool create) {
  // Records are keyed by the level's decimal text, so level 12 is "12".
  const std::string name = FormatInt(level);
  if (Ref<ILevelRecord> record = records_->Get(TVariant(name))) return record;
  if (!create) return {};
  Ref<TLevelRecord> record = NewObject<TLevelRecord>();
  record->SetName(name);
  // A record that cannot be added gives none.
  return records_->Append(record) ? Ref<ILevelRecord>(record) : Ref<ILevelRecord>();
}

void TLevelRecordTable::LoadProperties(const Ref<IHierStorage>& storage) {
  records_->Clear();
  LoadObjectFromChild(records_, storage, "levelrecords", 0);
}

void TLevelRecordTable::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(records_, storage, "levelrecords");
}

// ---------------------------------------------------------------------------------------------
// TLevelRecordTableCollection, TLevelRecords

void TLevelRecordTableCollection::Initialize() {
  TPersistItemCollection::Initialize();
  SetNodeName("levelrecordtables");
  SetItemNodeName("levelrecordtable");
}

bool TLevelRecordTableCollection::Append(const Ref<ILevelRecordTable>& table) {
  if (!table || table->GetName().empty()) return false;
  return items_.Add(Ref<IInterface>(table), false, -1, table->GetName()) != nullptr;
}

void TLevelRecordTableCollection::LoadItem(const Ref<IHierStorage>& node) {
  const std::string name = ReadString(node, "name");
  // Unnamed tables in the file are skipped.
  if (name.empty()) return;
  Ref<ILevelRecordTable> table = Get(TVariant(name));
  // Unlike the high scores, a table named in the file but not yet present is created and kept.
  if (!table) {
    Ref<TLevelRecordTable> created = NewObject<TLevelRecordTable>();
    created->SetName(name);
    if (!Append(created)) return;
    table = created;
  }
  LoadObject(table, node);
}

void TLevelRecordTableCollection::LoadItems(const Ref<IHierStorage>& storage) {
  ForEachChild(storage, ItemNodeName(), kMaxLoadedItems,
               [this](const Ref<IHierStorage>& node) { LoadItem(node); });
}

void TLevelRecords::Initialize() {
  TPersistObject::Initialize();
  SetNodeName(kLevelRecordsRoot);
  tables_ = NewObject<TLevelRecordTableCollection>();
}

void TLevelRecords::SetCreationParam(std::string_view name, std::string_view value) {
  if (EqualsIgnoreCase(name, "level_record_table"))
    tables_->Append(
        Query<ILevelRecordTable>(CreateObject(TObjectClass::Of<TLevelRecordTable>(), value)));
}

Ref<ILevelRecord> TLevelRecords::StoreLevelRecord(const Ref<IParamCollection>& params,
                                                  std::string_view table, int level) {
  Ref<ILevelRecordTable> t = tables_->Get(TVariant(table));
  Ref<ILevelRecord> record = t ? t->GetLevelRecord(level, true) : Ref<ILevelRecord>();
  // With no table or no record the result is none. With null params the record comes back
  // unchanged.
  if (!record || !params) return record;
  // Every named given parameter is written over, or added to, the record; unnamed ones are
  // skipped. Parameters the record has but the call lacks stay as they are.
  for (int i = 0; i < params->Count(); ++i)
    if (Ref<IParam> param = params->Get(i); param && !param->GetName().empty())
      record->GetParams()->SetValue(param->GetName(), param->GetValue());
  return record;
}

bool TLevelRecords::Load(IEngine* files, bool fromDefaults) {
  if (!files) return false;
  TPlayerFile file =
      ReadWithDefaults(*files, kRecordsFileName, kRecordsFileKey, kLevelRecordsRoot, fromDefaults);
  if (file.state != TPlayerFileState::Loaded) return false;
  LoadProperties(file.root);
  loadedInPart_ = !file.whole;
  return true;
}

bool TLevelRecords::Save(IEngine* files) {
  // Follows the same rule as THighScores::Save.
  if (files && loadedInPart_) return RefuseToOverwritePartialFile(kRecordsFileName);
  return files && WritePlayerFile(*files, Ref<IStorable>(this), kLevelRecordsRoot, kRecordsFileName,
                                  kRecordsFileKey);
}

void TLevelRecords::LoadProperties(const Ref<IHierStorage>& storage) {
  // Tables named in the file are filled or created by LoadItem; tables the file does not name are
  // kept.
  LoadObjectFromChild(tables_, storage, "levelrecordtables", 0);
}

void TLevelRecords::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(tables_, storage, "levelrecordtables");
}

}  // namespace lumessa
