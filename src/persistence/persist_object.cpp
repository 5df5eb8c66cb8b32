/*
 * Provides the load and save protocol of persistent objects and collections, plus helpers that
 * create and load objects from storage nodes. TPersistState keeps the "_outstorage" reference and
 * the template flag. BeginSave picks the node that receives the content; EndSave either writes
 * that content to the referenced storage or keeps only the attributes that differ from it, then
 * records the state keys on the node. TPersistObject loads its name first, then its property table
 * through a TKeyReader. Collections load one item per child with the item node name, and save
 * through a per-item hook whose false answer removes the child.
 */
#include "persistence/persist_object.h"

#include <typeinfo>

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// Load and save protocol

void TPersistState::LoadPersistFields(const Ref<IHierStorage>& storage) {
  // Both keys are read on every load, so a node without them clears an earlier reference or flag.
  outStorageSpec_ = ReadString(storage, "_outstorage", "");
  isTemplate_ = ReadBool(storage, "template", false);
}

// Without "_outstorage" the content goes into the node itself. With it, the content is first
// written into a fresh document with the node's tag; EndSave then decides where it goes.
Ref<IHierStorage> TPersistState::BeginSave(const Ref<IHierStorage>& storage) {
  if (outStorageSpec_.empty()) return storage;
  // The fresh document carries the node's tag so that the content can go elsewhere as a whole; the
  // node itself is not written here.
  return Query<IHierStorage>(CreateStorage(storage->GetNodeName()));
}

// Template mode: only the attributes that differ from the referenced file go into the node;
// the file itself is left alone. Otherwise the whole content rewrites the referenced file and
// the node keeps only the reference.
void TPersistState::EndSave(const Ref<IHierStorage>& storage, const Ref<IHierStorage>& target) {
  if (!outStorageSpec_.empty()) {
    if (isTemplate_) {
      // Example: content hp=10 speed=3 against a reference with hp=10 writes only speed=3 into the
      // node; a key missing from the reference reads as empty text.
      Ref<IHierStorage> reference = OpenStorageSpec(outStorageSpec_);
      // Only attributes are compared; child elements of the content are not carried into the node
      // in this mode.
      int count = target->GetValueCount();
      for (int i = 0; i < count; ++i) {
        std::string name = target->GetValueName(i);
        std::string value = target->ReadValueAt(i, "").ToString();
        std::string referenced = ReadString(reference, name, "");
        if (value != referenced) storage->WriteValue(name, value);
      }
    } else {
      // The whole content replaces the referenced storage; the node itself gets only the state
      // keys below.
      SaveStorageToSpec(target, outStorageSpec_);
    }
  }
  // Recording the state keys lets a later load restore the same mode and reference.
  if (isTemplate_) storage->WriteValue("template", "yes");
  if (!outStorageSpec_.empty()) storage->WriteValue("_outstorage", outStorageSpec_);
}

// ---------------------------------------------------------------------------------------------
// TPersistObject

void TPersistObject::Initialize() {
  TNamedObject::Initialize();
  // The name is looked up from the dynamic type, so each subclass records its own registered type
  // name.
  typeName_ = FindTypeName(TObjectClass{&typeid(*this), nullptr});
  stored_ = true;
  isTemplate_ = false;
}

void TPersistObject::Load(const Ref<IHierStorage>& storage) {
  if (!storage) return;
  // The state keys are read before the properties.
  LoadPersistFields(storage);
  LoadProperties(storage);
}

void TPersistObject::Save(const Ref<IHierStorage>& storage) {
  SavePersistent(storage, [this](const Ref<IHierStorage>& target) { SaveProperties(target); });
}

bool TPersistObject::SaveContents(const Ref<IHierStorage>& storage) {
  // Writes the properties straight into the node, without BeginSave, EndSave or the state keys.
  SaveProperties(storage);
  return true;
}

const TPropertyTable& TPersistObject::Properties() const {
  using P = TPropertyDef<TPersistObject>;
  // Neither row has a loader: the name is read separately, and the type is used by the code that
  // creates the object.
  static const TPropertyTable table({
      // Loaded by LoadProperties itself, first, so that log lines about the other keys can
      // name the object.
      P::Custom(
          "name", nullptr,
          [](TPersistObject& self, const Ref<IHierStorage>& storage) {
            // The name is written only when it is not empty.
            WriteString(storage, "name", !self.Name().empty(), self.Name());
          },
          nullptr, nullptr),
      P::Custom(
          "type", nullptr,
          [](TPersistObject& self, const Ref<IHierStorage>& storage) {
            WriteString(storage, "type", !self.typeName_.empty(), self.typeName_);
          },
          nullptr, nullptr),
  });
  return table;
}

