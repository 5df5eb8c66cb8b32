// The data tool, run as the data build runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "archives/cipher.h"
#include "archives/data_file.h"
#include "archives/zip_archive.h"
#include "support/test_files.h"

namespace lumessa {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Result of one tool run; status stays -1 when the tool could not be started or did not exit
// normally.
struct TRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the tool through the shell with its path in single quotes and stderr sent into stdout, so a
// message is found whichever stream it went to. The whole output is read to end of file before
// pclose gives the exit status.
TRun RunPack(const std::string& arguments) {
  std::string command = std::string("'") + LUMESSA_PACK_PATH + "' " + arguments + " 2>&1";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails, the run keeps status -1 and empty output, which no test expecting 0, 1 or 2
  // accepts.
  if (!pipe) return run;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  // A run ended by a signal also reports -1 rather than a status code.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Wraps a path in single quotes so the shell passes a path with spaces as one argument.
std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

class LumessaPackTest : public testing::Test {
 protected:
  void SetUp() override { root_ = test::MakeTestFolder(); }
  // Clears the reader and the application folder this test may have set before deleting the
  // folder, so no later test reads through this test's archive.
  void TearDown() override {
    ResetCurrentReader();
    SetApplicationFolder("");
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(LumessaPackTest, PackedFolderReadsBackThroughDataFiles) {
  std::string binary;
  // Each byte takes bits 3 to 10 of i * 131, which depend only on i modulo 2048, so the 70000
  // bytes repeat and deflate well (see the size check at the end).
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131) >> 3);
  const fs::path source = root_ / "stage/data";
  WriteFile(source / "ini/Lumessa.ini", "<root type=\"Game\"/>");
  WriteFile(source / "images/back.png", binary);
  WriteFile(source / "nested/deep/x.txt", "deep");
  WriteFile(source / "empty.txt", "");
  // The output's parent folder must already exist; the bad-argument cases expect "cannot write"
  // for a missing one.
  fs::create_directories(root_ / "game");

  TRun run = RunPack("qvd " + Quoted(source) + " " + Quoted(root_ / "game/data.qvd"));
  ASSERT_EQ(run.status, 0) << run.output;

  std::unique_ptr<TZipArchive> zip =
      TZipArchive::Open(std::make_unique<TMemoryStream>(ReadFile(root_ / "game/data.qvd")));
  ASSERT_TRUE(zip);
  // Members are listed sorted, relative to the source folder, with forward slashes and no folder
  // entries; the empty file is still a member.
  EXPECT_EQ(zip->MemberNames(), (std::vector<std::string>{"empty.txt", "images/back.png",
                                                          "ini/Lumessa.ini", "nested/deep/x.txt"}));
  // With data.qvd in the application folder, paths under %apppath%data are served from the
  // archive, with either separator and any letter case.
  SetApplicationFolder((root_ / "game").string());
  EXPECT_EQ(ReadDataFile("%apppath%data\\ini\\Lumessa.ini"), "<root type=\"Game\"/>");
  EXPECT_EQ(ReadDataFile("%apppath%data/images/back.png"), binary);
  EXPECT_EQ(ReadDataFile("%apppath%data\\NESTED\\deep\\x.txt"), "deep");
  TStreamPtr empty = OpenDataFile("%apppath%data\\empty.txt");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Size(), 0u);
  // Under half the binary's size shows the repetitive file was stored deflated.
  EXPECT_LT(fs::file_size(root_ / "game/data.qvd"), binary.size() / 2);  // deflated
}

TEST_F(LumessaPackTest, PackingTheSameFolderGivesTheSameBytes) {
  WriteFile(root_ / "dir/b.txt", "b");
  WriteFile(root_ / "dir/a/c.txt", "c");
  ASSERT_EQ(RunPack("qvd " + Quoted(root_ / "dir") + " " + Quoted(root_ / "one.qvd")).status, 0);
  ASSERT_EQ(RunPack("qvd " + Quoted(root_ / "dir") + " " + Quoted(root_ / "two.qvd")).status, 0);
  // Two runs over the same folder must give identical bytes.
  EXPECT_EQ(ReadFile(root_ / "one.qvd"), ReadFile(root_ / "two.qvd"));
  // Packing into the folder itself leaves the archive out of itself.
  ASSERT_EQ(RunPack("qvd " + Quoted(root_ / "dir") + " " + Quoted(root_ / "dir/self.qvd")).status,
            0);
  // The second run finds self.qvd already in the folder and still must not pack it.
  ASSERT_EQ(RunPack("qvd " + Quoted(root_ / "dir") + " " + Quoted(root_ / "dir/self.qvd")).status,
            0);
  auto zip = TZipArchive::Open(std::make_unique<TMemoryStream>(ReadFile(root_ / "dir/self.qvd")));
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->MemberNames(), (std::vector<std::string>{"a/c.txt", "b.txt"}));
}

