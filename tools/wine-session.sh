# Sourced by every command that runs Wine: a project-local prefix, a private X display and a
# persistent, detached wineserver, booted once. Background services of Wine and Xvfb never keep
# our standard streams, so nothing that waits for a pipe to close can hang on them.

VELTANE_ROOT="${VELTANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINEPREFIX="${VELTANE_WINEPREFIX:-$VELTANE_ROOT/.wine}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export DISPLAY="${VELTANE_DISPLAY:-:91}"

veltane_display_up() {
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}

veltane_start_display() {
    veltane_display_up && return 0
    command -v Xvfb >/dev/null || return 1
    setsid Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    local attempt
    for attempt in $(seq 1 100); do
        veltane_display_up && return 0
        sleep 0.05
    done
    echo "veltane: the X display $DISPLAY did not come up" >&2
    return 1
}

# Starts the wineserver unless one already serves this prefix; boots the prefix when the
# server is new, so later Wine processes start in a few tens of milliseconds.
veltane_start_wine() {
    veltane_start_display || return 1
    mkdir -p "$WINEPREFIX"
    if setsid wineserver -p </dev/null >/dev/null 2>&1 || [ ! -f "$WINEPREFIX/system.reg" ]; then
        wine wineboot </dev/null >/dev/null 2>&1
    fi
    veltane_no_crash_dialog
}

# Wine's crash dialog waits for a click on a display nobody watches: a crash must end the
# program instead. Set once per prefix; the marker spares the registry call afterwards.
veltane_no_crash_dialog() {
    local marker="$WINEPREFIX/.veltane-no-crash-dialog"
    [ -f "$marker" ] && return 0
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1 && touch "$marker"
}
