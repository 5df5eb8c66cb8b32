// Custom settings: files read through the engine at start-up, the four command kinds (options,
// resources, widgets added or replaced, one property changed along a "\" path), their order,
// and files or commands that fail without stopping anything.
#include "shell/custom_settings.h"

#include <gtest/gtest.h>

#include "persistence/global_options.h"
#include "shell/shell_fakes.h"
#include "support/test_files.h"

namespace lumessa::test {
namespace {

// Screen A's window holds "bg" (no children) and the group "panel" with "inner".
constexpr std::string_view kGame = R"(<game type="Game" maings="A">
  <params><param name="Difficulty" value="1"/></params>
  <gamescreens>
    <gamescreen type="GameScreen" name="A"><window><widgets>
      <widget type="rect_widget" name="bg" visible="yes" width="100" height="100"/>
      <widget type="group_widget" name="panel" visible="yes"><widgets>
        <widget type="rect_widget" name="inner" visible="yes" width="10" height="10"/>
      </widgets></widget>
    </widgets></window></gamescreen>
  </gamescreens>
  <custom_settings>
    <custom_setting name="first" filename="first.xml"/>
    <custom_setting name="nothing" filename=""/>
    <custom_setting name="absent" filename="absent.xml"/>
    <custom_setting name="second" filename="second.xml" key="k1"/>
  </custom_settings>
</game>)";

// A settings file holding these command elements.
std::string SettingsFile(std::string_view commands) {
  // Wraps the given command elements in the settings and commands elements that
  // TCustomSettings::Load reads.
  return "<settings><commands>" + std::string(commands) + "</commands></settings>";
}

// Builds the game from kGame; tests that need it attached call AttachEngine themselves, and the
// custom settings listed in kGame are read only then.
class CustomSettingsTest : public GameFixture {
 protected:
  CustomSettingsTest() : GameFixture(kGame) {}

