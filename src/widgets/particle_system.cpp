/*
 * Runs particles whose behaviour comes from loaded function data. TParticleRules loads a parameter
 * space and a main function, binds its "Create" and "Update" functions, builds or recycles one
 * cell matrix per particle and draws a particle from its output column. TFunctionParticleSystem
 * owns the live particles: each step it sets the clock, updates every particle, emits new ones
 * (freely or in fixed delta_step slices, carrying fractional counts), removes those flagged dead,
 * and recomputes the rectangle their pictures cover. Its children supply the pictures. Until the
 * rules are bound, DoAdvanceTime only runs the base step.
 */
#include "widgets/particle_system.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

#include "core/log.h"
#include "core/params.h"
#include "persistence/key_reader.h"

namespace lumessa {

namespace {

// An output cell as a whole pixel coordinate: NaN is 0, far values stay within kMaxCoord so the
// sums below cannot overflow.
int Coord(float v) {
  return RoundCoord(ClampAnchor(v));
}

// An output cell as a colour or alpha byte: rounded, clamped to 0..255, NaN 0.
int Byte(float v) {
  // Written as not greater than 0 so that NaN also gives 0.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return RoundCoord(v);
}

// The picture index of an output cell; -1 for NaN and values no list can reach.
int PictureIndex(float v) {
  // Negated so that NaN fails the test as well.
  if (!(v >= -0.5f && v <= float(kMaxLiveParticles) * 64)) return -1;
  return RoundCoord(v);
}

}  // namespace

float ToCellValue(double v) {
  // Clamped so that large doubles become the largest float, not infinity; NaN passes through
  // unchanged.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return float(v);
}

Ref<ISurface> ParticlePicture(IWidget& widget) {
  const TRect b = widget.GetBounds();
  // A picture larger than the limit on either side is not taken; its particles are then skipped in
  // PictureRect.
  if (b.Width() > kMaxParticlePictureSide || b.Height() > kMaxParticlePictureSide) {
    Log("particles: the picture of widget '%s' (%d x %d) is larger than %d pixels a side; not "
        "taken",
        widget.GetName().c_str(), b.Width(), b.Height(), kMaxParticlePictureSide);
    return {};
  }
  return widget.GetImage();
}

bool ParticleDeathFlag(const TCellMatrix& cells) {
  // Row 0 of the output column is the death flag; it counts only when column 0 has at least two
  // rows and the value is above 0.
  return cells.ColumnLength(0) >= 2 && cells.Get(0, 0) > 0;
}

// ---------------------------------------------------------------------------------------------
// TParticleRules

TParticleRules::TParticleRules() : space_(NewObject<TParamSpace>()) {}

void TParticleRules::Load(const Ref<IHierStorage>& storage) {
  // Unbinds before the space is replaced, so that nothing stays bound to the old one.
  Unbind();
  space_ = NewObject<TParamSpace>();
  LoadObjectFromChild(Ref<IInterface>(space_.get()), storage, "paramspace", 0);
  main_.reset();
  if (storage && storage->GetChildCount("function") > 0) {
    Ref<IHierStorage> node = storage->GetChild("function", 0);
    main_ = Query<IFunction>(CreateFromNode(node));
    // A function of an unknown kind leaves no main function; the system then emits nothing.
    if (!main_)
      Log("particles: \"function\" of the unknown kind \"%s\" is skipped",
          ReadString(node, "type").c_str());
  }
}

void TParticleRules::Save(const Ref<IHierStorage>& storage) {
  SaveObjectToChild(Ref<IInterface>(space_.get()), storage, "paramspace");
  if (main_) SaveObjectToChild(Ref<IInterface>(main_.get()), storage, "function");
}

void TParticleRules::Bind(IFunctionOwner* owner) {
  Unbind();
  if (main_) main_->SetOwner(owner);
  // The particles' cells may bind to the main function's by name: values all particles share
  // (a wind, a target point) live there once.
  space_->Bind(main_ ? main_->GetParamSpace() : Ref<IParamSpace>());
  if (main_) {
    // Prepared before its "Create" and "Update" functions are looked up.
    main_->Prepare();
    if (Ref<IFunctionCollection> parts = main_->GetFunctions()) {
      create_ = parts->FindByName("Create");
      update_ = parts->FindByName("Update");
    }
  }
  if (create_) {
    Ref<IParamSpace> cells = create_->GetParamSpace();
    // Raw pointers into the Create function's cells; Unbind clears them together with the
    // functions.
    createCells_ = &cells->GetCells();
    countCell_ = cells->GetCellByName("count");
    indexCell_ = cells->GetCellByName("index");
    totalIndexCell_ = cells->GetCellByName("total_index");
  }
  if (update_) updateCells_ = &update_->GetParamSpace()->GetCells();
  int64_t cells = 0;
  for (int c = 0; c < space_->GetColumnCount(); ++c) cells += space_->GetColumnLength(c);
  // Example: columns of 2 and 8 cells give 10 per particle; an empty space counts as 1, so Grant
  // never divides by 0.
  cellsPerParticle_ = int(std::clamp<int64_t>(cells, 1, kMaxParticleCells));
  bound_ = true;
}

void TParticleRules::Unbind() {
  // Spare matrices go first, since their cells may point into the space being unbound.
  spare_.clear();
  ownSlots_.clear();
  ownSlotsKnown_ = false;
  create_.reset();
  update_.reset();
  createCells_ = updateCells_ = nullptr;
  countCell_ = indexCell_ = totalIndexCell_ = nullptr;
  if (main_ && bound_) main_->Unbind();
  space_->Unbind();
  bound_ = false;
}

void TParticleRules::SetTime(int64_t time) const {
  // Argument 0 of the main function is the time, as a float.
  if (main_) main_->SetArg(0, float(time));
}

double TParticleRules::CreateCount() const {
  // Without a "count" cell Emit computes a count of 0 and makes nothing.
  return countCell_ ? countCell_->value : 0.0;
}

void TParticleRules::SetTotalIndex(int n) const {
  if (totalIndexCell_) totalIndexCell_->value = float(n);
}

void TParticleRules::SetIndex(int i) const {
  if (indexCell_) indexCell_->value = float(i);
}

void TParticleRules::NewParticle(TCellMatrix& cells) {
  if (!spare_.empty()) {
    // The same layout and bindings as a newly built matrix: only the particle's own cells
    // start again.
    cells = std::move(spare_.back());
    spare_.pop_back();
    const TCellMatrix& shared = space_->GetCells();
    for (const TOwnSlot& slot : ownSlots_) {
      TParamCell* mine = cells.At(slot.col, slot.row);
      const TParamCell* from = slot.fromSpace ? shared.At(slot.col, slot.row) : nullptr;
      // A static definition's slot starts from the shared value and object; any other own slot
      // starts at 0 with no object.
      mine->value = from ? from->value : 0.0f;
      if (from)
        mine->object = from->object;
      else
        mine->object.reset();
    }
  } else {
    space_->BuildPrivateCells(cells);
    if (!ownSlotsKnown_) {
      const TCellMatrix& shared = space_->GetCells();
      const Ref<IParamDefCollection> defs = space_->GetParamDefs();
      for (int c = 0; c < cells.ColumnCount(); ++c)
        for (int r = 0; r < cells.ColumnLength(c); ++r) {
          // A cell that is not the shared one is the particle's own; the slots are found once and
          // reused for every later particle.
          if (cells.At(c, r) == shared.At(c, r)) continue;
          const Ref<IParamDef> def = defs->FindAt(c, r);
          ownSlots_.push_back({c, r, def && def->IsStatic()});
        }
      ownSlotsKnown_ = true;
    }
  }
  if (!create_) return;
  create_->Calculate();
  const std::vector<TParamCell*>& results = createCells_->Column(0);
  const std::vector<TParamCell*>& inputs = cells.Column(1);
  const size_t n = std::min(results.size(), inputs.size());
  // Create's results (column 0) become the new particle's inputs (column 1), as many as both have.
  for (size_t i = 0; i < n; ++i) inputs[i]->value = results[i]->value;
}

void TParticleRules::UpdateParticle(const TCellMatrix& cells, float dt) const {
  const std::vector<TParamCell*>& inputs = cells.Column(1);
  // Input row 0 is advanced by dt on each update.
  if (!inputs.empty()) inputs[0]->value += dt;
  if (!update_) return;
  const std::vector<TParamCell*>& args = updateCells_->Column(1);
  const size_t nArgs = std::min(args.size(), inputs.size());
  // The particle's inputs are copied into Update's arguments, then its results into the particle's
  // outputs; one Update function serves every particle in turn.
  for (size_t i = 0; i < nArgs; ++i) args[i]->value = inputs[i]->value;
  update_->Prepare();
  update_->Calculate();
  const std::vector<TParamCell*>& results = updateCells_->Column(0);
  const std::vector<TParamCell*>& outputs = cells.Column(0);
  const size_t nResults = std::min(results.size(), outputs.size());
  for (size_t i = 0; i < nResults; ++i) outputs[i]->value = results[i]->value;
}

void TParticleRules::Recycle(TCellMatrix&& cells) {
  // Unbound, the cells may point into released ones: they go.
  if (bound_)
    spare_.push_back(std::move(cells));
  else
    cells.Clear();
}

int TParticleRules::Grant(double wanted, int live, int64_t liveCells, bool& logged,
                          const std::string& who) const {
  // NaN or less than one particle gives 0; 2.7 wanted gives 2.
  if (!(wanted >= 1)) return 0;
  const int64_t byCells = std::max<int64_t>(kMaxParticleCells - liveCells, 0) / cellsPerParticle_;
  // The room is the smaller of the free live slots and the particles that fit in the free cells:
  // with 3 cells each and 30 free, 10 fit.
  const int room = int(std::clamp<int64_t>(std::min<int64_t>(kMaxLiveParticles - live, byCells), 0,
                                           kMaxLiveParticles));
  if (wanted <= room) return int(wanted);
  // Logged once per flag, so a system kept at the limit logs a single line.
  if (!logged) {
    logged = true;
    Log("particles '%s': more than %d live particles (or %lld cells) asked for; the rest are "
        "not made",
        who.c_str(), kMaxLiveParticles, static_cast<long long>(kMaxParticleCells));
  }
  return room;
}

bool TParticleRules::PictureRect(const TCellMatrix& cells, const TPictureList& pictures,
                                 TRect& rect, const ISurface** picture) {
  const int index = PictureIndex(cells.Get(0, 3));
  if (index < 0 || index >= int(pictures.size()) || !pictures[size_t(index)]) return false;
  const ISurface* p = pictures[size_t(index)].get();
  const int w = p->GetWidth();
  const int h = p->GetHeight();
  // The picture is centred on the cell's x and y: a 10 x 6 picture at (50, 20) covers 45..55 by
  // 17..23.
  rect = RectOfSize(Coord(cells.Get(0, 1)) - w / 2, Coord(cells.Get(0, 2)) - h / 2, w, h);
  if (picture) *picture = p;
  return true;
}

void TParticleRules::Draw(ISurface& surface, const TCellMatrix& cells, const TPictureList& pictures,
                          int x, int y, int transparency) const {
  TRect rect;
  const ISurface* picture = nullptr;
  if (!PictureRect(cells, pictures, rect, &picture)) return;
  const TRect whole{0, 0, picture->GetWidth(), picture->GetHeight()};
  const TRect dest = rect.Offset(x, y);
  const int alpha = Byte(cells.Get(0, 7));
  if (drawMode == dmCopyRect) {
    // The cell's alpha scales the widget's level: 255 with a level of 255 gives 255 * 255 / 256 =
    // 254; an opacity of 0 draws nothing.
    const int opacity = alpha * transparency / 256;
    if (opacity > 0) surface.DrawSurface(picture, whole, blendingMode, opacity, dest);
    return;
  }
  // Other modes fill with the ARGB colour from rows 7, 4, 5 and 6 through the picture's shape.
  const uint32_t color = uint32_t(alpha) << 24 | uint32_t(Byte(cells.Get(0, 4))) << 16 |
                         uint32_t(Byte(cells.Get(0, 5))) << 8 | uint32_t(Byte(cells.Get(0, 6)));
  surface.DrawColor(color, picture, blendingMode, transparency, whole, dest);
}

// ---------------------------------------------------------------------------------------------
// TFunctionParticleSystem

void TFunctionParticleSystem::Initialize() {
  TVisualGroupWidget::Initialize();
}

const TPropertyTable& TFunctionParticleSystem::Properties() const {
  using F = TFunctionParticleSystem;
  using P = TPropertyDef<F>;
  // Shared by every system; draw mode and blending mode live in the rules, and "count" is the
  // number of live particles.
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Int<&F::width_>("width", 0).Clamp(0, kMaxCoord).ReadOnly(),
          P::Int<&F::height_>("height", 0).Clamp(0, kMaxCoord).ReadOnly(),
          P::Int<&F::initCreationCount_>("init_creation_count", 0),
          P::Bool<&F::staticImages_>("static_images", true).Set<&F::SetStaticImages>(),
          P::Int<&F::deltaStep_>("delta_step", 0),
          P::Enum<&F::rules_, &TParticleRules::drawMode>("drawmode", kDrawModeChoices, dmFillColor)
              .NotProperty(),
          P::Enum<&F::rules_, &TParticleRules::blendingMode>("blendingmode", kBlendingModeChoices,
                                                             bmNormal)
              .NotProperty(),
          P::Property("count", [](const F& w) { return TVariant(int64_t(w.particles_.size())); }),
          // A widget's picture, or a surface, goes to the main function's cell "surface" (the
          // Monte Carlo sampler's source).
          P::Property("widget", nullptr,
                      [](F& w, const TVariant& v) {
                        // A widget's picture goes on to "surface"; no widget sets an empty
                        // surface.
                        Ref<IWidget> widget = Query<IWidget>(v.ToInterface());
                        w.SetProperty(
                            "surface",
                            TVariant(Ref<IInterface>(widget ? widget->GetImage().get() : nullptr)));
                      }),
          P::Property("surface", nullptr,
                      [](F& w, const TVariant& v) {
                        // Without a main function the surface is ignored.
                        if (!w.rules_.Main()) return;
                        if (Ref<IParamSpace> cells = w.rules_.Main()->GetParamSpace())
                          cells->SetObjectByName("surface", Query<ISurface>(v.ToInterface()));
                      }),
      });
  return table;
}

