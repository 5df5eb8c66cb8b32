/*
 * Tests level definitions in four areas. The first is the list of level references, where each
 * entry's number comes from its level attribute and the entry carries a display name and a file
 * name. The second is the parsing of day costs. The third is loading a level file below the
 * application folder, where the root's type attribute picks the registered class, and every
 * failing step gives no level plus a log line naming the file. The fourth is settings, which fall
 * back to defaults for missing or non-numeric values, while a full level keeps its customs, new
 * items and client appearance across a save and reload.
 */
#include "salon/level_def.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "archives/data_file.h"
#include "persistence/test_support.h"
#include "salon/salon_classes.h"
#include "salon_test_util.h"
#include "support/test_files.h"

namespace lumessa::test {
namespace {

namespace fs = std::filesystem;

// Level 1's display name is kept exactly as written, placeholder included. Level 3 has no display
// name, and file names keep the backslashes they were written with.
constexpr std::string_view kLevels = R"(<levels>
  <level level="1"><properties><param name="DisplayName" value="%level_1%"/>
    <param name="filename" value="data\levels\one.xml"/></properties></level>
  <level level="2"><properties><param name="DisplayName" value="Second"/>
    <param name="filename" value="data\levels\two.xml"/></properties></level>
  <level level="3"><properties><param name="filename" value="data\levels\three.xml"/>
    </properties></level>
</levels>)";

TEST(LevelDefRefs, NumberFromTheNameAndTheirTwoParameters) {
  Ref<TLevelDefRefCollection> levels = LoadFromXml<TLevelDefRefCollection>(kLevels);
  ASSERT_EQ(levels->Count(), 3);
  struct Case {
    int level;
    const char* displayName;
    const char* file;  // "(none)" when there is no such level
  } const cases[] = {
      {1, "%level_1%", "data\\levels\\one.xml"},
      {2, "Second", "data\\levels\\two.xml"},
      {3, "", "data\\levels\\three.xml"},
      {4, "", "(none)"},
      {0, "", "(none)"},
  };
  // The numbers 0 and 4 are not in the list. For them there is no reference, and the display name
  // is empty.
  for (const Case& c : cases) {
    Ref<TLevelDefRef> ref = levels->GetLevelDefRef(c.level);
    EXPECT_EQ(levels->GetDisplayName(c.level), c.displayName) << c.level;
    EXPECT_EQ(ref ? ref->GetFileName() : "(none)", c.file) << c.level;
    if (ref) {
      EXPECT_EQ(ref->GetLevelNumber(), c.level);
    }
  }
  // Saved back in the same form.
  const std::string saved = SavedXml(levels, "levels");
  EXPECT_NE(saved.find("<level level=\"2\">"), std::string::npos) << saved;
  EXPECT_EQ(SavedXml(LoadFromXml<TLevelDefRefCollection>(saved), "levels"), saved);
}

TEST(LevelDefRefs, SetLevelNumberRenumbersTheEntryInItsPlace) {
  Ref<TLevelDefRefCollection> levels = LoadFromXml<TLevelDefRefCollection>(kLevels);
  // A text key selects the entry by its current number, "2". The entry stays at index 1 and takes
  // 7 as its new number.
  EXPECT_TRUE(levels->SetLevelNumber(TVariant("2"), 7));
  EXPECT_FALSE(levels->GetLevelDefRef(2));
  ASSERT_TRUE(levels->GetLevelDefRef(7));
  EXPECT_EQ(levels->GetDisplayName(7), "Second");
  EXPECT_EQ(levels->GetLevelDefRef(7)->GetLevelNumber(), 7);
  EXPECT_EQ(levels->IndexOf("7"), 1);
  // By index; a number another entry has is refused, an absent entry too.
  EXPECT_TRUE(levels->SetLevelNumber(TVariant(int64_t(0)), 10));
  EXPECT_EQ(levels->GetDisplayName(10), "%level_1%");
  // Renumbering entry 10 to 3 is refused because another entry already has number 3.
  EXPECT_FALSE(levels->SetLevelNumber(TVariant("10"), 3));
  // No entry is numbered 5, so the call fails and nothing changes.
  EXPECT_FALSE(levels->SetLevelNumber(TVariant("5"), 6));
  EXPECT_EQ(levels->GetDisplayName(3), "");
  EXPECT_EQ(levels->Count(), 3);
}

TEST(LevelDefRefs, ANameThatIsNotANumberIsLogged) {
  TLogCapture log;
  Ref<TLevelDefRefCollection> levels =
      LoadFromXml<TLevelDefRefCollection>("<levels><level level='first'/></levels>");
  ASSERT_EQ(levels->Count(), 1);
  // The entry counts in the list but answers to no level number.
  EXPECT_FALSE(levels->GetLevelDefRef(1));
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("level \"first\": the name is not a number"), std::string::npos) << lines;
}

