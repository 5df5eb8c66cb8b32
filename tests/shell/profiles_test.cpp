// Player profiles: the current profile, "users.dat" and what happens when it is damaged or the
// disk fills up in the middle of a save.
#include "shell/profiles.h"

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "archives/program_keys.h"
#include "player_files_fixture.h"
#include "shell/player_files.h"
#include "shell/records.h"
#include "support/log_capture.h"

namespace lumessa::test {
namespace {

// Profile names in collection order.
std::vector<std::string> Names(const Ref<IUserProfileCollection>& profiles) {
  std::vector<std::string> names;
  for (int i = 0; i < profiles->Count(); ++i) names.push_back(profiles->Get(i)->GetName());
  return names;
}

// "(none)" marks a collection without a current profile.
std::string CurrentName(const Ref<IUserProfileCollection>& profiles) {
  Ref<IUserProfile> current = profiles->GetCurrent();
  return current ? current->GetName() : "(none)";
}

TEST(ProfilesTest, GetOrCreateFindsANameInAnyLetterCaseAndRefusesAnEmptyOne) {
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  Ref<IUserProfile> ann = profiles->GetOrCreate("Ann");
  ASSERT_TRUE(ann);
  // Lookup ignores letter case, so "ANN" returns the existing object and adds no second entry.
  EXPECT_EQ(profiles->GetOrCreate("ANN"), ann);
  EXPECT_EQ(profiles->GetByKey("ann"), ann);
  EXPECT_FALSE(profiles->GetOrCreate(""));
  EXPECT_TRUE(profiles->GetOrCreate("Bob"));
  EXPECT_EQ(Names(profiles), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(CurrentName(profiles), "(none)");  // creating selects nothing
}

TEST(ProfilesTest, DeletingReselectsTheCurrentProfileByName) {
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  for (std::string_view name : {"Ann", "Bob", "Cid"}) profiles->GetOrCreate(name);
  EXPECT_EQ(CurrentName(profiles), "(none)");
  // An unknown name returns false and leaves the current selection as it was, here none.
  EXPECT_FALSE(profiles->SetCurrentByName("Zed"));
  ASSERT_TRUE(profiles->SetCurrentByName("bob"));
  EXPECT_EQ(CurrentName(profiles), "Bob");

  profiles->Delete(TVariant("Ann"));
  EXPECT_EQ(CurrentName(profiles), "Bob");
  // After Ann's removal Bob sits at index 0, so this integer-keyed Delete removes the current
  // profile. The current selection is then cleared rather than moved to Cid.
  profiles->Delete(TVariant(int64_t(0)));  // Bob, the current one
  EXPECT_EQ(CurrentName(profiles), "(none)");
  EXPECT_EQ(Names(profiles), std::vector<std::string>{"Cid"});

  profiles->SetCurrentByName("Cid");
  // Clear also clears the current selection, and recreating "Cid" does not restore it.
  profiles->Clear();
  EXPECT_EQ(CurrentName(profiles), "(none)");
  profiles->GetOrCreate("Cid");  // a new profile of that name is not current by itself
  EXPECT_EQ(CurrentName(profiles), "(none)");
}

class ProfilesFileTest : public PlayerFilesTest {
 protected:
  std::filesystem::path File() const { return engine->user / "users.dat"; }
  // Ann (current, with parameters and a store) and Bob.
  Ref<TUserProfileCollection> Sample() {
    Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
    Ref<IUserProfile> ann = profiles->GetOrCreate("Ann");
    ann->GetParams()->SetValue("Level", int64_t(12));
    ann->GetParams()->SetValue("showing_hints", "hint_a;hint_b");
    ann->SetStoreText("<store>\r\n<group name=\"workers\"/></store> & more");
    profiles->GetOrCreate("Bob 50%");
    profiles->SetCurrentByName("Ann");
    return profiles;
  }
};

TEST_F(ProfilesFileTest, ProfilesRoundTripThroughTheirEncipheredFile) {
  ASSERT_TRUE(Sample()->Save(engine.get()));
  const std::string raw = ReadFile(File());
  // Ann's name must not appear in the raw bytes, so the file is enciphered, while the deciphered
  // text names the current profile.
  EXPECT_EQ(raw.find("Ann"), std::string::npos);
  EXPECT_NE(ReadDeciphered(File(), kProfilesFileKey).find("current_user_profile_name"),
            std::string::npos);

  Ref<TUserProfileCollection> loaded = NewObject<TUserProfileCollection>();
  // "Replaced" is gone after loading, so Load replaces the collection's contents rather than
  // merging into them.
  loaded->GetOrCreate("Replaced");
  ASSERT_TRUE(loaded->Load(engine.get()));
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"Ann", "Bob 50%"}));
  EXPECT_EQ(CurrentName(loaded), "Ann");
  Ref<IUserProfile> ann = loaded->GetByKey("Ann");
  EXPECT_EQ(ann->GetParams()->GetValue("level").ToInt(), 12);
  EXPECT_EQ(ann->GetParams()->GetValue("showing_hints").ToString(), "hint_a;hint_b");
  // The CR LF comes back as a single LF; everything else in the store text is unchanged.
  EXPECT_EQ(ann->GetStoreText(), "<store>\n<group name=\"workers\"/></store> & more");
  EXPECT_EQ(loaded->GetByKey("Bob 50%")->GetStoreText(), "");
}

