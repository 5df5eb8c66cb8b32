// Input controls: the edit field (typing, the maximum, backspace, missing glyphs, paste, the
// caret), the list box (scrolling limits, scroll buttons, selection by click and key, deleting,
// the rows drawn) and the track bar (snapping and its limits, dragging, keys, both directions).
#include <string>
#include <utility>
#include <vector>

#include "control_screen.h"
#include "persistence/languages.h"
#include "platform/platform.h"
#include "widgets/edit_control.h"
#include "widgets/list_box.h"
#include "widgets/text_widget.h"
#include "widgets/track_bar.h"

namespace lumessa::test {
namespace {

class InputControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration comes first because every control in these tests is built by LoadWidget from an
    // XML type name.
    EnsureWidgetClasses();
    // Line height 8: A 4 wide, B 3, C 2, space 2, "%" 1; no lower-case letters.
    Ref<TFakeFont> font = MakeRef<TFakeFont>(8);
    // These widths are what the caret test adds up, for example "AB" = 4 + 3 = 7. Any character
    // without a glyph here (lower case, 'Z', line feed, accented letters) is the kind the edit
    // tests expect to be refused.
    font->AddGlyph('A', 4, 6);
    font->AddGlyph('B', 3, 6);
    font->AddGlyph('C', 2, 6);
    font->AddGlyph(' ', 2, 6);
    font->AddGlyph('%', 1, 6);
    // Registered under the name that EditXml's text child gives as resourcename="font".
    screen->engine->AddResource("font", font);
    // A font 2 high whose only glyph is an 'A' 1 wide and 2 high. The list box drawing test uses
    // it so that each stamped letter covers exactly two pixels.
    Ref<TFakeFont> small = MakeRef<TFakeFont>(2);
    small->AddGlyph('A', 1, 2);
    screen->engine->AddResource("small", small);
  }
  void TearDown() override {
    // Widgets are released first, then the language state is reset. This also covers tests that
    // call SetMacro.
    screen->ReleaseAll();
    ResetLanguages();
  }

  template <class T>
  Ref<T> Attach(const std::string& xml) {
    // The widget is made the screen's root before the query, so the control is attached whether or
    // not it turns out to be of type T.
    Ref<IWidget> widget = LoadWidget(xml);
    screen->SetRoot(widget);
    Ref<T> control = Query<T>(widget);
    // A control of another type is only reported, not fatal; the test goes on with the Ref that
    // Query returned.
    EXPECT_TRUE(control) << "the test's XML is not the expected control";
    return control;
  }
  std::vector<int> EventCodes() const {
    // Only the codes are kept, in arrival order, so tests can compare them with a vector of
    // kEvent... constants without the widget names.
    std::vector<int> codes;
    for (const auto& e : screen->events) codes.push_back(e.code);
    return codes;
  }

  // Each TEST gets a fresh fixture and so a fresh screen. Tests that loop over cases call
  // ReleaseAll and clear events themselves to reuse it.
  Ref<TControlScreen> screen = NewObject<TControlScreen>();
};

// ---------------------------------------------------------------------------------------------
// Edit

std::string EditXml(std::string_view attributes, std::string_view textAttributes = {},
                    int textHeight = 8) {
  // The control is 40 x 12. Its text child sits at (5, 3), is 20 wide and has a settable height.
  // The cursor rect sits at (4, 2), is 1 x 8 and has no visible attribute, so it is hidden until
  // the control gets the focus. textAttributes are spliced into the text child only.
  return std::string(R"(
    <widget type="EditControl" name="edit" visible="yes" enabled="yes" tabstop="yes"
            mousestop="yes" width="40" height="12" )") +
         std::string(attributes) + R"(>
      <widgets>
        <widget type="text_widget" name="text" visible="yes" resourcename="font" anchor_left="5"
                anchor_top="3" width="20" height=")" +
         std::to_string(textHeight) + "\" " + std::string(textAttributes) + R"(/>
        <widget type="rect_widget" name="cursor" anchor_left="4" anchor_top="2" width="1"
                height="8"/>
      </widgets>
    </widget>)";
}

struct TMessage {
  // A window message id: WM_CHAR or WM_KEYDOWN in these tests.
  uint32_t message;
  uint32_t key;
  // Passed as the third argument of HandleKey; it is zero unless a case sets kAltContextBit.
  uint32_t keyData = 0;
};
TMessage Char(uint32_t c, uint32_t keyData = 0) {
  // Builds a WM_CHAR message. The Alt case is the only one that passes a keyData.
  return {WM_CHAR, c, keyData};
}
TMessage KeyDown(uint32_t vk) {
  // Builds a WM_KEYDOWN message with keyData 0, used for caret movement keys such as VK_END and
  // VK_LEFT.
  return {WM_KEYDOWN, vk};
}

