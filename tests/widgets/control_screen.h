// A screen for control tests: it routes the mouse as a game screen does (the captured widget,
// else the widget under the point) and records capture, focus and the events its widgets send.
// ButtonXml: a 30x10 button at (10, 20) with normal and selected pictures.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "widget_test_util.h"
#include "widgets/screen_navigation.h"

namespace lumessa::test {

class TControlScreen : public TTestScreen, public virtual IEventHandler {
 public:
  struct TEvent {
    std::string sender;
    int code;
    bool operator==(const TEvent&) const = default;
  };
  std::vector<TEvent> events;
  Ref<IWidget> capture;
  Ref<IWidget> focus;

  bool Mouse(uint32_t message, TPoint point) {
    Ref<IWidget> target = capture ? capture : root->WidgetAtPos(point);
    return target && target->HandleMouse(message, point, 0);
  }

  Ref<IEventHandler> GetEventHandler() const override {
    return Ref<IEventHandler>(const_cast<TControlScreen*>(this));
  }
  void SetCapture(const Ref<IWidget>& widget) override { capture = widget; }
  void ReleaseCapture() override {
    if (Ref<IWidget> old = std::move(capture)) old->OnCaptureLost();
  }
  Ref<IWidget> GetCapture() const override { return capture; }
  void SetFocus(const Ref<IWidget>& widget) override {
    if (focus == widget) return;
    if (Ref<IWidget> old = std::exchange(focus, widget)) old->OnBlur();
    if (focus) focus->OnFocus();
  }
  void KillFocus() override { SetFocus({}); }
  Ref<IWidget> GetFocus() const override { return focus; }

  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant&) override {
    events.push_back({sender ? sender->GetName() : std::string(), code});
    return true;
  }
  Ref<IEngine> GetEngine() const override { return engine; }
  Ref<IScreenNavigator> GetScreenOwner() const override { return {}; }
  void ReleaseAll() {
    capture.reset();
    focus.reset();
    ReleaseTree();
  }
};

// A button of that action type (any case), with extra attributes and extra children.
inline constexpr const char* kButtonXml = R"(
  <widget type="ButtonControl" name="ok" visible="yes" enabled="yes" mousestop="yes"
          anchor_left="10" anchor_top="20" width="30" height="10" actiontype="%s" %s>
    <widgets>
      <widget type="rect_widget" name="image_normal" width="30" height="10"/>
      <widget type="rect_widget" name="image_selected" width="30" height="10"/>
      %s
    </widgets>
  </widget>)";

inline std::string ButtonXml(std::string_view action, std::string_view extra = {},
                             std::string_view moreChildren = {}) {
  std::string xml = kButtonXml;
  for (std::string_view part : {action, extra, moreChildren}) {
    const size_t at = xml.find("%s");
    xml.replace(at, 2, part);
  }
  return xml;
}

}  // namespace lumessa::test
