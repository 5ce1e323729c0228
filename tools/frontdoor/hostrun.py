"""One non-interactive run of the host under Wine: it must end on its own, never wait for a person.

The host runs in a process group of its own, with its standard input closed. SIGINT and SIGTERM
to the front door reach the host as SIGINT, which deletes what it has not finished; a run ended
by SIGTERM exits 143. However the front door ends, even by SIGKILL, the host gets SIGINT as its
parent dies (setpriv's parent-death signal), so nothing is written after the command has returned.

One loop waits for the host (a process descriptor), passes its standard error on without Wine's
own notes, and watches for Wine's debugger: a debugger that Wine starts for a crashed host would
wait for a person, so the watchdog ends the host's group with a message.
"""
import os
import select
import signal
import time

from frontdoor.errors import say, write_all

# Wine prints some notes of its own whatever WINEDEBUG says: every file dialog's look at the
# drives gives this for the drive of the root folder. They say nothing about the command.
WINE_NOTE = b"wine: Read access denied for device "

# How often the watchdog looks; each look reads a few small /proc files.
WATCH_INTERVAL = 0.1
# After the host, its last lines; but not a Wine background process that still holds the pipe.
NOTES_GRACE = 2.0


class NotesFilter:
    """Every line of the host's standard error passes as it comes, as soon as it comes (a
    progress bar redrawn with carriage returns too), except Wine's notes, which are dropped."""

    def __init__(self, write):
        self.write = write
        self.held = b""  # the start of a line that may still turn out to be a note
        self.passing = False  # inside a line whose start has been passed on

    def feed(self, data):
        shown = []
        data = self.held + data
        self.held = b""
        while data:
            end = data.find(b"\n")
            line, data = (data, b"") if end < 0 else (data[:end + 1], data[end + 1:])
            if self.passing:
                shown.append(line)
            elif end < 0 and (WINE_NOTE.startswith(line) or line.startswith(WINE_NOTE)):
                self.held = line
                break
            elif not line.startswith(WINE_NOTE):
                shown.append(line)
            self.passing = end < 0 and not self.held
        if shown:
            self.write(b"".join(shown))

    def close(self):
        if self.held and not self.held.startswith(WINE_NOTE):
            self.write(self.held)
        self.held = b""


def is_debugger(cmdline):
    """Wine's debugger, as Wine starts it for a crashed program (`winedbg --auto ...`)."""
    words = cmdline.replace(b"\0", b" ")
    return words.startswith(b"winedbg") or b"winedbg.exe" in words


def read_bytes(path):
    try:
        with open(path, "rb") as source:
            return source.read()
    except OSError:
        return b""


def children_of(pid):
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        found.extend(int(child) for child in read_bytes(f"/proc/{pid}/task/{task}/children").split())
    return found


def debugger_near(host, me):
    """Whether a debugger runs among the processes below this one, besides the host. Wine starts
    a program's processes by a double fork, so they are orphans at once; as this process is the
    subreaper of what it starts, they come to it, and a look at its own short list of children
    finds them (the host's own threads, many while the engine runs, are never looked at)."""
    return bool(debuggers_below(me, {host}))


def debuggers_below(me, hosts):
    """The debuggers among the processes below this one, not looking inside the hosts."""
    found = []
    seen = set()
    pending = children_of(me)
    while pending:
        pid = pending.pop()
        if pid in seen or pid in hosts:
            continue
        seen.add(pid)
        if is_debugger(read_bytes(f"/proc/{pid}/cmdline")):
            found.append(pid)
        else:
            pending.extend(children_of(pid))
    return found


def become_subreaper():
    """Orphans below this process come to it, not to init: the watchdog then finds them."""
    import ctypes

    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


# How a host is stopped. Wine turns SIGINT into the console's Ctrl-C, whose handler in the host
# lets a commit under way finish and pending outputs delete themselves; SIGTERM ends the Wine
# process where it stands, which can leave an output's temporary file behind.
HOST_STOP = signal.SIGINT


def unattended(command):
    """`command` (a host under Wine) stopped as a host is stopped when the front door ends."""
    return ["setpriv", "--pdeathsig", HOST_STOP.name[3:], *command]


