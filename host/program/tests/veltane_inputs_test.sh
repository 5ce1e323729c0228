#!/bin/bash
# The host's messages about what it was given, through the front door as a user types the
# commands: unknown options, drive-like names, link loops, pipes, UTF-16 actions, a budget too
# small; a working folder deeper than Wine can start a program in, an output name of 255
# characters, and a module whose name holds terminal control sequences.
set -uo pipefail

ROOT="$1"
BIN="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

python3 - "$BIN/VELDRAN.KRF" <<'PY'
import os, struct, sys, zlib
width, height = 100, 67
rows = b"".join(b"\0" + bytes((x * 7 + y * 5) % 256 for x in range(width * 3))
                for y in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open("in.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
with open("act16.json", "wb") as out:
    out.write('{"format": "veltane-action", "version": 1}'.encode("utf-16"))
# The built module renamed in place: its name property (vendor and key stored as little-endian
# codes, its data's length 12 bytes on, the data 16 bytes on) gets a Pascal text that fits it.
module = bytearray(open(sys.argv[1], "rb").read())
at = module.index(b"NVRKeman")
if module.find(b"NVRKeman", at + 1) != -1:
    sys.exit("the module holds more than one name property")
room = struct.unpack_from("<I", module, at + 12)[0]
name = b"\x1b]0;PW\x07\x1b[2J"
if 1 + len(name) > room:
    sys.exit("the built module's name property holds %d bytes, the fixture needs %d" % (room, 1 + len(name)))
module[at + 16] = len(name)
module[at + 17:at + 17 + len(name)] = name
os.mkdir("hostile")
open("hostile/TITLE.KRF", "wb").write(module)
PY
ln -s loop-b.png loop-a.png
ln -s loop-a.png loop-b.png
mkfifo pipe.png

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Runs the command; its status must be STATUS and its messages hold TEXT, and no output is left.
expect() {
    local status="$1" text="$2" got
    shift 2
    "$ROOT/veltane" "$@" >out.txt 2>err.txt </dev/null
    got=$?
    [[ $got -eq $status ]] || fail "$* exited $got, not $status: $(cat err.txt)"
    grep -qF -- "$text" err.txt || fail "$* does not say \"$text\": $(cat err.txt)"
    [[ ! -e out.png ]] || fail "$* left out.png"
    rm -f out.png
}

expect 2 "krfhost: unknown option '--bogus'" smooth in.png out.png --bogus
expect 2 "krfhost: unknown option '--bogus'" smooth in.png --bogus
expect 1 'a:b.png: Windows reads "a:" as a drive' smooth in.png a:b.png
[[ ! -e a:b.png ]] || fail "a:b.png was written"
expect 1 "cannot read loop-a.png: its symbolic links form a loop, so it names no file" \
    smooth loop-a.png out.png
expect 1 "cannot read pipe.png: it is a pipe, not a file" smooth pipe.png out.png
expect 1 "act16.json is UTF-16 text; action files are UTF-8" \
    smooth in.png out.png --action act16.json
expect 1 "--memory 200K (204800 bytes) is too small for this run, the smallest that does is" \
    smooth in.png out.png --memory 200K

# From a working folder deeper than Wine's path limit, with names relative to it.
deep="$WORK"
while ((${#deep} < 300)); do
    deep="$deep/abcdefghijklmnopqrstuvwxyz"
done
mkdir -p "$deep" && cp in.png "$deep/"
(cd "$deep" && "$ROOT/veltane" smooth in.png "out put.png" 2>"$WORK/err.txt")
status=$?
[[ $status -eq 0 ]] || fail "smooth from a folder ${#deep} characters deep exited $status: $(cat err.txt)"
[[ "$(head -c 4 "$deep/out put.png" 2>/dev/null)" == $'\x89PNG' ]] ||
    fail "no output written in the deep folder"

# An output name of 255 characters, the most a file name may have.
long="$(printf 'n%.0s' {1..251}).png"
"$ROOT/veltane" smooth in.png "$long" 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "smooth to a 255-character name exited $status: $(cat err.txt)"
[[ "$(head -c 4 "$long" 2>/dev/null)" == $'\x89PNG' ]] || fail "no output under the 255-character name"
[[ "$(find . -maxdepth 1 -name 'n*' | wc -l)" -eq 1 ]] || fail "a temporary file was left beside it"

# A module's name reaches the terminal escaped: no byte of it can set the title or clear the screen.
"$ROOT/veltane" modules --modules hostile >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "modules over the hostile module exited $status: $(cat err.txt)"
grep -qxF '  name:        \x1B]0;PW\x07\x1B[2J' out.txt ||
    fail "modules does not show the name escaped: $(cat -v out.txt)"
! grep -q $'[\x01-\x08\x0b-\x1f\x7f]' out.txt err.txt ||
    fail "modules prints control characters: $(cat -v out.txt err.txt)"

if [[ $failures -eq 0 ]]; then
    echo "1 passed, 0 failed"
fi
exit $((failures > 0))
