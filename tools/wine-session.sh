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

# Starts the wineserver unless one already serves this prefix; boots the prefix when the
# server is new, so later Wine processes start in a few tens of milliseconds.
veltane_start_wine() {
    veltane_start_display || return 1
    mkdir -p "$WINEPREFIX"
    if setsid wineserver -p </dev/null >/dev/null 2>&1 || [ ! -f "$WINEPREFIX/system.reg" ]; then
        wine wineboot </dev/null >/dev/null 2>&1
    fi
    veltane_install_wine_fonts
}
