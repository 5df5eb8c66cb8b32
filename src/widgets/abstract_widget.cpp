/*
 * Implements the base widget behaviour: named property reads and writes, loading and saving, the
 * widget clock, owner binding, sounds and the dirty-rectangle pass. Each class builds its property
 * table once as a function-local static and chains it onto its base class's table. GetProperty and
 * SetProperty look a name up in order: a "widget/rest" path, a table row with an accessor, an
 * alias, then the extra parameters. SetOwner stores the owner, applies the redefined parameters,
 * then attaches and starts the driver function; Detach undoes the binding. Each UpdateDirty pass
 * compares the widget's state with the previous pass and invalidates old and new screen rectangles
 * through the owner.
 */
#include "widgets/abstract_widget.h"

#include <cmath>
#include <limits>

#include "core/log.h"
#include "persistence/key_reader.h"
#include "persistence/param_collection.h"
#include "resources/sound.h"

namespace lumessa {

namespace {

// Overflow can only happen in the direction of b's sign, so that sign picks the limit. For
// example, a = max - 5 and b = 10 gives max, so the clock sticks at the limit instead of wrapping
// negative.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// Aliases may lead to each other (or through paths to other widgets' aliases); a cycle in the
// data must end, not overflow the stack.
constexpr int kMaxAliasDepth = 16;
// One counter is shared by every widget, so a chain that hops through other widgets' aliases
// counts toward the same limit.
int aliasDepth = 0;  // main thread only

// Scoped increment: the depth is restored even when a nested property access throws, as
// ApplyRedefinedParams catches. Copying is deleted so that each guard accounts for exactly one
// increment.
struct TAliasDepthGuard {
  TAliasDepthGuard() { ++aliasDepth; }
  ~TAliasDepthGuard() { --aliasDepth; }
  TAliasDepthGuard(const TAliasDepthGuard&) = delete;
  TAliasDepthGuard& operator=(const TAliasDepthGuard&) = delete;
};

// "\name=value\..." of the extra parameters; values holding separators are braced.
std::string FormatPairList(const IParamCollection& params) {
  // For a = 1 and b = "x=y" the text is "\a=1\b={x=y}". Null entries are skipped, and names are
  // written unbraced.
  std::string text;
  for (int i = 0; i < params.Count(); ++i) {
    Ref<IParam> p = params.Get(TVariant(i));
    if (!p) continue;
    std::string value = p->GetValue().ToString();
    if (value.find_first_of("\\={}") != std::string::npos) value = "{" + value + "}";
    text += "\\" + p->GetName() + "=" + value;
  }
  return text;
}

// The widget's "sounds" element: "sound" items, each naming a sound resource.
Ref<ISoundCollection> LoadSoundCollection(const Ref<IHierStorage>& node) {
  Ref<TSoundCollection> sounds = NewObject<TSoundCollection>();
  sounds->Load(node);
  return sounds;
}

}  // namespace

int RoundFarCoord(double v) {
  return ClampToInt(RoundHalfEven(v));
}

// ---------------------------------------------------------------------------------------------
// TAbstractWidget

void TAbstractWidget::Initialize() {
  // The base runs first, so the element name set here replaces whatever the base set.
  TPropertyObject::Initialize();
  SetNodeName("widget");
  timeRate_ = 1;
  currentTime_ = 0;
  timeToLive_ = 0;
  neverDrawn_ = true;
}

const TPropertyTable& TAbstractWidget::Properties() const {
  using W = TAbstractWidget;
  using P = TPropertyDef<W>;
  // Built on first call and shared by every TAbstractWidget; the rows listed here come after the
  // base table's rows.
  static const TPropertyTable table(
      TPropertyObject::Properties(),
      {
          P::Property(
              "name", [](const W& w) { return TVariant(w.Name()); },
              [](W& w, const TVariant& v) { w.SetName(v.ToString()); }),
          // The clock starts at "currenttime"; the property is the running clock.
          P::Custom(
              "currenttime",
              [](W& w, TKeyReader& keys) {
                // Loading sets both the running clock and the remembered start. The save lambda
                // below writes the start rather than the running clock, so a reloaded widget
                // resumes from the time it was loaded with, not from where it had run to.
                w.currentTime_ = w.startTime_ = keys.Int("currenttime", 0);
              },
              [](W& w, const Ref<IHierStorage>& storage) {
                WriteInt(storage, "currenttime", w.startTime_ != 0, w.startTime_);
              },
              [](const W& w) { return TVariant(w.currentTime_); },
              [](W& w, const TVariant& v) { w.SetCurrentTime(VariantToInt64(v, w.currentTime_)); }),
          P::Int<&W::timeToLive_>("timetolive", 0),
          P::Float<&W::timeRate_>("time_rate", 1),
          P::Property(
              "dead", [](const W& w) { return TVariant(w.GetDead()); },
              [](W& w, const TVariant& v) { w.SetDead(VariantToBool(v, w.GetDead())); }),
          P::Bool<&W::paused_>("paused", false).Get<&W::GetPaused>().Set<&W::SetPaused>(),
          P::Property(
              "visible", [](const W& w) { return TVariant(w.GetVisible()); },
              [](W& w, const TVariant& v) { w.SetVisible(VariantToBool(v, w.GetVisible())); }),
          P::Property(
              "z", [](const W& w) { return TVariant(w.GetZ()); },
              [](W& w, const TVariant& v) { w.SetZ(VariantToInt(v, w.GetZ())); }),
          P::Property(
              "anchor_left", [](const W& w) { return TVariant(w.GetAnchorLeft()); },
              [](W& w, const TVariant& v) {
                // As in the other setters, the current value is the fallback for a variant that
                // does not convert.
                w.SetAnchorLeft(VariantToReal(v, w.GetAnchorLeft()));
              }),
          P::Property(
              "anchor_top", [](const W& w) { return TVariant(w.GetAnchorTop()); },
              [](W& w, const TVariant& v) { w.SetAnchorTop(VariantToReal(v, w.GetAnchorTop())); }),
          P::Property("left", [](const W& w) { return TVariant(w.GetLeft()); }),
          P::Property("top", [](const W& w) { return TVariant(w.GetTop()); }),
          P::Property("width", [](const W& w) { return TVariant(w.GetWidth()); }),
          P::Property("height", [](const W& w) { return TVariant(w.GetHeight()); }),
          P::Property(
              "enabled", [](const W& w) { return TVariant(w.GetEnabled()); },
              [](W& w, const TVariant& v) { w.SetEnabled(VariantToBool(v, w.GetEnabled())); }),
          P::Property(
              "tabstop", [](const W& w) { return TVariant(w.GetTabStop()); },
              [](W& w, const TVariant& v) { w.SetTabStop(VariantToBool(v, w.GetTabStop())); }),
          P::Property(
              "mousestop", [](const W& w) { return TVariant(w.GetMouseStop()); },
              [](W& w, const TVariant& v) { w.SetMouseStop(VariantToBool(v, w.GetMouseStop())); }),
          P::Int<&W::transparentLevel_>("transparentlevel", 255)
              .Clamp(0, 255)
              .Get<&W::GetTransparentLevel>()
              .Set<&W::SetTransparentLevel>(),
          P::Property("owner", [](const W& w) { return TVariant(Ref<IInterface>(w.owner_)); }),
          // Reading the picture renders it; the widget itself does not change.
          P::Property("image", [](const W& w) { return TVariant(const_cast<W&>(w).GetImage()); }),
          P::String<&W::aliases_>("aliases").NotProperty(),
          P::Custom(
              "extraparams",
              [](W& w, TKeyReader& keys) {
                // Reset first, so loading replaces any earlier parameters rather than merging with
                // them.
                w.extraParams_.reset();
                std::string extra = keys.String("extraparams");
                if (!ParamListIsEmpty(extra))
                  for (const auto& [name, value] : ParseParamPairs(extra))
                    w.SetExtraParam(name, value);
              },
              [](W& w, const Ref<IHierStorage>& storage) {
                // Without a collection nothing is written for this key.
                if (!w.extraParams_) return;
                std::string extra = FormatPairList(*w.extraParams_);
                WriteString(storage, "extraparams", !extra.empty(), extra);
              },
              nullptr, nullptr),
          P::String<&W::redefinedParams_>("redefinedparams").NotProperty(),
      });
  return table;
}

// The child elements: the widget's sounds and its driver function.
void TAbstractWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  // The base reads the table rows first. The children are then read from the first "sounds" and
  // the first "function_widget" element only. Both members are cleared beforehand, so storage
  // without those elements leaves none.
  TPropertyObject::LoadProperties(storage);
  sounds_.reset();
  if (storage->GetChildCount("sounds") > 0) {
    Ref<IHierStorage> node = storage->GetChild("sounds", 0);
    sounds_ = LoadSoundCollection(node);
  }

