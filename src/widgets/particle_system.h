// Particle systems: widgets that create, move and remove many small pictures, each particle
// driven by the function library on its own private copy of a cell matrix.
//
//   TParticleRules            what both kinds share: the particle param space, the main function
//                             with its sub-functions "Create" and "Update", emission counters,
//                             the cells of one particle read and written by index, drawing
//   TFunctionParticleSystem   "function_particle_system": a flat list of particles of one kind;
//                             its children only serve as the pictures and are hidden
//   IParticleType(+Owner)     one node of a type tree, and what its sub-types bind to
//   TParticleType             element "particle_type"
//   TMultiParticleSystem      "multi_particle_system": a tree of particle types in which every
//                             particle emits particles of its type's sub-types
//
// The cells of a particle. Column 1 holds its inputs, (1, 0) being its age in milliseconds;
// column 0 its outputs:
//   (0, 0) death flag (> 0 removes it; only read when column 0 has at least 2 cells)
//   (0, 1), (0, 2) the picture's centre relative to the system widget
//   (0, 3) picture index (rounded)
//   (0, 4), (0, 5), (0, 6) red, green, blue of the fill-colour mode
//   (0, 7) alpha (rounded, clamped to 0..255)
//
// "count" of "Create" is a rate in particles per second. The flat system carries the fraction
// from one time slice to the next; the type tree rounds each slice on its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/surface.h"
#include "math/function.h"
#include "math/param_space.h"
#include "widgets/widget_group.h"

namespace lumessa {

// At most this many live particles per system, holding at most kMaxParticleCells cells among
// them (a particle may declare thousands). Data asking for more (a "count" of millions a second,
// a huge "init_creation_count") is cut at the limit and the log says so once per system.
inline constexpr int kMaxLiveParticles = 16384;
inline constexpr int64_t kMaxParticleCells = int64_t(1) << 21;
// A system that falls behind by more fixed steps ("delta_step") in one frame skips the rest
// instead of catching up, so a tiny step with a long frame cannot stall the game.
inline constexpr int kMaxFixedStepsPerFrame = 1000;

// The pictures particles choose by index.
using TPictureList = std::vector<Ref<ISurface>>;
// A picture wider or taller than this is not taken (its index draws nothing): particles are
// small, and a picture is rendered for every child whether used or not.
inline constexpr int kMaxParticlePictureSide = 1024;
// The widget's picture for the list; none for one beyond kMaxParticlePictureSide (logged).
Ref<ISurface> ParticlePicture(IWidget& widget);

// The parts of one particle kind: its param space (the layout of each particle's cells), the
// main function with "Create" and "Update", the drawing modes, and the cells of dead particles
// kept for the next ones born, so that a running system allocates nothing.
class TParticleRules {
 public:
  TParticleRules();
  TParticleRules(const TParticleRules&) = delete;
  TParticleRules& operator=(const TParticleRules&) = delete;

  // Child elements "paramspace" and "function".
  void Load(const Ref<IHierStorage>& storage);
  void Save(const Ref<IHierStorage>& storage);

  // Binds the main function to owner (may be none), the particle space to the main function's
  // cells, prepares the main function and finds "Create" and "Update". Unbinds first.
  void Bind(IFunctionOwner* owner);
  // Releases the kept cells and the bindings. Every particle's cells must be gone first: they
  // may point into the main function's.
  void Unbind();
  bool IsBound() const { return bound_; }

  const Ref<TParamSpace>& Space() const { return space_; }
  const Ref<IFunction>& Main() const { return main_; }
  const Ref<IFunction>& Create() const { return create_; }
  // Emission needs both the main function and "Create".
  bool CanEmit() const { return main_ && create_; }

  // Main function argument 0.
  void SetTime(int64_t time) const;
  // After "Create" was prepared: its "count", 0 without that cell.
  double CreateCount() const;
  void SetTotalIndex(int n) const;
  void SetIndex(int i) const;

