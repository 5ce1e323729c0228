"""The Wine session the host runs in: its environment, and starting it when it is not up.

tools/wine-session.sh stays the one place that starts and stops a session (the build's test
emulator tools/wine-run and the tests source it too). This module computes the same environment
and looks, in a fraction of a millisecond, whether the session is up already: its display's
socket, the prefix's boot and crash-dialog marks, and the desktop holder that the shell helper
starts last and that lives as long as the prefix's wineserver. Only when something is missing does
it run the shell helper.
"""
import os

from frontdoor.errors import Exit, say


def display_name(value):
    """VELTANE_DISPLAY as ":95" or a bare "95"; :91 by default."""
    name = value or ":91"
    return ":" + name if name.isdigit() else name


def environment(root, environ):
    """The variables the shell helper exports, for the same VELTANE_* settings."""
    return {
        "WINEPREFIX": environ.get("VELTANE_WINEPREFIX") or os.path.join(root, ".wine"),
        "WINEARCH": "win32",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": environ.get("WINEDLLOVERRIDES") or "mscoree,mshtml=",
        "DISPLAY": display_name(environ.get("VELTANE_DISPLAY", "")),
    }


def display_socket(display, sockets="/tmp/.X11-unix"):
    """The local socket of a display ":N" or ":N.S"; None for a display on another host."""
    if not display.startswith(":"):
        return None
    number = display[1:].split(".")[0]
    return os.path.join(sockets, f"X{number}") if number.isdigit() else None


def process_has(pid, text):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return text.encode() in cmdline.read()
    except OSError:
        return False


def session_up(env, sockets="/tmp/.X11-unix"):
    prefix = env["WINEPREFIX"]
    socket = display_socket(env["DISPLAY"], sockets)
    if socket is None or not os.path.exists(socket):
        return False
    for mark in ("system.reg", ".veltane-no-crash-dialog", ".veltane-desktop-holder.ready"):
        if not os.path.exists(os.path.join(prefix, mark)):
            return False
    record = os.path.join(prefix, ".veltane-desktop-holder")
    try:
        with open(record + ".pid") as recorded:
            pid = recorded.read().strip()
    except OSError:
        return False
    return pid.isdigit() and process_has(pid, record + ".ready")


def shell_helper(root, call, *arguments):
    """Runs functions of tools/wine-session.sh (`call`, which sees `arguments` as $1...);
    returns their status."""
    import subprocess

    helper = os.path.join(root, "tools", "wine-session.sh")
    return subprocess.run(["bash", "-c", f'source "$0" && {call}', helper, *arguments]).returncode


def start(root):
    """Exports the session's environment and starts the session unless it is up."""
    env = environment(root, os.environ)
    os.environ.update(env)
    if not session_up(env) and shell_helper(root, "veltane_start_wine") != 0:
        raise Exit(1)


def stop(root):
    """Ends only what this project started: its own Xvfb, by the process id recorded when it
    started, and the wineserver of its own prefix; also the wineserver of the prefix that shows
    windows on the user's display, unless VELTANE_WINEPREFIX names the one prefix to stop."""
    calls = "veltane_stop_wine; veltane_stop_display"
    if not os.environ.get("VELTANE_WINEPREFIX"):
        calls += '; (WINEPREFIX="$1" && veltane_stop_wine)'
    return shell_helper(root, calls, os.path.join(root, ".wine-desktop"))


def interactive(root, name):
    """The commands that show a window do so on the user's own display ($DISPLAY), in a prefix
    of their own, so that their wineserver is not the one that serves the tests' private
    display."""
    import subprocess

    display = os.environ.get("DISPLAY", "")
    if not display or not display_opens(display):
        shown = f"{display} and cannot be opened" if display else "not set"
        say(f"veltane: {name} shows a window and needs an X display, but DISPLAY is {shown}.")
        say(f"veltane: run it inside a desktop session, or give it a virtual display: "
            f"xvfb-run -a ./veltane {name} ...")
        raise Exit(1)
    os.environ["VELTANE_DISPLAY"] = display
    os.environ["VELTANE_WINEPREFIX"] = os.path.join(root, ".wine-desktop")


def display_opens(display):
    import subprocess

    try:
        return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False
