/*
 * Converts between data paths ("\" separators) and disk paths ("/"), and finds a disk path whose
 * elements may differ from the real entries only in ASCII letter case. FindOnDisk returns the path
 * as given when it exists. Otherwise it walks the path one element at a time, from the root or the
 * current directory. FindElement takes each element exactly, or else the smallest folder entry
 * that matches it ignoring case. Filesystem errors never throw: each query passes an error_code
 * and reads a failure as absent.
 */
#include "archives/disk_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/text.h"

namespace lumessa {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& diskPath) {
  std::error_code ec;
  return !diskPath.empty() && fs::exists(diskPath, ec);
}

std::string JoinDisk(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// The entry of `folder` whose name equals `name` ignoring ASCII case; the smallest such name
// so that the choice does not depend on the order the directory lists its entries in.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  std::optional<std::string> best;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? "." : folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (EqualsIgnoreCase(entry, name) && (!best || entry < *best)) best = std::move(entry);
  }
  return best;
}

// The path of `element` inside `folder`: exact when it exists, else matched ignoring case.
std::optional<std::string> FindElement(const std::string& folder, std::string_view element) {
  std::string exact = JoinDisk(folder, element);
  if (Exists(exact)) return exact;
  if (element == "." || element == "..") return std::nullopt;
  std::optional<std::string> match = FindEntryIgnoringCase(folder, element);
  if (!match) return std::nullopt;
  return JoinDisk(folder, *match);
}

}  // namespace

std::string ToDataPath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string ToDiskPath(std::string_view dataPath) {
  std::string out(dataPath);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::optional<std::string> FindOnDisk(std::string_view diskPath) {
  std::string exact(diskPath);
  if (exact.find('\0') != std::string::npos) return std::nullopt;
  if (Exists(exact)) return exact;

  std::string resolved = exact.starts_with('/') ? "/" : "";
  size_t start = 0;
  // The loop runs while start <= size, so the last element, which has no slash after it, is still
  // taken: find returns npos there, clamped to the size.
  while (start <= exact.size()) {
    size_t end = std::min(exact.find('/', start), exact.size());
    std::string_view element = std::string_view(exact).substr(start, end - start);
    start = end + 1;
    // Empty elements from doubled or trailing slashes are skipped, so "a//b/" resolves like "a/b".
    if (element.empty()) continue;
    std::optional<std::string> found = FindElement(resolved, element);
    if (!found) return std::nullopt;
    resolved = std::move(*found);
  }
  // Only a path with no elements at all, such as the empty one, leaves resolved empty.
  if (resolved.empty()) return std::nullopt;
  return resolved;
}

bool IsDirectory(const std::string& diskPath) {
  std::error_code ec;
  return fs::is_directory(diskPath, ec);
}

bool IsRegularFile(const std::string& diskPath) {
  std::error_code ec;
  return fs::is_regular_file(diskPath, ec);
}

}  // namespace lumessa
