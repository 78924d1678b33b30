#!/usr/bin/env bash
# A new user's first minutes with the program on the SDL presenter, on a virtual X
# screen (Xvfb), driven by real X input (xdotool, the mouse only: with no window
# manager no window has the keyboard focus): start, "Добавить папку...", open the home
# folder in the folder dialog and choose its picture folder, OK; the thumbnails come
# in and the first picture is previewed; select the third; zoom in twice; close with
# the caption's close box (status 0). Each step's screenshot is kept in the artefacts
# folder. The program's home and settings are temporary folders. Exits 77 (skipped)
# when a tool is missing.
#   xvfb_session_test.sh <glimmerkit> <artefacts folder>
set -uo pipefail
program=$1
artefacts=$2
source "$(dirname "$0")/xvfb_screen.sh"
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$HOME/pictures" "$artefacts"
rm -f "$artefacts"/*.png

# Six photograph-like pictures larger than the preview, so that zooming in shows more.
for i in 1 2 3 4 5 6; do
  convert -size 1200x900 -seed "$i" plasma:fractal -quality 90 "$HOME/pictures/picture$i.jpg" ||
    fail "cannot make the pictures"
done

# keep NAME: the last screenshot as an artefact.
keep() { cp "$work/screen.png" "$artefacts/$1.png"; }
# click X Y: a click of the left button there, then the pointer out of the way (no
# tooltip in the next screenshot).
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.2; xdotool mousemove 1000 750; }
# The region X Y W H of the last screenshot in one colour?
plain() { [ "$(convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -format '%k' info:)" = 1 ]; }
# A region's mean colour as a number (to compare two screenshots).
mean() { convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -resize 1x1! -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }

"$program" 2>"$work/program.err" &
program_pid=$!
wait_for xdotool search --name '^Glimmerkit' || fail "no main window"
main=$(xdotool search --name '^Glimmerkit' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$main")"  # X, Y, WIDTH, HEIGHT
xdotool mousemove 1000 750
# The grid plain, and not the colour of the dialog around it (nor the black of a
# window not yet painted); the add-folder button's dark text below it.
grid_empty() {
  shoot && plain $((X + 14)) $((Y + 38)) 380 380 || return 1
  [ "$(pixel $((X + 60)) $((Y + 80)))" != "$(pixel $((X + 62)) $((Y + 459)))" ] || return 1
  local dx p
  for dx in $(seq 30 1 95); do
    p=$(pixel $((X + dx)) $((Y + 474)))
    [ $((16#${p:1:2})) -lt 128 ] && return 0
  done
  return 1
}
wait_for grid_empty || fail "the thumbnail grid is not shown empty"
keep 1-started

# The folder dialog from the add-folder button, over the main window.
click $((X + 62)) $((Y + 474))
# The window of that caption (compared here: xdotool's patterns miss Cyrillic names).
window_named() {
  local w
  for w in $(xdotool search --name '.' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
wait_for window_named "Обзор папок" || { shoot; keep 2-no-folder-dialog; fail "no folder dialog"; }
dialog=$(window_named "Обзор папок")
eval "$(xdotool getwindowgeometry --prefix D --shell "$dialog")"  # DX, DY, ...
sleep 0.5; shoot; keep 2-folder-dialog
# The home folder is the tree's first item: its expander, then its only sub-folder.
click $((DX + 24)) $((DY + 82))
sleep 0.5; shoot
click $((DX + 92)) $((DY + 99))
sleep 0.5; shoot; keep 3-folder-chosen
click $((DX + 206)) $((DY + 394))  # OK
for _ in $(seq 50); do window_named "Обзор папок" >/dev/null || break; sleep 0.1; done
window_named "Обзор папок" >/dev/null && { shoot; keep 3-dialog-stayed; fail "the folder dialog stayed open"; }

# Six thumbnails in two rows, the first previewed: the grid's cells and the preview are
# no longer plain.
shown() {
  shoot || return 1
  ! plain $((X + 300)) $((Y + 50)) 80 50 && ! plain $((X + 110)) $((Y + 145)) 80 50 && ! plain $((X + 460)) $((Y + 80)) 40 40
}
wait_for shown || { shoot; keep 4-thumbnails; fail "no thumbnails or no preview"; }
keep 4-thumbnails
before_select=$(mean $((X + 430)) $((Y + 34)) 208 172)

# The third thumbnail: the preview shows another picture.
click $((X + 248)) $((Y + 80))
selected() { shoot && [ "$(mean $((X + 430)) $((Y + 34)) 208 172)" != "$before_select" ]; }
wait_for selected || { keep 5-selected; fail "the preview did not follow the selection"; }
sleep 0.3; shoot; keep 5-selected
before_zoom=$(mean $((X + 430)) $((Y + 34)) 208 172)

# Zoom in twice: the preview shows a part of the picture, larger.
click $((X + 708)) $((Y + 122)); sleep 0.3
click $((X + 708)) $((Y + 122))
zoomed() { shoot && [ "$(mean $((X + 430)) $((Y + 34)) 208 172)" != "$before_zoom" ]; }
wait_for zoomed || { keep 6-zoomed; fail "the preview did not change when zoomed in"; }
sleep 0.3; shoot; keep 6-zoomed

# The close box ends the program with status 0.
click $((X + WIDTH - 19)) $((Y + 14))
for _ in $(seq 150); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && { shoot; keep 7-not-closed; fail "the program did not end after the close button"; }
wait "$program_pid"
status=$?
program_pid=""
[ $status -eq 0 ] || fail "the program ended with status $status"
echo "passed; screenshots in $artefacts"
