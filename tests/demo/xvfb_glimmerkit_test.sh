#!/usr/bin/env bash
# The program itself on the SDL presenter, on a virtual X screen (Xvfb): once its
# start-up wizard is cancelled it must show the main window (a screenshot must show the
# empty thumbnail grid and the buttons below it where they belong) and end with exit
# status 0 when the close button of our caption is clicked with xdotool. Its settings go to a temporary folder. Exits 77
# (skipped) when a tool is missing.
#   xvfb_glimmerkit_test.sh <glimmerkit>
set -uo pipefail
program=$1
source "$(dirname "$0")/xvfb_screen.sh"
export XDG_CONFIG_HOME="$work/config"

"$program" 2>"$work/program.err" &
program_pid=$!
place "" xdotool search --name '^Glimmerkit' || fail "no main window"
window=$placed
# The start-up wizard comes first; cancelled, it leaves the empty main window.
skip_startup_wizard
place "" echo "$window" || fail "the main window went"  # X, Y, WIDTH, HEIGHT
[ "$WIDTH" -ge 700 ] && [ "$HEIGHT" -ge 450 ] || fail "the main window is ${WIDTH}x${HEIGHT}"

# The thumbnail grid, empty: one colour from top to bottom, other than the dialog
# around it. The add-folder button below it: a face of its own and dark text.
window_shown() {
  shoot || return 1
  local a b c around face p dx
  a=$(pixel $((X + 60)) $((Y + 80))); b=$(pixel $((X + 200)) $((Y + 250))); c=$(pixel $((X + 350)) $((Y + 400)))
  around=$(pixel $((X + 62)) $((Y + 459)))
  face=$(pixel $((X + 20)) $((Y + 470)))
  [ "$a" = "$b" ] && [ "$b" = "$c" ] && [ "$a" != "$around" ] && [ "$face" != "$around" ] || return 1
  for dx in $(seq 30 1 95); do
    p=$(pixel $((X + dx)) $((Y + 474)))
    [ $((16#${p:1:2})) -lt 128 ] && return 0
  done
  return 1
}
wait_for window_shown || fail "the thumbnail grid and the buttons are not on the screen"

# Closing through our caption's close button ends the program with status 0.
xdotool mousemove $((X + WIDTH - 19)) $((Y + 14)); sleep 0.3
xdotool click 1
for _ in $(seq 150); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after the close button"
wait "$program_pid"
status=$?
program_pid=""
[ $status -eq 0 ] || fail "the program ended with status $status"
echo "passed"
