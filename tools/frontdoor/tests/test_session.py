"""The session's environment agrees with the shell helper's, and the look that spares starting
it tells a session that is up from one that is not."""
import os
import subprocess
import sys
import tempfile
import unittest

from frontdoor import session

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def shell_environment(settings):
    """What tools/wine-session.sh exports for the VELTANE_* settings given."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("VELTANE_") and key != "WINEDLLOVERRIDES"}
    env.update(settings, VELTANE_ROOT=ROOT)
    script = 'source "$0" && printf "%s\\n" "$WINEPREFIX" "$WINEARCH" "$WINEDEBUG" ' \
             '"$WINEDLLOVERRIDES" "$DISPLAY"'
    output = subprocess.run(["bash", "-c", script, os.path.join(ROOT, "tools", "wine-session.sh")],
                            env=env, stdout=subprocess.PIPE, text=True, check=True).stdout
    return dict(zip(("WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES", "DISPLAY"),
                    output.splitlines()))


class Environment(unittest.TestCase):
    def test_the_same_settings_give_the_shell_helpers_environment(self):
        cases = [{}, {"VELTANE_DISPLAY": "95"}, {"VELTANE_DISPLAY": ":95"},
                 {"VELTANE_DISPLAY": ":91.0"}, {"VELTANE_WINEPREFIX": "/tmp/other-prefix"},
                 {"WINEDLLOVERRIDES": "mshtml="}]
        for settings in cases:
            with self.subTest(settings=settings):
                self.assertEqual(session.environment(ROOT, settings), shell_environment(settings))


class SessionUp(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.prefix = os.path.join(folder.name, "prefix")
        self.sockets = os.path.join(folder.name, "sockets")
        os.makedirs(self.prefix)
        os.makedirs(self.sockets)
        self.record = os.path.join(self.prefix, ".veltane-desktop-holder")
        for mark in ("system.reg", ".veltane-no-crash-dialog", ".veltane-desktop-holder.ready"):
            open(os.path.join(self.prefix, mark), "w").close()
        open(os.path.join(self.sockets, "X96"), "w").close()
        # The holder as the shell helper starts it: its command line names the ready file.
        holder = self.process(self.record + ".ready")
        self.other = self.process("something else")
        self.holder_pid = holder.pid
        self.write_pid(holder.pid)

    def process(self, argument):
        started = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(30)", argument])
        self.addCleanup(started.wait)
        self.addCleanup(started.kill)
        return started

    def write_pid(self, pid):
        with open(self.record + ".pid", "w") as recorded:
            recorded.write(f"{pid}\n")

    def up(self, display=":96"):
        return session.session_up({"WINEPREFIX": self.prefix, "DISPLAY": display}, self.sockets)

    def test_a_session_with_every_part_running_is_up(self):
        self.assertTrue(self.up())
        self.assertTrue(self.up(":96.0"))

    def test_a_session_missing_any_part_is_started(self):
        def remove(name):
            return lambda: os.unlink(os.path.join(self.prefix, name))

        changes = [
            ("no display socket", lambda: os.unlink(os.path.join(self.sockets, "X96"))),
            ("not booted", remove("system.reg")),
            ("crash dialog not turned off", remove(".veltane-no-crash-dialog")),
            ("holder not ready", remove(".veltane-desktop-holder.ready")),
            ("no holder recorded", remove(".veltane-desktop-holder.pid")),
            ("the recorded process is another", lambda: self.write_pid(self.other.pid)),
            ("the holder ended", lambda: (os.kill(self.holder_pid, 9), os.waitpid(self.holder_pid, 0))),
        ]
        for description, change in changes:
            with self.subTest(change=description):
                self.setUp()
                self.assertTrue(self.up())
                change()
                self.assertFalse(self.up())

    def test_a_display_on_another_host_is_left_to_the_shell_helper(self):
        self.assertFalse(self.up("otherhost:0"))


if __name__ == "__main__":
    unittest.main()
