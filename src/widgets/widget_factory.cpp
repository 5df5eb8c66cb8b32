/*
 * TWidgetFactory keeps a widget XML text, loaded from the inner text of a "widgetstring" child
 * element, and turns it into a fresh widget tree on each CreateWidget call. With usemacros on (the
 * default), the text is expanded with the call's parameters and parsed anew every time. With it
 * off, the parsed text is cached in template_, and the parameters listed in redefinedparams are
 * set afterwards as properties of the built widget. TWidgetFactoryCollection reads "widgetfactory"
 * elements and keeps factories keyed by name.
 */
#include "widgets/widget_factory.h"

#include <exception>

#include "core/log.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TWidgetFactory

void TWidgetFactory::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("widgetfactory");
  // Matches the "usemacros" default in the property table, so a factory that is never loaded still
  // expands macros.
  useMacros_ = true;
}

const TPropertyTable& TWidgetFactory::Properties() const {
  using F = TWidgetFactory;
  using P = TPropertyDef<F>;
  static const TPropertyTable table(TPersistObject::Properties(),
                                    {
                                        P::Bool<&F::useMacros_>("usemacros", true),
                                        P::String<&F::redefinedParams_>("redefinedparams"),
                                    });
  return table;
}

// The widget text is the inner text of a child element.
void TWidgetFactory::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // Goes through SetWidgetString so that a template parsed before the reload is dropped.
  SetWidgetString(storage->ReadChildInner("widgetstring").ToString());
}

void TWidgetFactory::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  if (!widgetString_.empty()) storage->WriteChildInner("widgetstring", widgetString_);
}

void TWidgetFactory::SetWidgetString(std::string_view text) {
  widgetString_ = text;
  // The cached parse belongs to the old text; CreateWidget reparses it on its next call when
  // macros are off.
  template_.reset();
}

// Parameters are applied in index order, so a placeholder produced by an earlier parameter's value
// is still replaced by a later parameter. For example, with the text "x=%a%", a="%b%" and b="1",
// the text becomes "x=%b%" and then "x=1".
std::string TWidgetFactory::ExpandMacros(const Ref<IParamCollection>& params) const {
  std::string text = widgetString_;
  if (!params) return text;
  for (int i = 0; i < params->Count(); ++i) {
    Ref<IParam> param = params->Get(TVariant(i));
    // An unnamed parameter would give the placeholder "%%", so it is skipped.
    if (!param || param->GetName().empty()) continue;
    const std::string placeholder = "%" + param->GetName() + "%";
    const std::string value = param->GetValue().ToString();
    // Past each replacement, so a value that holds a placeholder is not expanded again.
    for (size_t pos = text.find(placeholder); pos != std::string::npos;
         pos = text.find(placeholder, pos + value.size()))
      text.replace(pos, placeholder.size(), value);
  }
  return text;
}

// CreateFromNode can produce a registered object that is not a widget. The query then yields none,
// and the element's type is logged.
Ref<IWidget> TWidgetFactory::Build(const Ref<IHierStorage>& root) const {
  Ref<IWidget> widget = Query<IWidget>(CreateFromNode(root));
  if (!widget)
    Log("widget factory '%s': \"%s\" is not a widget kind", Name().c_str(),
        ReadString(root, "type").c_str());
  return widget;
}

Ref<IWidget> TWidgetFactory::CreateWidget(const Ref<IParamCollection>& params) {
  try {
    Ref<IHierStorage> root;
    if (useMacros_) {
      // The text is expanded and parsed on every call, because each call can bring different
      // parameter values.
      root = LoadStorageFromText(ExpandMacros(params));
    } else {
      // Parsed once and then reused by every call until the widget text changes.
      if (!template_) template_ = LoadStorageFromText(widgetString_);
      root = template_;
    }
    if (!root) {
      Log("widget factory '%s': its widget text does not parse", Name().c_str());
      return {};
    }
    Ref<IWidget> widget = Build(root);
    if (!widget) return {};
    // The entry's value names both the parameter and the property it goes to.
    if (!useMacros_ && params && !redefinedParams_.empty()) {
      for (const auto& entry : ParseParamPairs(redefinedParams_)) {
        const std::string& name = entry.second;
        if (params->Contains(name)) widget->SetProperty(name, params->GetValue(name));
      }
    }
    if (Ref<IPersistObject> persist = Query<IPersistObject>(widget)) persist->SetStored(false);
    return widget;
  } catch (const std::exception& e) {
    Log("widget factory '%s': %s", Name().c_str(), e.what());
    return {};
  }
}

// ---------------------------------------------------------------------------------------------
// TWidgetFactoryCollection

void TWidgetFactoryCollection::Initialize() {
  TTypedCreationPersistItemCollection::Initialize();
  SetNodeName("widgetfactories");
  SetItemNodeName("widgetfactory");
}

bool TWidgetFactoryCollection::Add(const Ref<IWidgetFactory>& factory) {
  // Returns false for an empty factory without touching items_.
  return factory && items_.Add(Ref<IInterface>(factory.get()), false, -1, factory->GetName());
}

Ref<IInterface> TWidgetFactoryCollection::CreateItem(const Ref<IHierStorage>& node) {
  std::string type = ReadString(node, "type");
  // An element without a type gets a plain TWidgetFactory. One with a type goes through the base
  // typed creation, and a type it cannot create is logged and skipped.
  if (type.empty()) {
    Ref<TWidgetFactory> factory = NewObject<TWidgetFactory>();
    return Ref<IInterface>(factory.get());
  }
  Ref<IInterface> item = TTypedCreationPersistItemCollection::CreateItem(node);
  if (!item)
    Log("widget factory '%s': unknown type \"%s\", skipped", ReadString(node, "name").c_str(),
        type.c_str());
  return item;
}

void TWidgetFactoryCollection::AddItem(const Ref<IInterface>& item) {
  Ref<IWidgetFactory> factory = Query<IWidgetFactory>(item);
  // Items that are not widget factories are dropped without a log.
  if (!factory) return;
  if (!Add(factory))
    Log("widget factory '%s' is declared twice; the first one is kept", factory->GetName().c_str());
}

}  // namespace lumessa
