#!/usr/bin/env bash
# What the game executable answers to what scripts, packagers and players do around it: a
# screenshot that cannot be written and an absurd screen size fail the run with one line; a
# file-size limit, a folder in place of a player file, leftover temporaries, a private or linked
# player file are handled and said with --log; an endless input script is refused.
#
#   exits.sh LUMESSA LUMESSA_PACK GAME_DIR
set -euo pipefail
lumessa=$1 pack=$2 game=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
definition_key=t4wqpz81mhvc2r7bnxe
failures=0

fail() {
  echo "FAIL ($1): $2"
  [[ -f $work/err ]] && sed 's/^/    /' "$work/err" | head -n 20
  failures=$((failures + 1))
}

# run USERDIR ARGS...: a short headless run on the data set; status in $status, stderr in
# $work/err (through a pipe, so that a file-size limit on the game does not touch it).
run() {
  local user=$1
  shift
  "$lumessa" --headless --mute --frames 20 --app-dir "$game" --user-dir "$user" "$@" \
    2>&1 >"$work/out" | cat >"$work/err" && status=0 || status=${PIPESTATUS[0]}
}

# expect_failure WHAT TEXT ARGS...: non-zero, exactly one line on stderr holding TEXT.
expect_failure() {
  local what=$1 text=$2
  shift 2
  run "$work/user-$what" "$@"
  if ((status == 0)); then
    fail "$what" "exit status 0"
  elif [[ $(wc -l <"$work/err") -ne 1 || -s $work/out ]] || ! grep -qF -- "$text" "$work/err"; then
    fail "$what" "expected one line with \"$text\""
  else
    echo "ok ($what): $(cat "$work/err")"
  fi
}

# Screenshots a script relies on.
expect_failure "screenshot" "cannot write the screenshot $work/no/such/folder/last.png" \
  --screenshot "$work/no/such/folder/last.png"
expect_failure "screenshot-at" "cannot write the screenshot $work/no/such/folder/f5.png" \
  --screenshot-at "5:$work/no/such/folder/f5.png"

# An input script without end.
expect_failure "endless input" "is larger than 64 MiB" --input /dev/zero

# Screen sizes no display shows, from a copy of the data set with its definition changed.
"$pack" decode --key "$definition_key" "$game/data/ini/Lumessa.ini" "$work/definition.xml"
for size in "65535 65535" "100000 100000" "0 480" "-800 600"; do
  read -r w h <<<"$size"
  rm -rf "$work/app"
  cp -r "$game" "$work/app"
  sed -e "s/name=\"ScreenWidth\" value=\"[0-9]*\"/name=\"ScreenWidth\" value=\"$w\"/" \
    -e "s/name=\"ScreenHeight\" value=\"[0-9]*\"/name=\"ScreenHeight\" value=\"$h\"/" \
    "$work/definition.xml" >"$work/changed.xml"
  grep -q "value=\"$w\"" "$work/changed.xml" || fail "screen $w x $h" "the definition has no ScreenWidth"
  "$pack" encode --key "$definition_key" "$work/changed.xml" "$work/app/data/ini/Lumessa.ini"
  status=0
  "$lumessa" --headless --mute --frames 5 --app-dir "$work/app" --user-dir "$work/user-size" \
    >"$work/out" 2>"$work/err" || status=$?
  if ((status == 0)) || [[ $(wc -l <"$work/err") -ne 1 ]] ||
    ! grep -qF "the screen size $w x $h is outside" "$work/err"; then
    fail "screen $w x $h" "expected a refusal in one line and a non-zero status (got $status)"
  else
    echo "ok (screen $w x $h): $(cat "$work/err")"
  fi
done

# Player files as a first run leaves them.
user=$work/user
run "$user"
((status == 0)) && [[ -f $user/users.dat && -f $user/options.dat ]] ||
  fail "first run" "no clean first run (status $status) or no player files"

# A file-size limit: the saves fail and are logged, the old files stay, the game ends normally.
cp -a "$user" "$work/before"
(ulimit -f 0 && exec "$lumessa" --headless --mute --frames 20 --app-dir "$game" \
  --user-dir "$user" --log) 2>&1 >/dev/null | cat >"$work/err" && status=0 || status=${PIPESTATUS[0]}
if ((status != 0)); then
  fail "file-size limit" "exit status $status (SIGXFSZ is 153)"
elif ! grep -qF "cannot write $user/users.dat" "$work/err"; then
  fail "file-size limit" "the failed save of users.dat is not logged"
elif ! cmp -s "$user/options.dat" "$work/before/options.dat" ||
  ! cmp -s "$user/users.dat" "$work/before/users.dat"; then
  fail "file-size limit" "a player file changed"
else
  echo "ok (file-size limit): the saves failed, were logged, and the files stayed"
fi

# Leftover temporaries: ours whose writer is gone are removed at start-up, nothing else is.
touch "$user/users.dat.tmp-999999999-0" "$user/options.dat.tmp-999999999-7" \
  "$user/users.dat.tmp-$$-0" "$user/notes.tmp-1" "$user/users.dat.tmp-x-1"
run "$user"
if [[ -e $user/users.dat.tmp-999999999-0 || -e $user/options.dat.tmp-999999999-7 ]]; then
  fail "stale temporaries" "a stale temporary is still there"
elif [[ ! -e $user/users.dat.tmp-$$-0 || ! -e $user/notes.tmp-1 || ! -e $user/users.dat.tmp-x-1 ]]; then
  fail "stale temporaries" "a file that is not a stale temporary was removed"
else
  echo "ok (stale temporaries): removed, and only they"
fi
rm -f "$user"/*.tmp-*

# A private player file stays private, and a linked one stays a link whose target is replaced.
mkdir -p "$work/elsewhere"
mv "$user/users.dat" "$work/elsewhere/users.real"
chmod 600 "$work/elsewhere/users.real"
ln -s "$work/elsewhere/users.real" "$user/users.dat"
inode=$(stat -c %i "$work/elsewhere/users.real")
run "$user"
if [[ ! -L $user/users.dat ]]; then
  fail "linked file" "users.dat is no longer a link"
elif [[ $(stat -c %i "$work/elsewhere/users.real") == "$inode" ]]; then
  fail "linked file" "the link's target was not saved"
elif [[ $(stat -c %a "$work/elsewhere/users.real") != 600 ]]; then
  fail "private file" "the saved file has mode $(stat -c %a "$work/elsewhere/users.real")"
else
  echo "ok (private linked file): the link kept, its target saved with mode 600"
fi

# Folders where the player files belong: said with --log, nothing replaced.
for name in users.dat options.dat; do
  rm -rf "$work/user-dir"
  mkdir -p "$work/user-dir/$name/inside"
  run "$work/user-dir" --log
  if ! grep -qF "$work/user-dir/$name: not a file" "$work/err"; then
    fail "$name is a folder" "no log line says so"
  elif [[ ! -d $work/user-dir/$name/inside ]]; then
    fail "$name is a folder" "the folder was replaced"
  else
    echo "ok ($name is a folder): $(grep -F "$name: not a file" "$work/err" | head -n 1)"
  fi
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
