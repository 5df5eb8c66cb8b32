/*
 * Checks that ResetProcessState returns every process-wide table to its fresh-process answer. The
 * test changes the random seed, log switch, folders, archive extension, options, macros and
 * storage cache, then resets and checks each one.
 */
#include "persistence/process_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "archives/data_file.h"
#include "core/log.h"
#include "core/random.h"
#include "persistence/global_options.h"
#include "persistence/languages.h"
#include "persistence/xml_storage.h"
#include "support/test_files.h"
#include "test_support.h"

namespace lumessa {
namespace {

namespace fs = std::filesystem;

// Every process-wide table is changed the way a test or a run changes it; after the reset each
// answers as in a fresh process.
TEST(ProcessStateTest, ResetLeavesNothingOfTheRunBefore) {
  const fs::path folder = test::MakeTestFolder();
  // A separate generator with the initial seed gives the first draw that the program generator
  // must repeat after the reset.
  TRandom fresh(kInitialProgramSeed);
  const uint64_t firstDraw = fresh.NextBits();

  SeedProgramRandom(99);
  SetLogEnabled(!LogEnabled());
  const bool logChanged = LogEnabled();
  SetApplicationFolder(folder.string());
  SetArchiveExtension(".pak");
  GlobalOptions().SetUserDataFolder(folder.string());
  ASSERT_TRUE(SetGlobalOption("music", "10"));
  SetMacro("username", "Anna");
  ASSERT_EQ(ExpandText("%username%"), "Anna");
  const fs::path cachedFile = folder / "cached.xml";
  test::WriteFile(cachedFile, "<root v=\"old\"/>");
  ASSERT_EQ(ReadString(OpenStorageSpec(test::SpecFor(cachedFile)), "v"), "old");
  test::WriteFile(cachedFile, "<root v=\"new\"/>");
  // This still reads "old" because the parsed file is cached, so the check at the end shows that
  // the reset dropped the cache.
  ASSERT_EQ(ReadString(OpenStorageSpec(test::SpecFor(cachedFile)), "v"), "old");  // cached

  ResetProcessState();

  EXPECT_EQ(ProgramRandom().NextBits(), firstDraw);
  const char* env = std::getenv("LUMESSA_LOG");
  // The log starts enabled only when LUMESSA_LOG is set, non-empty and not "0".
  EXPECT_EQ(LogEnabled(), env && *env && std::string(env) != "0");
  EXPECT_NE(LogEnabled(), logChanged);
  EXPECT_EQ(ApplicationFolder(), "");
  EXPECT_EQ(ArchiveExtension(), ".qvd");
  EXPECT_EQ(GlobalOptions().UserDataFolder(), "");
  EXPECT_FALSE(GetGlobalOption("music"));
  EXPECT_NE(ExpandText("%username%"), "Anna");
  EXPECT_EQ(ReadString(OpenStorageSpec(test::SpecFor(cachedFile)), "v"), "new");
  // Drops the "new" entry cached by the line above so it cannot leak into later tests.
  ClearStorageCache();
}

}  // namespace
}  // namespace lumessa
