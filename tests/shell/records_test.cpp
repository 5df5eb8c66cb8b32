// Record tables and high scores: who may enter, the rank order and its ties, the newest entry,
// one live entry per player, the game's table definition, and the files with their defaults.
#include "shell/records.h"

#include <string>
#include <vector>

#include "archives/program_keys.h"
#include "persistence/languages.h"
#include "player_files_fixture.h"

namespace lumessa::test {
namespace {

// Each record holds four fields. Const marks an entry as constant, and Submit and AddPlayerRecord
// do not count a constant entry as a player's own.
constexpr std::string_view kMainStructure =
    "record_structure={param=Score\\param=Player\\param=Level\\param=Const}";

Ref<TRecordTable> MakeTable(int maxRecords) {
  return Query<TRecordTable>(CreateObject(
      TObjectClass::Of<TRecordTable>(),
      "name=main\\max_records=" + std::to_string(maxRecords) + "\\" + std::string(kMainStructure)));
}

// Const defaults to "no", so entries added here are live entries of their player unless a caller
// says otherwise. A null result means the score did not enter.
Ref<IRecord> Add(const Ref<IRecordTable>& table, std::string_view score, std::string_view player,
                 std::string_view isConst = "no") {
  return table->AddRecord(Params({{"Score", score}, {"Player", player}, {"Const", isConst}}));
}

std::string Field(const Ref<IRecord>& record, std::string_view name) {
  return record->GetParams()->GetValue(name).ToString();
}

// "player:score" per entry, in table order.
std::vector<std::string> Entries(const Ref<IRecordTable>& table) {
  std::vector<std::string> out;
  Ref<IRecordCollection> records = table->GetRecords();
  for (int i = 0; i < records->Count(); ++i)
    out.push_back(Field(records->Get(i), "Player") + ":" + Field(records->Get(i), "Score"));
  return out;
}

// Ten entries, the last scoring 500.
Ref<TRecordTable> FullTable() {
  // The scores fall from 1000 to 500, so each add lands at the end, with players a through j.
  Ref<TRecordTable> table = MakeTable(10);
  const char* scores[] = {"1000", "900", "800", "700", "600", "550", "540", "530", "520", "500"};
  char player = 'a';
  // Every score is positive and the table is not yet full, so each one must enter.
  for (const char* score : scores) EXPECT_TRUE(Add(table, score, std::string(1, player++)));
  return table;
}

TEST(RecordTableTest, WhoCanEnter) {
  Ref<TRecordTable> full = FullTable();
  Ref<TRecordTable> roomy = MakeTable(10);
  Add(roomy, "500", "a");
  struct Case {
    const Ref<TRecordTable>& table;
    int64_t score;
    bool enters;
  };
  // A full table takes only a score above its last one, 500. A table with room takes any positive
  // score, even one below its present entries, such as 1 or 499. Zero and negative scores never
  // enter.
  const Case cases[] = {
      {full, 500, false}, {full, 501, true}, {full, 0, false},   {full, -3, false},
      {roomy, 1, true},   {roomy, 0, false}, {roomy, 499, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.table->CanEnter(c.score), c.enters)
        << c.score << " into " << c.table->GetRecords()->Count();
  // With max_records 0 there is never room, so CanEnter and AddRecord both refuse even 100.
  Ref<TRecordTable> none = MakeTable(0);
  EXPECT_FALSE(none->CanEnter(100));
  EXPECT_FALSE(Add(none, "100", "a"));
}

TEST(RecordTableTest, AFullTableTakesABetterScoreAndDropsItsLastEntry) {
  Ref<TRecordTable> table = FullTable();
  // A score equal to the last one is not enough, and the count stays 10.
  EXPECT_FALSE(Add(table, "500", "x"));
  EXPECT_EQ(table->GetRecords()->Count(), 10);

  // 501 beats j:500, which drops out, and y takes the last place, index 9.
  Ref<IRecord> record = Add(table, "501", "y");
  ASSERT_TRUE(record);
  EXPECT_EQ(table->GetRecords()->Count(), 10);
  EXPECT_EQ(Entries(table).back(), "y:501");
  EXPECT_EQ(table->GetNewRecordIndex(), 9);

  // 750 sorts between c:800 and d:700, so it takes index 3 and pushes y:501 to eleventh place, out
  // of the table.
  ASSERT_TRUE(Add(table, "750", "z"));
  EXPECT_EQ(table->GetNewRecordIndex(), 3);
  EXPECT_EQ(Entries(table)[3], "z:750");
  EXPECT_EQ(Entries(table).back(), "i:520");  // y:501 dropped out
  table->ForgetNewRecord();
  EXPECT_EQ(table->GetNewRecordIndex(), -1);
}

TEST(RecordTableTest, ScoresThatAreNotNumbersNeverEnter) {
  Ref<TRecordTable> table = MakeTable(10);
  // Text with trailing letters is refused whole rather than read as its leading digits. "0" parses
  // but is not positive.
  for (std::string_view score : {"", "abc", "12abc", "0"})
    EXPECT_FALSE(Add(table, score, "a")) << score;
  // A record with no Score field at all is refused as well.
  EXPECT_FALSE(table->AddRecord(Params({{"Player", "no score"}})));
  EXPECT_EQ(table->GetRecords()->Count(), 0);
  // Numbers handed over by code count as well as text.
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("Score", int64_t(42));
  Ref<IRecord> record = table->AddRecord(params);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->GetScore(), 42);
}

TEST(RecordTableTest, AnEqualScoreRanksBelowTheEntriesAlreadyThere) {
  Ref<TRecordTable> table = MakeTable(10);
  Add(table, "500", "a");
  Add(table, "400", "b");
  Add(table, "300", "c");
  // d ties b at 400 and is placed after it, at index 2, still ahead of c:300.
  ASSERT_TRUE(Add(table, "400", "d"));
  EXPECT_EQ(Entries(table), (std::vector<std::string>{"a:500", "b:400", "d:400", "c:300"}));
  EXPECT_EQ(table->GetNewRecordIndex(), 2);
}

TEST(RecordTableTest, RecordsGetUniqueNamesAndOnlyTheirStructure) {
  Ref<TRecordTable> table = MakeTable(10);
  Ref<IRecord> a = table->AddRecord(Params({{"Score", "10"}, {"Player", "a"}, {"Extra", "x"}}));
  // b comes from a second table, so the different names show that naming does not restart per
  // table.
  Ref<IRecord> b = Add(MakeTable(10), "10", "b");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->GetName().starts_with("Record"));
  EXPECT_NE(a->GetName(), b->GetName());
  // Only the four structure fields are kept. Extra is dropped, and Level, which was not given,
  // exists but is unassigned.
  EXPECT_EQ(a->GetParams()->Count(), 4);
  EXPECT_FALSE(a->GetParams()->Get(TVariant("Extra")));
  EXPECT_TRUE(a->GetParams()->GetValue("Level").IsUnassigned());
}

TEST(RecordTableTest, AddPlayerRecordIsBlockedOnlyByTheLiveEntryOfThatPlayer) {
  Ref<TRecordTable> table = MakeTable(10);
  Add(table, "900", "Ann", "yes");
  // The constant Ann:900 is not Ann's live entry, so a live Ann:100 is added below it.
  EXPECT_TRUE(table->AddPlayerRecord(Params({{"Score", "100"}, {"Player", "Ann"}})));
  // "ann" matches the live Ann:100 ignoring case and is refused, even though 800 would beat 100.
  EXPECT_FALSE(table->AddPlayerRecord(Params({{"Score", "800"}, {"Player", "ann"}})));
  EXPECT_TRUE(table->AddPlayerRecord(Params({{"Score", "800"}, {"Player", "Bob"}})));
  EXPECT_EQ(Entries(table), (std::vector<std::string>{"Ann:900", "Bob:800", "Ann:100"}));
}

// One live entry per player.
class SubmitTest : public ::testing::Test {
 protected:
  // Ann 900 (constant), Bob 700, Cid 500, Dee 300.
  void SetUp() override {
    // Four of the five places are filled, one is free, and ForgetNewRecord makes each test start
    // with no newest entry.
    Add(table, "900", "Ann", "yes");
    Add(table, "700", "Bob");
    Add(table, "500", "Cid");
    Add(table, "300", "Dee");
    table->ForgetNewRecord();
  }
  bool Submit(std::string_view player, std::string_view score, std::string_view level = "") {
    return table->Submit(Params({{"Player", player}, {"Score", score}, {"Level", level}}));
  }
  Ref<TRecordTable> table = MakeTable(5);
};

TEST_F(SubmitTest, ThePlayersEntryTakesTheNewValuesEvenALowerScore) {
  // Bob's 700 is replaced by 400 even though it is lower. The entry moves from index 1 to index 2
  // behind Cid:500, and that change of rank makes Submit return true.
  EXPECT_TRUE(Submit("Bob", "400", "7"));
  EXPECT_EQ(Entries(table), (std::vector<std::string>{"Ann:900", "Cid:500", "Bob:400", "Dee:300"}));
  EXPECT_EQ(table->GetNewRecordIndex(), 2);
  EXPECT_EQ(Field(table->GetRecords()->Get(2), "Level"), "7");
  EXPECT_EQ(Field(table->GetRecords()->Get(2), "Const"), "no");  // not given: kept
}

TEST_F(SubmitTest, AnEntryThatKeepsItsRankIsUpdatedButReportsNoNewRank) {
  // Cid stays at index 2 with 600, so Submit returns false. The score still changes, and the entry
  // is still marked as newest.
  EXPECT_FALSE(Submit("Cid", "600"));
  EXPECT_EQ(Entries(table), (std::vector<std::string>{"Ann:900", "Bob:700", "Cid:600", "Dee:300"}));
  EXPECT_EQ(table->GetNewRecordIndex(), 2);
}

TEST_F(SubmitTest, AConstantEntryOfTheSameNameIsNotThePlayersEntry) {
  // The constant Ann:900 is passed over, so "ann" gets a new entry. 800 sorts below 900 at index
  // 1, which fills all five places.
  EXPECT_TRUE(Submit("ann", "800"));
  EXPECT_EQ(Entries(table),
            (std::vector<std::string>{"Ann:900", "ann:800", "Bob:700", "Cid:500", "Dee:300"}));
  EXPECT_EQ(table->GetNewRecordIndex(), 1);
}

TEST_F(SubmitTest, AScoreThatCannotEnterChangesNothing) {
  Add(table, "200", "Eve");  // now full, the last scoring 200
  table->ForgetNewRecord();
  const std::vector<std::string> before = Entries(table);
  // 200 only ties Eve's 200 at the end of the full table, so Bob's entry of 700 is left untouched
  // rather than lowered.
  EXPECT_FALSE(Submit("Bob", "200"));
  EXPECT_FALSE(Submit("Zed", "0"));
  EXPECT_FALSE(table->Submit(Params({{"Player", "Bob"}})));  // no score: 0
  EXPECT_EQ(Entries(table), before);
  EXPECT_EQ(table->GetNewRecordIndex(), -1);
}

TEST(RecordTableTest, SubmitIntoAnEmptyTableAddsTheEntry) {
  Ref<TRecordTable> table = MakeTable(10);
  EXPECT_TRUE(table->Submit(Params({{"Player", "Ann"}, {"Score", "10"}})));
  EXPECT_EQ(Entries(table), std::vector<std::string>{"Ann:10"});
  EXPECT_EQ(table->GetNewRecordIndex(), 0);
}

// A table loaded out of order is sorted by the game's rule: the best of the unsorted front moves
// to the end each pass; among equal scores the one met first scanning from the top wins.
TEST(RecordTableTest, LoadingSortsByTheGamesRuleAndKeepsTheTablesOwnNames) {
  Ref<TRecordTable> table = MakeTable(3);
  // NewRecord takes the counter's next name. Skipping the six characters of "Record" leaves its
  // number, n.
  const std::string next = table->NewRecord()->GetName();  // the counter's latest name
  const int64_t n = ParseInt(std::string_view(next).substr(6)).value();
  // Named as the next records of this run will be; more entries than the table holds.
  std::string xml = "<recordtable name='main'><records>";
  // Four records for a table of three. b and c tie at 300 in file order, and the highest score
  // comes last.
  const char* entries[][2] = {{"100", "a"}, {"300", "b"}, {"300", "c"}, {"900", "late"}};
  for (int i = 0; i < 4; ++i)
    xml += "<record name='Record" + std::to_string(n + 1 + i) + "'><params><param name='Score'>" +
           entries[i][0] + "</param><param name='Player'>" + entries[i][1] +
           "</param><param name='Unknown'>x</param></params></record>";
  xml += "</records></recordtable>";
  LoadObject(table, LoadStorageFromText(xml));
  // Only the first three records in file order are kept, so "late" is gone despite scoring 900.
  // Sorting then puts c:300 ahead of b:300, although b came first in the file.
  EXPECT_EQ(Entries(table), (std::vector<std::string>{"c:300", "b:300", "a:100"}));
  // Fields outside the structure are dropped on load too.
  EXPECT_FALSE(table->GetRecords()->Get(0)->GetParams()->Get(TVariant("Unknown")));

  // 200 beats a:100, which drops out. The add must succeed even though the loaded records carry
  // the names the counter hands out next.
  Ref<IRecord> added = Add(table, "200", "new");
  ASSERT_TRUE(added);
  EXPECT_EQ(Entries(table), (std::vector<std::string>{"c:300", "b:300", "new:200"}));
  EXPECT_EQ(table->GetNewRecordIndex(), 2);
}

TEST(RecordTableTest, LoadedValuesExpandMacrosAndTypedPercentSignsSurviveSaving) {
  // Clears macros left by earlier tests before defining this one.
  ResetLanguages();
  SetMacro("default_player", "Mirel");
  Ref<TRecordTable> table = MakeTable(10);
  LoadObject(table, LoadStorageFromText(R"(<recordtable name="main"><records>
      <record><params><param name="Score">900</param>
        <param name="Player">%default_player%</param></params></record>
    </records></recordtable>)"));
  // The file's value %default_player% is expanded to the macro's text on load.
  ASSERT_EQ(Entries(table), std::vector<std::string>{"Mirel:900"});

  // A value added by code is stored as typed. It holds "%default_player%" and also a stray "%a%".
  Add(table, "50", "50%a%default_player%");
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("recordtable"));
  table->Save(saved);
  Ref<TRecordTable> again = MakeTable(10);
  LoadObject(again, LoadStorageFromText(saved->GetXml()));
  // The reload gives back the typed text, not an expansion with Mirel, so the saved form reads
  // back literally.
  EXPECT_EQ(Entries(again), (std::vector<std::string>{"Mirel:900", "50%a%default_player%:50"}));
  // Removes the macro so that later tests do not see it.
  ResetLanguages();
}

// ---------------------------------------------------------------------------------------------
// The game's high scores

TEST(HighScoresTest, TheDefinitionMakesTheMainTableAndOneTablePerMiniGame) {
  Ref<THighScores> scores = CreateHighScores();
  ASSERT_TRUE(scores);
  const std::vector<std::string> minis = {"balance",     "bingo", "boxer",   "cards",
                                          "cardhits",    "run",   "massage", "wonderfall",
                                          "wonderfall2", "disks", "trees",   "cardmemory"};
  // The main table plus the twelve mini-game tables.
  EXPECT_EQ(scores->GetTables()->Count(), 13);
  // Describes a table as "max: fields " with a fresh record's fields in order, or as "missing"
  // when Table finds nothing under the name.
  auto layout = [&](std::string_view name) {
    Ref<TRecordTable> table = Query<TRecordTable>(scores->Table(name));
    if (!table) return std::string("missing");
    std::string fields;
    Ref<IParamCollection> params = table->NewRecord()->GetParams();
    for (int i = 0; i < params->Count(); ++i) fields += params->Get(i)->GetName() + " ";
    return std::to_string(table->GetMaxRecords()) + ": " + fields;
  };
  EXPECT_EQ(layout("main"), "10: Score Player Level Const ");
  for (const std::string& name : minis) EXPECT_EQ(layout(name), "5: Score stars Player ") << name;
}

TEST(HighScoresTest, OperationsOnAMissingTableDoNothing) {
  Ref<THighScores> scores = CreateHighScores();
  Ref<IParamCollection> entry = Params({{"Score", "10"}, {"Player", "a"}});
  EXPECT_FALSE(scores->CanEnter(10, "nosuch"));
  EXPECT_FALSE(scores->AddRecord(entry, "nosuch"));
  EXPECT_FALSE(scores->AddPlayerRecord(entry, "nosuch"));
  EXPECT_FALSE(scores->Submit(entry, "nosuch"));
  EXPECT_TRUE(scores->AddRecord(entry, "BINGO"));  // table names ignore case
}

TEST(HighScoresTest, ClearAllAndForgetNewRecordsReachEveryTable) {
  Ref<THighScores> scores = CreateHighScores();
  scores->AddRecord(Params({{"Score", "10"}, {"Player", "a"}}), "main");
  scores->AddRecord(Params({{"Score", "10"}, {"Player", "a"}}), "run");
  // ForgetNewRecords clears only the newest marks; the records stay.
  scores->ForgetNewRecords();
  EXPECT_EQ(scores->Table("main")->GetNewRecordIndex(), -1);
  EXPECT_EQ(scores->Table("run")->GetNewRecordIndex(), -1);
  EXPECT_EQ(scores->Table("run")->GetRecords()->Count(), 1);
  // ClearAll empties the records of every table, while the tables themselves remain reachable by
  // name.
  scores->ClearAll();
  EXPECT_EQ(scores->Table("main")->GetRecords()->Count(), 0);
  EXPECT_EQ(scores->Table("run")->GetRecords()->Count(), 0);
}

class HighScoresFileTest : public PlayerFilesTest {
 protected:
  // Builds a file with the main and run tables, plus a table named unknown that the game's
  // definition lacks.
  static std::string File(std::string_view main, std::string_view run = "") {
    return std::string("<highscores><recordtables><recordtable name='main'><records>") +
           std::string(main) + "</records></recordtable><recordtable name='run'><records>" +
           std::string(run) + "</records></recordtable>" +
           "<recordtable name='unknown'><records/></recordtable></recordtables></highscores>";
  }
  // Every entry written by these helpers is marked constant.
  static std::string Entry(std::string_view score, std::string_view player) {
    return "<record><params><param name='Score'>" + std::string(score) +
           "</param><param name='Player'>" + std::string(player) +
           "</param><param name='Const'>yes</param></params></record>";
  }
  void ShipDefaults() {
    // The shipped defaults sit in the app folder and the player's file in the user folder, both
    // enciphered with the same key.
    WriteEnciphered(engine->app / "highscores.dat", File(Entry("300", "shipped")),
                    kHighScoresFileKey);
  }
  Ref<THighScores> scores = CreateHighScores();
};

TEST_F(HighScoresFileTest, WithoutAPlayerFileTheShippedDefaultsLoad) {
  ShipDefaults();
  EXPECT_TRUE(scores->Load(engine.get(), false));
  EXPECT_EQ(Entries(scores->Table("main")), std::vector<std::string>{"shipped:300"});
  EXPECT_EQ(scores->GetTables()->Count(), 13);  // the file adds no table
}

TEST_F(HighScoresFileTest, ThePlayersFileWinsUnlessTheDefaultsAreAsked) {
  ShipDefaults();
  WriteEnciphered(engine->user / "highscores.dat", File(Entry("700", "own"), Entry("5", "r")),
                  kHighScoresFileKey);
  // With false, the player's file is preferred over the shipped one.
  EXPECT_TRUE(scores->Load(engine.get(), false));
  EXPECT_EQ(Entries(scores->Table("main")), std::vector<std::string>{"own:700"});
  EXPECT_EQ(Entries(scores->Table("run")), std::vector<std::string>{"r:5"});
  scores->ClearAll();
  // With true, the shipped file is loaded even though the player's file exists.
  EXPECT_TRUE(scores->Load(engine.get(), true));
  EXPECT_EQ(Entries(scores->Table("main")), std::vector<std::string>{"shipped:300"});
}

TEST_F(HighScoresFileTest, SavedScoresComeBackAndTheFileIsEnciphered) {
  scores->Submit(Params({{"Player", "Ann"}, {"Score", "1200"}, {"Level", "2-3"}}), "main");
  scores->AddRecord(Params({{"Player", "Ann"}, {"Score", "77"}, {"stars", "3"}}), "cardmemory");
  ASSERT_TRUE(scores->Save(engine.get()));
  const std::string raw = ReadFile(engine->user / "highscores.dat");
  // The player's name must not appear in the raw bytes on disk.
  EXPECT_EQ(raw.find("Ann"), std::string::npos);
  EXPECT_NE(ReadDeciphered(engine->user / "highscores.dat", kHighScoresFileKey).find("<highscores"),
            std::string::npos);

  Ref<THighScores> again = CreateHighScores();
  ASSERT_TRUE(again->Load(engine.get(), false));
  EXPECT_EQ(Entries(again->Table("main")), std::vector<std::string>{"Ann:1200"});
  EXPECT_EQ(Field(again->Table("main")->GetRecords()->Get(0), "Level"), "2-3");
  EXPECT_EQ(Field(again->Table("cardmemory")->GetRecords()->Get(0), "stars"), "3");
  EXPECT_EQ(again->Table("main")->GetNewRecordIndex(), -1);  // lives in memory only
}

// A damaged player file keeps the tables as they are: neither emptied nor replaced by the
// shipped defaults, which would pass for the player's scores at the next save.
TEST_F(HighScoresFileTest, ADamagedPlayerFileLeavesTheTablesAsTheyAre) {
  ShipDefaults();
  scores->AddRecord(Params({{"Player", "mem"}, {"Score", "50"}}), "main");
  // Four failures: text that is not hex, the right format under another key, the right key with
  // the wrong root element, and a file cut short.
  const std::string damaged[] = {
      "not hexadecimal at all",
      EncodeText(File(Entry("1", "x")), "some-other-key", kTextFormatHex),
      EncodeText("<userprofiles/>", kHighScoresFileKey, kTextFormatHex),
      EncodeText(File(Entry("1", "x")), kHighScoresFileKey, kTextFormatHex).substr(0, 200),
  };
  for (const std::string& bytes : damaged) {
    WriteFile(engine->user / "highscores.dat", bytes);
    EXPECT_FALSE(scores->Load(engine.get(), false)) << bytes.substr(0, 30);
    // After each failure the entry held in memory stays, and the shipped defaults do not replace
    // it.
    EXPECT_EQ(Entries(scores->Table("main")), std::vector<std::string>{"mem:50"});
  }
}

// ---------------------------------------------------------------------------------------------
// Level records

Ref<TLevelRecords> MakeLevelRecords() {
  // Defines a single level record table, named best.
  return Query<TLevelRecords>(
      CreateObject(TObjectClass::Of<TLevelRecords>(), "level_record_table={name=best}"));
}

TEST(LevelRecordsTest, StoreLevelRecordFillsTheRecordOfThatLevel) {
  Ref<TLevelRecords> records = MakeLevelRecords();
  // An unknown table name gives a null record.
  EXPECT_FALSE(records->StoreLevelRecord(Params({{"money", "5"}}), "nosuch", 3));
  Ref<ILevelRecord> record =
      records->StoreLevelRecord(Params({{"money", "500"}, {"time", "61"}}), "best", 3);
  ASSERT_TRUE(record);
  // The record is named by its level number.
  EXPECT_EQ(record->GetName(), "3");
  // Storing level 3 again merges into the same record: money becomes 900, while time, which is not
  // given, keeps 61.
  Ref<ILevelRecord> again = records->StoreLevelRecord(Params({{"money", "900"}}), "best", 3);
  EXPECT_EQ(again, record);
  EXPECT_EQ(record->GetIntParam("money", 0, false), 900);
  EXPECT_EQ(record->GetTextParam("time", "", false), "61");
  EXPECT_EQ(records->GetTables()->Get(TVariant("best"))->GetRecords()->Count(), 1);
}

TEST(LevelRecordsTest, ParamsReadWithDefaults) {
  Ref<ILevelRecord> record = MakeLevelRecords()->StoreLevelRecord(
      Params({{"stars", "three"}, {"count", "12"}}), "best", 1);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->GetIntParam("stars", 7, true), 7);  // not a number: the default, not stored
  // The failed number read left the stored text alone.
  EXPECT_EQ(record->GetTextParam("stars", "x", true), "three");
  EXPECT_EQ(record->GetIntParam("count", 0, false), 12);
  // With the last argument false, a missing param gives the default without being created.
  EXPECT_EQ(record->GetIntParam("missing", 4, false), 4);
  EXPECT_FALSE(record->GetParams()->Get(TVariant("missing")));
  // With true, the default is also written into the record, as the next line shows.
  EXPECT_EQ(record->GetIntParam("written", 4, true), 4);
  EXPECT_EQ(record->GetParams()->GetValue("written").ToInt(), 4);
  EXPECT_EQ(record->GetTextParam("title", "none", true), "none");
  EXPECT_EQ(record->GetParams()->GetValue("title").ToString(), "none");
}

