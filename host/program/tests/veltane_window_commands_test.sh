#!/bin/bash
# The exit codes and messages of the front door's commands, end to end through ./veltane: the
# commands that show a window (about, gui, smooth --dialog) closed the ways a person closes them,
# and interrupted while their window is up; the batch commands that print and return. The window
# commands run on a display of this test's own with a window manager on it, as a desktop has one:
# only then does a key reach a box that has no control to take the focus.
#
# usage: veltane_window_commands_test.sh ROOT about|gui|dialog|batch
#
# The checks and actions are called through act_until and the trap, which shellcheck cannot see.
# shellcheck disable=SC2317
set -uo pipefail

ROOT="$1"
CASE="$2"
TESTS="$(cd "$(dirname "$0")" && pwd)"
WORK="$(mktemp -d)"
XVFB=""
WINDOW_MANAGER=""
cleanup() {
    # Only what this test started, by its process id.
    [[ -n "$WINDOW_MANAGER" ]] && kill "$WINDOW_MANAGER" 2>/dev/null
    [[ -n "$XVFB" ]] && kill "$XVFB" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK" || exit 1

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# An X server on a display number that is free, and openbox managing it. The commands take
# their display from DISPLAY, as on a user's desktop.
start_desktop() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.txt </dev/null \
        >/dev/null 2>&1 &
    XVFB=$!
    for _ in $(seq 1 200); do
        [[ -s display.txt ]] && break
        sleep 0.05
    done
    [[ -s display.txt ]] || { echo "FAILED: Xvfb gave no display"; exit 1; }
    DISPLAY=":$(tr -d '\n' <display.txt)"
    export DISPLAY
    openbox </dev/null >/dev/null 2>&1 &
    WINDOW_MANAGER=$!
    for _ in $(seq 1 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    echo "FAILED: openbox did not come up on $DISPLAY"
    exit 1
}

# Starts ./veltane with the arguments in the background, output in out.txt and err.txt.
COMMAND_PID=""
start_command() {
    rm -f out.txt err.txt
    # Job control: the command keeps SIGINT, as a command typed at a terminal does.
    set -m
    "$ROOT/veltane" "$@" >out.txt 2>err.txt &
    COMMAND_PID=$!
    set +m
}

# The status of the command started last.
finish_command() {
    wait "$COMMAND_PID"
}

# Polls for a visible top-level window whose title is exactly $1 while the command runs (the
# first run boots the prefix, which takes a while); prints its id.
wait_for_window() {
    local title="$1" id
    for _ in $(seq 1 1200); do
        id="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)"
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        kill -0 "$COMMAND_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Whether the window is still on the screen.
window_shown() {
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}

# Whether the program shows a window besides $1 (an open menu is a window of its own).
other_window_shown() {
    xdotool search --onlyvisible --classname '^krfhost\.exe$' 2>/dev/null | grep -qvx "$1"
}

# Does the action ($2...) until the check $1 holds, polling after each try. The window manager
# gives a new window the focus a moment before Wine takes it, and a key pressed in between
# reaches no window, as it would if a person typed at once: such an action is done again, a few
# times at most.
act_until() {
    local check="$1"
    shift
    for _ in 1 2 3 4 5; do
        "$@"
        for _ in $(seq 1 40); do
            eval "$check" && return 0
            sleep 0.05
        done
    done
    return 1
}

# The window's top-left corner on the screen and its size, as X="" Y="" W="" H="".
window_geometry() {
    local info
    info="$(xwininfo -id "$1")"
    X="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    Y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    W="$(sed -n 's/.*Width: *//p' <<<"$info")"
    H="$(sed -n 's/.*Height: *//p' <<<"$info")"
}

# Clicks the close box of the window manager's frame: the rightmost button of the title bar,
# which is as tall as the frame's top and sits at its right end.
click_close_box() {
    local id="$1" extents right top
    window_geometry "$id"
    extents="$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.* = //p')"
    IFS=', ' read -r _ right top _ <<<"$extents"
    [[ -n "$top" && "$top" -gt 0 ]] || return 1
    xdotool mousemove $((X + W + right - top / 2)) $((Y - top / 2)) click 1
}

# Clicks into the middle of the window.
click_into() {
    window_geometry "$1"
    xdotool mousemove $((X + W / 2)) $((Y + H / 2)) click 1
}

# Closes the window $2 the way $1 names: a key, a click into it, the menu command File > Exit,
# the close box, or a signal to the command.
close_window() {
    local how="$1" id="$2" gone="! window_shown $2"
    case "$how" in
    Return | Escape) act_until "$gone" xdotool key "$how" ;;
    click) act_until "$gone" click_into "$id" ;;
    file-exit)
        act_until "other_window_shown $id" xdotool key alt+f &&
            act_until "$gone" xdotool key x
        ;;
    close-box) act_until "$gone" click_close_box "$id" ;;
    INT | TERM) kill "-$how" "$COMMAND_PID" ;;
    *) return 1 ;;
    esac
}