TEST_F(ProfilesFileTest, WithoutAFileNothingChanges) {
  Ref<TUserProfileCollection> profiles = Sample();
  // A missing file is not treated as damaged: Load returns false, memory is unchanged, and the
  // shut-down save is not blocked.
  EXPECT_FALSE(profiles->Load(engine.get()));
  EXPECT_EQ(Names(profiles), (std::vector<std::string>{"Ann", "Bob 50%"}));
  EXPECT_FALSE(profiles->KeepsUnreadableFile());
}

// A file that does not decipher or parse keeps what is in memory, and stays on disk until the
// game really saves: the shut-down save leaves it alone.
TEST_F(ProfilesFileTest, ADamagedFileIsKeptOnDiskAndInMemory) {
  const std::string good = EncodeText("<userprofiles><userprofile name='Old'/></userprofiles>",
                                      kProfilesFileKey, kTextFormatHex);
  // The cases are an empty file, non-hex text, the right XML under a wrong key, the first half of
  // a good file, and a correctly enciphered file whose root is not userprofiles.
  const std::string damaged[] = {
      "",
      "zz not hexadecimal",
      EncodeText("<userprofiles><userprofile name='Old'/></userprofiles>", "wrong-key",
                 kTextFormatHex),
      good.substr(0, good.size() / 2),
      EncodeText("<highscores/>", kProfilesFileKey, kTextFormatHex),
  };
  for (const std::string& bytes : damaged) {
    WriteFile(File(), bytes);
    Ref<TUserProfileCollection> profiles = Sample();
    EXPECT_FALSE(profiles->Load(engine.get())) << bytes.substr(0, 20);
    EXPECT_EQ(Names(profiles), (std::vector<std::string>{"Ann", "Bob 50%"}));
    EXPECT_EQ(CurrentName(profiles), "Ann");
    EXPECT_TRUE(profiles->KeepsUnreadableFile());
    // While the damaged file is kept, SaveOnExit writes nothing and returns false, and the file's
    // bytes stay exactly as written.
    EXPECT_FALSE(profiles->SaveOnExit(engine.get()));
    EXPECT_EQ(ReadFile(File()), bytes);
  }
  // An explicit save replaces it, and from then on the shut-down save runs again.
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  // The last damaged file is still on disk, so this fresh collection also fails to load and keeps
  // it. Only the explicit Save below clears that state.
  EXPECT_FALSE(profiles->Load(engine.get()));
  profiles->GetOrCreate("New");
  ASSERT_TRUE(profiles->Save(engine.get()));
  EXPECT_FALSE(profiles->KeepsUnreadableFile());
  EXPECT_TRUE(profiles->SaveOnExit(engine.get()));
  Ref<TUserProfileCollection> loaded = NewObject<TUserProfileCollection>();
  ASSERT_TRUE(loaded->Load(engine.get()));
  EXPECT_EQ(Names(loaded), std::vector<std::string>{"New"});
}

