# The Wine session, for every command that runs Wine: a project-local prefix, a private X display
# and a persistent, detached wineserver, booted once. The front door (tools/frontdoor/session.py)
# runs it when its own look finds the session down; the tests' emulator tools/wine-run and the
# tests source it. Background services of Wine and Xvfb never keep
# our standard streams, so nothing that waits for a pipe to close can hang on them.

VELTANE_ROOT="${VELTANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINEPREFIX="${VELTANE_WINEPREFIX:-$VELTANE_ROOT/.wine}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# The X display: VELTANE_DISPLAY as ":95" or a bare "95"; :91 by default.
veltane_display_name() {
    local name="${1:-:91}"
    if [[ "$name" =~ ^[0-9]+$ ]]; then
        name=":$name"
    fi
    echo "$name"
}
DISPLAY="$(veltane_display_name "${VELTANE_DISPLAY:-}")"
export DISPLAY

# The Xvfb this project started for the display, so that `veltane stop` ends that one only.
VELTANE_XVFB_PIDFILE="$VELTANE_ROOT/.cache/xvfb${DISPLAY//[^0-9]/-}.pid"

veltane_display_up() {
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}

veltane_start_display() {
    veltane_display_up && return 0
    command -v Xvfb >/dev/null || return 1
    setsid Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    mkdir -p "$(dirname "$VELTANE_XVFB_PIDFILE")"
    echo "$!" >"$VELTANE_XVFB_PIDFILE"
    local attempt
    for attempt in $(seq 1 100); do
        veltane_display_up && return 0
        sleep 0.05
    done
    echo "veltane: the X display $DISPLAY did not come up" >&2
    return 1
}

# Wine's own TrueType fonts (Debian's fonts-wine): Tahoma, which "MS Shell Dlg" stands for,
# Marlett, which draws the caption buttons, and the rest. A prefix made before the package
# arrived lacks them in its font folder and would fall back to other faces.
veltane_install_wine_fonts() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
    [ -d "$fonts" ] || return 0
    for font in /usr/share/wine/fonts/*.ttf; do
        if [ -f "$font" ] && [ ! -f "$fonts/${font##*/}" ]; then
            cp "$font" "$fonts/"
        fi
    done
}

# Starts the wineserver unless one already serves this prefix, and boots the session unless its
# system processes (services.exe and the rest) run already, so later Wine processes start in a few
# tens of milliseconds. The first Wine process of a session starts those and hands them its
# standard error, which they keep as long as the session lives: that process must be this boot,
# with every stream redirected, and never a command's host, or a pipe the command writes into
# stays open long after the command ended. Runs started together boot one after the other (the
# lock's descriptor is closed for Wine, which would otherwise hold it for good).
veltane_start_wine() {
    veltane_start_display || return 1
    mkdir -p "$WINEPREFIX"
    local lock
    exec {lock}>"$WINEPREFIX/.veltane-boot.lock"
    flock "$lock"
    if setsid wineserver -p </dev/null >/dev/null 2>&1 {lock}>&- ||
        [ ! -f "$WINEPREFIX/system.reg" ] || ! veltane_session_booted; then
        wine wineboot </dev/null >/dev/null 2>&1 {lock}>&-
    fi
    exec {lock}>&-
    veltane_install_wine_fonts
    veltane_no_crash_dialog
    # Without the holder Wine still starts the desktop itself, as it always did.
    veltane_hold_desktop || true
}

# Wine starts the desktop process (explorer.exe) from the first program that needs the desktop,
# and that process keeps the program's standard error until no program of the prefix shows a
# window any more: a test or a piped command would end only then. desktop_holder.exe, started
# here with our streams closed, starts it first and keeps it for the life of the wineserver.
# Without a Windows build there is no holder yet, and Wine starts the desktop as before.
veltane_hold_desktop() {
    local holder="$VELTANE_ROOT/build/win32/bin/desktop_holder.exe"
    local record="$WINEPREFIX/.veltane-desktop-holder"
    [ -f "$holder" ] || return 0
    (
        # Programs started together start one holder.
        exec 8>"$record.lock"
        flock 8
        local pid
        pid="$(cat "$record.pid" 2>/dev/null)"
        if [[ "$pid" =~ ^[0-9]+$ ]] &&
            tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qF "$record.ready"; then
            exit 0
        fi
        rm -f "$record.ready"
        (
            # It outlives whoever started it: it keeps no stream, file or folder of theirs.
            cd / || exit 1
            for fd in /proc/"$BASHPID"/fd/*; do
                fd="${fd##*/}"
                if ((fd > 2)); then
                    eval "exec $fd>&-"
                fi
            done
            exec setsid wine "$holder" "Z:$record.ready" </dev/null >/dev/null 2>&1
        ) &
        pid=$!
        echo "$pid" >"$record.pid"
        for _ in $(seq 1 600); do
            [ -f "$record.ready" ] && exit 0
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        echo "veltane: the Wine desktop did not come up" >&2
        exit 1
    )
}

# Whether the system processes of this prefix's session run: a services.exe started for it.
veltane_session_booted() {
    local pid
    for pid in $(pgrep -u "$(id -u)" -x services.exe); do
        if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            return 0
        fi
    done
    return 1
}

# Wine's crash dialog waits for a click on a display nobody watches: a crash must end the
# program instead. Set once per prefix; the marker spares the registry call afterwards.
veltane_no_crash_dialog() {
    local marker="$WINEPREFIX/.veltane-no-crash-dialog"
    [ -f "$marker" ] && return 0
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1 && touch "$marker"
}

# Ends the wineserver of this project's prefix (and the Wine processes of that prefix with it).
veltane_stop_wine() {
    if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
}

# Ends the Xvfb that this project started for the display, if it still runs: the recorded
# process must still be an Xvfb serving that display. Any other X server is left alone, and so is
# a process that ends while it is looked at (its cmdline is gone: nothing to say about it).
veltane_stop_display() {
    local pid
    [ -f "$VELTANE_XVFB_PIDFILE" ] || return 0
    pid="$(cat "$VELTANE_XVFB_PIDFILE")"
    if [[ "$pid" =~ ^[0-9]+$ ]] &&
        tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "^Xvfb $DISPLAY "; then
        kill "$pid"
    fi
    rm -f "$VELTANE_XVFB_PIDFILE"
}
