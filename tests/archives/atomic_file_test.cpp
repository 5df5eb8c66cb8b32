#include "archives/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archives/atomic_file_stream.h"
#include "support/test_files.h"

namespace lumessa {
namespace {

namespace fs = std::filesystem;

// Caps the size of any file this process writes, as a full disk would: a write past the cap
// fails (EFBIG) instead of raising SIGXFSZ. Holds for root as well, unlike file permissions.
class TFileSizeCap {
 public:
  explicit TFileSizeCap(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit cap = old_;
    cap.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &cap) == 0;
  }
  ~TFileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileTest, ReplacesTheFileWhole) {
  const fs::path folder = test::MakeTestFolder();
  const fs::path file = folder / "save.dat";
  test::WriteFile(file, "old contents, longer than the new");
  ASSERT_TRUE(WriteFileAtomically(file.string(), "new"));
  EXPECT_EQ(test::ReadFile(file), "new");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"save.dat"});  // no temporary left
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);
}

// Every way a save can fail leaves the old file as it was and no temporary beside it.
TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileUntouched) {
  const std::string oldBytes = "the previous save";
  const std::string bigBytes(256 * 1024, 'x');
  struct TCase {
    const char* name;
    // Tries to replace `target` in a way that must fail; true when it did fail.
    std::function<bool(const fs::path& target)> write;
  } const cases[] = {
      {"the disk fills up in the middle",
       [&](const fs::path& target) {
         TFileSizeCap cap(4096);
         EXPECT_TRUE(cap.ok());
         return !WriteFileAtomically(target.string(), bigBytes);
       }},
      {"a write through the stream fails before the commit",
       [&](const fs::path& target) {
         std::unique_ptr<TAtomicFileStream> stream = TAtomicFileStream::Create(target.string());
         if (!stream) return false;
         TFileSizeCap cap(4096);
         EXPECT_TRUE(cap.ok());
         EXPECT_LT(stream->Write(bigBytes.data(), bigBytes.size()), bigBytes.size());
         EXPECT_EQ(stream->Write("more", 4), 0u) << "a failed stream takes nothing more";
         return !stream->Commit();
       }},
      {"the stream is abandoned",
       [&](const fs::path& target) {
         std::unique_ptr<TAtomicFileStream> stream = TAtomicFileStream::Create(target.string());
         if (!stream) return false;
         EXPECT_EQ(stream->Write("partial", 7), 7u);
         stream->Abandon();
         return !stream->Commit();  // nothing is left to commit
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = test::MakeTestFolder() / c.name;
    const fs::path target = folder / "options.dat";
    test::WriteFile(target, oldBytes);
    EXPECT_TRUE(c.write(target)) << "the write should have failed";
    EXPECT_EQ(test::ReadFile(target), oldBytes);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"options.dat"});
  }
}

TEST(AtomicFileTest, ATargetThatCannotBeReplacedStaysAsItWas) {
  const fs::path folder = test::MakeTestFolder();
  // A folder stands where the file goes: the rename fails, for root too.
  const fs::path target = folder / "profile.dat";
  test::WriteFile(target / "inside", "kept");
  EXPECT_FALSE(WriteFileAtomically(target.string(), "new"));
  EXPECT_EQ(test::ReadFile(target / "inside"), "kept");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"profile.dat"});

  // A missing folder: nothing can be created, nothing is.
  EXPECT_FALSE(WriteFileAtomically((folder / "missing" / "x.dat").string(), "new"));
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

}  // namespace
}  // namespace lumessa
