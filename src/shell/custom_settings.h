// Settings files that patch the game at start-up without touching its main data: each names a
// file of commands that set options, load extra resources, add a widget to a screen or change
// one property of a widget. The game runs every file's commands once, right after it has
// attached the engine.
//
//   ISettingsCommand(+Collection)    one command; the commands of one file ("commands"/"command")
//   TAbstractSettingsCommand         the base; Execute does nothing
//   TParamSettingsCommand            "param_command": sets a game option
//   TStorageStringSettingsCommand    the base of the commands that carry inline XML
//   TLoadResourcesSettingsCommand    "load_resource_command": resources from inline XML
//   TAddWidgetSettingsCommand        "add_widget_command": a widget from inline XML, replacing
//                                    the parent's child of the same name
//   TWidgetChangePropertyValueSettingsCommand  "widget_change_property_value_command"
//   ICustomSettings(+Collection)     one settings file ("custom_setting") and the game's list of
//                                    them ("custom_settings")
#pragma once

#include <string>
#include <string_view>

#include "shell/game_api.h"

namespace lumessa {

class ISettingsCommand : public virtual INamedObject {
 public:
  // Applies the command to the game; failures do nothing.
  virtual void Execute(const Ref<IGameScreenOwner>& owner) = 0;
};

class ISettingsCommandCollection : public virtual ICollection {
 public:
  virtual Ref<ISettingsCommand> Get(const TVariant& key) const = 0;
  virtual bool Add(const Ref<ISettingsCommand>& command) = 0;
};

class ICustomSettings : public virtual INamedObject {
 public:
  // Reads the commands from the file through the engine; on any error there are none.
  virtual void Load(const Ref<IEngine>& engine) = 0;
  // Executes the commands in order.
  virtual void Apply(const Ref<IGameScreenOwner>& owner) = 0;
};

class ICustomSettingsCollection : public virtual ICollection {
 public:
  virtual Ref<ICustomSettings> Get(const TVariant& key) const = 0;
  virtual bool Add(const Ref<ICustomSettings>& settings) = 0;
  // Load, then Apply, for every entry in order.
  virtual void LoadAndApplyAll(const Ref<IEngine>& engine, const Ref<IGameScreenOwner>& owner) = 0;
};

// ---------------------------------------------------------------------------------------------
// Commands

class TAbstractSettingsCommand : public TPersistObject, public virtual ISettingsCommand {
 public:
  // Node "command".
  void Initialize() override;
  void Execute(const Ref<IGameScreenOwner>& owner) override { (void)owner; }
};

// Sets the option "paramname" to "value" (as text) through SetOptionValue.
class TParamSettingsCommand : public TAbstractSettingsCommand {
 public:
  void Execute(const Ref<IGameScreenOwner>& owner) override;
  const TPropertyTable& Properties() const override;

 private:
  std::string paramName_;
  std::string value_;
};

// A command that carries XML: the inner XML of its child "storage_string", kept as text.
class TStorageStringSettingsCommand : public TAbstractSettingsCommand {
 public:
  const std::string& StorageString() const { return storageString_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  // The child only when the text is not empty.
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  std::string storageString_;
};

// Loads the resources of the XML held in "storage_string" into the group "groupname".
class TLoadResourcesSettingsCommand : public TStorageStringSettingsCommand {
 public:
  void Execute(const Ref<IGameScreenOwner>& owner) override;
  const TPropertyTable& Properties() const override;

 private:
  std::string groupName_;
};

// Adds the widget of the XML held in "storage_string" to the group "parent_widget_name" (a
// path from the window; empty: the window itself) of the screen "gamescreenname". A child of the
// parent with the new widget's name is removed first.
class TAddWidgetSettingsCommand : public TStorageStringSettingsCommand {
 public:
  void Execute(const Ref<IGameScreenOwner>& owner) override;
  const TPropertyTable& Properties() const override;

 private:
  std::string screenName_;
  std::string parentName_;
};

// Sets the property "paramname" to "value" (as text) on the widget "widgetname" of the screen
// "gamescreenname": child names separated by "\", the first among the window's children.
class TWidgetChangePropertyValueSettingsCommand : public TAbstractSettingsCommand {
 public:
  void Execute(const Ref<IGameScreenOwner>& owner) override;
  const TPropertyTable& Properties() const override;

 private:
  std::string screenName_;
  std::string widgetName_;
  std::string paramName_;
  std::string value_;
};

// Node "commands", items "command" created by their "type". Commands without a name, or with a
// name taken already, are kept under an automatic key, so none is lost.
class TSettingsCommandCollection : public TTypedCreationPersistItemCollection,
                                   public virtual ISettingsCommandCollection {
 public:
  void Initialize() override;

  Ref<ISettingsCommand> Get(const TVariant& key) const override {
    return GetAs<ISettingsCommand>(key);
  }
  bool Add(const Ref<ISettingsCommand>& command) override;

 protected:
  void AddItem(const Ref<IInterface>& item) override;
};

// ---------------------------------------------------------------------------------------------
// Settings files

// Node "custom_setting": "filename" (always written) and "key" (its cipher key, written when not
// empty). The commands come from the file, never from the game definition.
class TCustomSettings : public TPersistObject, public virtual ICustomSettings {
 public:
  void Initialize() override;

  void Load(const Ref<IEngine>& engine) override;
  void Apply(const Ref<IGameScreenOwner>& owner) override;
  // IStorable::Load stays visible beside Load(engine).
  using TPersistObject::Load;

  const std::string& GetFileName() const { return fileName_; }
  void SetFileName(std::string_view fileName) { fileName_ = fileName; }
  const std::string& GetKey() const { return key_; }
  void SetKey(std::string_view key) { key_ = key; }
  const Ref<TSettingsCommandCollection>& GetCommands() const { return commands_; }

  const TPropertyTable& Properties() const override;

 protected:
  // The commands from the root's "commands" element.
  virtual void LoadCommands(const Ref<IHierStorage>& storage);

 private:
  std::string fileName_;
  std::string key_;
  Ref<TSettingsCommandCollection> commands_;
};

// Node "custom_settings", items "custom_setting"; unnamed entries are kept under automatic keys.
class TCustomSettingsCollection : public TStaticCreationPersistItemCollection,
                                  public virtual ICustomSettingsCollection {
 public:
  void Initialize() override;

  Ref<ICustomSettings> Get(const TVariant& key) const override {
    return GetAs<ICustomSettings>(key);
  }
  bool Add(const Ref<ICustomSettings>& settings) override;
  void LoadAndApplyAll(const Ref<IEngine>& engine, const Ref<IGameScreenOwner>& owner) override;

 protected:
  void AddItem(const Ref<IInterface>& item) override;
};

}  // namespace lumessa