class Signals:
    """SIGINT and SIGTERM: before the host runs they end the command once the step under way is
    done (`pending`); while it runs they go on to it."""

    def __init__(self):
        self.pending = None
        self.host = None
        self.terminated = False
        signal.signal(signal.SIGINT, self.received)
        signal.signal(signal.SIGTERM, self.received)

    def received(self, number, _frame):
        if self.host is None:
            self.pending = number
            return
        if number == signal.SIGTERM:
            self.terminated = True
        try:
            os.kill(self.host, HOST_STOP)
        except OSError:
            pass

    def check(self):
        """Ends the command if a signal came before the host started."""
        if self.pending is not None:
            from frontdoor.errors import Exit

            raise Exit(130 if self.pending == signal.SIGINT else 143, "veltane: interrupted")


def status_of(wait_status):
    """The shell's view of a status: a process ended by signal N is 128 + N."""
    if os.WIFSIGNALED(wait_status):
        return 128 + os.WTERMSIG(wait_status)
    return os.WEXITSTATUS(wait_status)


def run(krfhost, arguments, signals, host_path):
    """Runs `wine krfhost ARGUMENTS` without a person; returns the command's status."""
    # The host says here that it finished: a host whose Wine session is stopped under it
    # (`./veltane stop`) ends with status 0 as well, having written nothing.
    status_file = os.path.join(os.environ.get("TMPDIR") or "/tmp",
                               f"veltane-{os.getpid()}-{time.monotonic_ns()}.status")
    env = dict(os.environ, KRFHOST_STATUS_FILE=host_path(status_file))
    asked = os.environ.get("VELTANE_WINE_DEBUG")
    actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0)]
    notes = None
    if asked:
        # Wine's own output, with the asked channels ("-all" shows these notes alone).
        env["WINEDEBUG"] = asked
    else:
        notes, to_notes = os.pipe()
        actions.append((os.POSIX_SPAWN_DUP2, to_notes, 2))
    signals.check()
    command = unattended(["wine", krfhost, *arguments])
    host = os.posix_spawnp(command[0], command, env, file_actions=actions, setpgroup=0)
    signals.host = host
    if signals.pending is not None:
        signals.received(signals.pending, None)
    if notes is not None:
        os.close(to_notes)
    become_subreaper()
    status, fired = watch(host, notes)
    finished = read_bytes(status_file).strip()
    try:
        os.unlink(status_file)
    except OSError:
        pass
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    return outcome(status, fired, signals.terminated, finished)


def watch(host, notes):
    """Waits for the host while passing its notes on and watching for Wine's debugger; returns
    the host's status and whether the watchdog ended it."""
    me = os.getpid()
    ended = os.pidfd_open(host)
    poller = select.poll()
    poller.register(ended, select.POLLIN)
    filter_ = None
    if notes is not None:
        filter_ = NotesFilter(lambda data: write_all(2, data))
        poller.register(notes, select.POLLIN)
    fired = False
    next_look = time.monotonic() + WATCH_INTERVAL
    while True:
        timeout = max(0.0, next_look - time.monotonic())
        events = poller.poll(timeout * 1000)
        if any(fd == ended for fd, _ in events):
            break
        if notes is not None and any(fd == notes for fd, _ in events):
            if not pass_notes(notes, filter_):
                poller.unregister(notes)
                os.close(notes)
                notes = None
        if time.monotonic() >= next_look:
            if not fired and debugger_near(host, me):
                # The command says so once the host has ended.
                fired = True
                try:
                    os.killpg(host, signal.SIGKILL)
                except OSError:
                    pass
            next_look = time.monotonic() + WATCH_INTERVAL
    _, wait_status = os.waitpid(host, 0)
    os.close(ended)
    if notes is not None:
        deadline = time.monotonic() + NOTES_GRACE
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([notes], [], [], left)[0]:
                break
            if not pass_notes(notes, filter_):
                break
        os.close(notes)
    if filter_ is not None:
        filter_.close()
    return status_of(wait_status), fired


def pass_notes(notes, filter_):
    data = os.read(notes, 65536)
    if not data:
        return False
    filter_.feed(data)
    return True


def outcome(status, fired, terminated, finished):
    """The command's status and message for how the host ended."""
    if fired:
        say("veltane: krfhost crashed and Wine started its debugger, which would wait for a "
            "person; the run is ended (no output written)")
        return 1
    if terminated or status == 143:
        say("veltane: interrupted")
        return 143
    if status == 0:
        if finished != b"0":
            say("\nveltane: interrupted: the Wine session ended before krfhost finished")
            return 143
    elif status not in (1, 2, 130):
        # A fault the host could not report itself (Wine's debugger ended it before the
        # watchdog saw it, or a signal inside Wine): a crash like any other, status 1.
        say(f"veltane: krfhost crashed (exit status {status}); no output written")
        return 1
    return status
