/*
 * Writes files so that a failed write leaves the old file in place, creates chains of folders, and
 * removes temporaries left behind by processes that no longer run. Writes go through a stream that
 * commits on Close and is abandoned after a short write. CreateFolders walks a path one element at
 * a time, reusing folders already on disk. RemoveStaleTemporaries looks in a folder and two levels
 * below it.
 */
#include "archives/atomic_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "archives/atomic_file_stream.h"
#include "archives/data_file.h"
#include "archives/disk_path.h"
#include "core/text.h"

namespace lumessa {

namespace {

constexpr mode_t kFolderMode = 0755;

// Writes everything, then commits. A short write drops the new file: the old one stays.
bool WriteAll(TStreamPtr stream, std::string_view bytes) {
  if (!stream) return false;
  if (stream->Write(bytes.data(), bytes.size()) != bytes.size()) {
    // Only an atomic stream can be abandoned; any other stream just reports failure.
    if (auto* atomic = dynamic_cast<TAtomicFileStream*>(stream.get())) atomic->Abandon();
    return false;
  }
  return stream->Close();
}

// True when a process with that id runs (or runs under another user).
bool ProcessRuns(long pid) {
  // kill treats 0 and negative ids as process groups, so those count as not running. Values above
  // INT32_MAX would not fit pid_t.
  if (pid <= 0 || pid > long(INT32_MAX)) return false;
  // Signal 0 only tests whether the process exists; EPERM means it exists but belongs to another
  // user.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int RemoveStaleTemporariesBelow(const std::string& folder, int depth) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // lstat sees a symlink as a link, so linked folders are never followed.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The start call passes depth 2, which reaches sub-folders and their sub-folders.
      if (depth > 0) removed += RemoveStaleTemporariesBelow(path, depth - 1);
      continue;
    }
    // Links, other users' files and anything of another name are not ours.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    std::optional<long> owner = TemporaryOwner(name);
    // A temporary named with this process's own id is removed too; only one owned by another live
    // process is kept.
    if (!owner || (*owner != long(::getpid()) && ProcessRuns(*owner))) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& folder) {
  if (folder.empty()) return 0;
  std::string start = folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  return RemoveStaleTemporariesBelow(start, 2);
}

bool CreateFolders(std::string_view diskPath) {
  // An embedded NUL would cut the path short at the C call.
  if (diskPath.empty() || diskPath.find('\0') != std::string_view::npos) return false;
  std::string resolved = diskPath.front() == '/' ? "/" : "";
  size_t start = 0;
  while (start < diskPath.size()) {
    size_t end = diskPath.find('/', start);
    if (end == std::string_view::npos) end = diskPath.size();
    std::string_view element = diskPath.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;
    std::string candidate = resolved;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += element;
    // When the exact name is not a folder, FindOnDisk's match is used if it is a folder. A match
    // that is not a folder fails the whole call.
    if (IsDirectory(candidate)) {
      resolved = std::move(candidate);
      continue;
    }
    if (element != "." && element != "..") {
      std::optional<std::string> found = FindOnDisk(candidate);
      if (found && IsDirectory(*found)) {
        resolved = std::move(*found);
        continue;
      }
      if (found) return false;  // a file stands where the folder should be
    }
    // EEXIST together with a folder means it appeared in the meantime, which counts as success.
    // "." and ".." also end up here.
    if (::mkdir(candidate.c_str(), kFolderMode) != 0 &&
        !(errno == EEXIST && IsDirectory(candidate)))
      return false;
    resolved = std::move(candidate);
  }
  return true;
}

bool WriteFileAtomically(const std::string& diskPath, std::string_view bytes) {
  return WriteAll(TAtomicFileStream::Create(diskPath), bytes);
}

bool WriteDataFileAtomically(std::string_view dataPath, std::string_view bytes,
                             bool createFolders) {
  if (createFolders) {
    std::string disk = ToDiskPath(ResolveDataPath(dataPath));
    size_t slash = disk.rfind('/');
    // Only the file's parent folders are created; slash > 0 skips a file directly under "/".
    if (slash != std::string::npos && slash > 0 && !CreateFolders(disk.substr(0, slash)))
      return false;
  }
  return WriteAll(OpenDataFile(dataPath, false), bytes);
}

}  // namespace lumessa
