/*
 * Loads and checks level data. A level reference is named by its level number and points to a
 * level file. LoadLevelDef reads that file, creates the object named by the root's "type", loads
 * it, gives it the reference's number and logs what the game cannot use. TLumessaLevelDef adds the
 * day choices, the new items and a copy of "client_appearance" of its own, and writes each back
 * only when it has one. ParseDayCosts reads a day's prices and collects what was wrong with each
 * pair. The reference collection is keyed by the number's text, so renumbering an entry re-keys it
 * in the same position.
 */
#include "salon/level_def.h"

#include <exception>
#include <string>

#include "core/log.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// User customs

std::vector<TDayCost> ParseDayCosts(std::string_view text, std::vector<std::string>* problems) {
  // Example: "wash=50\dry = 30\cut" gives wash 50 and dry 30 (both sides trimmed); "cut" is
  // skipped because it has no "=".
  std::vector<TDayCost> costs;
  // Without a problem list the parse is the same; the reasons are only dropped.
  auto problem = [&](std::string why) {
    if (problems) problems->push_back(std::move(why));
  };
  for (const std::string& pair : SplitParamList(text, '\\')) {
    // The split is at the first "=", so a service name can never contain one.
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) {
      problem("\"" + pair + "\" has no \"=\"");
      continue;
    }
    const std::string_view service = Trim(std::string_view(pair).substr(0, equals));
    const std::string_view price = Trim(std::string_view(pair).substr(equals + 1));
    if (service.empty()) {
      problem("\"" + pair + "\" names no service");
      continue;
    }
    const std::optional<int64_t> cost = ParseInt(price);
    if (!cost) {
      problem("\"" + pair + "\": the price is not a number");
      continue;
    }
    // Duplicate services are kept, in the order they appear in the text.
    costs.push_back({std::string(service), *cost});
  }
  return costs;
}

void TUserCustom::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("user_custom");
}

std::string TUserCustom::GetIcon() const {
  return ParamText(*GetParams(), "icon");
}

std::string TUserCustom::GetDayCostsText() const {
  return ParamText(*GetParams(), "day_costs");
}

void TUserCustomCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("user_customs");
  SetItemNodeName("user_custom");
  SetItemClass(TObjectClass::Of<TUserCustom>());
}

// ---------------------------------------------------------------------------------------------
// Level definitions

void TLevelDef::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("level");
}

void TLumessaLevelDef::Initialize() {
  TLevelDef::Initialize();
  // Both are created here, so later loads, saves and HasUserCustoms use them without null checks;
  // Initialize has to run first.
  userCustoms_ = NewObject<TUserCustomCollection>();
  newItems_ = NewObject<TGroupsStorage>();
}

void TLumessaLevelDef::LoadProperties(const Ref<IHierStorage>& storage) {
  TLevelDef::LoadProperties(storage);
  // Cleared first, so loading again replaces the earlier children instead of adding to them.
  userCustoms_->Clear();
  LoadObjectFromChild(Ref<IInterface>(userCustoms_), storage, "user_customs", 0);
  newItems_->Clear();
  LoadObjectFromChild(Ref<IInterface>(newItems_), storage, "new_items", 0);
  // Reset, so a file without the element leaves none behind from an earlier load.
  clientAppearance_ = nullptr;
  // A copy in a document of its own: the element outlives the file's storage and nobody else
  // changes it.
  if (Ref<IHierStorage> appearance = storage->GetChild("client_appearance", 0))
    clientAppearance_ = LoadStorageFromText(appearance->GetXml());
}

void TLumessaLevelDef::SaveProperties(const Ref<IHierStorage>& storage) {
  TLevelDef::SaveProperties(storage);
  // Empty children are not written, so the saved level carries no empty elements.
  if (userCustoms_->Count() > 0)
    SaveObjectToChild(Ref<IInterface>(userCustoms_), storage, "user_customs");
  if (newItems_->Count() > 0) SaveObjectToChild(Ref<IInterface>(newItems_), storage, "new_items");
  if (clientAppearance_) storage->AppendCopy(clientAppearance_);
}

TLevelSettings ReadLevelSettings(const IParamsPropertyObject& level, std::string_view who) {
  const IParamCollection& params = *level.GetParams();
  TLevelSettings s;
  // Values read as 64-bit are clamped into int range.
  auto integer = [&](std::string_view key, int fallback) {
    return ClampToInt(ParamInt(params, key, fallback, who));
  };
  // Each default in TLevelSettings is passed as the fallback, so a missing key keeps it; the
  // absentee and image keys fall back to empty text.
  s.salonName = ParamText(params, "SalonName", s.salonName);
  s.time = integer("time", s.time);
  s.goalMoney = integer("goal_money", s.goalMoney);
  s.expertMoney = integer("expert_money", s.expertMoney);
  s.absenteeStation = ParamText(params, "absentee_station");
  s.absenteeWorker = ParamText(params, "absentee_worker");
  s.mainWorker = ParamText(params, "main_worker", s.mainWorker);
  s.levelInfoImages = ParamText(params, "level_info_images");
  return s;
}

// ---------------------------------------------------------------------------------------------
// Level references

void TLevelDefRef::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("level");
}

void TLevelDefRef::SetName(std::string_view name) {
  level_ = name;
  // A name that is not a number gives 0: "7" becomes 7, "seven" becomes 0.
  number_ = ClampToInt(TVariant(name).ToInt(0));
}

// The name is rewritten to match, so 12 becomes "12" and the collection key stays in step.
void TLevelDefRef::SetLevelNumber(int level) {
  number_ = level;
  level_ = std::to_string(level);
}

