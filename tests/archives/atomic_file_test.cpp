#include "archives/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archives/atomic_file_stream.h"
#include "support/file_size_cap.h"
#include "support/test_files.h"

namespace lumessa {
namespace {

namespace fs = std::filesystem;

using test::TFileSizeCap;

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

// A save interrupted by a crash leaves its temporary behind. Such a leftover, even one with the
// very name this process would choose, never blocks a later save.
TEST(AtomicFileTest, ALeftoverTemporaryNeverBlocksASave) {
  const fs::path folder = test::MakeTestFolder();
  const fs::path file = folder / "users.dat";
  test::WriteFile(file, "old");
  const std::string pid = std::to_string(::getpid());
  for (int n = 0; n < 64; ++n)
    test::WriteFile(folder / ("users.dat.tmp-" + pid + "-" + std::to_string(n)), "left over");
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    ASSERT_TRUE(WriteFileAtomically(file.string(), "new " + std::to_string(save)));
    EXPECT_EQ(test::ReadFile(file), "new " + std::to_string(save));
  }
  EXPECT_EQ(FolderEntries(folder).size(), 65u) << "the leftovers are not the writer's to remove";
}

// Only leftovers of our own pattern whose writer is gone are removed; anything else stays.
TEST(AtomicFileTest, StaleTemporariesAreRemovedAndNothingElse) {
  const fs::path folder = test::MakeTestFolder();
  // A process that is surely gone: a child that has already been reaped.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(::getppid());  // our parent runs
  const std::vector<std::string> stale = {
      "users.dat.tmp-" + dead + "-0",
      "options.dat.tmp-" + dead + "-17",
      "sub/records.dat.tmp-" + dead + "-3",
  };
  const std::vector<std::string> kept = {
      "users.dat",
      "users.dat.tmp-" + live + "-0",  // its writer may still be saving
      "notes.tmp-" + dead,             // not our pattern
      "users.dat.tmp-" + dead + "-x",  // not our pattern
      "users.dat.tmp--0",              // not our pattern
      "x.tmp-" + dead + "-1.bak",      // not our pattern
  };
  for (const std::string& name : stale) test::WriteFile(folder / name, "stale");
  for (const std::string& name : kept) test::WriteFile(folder / name, "kept");
  // A folder and a link with the pattern's name are never ours either.
  fs::create_directories(folder / ("dir.tmp-" + dead + "-1"));
  fs::create_symlink(folder / "users.dat", folder / ("link.tmp-" + dead + "-2"));

  EXPECT_EQ(RemoveStaleTemporaries(folder.string()), int(stale.size()));
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::is_directory(folder / ("dir.tmp-" + dead + "-1")));
  EXPECT_TRUE(fs::is_symlink(folder / ("link.tmp-" + dead + "-2")));
  EXPECT_EQ(RemoveStaleTemporaries((folder / "missing").string()), 0);
}

// A save replaces the content, not what the player set up around the file.
TEST(AtomicFileTest, ASaveKeepsTheModeAndWritesThroughALink) {
  const fs::path folder = test::MakeTestFolder();
  struct TCase {
    mode_t before;
    mode_t after;
  } const modes[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0666, 0664}};
  for (const TCase& c : modes) {
    SCOPED_TRACE(c.before);
    const fs::path file = folder / ("mode" + std::to_string(c.before) + ".dat");
    test::WriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    ASSERT_TRUE(WriteFileAtomically(file.string(), "new"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << "world-writable is dropped, the rest kept";
  }

  // users.dat links to a file in another folder, by a relative path and through a second link.
  const fs::path real = folder / "elsewhere" / "users.real";
  test::WriteFile(real, "old");
  fs::create_symlink("elsewhere/users.real", folder / "hop");
  fs::create_symlink("hop", folder / "users.dat");
  ASSERT_TRUE(WriteFileAtomically((folder / "users.dat").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(folder / "users.dat"));
  EXPECT_TRUE(fs::is_symlink(folder / "hop"));
  EXPECT_EQ(test::ReadFile(real), "new");
  EXPECT_EQ(FolderEntries(folder / "elsewhere"), std::vector<std::string>{"users.real"});

  // A link whose target does not exist yet: the target is created, the link stays.
  fs::create_symlink("elsewhere/new.real", folder / "dangling.dat");
  ASSERT_TRUE(WriteFileAtomically((folder / "dangling.dat").string(), "made"));
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.dat"));
  EXPECT_EQ(test::ReadFile(folder / "elsewhere" / "new.real"), "made");

  // A loop of links cannot be written through; nothing is replaced.
  fs::create_symlink("loop2", folder / "loop1");
  fs::create_symlink("loop1", folder / "loop2");
  EXPECT_FALSE(WriteFileAtomically((folder / "loop1").string(), "x"));
  EXPECT_TRUE(fs::is_symlink(folder / "loop1"));
}

}  // namespace
}  // namespace lumessa