TEST_F(ProfilesFileTest, ProfilesWithoutANameOrTwiceTheSameAreLeftOut) {
  // The current name "nobody" matches no profile, so no profile is selected. The nameless profile
  // is dropped, and "ANN" duplicates "Ann" by letter case, so the first one, with money 5, wins.
  WriteEnciphered(File(), R"(<userprofiles current_user_profile_name="nobody">
      <userprofile name="Ann"><params><param name="money" value="5"/></params></userprofile>
      <userprofile/>
      <userprofile name="ANN"><params><param name="money" value="9"/></params></userprofile>
    </userprofiles>)",
                  kProfilesFileKey);
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  ASSERT_TRUE(profiles->Load(engine.get()));
  EXPECT_EQ(Names(profiles), std::vector<std::string>{"Ann"});
  EXPECT_EQ(profiles->GetByKey("Ann")->GetParams()->GetValue("money").ToInt(), 5);
  EXPECT_EQ(CurrentName(profiles), "(none)");
}

// The disk fills up in the middle of the save: the save fails and the previous file is whole.
TEST_F(ProfilesFileTest, AFullDiskInTheMiddleOfASaveLosesNothing) {
  ASSERT_TRUE(Sample()->Save(engine.get()));
  const std::string before = ReadFile(File());
  Ref<TUserProfileCollection> big = Sample();
  // 200000 bytes of store text make the new file larger than the 64 KiB size limit set below,
  // while the first save stays under it.
  big->GetByKey("Ann")->SetStoreText(std::string(200000, 'x'));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would kill the test process. Ignored, the
  // write fails with an error that the save must report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = big->Save(engine.get());
  // Limit and handler are restored before any expectation runs, so a failure cannot leave them in
  // place for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFile(File()), before);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(engine->user)) {
    (void)entry;
    ++files;
  }
  // Exactly one entry, users.dat, means the save removed whatever partial file it had written.
  EXPECT_EQ(files, 1);  // no half-written file left beside it
  Ref<TUserProfileCollection> loaded = NewObject<TUserProfileCollection>();
  ASSERT_TRUE(loaded->Load(engine.get()));
  EXPECT_EQ(loaded->GetByKey("Ann")->GetStoreText(),
            "<store>\n<group name=\"workers\"/></store> & more");
}

