#!/bin/bash
# The front door under faults and odd names: names that start with a dash after "--" and as
# option values, messages that name files as the user typed them, names longer than Windows'
# old limit, signals to the script while the host runs, a module whose fault reaches Wine's
# debugger (ended by the watchdog, not waited on), and builds started together.
set -uo pipefail

ROOT="$1"
BIN="$2"
CASE="$3" # names, signals, debugger or lock
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
# Job control: background commands keep SIGINT, as commands typed at a terminal do.
set -m

python3 "$(dirname "$0")/make_test_png.py" --noise 3 -- -dash.png 9 7
# One engine thread and many rows keep the run long enough to be signalled in the middle.
python3 "$(dirname "$0")/make_test_png.py" noise.png 1400 5600 --noise 3

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Odd names: names that start with a dash, messages that name files as typed, a backslash,
# a path longer than Windows' old limit.
case_names() {
    # Names that start with a dash.
    "$ROOT/veltane" smooth -- -dash.png -out.png 2>err.txt || fail "-- -dash.png: $(cat err.txt)"
    [[ -s -out.png ]] || fail "-- -dash.png -out.png wrote nothing"
    "$ROOT/veltane" smooth -- -dash.png x.png --record=-r.json 2>err.txt
    grep -q "unexpected argument '--record=-r.json'" err.txt || fail "after --, options are names"
    "$ROOT/veltane" smooth -dash.png x.png 2>err.txt
    [[ $? -eq 2 ]] || fail "-dash.png before -- is an option"
    "$ROOT/veltane" smooth noise.png m.png --rect 0,0,2,2 --record=-r.json --mask -m.png 2>err.txt
    grep -q "cannot read -m.png: no such file" err.txt || fail "--mask -m.png: $(cat err.txt)"

    # Messages name files as they were typed, never in their Windows form.
    mkdir sub
    "$ROOT/veltane" smooth sub/none.png x.png 2>err.txt
    grep -qx "krfhost: cannot read sub/none.png: no such file" err.txt || fail "relative: $(cat err.txt)"
    "$ROOT/veltane" smooth "$WORK/none.png" x.png 2>err.txt
    grep -qxF "krfhost: cannot read $WORK/none.png: no such file" err.txt || fail "absolute: $(cat err.txt)"

    # A backslash would be a folder separator for the host: refused before it runs.
    "$ROOT/veltane" smooth -- -dash.png 'back\slash.png' 2>err.txt
    [[ $? -eq 2 ]] || fail "a backslash in a name was not refused"
    grep -q 'back\\slash.png: a backslash is a folder separator' err.txt || fail "backslash: $(cat err.txt)"

    # A path of more than 260 characters reaches the host whole.
    long="$(printf 'a%.0s' {1..120})/$(printf 'b%.0s' {1..120})"
    mkdir -p "$long"
    cp -- -dash.png "$long/in.png"
    "$ROOT/veltane" smooth "$long/in.png" "$WORK/$long/out.png" 2>err.txt || fail "long: $(cat err.txt)"
    [[ -s "$long/out.png" ]] || fail "a long path wrote nothing"
}

# Signals to the script while the host filters: no output, the earlier file intact, no
# temporary file, "interrupted" and the shell's status for the signal.
case_signals() {
    for signal in INT TERM; do
        echo "earlier" >out.png
        rm -f err.txt
        "$ROOT/veltane" smooth noise.png out.png --quality high --threads 1 2>err.txt &
        script=$!
        for _ in $(seq 1 20000); do
            grep -q 'smoothing \[' err.txt 2>/dev/null && break
            kill -0 "$script" 2>/dev/null || break
            sleep 0.003
        done
        kill "-$signal" "$script"
        wait "$script"
        status=$?
        expected=$([[ $signal == INT ]] && echo 130 || echo 143)
        [[ $status -eq $expected ]] || fail "$signal exited $status: $(tail -c 200 err.txt)"
        grep -q "interrupted" err.txt || fail "$signal: no message: $(tail -c 200 err.txt)"
        [[ "$(cat out.png)" == earlier ]] || fail "$signal: the earlier output changed"
        ! compgen -G 'out.png.krfhost-*' >/dev/null || fail "$signal left a temporary file"
    done
}

# A fault that gets past the host's own report reaches Wine's debugger; the watchdog ends it.
case_debugger() {
    cp "$BIN/faulty/FAULTC.KRF" FAULTU.KRF
    echo "earlier" >out.png
    "$ROOT/veltane" smooth --module FAULTU.KRF -- -dash.png out.png 2>err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "a module that reaches the debugger exited $status: $(cat err.txt)"
    grep -q "Wine started its debugger" err.txt || fail "no watchdog message: $(cat err.txt)"
    [[ "$(cat out.png)" == earlier ]] || fail "the crashed run changed the output"
}

# Builds started together wait for each other: while the lock is held a run does not start.
case_lock() {
    exec 8>"$ROOT/build/.win32.lock"
    flock 8
    "$ROOT/veltane" smooth -- -dash.png locked.png 2>err.txt 8>&- &
    script=$!
    lock_inode="$(stat -c %i "$ROOT/build/.win32.lock")"
    waiting=0
    for _ in $(seq 1 20000); do
        if grep -q -- "-> FLOCK .*:$lock_inode " /proc/locks; then
            waiting=1
            break
        fi
        sleep 0.003
    done
    [[ $waiting -eq 1 ]] || fail "the run does not wait for the build lock"
    [[ ! -e locked.png ]] || fail "the run went on while the build lock was held"
    exec 8>&-
    wait "$script" || fail "the run after the lock was released failed: $(cat err.txt)"
    [[ -s locked.png ]] || fail "the run after the lock was released wrote nothing"
}

case "$CASE" in
names | signals | debugger | lock) "case_$CASE" ;;
*)
    echo "unknown case: $CASE" >&2
    exit 2
    ;;
esac

if [[ $failures -eq 0 ]]; then
    echo "passed"
fi
exit $((failures > 0))
