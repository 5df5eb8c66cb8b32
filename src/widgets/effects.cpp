/*
 * Implements effect widgets. TAbstractEffectWdiget is a group that can own a
 * TAppearanceEffectCollection loaded from its "effects" node; StartEffect takes the group's
 * picture with GetImage and hands it to the collection, and while applying_ is set, drawing,
 * bounds, mouse handling and child coordinates follow the collection instead of the group. The
 * collection keeps its named effect children hidden and paused, wakes the one named in Start, and
 * follows that child's "state" each step; once it is no longer running, the widget's DoAdvanceTime
 * calls FinishEffect. TAppearanceEffectWdiget plays "show_effect" and "hide_effect" for SetVisible
 * and applies the real visibility when the effect ends or cannot start. Transition widgets hand
 * two surfaces to their children, and the sequence variant shows one child at a time according to
 * the elapsed fraction.
 */
#include "widgets/effects.h"

#include <algorithm>

#include "core/log.h"
#include "persistence/param_collection.h"

namespace lumessa {

namespace {

// Effect names are matched against the names of the collection's children.
constexpr std::string_view kShowEffect = "show_effect";
constexpr std::string_view kHideEffect = "hide_effect";

// Hidden and paused: how effects and transition children wait for their turn.
void HideAndPauseChildren(TGroupWidget& group) {
  for (const auto& entry : group.Children().Entries()) {
    // Every child is hidden and also paused, so none of them draws or keeps time until it is
    // chosen.
    entry.widget->SetVisible(false);
    entry.widget->SetPaused(true);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAbstractEffectWdiget

const TPropertyTable& TAbstractEffectWdiget::Properties() const {
  using E = TAbstractEffectWdiget;
  using P = TPropertyDef<E>;
  // "applyingeffect" and "effect_state" have getters only; "effect_state" reads esNone when there
  // is no collection.
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Bool<&E::enableEffects_>("enable_effects", true),
          P::Bool<&E::skipMouse_>("skip_process_mouse", true),
          P::Property("applyingeffect", [](const E& w) { return TVariant(w.applying_); }),
          P::Property("effect_state",
                      [](const E& w) {
                        return TVariant(w.effects_ ? w.effects_->GetState() : int(esNone));
                      }),
      });
  return table;
}

// The effects are a child element.
void TAbstractEffectWdiget::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  // Each load builds a fresh collection; without an "effects" node, SetEffects(null) drops any
  // collection already held.
  Ref<IAppearanceEffectCollection> effects;
  if (storage->GetChildCount("effects") > 0) {
    Ref<TAppearanceEffectCollection> collection = NewObject<TAppearanceEffectCollection>();
    collection->Load(storage->GetChild("effects", 0));
    effects = collection;
  }
  SetEffects(effects);
}

void TAbstractEffectWdiget::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  if (effects_) SaveObjectToChild(effects_, storage, "effects");
}

void TAbstractEffectWdiget::SetEffects(const Ref<IAppearanceEffectCollection>& effects) {
  if (effects_ == effects) return;
  // A playing effect is finished first, so its EffectFinished hook runs before the collection it
  // belongs to is replaced.
  if (applying_) FinishEffect();
  if (effects_) effects_->Detach();
  effects_ = effects;
  // The collection is attached only when the widget already has an owner; SetOwner attaches it
  // later otherwise.
  if (effects_ && Owner()) effects_->SetOwner(this);
}

