#!/usr/bin/env bash
# A user's session as two starts of the program, each its own process, over one home,
# configuration and program folder: the first start's way out writes what the
# second start must find. Either start failing, or running no test, fails the session.
#   run_session.sh <session_tests executable>
set -uo pipefail
tests=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/gk-session.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/config" "$root/program" "$root/tmp" "$root/home"
export GK_SESSION_FOLDER=$root HOME=$root/home XDG_CONFIG_HOME=$root/config TMPDIR=$root/tmp

start() {
  local name=$1 log="$root/$1.log"
  "$tests" --gtest_filter="SessionTest.$name" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] 1 test' "$log"; then
    echo "run_session.sh: the session failed in SessionTest.$name (status $status)" >&2
    exit 1
  fi
}

start FirstStart
start NextStart
