/*
 * Checks how data files are found, read and written. A relative path is resolved below the
 * application folder, and backslashes and slashes are interchangeable. Letter case is ignored for
 * disk names and archive members, and a folder may be packed as an archive carrying the archive
 * extension. Lookups keep process-wide state (the application folder, the extension, and a current
 * reader that answers later requests below its path), so a fixture resets it around each test in a
 * fresh folder. Writes go only to plain folders and replace the file when the stream is released;
 * the last test covers the buffered read stream on its own.
 */
#include "archives/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "archives/atomic_file.h"
#include "archives/buffered_file_stream.h"
#include "archives/resource_reader.h"
#include "support/test_files.h"

namespace lumessa {
namespace {

namespace fs = std::filesystem;
using test::MakeZip;
using test::ReadFile;
using test::WriteFile;

// Each test runs in a fresh folder that is also the current directory, as the application folder
// is for the game, with the process-wide state of the data files reset.
class DataFileTest : public testing::Test {
 protected:
  // Moves into the fresh folder and clears the application folder, so relative lookups fall back
  // on the working directory. The extension is pinned to .qvd, and the current reader is cleared
  // so no earlier test's reader can answer.
  void SetUp() override {
    root_ = test::MakeTestFolder();
    previousDirectory_ = fs::current_path();
    fs::current_path(root_);
    SetApplicationFolder("");
    SetArchiveExtension(".qvd");
    ResetCurrentReader();
  }
  // Undoes SetUp in reverse order, restoring the previous working directory before the test folder
  // is deleted.
  void TearDown() override {
    ResetCurrentReader();
    SetApplicationFolder("");
    fs::current_path(previousDirectory_);
    fs::remove_all(root_);
  }