  // A new particle: private cells (reused when a particle died before), then "Create"
  // calculated and its results copied into column 1.
  void NewParticle(TCellMatrix& cells);
  // Ages the particle by dt and runs "Update" from column 1 into column 0.
  void UpdateParticle(const TCellMatrix& cells, float dt) const;
  // Keeps the cells of a dead particle for the next one.
  void Recycle(TCellMatrix&& cells);
  // How many of `wanted` new particles of this kind fit beside `live` ones holding `liveCells`
  // cells, under kMaxLiveParticles and kMaxParticleCells; says so in the log the first time a
  // system (`logged`) hits a limit.
  int Grant(double wanted, int live, int64_t liveCells, bool& logged, const std::string& who) const;
  // The cells one particle holds (at least 1).
  int CellsPerParticle() const { return cellsPerParticle_; }

  // The picture rectangle of a particle relative to the system; false when its index lies
  // outside the list (such a particle is neither drawn nor counted in the bounds).
  static bool PictureRect(const TCellMatrix& cells, const TPictureList& pictures, TRect& rect,
                          const ISurface** picture = nullptr);
  // Draws the particle with the system's anchor at (x, y) of the surface; transparency is the
  // system's (flat) or the type's (tree) level.
  void Draw(ISurface& surface, const TCellMatrix& cells, const TPictureList& pictures, int x, int y,
            int transparency) const;

  int drawMode = dmFillColor;
  int blendingMode = bmNormal;

 private:
  Ref<TParamSpace> space_;
  Ref<IFunction> main_;
  Ref<IFunction> create_;
  Ref<IFunction> update_;
  // Cells of "Create" and "Update", read by index; valid while bound.
  const TCellMatrix* createCells_ = nullptr;
  const TCellMatrix* updateCells_ = nullptr;
  TParamCell* countCell_ = nullptr;
  TParamCell* indexCell_ = nullptr;
  TParamCell* totalIndexCell_ = nullptr;
  // Positions where a particle's cells are its own (static or stand-in), not the shared ones;
  // a reused matrix gets the space's values there again.
  struct TOwnSlot {
    int col, row;
    bool fromSpace;  // a static cell: the space's value; else a stand-in: 0
  };
  std::vector<TOwnSlot> ownSlots_;
  bool ownSlotsKnown_ = false;
  std::vector<TCellMatrix> spare_;
  int cellsPerParticle_ = 1;
  bool bound_ = false;
};

// A property value or message parameter as a cell value: single precision, values beyond its
// range held at the largest finite one (NaN stays NaN; the cell readers treat it as nothing).
float ToCellValue(double v);
// Whether the particle's death flag is raised.
bool ParticleDeathFlag(const TCellMatrix& cells);

// ---------------------------------------------------------------------------------------------

// A group whose children are the pictures (hidden; picture k is the k-th child) and whose
// particles are what it draws.
class TFunctionParticleSystem : public TVisualGroupWidget {
 public:
  void Initialize() override;
  const TPropertyTable& Properties() const override;

  // Known names as every widget; any other numeric value goes into the main function's cell
  // of that name. Errors are logged and swallowed.
  void SetProperty(std::string_view name, const TVariant& value) override;

  // Binds the functions, fetches static pictures and hides the children.
  void SetOwner(IWidgetOwner* owner) override;
  // Frees every particle and unbinds the functions.
  void Detach() override;
  void ClearReferences() override;
  // Restarts the clock and the children, then fetches static pictures again.
  void Restart() override;
  // 1 with a parameter collection: one particle, the parameters written into its cells by
  // definition name. 2: every particle removed.
  void HandleMessage(int code, const TVariant& data) override;
  // The union of the particles' picture rectangles of the last step, moved by the anchor.
  TRect GetBounds() const override;
  void Draw(ISurface* surface, int x, int y) override;

