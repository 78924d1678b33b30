#!/usr/bin/env bash
# cmake --install of a built tree into a temporary DESTDIR with the prefix /usr: the
# program on the PATH, its folder (dist/) as share/glimmerkit, a desktop entry that
# desktop-file-validate accepts and whose program and icon are there, the icon at every
# hicolor size (each PNG of its own size) and as SVG, and nothing else. Exits 77
# (skipped) when desktop-file-validate is missing.
#   install_tree_test.sh <build folder>
set -uo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
command -v desktop-file-validate >/dev/null 2>&1 ||
  { echo "skipped: desktop-file-validate is not installed (scripts/setup installs it)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
usr=$root/usr

[ -x "$usr/bin/glimmerkit" ] || fail "no program in usr/bin"
diff -r "$source_dir/dist" "$usr/share/glimmerkit" >"$work/diff" || fail "share/glimmerkit is not dist/: $(head "$work/diff")"

entry=$usr/share/applications/glimmerkit.desktop
[ -f "$entry" ] || fail "no desktop entry in share/applications"
desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "the desktop entry is not valid: $(cat "$work/validate")"
[ -s "$work/validate" ] && fail "desktop-file-validate warns: $(cat "$work/validate")"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$usr/bin/$exec_name" ] || fail "the entry starts '$exec_name', which is not in usr/bin"

# A PNG's width and height from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
expected=(usr/bin/glimmerkit usr/share/applications/glimmerkit.desktop
          "usr/share/icons/hicolor/scalable/apps/$icon_name.svg")
for size in 16 24 32 48 64 128 256; do
  png=usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
  expected+=("$png")
  [ -f "$root/$png" ] || fail "no icon $png"
  [ "$(png_size "$root/$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$root/$png")"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$icon_name.svg" || fail "the scalable icon is no SVG"

# Nothing else: no libraries, headers or test programs.
(cd "$root" && find . -type f ! -path './usr/share/glimmerkit/*' | sed 's|^\./||' | sort) >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff "$work/expected" "$work/files" >"$work/diff" || fail "the installed files differ: $(cat "$work/diff")"
echo "passed"
