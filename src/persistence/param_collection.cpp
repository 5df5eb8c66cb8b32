/*
 * Implements parameters as persistent named variants, a collection of them, and a property object
 * whose by-name properties all live in such a collection. SetValue is the single write path: it
 * updates an existing parameter in place, or creates a TParam and adds it. Loading, creation
 * parameters, property setting and cloning all go through SetValue. On save, persistent parameters
 * write through their own property tables, while other parameters get "name" and "value" written
 * directly.
 */
#include "persistence/param_collection.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TParam

void TParam::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("param");
}

const TPropertyTable& TParam::Properties() const {
  using P = TPropertyDef<TParam>;
  // The table inherits the base rows ("name", "type") and adds "value", which is read through the
  // key reader as text and saved as the value's text, so a number comes back as a string after a
  // reload.
  static const TPropertyTable table(
      TPersistObject::Properties(),
      {
          P::Custom(
              "value", [](TParam& self, TKeyReader& keys) { self.value_ = keys.String("value"); },
              [](TParam& self, const Ref<IHierStorage>& storage) {
                WriteString(storage, "value", true, self.value_.ToString());
              },
              nullptr, nullptr),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// TParamCollection

void TParamCollection::Initialize() {
  TPersistCollection::Initialize();
  SetNodeName("params");
  SetItemNodeName("param");
}

void TParamCollection::SetCreationParam(std::string_view name, std::string_view value) {
  SetValue(name, TVariant(value));
}

bool TParamCollection::Add(const Ref<IParam>& param) {
  if (!param) return false;
  // The entry is keyed by the parameter's name at the time of adding; a null result from the store
  // means the add failed.
  return items_.Add(Ref<IInterface>(param), false, -1, param->GetName()) != nullptr;
}

void TParamCollection::SetValue(std::string_view name, const TVariant& value) {
  // Looks the name up through a string variant; an existing parameter keeps its identity and only
  // its value changes.
  if (Ref<IParam> existing = GetAs<IParam>(TVariant(name))) {
    existing->SetValue(value);
    return;
  }
  Ref<TParam> param = NewObject<TParam>();
  param->SetName(name);
  param->SetValue(value);
  Add(param);
}

TVariant TParamCollection::GetValue(std::string_view name, const TVariant& fallback) const {
  Ref<IParam> param = GetAs<IParam>(TVariant(name));
  return param ? param->GetValue() : fallback;
}

void TParamCollection::LoadItem(const Ref<IHierStorage>& node) {
  // A missing name or value reads as empty text; a repeated name overwrites the earlier value
  // instead of adding a second entry.
  SetValue(ReadString(node, "name", ""), TVariant(ReadString(node, "value", "")));
}

bool TParamCollection::SaveItem(const Ref<IInterface>& item, const Ref<IHierStorage>& node) {
  Ref<IParam> param = Query<IParam>(item);
  if (!param) return false;
  // Persistent parameters save themselves; one marked not stored returns false, and SaveItems then
  // removes its element.
  if (Ref<IPersistObject> persist = Query<IPersistObject>(item)) {
    if (!persist->IsStored()) return false;
    persist->Save(node);
    return true;
  }
  // A parameter implemented elsewhere, without persistence of its own.
  node->WriteValue("name", param->GetName());
  node->WriteValue("value", param->GetValue().ToString());
  return true;
}

// ---------------------------------------------------------------------------------------------
// TParamsPropertyObject

void TParamsPropertyObject::Initialize() {
  TPropertyObject::Initialize();
  SetNodeName("properties");
  // The collection is created here, so params_ is set before any property call on an initialized
  // object.
  params_ = NewObject<TParamCollection>();
}

TVariant TParamsPropertyObject::GetProperty(std::string_view name) const {
  // Unknown names answer Null; the base class's row lookup is not consulted.
  return params_->GetValue(name, TVariant::Null);
}

void TParamsPropertyObject::SetProperty(std::string_view name, const TVariant& value) {
  params_->SetValue(name, value);
}

void TParamsPropertyObject::LoadProperties(const Ref<IHierStorage>& storage) {
  TPropertyObject::LoadProperties(storage);
  // Parameters load from the first "properties" child after the base properties; without that
  // child they stay as they are.
  LoadObjectFromChild(Ref<IInterface>(params_), storage, "properties", 0);
}

void TParamsPropertyObject::SaveProperties(const Ref<IHierStorage>& storage) {
  TPropertyObject::SaveProperties(storage);
  SaveObjectToChild(Ref<IInterface>(params_), storage, "properties");
}

// ---------------------------------------------------------------------------------------------

Ref<IParamCollection> CloneParams(const Ref<IParamCollection>& source) {
  Ref<TParamCollection> copy = NewObject<TParamCollection>();
  if (!source) return copy;
  int count = source->Count();
  for (int i = 0; i < count; ++i) {
    // Items that do not answer IParam are skipped, and copies are fresh TParams made through
    // SetValue.
    if (Ref<IParam> param = source->Get(TVariant(i)))
      copy->SetValue(param->GetName(), param->GetValue());
  }
  return copy;
}

}  // namespace lumessa