  fs::path root_;
  fs::path previousDirectory_;
};

// "<none>" when the file is found nowhere, so an empty file and a missing one differ.
std::string Read(std::string_view path) {
  // The true argument opens for reading, and the result is null when neither disk nor archive
  // holds the file; the false used by later tests opens for writing.
  TStreamPtr stream = OpenDataFile(path, true);
  return stream ? stream->ReadRest() : "<none>";
}

TEST_F(DataFileTest, SlashAndBackslashPathsFindTheSameFile) {
  SetApplicationFolder(root_.string());
  const char* paths[] = {"data\\ini\\x.ini",          "data/ini/x.ini",
                         "data\\ini/x.ini",           "%apppath%data/ini/x.ini",
                         "%APPPATH%data\\ini\\x.ini", "./data/ini/x.ini"};
  WriteFile(root_ / "data/ini/x.ini", "plain");
  WriteFile(root_ / "packed.qvd", MakeZip({{"ini/x.ini", "packed"}}));
  // The reader is reset before each lookup so every path form is resolved from scratch, not served
  // by the reader the previous form left. The packed variant swaps "data" for "packed", so the
  // lookup must open packed.qvd as if it were that folder.
  for (const char* path : paths) {
    ResetCurrentReader();
    EXPECT_EQ(Read(path), "plain") << path;
    std::string packedPath = path;
    packedPath.replace(packedPath.find("data"), 4, "packed");
    ResetCurrentReader();
    EXPECT_EQ(Read(packedPath), "packed") << packedPath;
  }
}

TEST_F(DataFileTest, PlainFileWinsOverArchive) {
  WriteFile(root_ / "data/ini/x.ini", "plain");
  WriteFile(root_ / "data/ini.qvd", MakeZip({{"x.ini", "inner archive"}}));
  WriteFile(root_ / "data.qvd", MakeZip({{"ini/x.ini", "outer archive"}}));
  // A plain file at the path is preferred over both the folder's own archive and an archive of its
  // parent.
  EXPECT_EQ(Read("data\\ini\\x.ini"), "plain");
  EXPECT_EQ(ReadDataFile("data\\ini\\x.ini"), "plain");
}

TEST_F(DataFileTest, ExistingDirectoryNeverConsultsItsArchive) {
  WriteFile(root_ / "data/other.txt", "other");
  WriteFile(root_ / "data.qvd", MakeZip({{"ini/y.ini", "packed"}, {"z.txt", "packed"}}));
  // A data folder exists on disk, so data.qvd is never opened and members found only in the
  // archive count as missing.
  EXPECT_EQ(Read("data\\ini\\y.ini"), "<none>");
  EXPECT_EQ(Read("data\\z.txt"), "<none>");
  // Not even once a plain folder of the data is the current reader.
  EXPECT_EQ(Read("data\\other.txt"), "other");
  EXPECT_EQ(Read("data\\z.txt"), "<none>");
  // Where OpenDataFile gives null, ReadDataFile gives an empty string.
  EXPECT_EQ(ReadDataFile("data\\ini\\y.ini"), "");
}

TEST_F(DataFileTest, MemberDifferingInLetterCaseIsFound) {
  WriteFile(root_ / "data.qvd", MakeZip({{"Ini/X.INI", "packed"}}));
  EXPECT_EQ(Read("data\\ini\\x.ini"), "packed");
  // This second lookup is served by the current reader the first one set, which must also match
  // member names regardless of case.
  EXPECT_EQ(Read("DATA\\INI\\x.Ini"), "packed");  // through the current reader
}

TEST_F(DataFileTest, DiskNamesDifferingInLetterCaseAreFound) {
  WriteFile(root_ / "Data/INI/Lumessa.ini", "plain");
  WriteFile(root_ / "Sounds.QVD", MakeZip({{"click.ogg", "packed"}}));
  // Each folder and file name matches regardless of case, and "Sounds.QVD" matches "sounds" with
  // its extension in another case.
  EXPECT_EQ(Read("data\\ini\\lumessa.ini"), "plain");
  EXPECT_EQ(Read("DATA/Ini/LUMESSA.INI"), "plain");
  EXPECT_EQ(Read("sounds\\click.ogg"), "packed");
  EXPECT_EQ(Read("data\\ini\\missing.ini"), "<none>");
}

TEST_F(DataFileTest, ArchiveOfASubfolderIsFoundBelowAPlainFolder) {
  WriteFile(root_ / "data/a.txt", "a");
  WriteFile(root_ / "data/ini.qvd", MakeZip({{"x.ini", "packed"}}));
  EXPECT_EQ(Read("data\\ini\\x.ini"), "packed");
  // The data folder has no ini subfolder, so the lookup descends to data/ini.qvd. That archive
  // becomes the current reader, named by its path in backslash form.
  EXPECT_EQ(CurrentReaderPath(), "data\\ini");
}

// The current reader answers first; when it is a plain folder its miss must not hide a packed
// folder below it.
TEST_F(DataFileTest, CurrentPlainFolderDoesNotHideAPackedSubfolder) {
  WriteFile(root_ / "data/a.txt", "a");
  WriteFile(root_ / "data/ini.qvd", MakeZip({{"x.ini", "packed"}}));
  EXPECT_EQ(Read("data\\a.txt"), "a");
  EXPECT_EQ(CurrentReaderPath(), "data");
  // The current reader "data" does not hold ini\x.ini, so the lookup must go on to the archive
  // below it; the later read of a.txt must still find the plain file.
  EXPECT_EQ(Read("data\\ini\\x.ini"), "packed");
  EXPECT_EQ(Read("data\\a.txt"), "a");
}

TEST_F(DataFileTest, CurrentArchiveServesLaterRequests) {
  WriteFile(root_ / "data.qvd", MakeZip({{"a.txt", "a"}, {"ini/x.ini", "x"}}));
  EXPECT_EQ(Read("data\\a.txt"), "a");
  EXPECT_EQ(CurrentReaderPath(), "data");
  EXPECT_EQ(Read("data\\ini\\x.ini"), "x");
  EXPECT_EQ(Read("data\\missing.txt"), "<none>");
  // The current reader's path must match whole folder names: "datax" starts with "data" but is
  // another folder, and nothing named datax exists on disk or packed.
  EXPECT_EQ(Read("datax\\a.txt"), "<none>");  // a longer folder name is not below "data"
  ResetCurrentReader();
  EXPECT_EQ(CurrentReaderPath(), "");
}

TEST_F(DataFileTest, PathWithoutFolderIsLookedUpInTheCurrentDirectory) {
  WriteFile(root_ / "top.txt", "top");
  EXPECT_EQ(Read("top.txt"), "top");
  // A path with no folder makes the working directory the current reader, reported as "."; an
  // empty path finds nothing.
  EXPECT_EQ(CurrentReaderPath(), ".");
  EXPECT_EQ(Read("nothing.txt"), "<none>");
  EXPECT_EQ(Read(""), "<none>");
}

// The program never changes its working directory: the application folder anchors every
// relative path, for reading and for writing, and absolute paths stay as they are.
TEST_F(DataFileTest, RelativePathsLieBelowTheApplicationFolder) {
  const fs::path app = root_ / "game";
  WriteFile(app / "data/x.txt", "app");
  WriteFile(app / "top.txt", "top");
  WriteFile(root_ / "data/x.txt", "working directory");
  SetApplicationFolder(app.string());
  const std::pair<const char*, const char*> cases[] = {
      {"data\\x.txt", "app"},          {"data/x.txt", "app"}, {".\\data\\x.txt", "app"},
      {"%apppath%data\\x.txt", "app"}, {"top.txt", "top"},    {"./top.txt", "top"},
  };
  for (auto [path, expected] : cases) {
    ResetCurrentReader();
    EXPECT_EQ(Read(path), expected) << path;
  }
  // An absolute path is used as given, ignoring the application folder.
  EXPECT_EQ(Read((root_ / "data/x.txt").string()), "working directory");

  // Writes are anchored at the application folder too, and nothing may appear below the working
  // directory.
  EXPECT_TRUE(WriteDataFileAtomically("saves\\new.dat", "saved", true));
  EXPECT_EQ(ReadFile(app / "saves/new.dat"), "saved");
  EXPECT_TRUE(OpenDataFile("out.dat", false));
  EXPECT_TRUE(fs::exists(app / "out.dat"));
  EXPECT_FALSE(fs::exists(root_ / "saves"));
  EXPECT_FALSE(fs::exists(root_ / "out.dat"));

  // Reset: no application folder, the working directory again, the default extension.
  SetArchiveExtension(".pak");
  // ResetDataFileState clears the application folder, the extension and the current reader
  // together, so the plain copy in the working directory is found again.
  ResetDataFileState();
  EXPECT_EQ(ApplicationFolder(), "");
  EXPECT_EQ(ArchiveExtension(), ".qvd");
  EXPECT_EQ(CurrentReaderPath(), "");
  EXPECT_EQ(Read("data\\x.txt"), "working directory");
}

TEST_F(DataFileTest, DamagedArchivesYieldNothing) {
  std::string zip = MakeZip({{"ini/x.ini", std::string(3000, 'x')}});
  WriteFile(root_ / "cut.qvd", zip.substr(0, zip.size() / 2));
  WriteFile(root_ / "text.qvd", "not an archive at all");
  WriteFile(root_ / "empty.qvd", "");
  for (const char* path : {"cut\\ini\\x.ini", "text\\ini\\x.ini", "empty\\ini\\x.ini"}) {
    EXPECT_EQ(Read(path), "<none>") << path;
    EXPECT_EQ(ReadDataFile(path), "") << path;
  }
}

TEST_F(DataFileTest, MemberClaimingAHugeSizeOnDiskYieldsNothing) {
  // Stored without compression, so the size fields sit at fixed offsets in the local header and in
  // the central directory entry, which is found by its signature.
  std::string zip = MakeZip({{"x.ini", "hello"}}, /*deflate=*/false);
  // Claim 2 GiB in both the local header (offset 22) and the central directory (offset 24).
  const std::string huge = "\xF0\xFF\xFF\x7F";
  zip.replace(22, 4, huge);
  size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  zip.replace(central + 24, 4, huge);
  WriteFile(root_ / "data.qvd", zip);
  // A member claiming a size far beyond the archive is reported missing rather than read.
  EXPECT_EQ(Read("data\\x.ini"), "<none>");
}

TEST_F(DataFileTest, ResourceReaderKinds) {
  WriteFile(root_ / "plain/a.txt", "a");
  WriteFile(root_ / "packed.qvd", MakeZip({{"a.txt", "packed"}}));
  WriteFile(root_ / "bare", MakeZip({{"a.txt", "bare"}}));  // an archive named exactly so
  WriteFile(root_ / "broken.qvd", "PK but no archive");
  struct TCase {
    const char* folder;
    TReaderKind kind;
    const char* member;
  } cases[] = {
      {"plain", TReaderKind::Folder, "a"},        {"plain\\", TReaderKind::Folder, "a"},
      {"packed", TReaderKind::Archive, "packed"}, {"bare", TReaderKind::Archive, "bare"},
      {"broken", TReaderKind::None, "<none>"},    {"missing", TReaderKind::None, "<none>"},
      {"res:plain", TReaderKind::None, "<none>"}, {"", TReaderKind::None, "<none>"},
  };
  for (const TCase& c : cases) {
    // In every case here Create returns a reader, even for a missing or broken source. Kind tells
    // which kind it is, BasePath keeps the argument verbatim, and a None reader opens no member;
    // "A.TXT" also checks case-free member lookup.
    Ref<TResourceReader> reader = TResourceReader::Create(c.folder);
    EXPECT_EQ(reader->BasePath(), c.folder);
    EXPECT_EQ(reader->Kind(), c.kind) << c.folder;
    TStreamPtr stream = reader->OpenMember("A.TXT");
    EXPECT_EQ(stream ? stream->ReadRest() : "<none>", c.member) << c.folder;
  }
}

TEST_F(DataFileTest, WritingNeverTouchesAnArchive) {
  const std::string archive = MakeZip({{"save.txt", "packed"}});
  WriteFile(root_ / "data.qvd", archive);
  // With only data.qvd present, writing fails because an archive is never opened for writing; the
  // res: forms are refused in either letter case.
  EXPECT_FALSE(OpenDataFile("data\\save.txt", false));  // no plain folder to write into
  EXPECT_FALSE(OpenDataFile("res:data\\save.txt", false));
  EXPECT_FALSE(OpenDataFile("RES:save.txt", false));

  fs::create_directory(root_ / "data");
  TStreamPtr out = OpenDataFile("data/save.txt", false);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->WriteText("written"));
  // Releasing the stream is what commits the written text to the file.
  out.reset();
  EXPECT_EQ(ReadFile(root_ / "data/save.txt"), "written");
  EXPECT_EQ(ReadFile(root_ / "data.qvd"), archive);
  EXPECT_EQ(Read("data\\save.txt"), "written");
}

TEST_F(DataFileTest, WritingReplacesTheFileWhenTheStreamIsReleased) {
  WriteFile(root_ / "Saves/Users.DAT", "the previous, longer content");
  TStreamPtr out = OpenDataFile("saves\\users.dat", false);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->WriteText("new"));
  // Until the stream is released, the file keeps its old content.
  EXPECT_EQ(ReadFile(root_ / "Saves/Users.DAT"), "the previous, longer content");
  out.reset();
  EXPECT_EQ(ReadFile(root_ / "Saves/Users.DAT"), "new");
  // One file, under the name it had: no twin in another letter case, no temporary left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "Saves"), fs::directory_iterator()), 1);
  struct stat st {};
  ASSERT_EQ(stat((root_ / "Saves/Users.DAT").c_str(), &st), 0);
  // The replaced file must not be writable by others.
  EXPECT_EQ(st.st_mode & S_IWOTH, 0u);
}

