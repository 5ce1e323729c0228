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

# Waits for the ready file of a program started in a virtual desktop; its first line holds the
# screen rectangle to take ("left top right bottom").
wait_ready() {
    local ready="$1" what="$2" attempt
    for attempt in $(seq 1 300); do
        [[ -s "$ready" ]] && return 0
        sleep 0.1
    done
    echo "veltane: $what did not appear" >&2
    return 1
}

# Saves a part of the virtual desktop's window as docs/NAME.png; ends the program by removing
# its ready file.
take_shot() {
    local desktop="$1" geometry="$2" name="$3" ready="$4" window status=0
    window="$(xdotool search --name "^$desktop - Wine desktop\$" | head -n 1)"
    import -window "${window:-root}" -crop "$geometry" +repage "$ROOT/docs/$name.png" ||
        status=$?
    rm -f "$ready" # the program ends when its ready file is gone
    [[ "$status" -eq 0 ]] && echo "$ROOT/docs/$name.png"
    return "$status"
}

shoot() {
    local layout="$1" name="$2" ready left top right bottom
    ready="$(mktemp -u "${TMPDIR:-/tmp}/veltane-shot-XXXXXX")"
    wine explorer "/desktop=$DESKTOP,800x600" "$(winepath -w "$BIN/layout_viewer.exe")" \
        "$(winepath -w "$BIN/VELDRAN.KRF")" "$layout" "$(winepath -w "$ready")" \
        </dev/null >/dev/null 2>&1 &
    # The launcher returns while the viewer runs on in the desktop; the viewer gives up by itself
    # after a minute.
    wait_ready "$ready" "the dialog of layout $layout" || return 1
    read -r left top right bottom < <(tr -d '\r' <"$ready")
    take_shot "$DESKTOP" \
        "$((right - left + 2 * PAD))x$((bottom - top + 2 * PAD))+$((left - PAD))+$((top - PAD))" \
        "$name" "$ready"
}

# The desktop program's main window over the sample photograph, with the module's dialog open.
shoot_desktop() {
    local name="$1" ready left top right bottom
    ready="$(mktemp -u "${TMPDIR:-/tmp}/veltane-shot-XXXXXX")"
    # A desktop of its own: one of the same name keeps the size it was first made with.
    wine explorer "/desktop=$DESKTOP-host,1100x840" "$(winepath -w "$BIN/desktop_shot.exe")" \
        "$(winepath -w "$ROOT/samples/coffee.png")" "$(winepath -w "$ready")" \
        </dev/null >/dev/null 2>&1 &
    wait_ready "$ready" "the desktop program with its dialog" || return 1
    read -r left top right bottom < <(tr -d '\r' <"$ready")
    take_shot "$DESKTOP-host" "$((right - left))x$((bottom - top))+$left+$top" "$name" "$ready"
}

mkdir -p "$ROOT/docs"
shoot 16500 parameter-dialog
shoot 16000 about-box
shoot_desktop desktop-window
