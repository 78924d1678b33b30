#!/usr/bin/env bash
# The demonstration program on the SDL presenter, on a virtual X screen (Xvfb), driven
# from outside like a user would: xdotool moves the mouse into the child, clicks and
# types; the program's log must show the messages in order; a screenshot (xwd, read
# with ImageMagick) must show the windows' pixels where they belong and the popup at
# its screen position; a click on our caption's close button must end the program with
# exit status 0. Without any display the program must stop with a message naming
# DISPLAY and WAYLAND_DISPLAY. Exits 77 (skipped) when a tool is missing.
#   xvfb_demo_test.sh <presenter_demo>
set -uo pipefail
demo=$1
# The desktop's libraries keep memory to the end of the process (xvfb_screen.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# With no display at all the program says so and stops; it does not crash.
message=$(env -u DISPLAY -u WAYLAND_DISPLAY GK_PRESENTER=sdl "$demo" 2>&1 >/dev/null)
status=$?
if [ $status -ne 1 ] || [[ "$message" != *DISPLAY*WAYLAND_DISPLAY* ]]; then
  echo "FAILED: without a display the program ended with status $status: $message"
  exit 1
fi

source "$(dirname "$0")/xvfb_screen.sh"

"$demo" "$work/log" 2>"$work/program.err" &
program_pid=$!
wait_for grep -q '^ready' "$work/log" || fail "the program did not start"
ready=$(grep '^ready' "$work/log")
child=${ready#*child=}; child=${child%% *}
close=${ready#*close=}; close=${close%% *}
cx=$((${child%,*} + 30)); cy=$((${child#*,} + 40))

shows() { shoot && [ "$(pixel "$1" "$2")" = "$3" ]; }
wait_for shows "$cx" "$cy" '#3366CC' || fail "the child is not on the screen"

# Move, click, type.
xdotool mousemove "$cx" "$cy"; sleep 0.3
xdotool click 1; sleep 0.3
xdotool type --delay 50 'hi'; sleep 0.5

# The messages, in order (others may lie between).
expected=("child WM_MOUSEMOVE 30,40" "child WM_LBUTTONDOWN 30,40" "child WM_LBUTTONUP 30,40"
          "child WM_CHAR h" "child WM_CHAR i")
at=0
while IFS= read -r line; do
  [ $at -lt ${#expected[@]} ] && [ "$line" = "${expected[$at]}" ] && at=$((at + 1))
done <"$work/log"
[ $at -eq ${#expected[@]} ] || fail "the log lacks \"${expected[$at]}\""

# The screenshot: pixels where they belong.
shoot || fail "no screenshot (xwd, ImageMagick)"
check() {
  local got
  got=$(pixel "$1" "$2")
  [ "${got^^}" = "${3^^}" ] || fail "screen pixel ($1, $2) is $got, not $3 ($4)"
}
check $((${child%,*} + 200)) $((${child#*,} + 100)) '#E07020' "the child, orange after the click"
check $((${child%,*} - 8)) $((${child#*,} + 140)) '#F0F0F0' "the main window's client area"
check 565 145 '#FFF3B0' "the popup at its screen position"
check 555 145 '#000000' "the screen beside the popup"
check 100 60 '#000000' "the screen above the main window"

# Closing through our caption's close button ends the program with status 0.
xdotool mousemove "${close%,*}" "${close#*,}"; sleep 0.3
xdotool click 1
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after the close button"
wait "$program_pid"
status=$?
program_pid=""
[ $status -eq 0 ] || fail "the program ended with status $status"
grep -q '^main WM_CLOSE' "$work/log" || fail "no WM_CLOSE in the log"
echo "passed"
