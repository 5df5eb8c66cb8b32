#!/usr/bin/env bash
# The built data set, start-up to the main menu: the game runs headless with a scripted player
# (tests/e2e/main_menu.input), exits cleanly and silently, and its last frame equals the golden
# picture. The same run on a copy whose binary folders are packed into ".qvd" archives (as an
# install has them) must give the same picture.
#
#   main_menu.sh LUMESSA LUMESSA_PACK LUMESSA_DATA GAME_DIR            the test
#   main_menu.sh --update LUMESSA LUMESSA_PACK LUMESSA_DATA GAME_DIR   writes the golden anew
#   (as does LUMESSA_UPDATE_GOLDENS=1 in the environment: scripts/update_goldens.sh)
set -euo pipefail
update=no
if [[ ${LUMESSA_UPDATE_GOLDENS:-} == 1 ]]; then
  update=yes
fi
if [[ ${1:-} == --update ]]; then
  update=yes
  shift
fi
lumessa=$1 pack=$2 data=$3 game=$4
here=$(cd "$(dirname "$0")" && pwd)
golden=$here/golden/main_menu.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME APPDIR: the scripted start-up; the last frame goes to $work/NAME.png
run() {
  local status=0
  "$lumessa" --headless --seed 7 --frames 400 --app-dir "$2" --user-dir "$work/user-$1" \
    --input "$here/main_menu.input" --screenshot "$work/$1.png" >"$work/$1.out" 2>"$work/$1.err" ||
    status=$?
  if ((status != 0)) || [[ -s $work/$1.out || -s $work/$1.err ]]; then
    echo "FAIL ($1): exit status $status, output:"
    cat "$work/$1.out" "$work/$1.err"
    exit 1
  fi
}

run plain "$game"
if [[ $update == yes ]]; then
  cp "$work/plain.png" "$golden"
  echo "golden written: $golden"
  exit 0
fi
if ! "$data" compare "$work/plain.png" "$golden"; then
  cp "$work/plain.png" "${TMPDIR:-/tmp}/lumessa_main_menu_actual.png"
  echo "FAIL: the main menu does not look like $golden"
  echo "  (this run's picture: ${TMPDIR:-/tmp}/lumessa_main_menu_actual.png; after an intended"
  echo "  change of the data or of drawing, write the golden anew with scripts/update_goldens.sh)"
  exit 1
fi
echo "ok: the main menu is up and looks as it should"

cp -r "$game" "$work/packed"
for folder in fonts images music sounds; do
  "$pack" qvd "$work/packed/data/$folder" "$work/packed/data/$folder.qvd"
  rm -r "$work/packed/data/$folder"
done
run packed "$work/packed"
if ! "$data" compare "$work/packed.png" "$work/plain.png"; then
  echo "FAIL: the data set packed into archives does not give the same picture"
  exit 1
fi
echo "ok: the same from archives"
