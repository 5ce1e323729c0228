#!/bin/bash
# Screenshots of the module's two dialogs and of the desktop host with the dialog open, for
# people, saved as PNGs in docs/. Xvfb runs no window manager, so the windows are shown inside a
# Wine virtual desktop, which draws their title bars.
# Run through `./veltane shots`, which builds first and starts the Wine session.
set -euo pipefail

ROOT="${VELTANE_ROOT:?}"
BIN="$ROOT/build/win32/bin"
DESKTOP="veltane-shots"
PAD=12 # desktop shown around each dialog

# shoot NAME DESKTOP SIZE PAD PROGRAM ARGUMENTS...: the program is handed a ready file after its
# arguments and writes there the screen rectangle to take ("left top right bottom"); the shot
# shows PAD pixels of the desktop around it.
shoot() {
    local name="$1" desktop="$2" size="$3" pad="$4" ready window left top right bottom attempt
    local status=0
    shift 4
    ready="$(mktemp -u "${TMPDIR:-/tmp}/veltane-shot-XXXXXX")"
    wine explorer "/desktop=$desktop,$size" "$@" "$(winepath -w "$ready")" \
        </dev/null >/dev/null 2>&1 &
    # The launcher returns while the program runs on in the desktop; the program gives up by
    # itself after a minute.
    for attempt in $(seq 1 300); do
        [[ -s "$ready" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$ready" ]]; then
        echo "veltane: the window for $name did not appear" >&2
        return 1
    fi
    read -r left top right bottom < <(tr -d '\r' <"$ready")
    window="$(xdotool search --name "^$desktop - Wine desktop\$" | head -n 1)"
    import -window "${window:-root}" \
        -crop "$((right - left + 2 * pad))x$((bottom - top + 2 * pad))+$((left - pad))+$((top - pad))" \
        +repage "$ROOT/docs/$name.png" || status=$?
    rm -f "$ready" # the program ends when its ready file is gone
    [[ "$status" -eq 0 ]] && echo "$ROOT/docs/$name.png"
    return "$status"
}

mkdir -p "$ROOT/docs"
MODULE="$(winepath -w "$BIN/VELDRAN.KRF")"
SAMPLE="$(winepath -w "$ROOT/samples/coffee.png")"
# The parameter dialog as the host runs it, its preview showing the smoothed sample.
shoot parameter-dialog "$DESKTOP" 800x600 "$PAD" "$(winepath -w "$BIN/preview_shot.exe")" \
    "$MODULE" "$SAMPLE"
# The about box as the module's own code runs it.
shoot about-box "$DESKTOP" 800x600 "$PAD" "$(winepath -w "$BIN/dialog_shot.exe")" 16000
# The desktop program's main window over the sample with the module's dialog open, in a desktop
# of its own: one of the same name keeps the size it was first made with.
shoot desktop-window "$DESKTOP-host" 1100x840 0 "$(winepath -w "$BIN/desktop_shot.exe")" "$SAMPLE"