// Each case drives a fresh, focused edit control. The checks are: the text, the caret, one
// kEventEditChar per WM_CHAR whether or not the character was taken, the text child mirroring the
// text, and one sound play per refusal.
TEST_F(InputControlsTest, EditTypingKeepsToTheMaximumAndTheFontAndReportsEveryCharacter) {
  struct TCase {
    const char* what;
    const char* attributes;
    std::vector<TMessage> messages;
    std::u16string text;
    int caret;
    int refused = 0;  // printable characters not taken and backspaces at the start
  };
  // Worked trace for the caret case: "AB" starts with the caret at 0. Three rights stop at 2, and
  // 'C' gives "ABC" with the caret at 3. Four lefts stop at 0, and 'B' gives "BABC" with the caret
  // at 1. In the font case, 'Z', 'a', 0xE9, 0xD83D and 0x1F600 make the five refusals.
  const TCase cases[] = {
      {"typing fills the field up to the maximum",
       R"(max="3")",
       {Char('A'), Char('B'), Char('C'), Char('A')},
       u"ABC",
       3,
       1},
      {"a full field takes nothing",
       R"(max="2" value="AB")",
       {KeyDown(VK_END), Char('C')},
       u"AB",
       2,
       1},
      {"backspace with the caret at 0", R"(value="AB")", {Char(VK_BACK)}, u"AB", 0, 1},
      {"backspace deletes before the caret",
       R"(value="ABC")",
       {KeyDown(VK_END), KeyDown(VK_LEFT), Char(VK_BACK)},
       u"AC",
       1},
      {"typing inserts at the caret", R"(value="AC")", {KeyDown(VK_RIGHT), Char('B')}, u"ABC", 2},
      {"the caret stays within the text",
       R"(value="AB")",
       {KeyDown(VK_RIGHT), KeyDown(VK_RIGHT), KeyDown(VK_RIGHT), Char('C'), KeyDown(VK_LEFT),
        KeyDown(VK_LEFT), KeyDown(VK_LEFT), KeyDown(VK_LEFT), Char('B')},
       u"BABC",
       1},
      {"characters the font lacks are ignored",
       "",
       {Char('Z'), Char('a'), Char(VK_RETURN), Char(VK_TAB), Char(0xE9), Char(0xD83D),
        Char(0x1F600)},
       u"",
       0,
       5},  // Enter and Tab are no typing: they are not refused either
      {"capitals are made before the font is asked",
       R"(capitalize="yes")",
       {Char('a'), Char('b'), Char('c')},
       u"ABC",
       3},
      {"Alt+key is a shortcut, not typing", "", {Char('A', kAltContextBit)}, u"", 0},
  };
  for (const TCase& c : cases) {
    // The screen, its recorded events and the engine's play list all outlive a case, so all three
    // are cleared before the next control is loaded.
    screen->ReleaseAll();
    screen->events.clear();
    screen->engine->plays.clear();
    Ref<TEditControl> edit = Attach<TEditControl>(EditXml(c.attributes));
    // A sound collection holding "sound_error" is given to the edit; the count of engine plays is
    // then compared with the case's refused count.
    Ref<TFakeSoundCollection> sounds = NewObject<TFakeSoundCollection>();
    sounds->AddSound("sound_error");
    edit->SetSounds(sounds);
    // Without the focus the control does not take WM_CHAR (see the next test).
    screen->SetFocus(edit);
    int characters = 0;
    for (const TMessage& m : c.messages) {
      // Every message must report as handled, refused characters and the Alt shortcut included.
      EXPECT_TRUE(edit->HandleKey(m.message, m.key, m.keyData)) << c.what;
      // Counts the WM_CHAR messages (the bool adds 0 or 1) to get the expected number of edit
      // events.
      characters += m.message == WM_CHAR;
    }
    EXPECT_EQ(edit->GetText(), c.text) << c.what;
    EXPECT_EQ(edit->GetCaret(), c.caret) << c.what;
    // Even refused characters and the Alt case produce an event, so the vector's length follows
    // the WM_CHAR count, not the text.
    EXPECT_EQ(EventCodes(), std::vector<int>(size_t(characters), kEventEditChar)) << c.what;
    EXPECT_EQ(Query<TTextWidget>(edit->GetChild("text"))->GetText(), c.text) << c.what;
    EXPECT_EQ(screen->engine->plays.size(), size_t(c.refused)) << c.what;
  }
}

// Three states are checked. Unfocused, WM_CHAR is refused with no text and no event. Focused,
// other keys are still unhandled. With the text child deleted, characters are handled and reported
// but change nothing.
TEST_F(InputControlsTest, EditTakesKeysOnlyWhileFocusedAndNeedsItsTextChild) {
  Ref<TEditControl> edit = Attach<TEditControl>(EditXml(""));
  EXPECT_FALSE(edit->HandleKey(WM_CHAR, 'A', 0));
  EXPECT_TRUE(edit->GetText().empty());
  EXPECT_TRUE(screen->events.empty());
  // Other keys go to the base, which leaves them unhandled (the screen moves the focus on Tab).
  screen->SetFocus(edit);
  // VK_RETURN as a key-down and VK_TAB as a key-up both return false, so the screen stays free to
  // act on them.
  EXPECT_FALSE(edit->HandleKey(WM_KEYDOWN, VK_RETURN, 0));
  EXPECT_FALSE(edit->HandleKey(WM_KEYUP, VK_TAB, 0));

  // Deletes the child by name from the live control after it was loaded.
  edit->GetChildren()->Delete("text");
  EXPECT_TRUE(edit->HandleKey(WM_CHAR, 'A', 0));
  EXPECT_TRUE(edit->GetText().empty()) << "without its text child typed characters are ignored";
  // The event is still raised though the text stayed empty.
  EXPECT_EQ(EventCodes(), std::vector<int>{kEventEditChar});
}

// A paste inserts the clipboard's characters one by one at the caret, skipping any the font lacks
// and stopping once the field is full. Trace for the first case: "A" gives "AB", 'Z' is skipped,
// 'C' gives "ACB", '\n' is skipped, and 'A' gives "ACAB" with the caret at 3; the field is then
// full.
TEST_F(InputControlsTest, EditPastesTheClipboardAsTypedCharactersUpToTheMaximum) {
  struct TCase {
    const char* attributes;
    std::string clipboard;
    std::u16string text;
    int caret;
  } const cases[] = {
      // Caret at 0 before "B": "Z" and the line feed have no glyph; the field is full at 4.
      {R"(max="4" value="B")", "AZC\nAAA", u"ACAB", 3},
      {R"(max="2" value="AB")", "C", u"AB", 0},
      {R"(value="A")", "", u"A", 0},
      {R"(capitalize="yes")", "ab", u"AB", 2},
      // A huge clipboard is looked at only so far.
      {"", std::string(TEditControl::kMaxPasteScan, 'Z') + "A", u"", 0},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    screen->events.clear();
    // The clipboard lives on the engine and is set before the control loads, so the paste reads
    // it.
    screen->engine->clipboard = c.clipboard;
    Ref<TEditControl> edit = Attach<TEditControl>(EditXml(c.attributes));
    screen->SetFocus(edit);
    // A paste arrives as a WM_CHAR carrying kCharPaste, not as a key combination.
    EXPECT_TRUE(edit->HandleKey(WM_CHAR, TEditControl::kCharPaste, 0));
    EXPECT_EQ(edit->GetText(), c.text) << c.clipboard.substr(0, 10);
    EXPECT_EQ(edit->GetCaret(), c.caret) << c.clipboard.substr(0, 10);
    // Exactly one event per paste, even when nothing was inserted (the full, empty and huge
    // cases).
    EXPECT_EQ(EventCodes(), std::vector<int>{kEventEditChar}) << "one event per paste";
  }
}

