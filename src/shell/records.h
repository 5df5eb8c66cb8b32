// Records and high scores, and the generic per-level record store.
//
//   IRecord, TRecord                    one entry of a table: parameters laid out by a structure
//                                       text, named "Record" + a number shared by all records
//   IRecordTable, TRecordTable          entries in rank order (best first) up to a maximum, with
//                                       the index of the newest entry
//   IHighScores, THighScores            the main table and one table per VIP mini-game, built
//                                       from kHighScoresDefinition; "highscores.dat"
//   ILevelRecords, TLevelRecords        tables of records named by level number; "records.dat"
//
// Scores are the records' "Score" parameter as an integer; a missing or non-numeric score ranks
// as -1, and only scores above 0 enter a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/params.h"
#include "engine/engine_api.h"
#include "persistence/param_collection.h"
#include "shell/game_api.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// Interfaces

class IRecord : public virtual INamedObject {
 public:
  virtual Ref<IParamCollection> GetParams() const = 0;
  // "Score" as an integer; -1 when missing or not a number.
  virtual int64_t GetScore() const = 0;
};

class IRecordCollection : public virtual ICollection {
 public:
  // By index or by name.
  virtual Ref<IRecord> Get(const TVariant& key) const = 0;
};

class IRecordTable : public virtual INamedObject {
 public:
  // In rank order, best first.
  virtual Ref<IRecordCollection> GetRecords() const = 0;
  // The position of the entry added or changed last; -1 for none.
  virtual int GetNewRecordIndex() const = 0;
  virtual void ForgetNewRecord() = 0;
  // Above 0, and either there is room or the last entry scores below it.
  virtual bool CanEnter(int64_t score) const = 0;
  // A new entry from the parameters of the table's structure, when its "Score" can enter; the
  // lowest entries beyond the maximum drop out. None when it cannot enter.
  virtual Ref<IRecord> AddRecord(const Ref<IParamCollection>& params) = 0;
  // AddRecord, unless the "Player" already has an entry that is not constant ("Const" = "yes").
  virtual Ref<IRecord> AddPlayerRecord(const Ref<IParamCollection>& params) = 0;
  // One live entry per player: the player's entry that is not constant takes the new values,
  // else a new entry is added. False when the score cannot enter, or when the player's changed
  // entry kept its rank.
  virtual bool Submit(const Ref<IParamCollection>& params) = 0;
  // Forgets the newest entry and removes all entries.
  virtual void Clear() = 0;
};

class IRecordTableCollection : public virtual ICollection {
 public:
  virtual Ref<IRecordTable> Get(const TVariant& key) const = 0;
};

// Operations naming a table that does not exist do nothing and answer false or none.
class IHighScores : public virtual IInterface {
 public:
  virtual Ref<IRecordTableCollection> GetTables() const = 0;
  virtual bool CanEnter(int64_t score, std::string_view table) const = 0;
  virtual Ref<IRecord> AddRecord(const Ref<IParamCollection>& params, std::string_view table) = 0;
  virtual Ref<IRecord> AddPlayerRecord(const Ref<IParamCollection>& params,
                                       std::string_view table) = 0;
  virtual bool Submit(const Ref<IParamCollection>& params, std::string_view table) = 0;
  virtual void ClearAll() = 0;
  virtual void ForgetNewRecords() = 0;
  // Reads "highscores.dat" from the user data folder, or the application folder's copy (the
  // shipped defaults) when the player has none or fromDefaults is asked. A file that does not
  // decipher or parse leaves the tables as they are. False unless a file was loaded.
  virtual bool Load(IEngine* files, bool fromDefaults) = 0;
  // Writes "highscores.dat" into the user data folder; false when it could not be written.
  virtual bool Save(IEngine* files) = 0;
};

class ILevelRecord : public virtual INamedObject {
 public:
  virtual Ref<IParamCollection> GetParams() const = 0;
  // The parameter as an integer; `fallback` when it is missing (then stored when writeDefault)
  // or not a number.
  virtual int64_t GetIntParam(std::string_view name, int64_t fallback, bool writeDefault) = 0;
  // The parameter as text; `fallback` when it is missing (then stored when writeDefault).
  virtual std::string GetTextParam(std::string_view name, std::string_view fallback,
                                   bool writeDefault) = 0;
};

class ILevelRecordCollection : public virtual ICollection {
 public:
  // By index, or by name (the level number as decimal text).
  virtual Ref<ILevelRecord> Get(const TVariant& key) const = 0;
};

class ILevelRecordTable : public virtual INamedObject {
 public:
  virtual Ref<ILevelRecordCollection> GetRecords() const = 0;
  // The record of that level; created when missing and `create` is set.
  virtual Ref<ILevelRecord> GetLevelRecord(int level, bool create) = 0;
};

class ILevelRecordTableCollection : public virtual ICollection {
 public:
  virtual Ref<ILevelRecordTable> Get(const TVariant& key) const = 0;
};

