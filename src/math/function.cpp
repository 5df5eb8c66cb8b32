/*
 * Builds and runs a tree of numeric functions that load from hierarchical storage. Each function
 * owns a parameter space, which binds to its owner's. A function may also have a preparation
 * function, split into "before" and "after" parts. Composite and selector variants run
 * sub-functions, and a host copies named properties in and out around each run. Loading counts
 * nesting depth and stops below kMaxTreeDepth. SetOwner binds a tree from the top down and Unbind
 * releases it. Until SetOwner runs, the before/after parts and bound sub-function lists are empty,
 * so Prepare and Calculate do nothing for them.
 */
#include "math/function.h"

#include <cmath>

#include "core/log.h"
#include "core/text.h"

namespace lumessa {

namespace {

// Nesting of function elements being loaded; main thread only.
int loadDepth = 0;

// trunc(x) as an index; -1 when it is not a number or out of the int range.
int TruncIndex(float x) {
  // The negated test also rejects NaN, and both bounds are exclusive. For example, 2.9 gives 2,
  // -0.5 gives 0 and 3e9 gives -1.
  if (!(x > -2147483648.0f && x < 2147483648.0f)) return -1;
  return int(std::trunc(x));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFunctionCollection

void TFunctionCollection::Initialize() {
  TTypedCreationPersistItemCollection::Initialize();
  SetNodeName("functions");
  SetItemNodeName("function");
}

void TFunctionCollection::Delete(const TVariant& key) {
  TKeyRef k = ResolveKey(key);
  int index = -1;
  if (k.index) {
    // An out-of-range index leaves index at -1, so nothing is deleted.
    index = *k.index >= 0 && *k.index < int64_t(functions_.size()) ? int(*k.index) : -1;
  } else if (k.name) {
    // Only the first case-insensitive match is deleted, and later duplicates stay.
    for (size_t i = 0; i < functions_.size() && index < 0; ++i)
      if (EqualsIgnoreCase(functions_[i]->GetName(), *k.name)) index = int(i);
  }
  if (index < 0) return;
  // items_ and functions_ are kept parallel by Add, so both lose the same position.
  items_.DeleteAt(index);
  functions_.erase(functions_.begin() + index);
}

void TFunctionCollection::Clear() {
  TTypedCreationPersistItemCollection::Clear();
  functions_.clear();
}

Ref<IFunction> TFunctionCollection::GetByKey(const TVariant& key) const {
  TKeyRef k = ResolveKey(key);
  // The 64-bit index is mapped to -1 beyond the int range, and GetByIndex then returns an empty
  // reference.
  if (k.index) return GetByIndex(*k.index >= 0 && *k.index <= INT32_MAX ? int(*k.index) : -1);
  if (k.name) return FindByName(*k.name);
  return {};
}

Ref<IFunction> TFunctionCollection::GetByIndex(int index) const {
  return index >= 0 && index < int(functions_.size()) ? functions_[size_t(index)]
                                                      : Ref<IFunction>();
}

Ref<IFunction> TFunctionCollection::FindByName(std::string_view name) const {
  for (const auto& f : functions_)
    if (EqualsIgnoreCase(f->GetName(), name)) return f;
  return {};
}

bool TFunctionCollection::Add(const Ref<IFunction>& function) {
  if (!function) return false;
  // Automatic keys: the item list would otherwise refuse a second unnamed sub-function.
  items_.Add(Ref<IInterface>(function.get()), true);
  functions_.push_back(function);
  return true;
}

void TFunctionCollection::AddItem(const Ref<IInterface>& item) {
  // If the query yields no IFunction, Add returns false and nothing is stored.
  Add(Query<IFunction>(item));
}

// ---------------------------------------------------------------------------------------------
// TFunction

void TFunction::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("function");
  paramSpace_ = NewObject<TParamSpace>();
  // cells_ points into the parameter space and is refreshed again after each Bind in SetOwner.
  cells_ = &paramSpace_->GetCells();
}

bool TFunction::TooDeep() {
  return loadDepth > kMaxTreeDepth;
}

void TFunction::Load(const Ref<IHierStorage>& storage) {
  struct TDepth {
    // The scope guard undoes the count on every exit, so nested Load calls see their true depth.
    TDepth() { ++loadDepth; }
    ~TDepth() { --loadDepth; }
  } depth;
  TPersistObject::Load(storage);
}

void TFunction::LoadProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::LoadProperties(storage);
  // The old preparation function and cells are released before the new properties replace them.
  if (bound_) Unbind();
  // The parameter space loads before the depth check, so a function that is nested too deeply
  // still keeps its parameters.
  LoadObjectFromChild(Ref<IInterface>(paramSpace_.get()), storage, "paramspace", 0);
  preparation_.reset();
  if (TooDeep()) {
    if (LogEnabled())
      Log("function \"%s\": nested too deeply, nothing below it is loaded", GetName().c_str());
    return;
  }
  if (storage && storage->GetChildCount("preparation_function") > 0)
    preparation_ = Query<IFunction>(CreateFromChild(storage, "preparation_function", 0));
}

void TFunction::SaveProperties(const Ref<IHierStorage>& storage) {
  TPersistObject::SaveProperties(storage);
  SaveObjectToChild(Ref<IInterface>(paramSpace_.get()), storage, "paramspace");
  if (preparation_)
    SaveObjectToChild(Ref<IInterface>(preparation_.get()), storage, "preparation_function");
}

void TFunction::SetOwner(IFunctionOwner* owner) {
  // Rebinding releases the previous cells first, below this function too.
  if (bound_) Unbind();
  owner_ = owner;
  // With no owner, the space is bound to an empty reference.
  paramSpace_->Bind(owner ? owner->GetParamSpace() : Ref<IParamSpace>());
  cells_ = &paramSpace_->GetCells();
  bound_ = true;
  before_.reset();
  after_.reset();
  if (preparation_) {
    // The preparation function is owned by this function, so it binds to this function's parameter
    // space.
    preparation_->SetOwner(this);
    Ref<IFunctionCollection> parts = preparation_->GetFunctions();
    if (parts && parts->Count() > 0) {
      before_ = parts->FindByName("before");
      after_ = parts->FindByName("after");
    }
    // If the preparation has neither a "before" nor an "after" sub-function, the whole preparation
    // is the before part. With subs "before" and "x", only before_ is set.
    if (!before_ && !after_) before_ = preparation_;
  }
}

void TFunction::Unbind() {
  // The preparation tree is released before this function's own cells.
  if (preparation_) preparation_->Unbind();
  if (paramSpace_) paramSpace_->Unbind();
  before_.reset();
  after_.reset();
  owner_ = nullptr;
  bound_ = false;
}

void TFunction::Prepare() {
  RunBeforePart();
  RunMiddleHook();
  RunAfterPart();
}

void TFunction::RunBeforePart() {
  if (before_) before_->Calculate();
}

void TFunction::RunAfterPart() {
  if (after_) after_->Calculate();
}

float TFunction::GetValueByName(std::string_view name) const {
  return paramSpace_ ? paramSpace_->GetValueByName(name) : 0.0f;
}

void TFunction::SetValueByName(std::string_view name, float value) {
  if (paramSpace_) paramSpace_->SetValueByName(name, value);
}

std::string TFunction::GetParamName(int col, int row) const {
  // col picks the grid column, and TFunctionHost reads results from column 0 and arguments from
  // column 1.
  Ref<IParamDef> d = paramSpace_ ? paramSpace_->GetParamDefs()->FindAt(col, row) : nullptr;
  return d ? d->GetName() : std::string();
}

std::string TFunction::GetBoundName(int col, int row) const {
  Ref<IParamDef> d = paramSpace_ ? paramSpace_->GetParamDefs()->FindAt(col, row) : nullptr;
  if (!d) return {};
  std::string out = d->GetOutName();
  // Without an output name, the parameter's own name is the bound name.
  return out.empty() ? d->GetName() : out;
}

// ---------------------------------------------------------------------------------------------
// The sub-function list, TComplexFunction and the selectors

void TFunction::TSubFunctions::Load(const Ref<IHierStorage>& storage) {
  subs_.clear();
  functions_->Clear();
  // The lists are cleared before the depth check, so a function that is nested too deeply ends up
  // with no sub-functions.
  if (TooDeep()) return;
  LoadObjectFromChild(Ref<IInterface>(functions_.get()), storage, "functions", 0);
}

void TFunction::TSubFunctions::Save(const Ref<IHierStorage>& storage) {
  SaveObjectToChild(Ref<IInterface>(functions_.get()), storage, "functions");
}

void TFunction::TSubFunctions::Bind(IFunctionOwner* node) {
  // This is a snapshot: later changes to the collection take effect only on the next Bind.
  subs_ = functions_->Functions();
  for (const auto& f : subs_) f->SetOwner(node);
}

void TFunction::TSubFunctions::Unbind() {
  for (const auto& f : subs_) f->Unbind();
  subs_.clear();
}

void TFunction::TSubFunctions::Prepare() const {
  for (const auto& f : subs_) f->Prepare();
}

void TFunction::TSubFunctions::Calculate() const {
  for (const auto& f : subs_) f->Calculate();
}

void TComplexFunction::LoadProperties(const Ref<IHierStorage>& storage) {
  TFunction::LoadProperties(storage);
  subs_.Load(storage);
}

void TComplexFunction::SaveProperties(const Ref<IHierStorage>& storage) {
  TFunction::SaveProperties(storage);
  subs_.Save(storage);
}

void TComplexFunction::SetOwner(IFunctionOwner* owner) {
  TFunction::SetOwner(owner);
  subs_.Bind(this);
}

void TComplexFunction::Unbind() {
  // The reverse of SetOwner: sub-functions are released before the function itself.
  subs_.Unbind();
  TFunction::Unbind();
}

void TComplexFunction::RunBeforePart() {
  TFunction::RunBeforePart();
  // Sub-functions are prepared after this function's own before part and ahead of its middle hook
  // and after part.
  subs_.Prepare();
}

void TComplexFunction::Calculate() {
  // A complex function computes nothing itself; it runs its bound sub-functions in order.
  subs_.Calculate();
}

void TSelectorFunction::Calculate() {
  const int i = GetSelectedIndex();
  const auto& subs = BoundFunctions();
  // A negative or too-large index runs nothing.
  if (i >= 0 && i < int(subs.size())) subs[size_t(i)]->Calculate();
}

int TFuncSelectorFunction::GetSelectedIndex() {
  const auto& subs = BoundFunctions();
  if (subs.empty()) return -1;
  // The first sub-function is the selector, and its result 0 indexes all subs including itself. A
  // result of 2.7 runs subs[2], and 0 reruns the selector.
  IFunction& selector = *subs[0];
  selector.Calculate();
  return selector.GetResultCount() >= 1 ? TruncIndex(selector.GetResult(0)) : -1;
}

int TConstSelectorFunction::GetSelectedIndex() {
  // Cell (2, 0) holds the constant index; with no such cell, nothing runs.
  const TParamCell* c = Cells().At(2, 0);
  return c ? TruncIndex(c->value) : -1;
}

// ---------------------------------------------------------------------------------------------
// TFunctionHost

void TFunctionHost::Attach(const Ref<IFunction>& function) {
  Detach();
  function_ = function;
  if (!function_) return;
  // A hosted function is bound with no owner.
  function_->SetOwner(nullptr);
  for (int i = 0, n = function_->GetResultCount(); i < n; ++i)
    resultNames_.push_back(function_->GetBoundName(0, i));
  for (int i = 0, n = function_->GetArgCount(); i < n; ++i)
    argNames_.push_back(function_->GetBoundName(1, i));
}

void TFunctionHost::Detach() {
  if (function_) function_->Unbind();
  function_.reset();
  resultNames_.clear();
  argNames_.clear();
}

void TFunctionHost::Push(const IPropertyObject& host) {
  if (!function_) return;
  for (size_t i = 0; i < resultNames_.size(); ++i) {
    if (resultNames_[i].empty()) continue;
    TVariant v = host.GetProperty(resultNames_[i]);
    // A property that does not convert to a number leaves the function's current value in place.
    if (v.ConvertsToNumber()) function_->SetResult(int(i), float(v.ToFloat()));
  }
  for (size_t i = 0; i < argNames_.size(); ++i) {
    if (argNames_[i].empty()) continue;
    TVariant v = host.GetProperty(argNames_[i]);
    if (v.ConvertsToNumber()) function_->SetArg(int(i), float(v.ToFloat()));
  }
}

void TFunctionHost::Pull(IPropertyObject& host) const {
  if (!function_) return;
  // Only results are written back; arguments flow one way, into the function.
  for (size_t i = 0; i < resultNames_.size(); ++i)
    if (!resultNames_[i].empty())
      host.SetProperty(resultNames_[i], TVariant(double(function_->GetResult(int(i)))));
}

void TFunctionHost::Start(IPropertyObject& host) {
  if (!function_) return;
  Push(host);
  // The host sees Prepare's results before the first Calculate, and that Calculate then runs as a
  // normal Step.
  function_->Prepare();
  Pull(host);
  Step(host);
}

void TFunctionHost::Step(IPropertyObject& host) {
  if (!function_) return;
  Push(host);
  function_->Calculate();
  Pull(host);
}

}  // namespace lumessa