TEST_F(InputControlsTest, EditCaretFollowsTheCharactersAndTheAlignment) {
  // Text child at (5, 3), caret at (4, 2): the caret stands 1 left and 1 up of the text. A is 4
  // wide and B 3, so "AB" is 7 wide in a text child 20 wide. With the caret at 0 the text is
  // measured; after a character the caret stands at the character's right edge, at the height
  // the data gave it.
  struct TCase {
    const char* textAttributes;
    // Cursor anchor_left with the caret at 0, then after VK_END.
    double atStart, atEnd;
    // Defaults to 8, the line height of "font"; the vertical-alignment cases make the box 20 high.
    int textHeight = 8;
  } const cases[] = {
      {R"(textalign="left")", 4, 11},
      {R"(textalign="right")", 17, 24},
      {R"(textalign="center")", 10, 17},
      // Cells of 5: "AB" is 10 wide; B is centred in its cell at 16..19.
      {R"(textalign="right" usefixedwidth="yes" fixedwidth="5")", 14, 23},
      // The data places the caret against the text child's box: a text centred or set low in
      // that box moves its letters, never the caret's height.
      {R"(textvertalign="middle")", 4, 11, 20},
      {R"(textvertalign="bottom")", 4, 11, 20},
      {R"(textvertalign="middle" multiline="yes")", 4, 11, 20},
  };
  // Worked cases: left gives 5 - 1 = 4 and 4 + 7 = 11. Right starts the text at 5 + 20 - 7 = 18,
  // giving 17 and 24. Center offsets by (20 - 7) / 2 = 6.5, taken as 6, giving 10 and 17. Fixed
  // width gives 5 + 10 - 1 = 14 and 5 + 19 - 1 = 23.
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    Ref<TEditControl> edit =
        Attach<TEditControl>(EditXml(R"(value="AB")", c.textAttributes, c.textHeight));
    Ref<IWidget> cursor = edit->GetChild("cursor");
    // Each case checks the caret's visibility three ways: hidden before the focus, shown with it,
    // and hidden again after KillFocus.
    EXPECT_FALSE(cursor->GetVisible()) << "no caret without the focus";
    screen->SetFocus(edit);
    EXPECT_TRUE(cursor->GetVisible());
    EXPECT_EQ(cursor->GetAnchorLeft(), c.atStart) << c.textAttributes;
    edit->HandleKey(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(cursor->GetAnchorLeft(), c.atEnd) << c.textAttributes;
    // The top stays 2 in every case, including the 20-high text boxes aligned middle or bottom.
    EXPECT_EQ(cursor->GetAnchorTop(), 2) << c.textAttributes;
    screen->KillFocus();
    EXPECT_FALSE(cursor->GetVisible());
  }
}

TEST_F(InputControlsTest, EditValuesAreShownAsTheyAreAndMoveAFarCaretHome) {
  // The macro must exist before the XML is loaded, because expansion happens at load.
  SetMacro("who", "AB");
  Ref<TEditControl> edit = Attach<TEditControl>(EditXml(R"(value="%who%C")"));
  EXPECT_EQ(edit->GetProperty("value").ToString(), "ABC") << "the key is expanded at load";
  screen->SetFocus(edit);
  // Moves the caret to 3, the end of "ABC", so the following settings can test whether the caret
  // survives.
  edit->HandleKey(WM_KEYDOWN, VK_END, 0);

  // A value set later is kept as written: a "%" the player could have typed stays visible.
  edit->SetProperty("text_utf8", "%who%");
  // Five characters long, so the caret at 3 is still inside the text.
  EXPECT_EQ(edit->GetText(), u"%who%");
  EXPECT_EQ(Query<TTextWidget>(edit->GetChild("text"))->GetText(), u"%who%");
  EXPECT_EQ(edit->GetCaret(), 3) << "a caret within the new text stays";
  // "A" is 1 long, so a caret at 3 would lie past its end.
  edit->SetProperty("value", "A");
  EXPECT_EQ(edit->GetCaret(), 0) << "a caret beyond the new end goes to 0";
  EXPECT_EQ(edit->GetProperty("text_utf8").ToString(), "A");

  // Setting max to 1 at run time makes the current "A" a full field.
  edit->SetProperty("max", 1);
  EXPECT_EQ(edit->GetProperty("max").ToInt(), 1);
  edit->HandleKey(WM_CHAR, 'B', 0);
  EXPECT_EQ(edit->GetText(), u"A");
  // The refused 'B' still produced exactly one event, from the widget named "edit" with code 4.
  EXPECT_TRUE(screen->events.size() == 1 &&
              screen->events[0] == (TControlScreen::TEvent{"edit", 4}));
}

// GetTabStop is true only when tabstop, visible and enabled are all yes; each case turns off
// exactly one of them.
TEST_F(InputControlsTest, EditTabStopNeedsVisibleAndEnabled) {
  struct TCase {
    const char* attributes;
    bool tabStop;
  } const cases[] = {
      {R"(tabstop="yes" visible="yes" enabled="yes")", true},
      {R"(tabstop="yes" visible="yes" enabled="no")", false},
      {R"(tabstop="yes" visible="no" enabled="yes")", false},
      {R"(tabstop="no" visible="yes" enabled="yes")", false},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    // This XML has no children, so visible, enabled and tabstop come only from the case's
    // attributes.
    Ref<TEditControl> edit = Attach<TEditControl>(std::string(R"(
      <widget type="EditControl" name="edit" mousestop="yes" width="40" height="12" )") +
                                                  c.attributes + "/>");
    EXPECT_EQ(edit->GetTabStop(), c.tabStop) << c.attributes;
    // A left press takes the focus only for a tab stop.
    edit->OnMouseDown({5, 5}, 0, 0);
    EXPECT_EQ(screen->focus.get() == edit.get(), c.tabStop) << c.attributes;
  }
}

