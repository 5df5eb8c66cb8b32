/*
 * Reads typed keys from one storage node and notices values that failed to convert, which the
 * underlying readers do not report. Each typed reader runs its conversion twice through Checked,
 * with two different fallbacks. A value that converts comes back the same both times, while one
 * that does not echoes whichever fallback it was given. A detected failure sets failed_ and logs
 * the node, the object and the key. With stopAtError, it also makes every later read answer its
 * fallback.
 */
#include "persistence/key_reader.h"

#include <cstdio>

#include "core/log.h"
#include "core/text.h"

namespace lumessa {

TKeyReader::TKeyReader(const Ref<IHierStorage>& storage, std::string_view who, bool stopAtError)
    : storage_(storage), who_(who), stopAtError_(stopAtError) {}

template <class T, class Read>
T TKeyReader::Checked(std::string_view key, T fallback, T otherFallback, Read&& read) {
  // With stopAtError, once a value has failed, every read returns the caller's fallback without
  // touching the storage.
  if (!storage_ || (stopAtError_ && failed_)) return fallback;
  std::optional<std::string_view> text = storage_->ReadValueView(key, TVariant());
  // An absent key is not an error: its fallback comes back silently.
  if (!text) return fallback;
  const std::string given(*text);  // the view ends with the reads below
  T value = read(fallback);
  // Only a value that did not convert makes the answer depend on the fallback.
  if (value == fallback && read(otherFallback) == otherFallback && !Trim(given).empty()) {
    // Example for Int with fallback 5 and the text "abc": the first read gives 5 and the second,
    // with 0, gives 0, so the text did not convert. The text "5" gives 5 both times and is not
    // flagged, and blank text is never flagged.
    failed_ = true;
    Log("%s '%s': \"%s\" has the bad value \"%s\"; %s", storage_->GetNodeName().c_str(),
        who_.c_str(), std::string(key).c_str(), given.c_str(),
        stopAtError_ ? "it and the keys read after it keep their defaults" : "the default is kept");
  }
  return value;
}

bool TKeyReader::Bool(std::string_view key, bool fallback) {
  // For bools the second fallback is the negation, so text that does not convert always answers
  // differently between the two reads.
  return Checked(key, fallback, !fallback, [&](bool f) { return ReadBool(storage_, key, f); });
}

int TKeyReader::Int(std::string_view key, int fallback) {
  // The second fallback only has to differ from the first: 1 when the first is 0, else 0.
  return Checked(key, fallback, fallback == 0 ? 1 : 0,
                 [&](int f) { return ReadInt(storage_, key, f); });
}

int64_t TKeyReader::Int64(std::string_view key, int64_t fallback) {
  return Checked(key, fallback, fallback == 0 ? int64_t(1) : int64_t(0), [&](int64_t f) {
    // Reads the raw text again and parses it trimmed as a 64-bit integer, rather than going
    // through the int reader.
    std::optional<std::string_view> text = storage_->ReadValueView(key, TVariant());
    std::optional<int64_t> v = text ? ParseInt(Trim(*text)) : std::nullopt;
    return v ? *v : f;
  });
}

double TKeyReader::Float(std::string_view key, double fallback) {
  return Checked(key, fallback, fallback == 0 ? 1.0 : 0.0,
                 [&](double f) { return ReadFloat(storage_, key, f); });
}

int TKeyReader::Enum(std::string_view key, std::string_view choices, int fallback) {
  return Checked(key, fallback, fallback == 0 ? 1 : 0,
                 [&](int f) { return ReadEnum(storage_, key, choices, f); });
}

uint32_t TKeyReader::Color(std::string_view key, uint32_t fallback) {
  // Parsing and failure logging are those of Int; the fallback is passed as an int and the result
  // is cast back to 32 unsigned bits.
  return uint32_t(Int(key, int(fallback)));
}

std::string TKeyReader::String(std::string_view key, std::string_view fallback) {
  if (!storage_ || (stopAtError_ && failed_)) return std::string(fallback);
  // Strings are not checked, because any text converts, so String never sets failed_.
  return ReadString(storage_, key, fallback);
}

void WriteColor(const Ref<IHierStorage>& storage, std::string_view name, bool doWrite,
                uint32_t color) {
  char text[16];
  // Writes eight uppercase hex digits with leading zeros: 0xFF00FF00 gives "$FF00FF00" and 0x1
  // gives "$00000001".
  std::snprintf(text, sizeof text, "$%08X", unsigned(color));
  WriteString(storage, name, doWrite, text);
}

}  // namespace lumessa