void TAbstractEffectWdiget::StartEffect(std::string_view name) {
  const std::string effect(name);  // the caller's text may live in the remembered name
  if (applying_) FinishEffect();
  // An effect starts only when effects are enabled, a collection exists, the widget has an owner
  // and the name is found.
  if (enableEffects_ && effects_ && Owner() && effects_->HasEffect(effect)) {
    const TRect bounds = GetBounds();
    // The offset is how far the bounds lie from the anchor: bounds.left 8 with anchor left 10
    // gives offsetX_ -2. Draw, GetBounds and ScreenToChildLocal reuse it.
    offsetX_ = bounds.left - GetAnchorLeft();
    offsetY_ = bounds.top - GetAnchorTop();
    // applying_ is false here because any earlier effect was finished above, so the group's own
    // GetBounds and Draw are in force while the picture is taken.
    Ref<ISurface> picture = GetImage();
    effects_->Start(effect, picture, nullptr);
    // Only an effect the collection reports as running counts; one that ends at once leaves
    // applying_ false.
    applying_ = effects_->GetState() == esRunning;
  }
  if (applying_) {
    SetMoved();
    SetChanged(true);
    effectName_ = effect;
  }
  // The hook is called every time, with false when nothing started, so subclasses can apply the
  // outcome at once.
  EffectStarted(effect, applying_);
}

void TAbstractEffectWdiget::FinishEffect() {
  applying_ = false;
  SetMoved();
  SetChanged(true);
  // Marks the next dirty pass to clear the effect's last picture.
  justFinished_ = true;
  const std::string name = std::move(effectName_);
  // The name is moved out and cleared before the hook runs, so a StartEffect from inside the hook
  // can set a new one.
  effectName_.clear();
  EffectFinished(name);
}

// The base hooks do nothing.
void TAbstractEffectWdiget::EffectStarted(std::string_view name, bool applying) {
  (void)name;
  (void)applying;
}

void TAbstractEffectWdiget::EffectFinished(std::string_view name) {
  (void)name;
}

void TAbstractEffectWdiget::DoAdvanceTime(int dt) {
  if (!applying_) {
    TVisualGroupWidget::DoAdvanceTime(dt);
    return;
  }
  // The group's clock and its children stand still while the effect plays.
  SetAdvanced(true);
  // The local reference keeps the collection alive through its step, even if something in that
  // step replaces effects_.
  Ref<IAppearanceEffectCollection> effects = effects_;
  effects->AdvanceTime(dt);
  // applying_ is checked again because the step may already have led to FinishEffect, which must
  // not run twice.
  if (applying_ && effects->GetState() != esRunning) FinishEffect();
}

void TAbstractEffectWdiget::Draw(ISurface* surface, int x, int y) {
  if (!applying_) {
    TVisualGroupWidget::Draw(surface, x, y);
    return;
  }
  // The position is summed before rounding: x 100, offset -2 and collection anchor 0.4 give
  // RoundCoord(98.4).
  effects_->Draw(surface, RoundCoord(x + offsetX_ + effects_->GetAnchorLeft()),
                 RoundCoord(y + offsetY_ + effects_->GetAnchorTop()));
}

TRect TAbstractEffectWdiget::GetBounds() const {
  if (!applying_) return TVisualGroupWidget::GetBounds();
  // While applying, the bounds are the collection's own bounds moved by the group's anchor plus
  // the offset from StartEffect.
  return effects_->GetBounds().Offset(RoundCoord(GetAnchorLeft() + offsetX_),
                                      RoundCoord(GetAnchorTop() + offsetY_));
}

bool TAbstractEffectWdiget::GetMouseStop() const {
  // While an effect plays with "skip_process_mouse" set, the widget does not stop the mouse.
  if (applying_ && skipMouse_) return false;
  return TVisualGroupWidget::GetMouseStop();
}

TPoint TAbstractEffectWdiget::ScreenToChildLocal(TPoint point) const {
  TPoint p = TVisualGroupWidget::ScreenToChildLocal(point);
  if (applying_) {
    // Children are addressed in the coordinates of the effect's picture, which is drawn shifted by
    // the offset.
    p.x -= RoundCoord(offsetX_);
    p.y -= RoundCoord(offsetY_);
  }
  return p;
}