void TFunctionParticleSystem::SetProperty(std::string_view name, const TVariant& value) {
  try {
    TVisualGroupWidget::SetProperty(name, value);
    // A number with a name unknown to the table and without "/" goes to the main function's cell
    // of that name.
    if (value.IsNumber() && rules_.Main() && name.find('/') == std::string_view::npos &&
        !Properties().Find(name))
      rules_.Main()->SetValueByName(name, ToCellValue(value.ToFloat()));
  } catch (const std::exception& e) {
    // A failing property is logged, not passed on to the caller.
    Log("particles '%s': property \"%.*s\" not set: %s", LogName().c_str(), int(name.size()),
        name.data(), e.what());
  }
}

void TFunctionParticleSystem::LoadProperties(const Ref<IHierStorage>& storage) {
  // Particles are freed while the rules are still bound, so they go to the spares that Unbind then
  // clears.
  FreeParticles();
  rules_.Unbind();
  TVisualGroupWidget::LoadProperties(storage);
  rules_.Load(storage);
  accumulator_ = 0;
  // A new description starts emission with no fractional carry and no partial fixed step.
  carry_ = 0;
}

void TFunctionParticleSystem::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  rules_.Save(storage);
}

void TFunctionParticleSystem::SetOwner(IWidgetOwner* owner) {
  FreeParticles();
  TVisualGroupWidget::SetOwner(owner);
  rules_.Bind(nullptr);
  // Pictures are taken once here only with static images; otherwise they are fetched at each use.
  if (staticImages_) FetchPictures();
  // The children serve only as picture sources and are never drawn themselves.
  for (const auto& entry : Children().Entries()) entry.widget->SetVisible(false);
}