  // Looks a widget up in screen A's window by a "/"-separated path, while the commands use "\"
  // instead; the tests use Find("") for the window itself.
  Ref<IWidget> Find(std::string_view path) {
    return game_->GetScreens()->Get("A")->GetWindowWidget()->FindWidget(path);
  }
  // Runs the commands of one file against the attached game.
  void Apply(std::string_view commands) {
    // Each call overwrites one.xml in the engine's file table, so every Apply loads and runs only
    // its own commands against game_.
    engine_->textFiles["one.xml"] = SettingsFile(commands);
    Ref<TCustomSettings> settings = NewObject<TCustomSettings>();
    settings->SetFileName("one.xml");
    settings->Load(engine_);
    settings->Apply(game_);
  }
};

// first.xml sets Difficulty to 5 and adds "badge" under "panel"; second.xml, read with key "k1",
// widens that badge to 9 and sets Difficulty to 7. Both final values hold only if second.xml runs
// after first.xml and finds the widget first.xml added.
TEST_F(CustomSettingsTest, FilesRunInDefinitionOrderAtAttachAndLaterCommandsSeeEarlierOnes) {
  engine_->textFiles["first.xml"] = SettingsFile(R"(
    <command type="param_command" paramname="Difficulty" value="5"/>
    <command type="add_widget_command" gamescreenname="A" parent_widget_name="panel">
      <storage_string><widget type="rect_widget" name="badge" width="3" height="3"/></storage_string>
    </command>)");
  engine_->textFiles["second.xml"] = SettingsFile(R"(
    <command type="widget_change_property_value_command" gamescreenname="A"
             widgetname="panel\badge" paramname="width" value="9"/>
    <command type="param_command" paramname="Difficulty" value="7"/>)");
  game_->AttachEngine(engine_.get());

  // The empty file name is not read; the absent file contributes nothing.
  EXPECT_EQ(engine_->textLoads,
            (std::vector<std::string>{"first.xml:", "absent.xml:", "second.xml:k1"}));
  // Counts the commands one settings entry kept after loading its file.
  auto commands = [&](std::string_view entry) {
    return Query<TCustomSettings>(game_->CustomSettings()->Get(entry))->GetCommands()->Count();
  };
  EXPECT_EQ(commands("first"), 2);
  EXPECT_EQ(commands("absent"), 0);
  EXPECT_EQ(game_->GetOption("Difficulty").ToString(), "7");
  // The option reaches the engine's settings too, holding the last value written.
  EXPECT_EQ(engine_->settings["Difficulty"], "7");
  Ref<IWidget> badge = Find("panel/badge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->GetWidth(), 9);
  // The badge's owner is the panel group itself, compared through the panel's IWidgetOwner
  // interface.
  EXPECT_EQ(badge->GetOwner().get(), Query<IWidgetOwner>(Find("panel")).get());

  // Detach empties the custom settings collection as well.
  game_->Detach();
  EXPECT_EQ(game_->CustomSettings()->Count(), 0);
}

// Adding "bg" with no parent_widget_name works on the window and swaps out the existing "bg": the
// child count stays the same while the width becomes 7.
TEST_F(CustomSettingsTest, AddedWidgetReplacesTheParentsChildOfTheSameName) {
  game_->AttachEngine(engine_.get());
  Ref<IWidget> old = Find("bg");
  const int childCount = Find("")->GetChildren()->Count();
  // Taken before Apply, so the check below shows that the replacement itself caused a redraw.
  const int invalidations = engine_->invalidations;
  Apply(R"(<command type="add_widget_command" gamescreenname="A">
      <storage_string><widget type="rect_widget" name="bg" visible="yes" width="7"/></storage_string>
    </command>)");
  EXPECT_EQ(Find("")->GetChildren()->Count(), childCount);
  EXPECT_EQ(Find("bg")->GetWidth(), 7);
  EXPECT_FALSE(old->GetOwner()) << "the old widget is removed and detached";
  EXPECT_GT(engine_->invalidations, invalidations) << "its area is redrawn";
}

// Each case breaks one thing add_widget_command needs: a known screen, a parent that exists and is
// a group, and storage text that builds a widget of a known kind. None may add "x" anywhere or
// change the window's child count.
TEST_F(CustomSettingsTest, AddWidgetDoesNothingWithoutAGroupOrAWidget) {
  game_->AttachEngine(engine_.get());
  struct Case {
    const char* name;
    const char* attributes;
    const char* widget;
  } cases[] = {
      {"unknown screen", R"(gamescreenname="Z")", R"(<widget type="rect_widget" name="x"/>)"},
      {"parent is no group", R"(gamescreenname="A" parent_widget_name="bg")",
       R"(<widget type="rect_widget" name="x"/>)"},
      {"missing parent", R"(gamescreenname="A" parent_widget_name="none")",
       R"(<widget type="rect_widget" name="x"/>)"},
      {"unknown kind", R"(gamescreenname="A")", R"(<widget type="no_such_kind" name="x"/>)"},
      {"not a widget", R"(gamescreenname="A")", R"(<command type="param_command" name="x"/>)"},
      {"no text", R"(gamescreenname="A")", ""},
  };
  // Counted once; since no case may add anything, every case compares against this same number.
  const int childCount = Find("")->GetChildren()->Count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(std::string(R"(<command type="add_widget_command" )") + c.attributes +
          "><storage_string>" + c.widget + "</storage_string></command>");
    EXPECT_FALSE(Find("x"));
    EXPECT_FALSE(Find("panel/x"));
    EXPECT_EQ(Find("")->GetChildren()->Count(), childCount);
  }
}

// Names "", ".." and "." must not act as paths or match an existing widget, so panel, the window
// and panel/inner all survive. Each is added as a new child instead, leaving panel with inner plus
// three widgets, 4 children.
TEST_F(CustomSettingsTest, AWidgetWithoutANameOrNamedLikeAPathReplacesNothing) {
  game_->AttachEngine(engine_.get());
  Ref<IWidget> panel = Find("panel");
  for (const char* name : {"", "..", "."}) {
    SCOPED_TRACE(name);
    Apply(std::string(R"(<command type="add_widget_command" gamescreenname="A"
        parent_widget_name="panel"><storage_string><widget type="rect_widget" name=")") +
          name + R"("/></storage_string></command>)");
    EXPECT_EQ(Find("panel").get(), panel.get());
    EXPECT_FALSE(panel->GetDead());
    EXPECT_FALSE(Find("")->GetDead());
    EXPECT_TRUE(Find("panel/inner"));
  }
  EXPECT_EQ(panel->GetChildren()->Count(), 4);
}

// The widget name is split at backslashes and each part is looked up among the children of the
// widget found so far, starting from the window; any step that finds nothing changes no width.
TEST_F(CustomSettingsTest, ChangePropertyWalksChildNamesSeparatedByBackslashes) {
  game_->AttachEngine(engine_.get());
  struct Case {
    const char* widgetName;
    const char* changed;  // path of the widget whose width becomes 42, or ""
  } cases[] = {
      {R"(panel\inner)", "panel/inner"},
      {"bg", "bg"},
      {R"(bg\inner)", ""},       // "bg" has no children
      {R"(panel\none)", ""},     // no such child
      {"inner", ""},             // not a child of the window
      {R"(panel\inner\x)", ""},  // past a widget without children
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widgetName);
    // Widths are reset before each case so a change made by an earlier case cannot make a later
    // one look changed.
    Find("bg")->SetProperty("width", 100);
    Find("panel/inner")->SetProperty("width", 10);
    Apply(std::string(R"(<command type="widget_change_property_value_command" gamescreenname="A"
        paramname="width" value="42" widgetname=")") +
          c.widgetName + R"("/>)");
    // Only the widget named in "changed" may read 42; for "panel\inner", bg stays 100 while inner
    // becomes 42.
    EXPECT_EQ(Find("bg")->GetWidth(), std::string(c.changed) == "bg" ? 42 : 100);
    EXPECT_EQ(Find("panel/inner")->GetWidth(), std::string(c.changed) == "panel/inner" ? 42 : 10);
  }
}