TEST_F(InputControlsTest, CapitalsOfTheLettersTheFontsMayCarry) {
  // Letters with no single capital map to themselves, as do letters already capital: 0xDF, 0x138,
  // 0x149, 0x17F and 0x130. Other mappings are Unicode case pairs: dotless 0x131 becomes plain
  // 'I', final sigma 0x3C2 becomes 0x3A3, and 0xFF becomes 0x178 outside Latin-1.
  const std::pair<char16_t, char16_t> cases[] = {
      {u'a', u'A'},   {u'z', u'Z'},   {u'A', u'A'},   {u'1', u'1'},   {0xE9, 0xC9},
      {0xF7, 0xF7},   {0xDF, 0xDF},   {0xFF, 0x178},  {0x101, 0x100}, {0x100, 0x100},
      {0x131, u'I'},  {0x130, 0x130}, {0x138, 0x138}, {0x13A, 0x139}, {0x139, 0x139},
      {0x148, 0x147}, {0x149, 0x149}, {0x14B, 0x14A}, {0x177, 0x176}, {0x17E, 0x17D},
      {0x17F, 0x17F}, {0x3B1, 0x391}, {0x3C2, 0x3A3}, {0x3C9, 0x3A9}, {0x430, 0x410},
      {0x44F, 0x42F}, {0x451, 0x401}, {0x3A3, 0x3A3},
  };
  for (const auto& [lower, upper] : cases)
    EXPECT_EQ(int(UpperCaseLetter(lower)), int(upper)) << std::hex << int(lower);
}

// Each widget is saved to a "widget" storage and reloaded from the document text. The listed
// properties must match as strings, and keys still at their defaults must not appear in the text
// at all.
TEST_F(InputControlsTest, KeysSurviveSavingAndOnlyNonDefaultsAreWritten) {
  struct TCase {
    const char* xml;
    std::vector<const char*> properties;
    // Substrings that must be absent from the saved text, such as "max=".
    std::vector<const char*> absent;  // keys at their defaults
  } const cases[] = {
      {R"(<widget type="EditControl" value="AB" max="7" capitalize="yes"/>)", {"value", "max"}, {}},
      {R"(<widget type="EditControl"/>)", {"value", "max"}, {"value=", "max=", "capitalize="}},
      {R"(<widget type="TrackBarControl" min="-5" max="50" frequency="5" vertical="yes"/>)",
       {"min", "max", "frequency", "vertical", "position"},
       {}},
      {R"(<widget type="TrackBarControl"/>)",
       {"min", "max", "frequency"},
       {"min=", "max=", "frequency=", "vertical="}},
      {R"(<widget type="ListBoxControl" height="50" rowheight="7" color="$FF112233"/>)", {}, {}},
      {R"(<widget type="ListBoxControl" height="50"/>)",
       {},
       {"rowheight=", "color=", "selectedcolor="}},
  };
  for (const TCase& c : cases) {
    Ref<IWidget> original = LoadWidget(c.xml);
    Ref<IHierStorageRoot> out = Query<IHierStorageRoot>(CreateStorage("widget"));
    // ASSERT ends the whole test if saving fails, since the reload would have nothing to read.
    ASSERT_TRUE(out && out->SaveObject(Query<IStorable>(original))) << c.xml;
    // A missing document becomes "", which the next ASSERT reports as a failed reload.
    const std::string text = out->GetDocumentText().value_or("");
    Ref<IWidget> copy = LoadWidget(text);
    ASSERT_TRUE(copy) << text;
    for (const char* name : c.properties)
      EXPECT_EQ(copy->GetProperty(name).ToString(), original->GetProperty(name).ToString())
          << text << " " << name;
    for (const char* key : c.absent) EXPECT_EQ(text.find(key), std::string::npos) << text;
    // Query yields an empty Ref for the edit and track bar, so only list boxes compare row
    // heights. Their property list is empty.
    if (Ref<TListBoxControl> list = Query<TListBoxControl>(copy)) {
      EXPECT_EQ(list->GetRowHeight(), Query<TListBoxControl>(original)->GetRowHeight()) << text;
    }
    // These widgets were never attached to the screen, so each is released here.
    ReleaseWidget(original);
    ReleaseWidget(copy);
  }
}

// ---------------------------------------------------------------------------------------------
// List box

// A list box 100 x 50 at (10, 20) with rows of 10; with a content box at (4, 6), 30 high (3
// rows), else 5 rows from the top left. Scroll buttons on the right, and one more button.
std::string ListXml(bool contentBox) {
  // In list coordinates the buttons sit at x 90: up at y 0, other at y 20, down at y 40, each 10 x
  // 10. The content box 80 x 30 at (4, 6) gives 30 / 10 = 3 rows; without it there are 50 / 10 =
  // 5.
  return std::string(R"(
    <widget type="ListBoxControl" name="list" visible="yes" mousestop="yes" tabstop="yes"
            anchor_left="10" anchor_top="20" width="100" height="50" rowheight="10">
      <widgets>
        <widget type="ButtonControl" name="button_up" visible="yes" mousestop="yes"
                enabled="yes" anchor_left="90" width="10" height="10"/>
        <widget type="ButtonControl" name="button_down" visible="yes" mousestop="yes"
                enabled="yes" anchor_left="90" anchor_top="40" width="10" height="10"/>
        <widget type="ButtonControl" name="button_other" visible="yes" mousestop="yes"
                enabled="yes" anchor_left="90" anchor_top="20" width="10" height="10"/>
        )") +
         (contentBox ? R"(<widget type="rect_widget" name="image_contentbox" anchor_left="4"
                anchor_top="6" width="80" height="30"/>)"
                     : "") +
         R"(
      </widgets>
    </widget>)";
}

// The list's origin (10, 20) plus (95, 5) lands inside button_up.
const TPoint kUpButton{105, 25};
// (10, 20) plus (95, 45) lands inside button_down, the list's bottom right button.
const TPoint kDownButton{105, 65};

class ListBoxTest : public InputControlsTest {
 protected:
  // Items get texts "A", "B", "C" … by index, and empty names, which the list box fills in itself.
  Ref<TListBoxControl> List(bool contentBox, int items) {
    Ref<TListBoxControl> list = Attach<TListBoxControl>(ListXml(contentBox));
    for (int i = 0; i < items; ++i) list->AddItem(std::string(1, char('A' + i)), "");
    return list;
  }
  void Click(TPoint p) {
    // Press and release go through the screen, so hit testing, capture and the button's own click
    // handling all take part.
    screen->Mouse(WM_LBUTTONDOWN, p);
    screen->Mouse(WM_LBUTTONUP, p);
  }
  static bool Enabled(const Ref<TListBoxControl>& list, const char* button) {
    return list->GetChild(button)->GetEnabled();
  }
};

