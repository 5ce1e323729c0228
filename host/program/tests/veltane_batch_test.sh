#!/bin/bash
# ./veltane batch as a user types it: outputs equal to single smooth runs for every kind of pixel
# and format, damaged files among good ones, interrupts in the middle and the resume with
# --skip-existing, a module crash on one image, names refused before anything runs, folders
# with and without --recursive, its help and wrong command lines, and two machines through GNU
# parallel with a stand-in for ssh that runs each command in a second copy of the project.
set -uo pipefail

ROOT="$1"
BIN="$2"
CASE="$3" # equality, damaged, interrupt, crash, names or hosts
IMAGE="$(cd "$(dirname "$0")" && pwd)/make_test_image.py"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
# Job control: background commands keep SIGINT, as commands typed at a terminal do.
set -m
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The output batch names for an input, with the format chosen or the input's own.
output_name() {
    local name="${1##*/}" chosen="${2:-}"
    if [[ -n $chosen ]]; then
        echo "${name%.*}.$chosen"
    else
        case "${name##*.}" in
        png | bmp | tga | jpg | pam) echo "$name" ;;
        *) echo "${name%.*}.png" ;;
        esac
    fi
}

# Every output in the folder OUT equal to a single smooth run of its input with the same options:
# same_as_smooth OUT CHOSEN_FORMAT IMAGE... -- OPTION...
same_as_smooth() {
    local out="$1" chosen="$2" images=() name
    shift 2
    while [[ $# -gt 0 && $1 != -- ]]; do
        images+=("$1")
        shift
    done
    shift
    mkdir -p ref
    for image in "${images[@]}"; do
        name="$(output_name "$image" "$chosen")"
        "$ROOT/veltane" smooth "$image" "ref/$name" "$@" 2>smooth.txt ||
            fail "smooth $image: $(cat smooth.txt)"
        cmp -s "ref/$name" "$out/$name" || fail "$out/$name differs from smooth's of $image"
    done
    rm -rf ref
}

no_temporaries() {
    ! compgen -G "$1/*.krfhost-*" >/dev/null || fail "$1 holds a temporary file: $(ls "$1")"
}

# Grey, grey and alpha, RGB and RGB with alpha in each format that holds them: the outputs in
# the inputs' own formats (PNG for the Netpbm ones), and as JPEG with a recorded action.
case_equality() {
    mkdir in
    local seed=1
    for name in grey.png grey-alpha.png rgb.png rgba.png grey.bmp grey-alpha.bmp rgb.bmp rgba.bmp \
        grey.tga rgb.tga rgba.tga pnm-grey.pgm pnm-rgb.ppm pnm-grey-alpha.pam pnm-rgba.pam \
        pnm-cmyk.pam pnm-multichannel5.pam; do
        local kind="${name%.*}"
        kind="${kind#pnm-}"
        python3 "$IMAGE" "in/$name" 37 23 "$kind" "$seed"
        seed=$((seed + 1))
    done
    # Folders of the same images under other names: each gets its own output.
    mkdir in/more
    cp in/rgba.png in/more/rgba-again.png
    "$ROOT/veltane" batch --radius 4 --quality medium --out out in 2>err.txt
    status=$?
    [[ $status -eq 0 ]] || fail "batch exited $status: $(cat err.txt)"
    grep -q "batch: 17/17 images" err.txt || fail "no progress line: $(cat err.txt)"
    [[ $(ls out | wc -l) -eq 17 ]] || fail "outputs: $(ls out)"
    # CMYK and multichannel planes come back as PAM with their own tuple types.
    grep -q "TUPLTYPE CMYK" out/pnm-cmyk.pam || fail "the CMYK output lost its tuple type"
    grep -q "TUPLTYPE MULTICHANNEL" out/pnm-multichannel5.pam || fail "multichannel: no tuple type"
    no_temporaries out
    same_as_smooth out "" in/*.* -- --radius 4 --quality medium

    # An action recorded by smooth, replayed on every image; the outputs as JPEG.
    "$ROOT/veltane" smooth in/rgb.png recorded.png --radius 7 --mode overlay-edge \
        --record action.json 2>err.txt || fail "record: $(cat err.txt)"
    "$ROOT/veltane" batch --action action.json --format jpg --out jpeg in/grey.png in/rgba.tga \
        in/pnm-grey-alpha.pam in/more 2>err.txt
    status=$?
    [[ $status -eq 0 ]] || fail "batch --action exited $status: $(cat err.txt)"
    same_as_smooth jpeg jpg in/grey.png in/rgba.tga in/pnm-grey-alpha.pam in/more/rgba-again.png \
        -- --action action.json
    # A format that cannot hold CMYK planes: that image is refused with the way out, the rest go on.
    "$ROOT/veltane" batch --format png --out refused in/pnm-cmyk.pam in/grey.png 2>err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "CMYK to PNG in a batch exited $status: $(cat err.txt)"
    grep -q "write the CMYK image to a .pam file" err.txt || fail "CMYK to PNG: $(cat err.txt)"
    [[ -s refused/grey.png && ! -e refused/pnm-cmyk.png ]] || fail "refused: $(ls refused)"

    # A control: the action changes the pixels, so equal outputs are not equal by chance.
    "$ROOT/veltane" smooth in/grey.png default.jpg 2>/dev/null
    ! cmp -s default.jpg jpeg/grey.jpg || fail "the action made no difference"
}

# A damaged file, a file that is not an image, a missing one among good ones: each reported with
# its name and reason, the others written, a summary, exit 1.
case_damaged() {
    mkdir in
    python3 "$IMAGE" in/a.png 31 17 rgb 1
    python3 "$IMAGE" in/b.bmp 31 17 grey 2
    python3 "$IMAGE" in/f.tga 31 17 rgba 3
    python3 "$IMAGE" whole.png 31 17 rgba 4
    head -c 200 whole.png >in/c.png
    echo "not an image" >in/d.png
    "$ROOT/veltane" batch --out out in in/none.png 2>err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "a batch with damaged images exited $status: $(cat err.txt)"
    for line in "cannot read in/c.png: truncated: PNG chunk IDAT declares" \
        "in/d.png is not a PNG file" "cannot read in/none.png: no such file"; do
        [[ $(grep -cF "$line" err.txt) -eq 2 ]] || fail "not said once and summed up: $line: $(cat err.txt)"
    done
    grep -qx "veltane: 3 of 6 images failed:" err.txt || fail "no summary: $(cat err.txt)"
    grep -q "veltane: cannot read in/c.png: cannot read" err.txt && fail "a name said twice: $(cat err.txt)"
    [[ "$(ls out)" == "$(printf 'a.png\nb.bmp\nf.tga')" ]] || fail "outputs: $(ls out)"
    no_temporaries out
    same_as_smooth out "" in/a.png in/b.bmp in/f.tga --
}

# SIGINT and SIGTERM while the workers are in the middle: the finished outputs kept whole, none
# half-written, no temporary file; the same command with --skip-existing then does the rest and
# leaves the finished ones alone.
case_interrupt() {
    mkdir in
    for n in 1 2 3 4 5 6; do
        python3 "$IMAGE" "in/s$n.png" 500 1000 rgb "$n"
    done
    local slow=(--quality high --threads 1)
    "$ROOT/veltane" batch "${slow[@]}" --jobs 3 --no-progress --out whole in 2>err.txt ||
        fail "the whole batch: $(cat err.txt)"
    for signal in INT TERM; do
        rm -rf out err.txt
        "$ROOT/veltane" batch "${slow[@]}" --jobs 1 --out out in 2>err.txt &
        script=$!
        for _ in $(seq 1 20000); do
            grep -q 'batch: 2/6' err.txt 2>/dev/null && break
            kill -0 "$script" 2>/dev/null || break
            sleep 0.003
        done
        kill "-$signal" "$script"
        wait "$script"
        status=$?
        expected=$([[ $signal == INT ]] && echo 130 || echo 143)
        [[ $status -eq $expected ]] || fail "$signal exited $status: $(cat err.txt)"
        done_count="$(sed -n 's/.*interrupted: \([0-9]*\) of 6 images done.*/\1/p' err.txt)"
        [[ -n $done_count && $done_count -ge 2 && $done_count -lt 6 ]] ||
            fail "$signal: not interrupted in the middle: $(cat err.txt)"
        [[ $(ls out | wc -l) -eq ${done_count:-0} ]] || fail "$signal: outputs $(ls out) for $done_count done"
        no_temporaries out
        for output in out/*; do
            cmp -s "$output" "whole/${output#out/}" || fail "$signal: $output is not whole"
        done
        declare -A kept=()
        for output in out/*; do
            kept[$output]="$(stat -c %Y.%y "$output")"
        done
        "$ROOT/veltane" batch "${slow[@]}" --skip-existing --out out in 2>err.txt
        status=$?
        [[ $status -eq 0 ]] || fail "$signal: the resume exited $status: $(cat err.txt)"
        grep -q "veltane: $done_count of 6 images were there already and newer than their inputs: left alone" \
            err.txt || fail "$signal: the resume did not say what it left: $(cat err.txt)"
        for output in "${!kept[@]}"; do
            [[ "$(stat -c %Y.%y "$output")" == "${kept[$output]}" ]] || fail "$signal: $output was written again"
        done
        for image in in/*; do
            cmp -s "out/${image#in/}" "whole/${image#in/}" || fail "$signal: out/${image#in/} after the resume"
        done
        unset kept
    done
}

# A module that crashes on one image: that image is reported, a fresh worker takes the images
# after it, exit 1. O is caught by the host's own report, D reaches Wine's debugger.
case_crash() {
    mkdir in
    python3 "$IMAGE" in/a.png 20 9 rgb 1
    python3 "$IMAGE" in/b.png 20 9 grey 2
    python3 "$IMAGE" in/c.png 13 9 rgb 3
    python3 "$IMAGE" in/d.png 20 9 rgba 4
    python3 "$IMAGE" in/e.bmp 20 9 rgb 5
    for letter in O D; do
        cp "$BIN/faulty/FAULTC.KRF" "FAULT$letter.KRF"
        reason=$([[ $letter == O ]] &&
            echo "in/c.png: the module crashed: exception C0000005 in ENTRYPOINT during Continue" ||
            echo "in/c.png: krfhost crashed and Wine started its debugger, which was ended")
        rm -rf out
        "$ROOT/veltane" batch --module "FAULT$letter.KRF" --jobs 1 --no-progress --out out in 2>err.txt
        status=$?
        [[ $status -eq 1 ]] || fail "$letter: a crash on one image exited $status: $(cat err.txt)"
        [[ $(grep -cF "$reason" err.txt) -eq 2 ]] || fail "$letter: not reported and summed up: $(cat err.txt)"
        grep -qx "veltane: 1 of 5 images failed:" err.txt || fail "$letter: no summary: $(cat err.txt)"
        [[ "$(ls out)" == "$(printf 'a.png\nb.png\nd.png\ne.bmp')" ]] || fail "$letter: outputs: $(ls out)"
        no_temporaries out
    done
}

# Names refused before anything runs, folders with and without --recursive, the help and
# wrong command lines.
case_names() {
    mkdir x y d d/sub
    python3 "$IMAGE" x/A.png 9 7 rgb 1
    python3 "$IMAGE" y/a.png 9 7 rgb 2
    python3 "$IMAGE" d/top.png 9 7 grey 3
    python3 "$IMAGE" d/sub/deep.bmp 9 7 rgb 4
    "$ROOT/veltane" batch --out out x y 2>err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "A.png and a.png exited $status: $(cat err.txt)"
    grep -qF "veltane: batch: x/A.png and y/a.png would both be written to out/a.png" err.txt ||
        fail "the clash is not named: $(cat err.txt)"
    [[ ! -e out ]] || fail "a refused batch wrote $(ls out)"

    "$ROOT/veltane" batch --no-progress --out flat d 2>err.txt || fail "d: $(cat err.txt)"
    [[ "$(ls flat)" == top.png ]] || fail "without --recursive: $(ls flat)"
    "$ROOT/veltane" batch --no-progress --recursive --out deep d 2>err.txt || fail "d: $(cat err.txt)"
    [[ "$(ls deep)" == "$(printf 'deep.bmp\ntop.png')" ]] || fail "with --recursive: $(ls deep)"

    "$ROOT/veltane" batch --help >help.txt 2>err.txt
    status=$?
    [[ $status -eq 0 && -s help.txt && ! -s err.txt ]] || fail "--help exited $status: $(cat err.txt)"
    grep -q "^usage: ./veltane batch .*--out DIR" help.txt || fail "--help: $(cat help.txt)"

    while IFS='|' read -r words message; do
        read -ra arguments <<<"$words"
        "$ROOT/veltane" batch "${arguments[@]}" >out.txt 2>err.txt
        status=$?
        [[ $status -eq 2 ]] || fail "batch $words exited $status: $(cat err.txt)"
        grep -qF -- "$message" err.txt || fail "batch $words: $(cat err.txt)"
        [[ ! -s out.txt ]] || fail "batch $words wrote to standard output: $(cat out.txt)"
    done <<'EOF'
d|veltane: batch: --out DIR is missing
--out o|veltane: batch: no INPUT given
--out o --jobs 0 d|veltane: batch: --jobs takes 1 to 256, not 0
--out o --format gif d|veltane: batch: --format takes png, bmp, tga, jpg, pam, not 'gif'
--out o --dialog d|veltane: batch: --dialog belongs to a single run
--out o --radius 500 d|--radius
EOF
    [[ ! -e o ]] || fail "a wrong command line left the folder o: $(ls -A o)"
}

# Two machines through GNU parallel: a stand-in for ssh runs each command in a mount namespace
# where a second copy of the project stands at the project's path, sharing the built tree and the
# Wine prefix (its files keep their times, so that nothing rebuilds and the build's record of its
# sources stays the same); each machine gets a home of its own. The transfers, the chunks and the
# collection of outputs and failures are parallel's and rsync's own.
case_hosts() {
    if ! unshare -m true 2>/dev/null; then
        echo "skipped: unshare -m cannot make a mount namespace here (CI runs as root and can)"
        exit 77
    fi
    export CLONE="$WORK/clone" HOSTS="$WORK/hosts" JOURNAL="$WORK/journal" ROOT
    rsync -a --exclude=/build --exclude=/.wine --exclude=/.wine-desktop --exclude=/.git \
        --exclude=/.cache --exclude=/out "$ROOT/" "$CLONE/"
    mkdir -p "$CLONE/build" "$CLONE/.wine" "$HOSTS"
    cat >ssh <<'EOF'
#!/bin/bash
# ssh [OPTIONS] HOST COMMAND: the command in the second copy of the project, in HOST's home.
while [[ "$1" == -* ]]; do case "$1" in -l | -p | -o | -i | -F) shift 2 ;; *) shift ;; esac; done
host="$1"
shift
[[ "$1" == -- ]] && shift
echo "$host $*" >>"$JOURNAL"
mkdir -p "$HOSTS/$host"
exec unshare -m bash -c 'mount --bind "$ROOT/build" "$CLONE/build" &&
    mount --bind "$ROOT/.wine" "$CLONE/.wine" && mount --rbind "$CLONE" "$ROOT" &&
    [[ "$(stat -c %i "$ROOT/veltane")" == "$(stat -c %i "$CLONE/veltane")" ]] && cd "$HOSTS/$1" && HOME="$HOSTS/$1" exec bash -c "$2"' \
    - "$host" "$*"
EOF
    chmod +x ssh
    printf '1/host-a\n1/host-b\n' >logins
    mkdir in
    python3 "$IMAGE" in/a.png 31 17 rgb 1
    python3 "$IMAGE" in/b.bmp 31 17 grey 2
    python3 "$IMAGE" in/c.tga 31 17 rgba 3
    python3 "$IMAGE" in/d.pgm 31 17 grey 4
    python3 "$IMAGE" in/e.png 31 17 grey-alpha 5
    # As from a service or a CI job, which may set no SHELL.
    env -u SHELL "$ROOT/veltane" batch --radius 5 --hosts logins --ssh "$WORK/ssh" --out out in 2>err.txt
    status=$?
    [[ $status -eq 0 ]] || fail "two hosts exited $status: $(cat err.txt)"
    [[ "$(ls out)" == "$(printf 'a.png\nb.bmp\nc.tga\nd.png\ne.png')" ]] || fail "outputs: $(ls out)"
    same_as_smooth out "" in/* -- --radius 5
    # Each host sent back outputs of its own chunk, made in its home.
    for host in host-a host-b; do
        grep -q "^$host cd ./.parallel/tmp/[^ ]*/out; rsync --server --sender" journal ||
            fail "$host sent no output back: $(cat journal)"
    done
    left="$(find "$HOSTS" -type f -not -path '*/.parallel/*' | head)"
    [[ -z $left ]] || fail "chunks left on the hosts: $left"

    # A damaged image among them: named, the others back, exit 1.
    head -c 100 in/a.png >in/bad.png
    rm -rf out
    # And from a user whose shell runs no command line of sh's.
    SHELL=/usr/bin/false "$ROOT/veltane" batch --format jpg --hosts logins --ssh "$WORK/ssh" --out out in 2>err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "a damaged image on the hosts exited $status: $(cat err.txt)"
    grep -qF "cannot read bad.png: truncated" err.txt || fail "the host's reason: $(cat err.txt)"
    grep -qx "veltane: 1 of 6 images failed (the hosts said why above):" err.txt &&
        grep -qx "  in/bad.png" err.txt || fail "no summary: $(cat err.txt)"
    [[ "$(ls out)" == "$(printf 'a.jpg\nb.jpg\nc.jpg\nd.jpg\ne.jpg')" ]] || fail "outputs: $(ls out)"
}

case "$CASE" in
equality | damaged | interrupt | crash | names | hosts) "case_$CASE" ;;
*)
    echo "unknown case: $CASE" >&2
    exit 2
    ;;
esac

if [[ $failures -eq 0 ]]; then
    echo "passed"
fi
exit $((failures > 0))
