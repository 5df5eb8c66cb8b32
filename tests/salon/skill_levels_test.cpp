/*
 * Checks how the skill-level table reads its enciphered data file below the application folder,
 * and what it answers afterwards. Each test gets a fresh folder from the fixture, writes the file
 * with WriteSkills, then calls LoadFromFile or loads storage built from text directly. A failed
 * load must return false and leave the table empty, even when it held levels before. It must also
 * log the file's backslash path with a reason. Lookups go by level name or by position, and
 * parameter reads fall back to the caller's default, storing it only when asked; the last test
 * runs the separate data tool on the same file.
 */
#include "salon/skill_levels.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "archives/cipher.h"
#include "archives/data_file.h"
#include "archives/program_keys.h"
#include "persistence/test_support.h"
#include "salon_test_util.h"
#include "support/test_files.h"

namespace lumessa::test {
namespace {

namespace fs = std::filesystem;

// Three levels: "1" and "2" have numeric names, "top" has a non-numeric name and no parameters,
// and level 2 carries a bonus that is not a number.
constexpr std::string_view kSkills = R"(<mirel_skill_levels>
  <skilllevel name="1"><param name="skill_points" value="0"/>
    <param name="mirel_rank" value="%rank_apprentice%"/></skilllevel>
  <skilllevel name="2"><param name="skill_points" value="150"/>
    <param name="mirel_rank" value="%rank_stylist%"/><param name="bonus" value="lots"/></skilllevel>
  <skilllevel name="top"/>
</mirel_skill_levels>)";

class SkillLevelsTest : public testing::Test {
 protected:
  // A new folder per test becomes the application folder, so the relative path written by
  // WriteSkills is the one LoadFromFile reads.
  void SetUp() override {
    folder_ = MakeTestFolder();
    SetApplicationFolder(folder_.string());  // relative data paths lie below it
  }
  void WriteSkills(std::string_view bytes) {
    WriteFile(folder_ / "data" / "ini" / "skills.dat", bytes);
  }

  TDataFileStateGuard guard_;
  fs::path folder_;
};

TEST_F(SkillLevelsTest, AnAbsentOrBrokenFileLeavesTheTableEmpty) {
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    const char* reason;
  } const cases[] = {
      {"absent", "", "missing or empty"},
      {"plain text", std::string(kSkills), "does not decipher into <mirel_skill_levels>"},
      {"another key", EncodeText(kSkills, kDefinitionFileKey, kTextFormatHex),
       "does not decipher into <mirel_skill_levels>"},
      {"another root", EncodeText("<levels/>", kSkillsFileKey, kTextFormatHex),
       "does not decipher into <mirel_skill_levels>"},
      {"cut short", EncodeText(kSkills, kSkillsFileKey, kTextFormatHex).substr(0, 101),
       "does not decipher into <mirel_skill_levels>"},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, so a case with empty bytes really has no file.
    fs::remove(folder_ / "data" / "ini" / "skills.dat");
    if (!c.bytes.empty()) WriteSkills(c.bytes);
    Ref<TMirelSkillLevelCollection> skills = NewObject<TMirelSkillLevelCollection>();
    // A table loaded before is dropped too.
    skills->Load(LoadStorageFromText(kSkills));
    // Three levels must be loaded before the failing load, otherwise a count of 0 afterwards would
    // prove nothing.
    ASSERT_EQ(skills->Count(), 3);
    TLogCapture log;
    EXPECT_FALSE(skills->LoadFromFile()) << c.what;
    EXPECT_EQ(skills->Count(), 0) << c.what;
    const std::string lines = log.Take();
    // The reason follows the path in its backslash form, e.g. "data\ini\skills.dat: missing or
    // empty" for the absent case.
    EXPECT_NE(lines.find(std::string("data\\ini\\skills.dat: ") + c.reason), std::string::npos)
        << c.what << ":\n"
        << lines;
  }
}

