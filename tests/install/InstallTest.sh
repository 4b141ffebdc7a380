#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed program as the
# desktop starts it: by name through PATH, under a private Xvfb, with a
# temporary HOME and XDG_CONFIG_HOME. It must come up with its main window,
# keep its settings in the settings folder (nothing beside the program), and
# find its own files in the installed program folder: F1 opens the installed
# help page beside the chime. A termination request delivered twice at once
# (a process group's signal passed on by the parent) ends it cleanly.
set -euo pipefail
build=${1:?usage: InstallTest.sh BUILD_DIR}
tmp=$(mktemp -d)
xvfb_pid= prog_pid=
# Ends a process started here: a termination request, then a kill when it
# has not ended within five seconds (a bound for a stuck one).
stop() {
  local pid=$1 n=50
  kill -TERM "$pid" 2>/dev/null || return 0
  while [ $n -gt 0 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    n=$((n - 1))
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  [ -z "$prog_pid" ] || stop "$prog_pid"
  [ -z "$xvfb_pid" ] || stop "$xvfb_pid"
  rm -rf "$tmp"
}
# Whatever ends the script (a failure, ctest's timeout, an interrupt), what
# it started ends with it; and were the script killed outright, the kernel
# ends them: they are started with a parent-death signal.
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# How long a wait for an event may last: far above what any run needs, it
# only stops a broken run (the common wait of the test suites).
event_wait=180
# wait_for COMMAND...: polls until the command succeeds, or the wait is over.
wait_for() {
  local n=$((event_wait * 10))
  while [ $n -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    n=$((n - 1))
  done
  return 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }

# The layout.
program=$prefix/lib/tavrel/tavrel-converter
[ -x "$program" ] || fail "no program in lib/tavrel"
[ "$(readlink -f "$prefix/bin/tavrel-converter")" = "$(readlink -f "$program")" ] ||
  fail "bin/tavrel-converter does not lead to the program"
for f in help.html sounds/ring001.wav; do
  [ -s "$prefix/lib/tavrel/$f" ] || fail "$f is not beside the installed program"
done
# A PNG of the size the folder names, with alpha (colour type 6).
for n in 16 32 48 64; do
  icon=$prefix/share/icons/hicolor/${n}x${n}/apps/tavrel-converter.png
  if [ ! -s "$icon" ]; then fail "no ${n}x${n} icon"; continue; fi
  header=$(od -An -tx1 -j0 -N26 "$icon" | tr -d ' \n')
  [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "${n}x${n} icon is not a PNG"
  [ $((16#${header:32:8})) -eq $n ] && [ $((16#${header:40:8})) -eq $n ] || fail "${n}x${n} icon has another size"
  [ "${header:50:2}" = 06 ] || fail "${n}x${n} icon has no alpha"
done
entry=$prefix/share/applications/tavrel-converter.desktop
if [ -f "$entry" ]; then
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  grep -qx 'Name=TavrelAndroid手机视频转换器' "$entry" || fail "the entry does not carry the program's name"
  # The program takes no files on its command line: the entry offers to open none.
  ! grep -q '^MimeType=' "$entry" || fail "the entry lists file types the program cannot open"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [ "$exec_name" = tavrel-converter ] && [ -e "$prefix/bin/$exec_name" ] || fail "Exec names no installed program"
  [ -e "$prefix/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "Icon names no installed icon"
else
  fail "no desktop entry"
fi
[ $failed -eq 0 ] || exit 1

# The installed program on a private X server, on a display number the
# server picks itself and writes once it takes connections. It never resets
# when its last client leaves: a client connecting while a reset runs (a
# search for the window ending just as the program connects) would lose its
# connection.
: >"$tmp/display"
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
display_written() { grep -q '^[0-9][0-9]*$' "$tmp/display" || ! kill -0 "$xvfb_pid" 2>/dev/null; }
wait_for display_written || true
num=$(head -n1 "$tmp/display")
[ -n "$num" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$num
# Taken once a client of its own gets an answer from it.
answers() { xdotool getmouselocation >/dev/null 2>&1; }
wait_for answers || { echo "FAIL: the X server on :$num takes no connections"; exit 1; }
mkdir -p "$tmp/home" "$tmp/bin"
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$tmp/opened.txt" >"$tmp/bin/xdg-open"
chmod +x "$tmp/bin/xdg-open"
PATH=$tmp/bin:$prefix/bin:$PATH setpriv --pdeathsig KILL tavrel-converter >"$tmp/program.log" 2>&1 &
prog_pid=$!
window() { xdotool search --onlyvisible --name TavrelAndroid 2>/dev/null | head -n1; }
has_window() { [ -n "$(window)" ] || ! kill -0 "$prog_pid" 2>/dev/null; }
wait_for has_window || true
[ -n "$(window)" ] || { cat "$tmp/program.log"; echo "FAIL: no main window"; exit 1; }
ini=$XDG_CONFIG_HOME/tavrel/option.ini
wait_for grep -q '^SetSkin=0' "$ini" || fail "no settings in $ini after the start"
[ ! -e "$prefix/lib/tavrel/option.ini" ] || fail "settings were written beside the program"

# F1: the help page from the program folder, pressed once the window holds
# the focus (before, the key would go elsewhere).
main=$(window)
xdotool windowfocus "$main" 2>/dev/null || true
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]; }
wait_for focused || fail "the main window never took the focus"
xdotool key F1 2>/dev/null || true
wait_for test -s "$tmp/opened.txt" || true
[ -s "$tmp/opened.txt" ] || fail "F1 opened nothing"
opened=$(head -n1 "$tmp/opened.txt" 2>/dev/null || true)
[ "$(readlink -f "$opened")" = "$(readlink -f "$prefix/lib/tavrel/help.html")" ] ||
  fail "F1 opened '$opened', not the installed help page"

# SIGTERM twice at once, as timeout and make deliver it: one request.
kill -TERM "$prog_pid"
kill -TERM "$prog_pid"
program_ended() { ! kill -0 "$prog_pid" 2>/dev/null; }
if wait_for program_ended; then
  status=0
  wait "$prog_pid" || status=$?
  prog_pid=
  [ $status -eq 0 ] || { cat "$tmp/program.log"; fail "the program ended with $status on a doubled termination request"; }
else
  fail "the program did not end on a doubled termination request"
fi
[ $failed -eq 0 ] && echo "installed program: window, settings in the settings folder, help from the program folder"
exit $failed
