// The heroine's skill levels: for each level number, the points needed to reach it, its rank's
// text and whatever else the data gives, read from the enciphered file "data\ini\skills.dat".
//
//   TMirelSkillLevel            "skilllevel": named by its number, "param" children
//   TMirelSkillLevelCollection  "mirel_skill_levels", items "skilllevel"
#pragma once

#include <string>
#include <string_view>

#include "persistence/param_collection.h"
#include "salon/def_collection.h"

namespace lumessa {

// Where the table ships; enciphered with the key ProgramKeyForFile gives its name.
inline constexpr std::string_view kSkillsFilePath = "data\\ini\\skills.dat";

class IMirelSkillLevel : public virtual INamedObject {
 public:
  // The name as an integer; -1 when it is not a number.
  virtual int GetLevelNumber() const = 0;
  // The value as an integer, or `fallback` when the key is absent (or not a number). With
  // writeDefault an absent key is then stored with `fallback`.
  virtual int GetIntValue(std::string_view key, int fallback, bool writeDefault) = 0;
  // The value as text, or `fallback` when the key is absent; writeDefault as above.
  virtual std::string GetStringValue(std::string_view key, std::string_view fallback,
                                     bool writeDefault) = 0;
  virtual Ref<IParamCollection> GetParams() const = 0;
};

// Node "skilllevel": "name" and the parameters as its own "param" children.
class TMirelSkillLevel : public TPersistObject, public virtual IMirelSkillLevel {
 public:
  void Initialize() override;
  int GetLevelNumber() const override;
  int GetIntValue(std::string_view key, int fallback, bool writeDefault) override;
  std::string GetStringValue(std::string_view key, std::string_view fallback,
                             bool writeDefault) override;
  Ref<IParamCollection> GetParams() const override { return params_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TParamCollection> params_;
};

class IMirelSkillLevelCollection : public virtual ICollection {
 public:
  // By name (text: the level number) or index (integer); none when absent.
  virtual Ref<IMirelSkillLevel> GetSkillLevel(const TVariant& key) const = 0;
  // Replaces the table by the one in the enciphered file. A file that is missing, does not
  // decipher into the table or does not parse leaves the table empty (the log says why);
  // false then.
  virtual bool LoadFromFile(std::string_view fileName) = 0;
};

class TMirelSkillLevelCollection : public TDefCollection,
                                   public virtual IMirelSkillLevelCollection {
 public:
  void Initialize() override;
  Ref<IMirelSkillLevel> GetSkillLevel(const TVariant& key) const override {
    return GetAs<IMirelSkillLevel>(key);
  }
  bool LoadFromFile(std::string_view fileName = kSkillsFilePath) override;
};

}  // namespace lumessa