  // The host lets go of the function before the function reference is dropped.
  functionHost_.Detach();
  function_.reset();
  if (storage->GetChildCount("function_widget") > 0) {
    Ref<IHierStorage> node = storage->GetChild("function_widget", 0);
    // An object that is created but is not an IFunction also yields null here and is logged below.
    function_ = Query<IFunction>(CreateFromNode(node));
    if (!function_)
      Log("widget '%s': \"function_widget\" of the unknown kind \"%s\" is skipped",
          LogName().c_str(), ReadString(node, "type").c_str());
  }
}

void TAbstractWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TPropertyObject::SaveProperties(storage);
  // Only the children that exist are written.
  if (sounds_) SaveObjectToChild(sounds_, storage, "sounds");
  if (function_) SaveObjectToChild(function_, storage, "function_widget");
}

// ---------------------------------------------------------------------------------------------
// Properties

TVariant TAbstractWidget::GetProperty(std::string_view name) const {
  // Only the part before the first slash names a widget; the rest, which may hold further slashes,
  // is handed to that widget. For example, "panel/label/text" becomes FindWidget("panel") and then
  // its GetProperty("label/text"). A missing widget gives Null.
  if (size_t slash = name.find('/'); slash != std::string_view::npos) {
    Ref<IWidget> target = FindWidget(name.substr(0, slash));
    return target ? target->GetProperty(name.substr(slash + 1)) : TVariant(TVariant::Null);
  }
  // Rows are tried before aliases, so an alias cannot shadow a row that has a getter. Rows without
  // a getter, such as "extraparams", fall through to the alias and extra-parameter steps.
  if (const TPropertyRow* row = Properties().Find(name); row && row->get)
    return row->get(*row, *this);
  if (std::string target; FindAlias(name, target)) {
    // At 16 nested alias hops the read yields Null instead of recursing further.
    if (aliasDepth >= kMaxAliasDepth) return TVariant::Null;
    TAliasDepthGuard guard;
    return GetProperty(target);
  }
  if (extraParams_ && extraParams_->Contains(name)) return extraParams_->GetValue(name);
  return TVariant::Null;
}

