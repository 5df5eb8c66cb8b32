/*
 * Keeps definition records unique by name and reads their parameters with defaults. AddItem, given
 * each loaded item, passes named records to AddRecord and logs the duplicates it drops. The
 * numeric readers treat an absent or empty value as missing, and a value that is not a number as
 * missing too, with a log line naming the record.
 */
#include "salon/def_collection.h"

#include "core/log.h"
#include "persistence/property_table.h"

namespace lumessa {

bool TDefCollection::AddRecord(const Ref<INamedObject>& record) {
  if (!record) return false;
  const std::string name = record->GetName();
  // The empty-name flag lets unnamed records get automatic names; a null result means the name was
  // taken.
  return items_.Add(Ref<IInterface>(record), name.empty(), -1, name) != nullptr;
}

void TDefCollection::AddItem(const Ref<IInterface>& item) {
  Ref<INamedObject> record = Query<INamedObject>(item);
  // Items that are not named objects are passed over without a log line.
  if (record && !AddRecord(record))
    Log("%s: a second %s \"%s\" is skipped", GetNodeName().c_str(), ItemNodeName().c_str(),
        record->GetName().c_str());
}

namespace {

// The parameter's value, or nothing when it is absent or empty.
bool Present(const IParamCollection& params, std::string_view key, TVariant& value) {
  value = params.GetValue(key, TVariant());
  // An empty string counts as absent, so "" falls back just like a missing key.
  return !value.IsEmpty() && !(value.IsString() && value.AsStringRef().empty());
}

void LogNotANumber(std::string_view who, std::string_view key, const TVariant& value) {
  Log("%.*s: \"%.*s\" is \"%s\", not a number; the default is used", int(who.size()), who.data(),
      int(key.size()), key.data(), value.ToString().c_str());
}

// The parameter's value when it is present and a number; one that is not is logged.
bool NumberParam(const IParamCollection& params, std::string_view key, std::string_view who,
                 TVariant& value) {
  if (!Present(params, key, value)) return false;
  if (value.ConvertsToNumber()) return true;
  LogNotANumber(who, key, value);
  return false;
}

}  // namespace

int64_t ParamInt(const IParamCollection& params, std::string_view key, int64_t fallback,
                 std::string_view who) {
  TVariant value;
  // "abc" logs and yields the fallback; "" or a missing key yields it silently.
  return NumberParam(params, key, who, value) ? value.ToInt(fallback) : fallback;
}

int ParamInt32(const IParamsPropertyObject& record, std::string_view key, int fallback) {
  return ClampToInt(ParamInt(*record.GetParams(), key, fallback, record.GetName()));
}

double ParamFloat(const IParamCollection& params, std::string_view key, double fallback,
                  std::string_view who) {
  TVariant value;
  return NumberParam(params, key, who, value) ? value.ToFloat(fallback) : fallback;
}

std::string ParamText(const IParamCollection& params, std::string_view key,
                      std::string_view fallback) {
  TVariant value = params.GetValue(key, TVariant());
  // Unlike the numeric readers, an empty string comes back as empty text; only a missing value
  // takes the fallback.
  return value.IsEmpty() ? std::string(fallback) : value.ToString();
}

}  // namespace lumessa
