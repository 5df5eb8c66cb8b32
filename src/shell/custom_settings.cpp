/*
 * Loads files of setting commands and runs them against the game. TCustomSettings reads its file
 * through the engine, parses the text into a storage tree, fills its TSettingsCommandCollection
 * from the "commands" child, and Apply runs each command on the screen owner.
 * TCustomSettingsCollection calls Load and then Apply for every entry in turn. Commands set an
 * option, load resources from embedded text, add a widget to a screen, or set a property on a
 * widget found by a path of names. Failures are logged and skipped: a bad file leaves no commands,
 * and a throwing command does not stop the ones after it.
 */
#include "shell/custom_settings.h"

#include <exception>
#include <vector>

#include "core/log.h"
#include "persistence/xml_storage.h"

namespace lumessa {

namespace {

// The window of the named screen, when it has one with children.
Ref<IWindow> ScreenWindow(const Ref<IGameScreenOwner>& owner, std::string_view screenName) {
  // Each link is checked before the next lookup. Any missing screen or window, or a window without
  // a child collection, is logged here, so callers only test the result.
  Ref<IGSCollection> screens = owner ? owner->GetScreens() : Ref<IGSCollection>();
  Ref<IGameScreenSlave> screen = screens ? screens->Get(screenName) : Ref<IGameScreenSlave>();
  Ref<IWindow> window = screen ? screen->GetWindow() : Ref<IWindow>();
  if (!window || !window->GetChildren()) {
    Log("settings command: screen \"%.*s\" has no window with children", int(screenName.size()),
        screenName.data());
    return {};
  }
  return window;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

void TAbstractSettingsCommand::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("command");
}

const TPropertyTable& TParamSettingsCommand::Properties() const {
  using P = TPropertyDef<TParamSettingsCommand>;
  static const TPropertyTable table(
      TAbstractSettingsCommand::Properties(),
      {
          P::String<&TParamSettingsCommand::paramName_>("paramname").SaveAlways(),
          P::String<&TParamSettingsCommand::value_>("value").SaveAlways(),
      });
  return table;
}

void TParamSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  // An empty "paramname" makes the command do nothing; the value is always passed as a string
  // variant.
  if (owner && !paramName_.empty()) owner->SetOptionValue(paramName_, TVariant(value_));
}

void TStorageStringSettingsCommand::LoadProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::LoadProperties(storage);
  // The text is the inner content of the child "storage_string", so it can hold a whole stored
  // tree. An absent child gives an empty string, and saving skips an empty one, so a save and load
  // keeps it absent.
  TVariant inner = storage ? storage->ReadChildInner("storage_string") : TVariant();
  storageString_ = inner.IsEmpty() ? std::string() : inner.ToString();
}

void TStorageStringSettingsCommand::SaveProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::SaveProperties(storage);
  if (storage && !storageString_.empty())
    storage->WriteChildInner("storage_string", storageString_);
}

const TPropertyTable& TLoadResourcesSettingsCommand::Properties() const {
  using P = TPropertyDef<TLoadResourcesSettingsCommand>;
  static const TPropertyTable table(
      TStorageStringSettingsCommand::Properties(),
      {
          P::String<&TLoadResourcesSettingsCommand::groupName_>("groupname").SaveAlways(),
      });
  return table;
}

void TLoadResourcesSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  Ref<IEngine> engine = owner ? owner->GetEngine() : Ref<IEngine>();
  if (!engine) return;
  // The embedded text is parsed again on every Execute; a parse failure only logs.
  Ref<IHierStorage> resources = LoadStorageFromText(StorageString());
  if (!resources) {
    Log("load_resource_command \"%s\": the resource text does not parse", GetName().c_str());
    return;
  }
  engine->LoadResources(resources, groupName_, false);
}

const TPropertyTable& TAddWidgetSettingsCommand::Properties() const {
  using C = TAddWidgetSettingsCommand;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(
      TStorageStringSettingsCommand::Properties(),
      {
          P::String<&C::screenName_>("gamescreenname").SaveAlways(),
          P::String<&C::parentName_>("parent_widget_name").SaveAlways(),
      });
  return table;
}

void TAddWidgetSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  Ref<IWindow> window = ScreenWindow(owner, screenName_);
  if (!window) return;
  Ref<IWidget> parent = window->FindWidget(parentName_);
  Ref<IWidgetCollection> children = parent ? parent->GetChildren() : Ref<IWidgetCollection>();
  // The parent must both own widgets and expose a child collection; a plain widget of that name is
  // refused with a log line.
  if (!Query<IWidgetOwner>(parent) || !children) {
    Log("add_widget_command \"%s\": \"%s\" is not a group", GetName().c_str(), parentName_.c_str());
    return;
  }
  Ref<IHierStorage> root = LoadStorageFromText(StorageString());
  if (!root) {
    Log("add_widget_command \"%s\": the widget text does not parse", GetName().c_str());
    return;
  }
  // "type" chooses the kind and "name" the name. The same root is then loaded into the widget, so
  // it reads its own properties from the text.
  Ref<IWidget> widget =
      Query<IWidget>(CreateNamedObject(ReadString(root, "type"), ReadString(root, "name")));
  if (!widget) {
    Log("add_widget_command \"%s\": the text names no widget kind", GetName().c_str());
    return;
  }
  if (Ref<IStorable> storable = Query<IStorable>(widget)) storable->Load(root);
  // Only a direct child of that very name is replaced: a path lookup would find the parent
  // itself for an unnamed widget, or its owner for "..".
  const std::string name = widget->GetName();
  // The old child is marked dead and reaped before Add, so the new widget does not sit beside the
  // one it replaces; an unnamed widget is simply added.
  if (Ref<IWidget> old = name.empty() ? Ref<IWidget>() : children->GetByName(name)) {
    old->SetDead(true);
    children->ReapDead();
  }
  children->Add(widget);
}

const TPropertyTable& TWidgetChangePropertyValueSettingsCommand::Properties() const {
  using C = TWidgetChangePropertyValueSettingsCommand;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(TAbstractSettingsCommand::Properties(),
                                    {
                                        P::String<&C::screenName_>("gamescreenname").SaveAlways(),
                                        P::String<&C::widgetName_>("widgetname").SaveAlways(),
                                        P::String<&C::paramName_>("paramname").SaveAlways(),
                                        P::String<&C::value_>("value").SaveAlways(),
                                    });
  return table;
}

void TWidgetChangePropertyValueSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  Ref<IWindow> window = ScreenWindow(owner, screenName_);
  if (!window) return;
  Ref<IWidgetCollection> children = window->GetChildren();
  Ref<IWidget> widget;
  // Each name in the list is looked up among the children of the widget found for the previous
  // one, starting at the window. For names A then B, A is found in the window, then B among A's
  // children.
  for (const std::string& name : SplitParamList(widgetName_)) {
    if (!children) return;  // the path goes on below a widget without children
    widget = children->GetByName(name);
    if (!widget) {
      Log("widget_change_property_value_command \"%s\": no widget \"%s\"", GetName().c_str(),
          widgetName_.c_str());
      return;
    }
    children = widget->GetChildren();
  }
  // An empty path finds no widget, and nothing is set.
  if (widget) widget->SetProperty(paramName_, TVariant(value_));
}

// ---------------------------------------------------------------------------------------------
// TSettingsCommandCollection

void TSettingsCommandCollection::Initialize() {
  TTypedCreationPersistItemCollection::Initialize();
  SetNodeName("commands");
  SetItemNodeName("command");
}

bool TSettingsCommandCollection::Add(const Ref<ISettingsCommand>& command) {
  if (!command) return false;
  const std::string name = command->GetName();
  // A repeated name also asks for a generated name, so every command in the file is kept, unlike
  // cursors and settings files.
  const bool autoName = name.empty() || items_.Contains(name);
  return items_.Add(Ref<IInterface>(command), autoName, -1, name) != nullptr;
}