void TAbstractWidget::SetProperty(std::string_view name, const TVariant& value) {
  if (size_t slash = name.find('/'); slash != std::string_view::npos) {
    if (Ref<IWidget> target = FindWidget(name.substr(0, slash)))
      target->SetProperty(name.substr(slash + 1), value);
    return;
  }
  // Rows without a setter fall through to aliases and extra parameters. In this class those are
  // "left", "top", "width", "height", "owner" and "image", so writing them changes nothing unless
  // an alias or extra parameter matches.
  if (const TPropertyRow* row = Properties().Find(name); row && row->set) {
    row->set(*row, *this, value);
    return;
  }
  if (std::string target; FindAlias(name, target)) {
    // At the depth limit the write is silently dropped.
    if (aliasDepth >= kMaxAliasDepth) return;
    TAliasDepthGuard guard;
    SetProperty(target, value);
    return;
  }
  // Only an existing parameter is written; unknown names are ignored.
  if (extraParams_ && extraParams_->Contains(name)) extraParams_->SetValue(name, value);
}

// An alias is followed only when a backslash stands right before its name in the aliases text,
// so the text has to begin with "\" for its first entry to count.
bool TAbstractWidget::FindAlias(std::string_view name, std::string& target) const {
  // The loop checks for a backslash, then the exact name, then '='. For "\score=../points" and
  // name "score", pos is 0, text.substr(1, 5) is "score" and text[6] is '=', so the name counts.
  // The bounds test keeps the '=' index inside the text.
  if (aliases_.empty() || name.empty()) return false;
  const std::string_view text = aliases_;
  bool named = false;
  for (size_t pos = text.find('\\'); pos != std::string_view::npos;
       pos = text.find('\\', pos + 1)) {
    if (text.substr(pos + 1, name.size()) == name && pos + 1 + name.size() < text.size() &&
        text[pos + 1 + name.size()] == '=') {
      named = true;
      break;
    }
  }
  // The name must be found by the loop and its value extracted. A target equal to the name itself
  // is refused, so a self-alias cannot recurse.
  if (!named || !FindParamValue(text, name, '\\', '=', target)) return false;
  return target != name;
}