// Pairs are separated by backslashes, and spaces around "=" are dropped. A pair with no "=", with
// an empty service or with a cost that is not a number is reported and skipped. A negative cost is
// kept.
TEST(DayCosts, PairsOfServiceAndPrice) {
  struct Case {
    const char* text;
    const char* pairs;  // "service=cost;..."
    int problems;
  } const cases[] = {
      {"\\haircut=30\\manicure=20", "haircut=30;manicure=20;", 0},
      {"haircut = 30", "haircut=30;", 0},
      {"", "", 0},
      {"\\haircut\\manicure=20", "manicure=20;", 1},
      {"\\=5\\haircut=abc\\manicure=-3", "manicure=-3;", 2},
  };
  for (const Case& c : cases) {
    // Each problem found is appended here, so in these cases its size equals the number of pairs
    // that were skipped.
    std::vector<std::string> problems;
    std::string pairs;
    for (const TDayCost& cost : ParseDayCosts(c.text, &problems))
      pairs += cost.service + "=" + std::to_string(cost.cost) + ";";
    EXPECT_EQ(pairs, c.pairs) << c.text;
    EXPECT_EQ(int(problems.size()), c.problems) << c.text;
  }
}

// Level files in a fresh application folder, and the kinds the loading tests name.
class LevelFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The game's classes are registered only when the default level type is not yet known, so
    // later tests do not register them again. The two test types are registered for each test and
    // removed again in TearDown.
    if (!FindObjectClass(kDefaultLevelDefType).construct) RegisterSalonClasses();
    RegisterObjectClass<TLevelDef>("test_plain_level");
    RegisterObjectClass<TUserCustom>("test_not_a_level");
    folder_ = MakeTestFolder();
    SetApplicationFolder(folder_.string());  // relative data paths lie below it
  }
  void TearDown() override {
    UnregisterObjectClass("test_plain_level");
    UnregisterObjectClass("test_not_a_level");
  }
  void WriteLevel(std::string_view name, std::string_view xml) {
    WriteFile(folder_ / "data" / "levels" / name, xml);
  }
  // Loads through a reference built the way a list entry would be. Its number, 5 by default,
  // becomes the loaded level's number, and it is the number the log names when the file name is
  // missing.
  Ref<ILevelDef> Load(std::string_view file, int number = 5) {
    Ref<TLevelDefRef> ref = NewObject<TLevelDefRef>();
    ref->SetLevelNumber(number);
    ref->SetProperty("filename", TVariant(file));
    return LoadLevelDef(*ref);
  }

  TDataFileStateGuard guard_;
  fs::path folder_;
};

// A full level of the game's own kind. It has settings, two user customs whose day costs differ, a
// new sofa item in station_types, and a client appearance with one weighted client type.
constexpr std::string_view kLevel = R"(<level>
  <properties>
    <param name="SalonName" value="2"/><param name="time" value="300"/>
    <param name="goal_money" value="500"/><param name="expert_money" value="800"/>
    <param name="absentee_station" value="chair2"/><param name="main_worker" value="mirel"/>
  </properties>
  <user_customs>
    <user_custom><properties><param name="icon" value="img_sun"/>
      <param name="day_costs" value="\haircut=30"/></properties></user_custom>
    <user_custom><properties><param name="icon" value="img_rain"/>
      <param name="day_costs" value="\haircut=10\manicure=5"/>
      <param name="day_preferences" value="student=50"/></properties></user_custom>
  </user_customs>
  <new_items><group name="station_types"><item_type name="sofa"><item name="">
    <param name="x" value="300"/></item></item_type></group></new_items>
  <client_appearance period="5000"><client type="student" weight="2"/></client_appearance>
</level>)";

