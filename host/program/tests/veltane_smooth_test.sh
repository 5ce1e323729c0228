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

# Planes beyond grey and RGB: a CMYK and a multichannel PAM (five planes, no tuple type) are
# smoothed into PAM files that keep their planes and say what they are. The module filters the
# same planes alike whatever they are called: the CMYK file taken as multichannel, and an RGBA
# PNG of the CMYK bytes taken as CMYK, come out the same. A module whose list of image modes
# lacks CMYK is refused the image before it is called.
python3 - <<'PY'
import struct, zlib
width, height = 11, 8
def pam(name, depth, tuple_type):
    data = bytes((x * 23 + y * 41 + p * 67 + (x * y) % 7 * 9) % 256
                 for y in range(height) for x in range(width) for p in range(depth))
    header = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\n" % (width, height, depth)
    if tuple_type:
        header += "TUPLTYPE %s\n" % tuple_type
    with open(name, "wb") as out:
        out.write(header.encode() + b"ENDHDR\n" + data)
    return data
cmyk = pam("in put/farbe.pam", 4, "CMYK")
pam("in put/kanäle.pam", 5, None)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + cmyk[y * width * 4:(y + 1) * width * 4] for y in range(height))
with open("in put/farbe.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
pam_header() { head -n 7 "$1" | LC_ALL=C tr '\n' ' ' | LC_ALL=C sed 's/ $//'; }
"$ROOT/veltane" smooth "in put/farbe.pam" "in put/farbe aus.pam" --radius 2 >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth of a CMYK PAM exited $status: $(cat err.txt)"
[[ "$(pam_header "in put/farbe aus.pam")" == "P7 WIDTH 11 HEIGHT 8 DEPTH 4 MAXVAL 255 TUPLTYPE CMYK ENDHDR" ]] ||
    fail "the CMYK output's header: $(pam_header "in put/farbe aus.pam")"
cmp -s <(tail -c 352 "in put/farbe.pam") <(tail -c 352 "in put/farbe aus.pam") &&
    fail "the CMYK planes came out unsmoothed"
"$ROOT/veltane" smooth "in put/farbe.pam" "in put/farbe viele.pam" --radius 2 --planes multichannel \
    >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth of CMYK planes as multichannel exited $status: $(cat err.txt)"
cmp -s <(tail -c 352 "in put/farbe aus.pam") <(tail -c 352 "in put/farbe viele.pam") ||
    fail "the CMYK planes taken as multichannel are smoothed otherwise"
"$ROOT/veltane" smooth "in put/farbe.png" "in put/farbe png.pam" --radius 2 --planes=cmyk \
    >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth of a PNG as CMYK exited $status: $(cat err.txt)"
cmp -s "in put/farbe aus.pam" "in put/farbe png.pam" ||
    fail "a PNG's planes taken as CMYK are smoothed otherwise than the CMYK PAM's"
"$ROOT/veltane" smooth "in put/kanäle.pam" "in put/kanäle aus.pam" >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth of a multichannel PAM exited $status: $(cat err.txt)"
[[ "$(pam_header "in put/kanäle aus.pam")" == "P7 WIDTH 11 HEIGHT 8 DEPTH 5 MAXVAL 255 TUPLTYPE MULTICHANNEL ENDHDR" ]] ||
    fail "the multichannel output's header: $(pam_header "in put/kanäle aus.pam")"
cmp -s <(tail -c 440 "in put/kanäle.pam") <(tail -c 440 "in put/kanäle aus.pam") &&
    fail "the multichannel planes came out unsmoothed"
"$ROOT/veltane" smooth "in put/farbe.pam" "in put/farbe.png" >out.txt 2>err.txt
status=$?
[[ $status -eq 1 ]] || fail "CMYK written to a PNG exited $status"
grep -q "cannot write in put/farbe.png: PNG holds grey and RGB images only; write the CMYK image to a .pam file" err.txt ||
    fail "no message for CMYK written to a PNG: $(cat err.txt)"
"$ROOT/veltane" smooth "in put/bild ä.png" "in put/none.pam" --planes cmyk >out.txt 2>err.txt
status=$?
[[ $status -eq 1 ]] || fail "RGB taken as CMYK exited $status"
grep -q "cannot take the planes of in put/bild ä.png: CMYK images have 4 planes, or 5 with alpha; this one has 3" err.txt ||
    fail "no message for RGB taken as CMYK: $(cat err.txt)"
"$ROOT/veltane" smooth "in put/farbe.pam" "in put/none.pam" --planes hsl >out.txt 2>err.txt
status=$?
[[ $status -eq 2 ]] || fail "--planes hsl exited $status"
grep -q -- "--planes must be grey, rgb, cmyk, lab, multichannel or duotone, not 'hsl'" err.txt ||
    fail "no message for --planes hsl: $(cat err.txt)"
python3 - "$ROOT/build/win32/bin/VELDRAN.KRF" "in put/NOCMYK.KRF" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"NVRK" + b"edom")  # the 'mode' property, its codes stored little-endian
data[at + 16:at + 18] = b"\x50\x00"  # grey and RGB only
open(sys.argv[2], "wb").write(data)
PY
"$ROOT/veltane" smooth "in put/farbe.pam" "in put/none.pam" --module "in put/NOCMYK.KRF" \
    >out.txt 2>err.txt
status=$?
[[ $status -eq 1 ]] || fail "CMYK for a module without CMYK exited $status"
grep -q "does not accept CMYK images (image mode 4); it accepts image modes 1, 3" err.txt ||
    fail "no message for CMYK refused by the module's modes: $(cat err.txt)"
! grep -q "smoothing" err.txt out.txt || fail "the refused CMYK image reached the module"
[[ ! -e "in put/none.pam" ]] || fail "a refused run wrote its output"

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