std::string TLevelDefRef::GetDisplayName() const {
  return ParamText(*GetParams(), "DisplayName");
}

std::string TLevelDefRef::GetFileName() const {
  return ParamText(*GetParams(), "filename");
}

const TPropertyTable& TLevelDefRef::Properties() const {
  using P = TPropertyDef<TLevelDefRef>;
  // Built once and chained to the base properties.
  static const TPropertyTable table(
      TParamsPropertyObject::Properties(),
      {
          P::Custom(
              "level",
              [](TLevelDefRef& self, TKeyReader& keys) {
                // On load the attribute sets both the name and the number; a name that is not
                // numeric is kept but logged with the number it falls back to.
                self.SetName(keys.String("level"));
                if (!TVariant(self.level_).ConvertsToNumber())
                  Log("%s: the name is not a number; it counts as level %d", self.LogName().c_str(),
                      self.number_);
              },
              [](TLevelDefRef& self, const Ref<IHierStorage>& storage) {
                // On save the name text is written, not the number.
                WriteString(storage, "level", true, self.level_);
              },
              nullptr, nullptr),
      });
  return table;
}

namespace {

// What a level file says that the game cannot use: each line names the file.
void CheckLevelDef(const ILevelDef& level, const std::string& file) {
  (void)ReadLevelSettings(level, file);
  Ref<IUserCustomCollection> customs = level.GetUserCustoms();
  // TLevelDef has no customs collection, so it counts as none.
  const int count = customs ? customs->Count() : 0;
  for (int i = 0; i < count; ++i) {
    // Looked up by integer index; the log numbers customs from 1.
    Ref<TUserCustom> custom = customs->GetUserCustom(TVariant(int64_t(i)));
    std::vector<std::string> problems;
    // Parsed only to gather problems; the costs themselves are dropped.
    if (custom) ParseDayCosts(custom->GetDayCostsText(), &problems);
    for (const std::string& why : problems)
      Log("%s: user custom %d: \"day_costs\" pair %s; it is skipped", file.c_str(), i + 1,
          why.c_str());
  }
}

}  // namespace

Ref<ILevelDef> LoadLevelDef(const TLevelDefRef& ref) {
  const std::string file = ref.GetFileName();
  if (file.empty()) {
    Log("%s: no \"filename\"; no level definition", ref.LogName().c_str());
    return nullptr;
  }
  try {
    Ref<IHierStorage> root = LoadStorageFromFile(file);
    if (!root) {
      Log("%s: missing or not XML; no level definition", file.c_str());
      return nullptr;
    }
    // A missing "type" and an empty one both fall back to kDefaultLevelDefType.
    std::string type = ReadString(root, "type", kDefaultLevelDefType);
    if (type.empty()) type = kDefaultLevelDefType;
    Ref<TAbstractObject> object = CreateNamedObject(type, ReadString(root, "name"));
    // Null both when the type is not registered and when the object is not a level definition; the
    // log line below tells them apart.
    Ref<ILevelDef> level = Query<ILevelDef>(object);
    if (!level) {
      Log("%s: type \"%s\" is %s; no level definition", file.c_str(), type.c_str(),
          object ? "not a level definition" : "not registered");
      return nullptr;
    }
    if (!LoadObject(Ref<IInterface>(level), root)) {
      Log("%s: type \"%s\" does not load; no level definition", file.c_str(), type.c_str());
      return nullptr;
    }
    // The reference's number replaces whatever the file gave, so the level number always follows
    // the list.
    level->SetLevelNumber(ref.GetLevelNumber());
    // The check only logs; a level with bad day costs is still returned.
    CheckLevelDef(*level, file);
    return level;
  } catch (const std::exception& e) {
    Log("%s: not loaded: %s; no level definition", file.c_str(), e.what());
    return nullptr;
  }
}

void TLevelDefRefCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("levels");
  SetItemNodeName("level");
  SetItemClass(TObjectClass::Of<TLevelDefRef>());
}

Ref<TLevelDefRef> TLevelDefRefCollection::GetLevelDefRef(int level) const {
  // Entries are named by the decimal text of their number, so the number is turned into that key.
  return GetAs<TLevelDefRef>(TVariant(std::to_string(level)));
}

std::string TLevelDefRefCollection::GetDisplayName(int level) const {
  Ref<TLevelDefRef> ref = GetLevelDefRef(level);
  return ref ? ref->GetDisplayName() : std::string();
}

Ref<ILevelDef> TLevelDefRefCollection::GetLevelDef(int level) const {
  Ref<TLevelDefRef> ref = GetLevelDefRef(level);
  if (!ref) {
    Log("levels: no level %d; no level definition", level);
    return nullptr;
  }
  // The file is read again on each call; nothing here keeps the loaded definition.
  return LoadLevelDef(*ref);
}

bool TLevelDefRefCollection::SetLevelNumber(const TVariant& key, int level) {
  // The key is an index or a name.
  const Ref<IInterface>* item = items_.Get(key);
  Ref<TLevelDefRef> ref = item ? Query<TLevelDefRef>(*item) : nullptr;
  if (!ref) return false;
  // The entry's position under its current name, used to put it back in the same place.
  const int index = items_.IndexOf(ref->GetName());
  const std::string name = std::to_string(level);
  const int taken = items_.IndexOf(name);
  // Refused when another entry already holds the number; renumbering an entry to its own number
  // passes.
  if (taken >= 0 && taken != index) return false;
  // The list is keyed by the name, so the entry goes back in its place under the new one.
  items_.DeleteAt(index);
  ref->SetLevelNumber(level);
  items_.Add(Ref<IInterface>(ref), false, index, name);
  return true;
}

}  // namespace lumessa