void TFunctionParticleSystem::Detach() {
  // Holds a reference to the system while it tears down.
  Ref<IWidget> keep(this);
  FreeParticles();
  rules_.Unbind();
  pictures_.clear();
  TVisualGroupWidget::Detach();
}

void TFunctionParticleSystem::ClearReferences() {
  FreeParticles();
  rules_.Unbind();
  pictures_.clear();
  TVisualGroupWidget::ClearReferences();
}

void TFunctionParticleSystem::Restart() {
  TVisualGroupWidget::Restart();
  if (staticImages_ && Owner()) FetchPictures();
}

void TFunctionParticleSystem::SetStaticImages(bool on) {
  staticImages_ = on;
  // Turning static images off drops the pictures; ComputeBounds and Draw then fetch them each
  // time.
  if (on && Owner())
    FetchPictures();
  else if (!on)
    pictures_.clear();
}

void TFunctionParticleSystem::FetchPictures() {
  pictures_.clear();
  for (const auto& entry : Children().Entries())
    pictures_.push_back(ParticlePicture(*entry.widget));
}

void TFunctionParticleSystem::FreeParticles() {
  for (TCellMatrix& cells : particles_) rules_.Recycle(std::move(cells));
  particles_.clear();
  // All -1 marks that no particle has a picture rectangle.
  particleRect_ = {-1, -1, -1, -1};
}

