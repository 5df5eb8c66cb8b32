// What the profile and record tests stand on: an engine whose file service is the real engine's
// over a fresh application folder and user data folder, parameter collections from a list, and
// the player files read and written as the game does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "archives/cipher.h"
#include "archives/data_file.h"
#include "engine/engine.h"
#include "persistence/param_collection.h"
#include "shell_fakes.h"
#include "support/test_files.h"

namespace lumessa::test {

// The shell's stand-in engine, with the real engine's file operations: atomic saves into the
// user data folder, and reading through the data-file layer.
class TFileEngine : public TShellEngine {
 public:
  explicit TFileEngine(const std::filesystem::path& root) : app(root / "app"), user(root / "user") {
    std::filesystem::create_directories(app);
    std::filesystem::create_directories(user);
    TEngineOptions options;
    options.applicationFolder = app.string() + "/";
    options.userDataFolder = user.string();
    files->Configure(std::move(options));
  }

  std::string GetApplicationFolder() const override { return files->GetApplicationFolder(); }
  std::string GetUserDataFolder() const override { return files->GetUserDataFolder(); }
  bool SaveUserDataFile(std::string_view text, std::string_view fileName) override {
    ++saves;
    return files->SaveUserDataFile(text, fileName);
  }
  std::string LoadTextFile(std::string_view fileName, std::string_view key) override {
    return files->LoadTextFile(fileName, key);
  }

  Ref<TEngine> files = MakeRef<TEngine>();
  std::filesystem::path app;
  std::filesystem::path user;
  int saves = 0;
};

// A fixture with a fresh pair of folders; the data-file layer forgets them afterwards.
class PlayerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureShellClasses();
    engine = MakeRef<TFileEngine>(MakeTestFolder());
  }
  void TearDown() override { ResetCurrentReader(); }

  // The XML enciphered under the key, as the game writes its files.
  static void WriteEnciphered(const std::filesystem::path& path, std::string_view xml,
                              std::string_view key) {
    WriteFile(path, EncodeText(xml, key, kTextFormatHex));
  }
  static std::string ReadDeciphered(const std::filesystem::path& path, std::string_view key) {
    return DecodeText(ReadFile(path), key, kTextFormatHex);
  }

  Ref<TFileEngine> engine;
};

// A parameter collection holding the pairs, in order, as text.
inline Ref<IParamCollection> Params(
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  for (auto [name, value] : pairs) params->SetValue(name, TVariant(value));
  return params;
}

}  // namespace lumessa::test
