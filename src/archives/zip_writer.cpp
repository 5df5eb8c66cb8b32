/*
 * Drives minizip's writer over a stream the caller keeps alive. Create starts a new archive. Add
 * writes one member with a fixed date in 1 MiB pieces. Finish writes the central directory and
 * clears the handle, after which Add returns false and the destructor does nothing. A writer
 * dropped without Finish still closes its archive.
 */
#include "archives/zip_writer.h"

#include <zip.h>

#include <cstdint>
#include <string>

#include "archives/zip_stream_io.h"

namespace lumessa {

namespace {

zipFile Zip(void* p) {
  return static_cast<zipFile>(p);
}

// 1980-01-01 00:00:00, the earliest date a ZIP entry can hold.
zip_fileinfo FixedDateInfo() {
  zip_fileinfo info{};
  // tm_mon counts from 0, so 0 is January.
  info.tmz_date.tm_year = 1980;
  info.tmz_date.tm_mon = 0;
  info.tmz_date.tm_mday = 1;
  return info;
}

}  // namespace

std::unique_ptr<TZipWriter> TZipWriter::Create(TStream& stream) {
  zlib_filefunc64_def io = ZipStreamFunctions(stream);
  zipFile zip = zipOpen2_64("stream", APPEND_STATUS_CREATE, nullptr, &io);
  if (!zip) return nullptr;
  return std::unique_ptr<TZipWriter>(new TZipWriter(zip));
}

TZipWriter::~TZipWriter() {
  if (zip_) zipClose(Zip(zip_), nullptr);
}

bool TZipWriter::Add(std::string_view name, std::string_view bytes, bool deflate) {
  if (!zip_) return false;
  zip_fileinfo info = FixedDateInfo();
  std::string member(name);
  // Members of 0xFFFFFFFF bytes or more need Zip64 size fields; smaller members keep the plain
  // header.
  int zip64 = bytes.size() >= 0xFFFFFFFFu ? 1 : 0;
  if (zipOpenNewFileInZip64(Zip(zip_), member.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            deflate ? Z_DEFLATED : 0, Z_BEST_COMPRESSION, zip64) != ZIP_OK)
    return false;
  bool ok = true;
  constexpr size_t kChunk = size_t(1) << 20;
  // Pieces of 1 MiB keep each length within unsigned; 2.5 MiB goes as 1, 1 and 0.5 MiB. The loop
  // stops at the first failed write.
  for (size_t at = 0; ok && at < bytes.size(); at += kChunk) {
    std::string_view piece = bytes.substr(at, kChunk);
    ok = zipWriteInFileInZip(Zip(zip_), piece.data(), unsigned(piece.size())) == ZIP_OK;
  }
  // The member is closed even after a failed write, and the result is false if either the write or
  // the close failed.
  return zipCloseFileInZip(Zip(zip_)) == ZIP_OK && ok;
}

bool TZipWriter::Finish() {
  if (!zip_) return false;
  int result = zipClose(Zip(zip_), nullptr);
  // The handle is cleared whatever the result, so the destructor never closes the archive a second
  // time.
  zip_ = nullptr;
  return result == ZIP_OK;
}

}  // namespace lumessa