void TFunctionParticleSystem::DoAdvanceTime(int dt) {
  TVisualGroupWidget::DoAdvanceTime(dt);
  if (!rules_.IsBound()) return;
  const size_t before = particles_.size();
  rules_.SetTime(GetCurrentTime());
  // The initial burst is made once, the first time the clock is not negative.
  if (initCreationCount_ > 0 && GetCurrentTime() >= 0) {
    EmitCount(double(initCreationCount_));
    initCreationCount_ = 0;
  }
  // Existing particles are updated before emission, so new ones get only the dt 0 update made when
  // they are created.
  for (const TCellMatrix& cells : particles_) rules_.UpdateParticle(cells, float(dt));

  if (deltaStep_ < 1) {
    Emit(dt);
  } else {
    accumulator_ += dt;
    if (accumulator_ >= deltaStep_) {
      // Emission runs in whole steps: the clock goes back to where the frame began and
      // forward one step per slice, so the data sees the time of each slice.
      int64_t time = GetCurrentTime() - dt;
      for (int steps = 0; accumulator_ >= deltaStep_; ++steps) {
        // After the step limit, the remaining whole steps are skipped without emitting and less
        // than one step is kept.
        if (steps == kMaxFixedStepsPerFrame) {
          const int64_t skipped = accumulator_ / deltaStep_ * deltaStep_;
          time += skipped;
          accumulator_ -= skipped;
          break;
        }
        time += deltaStep_;
        accumulator_ -= deltaStep_;
        AssignCurrentTime(time);
        if (time >= 0) {
          rules_.SetTime(time);
          // The first slice after the clock passes 0 emits only for the part past 0, e.g. 5 ms at
          // time 5.
          Emit(std::min(time, deltaStep_));
        }
      }
      AssignCurrentTime(time);
    }
  }

  RemoveDead();
  ComputeBounds();
  // Also redrawn when the last particles have just gone.
  if (!particles_.empty() || before > 0) SetChanged(true);
}

