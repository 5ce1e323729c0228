#!/bin/bash
# The front door's gui command with the Open dialog shown and cancelled, then File > Exit: the
# terminal gets none of Wine's own notes about the drives the dialog looks at, unless
# VELTANE_WINE_DEBUG asks for Wine's output (then they pass, which shows that the run made them).
set -uo pipefail
root="$1"
# shellcheck source=tools/wine-session.sh
source "$root/tools/wine-session.sh"
veltane_start_display || exit 1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The windows of that title, one id a line. Other tests' windows come and go on the display, and
# xdotool gives up on a window that goes while it looks: such a look is taken again.
windows_named() {
    local found status
    while :; do
        found="$(xdotool search --name "$1" 2>"$work/xdotool.err")"
        status=$?
        grep -q 'X Error' "$work/xdotool.err" || break
    done
    [[ -n "$found" ]] && echo "$found"
    return "$status"
}
# Waits (at most 60 s) for a window of that title to show, or to be gone.
window_named() {
    local attempt found
    for attempt in $(seq 1 600); do
        found="$(windows_named "$1")" && [[ -n "$found" ]] && break
        sleep 0.1
    done
    head -1 <<<"$found"
}
until_gone() {
    local attempt
    for attempt in $(seq 1 600); do
        [[ -z "$(windows_named "$1")" ]] && return 0
        sleep 0.1
    done
    return 1
}
keys_to() {
    xdotool windowfocus --sync "$1" 2>/dev/null
    xdotool key "${@:2}"
}

# One gui session: Ctrl+O, Escape in the dialog, Alt+F X. Standard error goes to $1.
open_and_cancel() {
    local err="$1" program main dialog
    "$root/veltane" gui 2>"$err" >/dev/null &
    program=$!
    main="$(window_named '^krfhost$')"
    if [[ -z "$main" ]]; then
        fail "the main window did not show: $(cat "$err")"
        kill "$program" 2>/dev/null
        return
    fi
    keys_to "$main" ctrl+o
    dialog="$(window_named '^Open Image$')"
    [[ -n "$dialog" ]] || fail "Ctrl+O showed no Open dialog"
    [[ -z "$dialog" ]] || keys_to "$dialog" Escape
    until_gone '^Open Image$' || fail "Escape did not close the Open dialog"
    keys_to "$main" alt+f x
    if ! until_gone '^krfhost$'; then
        fail "File > Exit did not close the program"
        kill "$program" 2>/dev/null
    fi
    wait "$program"
}

open_and_cancel "$work/quiet.txt"
if grep -q '^wine: ' "$work/quiet.txt"; then
    fail "Wine's notes reached the terminal: $(cat "$work/quiet.txt")"
fi

VELTANE_WINE_DEBUG=-all open_and_cancel "$work/asked.txt"
if ! grep -q '^wine: Read access denied for device ' "$work/asked.txt"; then
    fail "with VELTANE_WINE_DEBUG set, Wine's notes should pass: $(cat "$work/asked.txt")"
fi

if ((failures)); then
    exit 1
fi
echo "file dialog: Wine's notes kept off the terminal, shown when asked"