// The "broken" group's storage text is not XML and leaves no resource load; the param command with
// an empty name stores nothing, while "Speed" keeps "fast" as it stands although it is no number.
TEST_F(CustomSettingsTest, ResourceAndParamCommands) {
  game_->AttachEngine(engine_.get());
  Apply(R"(
    <command type="load_resource_command" groupname="extra">
      <storage_string><resources><content/></resources></storage_string>
    </command>
    <command type="load_resource_command" groupname="broken">
      <storage_string>not xml</storage_string>
    </command>
    <command type="param_command" paramname="" value="3"/>
    <command type="param_command" paramname="Speed" value="fast"/>)");
  // The one logged load is group "extra", named with its storage's root element "resources".
  EXPECT_EQ(engine_->resourceLoads, std::vector<std::string>{"extra:resources:now"});
  EXPECT_EQ(game_->GetOption("Speed").ToString(), "fast");
  EXPECT_TRUE(game_->GetOption("").IsNull());
}

// Load keeps only elements whose type names a settings command: in the third case no_such_command
// and the widget kind rect_widget are dropped, leaving the one param_command. Commands are not
// keyed by name, so unnamed and duplicate ones all stay.
TEST_F(CustomSettingsTest, UnreadableFilesAndUnknownCommandsAreSkipped) {
  struct Case {
    const char* name;
    std::string text;
    int commands;
  } cases[] = {
      {"not xml", "<settings><commands>", 0},
      {"no commands element", "<settings/>", 0},
      {"unknown kinds are left out", SettingsFile(R"(<command type="no_such_command"/>
          <command type="param_command" paramname="a"/>
          <command type="rect_widget"/>)"),
       1},
      {"unnamed and equally named commands are all kept",
       SettingsFile(R"(<command type="param_command"/><command type="param_command"/>
          <command type="param_command" name="n"/><command type="param_command" name="n"/>)"),
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share f.xml, so after the loop it still holds the last case's four commands.
    engine_->textFiles["f.xml"] = c.text;
    Ref<TCustomSettings> settings = NewObject<TCustomSettings>();
    settings->SetFileName("f.xml");
    settings->Load(engine_);
    EXPECT_EQ(settings->GetCommands()->Count(), c.commands);
  }
  // Loading again starts from none; without an engine nothing is read.
  Ref<TCustomSettings> settings = NewObject<TCustomSettings>();
  settings->SetFileName("f.xml");
  settings->Load(engine_);
  // The 4 comes from the last case's text still in f.xml; the next Load, with an empty engine,
  // leaves the list empty.
  ASSERT_EQ(settings->GetCommands()->Count(), 4);
  settings->Load(Ref<IEngine>());
  EXPECT_EQ(settings->GetCommands()->Count(), 0);
}

// A command is built from XML, saved into a fresh "command" node and rebuilt from that node;
// running the rebuilt copy must still add badge under panel with width 3, so each key the add
// command needs survives the save.
TEST_F(CustomSettingsTest, SavedKeysLoadBackToTheSameCommand) {
  Ref<IHierStorage> node = LoadStorageFromText(R"(<command type="add_widget_command"
      name="c" gamescreenname="A" parent_widget_name="panel"><storage_string>
      <widget type="rect_widget" name="badge" width="3"/></storage_string></command>)");
  Ref<IPersistObject> command = Query<IPersistObject>(CreateFromNode(node));
  ASSERT_TRUE(command);
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("command"));
  command->Save(saved);
  Ref<ISettingsCommand> again = Query<ISettingsCommand>(CreateFromNode(saved));
  ASSERT_TRUE(again) << saved->GetXml();
  game_->AttachEngine(engine_.get());
  again->Execute(game_);
  ASSERT_TRUE(Find("panel/badge")) << saved->GetXml();
  EXPECT_EQ(Find("panel/badge")->GetWidth(), 3);

  // The settings entry writes its file always and its key only when it has one.
  Ref<TCustomSettings> settings = NewObject<TCustomSettings>();
  Ref<IHierStorage> entry = Query<IHierStorage>(CreateStorage("custom_setting"));
  settings->Save(entry);
  // ReadString falls back to "?" when a key is absent: filename is written even when empty, key is
  // not written until SetKey gives one.
  EXPECT_EQ(ReadString(entry, "filename", "?"), "");
  EXPECT_EQ(ReadString(entry, "key", "?"), "?");
  settings->SetKey("k1");
  entry = Query<IHierStorage>(CreateStorage("custom_setting"));
  settings->Save(entry);
  EXPECT_EQ(ReadString(entry, "key", "?"), "k1");
}

}  // namespace
}  // namespace lumessa::test
