#include "archives/atomic_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lumessa {

namespace {

// Owner read-write, everyone else read-only: written files are never world-writable.
constexpr mode_t kFileMode = 0644;

// A crash leaves the temporary behind, and a later process may get the same id; the counter moves
// on past any name that is taken.
constexpr int kTempNameTries = 1000;
// As the kernel allows before it reports ELOOP.
constexpr int kMaxLinkHops = 40;

std::string TempPathFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename itself is durable only once the folder entry is on disk.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file a chain of symbolic links ends at (the path itself when it is no link), so that the
// rename replaces the link's target and not the link. Empty for a loop.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(size_t(PATH_MAX), '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size()) return std::nullopt;
    target.resize(size_t(n));
    if (target.front() != '/') {
      std::string folder = FolderOf(path);
      target = (folder == "/" ? folder : folder + "/") + target;
    }
    path = std::move(target);
  }
  return std::nullopt;
}

}  // namespace

std::optional<long> TemporaryOwner(std::string_view fileName) {
  // "<file>.tmp-<pid>-<n>": digits after the last "-", digits between it and ".tmp-".
  size_t dash = fileName.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == fileName.size()) return std::nullopt;
  std::string_view counter = fileName.substr(dash + 1);
  std::string_view head = fileName.substr(0, dash);
  size_t tag = head.rfind(".tmp-");
  if (tag == std::string_view::npos || tag == 0) return std::nullopt;
  std::string_view pid = head.substr(tag + 5);
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 10 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(pid) || !digits(counter)) return std::nullopt;
  return std::stol(std::string(pid));
}

std::unique_ptr<TAtomicFileStream> TAtomicFileStream::Create(const std::string& diskPath) {
  if (diskPath.empty() || diskPath.find('\0') != std::string::npos) return nullptr;
  std::optional<std::string> target = FollowLinks(diskPath);
  if (!target) return nullptr;
  // The replaced file's permissions (a player who made it private keeps it private).
  struct stat old {};
  const bool replaces = ::stat(target->c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    std::string temp = TempPathFor(*target);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (replaces) ::fchmod(fd, old.st_mode & 0775);
    return std::unique_ptr<TAtomicFileStream>(new TAtomicFileStream(fd, *target, temp));
  }
  return nullptr;
}

TAtomicFileStream::~TAtomicFileStream() {
  if (!finished_) Commit();
}

size_t TAtomicFileStream::Read(void* buffer, size_t n) {
  (void)buffer;
  (void)n;
  return 0;
}

size_t TAtomicFileStream::Write(const void* buffer, size_t n) {
  if (fd_ < 0 || failed_) return 0;
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd_, in + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failed_ = true;
      break;
    }
    done += size_t(w);
  }
  pos_ += done;
  size_ = std::max(size_, pos_);
  return done;
}

bool TAtomicFileStream::Seek(uint64_t position) {
  if (fd_ < 0 || position > uint64_t(INT64_MAX)) return false;
  if (::lseek(fd_, off_t(position), SEEK_SET) < 0) return false;
  pos_ = position;
  return true;
}

void TAtomicFileStream::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TAtomicFileStream::Commit() {
  if (finished_) return false;
  finished_ = true;
  bool ok = !failed_ && fd_ >= 0 && ::fsync(fd_) == 0;
  if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
    SyncFolder(FolderOf(target_));
    return true;
  }
  ::unlink(temp_.c_str());
  return false;
}

void TAtomicFileStream::Abandon() {
  if (finished_) return;
  finished_ = true;
  CloseFile();
  ::unlink(temp_.c_str());
}

}  // namespace lumessa