TEST_F(LumessaPackTest, EncodeAndDecodeRoundTrip) {
  std::string plain = "<root type=\"Game\">\r\n";
  // The text carries CR LF and every byte value 0 to 255, so encoding must survive any byte.
  for (int i = 0; i < 256; ++i) plain += static_cast<char>(i);
  WriteFile(root_ / "plain.xml", plain);
  // An existing output file is overwritten.
  WriteFile(root_ / "Lumessa.ini", "an older version");
  TRun encode = RunPack("encode --key 'Mirel key' " + Quoted(root_ / "plain.xml") + " " +
                        Quoted(root_ / "Lumessa.ini"));
  ASSERT_EQ(encode.status, 0) << encode.output;
  const std::string hex = ReadFile(root_ / "Lumessa.ini");
  // The tool's output must match the library's EncodeText with the hex format, and only uppercase
  // hex digits appear.
  EXPECT_EQ(hex, EncodeText(plain, "Mirel key", kTextFormatHex));
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);

  // The key is also accepted in the --key=value form.
  TRun decode = RunPack("decode --key='Mirel key' " + Quoted(root_ / "Lumessa.ini") + " " +
                        Quoted(root_ / "back.xml"));
  ASSERT_EQ(decode.status, 0) << decode.output;
  EXPECT_EQ(ReadFile(root_ / "back.xml"), plain);
  // Only plain.xml, Lumessa.ini and back.xml remain: no temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3);
}

TEST_F(LumessaPackTest, BadArgumentsAndUnreadableInputFailClearly) {
  WriteFile(root_ / "in.txt", "in");
  const std::string in = Quoted(root_ / "in.txt");
  const std::string out = Quoted(root_ / "out.txt");
  struct TCase {
    std::string arguments;
    // 2 for a usage error, 1 for a file that cannot be read or written.
    int status;
    const char* message;
  } cases[] = {
      {"", 2, "no command"},
      {"frobnicate", 2, "unknown command"},
      {"encode " + in + " " + out, 2, "--key"},
      {"encode " + in + " " + out + " --key", 2, "--key needs a value"},
      {"decode --key k " + in, 2, "IN and OUT"},
      {"encode --key k --force " + in + " " + out, 2, "unknown option"},
      {"qvd " + Quoted(root_), 2, "DIR and OUT"},
      {"encode --key k " + Quoted(root_ / "missing.txt") + " " + out, 1, "cannot read"},
      {"encode --key k " + Quoted(root_) + " " + out, 1, "cannot read"},
      {"encode --key k " + in + " " + Quoted(root_ / "no/such/folder/out.txt"), 1, "cannot write"},
      {"qvd " + Quoted(root_ / "missing") + " " + out, 1, "is not a folder"},
  };
  for (const TCase& c : cases) {
    TRun run = RunPack(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    // No failing case may leave an output file, not even a partial one.
    EXPECT_FALSE(fs::exists(root_ / "out.txt")) << c.arguments;
  }
  TRun help = RunPack("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage"), std::string::npos);
}

}  // namespace
}  // namespace lumessa
