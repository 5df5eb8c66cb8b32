/*
 * Reads and answers the skill table. Each level keeps its parameters in a collection of its own,
 * which is loaded from and saved to the level's node. The level answers integer or text lookups
 * with a fallback, which it can also store. The collection clears itself, reads the data file and
 * deciphers it as hex with the key for that file name. It parses the result and loads its levels
 * only when the root node's name matches its own.
 */
#include "salon/skill_levels.h"

#include <string>

#include "archives/cipher.h"
#include "archives/data_file.h"
#include "archives/program_keys.h"
#include "core/log.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"

namespace lumessa {

void TMirelSkillLevel::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("skilllevel");
  // params_ is created here, before any load or lookup, and every later method uses it without a
  // null check.
  params_ = NewObject<TParamCollection>();
}

int TMirelSkillLevel::GetLevelNumber() const {
  // Trimming first lets a name padded with spaces still read as its number, and ClampToInt narrows
  // the 64-bit parse to an int.
  const std::optional<int64_t> number = ParseInt(Trim(GetName()));
  return number ? ClampToInt(*number) : -1;
}

int TMirelSkillLevel::GetIntValue(std::string_view key, int fallback, bool writeDefault) {
  Ref<IParam> param = params_->Get(TVariant(key));
  if (!param) {
    if (writeDefault) params_->SetValue(key, TVariant(int64_t(fallback)));
    return fallback;
  }
  // A present key goes to ParamInt with the same fallback, so the fallback also covers a value
  // that is not a number; writeDefault only stores a key that is absent.
  return ClampToInt(ParamInt(*params_, key, fallback, "skill level " + GetName()));
}

std::string TMirelSkillLevel::GetStringValue(std::string_view key, std::string_view fallback,
                                             bool writeDefault) {
  Ref<IParam> param = params_->Get(TVariant(key));
  if (!param) {
    if (writeDefault) params_->SetValue(key, TVariant(fallback));
    return std::string(fallback);
  }
  return param->GetValue().ToString();
}

void TMirelSkillLevel::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // Clearing first makes a reload replace the parameters instead of adding to those of an earlier
  // load.
  params_->Clear();
  params_->Load(storage);
}

void TMirelSkillLevel::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  params_->SaveContents(storage);
}

void TMirelSkillLevelCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("mirel_skill_levels");
  SetItemNodeName("skilllevel");
  SetItemClass(TObjectClass::Of<TMirelSkillLevel>());
}

bool TMirelSkillLevelCollection::LoadFromFile(std::string_view fileName) {
  // Clearing first means every failed return below leaves the table empty, as the interface
  // promises.
  Clear();
  const std::string name(fileName);
  const std::string cipherText = ReadDataFile(fileName);
  // A missing file and an empty file both read as empty text and are treated alike.
  if (cipherText.empty()) {
    Log("%s: missing or empty; the skill table is empty", name.c_str());
    return false;
  }
  Ref<IHierStorage> root =
      LoadStorageFromText(DecodeText(cipherText, ProgramKeyForFile(fileName), kTextFormatHex));
  // Text that does not parse gives no root, and a root of another name is not this table; either
  // way nothing is loaded.
  if (!root || root->GetNodeName() != GetNodeName()) {
    Log("%s: does not decipher into <%s>; the skill table is empty", name.c_str(),
        GetNodeName().c_str());
    return false;
  }
  Load(root);
  return true;
}

}  // namespace lumessa