// With 7 items and 3 rows the top runs from 0 to 7 - 3 = 4, so ten downs stop at 4. In the
// last-but-one case two downs give top 2, two ups give 0, and the third up hits a disabled button.
TEST_F(ListBoxTest, ScrollButtonsMoveTheTopWithinTheItemsAndAreEnabledOnlyWhereTheyCan) {
  struct TCase {
    bool contentBox;
    int items;
    std::vector<TPoint> clicks;
    int top;
    bool up, down;
  } const cases[] = {
      {false, 3, {}, 0, false, false},  // 3 items, 5 rows
      {false, 3, {kDownButton, kUpButton}, 0, false, false},
      {true, 7, {}, 0, false, true},
      {true, 7, {kDownButton}, 1, true, true},
      {true, 7, std::vector<TPoint>(10, kDownButton), 4, true, false},
      {true, 7, {kDownButton, kDownButton, kUpButton, kUpButton, kUpButton}, 0, false, true},
      {true, 3, {}, 0, false, false},  // exactly as many items as rows
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    screen->events.clear();
    Ref<TListBoxControl> list = List(c.contentBox, c.items);
    // Visible rows depend only on the content box: 3 with it, 5 without.
    EXPECT_EQ(list->GetVisibleRows(), c.contentBox ? 3 : 5);
    // A disabled button takes no clicks; the enabled ones report to the list box alone.
    for (TPoint p : c.clicks) Click(p);
    EXPECT_EQ(list->GetTopIndex(), c.top) << c.items << " items, " << c.clicks.size() << " clicks";
    EXPECT_EQ(Enabled(list, "button_up"), c.up) << c.items << " " << c.clicks.size();
    EXPECT_EQ(Enabled(list, "button_down"), c.down) << c.items << " " << c.clicks.size();
    // Scroll buttons never pass their clicks on to the screen.
    EXPECT_TRUE(screen->events.empty());
  }
}

TEST_F(ListBoxTest, OtherEventsOfItsChildrenGoOnToTheScreen) {
  Ref<TListBoxControl> list = List(true, 7);
  // (10, 20) plus (95, 25) is inside button_other, the one button the list box does not handle.
  Click({105, 45});
  EXPECT_EQ(screen->events, (std::vector<TControlScreen::TEvent>{{"button_other", kEventClick}}));
  EXPECT_EQ(list->GetTopIndex(), 0);
}

// SetTopIndex clamps to the items left. 10 becomes 7 - 3 = 4. Deleting two items leaves 5, so top
// becomes 2, where down is disabled. -3 becomes 0. Clearing also drops the selection to -1.
TEST_F(ListBoxTest, ATopBeyondTheItemsComesBackWhenItemsGo) {
  Ref<TListBoxControl> list = List(true, 7);
  list->SetTopIndex(10);
  EXPECT_EQ(list->GetTopIndex(), 4);
  list->DeleteItem(6);
  list->DeleteItem("!");  // the first item's automatic name
  EXPECT_EQ(list->GetTopIndex(), 2);
  EXPECT_FALSE(Enabled(list, "button_down"));
  list->SetTopIndex(-3);
  EXPECT_EQ(list->GetTopIndex(), 0);
  list->SetTopIndex(2);
  list->ClearItems();
  EXPECT_EQ(list->GetTopIndex(), 0);
  EXPECT_FALSE(Enabled(list, "button_up"));
  EXPECT_EQ(list->GetSelectedIndex(), -1);
}

// In the row arithmetic, y 45 is 45 - 26 = 19, row 1. y 56 is 30, row 3, past the three visible
// rows. x 13 and y 25 lie just outside the rows' top-left corner (14, 26).
TEST_F(ListBoxTest, ClicksSelectRowsAndReportEvenBelowTheLastItem) {
  // Rows start at (10 + 4, 20 + 6) and are 10 high; 3 are visible.
  struct TCase {
    const char* what;
    int top;
    TPoint point;
    int selected;
    bool reported;
  } const cases[] = {
      {"first row", 0, {20, 26}, 0, true},
      {"last pixel line of the second row", 0, {20, 45}, 1, true},
      {"scrolled: the first row is the top item", 2, {20, 30}, 2, true},
      {"left of the rows", 0, {13, 30}, -1, false},
      {"above the rows", 0, {20, 25}, -1, false},
      {"the line below the last visible row", 0, {20, 56}, -1, false},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    screen->events.clear();
    Ref<TListBoxControl> list = List(true, 5);
    list->SetTopIndex(c.top);
    // HandleMouse is called on the list directly. Its return value says whether a row was hit, and
    // a select event goes with it.
    EXPECT_EQ(list->HandleMouse(WM_LBUTTONUP, c.point, 0), c.reported) << c.what;
    EXPECT_EQ(list->GetSelectedIndex(), c.selected) << c.what;
    EXPECT_EQ(EventCodes(), c.reported ? std::vector<int>{kEventListSelect} : std::vector<int>{})
        << c.what;
  }

  // Two items, five rows: a click on the empty third row keeps the selection and still reports.
  screen->ReleaseAll();
  screen->events.clear();
  Ref<TListBoxControl> list = List(false, 2);
  list->SetSelectedIndex(1);
  // No content box here, so rows start at y 20. 45 - 20 = 25 is row 2, past the two items: the
  // right click reports but keeps selection 1.
  EXPECT_TRUE(list->HandleMouse(WM_RBUTTONUP, {20, 45}, 0));
  EXPECT_EQ(list->GetSelectedIndex(), 1);
  // (20, 25) is row 0, item 0, yet the double click leaves the selection at 1 and raises only
  // kEventListDoubleClick.
  EXPECT_TRUE(list->HandleMouse(WM_LBUTTONDBLCLK, {20, 25}, 0));
  EXPECT_EQ(list->GetSelectedIndex(), 1) << "a double click selects nothing by itself";
  EXPECT_EQ(EventCodes(), (std::vector<int>{kEventListSelect, kEventListDoubleClick}));
}

