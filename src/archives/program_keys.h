// The cipher keys of the program's own files, in one place: the game reads and writes with them
// and the data tool finds them by file name, so a save can be read without the game.
#pragma once

#include <string_view>

#include "core/text.h"

namespace lumessa {

// The game definition and the resource files it names.
inline constexpr char kDefinitionFileKey[] = "t4wqpz81mhvc2r7bnxe";
// The options store.
inline constexpr char kOptionsFileKey[] = "m3kq8zvt1xw5rb0nyc7hpd";
// The player files: profiles, high scores, level records.
inline constexpr char kProfilesFileKey[] = "p8vn3kx0qt6wz1rm5hc9yb";
inline constexpr char kHighScoresFileKey[] = "s2hq7mc4xw9vt0kz6rb1pn8jd";
inline constexpr char kRecordsFileKey[] = "r5lk9dw2zq7vm0xc3tb8";
// The heroine's skill-level table, shipped with the data.
inline constexpr char kSkillsFileKey[] = "h6zw1qm8vk3xr9tb0nc4";

static_assert(sizeof(kOptionsFileKey) - 1 == 22);
static_assert(sizeof(kProfilesFileKey) - 1 == 22);
static_assert(sizeof(kHighScoresFileKey) - 1 == 25);
static_assert(sizeof(kRecordsFileKey) - 1 == 20);
static_assert(sizeof(kSkillsFileKey) - 1 == 20);

// The names of the files kept in the user data folder.
inline constexpr std::string_view kOptionsFileName = "options.dat";
inline constexpr std::string_view kProfilesFileName = "users.dat";
inline constexpr std::string_view kHighScoresFileName = "highscores.dat";
inline constexpr std::string_view kRecordsFileName = "records.dat";
// The skill table's file, in the data folder ("data\ini\skills.dat").
inline constexpr std::string_view kSkillsFileName = "skills.dat";

// The key a file of the program is enciphered with, chosen by its name (the last element of a
// path with "/" or "\" separators, any letter case): the four files of the user data folder and
// the skill table have their own keys, every other file is a definition or resource file.
inline std::string_view ProgramKeyForFile(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (EqualsIgnoreCase(name, kOptionsFileName)) return kOptionsFileKey;
  if (EqualsIgnoreCase(name, kProfilesFileName)) return kProfilesFileKey;
  if (EqualsIgnoreCase(name, kHighScoresFileName)) return kHighScoresFileKey;
  if (EqualsIgnoreCase(name, kRecordsFileName)) return kRecordsFileKey;
  if (EqualsIgnoreCase(name, kSkillsFileName)) return kSkillsFileKey;
  return kDefinitionFileKey;
}

}  // namespace lumessa