// The effect's area is redrawn while it plays and once more after it ended (its last picture
// has to go).
void TAbstractEffectWdiget::UpdateDirty(bool forceOld, bool forceNew) {
  TVisualGroupWidget::UpdateDirty(forceOld, forceNew);
  if (effects_ && (applying_ || justFinished_)) {
    // Right after finishing, both rectangles are forced, so the old effect picture is redrawn
    // away.
    effects_->UpdateDirty(forceOld || justFinished_, forceNew || justFinished_);
    if (effects_->GetInvalidated()) SetInvalidated(true);
  }
  // Cleared on every pass, so the extra redraw happens only once.
  justFinished_ = false;
}

void TAbstractEffectWdiget::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  // This pairs with SetEffects, which attaches only when an owner already exists.
  if (effects_) effects_->SetOwner(this);
}

void TAbstractEffectWdiget::Detach() {
  Ref<IWidget> keep(this);
  // The collection is released before the group detaches; the local reference above keeps this
  // widget alive meanwhile.
  if (effects_) effects_->Detach();
  TVisualGroupWidget::Detach();
}

void TAbstractEffectWdiget::ClearReferences() {
  TVisualGroupWidget::ClearReferences();
  if (effects_) {
    effects_->Detach();
    effects_->ClearReferences();
  }
  effects_.reset();
  // applying_ is reset directly, without FinishEffect, so no EffectFinished hook runs here.
  applying_ = false;
}

void TAbstractEffectWdiget::ResetAdvanced() {
  TVisualGroupWidget::ResetAdvanced();
  if (effects_) effects_->ResetAdvanced();
}

// ---------------------------------------------------------------------------------------------
// TAppearanceEffectWdiget

void TAppearanceEffectWdiget::LoadProperties(const Ref<IHierStorage>& storage) {
  TAbstractEffectWdiget::LoadProperties(storage);
  // The visibility the data loaded is the target from the start.
  targetVisible_ = GetVisible();
}

void TAppearanceEffectWdiget::SetVisible(bool visible) {
  // Without a collection, visibility changes at once with no effect.
  if (!GetEffects()) {
    TAbstractEffectWdiget::SetVisible(visible);
    targetVisible_ = visible;
    return;
  }
  // A show or hide still playing is completed at once.
  if (GetApplying() && GetVisible() != targetVisible_) FinishEffect();
  if (visible == GetVisible()) return;
  targetVisible_ = visible;
  // A show makes the widget visible before the picture is taken; a hide leaves it visible until
  // the effect ends.
  if (visible) TAbstractEffectWdiget::SetVisible(true);
  StartEffect(visible ? kShowEffect : kHideEffect);
}

void TAppearanceEffectWdiget::EffectStarted(std::string_view name, bool applying) {
  // When the show or hide could not start, the target visibility is applied at once.
  if ((name == kShowEffect || name == kHideEffect) && !applying)
    TAbstractEffectWdiget::SetVisible(targetVisible_);
}

void TAppearanceEffectWdiget::EffectFinished(std::string_view name) {
  if (name == kShowEffect || name == kHideEffect) TAbstractEffectWdiget::SetVisible(targetVisible_);
}

// ---------------------------------------------------------------------------------------------
// TAppearanceEffectCollection

void TAppearanceEffectCollection::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  // The collection itself stays visible; its effect children are hidden and woken one at a time by
  // Start.
  TVisualGroupWidget::SetVisible(true);
  HideAndPauseChildren(*this);
}

const TPropertyTable& TAppearanceEffectCollection::Properties() const {
  using E = TAppearanceEffectCollection;
  using P = TPropertyDef<E>;
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Property(
              "state", [](const E& w) { return TVariant(w.state_); },
              [](E& w, const TVariant& v) { w.SetState(VariantToInt(v, w.state_)); }),
      });
  return table;
}

void TAppearanceEffectCollection::ClearReferences() {
  // The current effect is dropped before the base clears the children.
  current_.reset();
  TVisualGroupWidget::ClearReferences();
}

bool TAppearanceEffectCollection::HasEffect(std::string_view name) const {
  return Children().IndexOf(name) >= 0;
}