  int ParticleCount() const { return int(particles_.size()); }
  // The cells of live particle i, for tests and tools.
  const TCellMatrix& ParticleCells(int i) const { return particles_[size_t(i)]; }
  const TPictureList& Pictures() const { return pictures_; }
  const Ref<IFunction>& MainFunction() const { return rules_.Main(); }
  double EmissionCarry() const { return carry_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The group's own step and children, then the particles'.
  void DoAdvanceTime(int dt) override;
  bool BoundsAreChildrenUnion() const override { return false; }

 private:
  void SetStaticImages(bool on);
  void FetchPictures();
  void Emit(int64_t t);
  void EmitCount(double n);
  void RemoveDead();
  void ComputeBounds();
  void FreeParticles();
  void AddByMessage(const IParamCollection* params);

  TPictureList pictures_;
  std::vector<TCellMatrix> particles_;
  int width_ = 0;
  int height_ = 0;
  int64_t initCreationCount_ = 0;
  bool staticImages_ = true;
  int64_t deltaStep_ = 0;
  int64_t accumulator_ = 0;
  double carry_ = 0;
  TParticleRules rules_;
  TRect particleRect_{-1, -1, -1, -1};
  bool capLogged_ = false;
};

// ---------------------------------------------------------------------------------------------
// The type tree

class TMultiParticleSystem;
class TParticleType;

// What a type binds to: its parent type, or the system widget for the root type. The function
// owner side is the parent's main function cells (the root's is none).
class IParticleTypeOwner : public virtual IFunctionOwner {
 public:
  // The system widget the tree belongs to.
  virtual TMultiParticleSystem* GetParticleHost() const = 0;
};

class IParticleType : public virtual INamedObject {
 public:
  // Binds the functions to the owner, then every sub-type to this type.
  virtual void BindType(IParticleTypeOwner* owner) = 0;
  virtual void UnbindType() = 0;
  virtual int GetSubTypeCount() const = 0;
  // By index (integer) or name (string).
  virtual Ref<IParticleType> GetSubType(const TVariant& key) const = 0;
  virtual bool GetStaticImages() const = 0;
  // Switching on fetches the local pictures, switching off releases them.
  virtual void SetStaticImages(bool on) = 0;
  virtual Ref<IFunction> GetMainFunction() const = 0;
};

// Element "particle_types", items "particle_type" (created by their "type", a particle type
// when none is given).
class TParticleTypeCollection : public TPersistItemCollection {
 public:
  void Initialize() override;
  void Clear() override;
  const std::vector<Ref<TParticleType>>& Types() const { return types_; }

 protected:
  Ref<IInterface> CreateItem(const Ref<IHierStorage>& node) override;
  void AddItem(const Ref<IInterface>& item) override;

