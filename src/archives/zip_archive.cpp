/*
 * Reads ZIP archives through minizip over a stream the archive owns. Open wraps the stream in
 * minizip's file functions and then walks the whole central directory once. It records each
 * member's directory position under a case- and separator-folded key. OpenMember looks the key up
 * and seeks straight to that entry. It rejects encrypted members, unknown methods and sizes the
 * archive could not really hold, then inflates the member whole into a memory stream. The CRC is
 * checked when the member is closed. The destructor closes the minizip handle while the stream is
 * still held.
 */
#include "archives/zip_archive.h"

#include <unzip.h>

#include <algorithm>

#include "archives/zip_stream_io.h"
#include "core/log.h"
#include "core/text.h"

namespace lumessa {

namespace {

// Deflate cannot expand data more than about 1032 times; a header claiming more lies.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Lets tiny deflated members pass the ratio test: 1 compressed byte may claim up to 1×1032+1024 =
// 2056 bytes.
constexpr uint64_t kDeflateSlack = 1024;
// Memory is taken as the data really arrives, not as the header announces it.
constexpr uint64_t kInitialReserve = uint64_t(1) << 20;
// Decompression goes in 64 KiB pieces, so the buffer grows only with data that actually arrives.
constexpr unsigned kReadChunk = 1u << 16;

// "Data\Music.OGG" and "data/music.ogg" both become "DATA/MUSIC.OGG".
std::string MemberKey(std::string_view name) {
  std::string key = AsciiUpper(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

unzFile Unz(void* p) {
  return static_cast<unzFile>(p);
}

TStreamPtr Refuse(std::string_view name, const char* why) {
  Log("archive member %.*s skipped: %s", int(name.size()), name.data(), why);
  return nullptr;
}

}  // namespace

std::unique_ptr<TZipArchive> TZipArchive::Open(TStreamPtr stream) {
  if (!stream) return nullptr;
  zlib_filefunc64_def io = ZipStreamFunctions(*stream);
  unzFile unz = unzOpen2_64("stream", &io);  // the name only reaches our own open function
  if (!unz) return nullptr;
  // Only the owning pointer moves, not the stream object, so the address minizip was given stays
  // valid for the archive's life.
  std::unique_ptr<TZipArchive> archive(new TZipArchive(std::move(stream), unz));
  // A damaged directory destroys the archive here, and its destructor closes the minizip handle.
  if (!archive->ReadDirectory()) return nullptr;
  return archive;
}

TZipArchive::~TZipArchive() {
  unzClose(Unz(unz_));
}

// Reads the central directory once, so later opens go straight to their entry.
bool TZipArchive::ReadDirectory() {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(Unz(unz_), &global) != UNZ_OK) return false;
  // An archive with no entries is valid and simply has no members.
  if (global.number_entry == 0) return true;
  int err = unzGoToFirstFile(Unz(unz_));
  while (err == UNZ_OK) {
    unz_file_info64 info{};
    // The first call only learns the name's length, so the buffer below can be sized exactly.
    if (unzGetCurrentFileInfo64(Unz(unz_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(Unz(unz_), nullptr, name.data(), uLong(name.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK)
      return false;
    unz64_file_pos pos{};
    // The saved position lets OpenMember jump back to this entry without scanning the directory
    // again.
    if (unzGetFilePos64(Unz(unz_), &pos) != UNZ_OK) return false;
    // The first of several members with the same name wins, as a search from the start would.
    entries_.try_emplace(MemberKey(name), TEntry{pos.pos_in_zip_directory, pos.num_of_file});
    // names_ keeps every entry, duplicates included, in its stored spelling.
    names_.push_back(std::move(name));
    err = unzGoToNextFile(Unz(unz_));
  }
  // Only a walk that reached the end of the list succeeds; any other error counts as a damaged
  // directory.
  return err == UNZ_END_OF_LIST_OF_FILE;
}

bool TZipArchive::SizeIsPlausible(uint64_t compressed, uint64_t uncompressed, int method) const {
  // A compressed size larger than the whole stream cannot be real.
  if (uncompressed > kMaxMemberSize || compressed > stream_->Size()) return false;
  if (method == 0) return compressed == uncompressed;
  // For example, a 1000-byte deflated member may claim at most 1000×1032+1024 = 1,033,024 bytes.
  if (method == Z_DEFLATED) return uncompressed <= compressed * kMaxDeflateRatio + kDeflateSlack;
  return false;
}

std::optional<std::string> TZipArchive::ReadCurrentMember(uint64_t size) {
  std::string data;
  // At most 1 MiB is reserved up front: a header claiming 200 MiB gets 1 MiB until the data proves
  // more.
  data.reserve(size_t(std::min(size, kInitialReserve)));
  while (data.size() < size) {
    size_t old = data.size();
    // For example, a size of 150000 is read as 65536, 65536 and 18928 bytes.
    auto want = unsigned(std::min<uint64_t>(size - old, kReadChunk));
    data.resize(old + want);
    int got = unzReadCurrentFile(Unz(unz_), data.data() + old, want);
    // Zero or a negative count means the data ended early or failed to inflate before the claimed
    // size was reached.
    if (got <= 0) return std::nullopt;
    // The buffer is trimmed back to the bytes really read, so the loop tests what arrived.
    data.resize(old + size_t(got));
  }
  return data;
}

TStreamPtr TZipArchive::OpenMember(std::string_view name) {
  auto it = entries_.find(MemberKey(name));
  if (it == entries_.end()) return nullptr;
  unz64_file_pos pos{it->second.directoryOffset, it->second.index};
  unz_file_info64 info{};
  if (unzGoToFilePos64(Unz(unz_), &pos) != UNZ_OK ||
      unzGetCurrentFileInfo64(Unz(unz_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return Refuse(name, "damaged directory entry");
  // Bit 0 of the ZIP general-purpose flags marks an encrypted member.
  constexpr uLong kEncrypted = 1;
  if ((info.flag & kEncrypted) != 0) return Refuse(name, "encrypted");
  if (!SizeIsPlausible(info.compressed_size, info.uncompressed_size, int(info.compression_method)))
    return Refuse(name, "unsupported compression or impossible size");
  if (unzOpenCurrentFile(Unz(unz_)) != UNZ_OK) return Refuse(name, "damaged local header");
  std::optional<std::string> data = ReadCurrentMember(info.uncompressed_size);
  // Closing checks the CRC once the whole member was read.
  int closed = unzCloseCurrentFile(Unz(unz_));
  // The member is closed even when reading failed, so no current file stays open for the next
  // OpenMember.
  if (!data || closed != UNZ_OK) return Refuse(name, "damaged data");
  return std::make_unique<TMemoryStream>(std::move(*data));
}

}  // namespace lumessa