class ILevelRecords : public virtual IInterface {
 public:
  virtual Ref<ILevelRecordTableCollection> GetTables() const = 0;
  // The table's record of that level (created when missing) with every named parameter of
  // `params` copied into it; none when there is no such table.
  virtual Ref<ILevelRecord> StoreLevelRecord(const Ref<IParamCollection>& params,
                                             std::string_view table, int level) = 0;
  // As the high scores, with "records.dat".
  virtual bool Load(IEngine* files, bool fromDefaults) = 0;
  virtual bool Save(IEngine* files) = 0;
};

// ---------------------------------------------------------------------------------------------
// Records and tables

// "Score" of a parameter collection as records rank it: -1 when missing or not a number.
int64_t ScoreOf(const Ref<IParamCollection>& params);

class TRecord : public TPersistObject, public virtual IRecord {
 public:
  // Named "Record" + the next number of the counter shared by all records.
  void Initialize() override;
  // "param" = name declares a parameter (the structure text is a list of these).
  void SetCreationParam(std::string_view name, std::string_view value) override;

  Ref<IParamCollection> GetParams() const override { return params_; }
  int64_t GetScore() const override { return ScoreOf(params_); }

 protected:
  // Only the parameters the structure declared are filled, each value through the %macro%
  // expansion. The stored name is not taken: the record keeps its own, so names stay unique
  // among the records of this run.
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  // Child "params", one "param" per parameter: "name" and the value as the element's text.
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TParamCollection> params_;
};

class TRecordCollection : public TPersistItemCollection, public virtual IRecordCollection {
 public:
  // Node "records", items "record".
  void Initialize() override;
  Ref<IRecord> Get(const TVariant& key) const override { return GetAs<IRecord>(key); }

  // Loaded records get this structure.
  void SetStructure(std::string_view structure) { structure_ = structure; }
  bool Append(const Ref<IRecord>& record);
  // Re-inserts the record at the end.
  bool MoveToEnd(const Ref<IRecord>& record);

 protected:
  Ref<IInterface> CreateItem(const Ref<IHierStorage>& node) override;
  void AddItem(const Ref<IInterface>& item) override;

 private:
  std::string structure_;
};

class TRecordTable : public TPersistObject, public virtual IRecordTable {
 public:
  // Far beyond any table the game shows; larger maxima from a definition are cut to this.
  static constexpr int kMaxRecordsLimit = 1000;

  void Initialize() override;
  // "name", "record_structure" and "max_records".
  void SetCreationParam(std::string_view name, std::string_view value) override;

  Ref<IRecordCollection> GetRecords() const override { return records_; }
  int GetNewRecordIndex() const override { return newIndex_; }
  void ForgetNewRecord() override { newIndex_ = -1; }
  bool CanEnter(int64_t score) const override;
  Ref<IRecord> AddRecord(const Ref<IParamCollection>& params) override;
  Ref<IRecord> AddPlayerRecord(const Ref<IParamCollection>& params) override;
  bool Submit(const Ref<IParamCollection>& params) override;
  void Clear() override;

  const std::string& GetStructure() const { return structure_; }
  int GetMaxRecords() const { return maxRecords_; }
  // A new record of the table's structure, in no table yet.
  Ref<IRecord> NewRecord() const;

 protected:
  // The records of the "records" child replace the table's, brought into rank order and cut to
  // the maximum; the newest index is forgotten. The name is the table's own (tables are matched
  // by name before they load).
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  // Whether some record scores below its successor.
  bool NeedsSorting() const;
  // Selection by moving the best of the unsorted front to the end, as the game always did
  // (ties keep the order that gives).
  void SortRecords();
  // Appends, sorts when needed, remembers the newest index and drops what exceeds the maximum.
  void Insert(const Ref<IRecord>& record);
  void TrimToMaximum();
  // The player's entry that is not constant, if any.
  Ref<IRecord> FindLiveEntry(std::string_view player) const;

  Ref<TRecordCollection> records_;
  std::string structure_;
  int maxRecords_ = 10;
  int newIndex_ = -1;
};

class TRecordTableCollection : public TPersistItemCollection,
                               public virtual IRecordTableCollection {
 public:
  // Node "recordtables", items "recordtable".
  void Initialize() override;
  Ref<IRecordTable> Get(const TVariant& key) const override { return GetAs<IRecordTable>(key); }
  bool Append(const Ref<IRecordTable>& table);

 protected:
  // Fills the existing table of the node's "name"; other nodes are ignored.
  void LoadItem(const Ref<IHierStorage>& node) override;
};

// The tables of the game: "main" (10 entries: Score, Player, Level, Const) and one table of 5
// entries (Score, stars, Player) per VIP mini-game.
extern const std::string_view kHighScoresDefinition;

// The game's parts (IGameScreenOwner::GetPart) the shell registers: an IHighScores and an
// ILevelRecords.
inline constexpr std::string_view kHighScoresPart = "HighScores";
inline constexpr std::string_view kLevelRecordsPart = "LevelRecords";