std::string TPersistObject::LogName() const {
  if (!Name().empty()) return Name();
  // An unnamed object shows its type name, or its node name when it has none, for example
  // "(unnamed param)".
  return "(unnamed " + (typeName_.empty() ? GetNodeName() : typeName_) + ")";
}

void TPersistObject::LoadProperties(const Ref<IHierStorage>& storage) {
  // A node without "name" clears any earlier name.
  SetName(ReadString(storage, "name", ""));
  // The reader is built without stopAtError, so a bad key keeps its default and the later keys
  // still load.
  TKeyReader keys(storage, LogName());
  Properties().Load(*this, keys);
}

void TPersistObject::SaveProperties(const Ref<IHierStorage>& storage) {
  Properties().Save(*this, storage);
}

// ---------------------------------------------------------------------------------------------
// TPropertyObject

void TPropertyObject::SetProperty(std::string_view name, const TVariant& value) {
  // Unknown names and rows without a setter ignore the write without any sign.
  const TPropertyRow* row = Properties().Find(name);
  if (row && row->set) row->set(*row, *this, value);
}

TVariant TPropertyObject::GetProperty(std::string_view name) const {
  const TPropertyRow* row = Properties().Find(name);
  return row && row->get ? row->get(*row, *this) : TVariant(TVariant::Null);
}

TVariant TPropertyObject::GetPropertyDef(std::string_view name, const TVariant& fallback) const {
  TVariant v = GetProperty(name);
  // Only IsEmpty decides, so a property that exists but holds an empty value also gives the
  // fallback.
  return v.IsEmpty() ? fallback : v;
}

// ---------------------------------------------------------------------------------------------
// Collections

void TPersistCollection::Initialize() {
  TCollection::Initialize();
  // Initializing empties the items, so re-initializing drops any earlier contents.
  Clear();
  stored_ = true;
}

void TPersistCollection::Load(const Ref<IHierStorage>& storage) {
  if (!storage) return;
  LoadPersistFields(storage);
  // Loading adds to the items already present; nothing is cleared first.
  LoadItems(storage);
}

void TPersistCollection::Save(const Ref<IHierStorage>& storage) {
  SavePersistent(storage, [this](const Ref<IHierStorage>& target) { SaveItems(target); });
}

bool TPersistCollection::SaveContents(const Ref<IHierStorage>& storage) {
  SaveItems(storage);
  return true;
}

void TPersistCollection::LoadItem(const Ref<IHierStorage>& node) {
  (void)node;
}

bool TPersistCollection::SaveItem(const Ref<IInterface>& item, const Ref<IHierStorage>& node) {
  (void)item;
  (void)node;
  // The base writes nothing and answers false, so every child it is offered is removed again.
  return false;
}

void TPersistCollection::LoadItems(const Ref<IHierStorage>& storage) {
  if (!storage) return;
  int count = storage->GetChildCount(itemNodeName_);
  // Only children with the item node name are read, in document order; other children are ignored.
  for (int i = 0; i < count; ++i) LoadItem(storage->GetChild(itemNodeName_, i));
}

void TPersistCollection::SaveItems(const Ref<IHierStorage>& storage) {
  if (!storage) return;
  // A copy of the references: SaveItem may run code that changes the list.
  std::vector<Ref<IInterface>> items;
  items.reserve(size_t(items_.Count()));
  for (const auto& entry : items_) items.push_back(entry.item);
  for (const Ref<IInterface>& item : items) {
    // A child is added before SaveItem is asked and removed on false, so refused items leave no
    // empty element.
    Ref<IHierStorage> node = storage->AddChild(itemNodeName_);
    if (!node) continue;
    if (!SaveItem(item, node)) storage->RemoveChild(node);
  }
}

Ref<IInterface> TPersistItemCollection::CreateItem(const Ref<IHierStorage>& node) {
  (void)node;
  return {};
}

void TPersistItemCollection::AddItem(const Ref<IInterface>& item) {
  (void)item;
}

void TPersistItemCollection::LoadItem(const Ref<IHierStorage>& node) {
  // A null from CreateItem skips the node; the base answers null for every node.
  Ref<IInterface> item = CreateItem(node);
  if (!item) return;
  // Items that are not IStorable are still added, without being loaded.
  if (Ref<IStorable> storable = Query<IStorable>(item)) storable->Load(node);
  AddItem(item);
}

