/*
 * Keeps the player profiles: each has a name, a parameter collection and a free text store. The
 * collection keys the profiles by name and tracks a current one. Load reads the profiles file
 * through ReadPlayerFile and caps every list; Save writes it back unless it was read only in part.
 * keepsUnreadableFile_ stops SaveOnExit from replacing a file that could not be read, until an
 * explicit Save succeeds.
 */
#include "shell/profiles.h"

#include "archives/program_keys.h"
#include "core/text.h"
#include "shell/player_files.h"

namespace lumessa {

namespace {

constexpr std::string_view kRootName = "userprofiles";
constexpr std::string_view kCurrentKey = "current_user_profile_name";
constexpr std::string_view kStoreChild = "datastorage";

}  // namespace

// ---------------------------------------------------------------------------------------------
// TUserProfile

void TUserProfile::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("userprofile");
  // Each profile starts with its own empty parameter collection, so LoadProperties can use params_
  // without a check.
  params_ = NewObject<TParamCollection>();
}

void TUserProfile::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // As the parameter collection loads them (a later name overwrites), but capped.
  params_->Clear();
  ForEachChild(storage ? storage->GetChild("params", 0) : Ref<IHierStorage>(), "param",
               kMaxLoadedItems, [this](const Ref<IHierStorage>& node) {
                 params_->SetValue(ReadString(node, "name"), TVariant(ReadString(node, "value")));
               });
  SetStoreText(storage ? storage->ReadChildInner(kStoreChild).ToString() : std::string());
}

// The XML reader turns every line end of a text into "\n" and drops a text of blanks alone; the
// store text is kept in that form from the start, so a save reads back exactly.
void TUserProfile::SetStoreText(std::string_view text) {
  storeText_.clear();
  if (Trim(text).empty()) return;
  storeText_.reserve(text.size());
  // Each "\r\n" and each lone "\r" become "\n", so "a\r\nb\rc" is kept as "a\nb\nc".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      storeText_ += text[i];
    } else {
      storeText_ += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
}

void TUserProfile::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(params_, storage, "params");
  // An empty store writes no child, which matches a blank text that reads back empty.
  if (!storeText_.empty())
    if (Ref<IHierStorage> child = storage->AddChild(kStoreChild)) child->SetText(storeText_);
}

// ---------------------------------------------------------------------------------------------
// TUserProfileCollection

void TUserProfileCollection::Initialize() {
  TPersistItemCollection::Initialize();
  SetNodeName(kRootName);
  SetItemNodeName("userprofile");
}

void TUserProfileCollection::Delete(const TVariant& key) {
  TPersistItemCollection::Delete(key);
  // The current player is found again by name. When it was the one deleted, the lookup fails and
  // no player is current.
  if (current_) SetCurrentByName(current_->GetName());
}

void TUserProfileCollection::Clear() {
  TPersistItemCollection::Clear();
  current_.reset();
}

Ref<IUserProfile> TUserProfileCollection::GetByKey(std::string_view name) const {
  return GetAs<IUserProfile>(TVariant(name));
}

Ref<IUserProfile> TUserProfileCollection::SetCurrentByName(std::string_view name) {
  current_ = name.empty() ? Ref<IUserProfile>() : GetByKey(name);
  return current_;
}

Ref<IUserProfile> TUserProfileCollection::GetOrCreate(std::string_view name) {
  // No profile is made for an empty name. For an existing name that profile is returned, so no
  // duplicate is added.
  if (name.empty()) return {};
  if (Ref<IUserProfile> existing = GetByKey(name)) return existing;
  Ref<TUserProfile> profile = NewObject<TUserProfile>();
  profile->SetName(name);
  // The new profile is keyed by its name; when the add fails it is dropped and null is returned.
  if (!items_.Add(Ref<IInterface>(profile), false, -1, name)) return {};
  return profile;
}

Ref<IInterface> TUserProfileCollection::CreateItem(const Ref<IHierStorage>& node) {
  (void)node;
  return Ref<IInterface>(NewObject<TUserProfile>());
}

// Profiles without a name, or with the name of one loaded before, are left out: the name is the
// profile's identity.
void TUserProfileCollection::AddItem(const Ref<IInterface>& item) {
  Ref<IUserProfile> profile = Query<IUserProfile>(item);
  if (!profile) return;
  const std::string name = profile->GetName();
  if (!name.empty()) items_.Add(Ref<IInterface>(profile), false, -1, name);
}

void TUserProfileCollection::LoadItems(const Ref<IHierStorage>& storage) {
  ForEachChild(storage, ItemNodeName(), kMaxLoadedItems,
               [this](const Ref<IHierStorage>& node) { LoadItem(node); });
  // This is read after the items, since the name is looked up among them. An unknown name leaves
  // no player current.
  SetCurrentByName(ReadString(storage, kCurrentKey));
}

void TUserProfileCollection::SaveItems(const Ref<IHierStorage>& storage) {
  // The current name is written only when there is a current player. A file without it loads with
  // none current.
  if (current_) WriteString(storage, kCurrentKey, true, current_->GetName());
  TPersistItemCollection::SaveItems(storage);
}

bool TUserProfileCollection::Load(IEngine* files) {
  if (!files) return false;
  TPlayerFile file = ReadPlayerFile(*files, files->GetUserDataFolder(), kProfilesFileName,
                                    kProfilesFileKey, kRootName);
  // A missing file leaves the flag as it was; an unreadable one sets it. In both cases the
  // profiles in memory are left untouched.
  if (file.state == TPlayerFileState::Unreadable) keepsUnreadableFile_ = true;
  if (file.state != TPlayerFileState::Loaded) return false;
  // The profiles are cleared first, so a reload replaces them rather than adding to them.
  Clear();
  LoadItems(file.root);
  keepsUnreadableFile_ = false;
  loadedInPart_ = !file.whole;
  return true;
}

bool TUserProfileCollection::Save(IEngine* files) {
  if (!files) return false;
  // A file read in part is never overwritten, because saving would lose every item past the cap.
  if (loadedInPart_) return RefuseToOverwritePartialFile(kProfilesFileName);
  if (!WritePlayerFile(*files, Ref<IStorable>(this), kRootName, kProfilesFileName,
                       kProfilesFileKey))
    return false;
  // The unreadable file has now been replaced, so SaveOnExit may save again.
  keepsUnreadableFile_ = false;
  return true;
}

bool TUserProfileCollection::SaveOnExit(IEngine* files) {
  return !keepsUnreadableFile_ && Save(files);
}

}  // namespace lumessa