TEST_F(SkillLevelsTest, ReadsTheEncipheredTableAndItsValues) {
  WriteSkills(EncodeText(kSkills, kSkillsFileKey, kTextFormatHex));
  Ref<TMirelSkillLevelCollection> skills = NewObject<TMirelSkillLevelCollection>();
  ASSERT_TRUE(skills->LoadFromFile());
  ASSERT_EQ(skills->Count(), 3);
  Ref<IMirelSkillLevel> one = skills->GetSkillLevel(TVariant("1"));
  Ref<IMirelSkillLevel> two = skills->GetSkillLevel(TVariant("2"));
  Ref<IMirelSkillLevel> top = skills->GetSkillLevel(TVariant("top"));
  ASSERT_TRUE(one && two && top);
  EXPECT_EQ(one->GetLevelNumber(), 1);
  EXPECT_EQ(two->GetLevelNumber(), 2);
  // A level name that is not a number gives level number -1.
  EXPECT_EQ(top->GetLevelNumber(), -1);
  // An integer looks up by position from zero, so 1 finds the second level, named "2", not the
  // level named "1".
  EXPECT_EQ(skills->GetSkillLevel(TVariant(int64_t(1))), two);

  EXPECT_EQ(two->GetIntValue("skill_points", 0, false), 150);
  EXPECT_EQ(two->GetStringValue("mirel_rank", "", false), "%rank_stylist%");
  EXPECT_EQ(two->GetIntValue("bonus", 9, false), 9);  // not a number
}

TEST_F(SkillLevelsTest, AnAbsentKeyAnswersTheDefaultAndStoresItOnlyWhenAsked) {
  Ref<TMirelSkillLevelCollection> skills = NewObject<TMirelSkillLevelCollection>();
  skills->Load(LoadStorageFromText(kSkills));
  struct Case {
    const char* key;
    bool writeDefault;
    int first, second;  // GetIntValue(key, 7, flag), then GetIntValue(key, 3, false)
  } const cases[] = {
      {"skill_points", false, 0, 0},  // present: the stored value both times
      {"skill_points", true, 0, 0},
      {"absent_a", false, 7, 3},  // not stored: the second default
      {"absent_b", true, 7, 7},   // stored by the first read
  };
  // Each case reads level "1" twice, first with default 7 and the case's flag, then with default 3
  // and no storing, so the second read shows whether the first stored anything; for absent_b the
  // first read stores 7, so the second answers 7 instead of 3.
  for (const Case& c : cases) {
    Ref<IMirelSkillLevel> level = skills->GetSkillLevel(TVariant("1"));
    EXPECT_EQ(level->GetIntValue(c.key, 7, c.writeDefault), c.first) << c.key;
    EXPECT_EQ(level->GetIntValue(c.key, 3, false), c.second) << c.key;
  }
  Ref<IMirelSkillLevel> top = skills->GetSkillLevel(TVariant("top"));
  EXPECT_EQ(top->GetStringValue("mirel_rank", "%rank_none%", false), "%rank_none%");
  // A read without storing leaves the parameter absent from the level's collection.
  EXPECT_FALSE(top->GetParams()->Get(TVariant("mirel_rank")));
  EXPECT_EQ(top->GetStringValue("mirel_rank", "%rank_master%", true), "%rank_master%");
  EXPECT_EQ(top->GetStringValue("mirel_rank", "", false), "%rank_master%");
  // What a read stored is saved with the table.
  EXPECT_NE(SavedXml(skills, "mirel_skill_levels").find("value=\"%rank_master%\""),
            std::string::npos);
}

TEST_F(SkillLevelsTest, TheDataToolShowsTheTableByItsFileName) {
  // The key is also found for the upper-case file name, so the lookup does not depend on the
  // name's case.
  EXPECT_EQ(ProgramKeyForFile("data\\ini\\SKILLS.DAT"), std::string_view(kSkillsFileKey));
  WriteSkills(EncodeText(kSkills, kSkillsFileKey, kTextFormatHex));
  // The tool's path comes from the LUMESSA_PACK_PATH definition; stderr is merged into the pipe so
  // any error text ends up in output and shows when an expectation fails.
  const std::string command = std::string("'") + LUMESSA_PACK_PATH + "' show '" +
                              (folder_ / "data" / "ini" / "skills.dat").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose returns the wait status, so the exit code is checked through WIFEXITED and WEXITSTATUS.
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // The tool prints the deciphered table, so level 2's rank parameter must appear exactly as
  // written in kSkills.
  EXPECT_NE(output.find("<param name=\"mirel_rank\" value=\"%rank_stylist%\"/>"), std::string::npos)
      << output;
}

}  // namespace
}  // namespace lumessa::test