void TAbstractWidget::SetExtraParam(std::string_view name, const TVariant& value) {
  // The collection is created lazily, so GetExtraParams stays null until a parameter has been set
  // or loaded.
  if (!extraParams_) extraParams_ = NewObject<TParamCollection>();
  extraParams_->SetValue(name, value);
}

void TAbstractWidget::SetCurrentTime(int64_t time) {
  // The widget is marked changed only by an actual change, so setting the same time again causes
  // no redraw.
  if (time != currentTime_) changed_ = true;
  currentTime_ = time;
}

void TAbstractWidget::SetTransparentLevel(int level) {
  // For example, 300 is clamped to 255 before the comparison, so a widget already at 255 is not
  // marked changed.
  level = std::clamp(level, 0, 255);
  if (level != transparentLevel_) changed_ = true;
  transparentLevel_ = level;
}

// ---------------------------------------------------------------------------------------------
// Owner and life

void TAbstractWidget::SetOwner(IWidgetOwner* owner) {
  // The owner is stored before the redefined parameters and the function run, so both see it.
  // Every call re-applies the parameters and re-attaches and restarts the function.
  owner_ = owner;
  ApplyRedefinedParams();
  functionHost_.Attach(function_);
  functionHost_.Start(*this);
}

// Each entry sets its target property (the name) to the current value of its source property
// (the value, which may be a path such as "../score").
void TAbstractWidget::ApplyRedefinedParams() {
  if (redefinedParams_.empty()) return;
  // This runs only from SetOwner, so each entry copies the source value as it stands at that
  // moment. An exception in one entry is logged and the remaining entries still run.
  for (const auto& [target, source] : ParseParamPairs(redefinedParams_)) {
    try {
      SetProperty(target, GetProperty(source));
    } catch (const std::exception& e) {
      Log("widget '%s': redefined parameter \"%s\" skipped: %s", LogName().c_str(), target.c_str(),
          e.what());
    }
  }
}

void TAbstractWidget::Detach() {
  Ref<IWidget> keep(this);  // the owner may hold the last other reference
  // The function host is released while the owner pointer is still set.
  functionHost_.Detach();
  owner_ = nullptr;
}

void ForgetWidgetOwner(IWidget* widget, const IWidgetOwner* owner) {
  // A null widget, or one that is not a TAbstractWidget, fails the cast and nothing happens.
  if (auto* w = dynamic_cast<TAbstractWidget*>(widget)) w->ForgetOwner(owner);
}

void TAbstractWidget::Refresh() {
  // The next dirty pass then invalidates the widget's current rectangle.
  changed_ = true;
}

void TAbstractWidget::ClearReferences() {
  // Only the counted references are dropped; the owner pointer stays as it is.
  extraParams_.reset();
  sounds_.reset();
  functionHost_.Detach();
  function_.reset();
}

