// What the salon's definition records share: a collection of named records loaded from repeated
// child elements, and reading a record's parameters with the defaults its users give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "persistence/param_collection.h"
#include "persistence/persist_object.h"

namespace lumessa {

// Records of one class keyed by their names; a second record of a name already present is
// skipped (the first one is kept). Unnamed records get automatic names.
class TDefCollection : public TStaticCreationPersistItemCollection {
 public:
  // False when the name is taken.
  bool AddRecord(const Ref<INamedObject>& record);

 protected:
  void AddItem(const Ref<IInterface>& item) override;
};

// The parameter as an integer: `fallback` when it is absent or empty, and when it is not a
// number (which the log reports, naming `who`).
int64_t ParamInt(const IParamCollection& params, std::string_view key, int64_t fallback,
                 std::string_view who);
// ParamInt of the record's parameters, clamped to the int range, the log naming the record.
int ParamInt32(const IParamsPropertyObject& record, std::string_view key, int fallback);
// The parameter as a number with a fraction; as ParamInt.
double ParamFloat(const IParamCollection& params, std::string_view key, double fallback,
                  std::string_view who);
// The parameter as text; `fallback` when it is absent.
std::string ParamText(const IParamCollection& params, std::string_view key,
                      std::string_view fallback = {});

}  // namespace lumessa
