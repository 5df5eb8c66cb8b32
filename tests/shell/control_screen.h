// A screen for control tests: it routes the mouse as a game screen does (the captured widget,
// else the widget under the point) and records capture, focus and the events its widgets send.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "widget_test_util.h"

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
  Ref<IInterface> GetScreenOwner() const override { return {}; }
  void ReleaseAll() {
    capture.reset();
    focus.reset();
    ReleaseTree();
  }
};

}  // namespace lumessa::test