void TAppearanceEffectCollection::Start(std::string_view name, const Ref<ISurface>& surface,
                                        const Ref<IParamCollection>& params) {
  // Entering esFinished hides and pauses any effect still current before the new one is looked up;
  // an unknown name leaves the state finished and current_ empty.
  SetState(esFinished);
  current_ = Query<IAppearanceEffect>(Children().GetByName(name));
  if (!current_) {
    Log("effects '%s': no effect \"%s\"", LogName().c_str(), std::string(name).c_str());
    return;
  }
  // Set to running before the effect starts; afterwards the effect's own state is taken, so one
  // that finishes at once reports that.
  SetState(esRunning);
  Ref<IAppearanceEffect> effect = current_;
  effect->SetVisible(true);
  effect->SetPaused(false);
  effect->Start(surface, params);
  SetState(effect->GetState());
}

void TAppearanceEffectCollection::SetState(int state) {
  if (state == state_) return;
  state_ = state;
  // Leaving for esFinished hides, pauses and releases the current effect; other states keep it.
  if (state_ == esFinished && current_) {
    Ref<IAppearanceEffect> effect = std::move(current_);
    effect->SetVisible(false);
    effect->SetPaused(true);
  }
}

// The state follows the current effect once per step; anything unreadable ends the effect.
void TAppearanceEffectCollection::DoAdvanceTime(int dt) {
  TVisualGroupWidget::DoAdvanceTime(dt);
  if (state_ != esRunning) return;
  TVariant state = current_ ? current_->GetProperty("state") : TVariant(TVariant::Null);
  // A missing effect, or a "state" that is empty or not a number, ends the effect.
  if (!current_ || state.IsEmpty() || !state.ConvertsToNumber())
    SetState(esFinished);
  else
    SetState(VariantToInt(state, esFinished));
}

// ---------------------------------------------------------------------------------------------
// TAppearanceEffect

const TPropertyTable& TAppearanceEffect::Properties() const {
  using E = TAppearanceEffect;
  using P = TPropertyDef<E>;
  // "durationtime" is always written; "state" is neither loaded nor saved and only reflects the
  // running effect.
  static const TPropertyTable table(TBehaviourWidget::Properties(),
                                    {
                                        P::Int<&E::duration_>("durationtime", 0).SaveAlways(),
                                        P::Int<&E::state_>("state", esNone).NotLoaded().NotSaved(),
                                    });
  return table;
}

namespace {

// Whether the table's own rows (not its bases') have the key.
bool IsOwnKey(const TPropertyTable& table, std::string_view name) {
  const auto& rows = table.Rows();
  // This is called with TAppearanceEffect's own table even from subclasses, so only that table's
  // rows are protected from the start parameters.
  return std::any_of(rows.begin(), rows.end(),
                     [name](const TPropertyRow& row) { return row.key == name; });
}

}  // namespace

TVariant TAppearanceEffect::GetProperty(std::string_view name) const {
  // The start parameters hide the decorator's names, not the effect's own.
  if (startParams_ && !IsOwnKey(TAppearanceEffect::Properties(), name) &&
      startParams_->Contains(name))
    return startParams_->GetValue(name);
  return TBehaviourWidget::GetProperty(name);
}

void TAppearanceEffect::SetProperty(std::string_view name, const TVariant& value) {
  if (startParams_ && !IsOwnKey(TAppearanceEffect::Properties(), name) &&
      startParams_->Contains(name))
    startParams_->SetValue(name, value);
  else
    TBehaviourWidget::SetProperty(name, value);
}

void TAppearanceEffect::Start(const Ref<ISurface>& surface, const Ref<IParamCollection>& params) {
  // The sound plays on every start.
  PlaySound("sound_effect", false, 100, 0);
  SetSurface(surface);
  // Null parameters keep any earlier start parameters; SetSurface runs before new ones are copied
  // in.
  if (params) startParams_ = CloneParams(params);
  Restart();
}

void TAppearanceEffect::Restart() {
  // The state becomes running before the base restart runs.
  state_ = esRunning;
  TBehaviourWidget::Restart();
}

