"""The host run's loop: Wine's notes kept off standard error, the watchdog, and the outcome."""
import os
import signal
import sys
import unittest
from unittest import mock

from frontdoor import hostrun

NOTE = b"wine: Read access denied for device L\"\\\\??\\\\Z:\\\\\", FS volume label can't be queried\n"


class NotesFilter(unittest.TestCase):
    CASES = [
        # chunks as the host wrote them, what passes (each chunk's part as soon as it came)
        ([b"krfhost: cannot read x.png\n"], [b"krfhost: cannot read x.png\n"]),
        ([NOTE, b"after\n"], [b"after\n"]),
        ([b"before\n" + NOTE + b"after\n"], [b"before\nafter\n"]),
        ([NOTE[:10], NOTE[10:30], NOTE[30:] + b"next\n"], [b"next\n"]),
        ([b"smoothing [##   ]  5%\r", b"smoothing [#### ] 10%\r"],
         [b"smoothing [##   ]  5%\r", b"smoothing [#### ] 10%\r"]),
        ([b"wi", b"ne: something else\n"], [b"wine: something else\n"]),
        ([b"wine: Read", b" access granted\n"], [b"wine: Read access granted\n"]),
        ([b"half a line", b" and the rest\n"], [b"half a line", b" and the rest\n"]),
        ([b"half " + NOTE], [b"half " + NOTE]),
        ([NOTE.rstrip(b"\n")], []),
        ([b"last words"], [b"last words"]),
        ([b"wine"], [b"wine"]),
    ]

    def test_every_line_passes_as_it_comes_except_wines_notes(self):
        for chunks, expected in self.CASES:
            with self.subTest(chunks=chunks):
                shown = []
                notes = hostrun.NotesFilter(shown.append)
                for chunk in chunks:
                    notes.feed(chunk)
                notes.close()
                self.assertEqual(b"".join(shown), b"".join(expected))
                if len(expected) == len(chunks):
                    self.assertEqual(shown, expected, "a part was held back")


class Outcome(unittest.TestCase):
    CASES = [
        # host status, watchdog fired, SIGTERM came, status file, command status, message
        (0, False, False, b"0", 0, None),
        (1, False, False, b"", 1, None),
        (2, False, False, b"", 2, None),
        (130, False, False, b"", 130, None),
        (143, False, False, b"", 143, "veltane: interrupted"),
        (0, False, True, b"0", 143, "veltane: interrupted"),
        (137, True, False, b"", 1, "Wine started its debugger"),
        (0, False, False, b"", 143, "the Wine session ended before krfhost finished"),
        (5, False, False, b"", 1, "krfhost crashed (exit status 5)"),
        (139, False, False, b"", 1, "krfhost crashed (exit status 139)"),
    ]

    def test_each_way_the_host_ends_gives_its_status_and_message(self):
        for status, fired, terminated, finished, expected, message in self.CASES:
            with self.subTest(status=status, fired=fired, terminated=terminated):
                with mock.patch.object(hostrun, "say") as said:
                    self.assertEqual(hostrun.outcome(status, fired, terminated, finished), expected)
                if message is None:
                    said.assert_not_called()
                else:
                    self.assertIn(message, said.call_args.args[0])


class Watchdog(unittest.TestCase):
    """A host whose group gets a debugger, started as Wine starts one (a double fork, so an
    orphan at once), is ended; one whose group gets any other orphan is not."""

    @classmethod
    def setUpClass(cls):
        hostrun.become_subreaper()

    def host(self, orphan_name):
        # The orphan sleeps under the name given; the host waits a while, then ends.
        script = f"(exec -a {orphan_name} sleep 30 &) ; sleep 1; exit 0"
        pid = os.posix_spawnp("bash", ["bash", "-c", script], os.environ, setpgroup=0)
        self.addCleanup(self.end_group, pid)
        return pid

    @staticmethod
    def end_group(pid):
        try:
            os.killpg(pid, signal.SIGKILL)
        except OSError:
            pass

    def test_a_debugger_in_the_hosts_group_ends_the_group(self):
        status, fired = hostrun.watch(self.host("winedbg"), None)
        self.assertTrue(fired)
        self.assertEqual(status, 128 + signal.SIGKILL)

    def test_another_orphan_leaves_the_host_alone(self):
        status, fired = hostrun.watch(self.host("wineboot.exe"), None)
        self.assertFalse(fired)
        self.assertEqual(status, 0)

    def test_debuggers_are_known_by_their_command_line(self):
        cases = [(b"winedbg\0--auto\0123", True), (b"C:\\windows\\system32\\winedbg.exe\0--auto", True),
                 (b"/usr/lib/wine/wine\0krfhost.exe\0smooth", False), (b"sleep\0winedbg", False)]
        for cmdline, expected in cases:
            with self.subTest(cmdline=cmdline):
                self.assertEqual(hostrun.is_debugger(cmdline), expected)


class Streams(unittest.TestCase):
    def test_the_hosts_notes_pass_through_the_filter_until_it_ends(self):
        notes, to_notes = os.pipe()
        script = "printf 'one\\n'; printf '%s' \"$0\" >&2; printf 'two\\n' >&2"
        pid = os.posix_spawnp("bash", ["bash", "-c", script, NOTE.decode()], os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, to_notes, 2),
                                            (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)],
                              setpgroup=0)
        os.close(to_notes)
        written = []
        with mock.patch.object(hostrun, "write_all", lambda fd, data: written.append((fd, data))):
            status, fired = hostrun.watch(pid, notes)
        self.assertEqual((status, fired), (0, False))
        self.assertEqual(b"".join(data for _, data in written), b"two\n")
        self.assertEqual({fd for fd, _ in written}, {2})


if __name__ == "__main__":
    unittest.main()