void TSettingsCommandCollection::AddItem(const Ref<IInterface>& item) {
  // Items of a type that is not a settings command are logged and dropped instead of added.
  if (Ref<ISettingsCommand> command = Query<ISettingsCommand>(item))
    Add(command);
  else
    Log("settings command skipped: its type is not a settings command");
}

// ---------------------------------------------------------------------------------------------
// TCustomSettings

void TCustomSettings::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("custom_setting");
  // Created here, so Load and Apply use the collection without a null check.
  commands_ = NewObject<TSettingsCommandCollection>();
}

const TPropertyTable& TCustomSettings::Properties() const {
  using P = TPropertyDef<TCustomSettings>;
  static const TPropertyTable table(
      TPersistObject::Properties(),
      {
          P::String<&TCustomSettings::fileName_>("filename").SaveAlways(),
          P::String<&TCustomSettings::key_>("key"),
      });
  return table;
}

void TCustomSettings::Load(const Ref<IEngine>& engine) {
  // Cleared first, so a reload replaces the old commands, and a missing engine or an empty
  // "filename" leaves none.
  commands_->Clear();
  if (!engine || fileName_.empty()) return;
  try {
    Ref<IHierStorage> root = LoadStorageFromText(engine->LoadTextFile(fileName_, key_));
    if (!root) {
      Log("custom settings \"%s\": missing, unreadable or not XML", fileName_.c_str());
      return;
    }
    LoadCommands(root);
  } catch (const std::exception& e) {
    // A file that fails partway runs none of its commands, not just the ones read before the
    // failure.
    commands_->Clear();
    Log("custom settings \"%s\" skipped: %s", fileName_.c_str(), e.what());
  }
}

void TCustomSettings::LoadCommands(const Ref<IHierStorage>& storage) {
  LoadObjectFromChild(commands_, storage, "commands", 0);
}

void TCustomSettings::Apply(const Ref<IGameScreenOwner>& owner) {
  if (!owner) return;
  // A copy of the list: a command may reach back into the game.
  std::vector<Ref<ISettingsCommand>> commands;
  for (int i = 0; i < commands_->Count(); ++i)
    if (Ref<ISettingsCommand> command = commands_->Get(i)) commands.push_back(command);
  for (const Ref<ISettingsCommand>& command : commands) {
    try {
      command->Execute(owner);
    } catch (const std::exception& e) {
      Log("custom settings \"%s\": a command failed: %s", fileName_.c_str(), e.what());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TCustomSettingsCollection

void TCustomSettingsCollection::Initialize() {
  TStaticCreationPersistItemCollection::Initialize();
  SetNodeName("custom_settings");
  SetItemNodeName("custom_setting");
  SetItemClass(TObjectClass::Of<TCustomSettings>());
}

bool TCustomSettingsCollection::Add(const Ref<ICustomSettings>& settings) {
  if (!settings) return false;
  const std::string name = settings->GetName();
  // Only an unnamed entry asks for a generated name; when a named one is refused, AddItem logs it
  // as listed twice.
  return items_.Add(Ref<IInterface>(settings), name.empty(), -1, name) != nullptr;
}

void TCustomSettingsCollection::AddItem(const Ref<IInterface>& item) {
  Ref<ICustomSettings> settings = Query<ICustomSettings>(item);
  if (settings && !Add(settings))
    Log("custom setting \"%s\" is listed twice; the second is skipped",
        settings->GetName().c_str());
}

void TCustomSettingsCollection::LoadAndApplyAll(const Ref<IEngine>& engine,
                                                const Ref<IGameScreenOwner>& owner) {
  // Each file is applied as soon as it is loaded, so a later file's commands run after earlier
  // files have already changed the game.
  for (int i = 0; i < Count(); ++i) {
    Ref<ICustomSettings> settings = Get(i);
    if (!settings) continue;
    settings->Load(engine);
    settings->Apply(owner);
  }
}

}  // namespace lumessa
