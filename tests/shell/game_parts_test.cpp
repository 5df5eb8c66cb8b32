// The game's named parts, the extensions other subsystems add to a screen kind, and parts that
// a screen reads when it is attached whatever the order the data declares the screens in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/param_collection.h"
#include "shell/main_screen.h"
#include "shell/profile_screens.h"
#include "shell/shell_fakes.h"

namespace lumessa::test {
namespace {

// A part that writes what the game tells it into a shared log.
class TLoggedPart : public TAbstractObject, public virtual IGamePart {
 public:
  TLoggedPart(std::vector<std::string>* log, std::string name)
      : log_(log), name_(std::move(name)) {}
  void OnGameAttached(IGameScreenOwner& game) override {
    log_->push_back("attach " + name_ + (game.GetEngine() ? "" : " (no engine)"));
  }
  void OnGameDetached(IGameScreenOwner&) override { log_->push_back("detach " + name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

constexpr std::string_view kBareGame = R"(<game type="Game"><gamescreens/></game>)";

class GamePartsTest : public GameFixture {
 protected:
  GamePartsTest() : GameFixture(kBareGame) {}
  Ref<IInterface> Logged(std::string name) { return MakeRef<TLoggedPart>(&log, std::move(name)); }

  std::vector<std::string> log;
};

TEST_F(GamePartsTest, TheShellRegistersThePlayerFilesAndTheGameDropsThemAtShutDown) {
  game_->AttachEngine(engine_.get());
  EXPECT_TRUE(GamePart<IHighScores>(game_, kHighScoresPart));
  EXPECT_TRUE(GamePart<ILevelRecords>(game_, kLevelRecordsPart));
  EXPECT_TRUE(GamePart<IUserProfileCollection>(game_, kProfilesPart));
  // By name and interface: a part of another interface is no answer.
  EXPECT_FALSE(GamePart<IHighScores>(game_, kProfilesPart));
  EXPECT_TRUE(GamePart<IUserProfileCollection>(game_, "PROFILES"));
  game_->Detach();
  EXPECT_FALSE(game_->GetPart(kHighScoresPart));
  EXPECT_FALSE(game_->GetPart(kLevelRecordsPart));
  EXPECT_FALSE(game_->GetPart(kProfilesPart));
}

TEST_F(GamePartsTest, PartsHearTheGamesLifeAndGoInReverseOrderOfRegistration) {
  game_->SetPart("a", Logged("a"));
  game_->SetPart("b", Logged("b"));
  EXPECT_TRUE(log.empty()) << "no engine yet";
  game_->AttachEngine(engine_.get());
  EXPECT_EQ(log, (std::vector<std::string>{"attach a", "attach b"}));

  log.clear();
  game_->SetPart("c", Logged("c"));   // on an attached game: at once
  game_->SetPart("B", Logged("b2"));  // replaces "b", and goes to the end
  game_->RemovePart("nothing");
  EXPECT_EQ(log, (std::vector<std::string>{"attach c", "detach b", "attach b2"}));

  log.clear();
  game_->Detach();
  EXPECT_EQ(log, (std::vector<std::string>{"detach b2", "detach c", "detach a"}));
  EXPECT_FALSE(game_->GetPart("a"));
}

TEST_F(GamePartsTest, AnEmptyPartRemovesTheName) {
  Ref<IInterface> part = Logged("x");
  game_->SetPart("x", part);
  EXPECT_EQ(game_->GetPart("x"), part);
  game_->SetPart("x", {});
  EXPECT_FALSE(game_->GetPart("x"));
}

// ---------------------------------------------------------------------------------------------
// Extensions and the order of declaration

constexpr std::string_view kLevelsPart = "TestLevels";

// What another subsystem adds to the main menu: loads a collection from the screen's element,
// publishes it as a part, removes it when the screen is done; logs every hook.
class TFakeMainExtension : public TGameScreenExtension {
 public:
  static inline std::vector<std::string> log;
  Ref<TParamCollection> levels = NewObject<TParamCollection>();

  void Load(TGameScreen&, const Ref<IHierStorage>& storage) override {
    log.push_back("load");
    LoadObjectFromChild(levels, storage, "params", 0);
  }
  void PublishParts(TGameScreen&, IGameScreenOwner& game) override {
    log.push_back("publish");
    game.SetPart(kLevelsPart, levels);
  }
  void Attached(TGameScreen& screen) override {
    log.push_back(std::string("attach") + (screen.Owner() ? "" : " (no owner)"));
  }
  void BeforeShow(TGameScreen&, const Ref<IParamCollection>&) override { log.push_back("before"); }
  void AfterShow(TGameScreen&, const Ref<IParamCollection>&) override { log.push_back("after"); }
  void ChildClosed(TGameScreen&, std::string_view name, const Ref<IParamCollection>&) override {
    log.push_back("child " + std::string(name));
  }
  void Done(TGameScreen& screen) override {
    log.push_back("done");
    if (screen.Owner()) screen.Owner()->RemovePart(kLevelsPart);
  }
};

// A screen that reads the published collection when it is attached, as the salon's board does.
class TPartReaderScreen : public TGameScreen {
 public:
  Ref<IParamCollection> levels;
  void SetOwner(IGameScreenOwner* owner) override {
    TGameScreen::SetOwner(owner);
    levels = GamePart<IParamCollection>(owner, kLevelsPart);
  }
};

constexpr std::string_view kMainXml =
    R"(<gamescreen type="LumessaGameScreenMain" name="M"><window/>
         <params><param name="level1" value="Spa"/></params></gamescreen>)";
constexpr std::string_view kReaderXml =
    R"(<gamescreen type="test_part_reader" name="R"><window/></gamescreen>)";

std::string GameXml(bool readerFirst) {
  return std::string(R"(<game type="Game" maings="M"><gamescreens>)") +
         std::string(readerFirst ? kReaderXml : kMainXml) +
         std::string(readerFirst ? kMainXml : kReaderXml) +
         R"(<gamescreen type="test_recording_screen" name="GS_NewUser"><window/></gamescreen>
            </gamescreens></game>)";
}

class ScreenExtensionTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    EnsureShellClasses();
    if (!FindObjectClass("test_part_reader").construct)
      RegisterObjectClass<TPartReaderScreen>("test_part_reader");
    RegisterGameScreenExtension<TFakeMainExtension>("LumessaGameScreenMain");
    TFakeMainExtension::log.clear();
    folder_ = MakeTestFolder();
    GlobalOptions().SetUserDataFolder(folder_.string() + "/");
    xml_ = GameXml(GetParam());
    game_ = LoadGame(xml_);
    ASSERT_TRUE(game_);
  }
  void TearDown() override {
    if (game_) game_->Detach();
    UnregisterGameScreenExtensions("LumessaGameScreenMain");
    GlobalOptions().SetUserDataFolder({});
  }