// An event comes only when the selection changes. Down from nothing gives 0; Up from nothing does
// nothing. End gives 6 and top 6 - 3 + 1 = 4. Four downs reach 3 with top 1. From 6, five ups
// reach 1, pulling the top up to 1.
TEST_F(ListBoxTest, KeysMoveTheSelectionWhereItCanGoAndScrollItIntoView) {
  struct TCase {
    std::vector<uint32_t> keys;
    int selected, top, events;
  } const cases[] = {
      {{VK_DOWN}, 0, 0, 1},
      {{VK_UP}, -1, 0, 0},  // nothing selected: nowhere up
      {{VK_END}, 6, 4, 1},
      {{VK_END, VK_END, VK_DOWN}, 6, 4, 1},
      {{VK_END, VK_HOME}, 0, 0, 2},
      {{VK_HOME, VK_UP}, 0, 0, 1},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, 3, 1, 4},
      {{VK_END, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP}, 1, 1, 6},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    screen->events.clear();
    Ref<TListBoxControl> list = List(true, 7);
    screen->SetFocus(list);
    for (uint32_t key : c.keys) list->HandleKey(WM_KEYDOWN, key, 0);
    EXPECT_EQ(list->GetSelectedIndex(), c.selected) << c.keys.size() << " keys";
    EXPECT_EQ(list->GetTopIndex(), c.top) << c.keys.size() << " keys";
    EXPECT_EQ(EventCodes(), std::vector<int>(size_t(c.events), kEventListSelect));
  }
  screen->ReleaseAll();
  Ref<TListBoxControl> list = List(true, 7);
  // Keys are refused without the focus, even with items to move through.
  EXPECT_FALSE(list->HandleKey(WM_KEYDOWN, VK_DOWN, 0)) << "not focused";
}

TEST_F(ListBoxTest, DeletingKeepsTheSelectionOnItsIndexOrOnItsItem) {
  struct TCase {
    int items, selected;
    // An index or a name, so one table covers both DeleteItem overloads.
    TVariant deleted;
    int after;
    const char* selectedText;
  } const cases[] = {
      {5, 2, 2, 2, "D"},       // the selected item goes: the next one takes its place
      {5, 4, 4, 3, "D"},       // the last one goes: the new last one
      {5, 3, 1, 2, "D"},       // an item before it goes: the same item stays selected
      {5, 1, 3, 1, "B"},       // an item after it goes
      {5, 2, "nope", 2, "C"},  // no such name: nothing changes
      {5, 2, 9, 2, "C"},       // no such index
      {1, 0, 0, -1, ""},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    Ref<TListBoxControl> list = List(false, c.items);
    list->SetSelectedIndex(c.selected);
    list->DeleteItem(c.deleted);
    EXPECT_EQ(list->GetSelectedIndex(), c.after) << c.deleted.ToString();
    // With nothing selected, GetItemText(-1) yields "", as ItemsAreFoundByIndexOrName checks.
    EXPECT_EQ(list->GetItemText(list->GetSelectedIndex()), c.selectedText);
  }
}

TEST_F(ListBoxTest, ItemsAreFoundByIndexOrName) {
  Ref<TListBoxControl> list = List(false, 0);
  EXPECT_TRUE(list->AddItem("first", ""));
  EXPECT_TRUE(list->AddItem("named", "bob"));
  // "BOB" duplicates "bob" because names ignore case, so the add fails and the count stays 2.
  EXPECT_FALSE(list->AddItem("again", "BOB")) << "names ignore case";
  EXPECT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(1), "named");
  EXPECT_EQ(list->GetItemText("Bob"), "named");
  EXPECT_EQ(list->GetItemText(5), "");
  EXPECT_EQ(list->GetItemText(-1), "");
  // 7 is past the two items, and the selection becomes -1 rather than being kept or clamped.
  list->SetSelectedIndex(7);
  EXPECT_EQ(list->GetSelectedIndex(), -1) << "no such item: nothing selected";
  EXPECT_TRUE(Query<IListBox>(list));
}

// The row height is height / 10 in integer division, and 1 when that or an explicit rowheight is
// below one. The last pixel line of the last row, rows * rowHeight - 1 (49 for height 50), must
// still map to row rows - 1.
TEST_F(ListBoxTest, RowHeightDefaultsToATenthOfTheHeightAndIsNeverBelowOne) {
  struct TCase {
    const char* attributes;
    int rowHeight, rows;
  } const cases[] = {
      {R"(height="50")", 5, 10},
      {R"(height="9")", 1, 9},  // 9 div 10 is 0
      {R"(height="20" rowheight="-3")", 1, 20},
      {R"(height="20" rowheight="0")", 1, 20},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    Ref<TListBoxControl> list = Attach<TListBoxControl>(
        std::string(R"(<widget type="ListBoxControl" visible="yes" width="10" )") + c.attributes +
        "/>");
    list->AddItem("A", "");
    EXPECT_EQ(list->GetRowHeight(), c.rowHeight) << c.attributes;
    EXPECT_EQ(list->GetVisibleRows(), c.rows) << c.attributes;
    // The point has x 1 inside the 10-wide box, and y at the bottom line of the last row.
    EXPECT_EQ(list->RowAtPoint({1, c.rows * c.rowHeight - 1}), c.rows - 1) << c.attributes;
  }
}

TEST_F(ListBoxTest, RowsAreDrawnWithTheStampInTheirColoursOverTheSelectedBackground) {
  // 8 x 7, rows of 3 from the content box at (1, 0), 6 high: two rows. "A" is 1 x 2.
  Ref<TListBoxControl> list = Attach<TListBoxControl>(R"(
    <widget type="ListBoxControl" visible="yes" width="8" height="7" rowheight="3"
            color="$FFFF0000" selectedcolor="$FF00FF00">
      <widgets>
        <widget type="rect_widget" name="image_contentbox" anchor_left="1" width="5" height="6"/>
        <widget type="rect_widget" name="image_selectedbackground" visible="yes" anchor_top="1"
                width="3" height="1" color="$FF0000FF"/>
        <widget type="text_widget" name="text" visible="yes" resourcename="small" width="6"
                height="3" drawmode="fillcolor"/>
      </widgets>
    </widget>)");
  // Loading already hid the stamps; the check after drawing shows they stay hidden.
  EXPECT_FALSE(list->GetChild("text")->GetVisible()) << "the stamps are hidden";
  list->AddItem("A", "");
  list->AddItem("AA", "");
  list->AddItem("A%", "");  // "%" is no macro sign here, and the font lacks it
  // Selecting item 2 with two visible rows scrolls the top to 1, so rows show "AA" and "A%".
  list->SetSelectedIndex(2);
  EXPECT_EQ(list->GetTopIndex(), 1);
  Ref<TSurface> s = MakeSurface(8, 7, true);
  list->Draw(s.get(), 0, 0);
  const std::map<uint32_t, char> legend = {{0xFFFF0000, 'R'}, {0xFF00FF00, 'G'}, {0xFF0000FF, 'B'}};
  // Row 0 (y 0..2) stamps "AA" in red at x 1..2. Row 1 (y 3..5) is selected: its background is
  // placed 1 down at y 4, x 1..3. Then "A" is stamped in green at x 1 over it, and the '%' draws
  // nothing.
  EXPECT_EQ(Picture(*s, legend), (std::vector<std::string>{
                                     ".RR.....",
                                     ".RR.....",
                                     "........",
                                     ".G......",
                                     ".GBB....",
                                     "........",
                                     "........",
                                 }));
  EXPECT_FALSE(list->GetChild("text")->GetVisible());
  EXPECT_FALSE(list->GetChild("image_selectedbackground")->GetVisible());
}

