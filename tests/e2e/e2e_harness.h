// Running the game executable as a player would: a separate process, an application folder made
// on the spot, an input script, screenshots compared with golden pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumessa::e2e {

struct TRunResult {
  int status = -1;  // the exit status; -1 when killed or not started
  std::string out;
  std::string err;
};

// A signal sent to the running game once a file exists (a screenshot of a frame, say), after
// `first` ran.
struct TSignalAt {
  int signal = 0;  // 0: none
  std::filesystem::path whenExists;
  std::function<void()> first;
};

// Runs the game executable with these arguments; kills it after timeoutSeconds.
TRunResult RunGame(const std::vector<std::string>& args, int timeoutSeconds = 120,
                   const TSignalAt& signalAt = {});

// An application folder with an enciphered game definition and resource files.
class TAppFolder {
 public:
  explicit TAppFolder(std::filesystem::path root);
  const std::filesystem::path& Root() const { return root_; }
  // A plain file under the folder ("data/x.png"); folders are created.
  void Write(std::string_view relative, std::string_view bytes) const;
  // Enciphered with the definition-file key, as the game reads its definition and resource files.
  void WriteEnciphered(std::string_view relative, std::string_view text) const;
  void WriteDefinition(std::string_view text) const;

 private:
  std::filesystem::path root_;
};

struct TImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top to bottom
};

// The picture in a PNG file; empty with the reason in `error`.
std::optional<TImage> ReadImage(const std::filesystem::path& path, std::string& error);

// Checks a screenshot against tests/e2e/golden/<name>.png pixel for pixel. With
// LUMESSA_UPDATE_GOLDENS=1 in the environment the golden is replaced instead
// (scripts/update_goldens.sh).
void ExpectMatchesGolden(const std::filesystem::path& screenshot, std::string_view name);
// The same for a text: tests/e2e/golden/<name>.txt holds it exactly.
void ExpectMatchesGoldenText(std::string_view text, std::string_view name);

}  // namespace lumessa::e2e
