// The type tree of the multi particle system: particle types, their collection, and the widget.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/log.h"
#include "core/params.h"
#include "persistence/key_reader.h"
#include "widgets/particle_system.h"

namespace lumessa {

namespace {

// Counts the type loads now on the call stack; LoadProperties compares it with kMaxDepth to stop
// loading sub-types of nested storage.
int typeLoadDepth = 0;  // main thread only

// Raises the depth for one scope and lowers it in the destructor, so the count is restored even
// when a load throws; copying is deleted so one increment is never undone twice.
struct TTypeDepthGuard {
  TTypeDepthGuard() { ++typeLoadDepth; }
  ~TTypeDepthGuard() { --typeLoadDepth; }
  TTypeDepthGuard(const TTypeDepthGuard&) = delete;
  TTypeDepthGuard& operator=(const TTypeDepthGuard&) = delete;
};

// One shared empty list, so Pictures() can return a reference when the type has no host.
const TPictureList& NoPictures() {
  static const TPictureList none;
  return none;
}

// Dying: the flag is raised (any value but 0); it emits nothing more.
bool Dying(const TCellMatrix& cells) {
  // Column 0 with fewer than two cells counts as not dying, so such a particle may still emit.
  return cells.ColumnLength(0) >= 2 && cells.Get(0, 0) != 0;
}

// Dead: nothing to hold, or the flag raised and no child left.
bool Dead(const TTreeParticle& p) {
  // A flagged particle stays in the tree until its last child has been removed, so a subtree is
  // never cut off while children live.
  if (p.cells.ColumnCount() == 0 || p.cells.ColumnLength(0) < 2) return true;
  return ParticleDeathFlag(p.cells) && p.children.empty();
}

bool HasPicture(const TTreeParticle& p) {
  // An untyped particle, such as the root after FreeAll, is never measured or drawn.
  return p.type && p.cells.ColumnLength(0) > 3;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TParticleTypeCollection

void TParticleTypeCollection::Initialize() {
  TPersistItemCollection::Initialize();
  SetNodeName("particle_types");
  SetItemNodeName("particle_type");
}

void TParticleTypeCollection::Clear() {
  TPersistItemCollection::Clear();
  types_.clear();
}

Ref<IInterface> TParticleTypeCollection::CreateItem(const Ref<IHierStorage>& node) {
  const std::string type = ReadString(node, "type");
  // A node without a "type" key becomes a plain TParticleType; otherwise the named factory builds
  // the item under the node's "name".
  if (type.empty()) return Ref<IInterface>(NewObject<TParticleType>().get());
  return Ref<IInterface>(CreateNamedObject(type, ReadString(node, "name")));
}

void TParticleTypeCollection::AddItem(const Ref<IInterface>& item) {
  Ref<TParticleType> type = Query<TParticleType>(item);
  if (!type) {
    Log("particle types: an item that is not a particle type is skipped");
    return;
  }
  // Each accepted item goes into both items_ and types_, keeping the two in the same order.
  items_.Add(Ref<IInterface>(type.get()), true);
  types_.push_back(type);
}

// ---------------------------------------------------------------------------------------------
// TParticleType

void TParticleType::Initialize() {
  TPropertyObject::Initialize();
  SetNodeName("particle_type");
  subTypes_ = NewObject<TParticleTypeCollection>();
  widgets_ = NewObject<TWidgetCollection>();
}

TParticleType::~TParticleType() {
  // Nothing to detach when Initialize never ran; when bound, each local widget is also told to
  // forget the host as its owner.
  if (!widgets_) return;
  widgets_->SetCollectionOwner(nullptr);
  if (host_)
    for (const auto& entry : widgets_->Entries()) ForgetWidgetOwner(entry.widget.get(), host_);
}

const TPropertyTable& TParticleType::Properties() const {
  using T = TParticleType;
  using P = TPropertyDef<T>;
  // Built once and shared by every instance; static_images goes through SetStaticImages so a
  // change refreshes pictures at once.
  static const TPropertyTable table(
      TPropertyObject::Properties(),
      {
          P::Bool<&T::useLocalImages_>("use_local_images", false),
          P::Bool<&T::staticImages_>("static_images", true).Set<&T::SetStaticImages>(),
          P::Enum<&T::rules_, &TParticleRules::drawMode>("drawmode", kDrawModeChoices, dmFillColor),
          P::Enum<&T::rules_, &TParticleRules::blendingMode>("blendingmode", kBlendingModeChoices,
                                                             bmNormal),
          P::Int<&T::transparentLevel_>("transparentlevel", 255).Clamp(0, 255),
      });
  return table;
}

void TParticleType::Load(const Ref<IHierStorage>& storage) {
  TTypeDepthGuard depth;
  TPropertyObject::Load(storage);
}

void TParticleType::LoadKeys(const Ref<IHierStorage>& storage) {
  if (!storage) return;
  TTypeDepthGuard depth;
  LoadProperties(storage);
}

void TParticleType::LoadProperties(const Ref<IHierStorage>& storage) {
  // Unbinding first drops the rules binding, pictures and argument slots tied to the old content;
  // the type stays unbound until BindType runs again.
  UnbindType();
  TPropertyObject::LoadProperties(storage);
  subTypes_->Clear();
  widgets_->Clear();
  if (storage->GetChildCount("particle_types") > 0) {
    // The guards of this load and of each enclosing type load are counted, so a type nested past
    // kMaxDepth keeps its own keys but loses its sub-types.
    if (typeLoadDepth > kMaxDepth)
      Log("particle type '%s': nested too deeply, its sub-types are skipped", LogName().c_str());
    else
      subTypes_->Load(storage->GetChild("particle_types", 0));
  }
  if (storage->GetChildCount("widgets") > 0) widgets_->Load(storage->GetChild("widgets", 0));
  // The local widgets only serve as pictures.
  for (const auto& entry : widgets_->Entries()) entry.widget->SetVisible(false);
  rules_.Load(storage);
}

void TParticleType::SaveProperties(const Ref<IHierStorage>& storage) {
  TPropertyObject::SaveProperties(storage);
  // Empty collections write no child node, so a later load finds none and keeps the cleared
  // collections empty.
  if (subTypes_->Count() > 0) SaveObjectToChild(Ref<IInterface>(subTypes_.get()), storage, "");
  if (widgets_->Count() > 0) SaveObjectToChild(Ref<IInterface>(widgets_.get()), storage, "");
  rules_.Save(storage);
}

// Order: unbind, take owner and host, hand the local widgets to the host, bind the rules, map
// create arguments, fetch static local pictures, then bind sub-types with this type as owner.
void TParticleType::BindType(IParticleTypeOwner* owner) {
  UnbindType();
  owner_ = owner;
  host_ = owner ? owner->GetParticleHost() : nullptr;
  if (host_) {
    widgets_->SetCollectionOwner(host_);
    widgets_->SetOwnerAll(host_);
  }
  rules_.Bind(owner);
  // Each create argument gets the column and row of the parameter with its name in the rules'
  // space, or (-1, -1) when it has no name or no match; EmitChildren copies those parent cells
  // into the arguments.
  if (const Ref<IFunction>& create = rules_.Create()) {
    const Ref<IParamDefCollection> defs = rules_.Space()->GetParamDefs();
    for (int i = 0; i < create->GetArgCount(); ++i) {
      const std::string name = create->GetParamName(1, i);
      const Ref<IParamDef> def = name.empty() ? Ref<IParamDef>() : defs->FindByName(name);
      createArgSlots_.emplace_back(def ? def->GetCol() : -1, def ? def->GetRow() : -1);
    }
  }
  if (staticImages_ && useLocalImages_) FetchLocalPictures();
  for (const auto& sub : SubTypes()) sub->BindType(this);
}

// Sub-types are unbound first, so the tree is torn down leaves first.
void TParticleType::UnbindType() {
  for (const auto& sub : SubTypes()) sub->UnbindType();
  rules_.Unbind();
  pictures_.clear();
  createArgSlots_.clear();
  if (host_) {
    widgets_->DetachAll();
    widgets_->SetCollectionOwner(nullptr);
  }
  owner_ = nullptr;
  host_ = nullptr;
}

Ref<IParticleType> TParticleType::GetSubType(const TVariant& key) const {
  const auto& types = SubTypes();
  // A numeric key is an index, anything outside 0..size-1 giving null; any other key is matched by
  // name ignoring case, the first match winning.
  if (key.IsNumber()) {
    const int64_t i = key.ToInt(-1);
    return i >= 0 && i < int64_t(types.size()) ? Ref<IParticleType>(types[size_t(i)].get())
                                               : Ref<IParticleType>();
  }
  const std::string name = key.ToString();
  for (const auto& t : types)
    if (EqualsIgnoreCase(t->GetName(), name)) return Ref<IParticleType>(t.get());
  return {};
}

void TParticleType::SetStaticImages(bool on) {
  staticImages_ = on;
  if (!host_) return;
  if (on && useLocalImages_)
    FetchLocalPictures();
  else if (!on)
    pictures_.clear();
  // The root type's flag also rules the host's pictures (its own local widgets).
  if (owner_ == host_) {
    if (on)
      host_->FetchHostPictures();
    else
      host_->ReleaseHostPictures();
  }
}

Ref<IParamSpace> TParticleType::GetParamSpace() const {
  return rules_.Main() ? rules_.Main()->GetParamSpace() : Ref<IParamSpace>();
}

const TPictureList& TParticleType::Pictures() const {
  // Types without useLocalImages_ share the host's list; an unbound one gets the shared empty
  // list.
  if (useLocalImages_) return pictures_;
  return host_ ? host_->HostPictures() : NoPictures();
}

void TParticleType::FetchLocalPictures() {
  pictures_.clear();
  for (const auto& entry : widgets_->Entries()) pictures_.push_back(ParticlePicture(*entry.widget));
}

void TParticleType::StepTypes(int64_t time, int dt) {
  // The rules get the absolute time, while the hidden local widgets still advance by dt.
  rules_.SetTime(time);
  if (host_ && widgets_->Count() > 0) {
    widgets_->AdvanceAll(dt);
    // No dirty pass reaches the hidden local widgets to clear their advanced flags.
    widgets_->ResetAdvancedAll();
  }
  for (const auto& sub : SubTypes()) sub->StepTypes(time, dt);
}

void TParticleType::UpdatePictures(bool staticTypes, bool fetch) {
  // Only bound types using local pictures whose static flag equals staticTypes are touched:
  // Restart passes (true, true), DynamicPictures passes false around each measure or draw.
  if (host_ && useLocalImages_ && staticImages_ == staticTypes) {
    if (fetch)
      FetchLocalPictures();
    else
      pictures_.clear();
  }
  for (const auto& sub : SubTypes()) sub->UpdatePictures(staticTypes, fetch);
}

// ---------------------------------------------------------------------------------------------
// TMultiParticleSystem

void TMultiParticleSystem::Initialize() {
  TSingleWidget::Initialize();
  rootType_ = NewObject<TParticleType>();
}

TMultiParticleSystem::~TMultiParticleSystem() {
  // Particles go before unbinding because FreeParticle hands each particle's cells back to its
  // type's rules.
  FreeAll();
  if (rootType_) rootType_->UnbindType();
}

const TPropertyTable& TMultiParticleSystem::Properties() const {
  using M = TMultiParticleSystem;
  using P = TPropertyDef<M>;
  // count is read only and surface write only; surface is dropped when the root type has no
  // parameter space.
  static const TPropertyTable table(
      TSingleWidget::Properties(),
      {
          P::Int<&M::deltaStep_>("delta_step", 0),
          P::Property("count", [](const M& w) { return TVariant(int64_t(w.ParticleCount())); }),
          // The root type's key, loaded and saved with the type.
          P::Property(
              "static_images", [](const M& w) { return TVariant(w.rootType_->GetStaticImages()); },
              [](M& w, const TVariant& v) {
                w.rootType_->SetStaticImages(VariantToBool(v, w.rootType_->GetStaticImages()));
              }),
          P::Property("surface", nullptr,
                      [](M& w, const TVariant& v) {
                        if (Ref<IParamSpace> cells = w.rootType_->GetParamSpace())
                          cells->SetObjectByName("surface", Query<ISurface>(v.ToInterface()));
                      }),
      });
  return table;
}

void TMultiParticleSystem::SetProperty(std::string_view name, const TVariant& value) {
  try {
    TSingleWidget::SetProperty(name, value);
    // A numeric value whose name has no '/' and is no table property also goes to the root type's
    // main function; an exception from either step is logged and not rethrown.
    const Ref<IFunction> main = rootType_->GetMainFunction();
    if (value.IsNumber() && main && name.find('/') == std::string_view::npos &&
        !Properties().Find(name))
      main->SetValueByName(name, ToCellValue(value.ToFloat()));
  } catch (const std::exception& e) {
    Log("particles '%s': property \"%.*s\" not set: %s", LogName().c_str(), int(name.size()),
        name.data(), e.what());
  }
}

void TMultiParticleSystem::LoadProperties(const Ref<IHierStorage>& storage) {
  // The old root type is unbound before a fresh one is loaded from the same node, and the
  // accumulator is cleared so no earlier time yields slices.
  FreeAll();
  rootType_->UnbindType();
  TSingleWidget::LoadProperties(storage);
  rootType_ = NewObject<TParticleType>();
  rootType_->LoadKeys(storage);
  accumulator_ = 0;
}

void TMultiParticleSystem::SaveProperties(const Ref<IHierStorage>& storage) {
  TSingleWidget::SaveProperties(storage);
  rootType_->SaveKeys(storage);
}

void TMultiParticleSystem::SetOwner(IWidgetOwner* owner) {
  // Particles are freed while the old binding can still recycle their cells; the root particle is
  // made last, from the newly bound rules.
  FreeAll();
  rootType_->UnbindType();
  TSingleWidget::SetOwner(owner);
  rootType_->BindType(this);
  if (rootType_->GetStaticImages()) FetchHostPictures();
  MakeRoot();
}

void TMultiParticleSystem::Detach() {
  Ref<IWidget> keep(this);
  FreeAll();
  rootType_->UnbindType();
  hostPictures_.clear();
  TSingleWidget::Detach();
}

void TMultiParticleSystem::ClearReferences() {
  FreeAll();
  rootType_->UnbindType();
  hostPictures_.clear();
  TSingleWidget::ClearReferences();
}

void TMultiParticleSystem::Restart() {
  TSingleWidget::Restart();
  if (!root_.type) return;
  if (rootType_->GetStaticImages()) FetchHostPictures();
  rootType_->UpdatePictures(true, true);
}

void TMultiParticleSystem::FetchHostPictures() {
  hostPictures_.clear();
  for (const auto& entry : rootType_->LocalWidgets()->Entries())
    hostPictures_.push_back(ParticlePicture(*entry.widget));
}

void TMultiParticleSystem::DynamicPictures(bool fetch) {
  if (!rootType_->GetStaticImages()) {
    if (fetch)
      FetchHostPictures();
    else
      hostPictures_.clear();
  }
  rootType_->UpdatePictures(false, fetch);
}

void TMultiParticleSystem::MakeRoot() {
  root_.type = rootType_.get();
  TParticleRules& rules = rootType_->Rules();
  rules.SetTotalIndex(1);
  rules.SetIndex(0);
  rules.NewParticle(root_.cells);
}

void TMultiParticleSystem::FreeParticle(TTreeParticle& particle) {
  // Children are freed depth first and live_ drops for each particle freed, the one passed in
  // included; FreeAll resets both counters afterwards.
  for (TTreeParticle& child : particle.children) FreeParticle(child);
  particle.children.clear();
  --live_;
  if (particle.type) {
    liveCells_ -= particle.type->Rules().CellsPerParticle();
    particle.type->Rules().Recycle(std::move(particle.cells));
  } else {
    particle.cells.Clear();
  }
}

void TMultiParticleSystem::FreeAll() {
  FreeParticle(root_);
  root_.type = nullptr;
  live_ = 0;
  liveCells_ = 0;
  particleRect_ = {-1, -1, -1, -1};
}

void TMultiParticleSystem::DoAdvanceTime(int dt) {
  TSingleWidget::DoAdvanceTime(dt);
  if (!root_.type) return;
  // Counting before the step lets a frame in which the last particles died still be marked
  // changed.
  const int before = live_;
  if (deltaStep_ < 1) {
    StepTree(dt);
  } else {
    accumulator_ += dt;
    if (accumulator_ >= deltaStep_) {
      // Fixed slices as in the flat system; here each slice moves the whole tree.
      int64_t time = GetCurrentTime() - dt;
      // With deltaStep_ 20, 5 ms carried and dt 50, the accumulator reaches 55: two slices run,
      // the clock set to each slice's time before stepping, and 15 ms carry over.
      for (int steps = 0; accumulator_ >= deltaStep_; ++steps) {
        if (steps == kMaxFixedStepsPerFrame) {
          // At the cap the remaining whole slices are skipped in one jump: deltaStep_ 10 with 1005
          // ms pending skips 1000 and keeps 5.
          const int64_t skipped = accumulator_ / deltaStep_ * deltaStep_;
          time += skipped;
          accumulator_ -= skipped;
          break;
        }
        time += deltaStep_;
        accumulator_ -= deltaStep_;
        AssignCurrentTime(time);
        // Slices at negative times move the clock but step nothing; a first slice ending at time 5
        // with deltaStep_ 20 steps only 5 ms.
        if (time >= 0) StepTree(int(std::min(time, deltaStep_)));
      }
      AssignCurrentTime(time);
    }
  }
  ComputeBounds();
  if (live_ > 0 || before > 0 || !particleRect_.IsEmpty()) SetChanged(true);
}

void TMultiParticleSystem::StepTree(int dt) {
  rootType_->StepTypes(GetCurrentTime(), dt);
  UpdateParticle(root_, float(dt));
}

void TMultiParticleSystem::UpdateParticle(TTreeParticle& particle, float dt) {
  // Own cells update first, then the children; only then do the sub-types emit, unless dying, and
  // dead children go last, so children emitted now are not aged by this dt.
  TParticleType& type = *particle.type;
  if (particle.cells.ColumnCount() >= 2) type.Rules().UpdateParticle(particle.cells, dt);
  for (TTreeParticle& child : particle.children) UpdateParticle(child, dt);
  if (!Dying(particle.cells))
    for (const auto& sub : type.SubTypes()) EmitChildren(*sub, particle, dt);
  RemoveDeadChildren(particle);
}

void TMultiParticleSystem::EmitChildren(TParticleType& type, TTreeParticle& parent, float dt) {
  TParticleRules& rules = type.Rules();
  if (!rules.CanEmit()) return;
  IFunction& create = *rules.Create();
  const auto& slots = type.CreateArgSlots();
  // Children start from the parent's cells through the argument slots BindType found.
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].first >= 0)
      create.SetArg(int(i), parent.cells.Get(slots[i].first, slots[i].second));
  create.Prepare();
  // No carry in the tree: each slice rounds its own share.
  const double c = rules.CreateCount() * double(dt) / 1000;
  // The negated test also rejects NaN.
  if (!(c >= 0.5)) return;
  // Counts above kMaxLiveParticles are passed as one more than that limit; Grant returns how many
  // may be made given live_ and liveCells_, possibly fewer than wanted.
  const double wanted = c > kMaxLiveParticles ? kMaxLiveParticles + 1.0 : std::nearbyint(c);
  const int k = rules.Grant(wanted, live_, liveCells_, capLogged_, LogName());
  rules.SetTotalIndex(k);
  for (int i = 0; i < k; ++i) {
    rules.SetIndex(i);
    AddChild(type, parent);
  }
}

bool TMultiParticleSystem::AddChild(TParticleType& type, TTreeParticle& parent) {
  // emplace_back may reallocate parent.children, so no reference to an earlier child may be held
  // across this call.
  TTreeParticle& child = parent.children.emplace_back();
  child.type = &type;
  type.Rules().NewParticle(child.cells);
  // A new particle gets one update with dt 0, and the counters grow by what FreeParticle takes
  // away.
  if (child.cells.ColumnCount() >= 2) type.Rules().UpdateParticle(child.cells, 0);
  ++live_;
  liveCells_ += type.Rules().CellsPerParticle();
  return true;
}

void TMultiParticleSystem::RemoveDeadChildren(TTreeParticle& parent) {
  auto& children = parent.children;
  // Survivors are compacted in order: [A dead, B, C dead, D] frees A and C, moves B to 0 and D to
  // 1, and resizes to 2.
  size_t kept = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    if (Dead(children[i])) {
      FreeParticle(children[i]);
    } else {
      if (kept != i) children[kept] = std::move(children[i]);
      ++kept;
    }
  }
  children.resize(kept);
}

