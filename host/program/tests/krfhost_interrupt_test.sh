#!/bin/bash
# SIGINT and SIGTERM sent to a running krfhost.exe while it filters and while it writes its
# output, and to a batch worker between its images: a non-zero exit (130, 143), "interrupted" for Ctrl-C, no output, the earlier file of
# that name intact, and no temporary file left. Each signal waits for a sign of its phase: the
# progress bar for the filter, the temporary file for the write.
set -uo pipefail

ROOT="$1"
BIN="$2"
source "$ROOT/tools/wine-session.sh"
veltane_start_wine || exit 1
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# Noise that takes the filter a while, and a wide flat image whose output takes a while to write.
python3 - <<'PY'
import random
random.seed(7)
with open("noise.ppm", "wb") as out:
    out.write(b"P6\n1500 1500\n255\n" + random.randbytes(1500 * 1500 * 3))
with open("wide.pgm", "wb") as out:
    out.write(b"P5\n32767 3000\n255\n" + bytes([90]) * (32767 * 3000))
with open("small.pgm", "wb") as out:
    out.write(b"P5\n8 8\n255\n" + random.randbytes(64))
PY

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Polls for the sign without a fixed sleep; gives up after about a minute.
wait_for() {
    local sign="$1" pid="$2"
    for _ in $(seq 1 20000); do
        case "$sign" in
        progress) grep -q 'smoothing \[' err.txt 2>/dev/null && return 0 ;;
        temporary) compgen -G 'out.bmp.krfhost-*.tmp' >/dev/null && return 0 ;;
        first-job) grep -q '"ok": true' lines.txt 2>/dev/null && return 0 ;;
        esac
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.003
    done
    return 1
}

run_case() {
    local signal="$1" phase="$2" expected="$3"
    local input arguments
    if [[ "$phase" == filter ]]; then
        input=noise.ppm
        arguments=(--quality high)
        sign=progress
    else
        input=wide.pgm
        arguments=(--rect "0,0,1,1")
        sign=temporary
    fi
    echo "an earlier output" >out.bmp
    rm -f err.txt
    wine "$BIN/krfhost.exe" smooth "$input" out.bmp "${arguments[@]}" 2>err.txt &
    local pid=$!
    if ! wait_for "$sign" "$pid"; then
        fail "$signal during the $phase: no sign of the $phase before the run ended"
        wait "$pid"
        return
    fi
    kill "-$signal" "$pid"
    wait "$pid"
    local status=$?
    [[ $status -eq $expected ]] || fail "$signal during the $phase exited $status, not $expected"
    if [[ "$signal" == INT ]]; then
        grep -q 'krfhost: interrupted' err.txt || fail "$signal during the $phase: no message"
    fi
    [[ "$(cat out.bmp)" == "an earlier output" ]] || fail "$signal during the $phase: output changed"
    local left
    left="$(ls -A | grep -v -x -e noise.ppm -e wide.pgm -e small.pgm -e out.bmp -e err.txt)"
    [[ -z "$left" ]] || fail "$signal during the $phase left: $left"
    rm -f -- $left # each case is judged on what it leaves itself
}

# The batch worker stopped while it filters its second image: the first one's output stays, the
# second leaves nothing, and the worker ends as smooth does.
run_batch_case() {
    local signal="$1" expected="$2"
    rm -f err.txt lines.txt first.png second.bmp
    printf '{"input": "small.pgm", "output": "first.png"}\n{"input": "noise.ppm", "output": "second.bmp"}\n' >jobs.txt
    wine "$BIN/krfhost.exe" batch --quality high <jobs.txt >lines.txt 2>err.txt &
    local pid=$!
    if ! wait_for first-job "$pid"; then
        fail "batch $signal: no line of the first job before the worker ended"
        wait "$pid"
        return
    fi
    kill "-$signal" "$pid"
    wait "$pid"
    local status=$?
    [[ $status -eq $expected ]] || fail "batch $signal exited $status, not $expected"
    [[ -s first.png ]] || fail "batch $signal: the finished output is gone"
    [[ ! -e second.bmp ]] || fail "batch $signal: the interrupted output was written"
    local left
    left="$(ls -A | grep -v -x -e noise.ppm -e wide.pgm -e small.pgm -e out.bmp -e err.txt \
        -e lines.txt -e jobs.txt -e first.png)"
    [[ -z "$left" ]] || fail "batch $signal left: $left"
    rm -f -- $left
    rm -f jobs.txt lines.txt first.png
}

run_batch_case INT 130
run_batch_case TERM 143
run_case INT filter 130
run_case TERM filter 143
run_case INT write 130
run_case TERM write 143

if [[ $failures -eq 0 ]]; then
    echo "passed"
fi
exit $((failures > 0))