// A player file with more items in one list than are read (a real one never has them) is loaded
// up to that limit; what was loaded must never overwrite it, or the rest would be lost by a run
// that changed nothing. The log says so.
TEST_F(PlayerFilesTest, AFileLoadedOnlyInPartIsNeverOverwritten) {
  // Three more than the limit, so every list below is over it by the same margin.
  const int over = kMaxLoadedItems + 3;
  // The first '#' is replaced by 0, 1, 2 and so on, which gives each item a distinct name, so none
  // is dropped as a duplicate.
  auto repeat = [over](const std::string& item) {
    std::string items;
    for (int i = 0; i < over; ++i)
      items += std::string(item).replace(item.find('#'), 1, std::to_string(i));
    return items;
  };
  struct TCase {
    const char* name;
    std::string file;
    std::string key;
    std::string xml;
    // Loads the file and tries both saves; true when it loaded.
    std::function<bool(IEngine&, bool& saved)> run;
  } const cases[] = {
      {"profiles", "users.dat", std::string(kProfilesFileKey),
       "<userprofiles>" + repeat("<userprofile name='p#'/>") + "</userprofiles>",
       [](IEngine& files, bool& saved) {
         Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
         const bool loaded = profiles->Load(&files);
         // The load stops at the limit; adding "New" gives a save something new to write.
         EXPECT_EQ(profiles->Count(), kMaxLoadedItems);
         profiles->GetOrCreate("New");
         // Either save succeeding counts; both must refuse for the case to pass.
         saved = profiles->SaveOnExit(&files) || profiles->Save(&files);
         return loaded;
       }},
      {"parameters of one profile", "users.dat", std::string(kProfilesFileKey),
       "<userprofiles><userprofile name='Ann'><params>" + repeat("<param name='n#' value='1'/>") +
           "</params></userprofile></userprofiles>",
       [](IEngine& files, bool& saved) {
         Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
         const bool loaded = profiles->Load(&files);
         saved = profiles->SaveOnExit(&files) || profiles->Save(&files);
         return loaded;
       }},
      {"level records", "records.dat", std::string(kRecordsFileKey),
       "<highscores><levelrecordtables><levelrecordtable name='best'><levelrecords>" +
           repeat("<levelrecord name='#'/>") +
           "</levelrecords></levelrecordtable></levelrecordtables></highscores>",
       [](IEngine& files, bool& saved) {
         Ref<TLevelRecords> records = NewObject<TLevelRecords>();
         const bool loaded = records->Load(&files, false);
         saved = records->Save(&files);
         return loaded;
       }},
      {"high-score tables", "highscores.dat", std::string(kHighScoresFileKey),
       "<highscores><recordtables>" + repeat("<recordtable name='t#'/>") +
           "</recordtables></highscores>",
       [](IEngine& files, bool& saved) {
         Ref<THighScores> scores = CreateHighScores();
         const bool loaded = scores->Load(&files, false);
         saved = scores->Save(&files);
         return loaded;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = engine->user / c.file;
    WriteEnciphered(file, c.xml, c.key);
    const std::string before = ReadFile(file);
    TLogCapture log;
    // Starting true means that only the case's own assignment of false can satisfy the check
    // below.
    bool saved = true;
    EXPECT_TRUE(c.run(*engine, saved));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(ReadFile(file) == before) << "the file was overwritten";
    const std::string lines = log.Take();
    // The log line begins with the file's full path, so the file that was cut short can be
    // identified.
    EXPECT_NE(lines.find(file.string() + ": a list holds more than"), std::string::npos) << lines;
    EXPECT_NE(lines.find("not saved"), std::string::npos) << lines;
  }

  // A file within the limit loads whole and saves as before.
  WriteEnciphered(engine->user / "users.dat",
                  "<userprofiles><userprofile name='Ann'/></userprofiles>", kProfilesFileKey);
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  // Within the limit, the same load allows the shut-down save, so the refusal comes only from a
  // list that was cut short.
  ASSERT_TRUE(profiles->Load(engine.get()));
  EXPECT_TRUE(profiles->SaveOnExit(engine.get()));
}

// A folder where a player file belongs is neither read nor replaced, and the log says why.
TEST_F(PlayerFilesTest, AFolderInPlaceOfAPlayerFileIsLogged) {
  // A non-empty folder sits where users.dat belongs. Load must not read it, and SaveOnExit must
  // neither replace nor remove it.
  std::filesystem::create_directories(engine->user / "users.dat" / "inside");
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  profiles->GetOrCreate("Ann");
  TLogCapture log;
  EXPECT_FALSE(profiles->Load(engine.get()));
  EXPECT_FALSE(profiles->SaveOnExit(engine.get()));
  const std::string lines = log.Take();
  EXPECT_NE(lines.find((engine->user / "users.dat").string() + ": not a file"), std::string::npos)
      << lines;
  EXPECT_TRUE(std::filesystem::is_directory(engine->user / "users.dat" / "inside"));
}

}  // namespace
}  // namespace lumessa::test
