// lumessa-pack: the data tool. Enciphers definition files into the hexadecimal text the game
// reads, deciphers them back, shows the XML inside any of the game's own files, and packs a
// folder into the archive that can replace it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archives/atomic_file_stream.h"
#include "archives/cipher.h"
#include "archives/disk_path.h"
#include "archives/program_keys.h"
#include "archives/zip_writer.h"
#include "persistence/xml_storage.h"

namespace fs = std::filesystem;
using namespace lumessa;

namespace {

// 1 is for an operation that failed. 2 is for a bad command line, which also prints the usage
// text.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage:\n"
    "  lumessa-pack encode --key KEY IN OUT   encipher a plain file into hexadecimal text\n"
    "  lumessa-pack decode --key KEY IN OUT   decipher hexadecimal text back into the plain file\n"
    "  lumessa-pack show [--key KEY] FILE     print the XML inside one of the game's files; the\n"
    "                                         key goes by the name (options.dat, users.dat,\n"
    "                                         highscores.dat, records.dat, skills.dat; any\n"
    "                                         other name is a definition or resource file)\n"
    "  lumessa-pack qvd DIR OUT.qvd           pack a folder into an archive (members relative\n"
    "                                         to DIR, \"/\" separators, deflated)\n"
    "  lumessa-pack --help                    show this text\n"
    "Outputs replace their previous file only once complete.\n";

struct TArguments {
  std::string command;
  // Set by the last --key given; an earlier one is overwritten.
  std::optional<std::string> key;
  // The positional arguments, in the order given.
  std::vector<std::string> files;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "lumessa-pack: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "lumessa-pack: %s\n", message.c_str());
  return kExitFailed;
}

// Options may stand anywhere after the command; "--key KEY" and "--key=KEY" both work.
std::optional<TArguments> ParseArguments(int argc, char** argv, std::string& error) {
  TArguments args;
  // main has already checked that argc is at least 2, so argv[1] exists.
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--key") {
      // A trailing "--key" with nothing after it is an error, not an empty key.
      if (i + 1 >= argc) {
        error = "--key needs a value";
        return std::nullopt;
      }
      args.key = argv[++i];
    } else if (arg.starts_with("--key=")) {
      args.key = std::string(arg.substr(6));
    } else if (arg.starts_with("--")) {
      error = "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    } else {
      args.files.emplace_back(arg);
    }
  }
  return args;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Only regular files are read.
  if (!IsRegularFile(path)) return std::nullopt;
  std::unique_ptr<TFileStream> file = TFileStream::Open(path, TFileStream::Mode::Read);
  if (!file) return std::nullopt;
  std::string bytes = file->ReadRest();
  // A read that returns fewer bytes than the file's reported size fails. An empty file gives an
  // empty string, not nullopt.
  if (bytes.size() != file->Size()) return std::nullopt;
  return bytes;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::unique_ptr<TAtomicFileStream> out = TAtomicFileStream::Create(path);
  if (!out) return false;
  if (out->Write(bytes.data(), bytes.size()) != bytes.size()) {
    // Abandoning a short write leaves any existing file at path as it was.
    out->Abandon();
    return false;
  }
  return out->Commit();
}

int RunCipher(const TArguments& args, bool encode) {
  // The key is required and exactly two files are needed; the whole input is held in memory.
  if (!args.key) return UsageError(args.command + " needs --key KEY");
  if (args.files.size() != 2) return UsageError(args.command + " needs IN and OUT");
  const std::string& in = args.files[0];
  const std::string& out = args.files[1];
  std::optional<std::string> input = ReadWholeFile(in);
  if (!input) return Failure("cannot read '" + in + "'");
  std::string output = encode ? EncodeText(*input, *args.key, kTextFormatHex)
                              : DecodeText(*input, *args.key, kTextFormatHex);
  if (!WriteWholeFile(out, output)) return Failure("cannot write '" + out + "'");
  return kExitOk;
}