TEST_F(DataFileTest, WritingNeedsAFileName) {
  fs::create_directory(root_ / "dir");
  // A path naming an existing folder, a path with a trailing separator, or an empty path gives no
  // stream; a plain file name gives one.
  EXPECT_FALSE(OpenDataFile("dir", false));  // an existing folder is not a file
  EXPECT_FALSE(OpenDataFile("dir\\", false));
  EXPECT_FALSE(OpenDataFile("", false));
  EXPECT_TRUE(OpenDataFile("top.dat", false));
}

TEST(BufferedFileStream, ReadsAndSeeksLikeTheFile) {
  const fs::path folder = test::MakeTestFolder();
  std::string content(3500, '\0');
  std::mt19937 rng(3);
  for (char& c : content) c = static_cast<char>(rng());
  WriteFile(folder / "f.bin", content);
  std::unique_ptr<TBufferedFileStream> stream =
      TBufferedFileStream::Open((folder / "f.bin").string());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), content.size());
  uint64_t pos = 0;
  // Random seeks to any position up to and including the end are mixed with reads of up to 1499
  // bytes. Each read must return min(n, bytes left); for example, 1200 bytes asked at position
  // 3000 of 3500 gives 500.
  for (int step = 0; step < 500; ++step) {
    if (rng() % 4 == 0) {
      pos = rng() % (content.size() + 1);
      ASSERT_TRUE(stream->Seek(pos));
    }
    size_t n = rng() % 1500;
    std::string got(n, '\0');
    size_t read = stream->Read(got.data(), n);
    size_t expected = std::min<uint64_t>(n, content.size() - pos);
    ASSERT_EQ(read, expected);
    ASSERT_EQ(got.substr(0, read), content.substr(pos, read));
    pos += read;
    ASSERT_EQ(stream->Position(), pos);
  }
  // Seeking past the end fails, a write to this read-only stream takes nothing, and opening a
  // folder gives null.
  EXPECT_FALSE(stream->Seek(content.size() + 1));
  EXPECT_EQ(stream->Write("x", 1), 0u);
  EXPECT_FALSE(TBufferedFileStream::Open(folder.string()));  // a folder is not a file
  fs::remove_all(folder);
}

}  // namespace
}  // namespace lumessa
