#include "shell/custom_settings.h"

#include <exception>
#include <vector>

#include "core/log.h"
#include "persistence/xml_storage.h"

namespace lumessa {

namespace {

// The window of the named screen, when it has one with children.
Ref<IWindow> ScreenWindow(const Ref<IGameScreenOwner>& owner, std::string_view screenName) {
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

// The inner XML of the child "storage_string", kept as text.
std::string ReadStorageString(const Ref<IHierStorage>& storage) {
  if (!storage) return {};
  TVariant inner = storage->ReadChildInner("storage_string");
  return inner.IsEmpty() ? std::string() : inner.ToString();
}

void WriteStorageString(const Ref<IHierStorage>& storage, const std::string& text) {
  if (storage && !text.empty()) storage->WriteChildInner("storage_string", text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

void TAbstractSettingsCommand::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("command");
}

void TParamSettingsCommand::LoadProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::LoadProperties(storage);
  paramName_ = ReadString(storage, "paramname");
  value_ = ReadString(storage, "value");
}

void TParamSettingsCommand::SaveProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::SaveProperties(storage);
  WriteString(storage, "paramname", true, paramName_);
  WriteString(storage, "value", true, value_);
}

void TParamSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  if (owner && !paramName_.empty()) owner->SetOptionValue(paramName_, TVariant(value_));
}

void TLoadResourcesSettingsCommand::LoadProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::LoadProperties(storage);
  groupName_ = ReadString(storage, "groupname");
  storageString_ = ReadStorageString(storage);
}

void TLoadResourcesSettingsCommand::SaveProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::SaveProperties(storage);
  WriteString(storage, "groupname", true, groupName_);
  WriteStorageString(storage, storageString_);
}

void TLoadResourcesSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  Ref<IEngine> engine = owner ? owner->GetEngine() : Ref<IEngine>();
  if (!engine) return;
  Ref<IHierStorage> resources = LoadStorageFromText(storageString_);
  if (!resources) {
    Log("load_resource_command \"%s\": the resource text does not parse", GetName().c_str());
    return;
  }
  engine->LoadResources(resources, groupName_, false);
}

void TAddWidgetSettingsCommand::LoadProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::LoadProperties(storage);
  screenName_ = ReadString(storage, "gamescreenname");
  parentName_ = ReadString(storage, "parent_widget_name");
  storageString_ = ReadStorageString(storage);
}

void TAddWidgetSettingsCommand::SaveProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::SaveProperties(storage);
  WriteString(storage, "gamescreenname", true, screenName_);
  WriteString(storage, "parent_widget_name", true, parentName_);
  WriteStorageString(storage, storageString_);
}

void TAddWidgetSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  Ref<IWindow> window = ScreenWindow(owner, screenName_);
  if (!window) return;
  Ref<IWidget> parent = window->FindWidget(parentName_);
  Ref<IWidgetCollection> children = parent ? parent->GetChildren() : Ref<IWidgetCollection>();
  if (!Query<IWidgetOwner>(parent) || !children) {
    Log("add_widget_command \"%s\": \"%s\" is not a group", GetName().c_str(), parentName_.c_str());
    return;
  }
  Ref<IHierStorage> root = LoadStorageFromText(storageString_);
  if (!root) {
    Log("add_widget_command \"%s\": the widget text does not parse", GetName().c_str());
    return;
  }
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
  if (Ref<IWidget> old = name.empty() ? Ref<IWidget>() : children->GetByName(name)) {
    old->SetDead(true);
    children->ReapDead();
  }
  children->Add(widget);
}

void TWidgetChangePropertyValueSettingsCommand::LoadProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::LoadProperties(storage);
  screenName_ = ReadString(storage, "gamescreenname");
  widgetName_ = ReadString(storage, "widgetname");
  paramName_ = ReadString(storage, "paramname");
  value_ = ReadString(storage, "value");
}

void TWidgetChangePropertyValueSettingsCommand::SaveProperties(const Ref<IHierStorage>& storage) {
  TAbstractSettingsCommand::SaveProperties(storage);
  WriteString(storage, "gamescreenname", true, screenName_);
  WriteString(storage, "widgetname", true, widgetName_);
  WriteString(storage, "paramname", true, paramName_);
  WriteString(storage, "value", true, value_);
}

void TWidgetChangePropertyValueSettingsCommand::Execute(const Ref<IGameScreenOwner>& owner) {
  Ref<IWindow> window = ScreenWindow(owner, screenName_);
  if (!window) return;
  Ref<IWidgetCollection> children = window->GetChildren();
  Ref<IWidget> widget;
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
  const bool autoName = name.empty() || items_.Contains(name);
  return items_.Add(Ref<IInterface>(command), autoName, -1, name) != nullptr;
}

void TSettingsCommandCollection::AddItem(const Ref<IInterface>& item) {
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
  commands_ = NewObject<TSettingsCommandCollection>();
}

void TCustomSettings::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  fileName_ = ReadString(storage, "filename");
  key_ = ReadString(storage, "key");
}

void TCustomSettings::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  WriteString(storage, "filename", true, fileName_);
  WriteString(storage, "key", !key_.empty(), key_);
}

void TCustomSettings::Load(const Ref<IEngine>& engine) {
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
  for (int i = 0; i < Count(); ++i) {
    Ref<ICustomSettings> settings = Get(i);
    if (!settings) continue;
    settings->Load(engine);
    settings->Apply(owner);
  }
}

}  // namespace lumessa