class THighScores : public TPersistObject, public virtual IHighScores, public virtual IGamePart {
 public:
  void Initialize() override;
  // "record_table" = the creation parameters of one table.
  void SetCreationParam(std::string_view name, std::string_view value) override;

  Ref<IRecordTableCollection> GetTables() const override { return tables_; }
  bool CanEnter(int64_t score, std::string_view table) const override;
  Ref<IRecord> AddRecord(const Ref<IParamCollection>& params, std::string_view table) override;
  Ref<IRecord> AddPlayerRecord(const Ref<IParamCollection>& params,
                               std::string_view table) override;
  bool Submit(const Ref<IParamCollection>& params, std::string_view table) override;
  void ClearAll() override;
  void ForgetNewRecords() override;
  bool Load(IEngine* files, bool fromDefaults) override;
  bool Save(IEngine* files) override;
  using TPersistObject::Load;  // from and to storage, beside the file forms
  using TPersistObject::Save;

  Ref<IRecordTable> Table(std::string_view name) const { return tables_->Get(TVariant(name)); }

  // IGamePart: loaded from "highscores.dat" when the game has its engine.
  void OnGameAttached(IGameScreenOwner& game) override { Load(game.GetEngine().get(), false); }
  void OnGameDetached(IGameScreenOwner&) override {}

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TRecordTableCollection> tables_;
  bool loadedInPart_ = false;  // no Save replaces a file that was not loaded whole
};

// The game's high scores, built from kHighScoresDefinition.
Ref<THighScores> CreateHighScores();

// ---------------------------------------------------------------------------------------------
// Level records

class TLevelRecord : public TPersistObject, public virtual ILevelRecord {
 public:
  void Initialize() override;
  Ref<IParamCollection> GetParams() const override { return params_; }
  int64_t GetIntParam(std::string_view name, int64_t fallback, bool writeDefault) override;
  std::string GetTextParam(std::string_view name, std::string_view fallback,
                           bool writeDefault) override;

 protected:
  // The name, then the parameters (child "params").
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TParamCollection> params_;
};

class TLevelRecordCollection : public TPersistItemCollection,
                               public virtual ILevelRecordCollection {
 public:
  // Node "levelrecords", items "levelrecord".
  void Initialize() override;
  Ref<ILevelRecord> Get(const TVariant& key) const override { return GetAs<ILevelRecord>(key); }
  // False for a record without a name or with the name of one already held.
  bool Append(const Ref<ILevelRecord>& record);

 protected:
  Ref<IInterface> CreateItem(const Ref<IHierStorage>& node) override;
  // Records without a name, or with one loaded before, are left out.
  void AddItem(const Ref<IInterface>& item) override;
  // At most kMaxLoadedItems.
  void LoadItems(const Ref<IHierStorage>& storage) override;
};

class TLevelRecordTable : public TPersistObject, public virtual ILevelRecordTable {
 public:
  void Initialize() override;
  // "name".
  void SetCreationParam(std::string_view name, std::string_view value) override;
  Ref<ILevelRecordCollection> GetRecords() const override { return records_; }
  Ref<ILevelRecord> GetLevelRecord(int level, bool create) override;

 protected:
  // The records of the "levelrecords" child replace the table's.
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TLevelRecordCollection> records_;
};

class TLevelRecordTableCollection : public TPersistItemCollection,
                                    public virtual ILevelRecordTableCollection {
 public:
  // Node "levelrecordtables", items "levelrecordtable".
  void Initialize() override;
  Ref<ILevelRecordTable> Get(const TVariant& key) const override {
    return GetAs<ILevelRecordTable>(key);
  }
  bool Append(const Ref<ILevelRecordTable>& table);

 protected:
  // The table of the node's "name" is filled, and created first when missing.
  void LoadItem(const Ref<IHierStorage>& node) override;
  // At most kMaxLoadedItems.
  void LoadItems(const Ref<IHierStorage>& storage) override;
};

class TLevelRecords : public TPersistObject,
                      public virtual ILevelRecords,
                      public virtual IGamePart {
 public:
  void Initialize() override;
  // "level_record_table" = the creation parameters of one table.
  void SetCreationParam(std::string_view name, std::string_view value) override;

  Ref<ILevelRecordTableCollection> GetTables() const override { return tables_; }
  Ref<ILevelRecord> StoreLevelRecord(const Ref<IParamCollection>& params, std::string_view table,
                                     int level) override;
  bool Load(IEngine* files, bool fromDefaults) override;
  bool Save(IEngine* files) override;
  using TPersistObject::Load;  // from and to storage, beside the file forms
  using TPersistObject::Save;

  // IGamePart: loaded from "records.dat" when the game has its engine.
  void OnGameAttached(IGameScreenOwner& game) override { Load(game.GetEngine().get(), false); }
  void OnGameDetached(IGameScreenOwner&) override {}

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TLevelRecordTableCollection> tables_;
  bool loadedInPart_ = false;  // no Save replaces a file that was not loaded whole
};

}  // namespace lumessa