# Runs one row: the command, how its window is closed, the status and the words expected on
# standard error ("-" for nothing).
run_window_case() {
    local title="$1" how="$2" expected="$3" words="$4"
    shift 4
    local id status
    # The pointer away from every window: a key then goes where the focus is, not under it.
    xdotool mousemove 0 0
    start_command "$@"
    if ! id="$(wait_for_window "$title")"; then
        fail "$* ($how): no window '$title': $(cat err.txt)"
        kill "$COMMAND_PID" 2>/dev/null
        finish_command
        return
    fi
    if ! close_window "$how" "$id"; then
        fail "$* ($how): the window stayed"
        kill "$COMMAND_PID" 2>/dev/null
        finish_command
        return
    fi
    finish_command
    status=$?
    [[ $status -eq $expected ]] || fail "$* closed by $how exited $status, not $expected: $(cat err.txt)"
    if [[ "$words" == - ]]; then
        [[ ! -s err.txt ]] || fail "$* closed by $how said: $(cat err.txt)"
    else
        grep -q "$words" err.txt || fail "$* closed by $how does not say '$words': $(cat err.txt)"
    fi
}

small_image() {
    python3 "$TESTS/make_test_png.py" small.png 16 12 --gradient 37 11
}

case "$CASE" in
about)
    start_desktop
    while read -r how expected words; do
        run_window_case "About Veltane" "$how" "$expected" "$words" about
    done <<'ROWS'
Return 0 -
Escape 0 -
click 0 -
INT 130 interrupted
TERM 143 interrupted
ROWS
    ;;
gui)
    start_desktop
    while read -r how expected words; do
        run_window_case krfhost "$how" "$expected" "$words" gui
    done <<'ROWS'
file-exit 0 -
close-box 0 -
INT 130 interrupted
TERM 143 interrupted
ROWS
    ;;
dialog)
    start_desktop
    small_image
    while read -r how expected words written; do
        rm -f out.png
        run_window_case Veltane "$how" "$expected" "$words" smooth small.png out.png --dialog
        if [[ "$written" == yes ]]; then
            [[ "$(head -c 4 out.png 2>/dev/null)" == $'\x89PNG' ]] || fail "OK by $how wrote no image"
        else
            [[ ! -e out.png ]] || fail "the dialog closed by $how wrote out.png"
        fi
    done <<'ROWS'
Return 0 smoothing yes
Escape 1 cancelled no
close-box 1 cancelled no
ROWS
    ;;
batch)
    # The commands that print and return: each status as the host gave it, with its words.
    mkdir empty
    while IFS='|' read -r expected stream words arguments; do
        # shellcheck disable=SC2086
        "$ROOT/veltane" $arguments >out.txt 2>err.txt
        status=$?
        [[ $status -eq $expected ]] || fail "$arguments exited $status, not $expected: $(cat err.txt)"
        grep -q -- "$words" "$stream.txt" || fail "$arguments does not print '$words': $(cat out.txt err.txt)"
    done <<'ROWS'
0|out|^VELDRAN.KRF$|modules
1|err|no usable filter module in empty|modules --modules empty
0|out|--radius|smooth --help
2|err|smooth needs an input and an output image|smooth
ROWS
    ;;
*)
    echo "unknown case $CASE"
    exit 2
    ;;
esac

if [[ $failures -eq 0 ]]; then
    echo "1 passed, 0 failed"
fi
exit $((failures > 0))