bool TMultiParticleSystem::ParticleRect(const TTreeParticle& particle, TRect& rect,
                                        bool& any) const {
  TRect r;
  if (HasPicture(particle) &&
      TParticleRules::PictureRect(particle.cells, particle.type->Pictures(), r)) {
    // The first drawn particle replaces rect outright, so its initial value never enters the
    // union.
    rect = any ? rect.Union(r) : r;
    any = true;
  }
  for (const TTreeParticle& child : particle.children) ParticleRect(child, rect, any);
  return any;
}

void TMultiParticleSystem::ComputeBounds() {
  // Dynamic pictures exist only between these calls because rectangles depend on the pictures;
  // SetMoved runs only when bounds change.
  DynamicPictures(true);
  TRect bounds{-1, -1, -1, -1};
  bool any = false;
  if (root_.type) ParticleRect(root_, bounds, any);
  DynamicPictures(false);
  if (bounds != particleRect_) SetMoved();
  particleRect_ = bounds;
}

TRect TMultiParticleSystem::GetBounds() const {
  const TPoint anchor = RoundedAnchors();
  return particleRect_.Offset(anchor.x, anchor.y);
}

void TMultiParticleSystem::DrawParticle(ISurface& surface, const TTreeParticle& particle, int x,
                                        int y) const {
  if (HasPicture(particle))
    particle.type->Rules().Draw(surface, particle.cells, particle.type->Pictures(), x, y,
                                particle.type->GetTransparency());
  for (const TTreeParticle& child : particle.children) DrawParticle(surface, child, x, y);
}

