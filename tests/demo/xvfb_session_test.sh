#!/usr/bin/env bash
# A new user's first minutes with the program on the SDL presenter, on a virtual X
# screen (Xvfb), driven by real X input (xdotool: the mouse, and keys, which the program
# keeps with its windows itself, as there is no window manager): start, through the start-up wizard as it
# comes (web gallery, open a folder of pictures), open the home folder in the folder
# dialog and choose its picture folder, OK; the thumbnails come in and the first
# picture is previewed; select the third; zoom in twice; open and close the zoom
# box's list; Alt+Space opens the system menu and Esc closes it, twice; close with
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

# Six photograph-like pictures, different in hue.
convert -size 300x225 -seed 1 plasma:fractal -resize 1200x900 "$work/base.png" || fail "cannot make the pictures"
for i in 1 2 3 4 5 6; do
  convert "$work/base.png" -modulate 100,100,$((i * 33)) -quality 90 "$HOME/pictures/picture$i.jpg" ||
    fail "cannot make the pictures"
done

# keep NAME: the last screenshot as an artefact.
keep() { cp "$work/screen.png" "$artefacts/$1.png"; }
# The region X Y W H of the last screenshot in one colour?
plain() { [ "$(convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -format '%k' info:)" = 1 ]; }
# A region's mean colour as a number (to compare two screenshots).
mean() { convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -resize 1x1! -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }

"$program" 2>"$work/program.err" &
program_pid=$!
place "" xdotool search --name '^Glimmerkit' || fail "no main window"  # X, Y, WIDTH, HEIGHT
main=$placed
xdotool mousemove 1000 750

# The start-up wizard over the main window: the working mode as it comes (web gallery),
# Далее; the start as it comes (open a folder of pictures), Готово.
place W window_named "$startup_wizard" || fail "no start-up wizard"  # WX, WY, ...
sleep 0.5; shoot; keep 1-startup-wizard
click $((WX + 399)) $((WY + 397))
sleep 0.7; shoot; keep 2-startup-wizard-step-2
click $((WX + 399)) $((WY + 397))

# Then the folder dialog.
place D window_named "Обзор папок" || { shoot; keep 3-no-folder-dialog; fail "no folder dialog"; }  # DX, DY, ...
sleep 0.5; shoot; keep 3-folder-dialog
# The home folder is the tree's first item: its expander, then its only sub-folder.
click $((DX + 24)) $((DY + 82))
sleep 0.5; shoot
click $((DX + 92)) $((DY + 99))
sleep 0.5; shoot; keep 4-folder-chosen
click $((DX + 206)) $((DY + 394))  # OK
for _ in $(seq 50); do window_named "Обзор папок" >/dev/null || break; sleep 0.1; done
window_named "Обзор папок" >/dev/null && { shoot; keep 4-dialog-stayed; fail "the folder dialog stayed open"; }

# Six thumbnails in two rows, the first previewed: the grid's cells and the preview are
# no longer plain.
shown() {
  shoot || return 1
  ! plain $((X + 300)) $((Y + 50)) 80 50 && ! plain $((X + 110)) $((Y + 145)) 80 50 && ! plain $((X + 460)) $((Y + 80)) 40 40
}
wait_for shown || { shoot; keep 5-thumbnails; fail "no thumbnails or no preview"; }
keep 5-thumbnails
before_select=$(mean $((X + 430)) $((Y + 34)) 208 172)

# The third thumbnail: the preview shows another picture.
click $((X + 248)) $((Y + 80))
selected() { shoot && [ "$(mean $((X + 430)) $((Y + 34)) 208 172)" != "$before_select" ]; }
wait_for selected || { keep 6-selected; fail "the preview did not follow the selection"; }
sleep 0.3; shoot; keep 6-selected

# Zoom in twice (100 %, then 200 %): the picture, larger than the preview now, fills it
# to its corner, where the background showed before.
corner_plain() { plain $((X + 432)) $((Y + 36)) 20 20; }
corner_plain || fail "the preview's corner is not its background before zooming"
click $((X + 708)) $((Y + 122)); sleep 0.3
click $((X + 708)) $((Y + 122))
zoomed() { shoot && ! corner_plain; }
wait_for zoomed || { keep 7-zoomed; fail "zooming in did not enlarge the preview"; }
sleep 0.3; shoot; keep 7-zoomed

# The zoom box's list opens over the group below it and stays open (the desktop gives
# it the keyboard; it must not close for that); a second click on the arrow closes it.
under_zoom() { mean $((X + 660)) $((Y + 175)) 60 100; }
shoot; before_list=$(under_zoom)
click $((X + 718)) $((Y + 152))
listed() { shoot && [ "$(under_zoom)" != "$before_list" ]; }
wait_for listed || { keep 8-zoom-list; fail "the zoom box's list did not open"; }
sleep 0.7; shoot; keep 8-zoom-list
[ "$(under_zoom)" != "$before_list" ] || fail "the zoom box's list closed by itself"
click $((X + 718)) $((Y + 152))
unlisted() { shoot && [ "$(under_zoom)" = "$before_list" ]; }
wait_for unlisted || { keep 8-zoom-list-stayed; fail "the zoom box's list did not close"; }

# Alt+Space opens the system menu under the caption's icon; Esc closes it and the
# keyboard stays with the window: Alt+Space opens it again, and Esc closes it again.
# (The desktop gives a new window the keyboard when there is no window manager; the
# menu's window must hand it back.)
under_icon() { mean $((X + 12)) $((Y + 30)) 200 160; }
shoot; before_menu=$(under_icon)
menu_shown() { shoot && [ "$(under_icon)" != "$before_menu" ]; }
menu_gone() { shoot && [ "$(under_icon)" = "$before_menu" ]; }
xdotool key alt+space
wait_for menu_shown || { keep 9-system-menu; fail "Alt+Space did not open the system menu"; }
sleep 0.3; shoot; keep 9-system-menu
xdotool key Escape
wait_for menu_gone || { keep 9-system-menu-stayed; fail "Esc did not close the system menu"; }
xdotool key alt+space
wait_for menu_shown || { keep 9-system-menu-again; fail "after Esc the keyboard no longer reached the window"; }
xdotool key Escape
wait_for menu_gone || { keep 9-system-menu-stayed; fail "Esc did not close the system menu the second time"; }

# The close box ends the program with status 0.
click $((X + WIDTH - 19)) $((Y + 14))
for _ in $(seq 150); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && { shoot; keep 8-not-closed; fail "the program did not end after the close button"; }
wait "$program_pid"
status=$?
program_pid=""
[ $status -eq 0 ] || fail "the program ended with status $status"
echo "passed; screenshots in $artefacts"
