#!/bin/bash
# A window program run through the session (as ctest runs every Windows test) leaves nothing
# holding its standard streams once it ends, and the prefix's desktop process holds no command's
# streams at all: whoever waits for the program's output to close stops waiting when it ends.
set -uo pipefail

ROOT="$1"
BIN="$2"
WORK="$(mktemp -d)"
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The program: a dialog test, which needs the desktop. Its output ends when the program ends
# only if no other process keeps the streams; the desktop process, which outlives every window
# program, must then still run and keep none of them.
streams="$WORK/streams"
mkfifo "$streams"
"$ROOT/tools/wine-run" "$BIN/plugin_tests.exe" \
    --gtest_filter=DialogServices.PreviewHasItsFixedSizeAndTheFontIsWines >"$streams" 2>&1 &
program=$!
cat <"$streams" >"$WORK/output"
wait "$program"
status=$?
grep -q '\[  PASSED  \] 1 test' "$WORK/output" || fail "the program did not run its test (exit $status)"

# The desktop process of the session's prefix, wherever it was started from.
# shellcheck source=tools/wine-session.sh
source "$ROOT/tools/wine-session.sh"
desktops=0
for environ in /proc/[0-9]*/environ; do
    pid="$(basename "$(dirname "$environ")")"
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qi 'explorer.exe /desktop' || continue
    desktops=$((desktops + 1))
    for fd in 0 1 2; do
        target="$(readlink "/proc/$pid/fd/$fd" 2>/dev/null)"
        [[ -z "$target" || "$target" == /dev/null ]] ||
            fail "the desktop process $pid keeps stream $fd: $target"
    done
done
[[ $desktops -gt 0 ]] || fail "the desktop process ended before the program's streams closed"
rm -rf "$WORK"

if [[ $failures -eq 0 ]]; then
    echo "1 passed, 0 failed"
fi
exit $((failures > 0))
