/*
 * Turns an SVG into a PNG by running an external renderer, and checks the file on both sides of
 * that call. Before rendering, the SVG root must be <svg> and declare a whole-pixel width and
 * height. After rendering, the PNG header's size must match the declared size. The renderer writes
 * to a ".part" file beside the output, and that file is renamed over the output only once every
 * check has passed. Any failure removes the partial file and throws TSourceError naming the input.
 */
#include "svg_render.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archives/atomic_file.h"
#include "core/text.h"
#include "recipe.h"

// Declared so that posix_spawnp can hand this process's environment to the renderer.
extern char** environ;

namespace lumessa::datatool {

namespace {

// The upper bound for each side, in pixels.
constexpr int kMaxSide = 4096;

// A length in pixels: a plain number or one with "px".
int PixelLength(const TSourceFile& source, pugi::xml_node svg, const char* name) {
  std::string_view text = Trim(svg.attribute(name).value());
  if (text.ends_with("px")) text.remove_suffix(2);
  std::optional<double> v = ParseFloat(text);
  // Only whole numbers are accepted: "100px" becomes 100, while "100.5" fails because int(100.5)
  // is 100, and 0 or 5000 fail the range check.
  if (!v || *v != double(int(*v)) || *v < 1 || *v > kMaxSide)
    source.Fail(svg.offset_debug(), std::string("<svg> needs \"") + name +
                                        "\" in whole pixels (1 to " + std::to_string(kMaxSide) +
                                        "), not \"" + svg.attribute(name).value() + "\"");
  return int(*v);
}

// Reads a big-endian 32-bit value, which is how PNG stores integers; for example, the bytes 00 00
// 01 00 give 256.
uint32_t Be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Runs the program and waits for it; its own messages go straight to our stderr.
int Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow argv's strings, which stay alive until the spawn returns; posix_spawnp
  // needs the terminating null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  // posix_spawnp returns an error number instead of setting errno. It is shifted below -1000
  // (error 2 becomes -1002) so the caller can tell it apart from exit codes and -1.
  if (err != 0) return -err - 1000;
  int status = 0;
  // A wait interrupted by a signal is retried; any other wait error counts as a failure.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child killed by a signal also yields -1, which the caller reports as a failed render.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void RenderSvg(const std::string& in, const std::string& out, const std::string& rsvgPath) {
  TSourceFile source(in);
  pugi::xml_document doc = ParseXml(source);
  pugi::xml_node svg = doc.document_element();
  if (std::string_view(svg.name()) != "svg") source.Fail(0, "the root element must be <svg>");
  const int width = PixelLength(source, svg, "width");
  const int height = PixelLength(source, svg, "height");

  // The temporary sits in the output's folder, so the final rename replaces the output in one
  // step.
  const std::string temporary = out + ".part";
  std::filesystem::path folder = std::filesystem::path(out).parent_path();
  if (!folder.empty() && !CreateFolders(folder.string()))
    throw TSourceError(out + ": cannot create its folder");
  const int status = Run({rsvgPath, "--format=png", "--output=" + temporary, in});
  // Removes the partial PNG before throwing, so a failed build leaves the earlier output
  // untouched.
  auto fail = [&](const std::string& message) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    throw TSourceError(in + ": " + message);
  };
  // Undoes the -1000 encoding to recover the spawn error number for strerror.
  if (status <= -1000) fail("cannot run " + rsvgPath + ": " + std::strerror(-(status + 1000)));
  if (status != 0) fail("does not render (" + rsvgPath + " failed, see above)");

  // 24 bytes cover the 8-byte signature, the first chunk's length and type, and the IHDR width and
  // height at offsets 16 and 20.
  unsigned char header[24] = {};
  std::ifstream png(temporary, std::ios::binary);
  png.read(reinterpret_cast<char*>(header), sizeof header);
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // !png also catches a file shorter than 24 bytes.
  if (!png || std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
    fail("the renderer wrote no PNG");
  if (Be32(header + 16) != uint32_t(width) || Be32(header + 20) != uint32_t(height))
    fail("rendered at " + std::to_string(Be32(header + 16)) + "x" +
         std::to_string(Be32(header + 20)) + " instead of its own " + std::to_string(width) + "x" +
         std::to_string(height));
  // Closed before the rename so the file is no longer held open.
  png.close();
  std::error_code ec;
  std::filesystem::rename(temporary, out, ec);
  if (ec) fail("cannot write " + out + ": " + ec.message());
}

}  // namespace lumessa::datatool
