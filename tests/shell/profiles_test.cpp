// Player profiles: the current profile, "users.dat" and what happens when it is damaged or the
// disk fills up in the middle of a save.
#include "shell/profiles.h"

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "archives/program_keys.h"
#include "player_files_fixture.h"

namespace lumessa::test {
namespace {

std::vector<std::string> Names(const Ref<IUserProfileCollection>& profiles) {
  std::vector<std::string> names;
  for (int i = 0; i < profiles->Count(); ++i) names.push_back(profiles->Get(i)->GetName());
  return names;
}

std::string CurrentName(const Ref<IUserProfileCollection>& profiles) {
  Ref<IUserProfile> current = profiles->GetCurrent();
  return current ? current->GetName() : "(none)";
}

TEST(ProfilesTest, GetOrCreateFindsANameInAnyLetterCaseAndRefusesAnEmptyOne) {
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
  Ref<IUserProfile> ann = profiles->GetOrCreate("Ann");
  ASSERT_TRUE(ann);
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
  EXPECT_FALSE(profiles->SetCurrentByName("Zed"));
  ASSERT_TRUE(profiles->SetCurrentByName("bob"));
  EXPECT_EQ(CurrentName(profiles), "Bob");

  profiles->Delete(TVariant("Ann"));
  EXPECT_EQ(CurrentName(profiles), "Bob");
  profiles->Delete(TVariant(int64_t(0)));  // Bob, the current one
  EXPECT_EQ(CurrentName(profiles), "(none)");
  EXPECT_EQ(Names(profiles), std::vector<std::string>{"Cid"});

  profiles->SetCurrentByName("Cid");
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
  EXPECT_EQ(raw.find("Ann"), std::string::npos);
  EXPECT_NE(ReadDeciphered(File(), kProfilesFileKey).find("current_user_profile_name"),
            std::string::npos);

  Ref<TUserProfileCollection> loaded = NewObject<TUserProfileCollection>();
  loaded->GetOrCreate("Replaced");
  ASSERT_TRUE(loaded->Load(engine.get()));
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"Ann", "Bob 50%"}));
  EXPECT_EQ(CurrentName(loaded), "Ann");
  Ref<IUserProfile> ann = loaded->GetByKey("Ann");
  EXPECT_EQ(ann->GetParams()->GetValue("level").ToInt(), 12);
  EXPECT_EQ(ann->GetParams()->GetValue("showing_hints").ToString(), "hint_a;hint_b");
  EXPECT_EQ(ann->GetStoreText(), "<store>\n<group name=\"workers\"/></store> & more");
  EXPECT_EQ(loaded->GetByKey("Bob 50%")->GetStoreText(), "");
}

TEST_F(ProfilesFileTest, WithoutAFileNothingChanges) {
  Ref<TUserProfileCollection> profiles = Sample();
  EXPECT_FALSE(profiles->Load(engine.get()));
  EXPECT_EQ(Names(profiles), (std::vector<std::string>{"Ann", "Bob 50%"}));
  EXPECT_FALSE(profiles->KeepsUnreadableFile());
}

// A file that does not decipher or parse keeps what is in memory, and stays on disk until the
// game really saves: the shut-down save leaves it alone.
TEST_F(ProfilesFileTest, ADamagedFileIsKeptOnDiskAndInMemory) {
  const std::string good = EncodeText("<userprofiles><userprofile name='Old'/></userprofiles>",
                                      kProfilesFileKey, kTextFormatHex);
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
    EXPECT_FALSE(profiles->SaveOnExit(engine.get()));
    EXPECT_EQ(ReadFile(File()), bytes);
  }
  // An explicit save replaces it, and from then on the shut-down save runs again.
  Ref<TUserProfileCollection> profiles = NewObject<TUserProfileCollection>();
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
  big->GetByKey("Ann")->SetStoreText(std::string(200000, 'x'));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = big->Save(engine.get());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFile(File()), before);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(engine->user)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);  // no half-written file left beside it
  Ref<TUserProfileCollection> loaded = NewObject<TUserProfileCollection>();
  ASSERT_TRUE(loaded->Load(engine.get()));
  EXPECT_EQ(loaded->GetByKey("Ann")->GetStoreText(),
            "<store>\n<group name=\"workers\"/></store> & more");
}

}  // namespace
}  // namespace lumessa::test