TEST_F(PlayerFilesTest, LevelRecordsRoundTripAndTheFileMayBringTables) {
  Ref<TLevelRecords> records = MakeLevelRecords();
  records->StoreLevelRecord(Params({{"money", "500"}}), "best", 3);
  records->StoreLevelRecord(Params({{"money", "70"}}), "best", 12);
  ASSERT_TRUE(records->Save(engine.get()));
  EXPECT_NE(ReadDeciphered(engine->user / "records.dat", kRecordsFileKey).find("<highscores"),
            std::string::npos);

  Ref<TLevelRecords> loaded = NewObject<TLevelRecords>();  // no tables of its own
  // The tables come from the file alone.
  ASSERT_TRUE(loaded->Load(engine.get(), false));
  Ref<ILevelRecordTable> best = loaded->GetTables()->Get(TVariant("best"));
  ASSERT_TRUE(best);
  EXPECT_EQ(best->GetRecords()->Count(), 2);
  EXPECT_EQ(best->GetLevelRecord(12, false)->GetIntParam("money", 0, false), 70);
  // Level 4 was never stored, so the lookup gives nothing.
  EXPECT_FALSE(best->GetLevelRecord(4, false));

  // Shipped defaults stand in for a missing player file.
  std::filesystem::rename(engine->user / "records.dat", engine->app / "records.dat");
  Ref<TLevelRecords> defaults = NewObject<TLevelRecords>();
  EXPECT_TRUE(defaults->Load(engine.get(), false));
  EXPECT_TRUE(defaults->GetTables()->Get(TVariant("best")));
}

}  // namespace
}  // namespace lumessa::test