bool TPersistItemCollection::SaveItem(const Ref<IInterface>& item, const Ref<IHierStorage>& node) {
  Ref<IStorable> storable = Query<IStorable>(item);
  if (!storable) return false;
  // An item marked not stored leaves no element.
  if (Ref<IPersistObject> persist = Query<IPersistObject>(item); persist && !persist->IsStored())
    return false;
  storable->Save(node);
  return true;
}

Ref<IInterface> TStaticCreationPersistItemCollection::CreateItem(const Ref<IHierStorage>& node) {
  (void)node;
  // Without a constructor in the class record, no item is created.
  if (!itemClass_.construct) return {};
  return Ref<IInterface>(CreateObject(itemClass_));
}

Ref<IInterface> TTypedCreationPersistItemCollection::CreateItem(const Ref<IHierStorage>& node) {
  // Type and name come from the node's keys; the contents load afterwards in LoadItem.
  return Ref<IInterface>(CreateNamedObject(ReadString(node, "type"), ReadString(node, "name")));
}

// ---------------------------------------------------------------------------------------------
// Object helpers

Ref<TAbstractObject> CreateNamedObject(std::string_view typeSpec, std::string_view name) {
  Ref<TAbstractObject> obj = CreateObjectFromSpec(typeSpec);
  // The name is applied only when it is not empty and the object answers INamedObject.
  if (!name.empty())
    if (Ref<INamedObject> named = Query<INamedObject>(obj)) named->SetName(name);
  return obj;
}

bool LoadObject(const Ref<IInterface>& object, const Ref<IHierStorage>& storage) {
  Ref<IStorable> storable = Query<IStorable>(object);
  if (!storable) return false;
  storable->Load(storage);
  return true;
}

bool LoadObjectFromChild(const Ref<IInterface>& object, const Ref<IHierStorage>& storage,
                         std::string_view childName, int index) {
  Ref<IStorable> storable = Query<IStorable>(object);
  if (!storable || !storage) return false;
  std::string name(childName);
  if (name.empty()) name = storable->GetNodeName();
  // An index out of range, or any index when there is no such child, returns false without
  // loading.
  if (index < 0 || index >= storage->GetChildCount(name)) return false;
  storable->Load(storage->GetChild(name, index));
  return true;
}

Ref<TAbstractObject> CreateAndLoad(const TObjectClass& cls, const Ref<IHierStorage>& storage,
                                   std::string_view childName, int index) {
  if (!storage) return {};
  // The index is checked before anything is created; an empty childName defers to the object's own
  // node name inside LoadObjectFromChild.
  if (!childName.empty() && (index < 0 || index >= storage->GetChildCount(childName))) return {};
  Ref<TAbstractObject> obj = CreateObject(cls);
  if (!obj || !LoadObjectFromChild(Ref<IInterface>(obj), storage, childName, index)) return {};
  return obj;
}

Ref<TAbstractObject> CreateFromNode(const Ref<IHierStorage>& storage) {
  if (!storage) return {};
  std::string name = ReadString(storage, "name");
  Ref<TAbstractObject> obj = CreateNamedObject(ReadString(storage, "type"), name);
  // An object that cannot be loaded, because it is not IStorable, is dropped and null is returned.
  if (!obj || !LoadObject(Ref<IInterface>(obj), storage)) return {};
  return obj;
}

Ref<TAbstractObject> CreateFromChild(const Ref<IHierStorage>& storage, std::string_view childName,
                                     int index) {
  if (!storage) return {};
  // A null node passed on here makes CreateFromNode return null.
  return CreateFromNode(storage->GetChild(childName, index));
}

bool SaveObject(const Ref<IInterface>& object, const Ref<IHierStorage>& storage) {
  Ref<IStorable> storable = Query<IStorable>(object);
  if (!storable || !storage) return false;
  storable->Save(storage);
  return true;
}

bool SaveObjectToChild(const Ref<IInterface>& object, const Ref<IHierStorage>& storage,
                       std::string_view childName) {
  Ref<IStorable> storable = Query<IStorable>(object);
  if (!storable || !storage) return false;
  std::string name(childName);
  if (name.empty()) name = storable->GetNodeName();
  if (name.empty()) return false;
  // An object marked not stored reports success without adding a child.
  if (Ref<IPersistObject> persist = Query<IPersistObject>(object); persist && !persist->IsStored())
    return true;
  Ref<IHierStorage> child = storage->AddChild(name);
  if (!child) return false;
  storable->Save(child);
  return true;
}

void RegisterPersistenceClasses() {}

}  // namespace lumessa