  std::filesystem::path folder_;
  std::string xml_;
  Ref<TShellEngine> engine_ = MakeRef<TShellEngine>();
  Ref<TGame> game_;
};

TEST_P(ScreenExtensionTest, AScreenReadsAnothersPartWhenAttachedWhateverTheOrder) {
  game_->AttachEngine(engine_.get());
  Ref<TPartReaderScreen> reader = Query<TPartReaderScreen>(game_->GetScreens()->Get("R"));
  ASSERT_TRUE(reader);
  ASSERT_TRUE(reader->levels) << "the reader found no part";
  EXPECT_EQ(reader->levels->GetValue("level1").ToString(), "Spa");
  EXPECT_EQ(reader->levels, game_->GetPart(kLevelsPart));
}

TEST_P(ScreenExtensionTest, TheExtensionRunsBesideTheShellsMainScreen) {
  // One class under the kind name, the shell's; a second extension of the same class is refused.
  EXPECT_TRUE(Query<TLumessaGameScreenMain>(game_->GetScreens()->Get("M")));
  EXPECT_THROW(RegisterGameScreenExtension<TFakeMainExtension>("lumessagamescreenmain"),
               TDuplicateClass);

  game_->AttachEngine(engine_.get());
  game_->GoToMain();
  game_->Update(10);
  // The shell's half still asks for a player's name once the menu has appeared.
  ASSERT_EQ(game_->OpenScreens()->Count(), 2);
  EXPECT_EQ(game_->OpenScreens()->Get(1)->GetName(), "GS_NewUser");
  game_->CloseScreen(game_->GetScreens()->Get("GS_NewUser"), {});
  game_->Detach();
  EXPECT_EQ(TFakeMainExtension::log,
            (std::vector<std::string>{"load", "publish", "attach", "before", "after",
                                      "child GS_NewUser", "done"}));
  EXPECT_FALSE(game_->GetPart(kLevelsPart));
}

INSTANTIATE_TEST_SUITE_P(Order, ScreenExtensionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ReaderFirst" : "MainFirst"; });

}  // namespace
}  // namespace lumessa::test