TEST_F(LevelFilesTest, LoadsTheLevelByItsRootTypeAndGivesItTheNumber) {
  WriteLevel("full.xml", kLevel);
  WriteLevel("typed.xml", "<level type='cn_LumessaLevelDef'/>");
  WriteLevel("plain.xml",
             "<level type='test_plain_level'><properties><param name='time' value='9'/>"
             "</properties><user_customs><user_custom/></user_customs></level>");
  struct Case {
    const char* file;
    // True for a root with no type and for a root typed cn_LumessaLevelDef. The plain registered
    // kind is a different class.
    bool lumessa;  // the game's own kind
    const char* time;
  } const cases[] = {
      {"data\\levels\\full.xml", true, "300"},
      {"data/levels/typed.xml", true, ""},
      {"data\\levels\\plain.xml", false, "9"},
  };
  // File names with either backslashes or forward slashes find the file below the application
  // folder. The number passed in, 12, always overrides anything in the file.
  for (const Case& c : cases) {
    Ref<ILevelDef> level = Load(c.file, 12);
    ASSERT_TRUE(level) << c.file;
    EXPECT_EQ(level->GetLevelNumber(), 12) << c.file;
    EXPECT_EQ(bool(Query<TLumessaLevelDef>(level)), c.lumessa) << c.file;
    EXPECT_EQ(level->GetPropertyDef("time", "").ToString(), c.time) << c.file;
  }
  // The plain kind has parameters only.
  Ref<ILevelDef> plain = Load("data\\levels\\plain.xml");
  // The plain kind's file does contain a user_customs element, but it reports none, because this
  // kind holds parameters only.
  EXPECT_FALSE(plain->HasUserCustoms());
  EXPECT_FALSE(plain->GetNewItems());
}

