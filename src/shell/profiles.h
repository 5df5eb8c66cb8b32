// Player profiles: one per player name, with named parameters that hold all progression state and
// the player's item store as XML text, and a current profile. They live in "users.dat" in the
// user data folder.
//
//   IUserProfile, TUserProfile                      "userprofile"
//   IUserProfileCollection, TUserProfileCollection  "userprofiles", with
//                                                   "current_user_profile_name"
#pragma once

#include <string>
#include <string_view>

#include "core/params.h"
#include "engine/engine_api.h"
#include "persistence/param_collection.h"
#include "shell/game_api.h"

namespace lumessa {

class IUserProfile : public virtual INamedObject {
 public:
  // Every remembered value, by name (ignoring case).
  virtual Ref<IParamCollection> GetParams() const = 0;
  // The player's item store as XML text; empty when there is none.
  virtual std::string GetStoreText() const = 0;
  virtual void SetStoreText(std::string_view text) = 0;
};

class IUserProfileCollection : public virtual ICollection {
 public:
  // By index or by name.
  virtual Ref<IUserProfile> Get(const TVariant& key) const = 0;
  // The profile of that name (names compare as case-insensitive keys); none when absent.
  virtual Ref<IUserProfile> GetByKey(std::string_view name) const = 0;
  virtual Ref<IUserProfile> GetCurrent() const = 0;
  // The profile of that name becomes current; with no such profile there is no current one.
  virtual Ref<IUserProfile> SetCurrentByName(std::string_view name) = 0;
  // The profile of that name, added when there is none; none for an empty name.
  virtual Ref<IUserProfile> GetOrCreate(std::string_view name) = 0;
  // Reads "users.dat" from the user data folder when it exists. A file that does not decipher
  // or parse leaves the profiles in memory as they are. False unless the file was loaded.
  virtual bool Load(IEngine* files) = 0;
  // Writes "users.dat"; false when it could not be written (the previous file stays).
  virtual bool Save(IEngine* files) = 0;
};

class TUserProfile : public TPersistObject, public virtual IUserProfile {
 public:
  void Initialize() override;

  Ref<IParamCollection> GetParams() const override { return params_; }
  std::string GetStoreText() const override { return storeText_; }
  // Line ends become "\n", as the file gives them back.
  void SetStoreText(std::string_view text) override;

 protected:
  // The name, the parameters (child "params") and the store text (child "datastorage").
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<TParamCollection> params_;
  std::string storeText_;
};

// The game's part (IGameScreenOwner::GetPart) the shell registers: an IUserProfileCollection.
inline constexpr std::string_view kProfilesPart = "Profiles";

// The game's current player; none without a game, its profiles or a current one.
inline Ref<IUserProfile> CurrentProfile(const IGameScreenOwner* game) {
  Ref<IUserProfileCollection> profiles =
      game ? GamePart<IUserProfileCollection>(game, kProfilesPart) : nullptr;
  return profiles ? profiles->GetCurrent() : nullptr;
}

class TUserProfileCollection : public TPersistItemCollection,
                               public virtual IUserProfileCollection,
                               public virtual IGamePart {
 public:
  void Initialize() override;

  // ICollection: deleting re-selects the current profile by its name, so deleting the current
  // profile leaves none.
  void Delete(const TVariant& key) override;
  void Clear() override;

  // IUserProfileCollection
  Ref<IUserProfile> Get(const TVariant& key) const override { return GetAs<IUserProfile>(key); }
  Ref<IUserProfile> GetByKey(std::string_view name) const override;
  Ref<IUserProfile> GetCurrent() const override { return current_; }
  Ref<IUserProfile> SetCurrentByName(std::string_view name) override;
  Ref<IUserProfile> GetOrCreate(std::string_view name) override;
  bool Load(IEngine* files) override;
  bool Save(IEngine* files) override;
  using TPersistItemCollection::Load;  // from and to storage, beside the file forms
  using TPersistItemCollection::Save;

  // The save at shut-down: skipped while an unreadable "users.dat" is kept on disk and nothing
  // was saved since, so a damaged file is never replaced by an empty collection unasked.
  bool SaveOnExit(IEngine* files);
  // The last Load met a file it could not read, and no Save has replaced it yet.
  bool KeepsUnreadableFile() const { return keepsUnreadableFile_; }

  // IGamePart: loaded when the game has its engine, saved (SaveOnExit) when it shuts down.
  void OnGameAttached(IGameScreenOwner& game) override { Load(game.GetEngine().get()); }
  void OnGameDetached(IGameScreenOwner& game) override { SaveOnExit(game.GetEngine().get()); }

 protected:
  Ref<IInterface> CreateItem(const Ref<IHierStorage>& node) override;
  void AddItem(const Ref<IInterface>& item) override;
  // The profiles, then the current profile by "current_user_profile_name".
  void LoadItems(const Ref<IHierStorage>& storage) override;
  void SaveItems(const Ref<IHierStorage>& storage) override;

 private:
  Ref<IUserProfile> current_;
  bool keepsUnreadableFile_ = false;
  bool loadedInPart_ = false;  // no Save replaces a file that was not loaded whole
};

}  // namespace lumessa
