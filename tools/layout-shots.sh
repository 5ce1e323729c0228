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

shoot() {
    local layout="$1" name="$2" ready window left top right bottom attempt status=0
    ready="$(mktemp -u "${TMPDIR:-/tmp}/veltane-shot-XXXXXX")"
    wine explorer "/desktop=$DESKTOP,800x600" "$(winepath -w "$BIN/layout_viewer.exe")" \
        "$(winepath -w "$BIN/VELDRAN.KRF")" "$layout" "$(winepath -w "$ready")" \
        </dev/null >/dev/null 2>&1 &
    # The launcher returns while the viewer runs on in the desktop; the viewer gives up by itself
    # after a minute.
    for attempt in $(seq 1 300); do
        [[ -s "$ready" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$ready" ]]; then
        echo "veltane: the dialog of layout $layout did not appear" >&2
        return 1
    fi
    read -r left top right bottom < <(tr -d '\r' <"$ready")
    window="$(xdotool search --name "^$DESKTOP - Wine desktop\$" | head -n 1)"
    import -window "${window:-root}" \
        -crop "$((right - left + 2 * PAD))x$((bottom - top + 2 * PAD))+$((left - PAD))+$((top - PAD))" \
        +repage "$ROOT/docs/$name.png" || status=$?
    rm -f "$ready" # the viewer ends when its ready file is gone
    [[ "$status" -eq 0 ]] && echo "$ROOT/docs/$name.png"
    return "$status"
}

# The desktop program's main window over the sample photograph, with the module's dialog open.
shoot_desktop() {
    local name="$1" ready window left top right bottom attempt status=0
    ready="$(mktemp -u "${TMPDIR:-/tmp}/veltane-shot-XXXXXX")"
    # A desktop of its own: one of the same name keeps the size it was first made with.
    wine explorer "/desktop=$DESKTOP-host,1100x840" "$(winepath -w "$BIN/desktop_shot.exe")" \
        "$(winepath -w "$ROOT/samples/coffee.png")" "$(winepath -w "$ready")" \
        </dev/null >/dev/null 2>&1 &
    for attempt in $(seq 1 300); do
        [[ -s "$ready" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$ready" ]]; then
        echo "veltane: the desktop program with its dialog did not appear" >&2
        return 1
    fi
    read -r left top right bottom < <(tr -d '\r' <"$ready")
    window="$(xdotool search --name "^$DESKTOP-host - Wine desktop\$" | head -n 1)"
    import -window "${window:-root}" \
        -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$ROOT/docs/$name.png" ||
        status=$?
    rm -f "$ready"
    [[ "$status" -eq 0 ]] && echo "$ROOT/docs/$name.png"
    return "$status"
}

mkdir -p "$ROOT/docs"
shoot 16500 parameter-dialog
shoot 16000 about-box
shoot_desktop desktop-window
