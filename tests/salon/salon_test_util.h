// What the salon tests share: loading a record from XML text, saving it back, and catching the
// log lines a case writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/log.h"
#include "persistence/persist_object.h"
#include "persistence/xml_storage.h"

namespace lumessa::test {

template <class T>
Ref<T> LoadFromXml(std::string_view xml) {
  Ref<T> object = NewObject<T>();
  Ref<IHierStorage> root = LoadStorageFromText(xml);
  EXPECT_TRUE(root) << xml;
  if (root) object->Load(root);
  return object;
}

// The object saved into a new document with that root element.
inline std::string SavedXml(const Ref<IStorable>& object, std::string_view rootName) {
  Ref<IHierStorageRoot> document = CreateStorage(rootName);
  object->Save(Query<IHierStorage>(document));
  return document->GetDocumentText().value_or("");
}

// Data paths are relative to the working folder (the game runs in its application folder): the
// test's own folder while it lives.
class TWorkingFolder {
 public:
  explicit TWorkingFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TWorkingFolder() { std::filesystem::current_path(previous_); }
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// Log lines written while it lives.
class TLogCapture {
 public:
  TLogCapture() : wasEnabled_(LogEnabled()) {
    SetLogEnabled(true);
    ::testing::internal::CaptureStderr();
  }
  ~TLogCapture() {
    if (!taken_) ::testing::internal::GetCapturedStderr();
    SetLogEnabled(wasEnabled_);
  }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;
  std::string Take() {
    taken_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  bool wasEnabled_;
  bool taken_ = false;
};

}  // namespace lumessa::test