void TAbstractWidget::SetFunction(const Ref<IFunction>& function) {
  functionHost_.Detach();
  function_ = function;
  // Without an owner the function is only stored, and SetOwner attaches and starts it later. A
  // null function just leaves the host detached.
  if (owner_ && function_) {
    functionHost_.Attach(function_);
    functionHost_.Start(*this);
  }
}

Ref<IEngine> TAbstractWidget::GetEngine() const {
  // Without an owner there is no engine, so PlaySound, StopSound and GetImage do nothing.
  return owner_ ? owner_->GetEngine() : Ref<IEngine>();
}

void TAbstractWidget::ShowWidget(bool show) {
  // Showing also unpauses and hiding also pauses.
  SetVisible(show);
  SetPaused(!show);
}

// ---------------------------------------------------------------------------------------------
// Time

void TAbstractWidget::AdvanceTime(int dt) {
  // Rate 1 skips the floating-point step. For example, rate 0.5 and dt 33 give 16.5, which rounds
  // half to even to 16; a negative rate gives a negative step.
  if (timeRate_ != 1) dt = ClampToInt(RoundHalfEven(timeRate_ * dt));
  DoAdvanceTime(dt);
}

void TAbstractWidget::DoAdvanceTime(int dt) {
  // The flag is set even for a zero step and is cleared by the dirty pass.
  advanced_ = true;
  currentTime_ = SaturatingAdd(currentTime_, dt);
  // A time to live of zero or less means no limit. For example, a time to live of 1000 at time 980
  // plus a step of 33 reaches 1013, and the widget is marked dead. The clock and the function keep
  // stepping afterwards.
  if (timeToLive_ > 0 && currentTime_ >= timeToLive_) SetDead(true);
  StepFunction();
}

// Push and pull are meant as the function library means them (TFunctionHost): push copies the
// widget's properties into the function's cells, pull copies the results back into the
// widget. Notes on the widget tree that say it the other way round mean the same steps.
void TAbstractWidget::StepFunction() {
  functionHost_.Step(*this);
}

void TAbstractWidget::Restart() {
  // Restart leaves the dead flag as it is. The closing zero step re-runs the time-to-live check
  // and the function step at time 0.
  currentTime_ = 0;
  paused_ = false;
  if (const Ref<IFunction>& f = functionHost_.Function()) {
    functionHost_.Push(*this);
    f->Prepare();
    functionHost_.Pull(*this);
  }
  DoAdvanceTime(0);
}

// ---------------------------------------------------------------------------------------------
// Geometry, drawing, input

Ref<IWidget> TAbstractWidget::GetChild(const TVariant& key) const {
  (void)key;
  // The base widget has no children.
  return {};
}

TPoint TAbstractWidget::ScreenToLocal(TPoint point) const {
  // Without an owner, screen coordinates are taken as local.
  return owner_ ? owner_->ScreenToChildLocal(point) : point;
}

TRect TAbstractWidget::GetBounds() const {
  const double left = GetLeft();
  const double top = GetTop();
  // The right and bottom edges are rounded from the unrounded sums. For example, left 2.5 with
  // width 10 gives left 2 and right 12.5, which rounds to 12, so the width stays 10.
  return {RoundCoord(left), RoundCoord(top), RoundCoord(left + GetWidth()),
          RoundCoord(top + GetHeight())};
}

// The base widget draws nothing.
void TAbstractWidget::Draw(ISurface* surface, int x, int y) {
  (void)surface;
  (void)x;
  (void)y;
}

Ref<IWidget> TAbstractWidget::WidgetAtPos(TPoint point) {
  // The base GetVisible and GetMouseStop return false, so a plain TAbstractWidget is never hit.
  if (GetVisible() && GetMouseStop() && ContainsPoint(point, false)) return Ref<IWidget>(this);
  return {};
}

bool TAbstractWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  if (!GetVisible() && !ignoreVisibility) return false;
  const TRect b = GetBounds();
  // All four edges are inclusive: bounds 0..10 contain x = 10.
  return b.left <= point.x && point.x <= b.right && b.top <= point.y && point.y <= b.bottom;
}