void TAppearanceEffect::ClearReferences() {
  TBehaviourWidget::ClearReferences();
  startParams_.reset();
}

void TAppearanceEffect::DoAdvanceTime(int dt) {
  TBehaviourWidget::DoAdvanceTime(dt);
  // The effect ends once its time reaches "durationtime"; with the default 0, the first step ends
  // it.
  if (GetCurrentTime() >= duration_) state_ = esFinished;
}

// The base ignores the surface.
void TAppearanceEffect::SetSurface(const Ref<ISurface>& surface) {
  (void)surface;
}

// ---------------------------------------------------------------------------------------------
// TFunctionAppearanceEffect

// The path is loaded and saved, not a property by name.
const TPropertyTable& TFunctionAppearanceEffect::Properties() const {
  using E = TFunctionAppearanceEffect;
  using P = TPropertyDef<E>;
  static const TPropertyTable table(
      TAppearanceEffect::Properties(),
      {
          P::String<&E::surfaceParamName_>("surfaceparamname").NotProperty(),
      });
  return table;
}

void TFunctionAppearanceEffect::SetSurface(const Ref<ISurface>& surface) {
  // Set through SetProperty, so the name may resolve to a start parameter or to any property; an
  // empty name sets nothing.
  if (!surfaceParamName_.empty()) SetProperty(surfaceParamName_, TVariant(surface));
}

// ---------------------------------------------------------------------------------------------
// TTransitionEffectWdiget

const TPropertyTable& TTransitionEffectWdiget::Properties() const {
  using E = TTransitionEffectWdiget;
  using P = TPropertyDef<E>;
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Int<&E::duration_>("durationtime", 0).SaveAlways(),
          P::Property(
              "surface1", [](const E& w) { return TVariant(w.surface1_); },
              [](E& w, const TVariant& v) { w.surface1_ = v.ToInterface<ISurface>(); }),
          P::Property(
              "surface2", [](const E& w) { return TVariant(w.surface2_); },
              [](E& w, const TVariant& v) { w.surface2_ = v.ToInterface<ISurface>(); }),
      });
  return table;
}

void TTransitionEffectWdiget::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  // Children wait hidden and paused until selected.
  HideAndPauseChildren(*this);
}

void TTransitionEffectWdiget::SetSurfaces(const Ref<ISurface>& first, const Ref<ISurface>& second) {
  surface1_ = first;
  surface2_ = second;
}

void TTransitionEffectWdiget::ClearReferences() {
  TVisualGroupWidget::ClearReferences();
  surface1_.reset();
  surface2_.reset();
}

// ---------------------------------------------------------------------------------------------
// TSequienceTransitionEffectWdiget

void TSequienceTransitionEffectWdiget::DoAdvanceTime(int dt) {
  TTransitionEffectWdiget::DoAdvanceTime(dt);
  // The index is the elapsed fraction scaled by the child count: 4 children at time 500 of 1000
  // give index 2, and at time 1000 the index is 4, one past the last child.
  const int count = Children().Count();
  if (count > 0 && GetDuration() > 0)
    SelectIndex(RoundCoord(double(count) * double(GetCurrentTime()) / GetDuration()));
}

void TSequienceTransitionEffectWdiget::SelectIndex(int index) {
  // The shown child changes only when the index does.
  if (index == currentIndex_) return;
  // The child shown so far is hidden and paused before the next one is chosen.
  if (Ref<IWidget> shown = Children().GetByIndex(currentIndex_)) {
    shown->SetVisible(false);
    shown->SetPaused(true);
  }
  currentIndex_ = index;
  if (Ref<IWidget> next = Children().GetByIndex(currentIndex_)) {
    // Both surfaces are passed to the next child before it is shown and its clock starts.
    next->SetProperty("surface1", TVariant(GetSurface1()));
    next->SetProperty("surface2", TVariant(GetSurface2()));
    next->SetVisible(true);
    next->SetPaused(false);
  }
}

}  // namespace lumessa
