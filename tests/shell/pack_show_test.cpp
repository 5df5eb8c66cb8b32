// "lumessa-pack show" reads every enciphered file of the game without the game: the player files
// and the options as the game writes them, the definition and resource files as they ship.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "archives/program_keys.h"
#include "persistence/global_options.h"
#include "player_files_fixture.h"
#include "shell/profiles.h"
#include "shell/records.h"

namespace lumessa::test {
namespace {

// Result of one tool run; status stays -1 when popen fails or the child did not exit normally.
struct TRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the tool through the shell with its path single-quoted and stderr redirected into the same
// pipe. The output is read in 4096-byte chunks until fread returns 0.
TRun RunPack(const std::string& arguments) {
  const std::string command = std::string("'") + LUMESSA_PACK_PATH + "' " + arguments + " 2>&1";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int status = pclose(pipe);
  // WEXITSTATUS is only meaningful for a normal exit; a child killed by a signal is reported as
  // -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Single quotes keep paths with spaces as one shell argument.
std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

class PackShowTest : public PlayerFilesTest {
 protected:
  void TearDown() override {
    // The first test points the global options at this fixture's user folder. Resetting it keeps
    // later tests from writing options there.
    GlobalOptions().SetUserDataFolder({});
    PlayerFilesTest::TearDown();
  }
};

TEST_F(PackShowTest, ShowsEveryKindOfTheGamesFilesByItsName) {
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  profiles->GetOrCreate("Ann")->GetParams()->SetValue("money", "1234");
  ASSERT_TRUE(profiles->Save(engine.get()));
  Ref<THighScores> scores = CreateHighScores();
  scores->AddRecord(Params({{"Score", "777"}, {"Player", "Ann"}}), "main");
  ASSERT_TRUE(scores->Save(engine.get()));
  Ref<TLevelRecords> records = Query<TLevelRecords>(
      CreateObject(TObjectClass::Of<TLevelRecords>(), "level_record_table={name=best}"));
  records->StoreLevelRecord(Params({{"time", "61"}}), "best", 4);
  ASSERT_TRUE(records->Save(engine.get()));
  // Options are saved through the global options object, which needs the user data folder to know
  // where options.dat goes.
  GlobalOptions().SetUserDataFolder(engine->user.string());
  ASSERT_TRUE(SetGlobalOption("MusicVolume", "42"));
  WriteEnciphered(engine->app / "data/ini/Lumessa.ini", "<game type=\"Game\" maings=\"M\"/>",
                  kDefinitionFileKey);
  WriteEnciphered(engine->app / "data/res/Menu.XML", "<resources><content/></resources>",
                  kDefinitionFileKey);

  struct Case {
    std::filesystem::path file;
    std::string expected;
  };
  // Each expected string is a fragment of the deciphered XML. No key is passed, so the tool must
  // choose the key from the file's name alone, and exit status 0 is required for every file.
  const Case cases[] = {
      {engine->user / "users.dat", "name=\"money\" value=\"1234\""},
      {engine->user / "highscores.dat", ">777</param>"},
      {engine->user / "records.dat", "name=\"time\" value=\"61\""},
      {engine->user / "options.dat", "<MusicVolume>42</MusicVolume>"},
      {engine->app / "data/ini/Lumessa.ini", "<game type=\"Game\" maings=\"M\"/>"},
      {engine->app / "data/res/Menu.XML", "<resources><content/></resources>"},
  };
  for (const Case& c : cases) {
    TRun run = RunPack("show " + Quoted(c.file));
    EXPECT_EQ(run.status, 0) << c.file << ": " << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.file << ": " << run.output;
  }
}

TEST_F(PackShowTest, AFileThatDoesNotDecipherIsRefusedNotPrinted) {
  // The content is enciphered with the profiles key, but under a name the tool does not associate
  // with that key, so a plain "show" must fail with status 1 instead of printing garbage.
  WriteEnciphered(engine->user / "copy-of-users.txt", "<userprofiles/>", kProfilesFileKey);
  TRun run = RunPack("show " + Quoted(engine->user / "copy-of-users.txt"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("does not decipher"), std::string::npos) << run.output;

  // With the key given explicitly, the output is exactly the XML plus one trailing newline.
  run = RunPack("show --key " + std::string(kProfilesFileKey) + " " +
                Quoted(engine->user / "copy-of-users.txt"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "<userprofiles/>\n");

  // A missing file argument gives status 2, whereas an unreadable or absent file gives 1.
  EXPECT_EQ(RunPack("show").status, 2);
  EXPECT_EQ(RunPack("show " + Quoted(engine->user / "missing.dat")).status, 1);
}

}  // namespace
}  // namespace lumessa::test
