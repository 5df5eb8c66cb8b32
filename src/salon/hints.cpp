/*
 * Reads each hint's parameters with their defaults and registers the "hints" element with "hint"
 * items created as THint.
 */
#include "salon/hints.h"

namespace lumessa {

void THint::Initialize() {
  TParamsPropertyObject::Initialize();
  SetNodeName("hint");
}

int THint::GetLevelMin() const {
  return ParamInt32(*this, "level_min", 1);
}

int THint::GetLevelMax() const {
  return ParamInt32(*this, "level_max", 61);
}

bool THint::IsShownAlways() const {
  // Only the exact text "no" turns it off; "No" or "0" still shows the hint every time.
  return ParamText(*GetParams(), "show_always", "yes") != "no";
}

int THint::GetState() const {
  return ParamInt32(*this, "state", -1);
}

void THintCollection::Initialize() {
  TDefCollection::Initialize();
  SetNodeName("hints");
  SetItemNodeName("hint");
  SetItemClass(TObjectClass::Of<THint>());
}

}  // namespace lumessa
