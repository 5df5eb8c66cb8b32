// What each widget kind writes when saved: which keys, in which order, with which values, and
// that loading the saved element gives the same element again.
#include <gtest/gtest.h>

#include <string>

#include "widget_test_util.h"

namespace lumessa {
namespace {

// The element's attributes as "key=value" in the order written, then its child elements the
// same way in brackets.
std::string Written(const Ref<IHierStorage>& node) {
  // Builds one flat line: attributes as name=value joined by single spaces, then each child
  // element as " <name attributes>". Nesting therefore shows as brackets.
  std::string text;
  // Attributes are walked by index, which keeps the order the element wrote them in. Each value is
  // read with a default and turned into text.
  for (int i = 0; i < node->GetValueCount(); ++i) {
    if (!text.empty()) text += ' ';
    text += node->GetValueName(i) + "=" + node->ReadValueAt(i, "").ToString();
  }
  // Children are walked in order and written by this same function. For example, a frame with one
  // attribute becomes " <frame subimage_index=1>".
  for (int i = 0; i < node->GetChildCount(""); ++i) {
    const Ref<IHierStorage> child = node->GetChild("", i);
    text += " <" + child->GetNodeName() + " " + Written(child) + ">";
  }
  return text;
}

// Writes the widget through its IStorable side into a fresh storage element named "widget" and
// hands that element back.
Ref<IHierStorage> Saved(const Ref<IWidget>& widget) {
  // A new element per call, so two saves of the same widget never share or accumulate values.
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
  Query<IStorable>(widget)->Save(saved);
  return saved;
}

// Each case loads its XML and compares what saving writes with the expected line. It then builds a
// widget from a second save and checks that this widget writes the same line again, so a value
// changed on load must stay the same after that.
TEST(WidgetStorage, EachKindWritesItsKeysInOrderAndReadsThemBack) {
  // The expected lines show what loading does to odd values: anchor_left 1e9 is written as
  // 1.048576e+06 and textlineheight 99999 as 16384. cols 5000 becomes 1024, start_trans_level -5
  // becomes 0, width -4 becomes 0 and end_transparentlevel -1 becomes 255. startangle nan is
  // written as 0 and rotationtime 5000000000 as 1000.
  struct {
    // Keys left at their defaults, such as force_complete or a secondperiod equal to firstperiod,
    // are not written. The visual keys visible, z, anchors and mousestop appear for every kind
    // except sound_widget, which writes only its own keys.
    const char* xml;
    std::string written;
  } cases[] = {
      {R"(<widget type="image_widget" resourcename="pic" resourceleft="3" resourcetop="-4"
                 drawmode="fillcolor" blendingmode="overlay" fillcolor="$80FF0000" width="5"
                 anchor_left="1e9" anchor_top="-2.5"/>)",
       "type=image_widget visible=no z=0 anchor_left=1.048576e+06 anchor_top=-2.5 mousestop=no "
       "width=5 height=0 resourcename=pic resourceleft=3 resourcetop=-4 drawmode=fillcolor "
       "blendingmode=overlay fillcolor=$80FF0000"},
      {R"(<widget type="animation_widget" framescount="4" resourcewidth="40" resourceheight="10"
                 startdelaytime="5" cycledelaytime="6" loop="yes" reverse="yes" stoponfirst="yes"
                 animationtime="100"/>)",
       "type=animation_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 "
       "height=0 resourcename= resourceleft=0 resourcetop=0 drawmode=copyrect blendingmode=normal "
       "fillcolor=$00000000 framescount=4 resourcewidth=40 resourceheight=10 startdelaytime=5 "
       "cycledelaytime=6 loop=yes reverse=yes stoponfirst=yes animationtime=100"},
      {R"(<widget type="sequence_animation_widget" default_duration="50">
            <frame subimage_index="1"/><frame subimage_index="2" duration="70"/></widget>)",
       "type=sequence_animation_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no "
       "width=0 height=0 resourcename= resourceleft=0 resourcetop=0 drawmode=copyrect "
       "blendingmode=normal fillcolor=$00000000 default_duration=50 <frame subimage_index=1> "
       "<frame subimage_index=2 duration=70>"},
      {R"(<widget type="blink_widget" loop="yes" loops_count="3" firstperiod="100"
                 secondperiod="100" start_transparentlevel="300" peak_transparentlevel="20"
                 end_transparentlevel="44" startdelaytime="7" stoponfirst="yes"/>)",
       "type=blink_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 height=0 "
       "resourcename= resourceleft=0 resourcetop=0 drawmode=copyrect blendingmode=normal "
       "fillcolor=$00000000 loop=yes loops_count=3 firstperiod=100 start_transparentlevel=44 "
       "peak_transparentlevel=20 startdelaytime=7 stoponfirst=yes"},
      {R"(<widget type="blink_widget" firstperiod="100" secondperiod="40"
                 start_transparentlevel="10" end_transparentlevel="-1" cycledelaytime="8"/>)",
       "type=blink_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 height=0 "
       "resourcename= resourceleft=0 resourcetop=0 drawmode=copyrect blendingmode=normal "
       "fillcolor=$00000000 firstperiod=100 secondperiod=40 start_transparentlevel=10 "
       "end_transparentlevel=255 cycledelaytime=8"},
      {R"(<widget type="text_widget" text="Hi %x%" textlineheight="5" usefixedwidth="yes"
                 multiline="yes" fixedwidth="7" textalign="center" textvertalign="bottom"/>)",
       "type=text_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 height=0 "
       "resourcename= resourceleft=0 resourcetop=0 drawmode=copyrect blendingmode=normal "
       "fillcolor=$00000000 text=Hi %x% textlineheight=5 usefixedwidth=yes multiline=yes "
       "fixedwidth=7 textalign=center textvertalign=bottom"},
      {R"(<widget type="text_widget" usefixedwidth="yes" fixedwidth="0" textlineheight="99999"/>)",
       "type=text_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 height=0 "
       "resourcename= resourceleft=0 resourcetop=0 drawmode=copyrect blendingmode=normal "
       "fillcolor=$00000000 textlineheight=16384"},
      {R"(<widget type="surface_widget" drawmode="fillcolor" fillcolor="$FF00FF00" height="3"/>)",
       "type=surface_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 "
       "height=3 drawmode=fillcolor fillcolor=$FF00FF00"},
      {R"(<widget type="linked_surface_widget" linked_widget_name="../a"/>)",
       "type=linked_surface_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 "
       "height=0 linked_widget_name=../a"},
      {R"(<widget type="rect_widget" color="$FF0000FF" mousestop="yes"/>)",
       "type=rect_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=yes width=0 height=0 "
       "color=$FF0000FF"},
      {R"(<widget type="sound_widget" resourcename="ding" loop="yes" startdelaytime="5"
                 cycledelaytime="6"/>)",
       "type=sound_widget resourcename=ding loop=yes startdelaytime=5 cycledelaytime=6"},
      {R"(<widget type="replicator_widget" cols="5000" rows="2"/>)",
       "type=replicator_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no cols=1024 "
       "rows=2"},
      {R"(<widget type="group_widget" caching="yes" returnselfbypos="yes"/>)",
       "type=group_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no caching=yes "
       "returnselfbypos=yes"},
      {R"(<widget type="appearance_effect_widget" enable_effects="no" skip_process_mouse="no"/>)",
       "type=appearance_effect_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no "
       "enable_effects=no skip_process_mouse=no"},
      {R"(<widget type="func_appearance_effect" durationtime="300" surfaceparamname="a/b"/>)",
       "type=func_appearance_effect visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no "
       "durationtime=300 surfaceparamname=a/b"},
      {R"(<widget type="sequience_transition_effect" durationtime="300"/>)",
       "type=sequience_transition_effect visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no "
       "durationtime=300"},
      {R"(<widget type="transparent_scenario" start_trans_level="-5" end_trans_level="99"
                 makeinvisible="yes"/>)",
       "type=transparent_scenario visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no "
       "start_trans_level=0 end_trans_level=99 makeinvisible=yes"},
      {R"(<widget type="state_scenario" force_complete="yes"/>)",
       "type=state_scenario visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no"},
      {R"(<widget type="states_widget" state="2"/>)",
       "type=states_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no state=2"},
      {R"(<widget type="smooth_move_widget" sampling_step="7" anchor_left="3.3"/>)",
       "type=smooth_move_widget visible=no z=0 anchor_left=3 anchor_top=0 mousestop=no "
       "sampling_step=1"},
      {R"(<widget type="rotate_widget_timed" startangle="nan" rotationtime="5000000000"
                 angle="12"/>)",
       "type=rotate_widget_timed visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no "
       "sampling_step=0.25 smooth=no zoom=1 centerx=0 centery=0 angle=0 rotate=no startangle=0 "
       "rotationtime=1000"},
      {R"(<widget type="scrollarea_widget" width="-4" height="3" shiftleft="2"/>)",
       "type=scrollarea_widget visible=no z=0 anchor_left=0 anchor_top=0 mousestop=no width=0 "
       "height=3 shiftleft=2"},
  };
  // A fresh widget is loaded for each case. An ASSERT failure ends the whole test at the first
  // case that does not load, and the XML is printed with every failure so the case can be found.
  for (const auto& c : cases) {
    Ref<IWidget> w = test::LoadWidget(c.xml);
    ASSERT_TRUE(w) << c.xml;
    // The line is computed once and reused as the expected line for the widget read back.
    const std::string written = Written(Saved(w));
    EXPECT_EQ(written, c.written) << c.xml;
    // The second widget is built from a new save of w rather than from the element already
    // compared, so both saves are checked independently.
    Ref<IWidget> again = Query<IWidget>(CreateFromNode(Saved(w)));
    ASSERT_TRUE(again) << c.xml;
    // Comparing with the first widget's line catches keys that are written but not read, or read
    // into a different value.
    EXPECT_EQ(Written(Saved(again)), written) << "read back: " << c.xml;
    // Both widgets are released each round so neither outlives its case.
    ReleaseWidget(w);
    ReleaseWidget(again);
  }
}

