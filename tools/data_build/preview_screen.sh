#!/usr/bin/env bash
# Shows one screen of the data set headless and writes what it looks like, also a screen whose
# program class does not exist yet: a copy of the built data set declares it as a plain
# "GameScreen" and lets the main menu's Play button (unlocked) open it (after the logos are
# skipped). The main menu is a plain "GameScreen" there, so it does not ask for a player.
#
#   tools/data_build/preview_screen.sh GS_Options /tmp/options.png [BUILD_DIR] [FRAMES]
#
# BUILD_DIR is the preset's binary folder (default build: the release preset). Run the data
# build first. The screenshot is taken FRAMES frames (default 260) after the start; hover with
# LUMESSA_PREVIEW_MOUSE="X Y" (default: outside of everything).
set -euo pipefail
screen=${1:?screen name, e.g. GS_Options}
out=${2:?output PNG}
build=${3:-build}
frames=${4:-260}
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ $build = /* ]] || build=$root/$build
[[ -f $build/game/data/ini/Lumessa.ini ]] || { echo "preview: no data set in $build/game" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/game" "$work/app"
sed -e "s/splashgs=\"[^\"]*\"//" \
    -e "s/type=\"[A-Za-z]*\" name=\"GS_MainMenu\"/type=\"GameScreen\" name=\"GS_MainMenu\"/" \
    -e "s/type=\"[A-Za-z]*\" name=\"$screen\"/type=\"GameScreen\" name=\"$screen\"/" \
    "$root/data/ini/Lumessa.xml" >"$work/Lumessa.xml"
sed -e "s/gamescreenname=\"GS_Map\"/gamescreenname=\"$screen\"/" -e 's/playable=no/playable=yes/' \
    "$root/data/screens/main_menu.xml" >"$work/main_menu.xml"
"$build/bin/lumessa-data" xml --encipher "$work/Lumessa.xml" "$work/app/data/ini/Lumessa.ini"
"$build/bin/lumessa-data" xml --encipher "$work/main_menu.xml" "$work/app/data/screens/main_menu.xml"

mouse=${LUMESSA_PREVIEW_MOUSE:-"790 10"}
cat >"$work/input" <<INPUT
# click through the two logos (after their fade-in, which takes no clicks), wait for the menu,
# press Play
60 down left 400 300
62 up left 400 300
64 down left 400 300
66 up left 400 300
170 move 400 240
172 down left 400 240
174 up left 400 240
176 move $mouse
INPUT
if [[ $screen == GS_Logos || $screen == GS_MainMenu ]]; then
  printf '20 move %s\n' "$mouse" >"$work/input"
fi
"$build/bin/lumessa" --headless --seed 1 --frames "$frames" --app-dir "$work/app" \
  --user-dir "$work/user" --input "$work/input" --screenshot "$out"
echo "preview: $out"