void TFunctionParticleSystem::Emit(int64_t t) {
  if (!rules_.CanEmit()) return;
  rules_.SetTime(GetCurrentTime());
  rules_.Create()->Prepare();
  // The count is per second: 30 over 50 ms is 1.5, so one is made and 0.5 carries; the next 50 ms
  // give 2.0 and make two.
  const double c = rules_.CreateCount() * double(t) / 1000 + carry_;
  // A non-finite count makes nothing and resets the carry.
  if (!std::isfinite(c)) {
    carry_ = 0;
    return;
  }
  const double whole = std::trunc(c);
  carry_ = c - whole;
  if (whole >= 1) EmitCount(whole);
}

void TFunctionParticleSystem::EmitCount(double n) {
  if (!rules_.CanEmit()) return;
  const int live = int(particles_.size());
  const int k =
      rules_.Grant(n, live, int64_t(live) * rules_.CellsPerParticle(), capLogged_, LogName());
  // The data sees how many are made in this batch and each one's place in it.
  rules_.SetTotalIndex(k);
  for (int i = 0; i < k; ++i) {
    rules_.SetIndex(i);
    particles_.emplace_back();
    rules_.NewParticle(particles_.back());
    // The dt 0 update fills the outputs before the particle is first drawn.
    rules_.UpdateParticle(particles_.back(), 0);
  }
}