bool TAbstractWidget::HandleMouse(uint32_t message, TPoint point, uint32_t keys) {
  (void)message;
  (void)point;
  (void)keys;
  // Unhandled, so the caller may route the event elsewhere.
  return false;
}

bool TAbstractWidget::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  (void)message;
  (void)key;
  (void)keyData;
  return false;
}

void TAbstractWidget::HandleMessage(int code, const TVariant& data) {
  (void)code;
  (void)data;
}

void TAbstractWidget::UpdateDirty(bool forceOld, bool forceNew) {
  (void)forceOld;
  (void)forceNew;
  // The base pass only clears the per-frame flags and invalidates nothing.
  advanced_ = false;
  invalidated_ = false;
}

void TAbstractWidget::InvalidateScreenRect(const TRect& rect) const {
  // Empty rectangles and unowned widgets invalidate nothing.
  if (owner_ && !rect.IsEmpty()) owner_->InvalidateRect(rect);
}

// ---------------------------------------------------------------------------------------------
// Sounds

TChannelHandle TAbstractWidget::PlaySound(std::string_view name, bool override, int volume,
                                          int pan) {
  // A missing collection, sound or engine each yields an empty handle.
  if (!sounds_) return {};
  Ref<ISound> sound = sounds_->Get(TVariant(name));
  if (!sound) return {};
  Ref<IEngine> engine = GetEngine();
  if (!engine) return {};
  // Without an override, the sound plays with its own volume and pan.
  if (!override) return engine->PlaySound(sound);
  // The given volume and pan hold for this one play only.
  const int oldVolume = sound->GetVolume();
  const int oldPan = sound->GetPan();
  sound->SetVolume(volume);
  sound->SetPan(pan);
  TChannelHandle channel = engine->PlaySound(sound);
  sound->SetVolume(oldVolume);
  // Restored right after the play call, so the stored sound keeps its settings.
  sound->SetPan(oldPan);
  return channel;
}

void TAbstractWidget::StopSound(std::string_view name) {
  if (!sounds_) return;
  Ref<ISound> sound = sounds_->Get(TVariant(name));
  Ref<IEngine> engine = GetEngine();
  // Either one missing makes this a no-op.
  if (sound && engine) engine->StopSound(sound);
}

// ---------------------------------------------------------------------------------------------
// TVisualWidget

// The anchors, z, visibility and mouse stop are properties by name through the virtual
// accessors (TAbstractWidget's rows); these rows only load and save the fields.
const TPropertyTable& TVisualWidget::Properties() const {
  using V = TVisualWidget;
  using P = TPropertyDef<V>;
  // These rows load and save the fields; as NotProperty rows, a lookup by name passes them by and
  // reaches the base rows, which call the virtual accessors. The default for "visible" is false,
  // so a widget is hidden unless its data says otherwise.
  static const TPropertyTable table(
      TAbstractWidget::Properties(),
      {
          P::Bool<&V::visible_>("visible", false).SaveAlways().NotProperty(),
          P::Int<&V::z_>("z", 0).SaveAlways().NotProperty(),
          P::Float<&V::anchorLeft_>("anchor_left", 0)
              .Adjust<&ClampAnchor>()
              .SaveAlways()
              .NotProperty(),
          P::Float<&V::anchorTop_>("anchor_top", 0)
              .Adjust<&ClampAnchor>()
              .SaveAlways()
              .NotProperty(),
          P::Bool<&V::mouseStop_>("mousestop", false).SaveAlways().NotProperty(),
      });
  return table;
}

void TVisualWidget::SetAnchorLeft(double left) {
  // After clamping, an unchanged value does not mark the widget moved. NaN becomes 0, as
  // ClampAnchor makes it.
  left = ClampAnchor(left);
  if (left == anchorLeft_) return;
  anchorLeft_ = left;
  moved_ = true;
}

void TVisualWidget::SetAnchorTop(double top) {
  top = ClampAnchor(top);
  if (top == anchorTop_) return;
  anchorTop_ = top;
  moved_ = true;
}

TPoint TVisualWidget::RoundedAnchors() const {
  return {RoundCoord(anchorLeft_), RoundCoord(anchorTop_)};
}