// The XML text inside an enciphered file, on stdout. A text that is not XML (a wrong key, or not
// a file of the game) is refused rather than printed as garbage.
int RunShow(const TArguments& args) {
  if (args.files.size() != 1) return UsageError("show needs FILE");
  const std::string& in = args.files[0];
  std::optional<std::string> input = ReadWholeFile(in);
  if (!input) return Failure("cannot read '" + in + "'");
  // Without --key, the key is chosen from the input's file name.
  const std::string key = args.key ? *args.key : std::string(ProgramKeyForFile(in));
  std::string text = DecodeText(*input, key, kTextFormatHex);
  // Parsing serves only as a check here; the deciphered text itself is what gets printed.
  if (!LoadStorageFromText(text))
    return Failure("'" + in + "' does not decipher into XML with " +
                   (args.key ? std::string("that key") : "the key of its file name"));
  // Adds a final newline when missing so the shell prompt starts on its own line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  // A short write to stdout, as into a closed pipe, gives the failure code.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? kExitOk : kExitFailed;
}

// The regular files below dir as "/" paths relative to it, in name order so that the same
// folder always packs into the same bytes. The archive being written is left out.
std::optional<std::vector<std::string>> ListFiles(const fs::path& dir, const fs::path& archive,
                                                  std::string& error) {
  std::vector<std::string> files;
  std::error_code ec;
  // weakly_canonical also works for an archive that does not exist yet; the error it may set is
  // overwritten below.
  fs::path archiveFull = fs::weakly_canonical(archive, ec);
  fs::recursive_directory_iterator it(dir, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::error_code same;
    // If the archive does not exist yet, equivalent reports an error and false, so no file is
    // skipped.
    if (fs::equivalent(it->path(), archiveFull, same)) continue;
    // generic_string gives "/" separators on every platform.
    files.push_back(it->path().lexically_relative(dir).generic_string());
  }
  if (ec) {
    error = "cannot list '" + dir.string() + "': " + ec.message();
    return std::nullopt;
  }
  // Sorted by byte value, so "B" comes before "a".
  std::sort(files.begin(), files.end());
  return files;
}

int RunPack(const TArguments& args) {
  if (args.key) return UsageError("qvd takes no --key");
  if (args.files.size() != 2) return UsageError("qvd needs DIR and OUT.qvd");
  const fs::path dir = args.files[0];
  const std::string& out = args.files[1];
  if (!IsDirectory(dir.string())) return Failure("'" + dir.string() + "' is not a folder");
  std::string error;
  std::optional<std::vector<std::string>> files = ListFiles(dir, out, error);
  if (!files) return Failure(error);

  // The archive goes to an atomic stream, so the old OUT survives until Commit.
  std::unique_ptr<TAtomicFileStream> stream = TAtomicFileStream::Create(out);
  if (!stream) return Failure("cannot write '" + out + "'");
  std::unique_ptr<TZipWriter> zip = TZipWriter::Create(*stream);
  if (!zip) {
    stream->Abandon();
    return Failure("cannot write '" + out + "'");
  }
  for (const std::string& name : *files) {
    std::optional<std::string> bytes = ReadWholeFile((dir / name).string());
    if (!bytes) error = "cannot read '" + (dir / name).string() + "'";
    if (bytes && !zip->Add(name, *bytes)) error = "cannot write '" + out + "'";
    // Packing stops at the first unreadable member or failed write.
    if (!error.empty()) break;
  }
  if (error.empty() && !zip->Finish()) error = "cannot write '" + out + "'";
  // The writer refers to *stream, so it is destroyed before the stream is committed or abandoned.
  zip.reset();
  if (error.empty() && !stream->Commit()) error = "cannot write '" + out + "'";
  if (!error.empty()) {
    stream->Abandon();
    return Failure(error);
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  std::string_view first = argv[1];
  // Help is recognised only as the first argument; "encode --help" is reported as an unknown
  // option.
  if (first == "--help" || first == "-h" || first == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  std::string error;
  std::optional<TArguments> args = ParseArguments(argc, argv, error);
  // Option errors are reported as usage errors before the command name is checked.
  if (!args) return UsageError(error);
  if (args->command == "encode") return RunCipher(*args, true);
  if (args->command == "decode") return RunCipher(*args, false);
  if (args->command == "show") return RunShow(*args);
  if (args->command == "qvd") return RunPack(*args);
  return UsageError("unknown command '" + args->command + "'");
}
