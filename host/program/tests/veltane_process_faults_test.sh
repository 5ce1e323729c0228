#!/bin/bash
# The front door's processes under faults: crashes of every kind, first runs started together, a
# front door killed mid-run, its Wine session stopped mid-run, and piped runs from a cold session.
# The runs that stop or start a session use a copy of the prefix and a display of their own, so
# the other tests' session is never touched.
set -uo pipefail

ROOT="$1"
BIN="$2"
CASE="$3" # crashes, first-runs, killed, stopped or piped
source "$ROOT/tools/wine-session.sh"
SHARED_PREFIX="$WINEPREFIX"
WORK="$(mktemp -d)"
COLD="$WORK/prefix"
cleanup() {
    if [[ -d "$COLD" ]]; then
        WINEPREFIX="$COLD" wineserver -k 2>/dev/null
        WINEPREFIX="$COLD" wineserver -w 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK" || exit 1

python3 "$(dirname "$0")/make_test_png.py" small.png 9 7 --noise 5
python3 "$(dirname "$0")/make_test_png.py" noise.png 1400 5600 --noise 5

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Polls until the host's progress bar shows in the file or the process has ended.
wait_for_progress() {
    for _ in $(seq 1 20000); do
        grep -q 'smoothing \[' "$1" 2>/dev/null && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.003
    done
    return 1
}

# What a run said besides its progress bar.
messages_in() {
    tr '\r' '\n' <"$1" | grep -v -e '^smoothing \[' -e '^$'
}

# The processes that hold the named file (a FIFO) open.
holders_of() {
    find /proc/[0-9]*/fd -maxdepth 1 -lname "$1" 2>/dev/null | cut -d/ -f3 | sort -u
}

# A fresh session: the prefix copied once (its files linked, its registry copied, since Wine
# rewrites that) and no wineserver serving it.
cold_session() {
    if [[ -d "$COLD" ]]; then
        WINEPREFIX="$COLD" wineserver -k 2>/dev/null
        WINEPREFIX="$COLD" wineserver -w 2>/dev/null
    else
        cp -al "$SHARED_PREFIX" "$COLD"
        rm -f "$COLD"/.veltane-boot.lock
        for registry in "$SHARED_PREFIX"/*.reg; do
            cp --remove-destination "$registry" "$COLD/"
        done
    fi
}

# A display number nobody uses, for the runs that `veltane stop` ends.
OWN_DISPLAY=""
for number in $(seq 140 199); do
    if [[ ! -e "/tmp/.X11-unix/X$number" && ! -e "/tmp/.X$number-lock" ]]; then
        OWN_DISPLAY=":$number"
        break
    fi
done

# Every crash exits 1 with a message, however it ends the host: the host's own report (C, P,
# S), Wine's debugger ended by the watchdog or finishing first (U), a process ended with the
# fault's code as that debugger leaves it (X). Each one several times, as the paths race.
case_crashes() {
    for letter in C P S U X; do
        cp "$BIN/faulty/FAULTC.KRF" "FAULT$letter.KRF"
    done
    echo "earlier" >out.png
    for round in 1 2 3; do
        for letter in C P S U X; do
            "$ROOT/veltane" smooth --module "FAULT$letter.KRF" small.png out.png 2>err.txt
            status=$?
            [[ $status -eq 1 ]] || fail "crash $letter (round $round) exited $status: $(cat err.txt)"
            grep -q "crashed" err.txt || fail "crash $letter (round $round) without a message: $(cat err.txt)"
        done
    done
    [[ "$(cat out.png)" == earlier ]] || fail "a crashed run changed the output"
}

# First runs started together each ask the host for its option table: none trips over another's.
case_first_runs() {
    rm -f "$ROOT/build/win32/krfhost-path-options.txt"
    pids=()
    for run in 1 2 3 4 5 6; do
        "$ROOT/veltane" smooth small.png "first$run.png" 2>"first$run.txt" &
        pids+=($!)
    done
    for run in 1 2 3 4 5 6; do
        wait "${pids[run - 1]}" || fail "first run $run exited $?: $(cat "first$run.txt")"
        [[ -z "$(messages_in "first$run.txt")" ]] || fail "first run $run said: $(messages_in "first$run.txt")"
        [[ -s "first$run.png" ]] || fail "first run $run wrote nothing"
    done
}

# SIGKILL of the front door mid-run ends its host with it: nothing is written afterwards. One
# engine thread keeps the run long enough to be killed in the middle, however fast the machine.
case_killed() {
    rm -f err.txt
    set -m
    "$ROOT/veltane" smooth noise.png killed.png --quality high --threads 1 --record killed.json 2>err.txt &
    front=$!
    set +m
    if wait_for_progress err.txt "$front"; then
        host=""
        for child in $(pgrep -P "$front"); do
            grep -q krfhost "/proc/$child/cmdline" 2>/dev/null && host="$child"
        done
        kill -KILL "$front"
        wait "$front" 2>/dev/null
        [[ -n "$host" ]] || fail "no host found beside the killed front door"
        for _ in $(seq 1 20000); do
            [[ -n "$host" ]] && kill -0 "$host" 2>/dev/null || break
            sleep 0.005
        done
        if [[ -n "$host" ]] && kill -0 "$host" 2>/dev/null; then
            fail "the host of a killed front door still runs"
            kill -KILL "$host"
        fi
        [[ ! -e killed.png && ! -e killed.json ]] || fail "the host of a killed front door wrote its output"
        ! compgen -G 'killed.png.krfhost-*' >/dev/null || fail "a killed run left a temporary file"
    else
        fail "no progress before the run to be killed ended: $(cat err.txt)"
    fi
}

# `veltane stop` during a run: the run says "interrupted" and fails; stop itself says nothing.
case_stopped() {
    if [[ -n "$OWN_DISPLAY" ]]; then
        cold_session
        rm -f err.txt
        VELTANE_WINEPREFIX="$COLD" VELTANE_DISPLAY="$OWN_DISPLAY" "$ROOT/veltane" smooth noise.png \
            stopped.png --quality high --threads 1 2>err.txt &
        front=$!
        if wait_for_progress err.txt "$front"; then
            VELTANE_WINEPREFIX="$COLD" VELTANE_DISPLAY="$OWN_DISPLAY" "$ROOT/veltane" stop \
                >stop.txt 2>&1 || fail "stop exited $?"
            wait "$front"
            status=$?
            [[ $status -eq 143 ]] || fail "a run whose session was stopped exited $status: $(messages_in err.txt)"
            grep -q "interrupted" err.txt || fail "a stopped run said nothing: $(messages_in err.txt)"
            [[ ! -e stopped.png ]] || fail "a stopped run wrote its output"
            [[ ! -s stop.txt ]] || fail "stop said: $(cat stop.txt)"
        else
            fail "no progress before the run to be stopped ended: $(cat err.txt)"
        fi
        VELTANE_WINEPREFIX="$COLD" VELTANE_DISPLAY="$OWN_DISPLAY" "$ROOT/veltane" stop >/dev/null 2>&1
    else
        fail "no free display number for the stopped run"
    fi
}

# A piped run from a cold session, with no wineserver and with one started but not booted (as
# when another run has just started it): once the command ends no Wine process holds its pipe.
case_piped() {
    for start in none server; do
        cold_session
        if [[ "$start" == server ]]; then
            WINEPREFIX="$COLD" setsid wineserver -p </dev/null >/dev/null 2>&1
        fi
        rm -f pipe
        mkfifo pipe
        cat pipe >piped.txt &
        reader=$!
        VELTANE_WINEPREFIX="$COLD" "$ROOT/veltane" smooth small.png "piped-$start.png" >pipe 2>&1
        status=$?
        [[ $status -eq 0 ]] || fail "piped run ($start) exited $status"
        held="$(holders_of "$WORK/pipe" | grep -vx "$reader" | paste -sd,)"
        if [[ -n "$held" ]]; then
            fail "piped run ($start): its pipe is still held by $(ps -o args= -p "$held" | tr '\n' ';')"
            WINEPREFIX="$COLD" wineserver -k 2>/dev/null
        fi
        wait "$reader"
        [[ -z "$(messages_in piped.txt)" ]] || fail "piped run ($start) said: $(messages_in piped.txt)"
    done
}

case "$CASE" in
crashes | first-runs | killed | stopped | piped) "case_${CASE//-/_}" ;;
*)
    echo "unknown case: $CASE" >&2
    exit 2
    ;;
esac

if [[ $failures -eq 0 ]]; then
    echo "passed"
fi
exit $((failures > 0))
