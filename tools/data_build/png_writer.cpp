/*
 * Encodes straight-alpha RGBA pixels as an 8-bit RGBA PNG into a string in memory, using libpng
 * write callbacks, then passes the bytes to WriteOutput. The file on disk is therefore replaced
 * only once the whole encoding has succeeded.
 */
#include "png_writer.h"

#include <png.h>

#include <string_view>

#include "recipe.h"

namespace lumessa::datatool {

namespace {

// libpng's write callback: appends each encoded chunk to the string registered with
// png_set_write_fn.
void Append(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing is buffered outside the string, so there is nothing to flush.
void Flush(png_structp) {}

}  // namespace

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
    throw TSourceError(path + ": no picture to write");
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw TSourceError(path + ": out of memory");
  }
  // libpng jumps back here on an encoder error. The structures are destroyed before throwing, and
  // no file has been touched yet.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw TSourceError(path + ": the PNG encoder failed");
  }
  png_set_write_fn(png, &bytes, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Uses the strongest zlib compression; the output is the same pixels, only smaller.
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(y) * size_t(width) * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  WriteOutput(path, bytes);
}

}  // namespace lumessa::datatool