// Which keys answer by name, and with what: "null" for keys that are only loaded and saved.
TEST(WidgetStorage, KeysAnswerByNameAsTheirKindDeclares) {
  // The expected values show how each key answers by name: drawmode fillcolor reads 1, and
  // fillcolor $80FF0000 reads as the unsigned number 2164195328. animationtime with frames of 30
  // and 12 reads 42, an absent secondperiod reads firstperiod's 9, and states_count with no states
  // reads 0.
  struct {
    const char* xml;
    const char* name;
    const char* value;
  } cases[] = {
      {R"(<widget type="image_widget" drawmode="fillcolor" fillcolor="$80FF0000"/>)", "drawmode",
       "1"},
      {R"(<widget type="image_widget" drawmode="fillcolor" fillcolor="$80FF0000"/>)", "fillcolor",
       "2164195328"},
      {R"(<widget type="animation_widget" framescount="4" resourcewidth="40"/>)", "framescount",
       "4"},
      {R"(<widget type="animation_widget" framescount="4" resourcewidth="40"/>)", "resourcewidth",
       "null"},
      {R"(<widget type="sequence_animation_widget"><frame duration="30"/><frame duration="12"/>
          </widget>)",
       "animationtime", "42"},
      {R"(<widget type="blink_widget" loops_count="3" firstperiod="9"/>)", "loops_count", "null"},
      {R"(<widget type="blink_widget" loops_count="3" firstperiod="9"/>)", "secondperiod", "9"},
      {R"(<widget type="text_widget" textvertalign="middle"/>)", "textvertalign", "middle"},
      {R"(<widget type="rect_widget" color="$FF0000FF"/>)", "color", "null"},
      {R"(<widget type="sound_widget" resourcename="ding"/>)", "resourcename", "null"},
      {R"(<widget type="group_widget" returnselfbypos="yes"/>)", "returnselfbypos", "null"},
      {R"(<widget type="transparent_scenario" start_trans_level="7"/>)", "start_trans_level",
       "null"},
      {R"(<widget type="state_scenario"/>)", "force_complete", "no"},
      {R"(<widget type="states_widget" state="2"/>)", "states_count", "0"},
      {R"(<widget type="masked_widget" resourcename="mask"/>)", "resourcename", "null"},
      {R"(<widget type="scrollarea_widget" width="8"/>)", "width", "8"},
      {R"(<widget type="func_appearance_effect" surfaceparamname="a"/>)", "surfaceparamname",
       "null"},
  };
  // Each case loads its own widget and reads a single key from it.
  for (const auto& c : cases) {
    Ref<IWidget> w = test::LoadWidget(c.xml);
    ASSERT_TRUE(w) << c.xml;
    const TVariant value = w->GetProperty(c.name);
    // A null answer is turned into the text "null" so the table can hold it next to real values.
    // The XML and the key are printed with any failure.
    EXPECT_EQ(value.IsNull() ? std::string("null") : value.ToString(), c.value)
        << c.xml << " " << c.name;
    ReleaseWidget(w);
  }
}

}  // namespace
}  // namespace lumessa
