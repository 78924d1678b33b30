# Sourced by the tests that run a program on a virtual X screen (Xvfb) with the SDL
# presenter. Skips the test (exit 77) when a tool is missing; gives a work folder,
# removed at the end with the program ($program_pid) and the server stopped; starts the
# server on a free display and exports DISPLAY and the presenter's settings.
#   fail MESSAGE       prints it with the program's log and errors ($work/log,
#                      $work/program.err) and fails the test
#   wait_for CMD...    waits up to 15 s for the command to succeed
#   shoot              the screen as $work/screen.png
#   pixel X Y          a screen pixel of the last shot as #RRGGBB
#   window_named TEXT  prints the window whose caption is TEXT (compared here:
#                      xdotool's patterns miss Cyrillic captions); fails when none
#   place PREFIX CMD...  waits up to 15 s for CMD to print a window whose geometry X
#                      gives, then sets ${PREFIX}X, Y, WIDTH, HEIGHT and $placed
#                      (a window can be listed and gone, or not mapped yet)
#   click X Y          a left click there, then the pointer out of the way (no
#                      tooltip in the next shot)
#   skip_startup_wizard  waits for the start-up wizard and cancels it

# The desktop's libraries (D-Bus, which SDL opens) keep memory to the end of the process;
# the leak checks of our own code run in the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- program log"; cat "$work/log" 2>/dev/null
  echo "--- program errors"; cat "$work/program.err" 2>/dev/null
  exit 1
}
wait_for() {
  for _ in $(seq 150); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
shoot() {
  xwd -root -silent >"$work/screen.xwd" && convert "xwd:$work/screen.xwd" "$work/screen.png"
}
window_named() {
  local w
  for w in $(xdotool search --name '.' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
place() {
  local prefix=$1 w g
  shift
  for _ in $(seq 150); do
    w=$("$@" 2>/dev/null | head -n1)
    if [ -n "$w" ] && g=$(xdotool getwindowgeometry --prefix "$prefix" --shell "$w" 2>/dev/null) && [ -n "$g" ]; then
      eval "$g"
      placed=$w
      return 0
    fi
    sleep 0.1
  done
  return 1
}
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.2; xdotool mousemove 1000 750; }
readonly startup_wizard="Мастер запуска Glimmerkit"
skip_startup_wizard() {
  place WIZARD_ window_named "$startup_wizard" || fail "no start-up wizard"
  sleep 0.5
  click $((WIZARD_X + 480)) $((WIZARD_Y + 397))  # Отмена
  for _ in $(seq 50); do window_named "$startup_wizard" >/dev/null || return 0; sleep 0.1; done
  fail "the start-up wizard stayed open after Отмена"
}
pixel() { convert "$work/screen.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }

# A free display number, chosen by the server itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export GK_PRESENTER=sdl GK_SCALE=1