void TMultiParticleSystem::Draw(ISurface* surface, int x, int y) {
  if (!surface || !root_.type) return;
  DynamicPictures(true);
  DrawParticle(*surface, root_, x, y);
  DynamicPictures(false);
}

void TMultiParticleSystem::HandleMessage(int code, const TVariant& data) {
  // Code 1 adds one particle under the root and code 2 rebuilds the root particle; both need a
  // root particle to exist.
  TSingleWidget::HandleMessage(code, data);
  if (!root_.type) return;
  if (code == 1) {
    Ref<IParamCollection> params = Query<IParamCollection>(data.ToInterface());
    const auto& types = rootType_->SubTypes();
    if (types.empty()) return;
    // The first sub-type is the default; a "particle_type" naming no sub-type leaves it in place.
    TParticleType* type = types.front().get();
    if (params) {
      const std::string wanted = params->GetValue("particle_type").ToString();
      if (!wanted.empty())
        if (Ref<TParticleType> named = Query<TParticleType>(rootType_->GetSubType(wanted)))
          type = named.get();
    }
    TParticleRules& rules = type->Rules();
    // A refusal from Grant returns before any parameter is written.
    if (rules.Grant(1, live_, liveCells_, capLogged_, LogName()) < 1) return;
    rules.SetTotalIndex(1);
    rules.SetIndex(0);
    if (params && rules.Create())
      for (int i = 0; i < params->Count(); ++i) {
        Ref<IParam> param = params->Get(TVariant(int64_t(i)));
        // Each parameter converting to a number is written by name into the create function before
        // the child is made.
        if (!param || !param->GetValue().ConvertsToNumber()) continue;
        rules.Create()->SetValueByName(param->GetName(), ToCellValue(param->GetValue().ToFloat()));
      }
    AddChild(*type, root_);
    ComputeBounds();
    SetChanged(true);
  } else if (code == 2) {
    FreeAll();
    MakeRoot();
    SetChanged(true);
    SetMoved();
  }
}

