#!/bin/bash
# ./veltane fuzz as a user types it, from outside the repository: its help, the arguments it
# refuses before building anything, and a short run of two targets one at a time, reported in
# the order named with their figures.
set -uo pipefail

ROOT="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

"$ROOT/veltane" fuzz --help >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "--help: status $status"
grep -q '^usage: ./veltane fuzz \[RUNS\] \[--jobs N\] \[--target NAME\]' out.txt || fail "--help: $(cat out.txt)"
[[ -s err.txt ]] && fail "--help wrote to standard error: $(cat err.txt)"

# Words refused with status 2, the reason on the first line of standard error and the usage
# after it; nothing on standard output.
while IFS='|' read -r words reason; do
    read -ra argv <<<"$words"
    "$ROOT/veltane" fuzz "${argv[@]}" >out.txt 2>err.txt
    status=$?
    [[ $status -eq 2 ]] || fail "$words: status $status"
    [[ "$(head -n 1 err.txt)" == "veltane fuzz: $reason" ]] || fail "$words: $(head -n 1 err.txt)"
    sed -n 2p err.txt | grep -q '^usage: ./veltane fuzz' || fail "$words: no usage after the reason"
    [[ -s out.txt ]] && fail "$words wrote to standard output: $(cat out.txt)"
done <<'CASES'
0|RUNS must be a whole number above 0, not '0'
-runs=10|unknown option '-runs=10'
--jobs|--jobs needs a value
--jobs 0|--jobs must be a whole number above 0, not '0'
--target png|no fuzz target 'png'
10 20|one count of runs only, not '20' too
CASES

# A short run in a work folder of its own: one line per target, in the order named, with what
# libFuzzer ran and covered; its seeds, corpora and logs there, none in the fuzz tree's own.
"$ROOT/veltane" fuzz 300 --jobs 1 --target property_list --target layout_script --work run \
    >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || fail "a short run: status $status: $(tail -n 5 err.txt) $(cat out.txt)"
figures='[0-9]+ inputs in [0-9]+ s, coverage [0-9]+ edges, [0-9]+ features, corpus [0-9]+, faults 0'
[[ "$(wc -l <out.txt)" -eq 2 ]] || fail "a short run: not two lines: $(cat out.txt)"
sed -n 1p out.txt | grep -Eqx "property_list: $figures" || fail "first line: $(sed -n 1p out.txt)"
sed -n 2p out.txt | grep -Eqx "layout_script: $figures" || fail "second line: $(sed -n 2p out.txt)"
for target in property_list layout_script; do
    grep -q '^Done [0-9]* runs' "run/logs/$target.log" || fail "$target: no log of the run in run/logs"
    [[ -n "$(ls "run/corpus/$target")" ]] || fail "$target: no corpus in run/corpus"
    [[ -n "$(ls "run/seeds/$target")" ]] || fail "$target: no seeds in run/seeds"
done
# The fuzz tree's logs (a longer run may be writing them) tell nothing of this folder's corpora.
if grep -lsF "$WORK/run/" "$ROOT"/build/fuzz/logs/*.log; then
    fail "a run in its own work folder logged into build/fuzz/logs"
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures failures"
    exit 1
fi
echo "every case passed"
