#!/bin/bash
# The front door's outputs: each is written under the name typed or the run is refused before
# anything is written (Windows names do not tell case apart, so "KEEP.png" would replace
# keep.png), and a run writes all the files it names or none of them.
set -uo pipefail

ROOT="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

python3 "$(dirname "$0")/make_test_png.py" small.png 9 7

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Every entry below the folder with a hash of each file's bytes.
snapshot() {
    find . -path ./err.txt -prune -o -print | sort | while read -r entry; do
        if [[ -f "$entry" ]]; then
            echo "$entry $(md5sum <"$entry")"
        else
            echo "$entry/"
        fi
    done
}

# refused DESCRIPTION MESSAGE ARGUMENTS...: the run exits 1 with MESSAGE and changes nothing.
refused() {
    local description="$1" message="$2"
    shift 2
    local before
    before="$(snapshot)"
    "$ROOT/veltane" smooth "$@" 2>err.txt
    local status=$?
    [[ $status -eq 1 ]] || fail "$description: exited $status: $(cat err.txt)"
    grep -qF -- "$message" err.txt || fail "$description: the message was: $(cat err.txt)"
    [[ "$(snapshot)" == "$before" ]] || fail "$description: files changed: $(diff <(echo "$before") <(snapshot))"
}

# A file whose name differs only in case is never replaced.
echo "kept" >keep.png
echo "kept" >r.json
echo "kept" >t.json
refused "KEEP.png beside keep.png" \
    "KEEP.png: a file keep.png exists, and Windows names do not tell case apart, so it would be replaced" \
    small.png KEEP.png
refused "--record R.json beside r.json" \
    "R.json: a file r.json exists, and Windows names do not tell case apart, so it would be replaced" \
    small.png o.png --record R.json
refused "--times T.JSON beside t.json" \
    "T.JSON: a file t.json exists, and Windows names do not tell case apart, so it would be replaced" \
    small.png o.png --times T.JSON
mkdir sub
refused "Sub/o.png beside the folder sub" \
    "a folder sub exists, and Windows names do not tell case apart, so \"Sub\" would name it" \
    small.png Sub/o.png
rm -r sub r.json t.json
# Two outputs of one run that differ only in case would land in one file.
refused "--record and --times differing in case" \
    "--times A.JSON names the same file as the recorded action (a.json)" \
    small.png o.png --record a.json --times A.JSON
refused "the output and --record differing in case" \
    "--record O.PNG names the same file as the output (o.png)" \
    small.png o.png --record O.PNG

# The names as typed: the same spelling replaces the file, a new one is made as typed.
"$ROOT/veltane" smooth small.png keep.png 2>err.txt || fail "keep.png itself: $(cat err.txt)"
[[ "$(head -c 4 keep.png | tail -c 3)" == "PNG" ]] || fail "keep.png was not replaced"
"$ROOT/veltane" smooth small.png NEW.png --times Times.json 2>err.txt || fail "NEW.png: $(cat err.txt)"
[[ "$(ls NEW.png Times.json 2>&1)" == $'NEW.png\nTimes.json' ]] || fail "not made as typed: $(ls)"
rm -f keep.png NEW.png Times.json o.png a.json

# One run, one outcome: an output that cannot be written leaves the others unwritten, and an
# earlier file of their name as it was.
mkdir t.json r.json
refused "--times naming a folder" "cannot write t.json: it is a folder" \
    small.png o.png --times t.json
refused "--record naming a folder" "cannot write r.json: it is a folder" \
    small.png o.png --record r.json
echo "earlier" >o.png
refused "--times naming a folder, o.png there before" "cannot write t.json: it is a folder" \
    small.png o.png --record a.json --times t.json
[[ "$(head -c 8 o.png)" == earlier ]] || fail "the earlier o.png changed"

if [[ $failures -eq 0 ]]; then
    echo "passed"
fi
exit $((failures > 0))