// ---------------------------------------------------------------------------------------------
// Track bar

// A bar 110 long and 10 thick at 20 along and 5 across; its slider is 10 long, a group of the
// normal and the dragged picture.
std::string TrackXml(bool vertical, std::string_view attributes) {
  // Along and across swap for a vertical bar, so the same numbers work in both directions.
  const std::string along = vertical ? "top" : "left";
  const std::string across = vertical ? "left" : "top";
  return std::string(R"(<widget type="TrackBarControl" name="bar" visible="yes" mousestop="yes"
      enabled="yes" tabstop="yes" )") +
         "anchor_" + along + R"(="20" anchor_)" + across + R"(="5" )" +
         (vertical ? R"(width="10" height="110" vertical="yes" )" : R"(width="110" height="10" )") +
         std::string(attributes) + R"(>
      <widgets>
        <widget type="group_widget" name="image_slider" visible="yes">
          <widgets>
            <widget type="rect_widget" name="image_slidernormal" visible="yes" width="10"
                    height="10"/>
            <widget type="rect_widget" name="image_sliderselected" width="10" height="10"/>
          </widgets>
        </widget>
      </widgets>
    </widget>)";
}

class TrackBarTest : public InputControlsTest {
 protected:
  // The point `along` pixels from the bar's start, in its middle across.
  static TPoint At(bool vertical, int along) {
    // Across, the bar spans 5..15; 8 lies inside it.
    return vertical ? TPoint{8, 20 + along} : TPoint{20 + along, 8};
  }
  static double SliderAt(const Ref<TTrackBarControl>& bar) {
    Ref<IWidget> slider = bar->GetChild("image_slider");
    // The slider's offset along the bar, read from the anchor on the bar's axis.
    return bar->GetVertical() ? slider->GetAnchorTop() : slider->GetAnchorLeft();
  }
  static bool Dragged(const Ref<TTrackBarControl>& bar) {
    Ref<IWidget> slider = bar->GetChild("image_slider");
    // Exactly one of the two pictures must be visible at a time; the result is the dragged
    // picture's visibility.
    const bool selected = slider->GetChild("image_sliderselected")->GetVisible();
    EXPECT_NE(selected, slider->GetChild("image_slidernormal")->GetVisible());
    return selected;
  }
};

// 45 gives 40 and 55 gives 60 because 4.5 rounds to 4 and 5.5 to 6. 6 gives 10 because the grid
// counts from 0, not from min. The limits 5 and 95 themselves are kept though they are off the
// grid.
TEST_F(TrackBarTest, PositionsSnapToTheFrequencyButTheLimitsStayReachable) {
  struct TCase {
    const char* attributes;
    int set, position;
  } const cases[] = {
      {R"(max="100" frequency="10")", 47, 50},
      {R"(max="100" frequency="10")", 101, 100},
      {R"(max="100" frequency="10")", -5, 0},
      {R"(max="100" frequency="10")", 45, 40},  // halves to even
      {R"(max="100" frequency="10")", 55, 60},
      {R"(max="95" frequency="10")", 95, 95},  // would round to 100
      {R"(max="95" frequency="10")", 96, 95},
      {R"(max="95" frequency="10")", 94, 90},
      {R"(min="5" max="95" frequency="10")", 5, 5},  // would round to 0
      {R"(min="5" max="95" frequency="10")", 6, 10},
      {R"(max="100" frequency="0")", 47, 47},         // frequency 0 is 1
      {R"(min="10" max="3" frequency="1")", 50, 10},  // a max below min is min
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    screen->events.clear();
    Ref<TTrackBarControl> bar = Attach<TTrackBarControl>(TrackXml(false, c.attributes));
    // Read before the set, so an event is expected only when the position really changes.
    const int before = bar->GetPosition();
    bar->SetProperty("position", c.set);
    EXPECT_EQ(bar->GetProperty("position").ToInt(), c.position) << c.attributes << " " << c.set;
    EXPECT_EQ(EventCodes(),
              before == c.position ? std::vector<int>{} : std::vector<int>{kEventTrackPosition})
        << c.attributes << " " << c.set;
  }
}

// The slider travels 110 - 10 = 100 pixels over min..max = 200 units. For example, -10 is 40 units
// from -50, and 40 / 200 * 100 = 20.
TEST_F(TrackBarTest, TheSliderIsPlacedAlongTheBarByThePosition) {
  for (bool vertical : {false, true}) {
    screen->ReleaseAll();
    Ref<TTrackBarControl> bar =
        Attach<TTrackBarControl>(TrackXml(vertical, R"(min="-50" max="150" frequency="1")"));
    EXPECT_EQ(SliderAt(bar), 25) << "position 0 at load, 50 of 200 along 100";
    bar->SetPosition(150);
    EXPECT_EQ(SliderAt(bar), 100) << vertical;
    bar->SetPosition(-10);
    EXPECT_EQ(SliderAt(bar), 20) << vertical;
    bar->SetProperty("slidervisible", false);
    EXPECT_FALSE(bar->GetProperty("slidervisible").ToBool());
    EXPECT_FALSE(bar->GetChild("image_slider")->GetVisible());
  }
}