TEST_F(LevelFilesTest, EveryFailingStepGivesNoLevelAndALogLineNamingTheFile) {
  // The tags are never closed, so the file exists but is not valid XML. It gives the same message
  // as a file that is missing.
  WriteLevel("broken.xml", "<level><properties>");
  WriteLevel("unknown.xml", "<level type='no_such_level_kind'/>");
  WriteLevel("other.xml", "<level type='test_not_a_level'/>");
  struct Case {
    const char* file;
    const char* reason;
  } const cases[] = {
      {"data\\levels\\missing.xml", "data\\levels\\missing.xml: missing or not XML"},
      {"data\\levels\\broken.xml", "data\\levels\\broken.xml: missing or not XML"},
      {"data\\levels\\unknown.xml",
       "data\\levels\\unknown.xml: type \"no_such_level_kind\" is not registered"},
      {"data\\levels\\other.xml",
       "data\\levels\\other.xml: type \"test_not_a_level\" is not a level definition"},
      {"", "level \"5\": no \"filename\""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh capture, so its reason has to appear in the lines of its own load.
    TLogCapture log;
    EXPECT_FALSE(Load(c.file)) << c.file;
    const std::string lines = log.Take();
    EXPECT_NE(lines.find(c.reason), std::string::npos) << c.file << ":\n" << lines;
  }

  // Through the collection: an absent level number gives none as well.
  Ref<TLevelDefRefCollection> levels = LoadFromXml<TLevelDefRefCollection>(kLevels);
  WriteLevel("two.xml", kLevel);
  // Level 2 names two.xml, which was just written. Level 1 names one.xml, which was never written,
  // and level 9 is not in the list.
  EXPECT_TRUE(levels->GetLevelDef(2));
  EXPECT_FALSE(levels->GetLevelDef(1));
  EXPECT_FALSE(levels->GetLevelDef(9));
}

TEST_F(LevelFilesTest, LumessaLevelHoldsCustomsNewItemsAndTheClientAppearance) {
  WriteLevel("full.xml", kLevel);
  Ref<ILevelDef> level = Load("data\\levels\\full.xml");
  ASSERT_TRUE(level);

  ASSERT_TRUE(level->HasUserCustoms());
  Ref<IUserCustomCollection> customs = level->GetUserCustoms();
  ASSERT_EQ(customs->Count(), 2);
  // User customs are looked up by index, in the order they appear in the file.
  Ref<TUserCustom> sun = customs->GetUserCustom(TVariant(int64_t(0)));
  Ref<TUserCustom> rain = customs->GetUserCustom(TVariant(int64_t(1)));
  EXPECT_EQ(sun->GetIcon(), "img_sun");
  EXPECT_EQ(rain->GetIcon(), "img_rain");
  EXPECT_EQ(rain->GetDayCostsText(), "\\haircut=10\\manicure=5");
  ASSERT_EQ(rain->GetDayCosts().size(), 2u);
  // The costs keep the order of the text, so manicure is the second pair.
  EXPECT_EQ(rain->GetDayCosts()[1].service, "manicure");
  EXPECT_EQ(rain->GetDayCosts()[1].cost, 5);
  EXPECT_EQ(rain->GetParams()->GetValue("day_preferences").ToString(), "student=50");

  ASSERT_TRUE(level->GetNewItems());
  ASSERT_TRUE(level->GetNewItems()->GetItem("station_types", "sofa", ""));
  EXPECT_EQ(level->GetNewItems()->GetItem("station_types", "sofa", "")->GetValue("x").ToString(),
            "300");

  Ref<IHierStorage> appearance = level->GetClientAppearance();
  ASSERT_TRUE(appearance);
  // The appearance is kept as a node tree. It is read through its attributes and children rather
  // than through typed fields.
  EXPECT_EQ(appearance->GetNodeName(), "client_appearance");
  EXPECT_EQ(ReadString(appearance, "period"), "5000");
  ASSERT_TRUE(appearance->GetChild("client", 0));
  EXPECT_EQ(ReadString(appearance->GetChild("client", 0), "weight"), "2");

  // Saved and loaded again, everything is still there.
  Ref<IStorable> storable = Query<IStorable>(level);
  const std::string saved = SavedXml(storable, "level");
  // The saved root carries its type, which is the same attribute LoadLevelDef reads to choose the
  // class.
  EXPECT_NE(saved.find("type=\"cn_LumessaLevelDef\""), std::string::npos) << saved;
  Ref<TLumessaLevelDef> again = LoadFromXml<TLumessaLevelDef>(saved);
  EXPECT_EQ(SavedXml(again, "level"), saved);
  EXPECT_EQ(again->GetUserCustoms()->Count(), 2);
  EXPECT_EQ(ReadString(again->GetClientAppearance(), "period"), "5000");
}

TEST_F(LevelFilesTest, LevelSettingsHaveTheDefaultsOfTheTable) {
  WriteLevel("full.xml", kLevel);
  WriteLevel("empty.xml", "<level/>");
  WriteLevel("bad.xml",
             "<level><properties><param name='time' value='5 min'/>"
             "<param name='goal_money' value='100'/></properties>"
             "<user_customs><user_custom><properties><param name='day_costs' value='\\haircut'/>"
             "</properties></user_custom></user_customs></level>");

  Ref<ILevelDef> emptyLevel = Load("data\\levels\\empty.xml");
  Ref<ILevelDef> fullLevel = Load("data\\levels\\full.xml");
  ASSERT_TRUE(emptyLevel && fullLevel);
  TLevelSettings empty = ReadLevelSettings(*emptyLevel, "empty");
  // The defaults of an empty level are salon "1" and main worker "main", with zeros and empty
  // texts everywhere else.
  EXPECT_EQ(empty.salonName, "1");
  EXPECT_EQ(empty.time, 0);
  EXPECT_EQ(empty.goalMoney, 0);
  EXPECT_EQ(empty.expertMoney, 0);
  EXPECT_EQ(empty.absenteeStation, "");
  EXPECT_EQ(empty.absenteeWorker, "");
  EXPECT_EQ(empty.mainWorker, "main");
  EXPECT_EQ(empty.levelInfoImages, "");

  TLevelSettings full = ReadLevelSettings(*fullLevel, "full");
  EXPECT_EQ(full.salonName, "2");
  EXPECT_EQ(full.time, 300);
  EXPECT_EQ(full.goalMoney, 500);
  EXPECT_EQ(full.expertMoney, 800);
  EXPECT_EQ(full.absenteeStation, "chair2");
  EXPECT_EQ(full.mainWorker, "mirel");

  // Numbers that are not numbers and a malformed day: defaults, and the file named in the log.
  TLogCapture log;
  Ref<ILevelDef> bad = Load("data\\levels\\bad.xml");
  ASSERT_TRUE(bad);
  TLevelSettings settings = ReadLevelSettings(*bad, "bad");
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("data\\levels\\bad.xml: \"time\" is \"5 min\", not a number"),
            std::string::npos)
      << lines;
  // The message numbers customs from 1, so the first custom in the file is called "user custom 1".
  EXPECT_NE(lines.find("data\\levels\\bad.xml: user custom 1: \"day_costs\" pair \"haircut\" has "
                       "no \"=\""),
            std::string::npos)
      << lines;
  EXPECT_EQ(settings.time, 0);
  // A bad value falls back to its default only for its own field. The valid goal_money from the
  // same file is still read.
  EXPECT_EQ(settings.goalMoney, 100);
  // The malformed pair is dropped, which leaves the first custom with no day costs at all.
  EXPECT_TRUE(bad->GetUserCustoms()->GetUserCustom(TVariant(int64_t(0)))->GetDayCosts().empty());
}

}  // namespace
}  // namespace lumessa::test
