// The engine and screens the shell tests drive a game with: an engine that keeps its settings,
// answers text files from memory, records invalidations and resource loads, and a screen that
// records its hooks.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/global_options.h"
#include "shell/game.h"
#include "shell/shell_classes.h"
#include "support/test_files.h"
#include "widgets/widget_fakes.h"

namespace lumessa::test {

class TShellEngine : public TFakeEngine {
 public:
  std::map<std::string, std::string> settings;
  std::vector<std::string> loads;  // "file:group:pump"
  std::vector<std::string> released;
  int displayApplied = 0;
  int invalidations = 0;
  TPoint cursor{};
  std::map<std::string, std::string> textFiles;  // what LoadTextFile answers, by file name
  std::vector<std::string> textLoads;            // "file:key"
  std::vector<std::string> resourceLoads;        // "group:root element:pump"

  void SetParam(std::string_view name, const TVariant& value) override {
    settings[std::string(name)] = value.ToString();
  }
  TVariant GetParam(std::string_view name) const override {
    auto it = settings.find(std::string(name));
    return it == settings.end() ? TVariant(TVariant::Null) : TVariant(it->second);
  }
  bool ApplyDisplaySettings() override {
    ++displayApplied;
    return true;
  }
  void LoadResourceFile(std::string_view file, std::string_view group, bool pump) override {
    loads.push_back(std::string(file) + ":" + std::string(group) + (pump ? ":pump" : ":now"));
  }
  void ReleaseResourceGroup(std::string_view group) override { released.emplace_back(group); }
  std::string LoadTextFile(std::string_view file, std::string_view key) override {
    textLoads.push_back(std::string(file) + ":" + std::string(key));
    auto it = textFiles.find(std::string(file));
    return it == textFiles.end() ? std::string() : it->second;
  }
  void LoadResources(const Ref<IHierStorage>& storage, std::string_view group, bool pump) override {
    resourceLoads.push_back(std::string(group) + ":" + (storage ? storage->GetNodeName() : "") +
                            (pump ? ":pump" : ":now"));
  }
  TPoint GetCursorPos() const override { return cursor; }
  void InvalidateRect(const TRect&) override { ++invalidations; }
};

// Records the hooks a game screen subclass receives, and the events of its widgets.
class TRecordingScreen : public TGameScreen {
 public:
  std::vector<std::string> calls;
  Ref<IParamCollection> lastChildResult;

  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override {
    calls.push_back("child:" + std::string(name));
    lastChildResult = result;
  }
  void OnAppActivate(bool active) override { calls.push_back(active ? "app:on" : "app:off"); }
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant&) override {
    calls.push_back("event:" + (sender ? sender->GetName() : std::string()) + ":" +
                    std::to_string(code));
    return true;
  }

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override {
    calls.push_back("before");
    TGameScreen::BeforeShow(params);
  }
  void AfterShow(const Ref<IParamCollection>& params) override {
    calls.push_back("after");
    TGameScreen::AfterShow(params);
  }
};

inline void EnsureShellClasses() {
  EnsureWidgetClasses();
  if (!FindObjectClass("Game").construct) RegisterShellClasses();
  if (!FindObjectClass("test_recording_screen").construct)
    RegisterObjectClass<TRecordingScreen>("test_recording_screen");
}

// A game loaded from definition text; empty when it does not load.
inline Ref<TGame> LoadGame(std::string_view xml) {
  EnsureShellClasses();
  Ref<IHierStorage> storage = LoadStorageFromText(xml);
  return Query<TGame>(CreateFromNode(storage));
}

// A game loaded from a definition, with the user data in a fresh folder; detached at the end.
class GameFixture : public ::testing::Test {
 protected:
  explicit GameFixture(std::string_view definition) : definition_(definition) {}
  void SetUp() override {
    folder_ = MakeTestFolder();
    GlobalOptions().SetUserDataFolder(folder_.string() + "/");
    game_ = LoadGame(definition_);
    ASSERT_TRUE(game_);
  }
  void TearDown() override {
    if (game_) game_->Detach();
    GlobalOptions().SetUserDataFolder({});
  }

  std::filesystem::path folder_;
  Ref<TShellEngine> engine_ = MakeRef<TShellEngine>();
  Ref<TGame> game_;

 private:
  std::string_view definition_;
};

}  // namespace lumessa::test