// The slider follows the mouse minus the 3-pixel grab point, and the position snaps. 50 gives
// slider 47 and 47 snaps to 50. 48 gives slider 45 and 45 halves to 40. With max 95, slider 87
// gives 87 * 0.95 = 82.65, which snaps to 80, while slider 100 gives 95.
TEST_F(TrackBarTest, DraggingMovesTheSliderSmoothlyAndThePositionInSteps) {
  struct TStep {
    int along;  // mouse, from the bar's start
    int position;
    double slider;
  };
  struct TCase {
    bool vertical;
    const char* attributes;
    std::vector<TStep> moves;
  } const cases[] = {
      // Grabbed 3 into the slider; 100 pixels of travel for 0..100.
      {false,
       R"(max="100" frequency="10")",
       {{50, 50, 47}, {47, 40, 44}, {48, 40, 45}, {500, 100, 100}, {-50, 0, 0}}},
      {true, R"(max="100" frequency="10")", {{50, 50, 47}, {47, 40, 44}, {500, 100, 100}}},
      // A max off the grid is reached at the end of the travel.
      {false, R"(max="95" frequency="10")", {{90, 80, 87}, {103, 95, 100}, {102, 90, 99}}},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    screen->events.clear();
    Ref<TTrackBarControl> bar = Attach<TTrackBarControl>(TrackXml(c.vertical, c.attributes));
    // Pressed 3 pixels in from the start, inside the slider at 0..10, which starts the drag and
    // captures the mouse.
    EXPECT_TRUE(screen->Mouse(WM_LBUTTONDOWN, At(c.vertical, 3)));
    EXPECT_TRUE(bar->GetPressed());
    EXPECT_EQ(screen->capture.get(), bar.get());
    EXPECT_TRUE(Dragged(bar));
    std::vector<int> expectedEvents;
    int position = 0;
    for (const TStep& m : c.moves) {
      EXPECT_TRUE(screen->Mouse(WM_MOUSEMOVE, At(c.vertical, m.along)));
      EXPECT_EQ(bar->GetPosition(), m.position) << c.vertical << " at " << m.along;
      EXPECT_EQ(SliderAt(bar), m.slider) << c.vertical << " at " << m.along;
      // Events are expected only for moves that change the position; the starting position is 0.
      if (m.position != position) expectedEvents.push_back(kEventTrackPosition);
      position = m.position;
    }
    EXPECT_EQ(EventCodes(), expectedEvents) << c.vertical;
    // The release is at 0 along, not where the drag ended; wherever it comes, it ends the drag and
    // the capture.
    EXPECT_TRUE(screen->Mouse(WM_LBUTTONUP, At(c.vertical, 0)));
    EXPECT_FALSE(bar->GetPressed());
    EXPECT_FALSE(screen->capture);
    EXPECT_FALSE(Dragged(bar));
    // Without the press a move does nothing.
    screen->Mouse(WM_MOUSEMOVE, At(c.vertical, 30));
    EXPECT_EQ(bar->GetPosition(), position);
  }
}

TEST_F(TrackBarTest, OnlyALeftPressOnAVisibleSliderStartsADrag) {
  for (bool vertical : {false, true}) {
    screen->ReleaseAll();
    Ref<TTrackBarControl> bar =
        Attach<TTrackBarControl>(TrackXml(vertical, R"(max="100" frequency="10")"));
    // The slider covers 0..10 along the bar, both edges included.
    EXPECT_FALSE(screen->Mouse(WM_LBUTTONDOWN, At(vertical, 11)));
    // The right button at 5 is inside the slider but still starts nothing.
    EXPECT_FALSE(screen->Mouse(WM_RBUTTONDOWN, At(vertical, 5)));
    bar->SetProperty("slidervisible", false);
    EXPECT_FALSE(screen->Mouse(WM_LBUTTONDOWN, At(vertical, 5)));
    EXPECT_FALSE(bar->GetPressed());
    EXPECT_FALSE(screen->capture);
    bar->SetProperty("slidervisible", true);
    // 10 is the slider's far edge, which still counts as a hit.
    EXPECT_TRUE(screen->Mouse(WM_LBUTTONDOWN, At(vertical, 10)));
    // Losing the capture ends the drag.
    screen->ReleaseCapture();
    EXPECT_FALSE(bar->GetPressed());
    EXPECT_FALSE(Dragged(bar));
    EXPECT_EQ(screen->focus.get(), bar.get()) << "a tab stop takes the focus on a left press";
  }
  screen->ReleaseAll();
  // No children and no anchors, so (5, 5) is inside the bar but there is no slider to grab.
  Ref<TTrackBarControl> bare =
      Attach<TTrackBarControl>(R"(<widget type="TrackBarControl" visible="yes" mousestop="yes"
                                  width="100" height="10" max="10"/>)");
  EXPECT_FALSE(screen->Mouse(WM_LBUTTONDOWN, {5, 5})) << "no slider: no drag";
}

// Keys step by the frequency along the bar's own axis and clamp to the limits: 90 steps to 95, not
// 100, and End also gives 95. A vertical bar moves up with Up and down with Down. Keys across the
// bar go unhandled.
TEST_F(TrackBarTest, KeysStepAlongTheBarWithinTheLimits) {
  struct TCase {
    bool vertical;
    uint32_t key;
    int start, position;
    bool handled;
  } const cases[] = {
      {false, VK_RIGHT, 50, 60, true}, {false, VK_LEFT, 50, 40, true},
      {false, VK_RIGHT, 95, 95, true},  // at max already
      {false, VK_LEFT, 0, 0, true},    {false, VK_END, 30, 95, true},
      {false, VK_HOME, 30, 0, true},   {false, VK_RIGHT, 90, 95, true},
      {false, VK_DOWN, 50, 50, false},  // not along a horizontal bar
      {true, VK_DOWN, 50, 60, true},   {true, VK_UP, 50, 40, true},
      {true, VK_RIGHT, 50, 50, false},
  };
  for (const TCase& c : cases) {
    screen->ReleaseAll();
    Ref<TTrackBarControl> bar =
        Attach<TTrackBarControl>(TrackXml(c.vertical, R"(max="95" frequency="10")"));
    // Set before the events are cleared, so only the key's change is counted.
    bar->SetPosition(c.start);
    screen->events.clear();
    // Every key is refused unfocused, checked before SetFocus.
    EXPECT_FALSE(bar->HandleKey(WM_KEYDOWN, c.key, 0)) << "not focused";
    screen->SetFocus(bar);
    EXPECT_EQ(bar->HandleKey(WM_KEYDOWN, c.key, 0), c.handled) << c.vertical << " " << c.key;
    EXPECT_EQ(bar->GetPosition(), c.position) << c.vertical << " " << c.key << " " << c.start;
    EXPECT_EQ(EventCodes(),
              c.start == c.position ? std::vector<int>{} : std::vector<int>{kEventTrackPosition});
  }
}

}  // namespace
}  // namespace lumessa::test
