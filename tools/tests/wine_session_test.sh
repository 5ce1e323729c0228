#!/bin/bash
# The Wine session helpers: the display name VELTANE_DISPLAY gives, and `veltane stop` leaving
# alone any process that is not the project's own Xvfb, quietly when that process has ended.
set -uo pipefail

ROOT="$1"
WORK="$(mktemp -d)"
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Each case in a shell of its own, as every command sources the helpers afresh.
display_for() {
    env -u VELTANE_DISPLAY ${1:+VELTANE_DISPLAY="$1"} VELTANE_ROOT="$WORK" \
        bash -c 'source "$0/tools/wine-session.sh" && echo "$DISPLAY"' "$ROOT"
}
while read -r given expected; do
    [[ "$given" == "-" ]] && given=""
    actual="$(display_for "$given")"
    [[ "$actual" == "$expected" ]] || fail "VELTANE_DISPLAY='$given' gives '$actual', not '$expected'"
done <<'CASES'
95 :95
:95 :95
7 :7
- :91
:91.0 :91.0
CASES

# A recorded process id that now belongs to something else: stop leaves that process running.
sleep 60 &
other=$!
(
    export VELTANE_ROOT="$WORK" VELTANE_DISPLAY=:97
    source "$ROOT/tools/wine-session.sh"
    mkdir -p "$(dirname "$VELTANE_XVFB_PIDFILE")"
    echo "$other" >"$VELTANE_XVFB_PIDFILE"
    veltane_stop_display
    [[ ! -e "$VELTANE_XVFB_PIDFILE" ]] || echo "FAILED: the stale process id is still recorded"
) | grep FAILED && failures=$((failures + 1))
kill -0 "$other" 2>/dev/null || fail "stop ended a process that is not the project's Xvfb"
kill "$other" 2>/dev/null
wait "$other" 2>/dev/null

# A recorded process that ends while stop looks at it (here: before): stop says nothing.
true &
ended=$!
wait "$ended"
said="$(
    export VELTANE_ROOT="$WORK" VELTANE_DISPLAY=:97
    source "$ROOT/tools/wine-session.sh"
    echo "$ended" >"$VELTANE_XVFB_PIDFILE"
    veltane_stop_display 2>&1
)"
[[ -z "$said" ]] || fail "stop of an ended process said: $said"
rm -rf "$WORK"

if [[ $failures -eq 0 ]]; then
    echo "1 passed, 0 failed"
fi
exit $((failures > 0))
