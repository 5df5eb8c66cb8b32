/*
 * Keeps the process-wide options store: one hierarchical document backed by an enciphered hex-text
 * file in the user data folder. Open reads the file once, on the first Get or Set. When there is
 * no folder, or the file is missing, damaged or cannot be decoded, Open falls back to an empty
 * document under the root name. Reset and SetUserDataFolder drop the document, so the next call
 * reads the file again. Set changes the in-memory document first and then rewrites the whole file,
 * so a failed write leaves the value set for this run only.
 */
#include "persistence/global_options.h"

#include <filesystem>
#include <system_error>

#include "archives/atomic_file.h"
#include "archives/cipher.h"
#include "core/log.h"
#include "core/stream.h"
#include "core/text.h"

namespace lumessa {

namespace {

constexpr std::string_view kRootName = "options";
// Far beyond any real options file; a larger one is treated as damaged rather than read whole.
constexpr uint64_t kMaxFileSize = uint64_t(16) << 20;

// Empty for a missing file; anything else that cannot be read is said in the log.
std::string ReadSmallFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // The error_code overload does not throw; a path that does not exist counts as a first run and
  // logs nothing.
  if (status.type() == std::filesystem::file_type::not_found) return {};
  // Directories and other non-regular paths land here, and so does a path whose status could not
  // be read at all, since its type is none.
  if (status.type() != std::filesystem::file_type::regular) {
    Log("%s: not a file; the options start empty and are not saved", path.c_str());
    return {};
  }
  std::unique_ptr<TFileStream> f = TFileStream::Open(path, TFileStream::Mode::Read);
  // The size is checked before reading, so a file over 16 MiB (16 << 20 bytes) is never loaded
  // into memory.
  if (!f || f->Size() > kMaxFileSize) {
    Log("%s: unreadable or too large; the options start empty", path.c_str());
    return {};
  }
  return f->ReadRest();
}

}  // namespace

void TGlobalOptions::SetUserDataFolder(std::string_view folder) {
  folder_ = folder;
  // Dropping the document makes the next Get or Set read the file in the new folder.
  Reset();
}

void TGlobalOptions::Reset() {
  document_.reset();
}

std::string TGlobalOptions::FilePath() const {
  if (folder_.empty()) return {};
  std::string path = folder_;
  // The separator is added only when missing, so "data" and "data/" both give "data/" followed by
  // the file name.
  if (path.back() != '/') path += '/';
  return path + std::string(kFileName);
}

// A missing, damaged or undecipherable file gives an empty document: defaults everywhere.
void TGlobalOptions::Open() {
  // Once any document is held, even an empty one, the file is not read again until Reset.
  if (document_) return;
  std::string path = FilePath();
  std::string text = path.empty() ? std::string() : ReadSmallFile(path);
  if (!text.empty()) {
    Ref<IHierStorageRoot> doc = NewStorage();
    // The text is deciphered before parsing; only a successful parse replaces the empty state.
    if (doc->LoadFromText(DecodeText(text, kCipherKey, kTextFormatHex)))
      document_ = doc;
    else
      Log("%s: damaged; the options start empty", path.c_str());
  }
  if (!document_) document_ = CreateStorage(kRootName);
}

std::optional<std::string> TGlobalOptions::Get(std::string_view name) {
  Open();
  TVariant v = Query<IHierStorage>(document_)->ReadChildText(name);
  if (v.IsUnassigned()) return std::nullopt;
  return v.ToString();
}

bool TGlobalOptions::Set(std::string_view name, std::string_view value) {
  Open();
  // A name the storage refuses leaves both the document and the file unchanged.
  if (!Query<IHierStorage>(document_)->WriteChildText(name, TVariant(value))) return false;
  std::string path = FilePath();
  std::optional<std::string> text = document_->GetDocumentText();
  // Without a folder the new value lives only in the in-memory document.
  if (path.empty() || !text) return false;
  // Missing folders are created first, and the whole document is re-enciphered and written through
  // WriteFileAtomically.
  if (CreateFolders(folder_) &&
      WriteFileAtomically(path, EncodeText(*text, kCipherKey, kTextFormatHex)))
    return true;
  Log("cannot write %s; the option holds for this run only", path.c_str());
  return false;
}

TGlobalOptions& GlobalOptions() {
  // The function-local static is built on first use; C++ makes that initialization thread-safe.
  static TGlobalOptions options;
  return options;
}

std::optional<std::string> GetGlobalOption(std::string_view name) {
  return GlobalOptions().Get(name);
}

bool SetGlobalOption(std::string_view name, std::string_view value) {
  return GlobalOptions().Set(name, value);
}

}  // namespace lumessa