// ---------------------------------------------------------------------------------------------
// IWidgetOwner for the types' local widgets

Ref<IEngine> TMultiParticleSystem::GetEngine() const {
  return TSingleWidget::GetEngine();
}

Ref<IWindow> TMultiParticleSystem::GetWindow() const {
  // Window, handler and widget creation go to the system's own owner, answering null without one.
  return Owner() ? Owner()->GetWindow() : Ref<IWindow>();
}

Ref<IEventHandler> TMultiParticleSystem::GetEventHandler() const {
  return Owner() ? Owner()->GetEventHandler() : Ref<IEventHandler>();
}

TPoint TMultiParticleSystem::ScreenToChildLocal(TPoint point) const {
  const TPoint p = ScreenToLocal(point);
  const TPoint anchor = RoundedAnchors();
  // Subtracting the rounded anchors undoes the offset GetBounds adds.
  return {p.x - anchor.x, p.y - anchor.y};
}

Ref<IWidget> TMultiParticleSystem::CreateWidget(std::string_view factoryName,
                                                const Ref<IParamCollection>& params) {
  return Owner() ? Owner()->CreateWidget(factoryName, params) : Ref<IWidget>();
}

std::string TMultiParticleSystem::GetPath() const {
  std::string path = Owner() ? Owner()->GetPath() : std::string();
  return path.empty() ? GetName() : path + "/" + GetName();
}

void TMultiParticleSystem::InvalidateRect(const TRect& rect) {
  if (Owner()) Owner()->InvalidateRect(rect);
}

}  // namespace lumessa
