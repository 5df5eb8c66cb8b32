/*
 * Opens the source behind one data folder path once, when the reader is created. The source is a
 * directory found on disk with case-insensitive matching, or else a file of that name, or else the
 * name plus the archive extension, opened as a ZIP archive. OpenMember then works by the kind that
 * was found. A reader that found nothing returns no stream for any name.
 */
#include "archives/resource_reader.h"

#include "archives/buffered_file_stream.h"
#include "archives/data_file.h"
#include "archives/disk_path.h"
#include "core/log.h"
#include "core/text.h"

namespace lumessa {

namespace {

// Strips every trailing "\" or "/", so "data\music\" and "data\music" look up the same folder.
std::string_view WithoutTrailingSeparator(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return path;
}

}  // namespace

Ref<TResourceReader> TResourceReader::Create(std::string_view folderPath) {
  Ref<TResourceReader> reader(new TResourceReader(folderPath));
  reader->OpenSource();
  return reader;
}

void TResourceReader::OpenSource() {
  // basePath_ stays exactly as given; only the lookup uses the stripped form.
  std::string_view folder = WithoutTrailingSeparator(basePath_);
  // An empty folder is what is left above an absolute path; the root holds no data folders.
  if (folder.empty() || StartsWithIgnoreCase(folder, "res:")) return;
  std::string disk = ToDiskPath(folder);
  std::optional<std::string> found = FindOnDisk(disk);
  if (found && IsDirectory(*found)) {
    kind_ = TReaderKind::Folder;
    diskFolder_ = std::move(*found);
    return;
  }
  // The archive extension is tried only when the bare name is missing. A plain file that has the
  // folder's exact name is itself opened as an archive.
  if (!found) found = FindOnDisk(disk + ArchiveExtension());
  if (found) OpenArchive(*found);
}

void TResourceReader::OpenArchive(const std::string& diskPath) {
  archive_ = TZipArchive::Open(TBufferedFileStream::Open(diskPath));
  if (archive_) {
    kind_ = TReaderKind::Archive;
  } else {
    // A failed archive leaves kind_ at None, so every later OpenMember returns nothing. The caller
    // learns of the failure only through Kind().
    Log("%s is not a readable archive; ignored", diskPath.c_str());
  }
}

TStreamPtr TResourceReader::OpenMember(std::string_view name) {
  switch (kind_) {
    case TReaderKind::Folder: {
      // The member name is turned into "/" form and looked up below the directory that was found,
      // element by element, ignoring case.
      std::optional<std::string> file = FindOnDisk(diskFolder_ + "/" + ToDiskPath(name));
      if (!file || !IsRegularFile(*file)) return nullptr;
      return TFileStream::Open(*file, TFileStream::Mode::Read);
    }
    case TReaderKind::Archive:
      // archive_ is set whenever kind_ is Archive, because OpenArchive sets both together.
      return archive_->OpenMember(name);
    case TReaderKind::None:
      break;
  }
  return nullptr;
}

}  // namespace lumessa