Ref<ISurface> TVisualWidget::GetImage() {
  Ref<IEngine> engine = GetEngine();
  if (!engine) return {};
  // Without an engine or a surface the result is empty.
  Ref<ISurface> image = engine->CreateSurface();
  if (!image) return {};
  const TRect bounds = GetBounds();
  image->SetSize(bounds.Width(), bounds.Height());
  image->SetHasAlpha(true);
  // The offset is the anchor minus the rounded left bound. Here GetLeft is the anchor, so an
  // anchor of 3.4 gives bounds.left 3 and offset round(0.4) = 0. A subclass whose GetLeft differs
  // from its anchor gets a nonzero offset, placing the anchor correctly inside the image.
  Draw(image.get(), RoundCoord(GetAnchorLeft() - bounds.left),
       RoundCoord(GetAnchorTop() - bounds.top));
  return image;
}

void TVisualWidget::UpdateDirty(bool forceOld, bool forceNew) {
  VisualUpdateDirty(forceOld, forceNew);
}

void TVisualWidget::VisualUpdateDirty(bool forceOld, bool forceNew, const TRect* screenRect) {
  // The flags are cleared even when there is no owner. moved_ and the changed flag survive that
  // early return, so the first owned pass still redraws.
  SetAdvanced(false);
  SetInvalidated(false);
  if (!Owner()) return;
  TRect current;
  if (screenRect) {
    current = *screenRect;
  } else {
    const TPoint origin = ScreenToLocal({0, 0});
    // ScreenToLocal of the screen origin is negated to shift the local bounds into screen space.
    // For example, if it gives (-100, -50), the bounds are moved by +100, +50.
    current = GetBounds().Offset(-origin.x, -origin.y);
  }
  const bool visible = GetVisible();
  bool invalidated = false;
  // The old rectangle is invalidated only when the widget was shown last pass and has moved, is
  // now hidden, or is forced. A hide also counts as invalidated.
  if (wasVisible_ && (moved_ || !visible || forceOld)) {
    InvalidateScreenRect(prevScreenRect_);
    if (!visible) invalidated = true;
  }
  if (visible && !GetDead() &&
      (moved_ || NeverDrawn() || GetChanged() || forceNew || !wasVisible_)) {
    InvalidateScreenRect(current);
    invalidated = true;
  }
  SetInvalidated(invalidated);
  SetNeverDrawn(false);
  moved_ = false;
  SetChanged(false);
  // The rectangle and visibility are remembered even while hidden, so the next pass compares
  // against this one.
  prevScreenRect_ = current;
  wasVisible_ = visible;
}

// ---------------------------------------------------------------------------------------------
// TSingleWidget

const TPropertyTable& TSingleWidget::Properties() const {
  using S = TSingleWidget;
  using P = TPropertyDef<S>;
  // Sizes may be negative but stay within plus or minus kMaxCoord. Loads and property writes go
  // through the virtual setters.
  static const TPropertyTable table(TVisualWidget::Properties(),
                                    {
                                        P::Int<&S::width_>("width", 0)
                                            .Clamp(-kMaxCoord, kMaxCoord)
                                            .SaveAlways()
                                            .Get<&S::GetWidth>()
                                            .Set<&S::SetWidth>(),
                                        P::Int<&S::height_>("height", 0)
                                            .Clamp(-kMaxCoord, kMaxCoord)
                                            .SaveAlways()
                                            .Get<&S::GetHeight>()
                                            .Set<&S::SetHeight>(),
                                    });
  return table;
}

void TSingleWidget::SetWidth(int width) {
  // For example, 5,000,000 becomes 1,048,576. An unchanged size does not mark the widget moved.
  width = ClampSize(width);
  if (width == width_) return;
  width_ = width;
  SetMoved();
}

void TSingleWidget::SetHeight(int height) {
  // The height follows the same clamping and move rule as the width.
  height = ClampSize(height);
  if (height == height_) return;
  height_ = height;
  SetMoved();
}

}  // namespace lumessa