 private:
  std::vector<Ref<TParticleType>> types_;
};

class TParticleType : public TPropertyObject,
                      public virtual IParticleType,
                      public virtual IParticleTypeOwner {
 public:
  void Initialize() override;
  ~TParticleType() override;
  const TPropertyTable& Properties() const override;

  // A data file cannot nest types without end.
  static constexpr int kMaxDepth = 32;
  void Load(const Ref<IHierStorage>& storage) override;
  // The keys of a type stored in another object's element (the root type in the widget's).
  void LoadKeys(const Ref<IHierStorage>& storage);
  void SaveKeys(const Ref<IHierStorage>& storage) { SaveProperties(storage); }

  // IParticleType
  void BindType(IParticleTypeOwner* owner) override;
  void UnbindType() override;
  int GetSubTypeCount() const override { return int(subTypes_->Types().size()); }
  Ref<IParticleType> GetSubType(const TVariant& key) const override;
  bool GetStaticImages() const override { return staticImages_; }
  void SetStaticImages(bool on) override;
  Ref<IFunction> GetMainFunction() const override { return rules_.Main(); }

  // IParticleTypeOwner
  TMultiParticleSystem* GetParticleHost() const override { return host_; }
  Ref<IParamSpace> GetParamSpace() const override;

  TParticleRules& Rules() { return rules_; }
  const std::vector<Ref<TParticleType>>& SubTypes() const { return subTypes_->Types(); }
  bool UsesLocalImages() const { return useLocalImages_; }
  const Ref<TWidgetCollection>& LocalWidgets() const { return widgets_; }
  int GetTransparency() const { return transparentLevel_; }
  // The pictures this type's particles choose from: its own, or the host's.
  const TPictureList& Pictures() const;
  // Sets main function argument 0 and advances the local widgets, for this type and below.
  void StepTypes(int64_t time, int dt);
  // Fetches (fetch) or releases the local pictures of the types whose "static_images" equals
  // staticTypes, for this type and below: the kept ones on restart, the others around a draw.
  void UpdatePictures(bool staticTypes, bool fetch);
  // Create's argument i reads the parent's cell at the position this type's space gives that
  // argument's name; (-1, -1) when the space has no such name.
  const std::vector<std::pair<int, int>>& CreateArgSlots() const { return createArgSlots_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  void FetchLocalPictures();

  Ref<TParticleTypeCollection> subTypes_;
  bool useLocalImages_ = false;
  bool staticImages_ = true;
  Ref<TWidgetCollection> widgets_;
  int transparentLevel_ = 255;
  TParticleRules rules_;
  IParticleTypeOwner* owner_ = nullptr;  // not counted: the owner owns this type
  TMultiParticleSystem* host_ = nullptr;
  TPictureList pictures_;
  std::vector<std::pair<int, int>> createArgSlots_;
};

// One particle of the tree. Its type outlives it: the system frees every particle before its
// types unbind.
struct TTreeParticle {
  TCellMatrix cells;
  TParticleType* type = nullptr;
  std::vector<TTreeParticle> children;
};

// A visual widget whose own element also holds the root type's keys and "particle_types".
// Types without local pictures draw the host's pictures, which are the root type's local
// widgets (so a tree keeps its shared pictures in one place, whatever the root's own
// "use_local_images" says).
class TMultiParticleSystem : public TSingleWidget,
                             public virtual IWidgetOwner,
                             public virtual IParticleTypeOwner {
 public:
  void Initialize() override;
  ~TMultiParticleSystem() override;
  const TPropertyTable& Properties() const override;
  void SetProperty(std::string_view name, const TVariant& value) override;

  // IWidget
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;
  void ClearReferences() override;
  void Restart() override;
  // 1: one particle of the sub-type of the root named by the parameter "particle_type" (the
  // first sub-type otherwise) added to the root particle; 2: every particle removed and a new
  // root particle made.
  void HandleMessage(int code, const TVariant& data) override;
  TRect GetBounds() const override;
  void Draw(ISurface* surface, int x, int y) override;
  Ref<IWidget> FindWidget(std::string_view path) const override {
    return TSingleWidget::FindWidget(path);
  }

  // IWidgetOwner (the local widgets of the types), forwarded to the widget's own owner.
  Ref<IEngine> GetEngine() const override;
  Ref<IWindow> GetWindow() const override;
  Ref<IEventHandler> GetEventHandler() const override;
  TPoint ScreenToChildLocal(TPoint point) const override;
  Ref<IWidget> CreateWidget(std::string_view factoryName,
                            const Ref<IParamCollection>& params) override;
  std::string GetPath() const override;
  void InvalidateRect(const TRect& rect) override;

  // IParticleTypeOwner: the root type's main function binds with no cells from the widget.
  TMultiParticleSystem* GetParticleHost() const override {
    return const_cast<TMultiParticleSystem*>(this);
  }
  Ref<IParamSpace> GetParamSpace() const override { return {}; }

  // Particles of the tree, the root one included.
  int ParticleCount() const { return root_.type ? live_ + 1 : 0; }
  const TTreeParticle& RootParticle() const { return root_; }
  const Ref<TParticleType>& RootType() const { return rootType_; }
  // The root type's local widgets' pictures.
  const TPictureList& HostPictures() const { return hostPictures_; }
  void FetchHostPictures();
  void ReleaseHostPictures() { hostPictures_.clear(); }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  void DoAdvanceTime(int dt) override;

 private:
  void StepTree(int dt);
  void UpdateParticle(TTreeParticle& particle, float dt);
  void EmitChildren(TParticleType& type, TTreeParticle& parent, float dt);
  bool AddChild(TParticleType& type, TTreeParticle& parent);
  void RemoveDeadChildren(TTreeParticle& parent);
  // Frees the particle and everything below it, and counts them off.
  void FreeParticle(TTreeParticle& particle);
  // Host and local pictures of the types that do not keep theirs.
  void DynamicPictures(bool fetch);
  void FreeAll();
  void MakeRoot();
  bool ParticleRect(const TTreeParticle& particle, TRect& rect, bool& any) const;
  void DrawParticle(ISurface& surface, const TTreeParticle& particle, int x, int y) const;
  void ComputeBounds();

  Ref<TParticleType> rootType_;
  TTreeParticle root_;
  TPictureList hostPictures_;
  int64_t deltaStep_ = 0;
  int64_t accumulator_ = 0;
  int live_ = 0;  // particles below the root
  int64_t liveCells_ = 0;
  TRect particleRect_{-1, -1, -1, -1};
  bool capLogged_ = false;
};

}  // namespace lumessa
