#!/bin/bash
# The difficult host's options through the front door, as a plug-in developer types them, over the
# sample photograph, a grey image and an image with alpha: a serve log under a name with a space
# and a non-ASCII letter (converted for Wine as the host's table of path options says), padded and
# misaligned rows giving the same bytes, and every refusal and failure ending with exit 1, the
# code named and no output.
set -uo pipefail

ROOT="$1"
IMAGE="$2" # sample.png, grey.png or alpha.png: one picture per test, each well inside a minute
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
mkdir "in put"
cp "$ROOT/samples/coffee.png" "in put/sample.png"

python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(name, width, height, colour, channels):
    rows = b"".join(b"\0" + bytes((x * 29 + y * 13 + (x * y) % 7) % 256 for x in range(width * channels))
                    for y in range(height))
    with open(name, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n"
                  + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
png("in put/grey.png", 80, 60, 0, 1)
png("in put/alpha.png", 80, 60, 6, 4)
PY

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A run that must be refused: exit 1, each word in the message, no output, nothing of a crash.
refused() {
    local image="$1" words="$2"
    shift 2
    rm -f "in put/out.png"
    "$ROOT/veltane" smooth "in put/$image" "in put/out.png" "$@" 2>err.txt
    local status=$?
    [[ $status -eq 1 ]] || fail "$image $*: exit $status, not 1: $(tr '\r' '\n' <err.txt | tail -3)"
    grep -qF -- "$words" err.txt || fail "$image $*: '$words' not in: $(tr '\r' '\n' <err.txt | tail -3)"
    if grep -qE "crashed|watchdog|debugger" err.txt; then
        fail "$image $*: $(cat err.txt)"
    fi
    [[ ! -e "in put/out.png" ]] || fail "$image $*: a refused run wrote its output"
    if compgen -G "in put/*.tmp*" >/dev/null || compgen -G "in put/.*krfhost*" >/dev/null; then
        fail "$image $*: a temporary file outlived the run"
    fi
}

image="$IMAGE"
memory=600000
[[ $image == sample.png ]] && memory=4M
"$ROOT/veltane" smooth "in put/$image" "in put/plain.png" --memory "$memory" 2>err.txt ||
    fail "$image: the plain run failed: $(cat err.txt)"

# Padded and misaligned rows: the same bytes, and the log shows the shape asked for.
log="in put/served ä.tsv"
"$ROOT/veltane" smooth "in put/$image" "in put/shaped.png" --memory "$memory" \
    --row-padding 7 --misalign=13 --serve-log "$log" 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "$image: the shaped run exited $status: $(cat err.txt)"
cmp -s "in put/plain.png" "in put/shaped.png" || fail "$image: padded rows changed the output"
python3 - "$log" "$image" <<'PY' || fail "$image: the serve log does not show the shape"
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
planes = 1 if sys.argv[2] == "grey.png" else 3
assert lines[0].split("\t")[0] == "request", lines[0]
numbered = [l.split("\t") for l in lines[1:] if l.split("\t")[0].isdigit()]
assert len(numbered) >= 2, lines
assert [int(f[0]) for f in numbered] == list(range(1, len(numbered) + 1)), lines
for line in lines[1:]:
    f = line.split("\t")
    for rect, stride, at in ((f[1], f[8], f[9]), (f[3], f[10], f[11])):
        top, left, bottom, right = map(int, rect.split(","))
        assert int(stride) == (right - left) * planes + 7 and at == "13", line
PY
requests="$(grep -cE '^[0-9]+' "$log")"
# What the host's own delivery after the start call needs: enough for it, not for a band.
start_bytes="$(python3 - "$log" <<'PY'
import sys
for line in open(sys.argv[1], encoding="utf-8").read().splitlines()[1:]:
    f = line.split("\t")
    if f[0] == "start":
        total = 0
        for rect, planes in ((f[1], f[2]), (f[3], f[4])):
            top, left, bottom, right = map(int, rect.split(","))
            first, last = map(int, planes.split("-"))
            total += (bottom - top) * (right - left) * (last - first + 1)
        print(total)
PY
)"

refused "$image" "failed: error (-1); the host answered advance-state request 1 with -1" \
    --memory "$memory" --fail-advance-state 1
refused "$image" "advance-state request $requests with -108" \
    --memory "$memory" "--fail-advance-state=$requests:-108"
refused "$image" "out of memory (-108); the host answered advance-state request 1 with -108" \
    --memory "$memory" --max-request "$start_bytes"
refused "$image" "start step failed: out of memory (-108); the host answered its own delivery after the start call with -108: its rectangles need $start_bytes bytes" \
    --memory "$memory" --max-request "$((start_bytes - 1))"
refused "$image" "out of memory (-108); the utility library refused 1 of 1 allocations" \
    --memory "$memory" --fail-allocations-after 0

# A failure the run never reaches, and a display that a batch run never calls: no change.
"$ROOT/veltane" smooth "in put/$image" "in put/late.png" --memory "$memory" \
    --fail-advance-state "$((requests + 1))" --fail-display 1 2>err.txt ||
    fail "$image: a failure past the last request failed the run: $(cat err.txt)"
cmp -s "in put/plain.png" "in put/late.png" || fail "$image: an unreached failure changed the output"

"$ROOT/veltane" smooth --help >out.txt 2>&1
status=$?
[[ $status -eq 0 ]] || fail "smooth --help exited $status"
for option in --fail-allocations-after --row-padding --misalign --max-request \
    --fail-advance-state --serve-log --fail-display; do
    grep -q -- "$option" out.txt || fail "smooth --help does not list $option"
done

"$ROOT/veltane" smooth "in put/grey.png" "in put/none.png" --misalign 64 2>err.txt
status=$?
[[ $status -eq 2 ]] || fail "--misalign 64 exited $status"
grep -q -- "--misalign must be a whole number from 0 to 63" err.txt || fail "no message: $(cat err.txt)"

((failures == 0)) && echo "all difficult-host runs through the front door passed"
exit $((failures > 0))
