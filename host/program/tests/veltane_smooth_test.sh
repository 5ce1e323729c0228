#!/bin/bash
# The front door's smooth, modules and about commands from another folder, with relative file names
# that hold spaces and non-ASCII letters: the script converts them for Wine.
set -uo pipefail

ROOT="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
mkdir "in put"

python3 - <<'PY'
import struct, zlib
width, height = 9, 7
rows = b"".join(b"\0" + bytes((x * 29 + y * 13) % 256 for x in range(width * 3))
                for y in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open("in put/bild ä.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
mask = b"".join(b"\0" + bytes(255 if 2 <= x < 6 else 0 for x in range(width)) for y in range(height))
with open("in put/maske ü.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(mask)) + chunk(b"IEND", b""))
PY

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

"$ROOT/veltane" smooth "in put/bild ä.png" "in put/aus ö.bmp" --radius 2 --mode=edge-only \
    --record "in put/act.json" 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth exited $status: $(cat err.txt)"
[[ "$(head -c 2 "in put/aus ö.bmp" 2>/dev/null)" == "BM" ]] || fail "no BMP written"
grep -q '"VMEg"' "in put/act.json" 2>/dev/null || fail "the action does not record edge-only"

# A value in whole tenths goes to the module as the dialog stores its slider position (the tenths
# times 0.1 in single precision), any other value as typed: the record shows what the module got.
"$ROOT/veltane" smooth "in put/bild ä.png" "in put/tenths.png" --radius 50.6 --threshold=2.35 \
    --record "in put/tenths.json" 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth --radius 50.6 exited $status: $(cat err.txt)"
python3 - "in put/tenths.json" <<'PY' || fail "the record holds other values than the dialog's"
import json, struct, sys
def single(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]
got = {e["key"]: e["value"] for e in json.load(open(sys.argv[1]))["descriptor"]}
want = {"Rds ": single(506 * single(0.1)), "Thsh": single(2.35)}
if got["Rds "] != want["Rds "] or got["Thsh"] != want["Thsh"]:
    print("recorded", got, "expected", want)
    sys.exit(1)
PY

"$ROOT/veltane" smooth "in put/bild ä.png" "in put/again.png" --action "in put/act.json" 2>err.txt
status=$?
[[ $status -eq 0 && -f "in put/again.png" ]] || fail "replay exited $status: $(cat err.txt)"

# The host's own table of path options decides what is converted: file names in both spellings,
# plain values (a rectangle that looks like no path, a memory size) unchanged.
"$ROOT/veltane" smooth "in put/bild ä.png" "in put/masked.png" --mask "in put/maske ü.png" \
    --rect=1,1,6,8 --memory 1M 2>err.txt
status=$?
[[ $status -eq 0 && -f "in put/masked.png" ]] || fail "masked run exited $status: $(cat err.txt)"
"$ROOT/veltane" smooth "in put/bild ä.png" "in put/masked2.png" "--mask=in put/maske ü.png" \
    --rect 1,1,6,8 2>err.txt
status=$?
[[ $status -eq 0 && -f "in put/masked2.png" ]] || fail "--mask= run exited $status: $(cat err.txt)"

# A 16-bit PNG (a raw converter's or a scanner's) is read rounded to 8 bits, with a note, and the
# output has 8 bits.
python3 - <<'PY'
import struct, zlib
width, height = 9, 7
rows = b"".join(b"\0" + b"".join(struct.pack(">H", ((x * 29 + y * 13) % 256) * 257)
                                 for x in range(width * 3)) for y in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open("in put/wide.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
"$ROOT/veltane" smooth "in put/wide.png" "in put/narrow.png" >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth of a 16-bit PNG exited $status: $(cat err.txt)"
grep -q "note: in put/wide.png has 16-bit samples; the host reads them rounded to 8 bits, and in put/narrow.png is written with 8" err.txt ||
    fail "no note of the 16-bit samples: $(cat err.txt)"
[[ "$(od -An -tu1 -j24 -N1 "in put/narrow.png" 2>/dev/null | tr -d ' ')" == "8" ]] ||
    fail "the output of a 16-bit PNG is not 8-bit"
"$ROOT/veltane" smooth "in put/bild ä.png" "in put/narrow-too.png" 2>/dev/null
cmp -s "in put/narrow.png" "in put/narrow-too.png" ||
    fail "a 16-bit PNG is not smoothed as its 8-bit samples are"

"$ROOT/veltane" smooth "in put/bild ä.png" "in put/none.png" --radius -2 2>err.txt
status=$?
[[ $status -eq 2 ]] || fail "a radius of -2 exited $status"
grep -q -- "--radius must be between 0.1 and 100.0" err.txt || fail "no message: $(cat err.txt)"
[[ ! -e "in put/none.png" ]] || fail "a refused run wrote its output"

"$ROOT/veltane" modules >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "modules exited $status: $(cat err.txt)"
grep -qx "VELDRAN.KRF" out.txt || fail "modules does not list VELDRAN.KRF: $(cat out.txt)"
! grep -q $'\r' out.txt || fail "modules prints carriage returns"

# The commands that show a window need a display of the user's, and say how to get one.
for command in "smooth in.png out.png --dialog" "about"; do
    # shellcheck disable=SC2086
    env -u DISPLAY "$ROOT/veltane" $command 2>err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "$command without a display exited $status"
    grep -q "xvfb-run" err.txt || fail "$command without a display does not say what to do: $(cat err.txt)"
done
[[ ! -e out.png ]] || fail "a run without a display wrote its output"

if [[ $failures -eq 0 ]]; then
    echo "1 passed, 0 failed"
fi
exit $((failures > 0))
