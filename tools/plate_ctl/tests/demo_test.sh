#!/usr/bin/env bash
# scripts/demo.sh on a build as it stands: it says where its install is, how
# to put it on PATH and how to remove its one temporary folder, which that
# command does, and it leaves no solver running.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

out=$(TMPDIR="$scratch" PLATE_BUILD_DIR="$build" PLATE_DEMO_BUILT=1 \
      bash "$source_dir/scripts/demo.sh" 2>&1) || fail "the demo failed: $out"
work=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d)
[ -n "$work" ] && [ "$(echo "$work" | wc -l)" -eq 1 ] || fail "not one temporary folder: $work"
[ -x "$work/install/bin/plate_ctl" ] || fail "no install in $work/install"

grep -qxF "The install is in $work/install: bin/plate_solver and bin/plate_ctl, the docs in" <<<"$out" ||
    fail "the demo does not say where its install is: $out"
grep -qxF "  export PATH=\"$work/install/bin:\$PATH\"" <<<"$out" || fail "no PATH line: $out"
removal=$(grep -x "  rm -rf '$work'" <<<"$out") || fail "no removal line: $out"

# No solver runs in the folder once the demo has ended.
for process in /proc/[0-9]*; do
    [ "$(readlink "$process/cwd" 2>/dev/null)" = "$work" ] && fail "a process still runs in $work: $process"
done
# The line given removes it all.
eval "$removal"
[ ! -e "$work" ] || fail "$removal left $work"
echo "the demo said where its install is, and its removal line removed it"
