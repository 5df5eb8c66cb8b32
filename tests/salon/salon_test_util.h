// What the salon tests share: loading a record from XML text, saving it back, and catching the
// log lines a case writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/persist_object.h"
#include "persistence/xml_storage.h"
#include "support/log_capture.h"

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

}  // namespace lumessa::test