void TFunctionParticleSystem::RemoveDead() {
  // In order, so the drawing order of the survivors stays.
  size_t kept = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    if (ParticleDeathFlag(particles_[i])) {
      rules_.Recycle(std::move(particles_[i]));
    } else {
      // Survivors move down in order and dead matrices go to the spares, so one pass suffices.
      if (kept != i) particles_[kept] = std::move(particles_[i]);
      ++kept;
    }
  }
  particles_.resize(kept);
}

void TFunctionParticleSystem::ComputeBounds() {
  if (!staticImages_) FetchPictures();
  TRect bounds{-1, -1, -1, -1};
  bool any = false;
  for (const TCellMatrix& cells : particles_) {
    TRect r;
    if (!TParticleRules::PictureRect(cells, pictures_, r)) continue;
    // Particles without a valid picture add nothing to the rectangle.
    bounds = any ? bounds.Union(r) : r;
    any = true;
  }
  if (!staticImages_) pictures_.clear();
  // Particles move without the widget moving: the area they left must be redrawn too.
  if (bounds != particleRect_) SetMoved();
  particleRect_ = bounds;
}

TRect TFunctionParticleSystem::GetBounds() const {
  const TPoint anchor = RoundedAnchors();
  // The particles' rectangle is relative to the widget, so its anchors are added.
  return particleRect_.Offset(anchor.x, anchor.y);
}

void TFunctionParticleSystem::Draw(ISurface* surface, int x, int y) {
  if (!surface || particles_.empty()) return;
  if (!staticImages_) FetchPictures();
  const int transparency = GetTransparentLevel();
  for (const TCellMatrix& cells : particles_)
    rules_.Draw(*surface, cells, pictures_, x, y, transparency);
  if (!staticImages_) pictures_.clear();
}

void TFunctionParticleSystem::HandleMessage(int code, const TVariant& data) {
  TVisualGroupWidget::HandleMessage(code, data);
  // Message 1 adds one particle from a parameter collection; message 2 removes all of them and
  // redraws.
  if (code == 1) {
    Ref<IParamCollection> params = Query<IParamCollection>(data.ToInterface());
    AddByMessage(params.get());
  } else if (code == 2) {
    FreeParticles();
    SetChanged(true);
    SetMoved();
  }
}

void TFunctionParticleSystem::AddByMessage(const IParamCollection* params) {
  if (!rules_.IsBound()) return;
  const int live = int(particles_.size());
  // A single particle must fit within the same limits as emission.
  if (rules_.Grant(1, live, int64_t(live) * rules_.CellsPerParticle(), capLogged_, LogName()) < 1)
    return;
  rules_.SetTotalIndex(1);
  rules_.SetIndex(0);
  particles_.emplace_back();
  TCellMatrix& cells = particles_.back();
  rules_.NewParticle(cells);
  if (params) {
    const Ref<IParamDefCollection> defs = rules_.Space()->GetParamDefs();
    for (int i = 0; i < params->Count(); ++i) {
      Ref<IParam> param = params->Get(TVariant(int64_t(i)));
      if (!param) continue;
      const TVariant value = param->GetValue();
      const Ref<IParamDef> def = defs->FindByName(param->GetName());
      // Values given by name overwrite the particle's cells after Create has filled them; names
      // without a definition and values that are not numbers are skipped.
      if (def && value.ConvertsToNumber())
        cells.Set(def->GetCol(), def->GetRow(), ToCellValue(value.ToFloat()));
    }
  }
  rules_.UpdateParticle(cells, 0);
  // Bounds are taken at once, so the new particle is drawn before the next time step.
  ComputeBounds();
  SetChanged(true);
}

}  // namespace lumessa
