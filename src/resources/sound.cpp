/*
 * Gives the sound and music data objects their node names and property tables, and sets up the two
 * collections that hold them. Each collection creates a TSound or TMusic for every child element
 * and adds it through AddNamed. AddNamed keys an item by its name or, when it has none, asks for
 * an automatic key. AddItem drops an item that does not answer the collection's interface and logs
 * nothing. Add returns false for a null item or for an add the underlying collection refuses.
 */
#include "resources/sound.h"

namespace lumessa {

namespace {

// Collections key their items by name; an unnamed item gets an automatic name.
bool AddNamed(TInterfaceCollection& items, const Ref<IInterface>& item) {
  // An item without INamedObject counts as unnamed, so it gets an automatic key instead of being
  // refused.
  Ref<INamedObject> named = Query<INamedObject>(item);
  std::string name = named ? named->GetName() : std::string();
  // True only when the underlying Add hands back a non-null item.
  return items.Add(item, name.empty(), -1, name) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSound

void TSound::Initialize() {
  TPropertyObject::Initialize();
  SetNodeName("sound");
}

const TPropertyTable& TSound::Properties() const {
  using P = TPropertyDef<TSound>;
  // Built on the first call and shared by every TSound, with the base properties first. The
  // defaults here match the field initializers, so a fresh sound writes only its resource name.
  static const TPropertyTable table(
      TPropertyObject::Properties(),
      {
          P::String<&TSound::resourceName_>("resourcename").SaveAlways().ReadOnly(),
          P::Int<&TSound::volume_>("volume", -1),
          P::Int<&TSound::pan_>("pan", -101),
          P::Bool<&TSound::muteMusic_>("mutemusic", false),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// TMusic

void TMusic::Initialize() {
  TPropertyObject::Initialize();
  SetNodeName("music");
}

const TPropertyTable& TMusic::Properties() const {
  using P = TPropertyDef<TMusic>;
  // Here "resourcename" is not read-only, unlike the sound's. It can be set through the property
  // table even though TMusic has no setter.
  static const TPropertyTable table(
      TPropertyObject::Properties(),
      {
          P::String<&TMusic::resourceName_>("resourcename").SaveAlways(),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// Collections

void TSoundCollection::Initialize() {
  TStaticCreationPersistItemCollection::Initialize();
  SetNodeName("sounds");
  SetItemNodeName("sound");
  // With this item class every child element of "sounds" is created as a TSound. AddItem still
  // checks for ISound before keeping it.
  SetItemClass(TObjectClass::Of<TSound>());
}

bool TSoundCollection::Add(const Ref<ISound>& sound) {
  // A null sound is refused before any query.
  return sound && AddNamed(items_, Ref<IInterface>(sound));
}

void TSoundCollection::AddItem(const Ref<IInterface>& item) {
  // The result of AddNamed is ignored, so a refused add during loading goes unreported.
  if (Query<ISound>(item)) AddNamed(items_, item);
}

void TMusicCollection::Initialize() {
  TStaticCreationPersistItemCollection::Initialize();
  SetNodeName("musics");
  SetItemNodeName("music");
  SetItemClass(TObjectClass::Of<TMusic>());
}

bool TMusicCollection::Add(const Ref<IMusic>& music) {
  return music && AddNamed(items_, Ref<IInterface>(music));
}

void TMusicCollection::AddItem(const Ref<IInterface>& item) {
  if (Query<IMusic>(item)) AddNamed(items_, item);
}

// ---------------------------------------------------------------------------------------------

void RegisterSoundClasses() {
  RegisterObjectClass<TSound>("Sound");
  RegisterObjectClass<TMusic>("Music");
}

}  // namespace lumessa
