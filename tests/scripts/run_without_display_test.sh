#!/usr/bin/env bash
# scripts/run with no display: it must say so on standard error and end with a non-zero
# status, before it installs or builds anything (cmake and apt-get are stand-ins here
# that note being called).
#   run_without_display_test.sh <source folder>
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
for tool in cmake apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done

fail() { echo "FAILED: $*"; echo "--- output"; cat "$work/out" "$work/err"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u GK_PRESENTER PATH="$work/bin:$PATH" GK_RUN_DIR="$work/build" \
  bash "$source_dir/scripts/run" >"$work/out" 2>"$work/err"
status=$?
[ $status -ne 0 ] || fail "it ended with status 0"
grep -q "no display" "$work/err" || fail "it did not say that there is no display"
grep -q "DISPLAY" "$work/err" || fail "it did not name the variables it looked at"
[ ! -e "$work/called" ] || fail "it went on to install or build: $(cat "$work/called")"
[ ! -e "$work/build" ] || fail "it made the build folder"
echo "passed"
