"""The batch across machines: the chunks, and a real run of GNU parallel over two simulated hosts
(a stand-in for ssh that runs each command in a home folder of that host's own, and a stand-in
for the project's front door there), so that the transfers, the chunking and the collection of
outputs and failures are parallel's and rsync's own."""
import os
import shutil
import signal
import stat
import tempfile
import unittest

from frontdoor import batchhosts, batchplan, hostrun

SSH = """#!/bin/bash
# ssh HOST COMMAND...: runs the command in this host's home, a folder of the test's.
while [[ "$1" == -* ]]; do case "$1" in -l|-p|-o) shift 2 ;; *) shift ;; esac; done
host="$1"; shift
[[ "$1" == -- ]] && shift
mkdir -p "$HOSTS/$host"
cd "$HOSTS/$host" && HOME="$HOSTS/$host" exec bash -c "$*"
"""

# The front door on the remote side: `veltane batch ... --out LAST NAME...` writes each image's
# bytes reversed to LAST/NAME (its extension as the real one chooses it), refuses the ones named
# bad*, and notes its host and options.
FRONT_DOOR = """#!/bin/bash
shift
options=()
format=""
while [[ "$1" == --* ]]; do
    case "$1" in
        --out) out="$2"; shift 2 ;;
        --format) format="$2"; shift 2 ;;
        --radius) options+=("$1" "$2"); shift 2 ;;
        --no-progress) shift ;;
        *) options+=("$1"); shift ;;
    esac
done
mkdir -p "$out"
status=0
for name in "$@"; do
    echo "$(basename "$HOME") ${options[*]} $name" >>"$JOURNAL"
    if [[ "$name" == bad* ]]; then
        echo "veltane: $name: truncated" >&2
        status=1
    else
        stem="${name%.*}"
        case "$format:${name##*.}" in
            :png | :bmp | :tga | :jpg | :jpeg) output="$name" ;;
            :*) output="$stem.png" ;;
            *) output="$stem.$format" ;;
        esac
        rev <"$name" >"$out/$output"
    fi
done
exit $status
"""


@unittest.skipUnless(shutil.which("parallel") and shutil.which("rsync"), "GNU parallel and rsync")
class TwoHosts(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.previous = os.getcwd()
        os.chdir(self.work)
        self.addCleanup(os.chdir, self.previous)
        os.makedirs("project")
        os.makedirs("photos")
        for path, text in (("ssh", SSH), ("project/veltane", FRONT_DOOR)):
            with open(path, "w") as script:
                script.write(text)
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        with open("logins", "w") as logins:
            logins.write("# two machines\nhostA\n\nhostB\n")
        os.environ["HOSTS"] = os.path.join(self.work, "hosts")
        os.environ["JOURNAL"] = os.path.join(self.work, "journal")
        self.addCleanup(os.environ.pop, "HOSTS")
        self.addCleanup(os.environ.pop, "JOURNAL")

    def batch(self, names, *words):
        for name in names:
            with open(f"photos/{name}", "w") as image:
                image.write(f"pixels of {name}\n")
        options = batchplan.parse([*words, "--out", "results", "--hosts", "logins", "--ssh",
                                   os.path.join(self.work, "ssh"), "photos"],
                                  {"--action": "path", "--radius": "value"})
        jobs = batchplan.plan(batchplan.expand(options.inputs, False), options.out,
                              options.format)
        run, _ = batchplan.split_skipped(jobs, options.skip_existing)
        return batchhosts.run(os.path.join(self.work, "project"), options, jobs, run,
                              hostrun.Signals())

    def journal(self):
        with open("journal") as lines:
            return [line.split() for line in lines]

    def test_chunks_go_to_both_hosts_and_their_outputs_come_back(self):
        with open("a.json", "w") as action:
            action.write("{}")
        names = ["a.png", "b.png", "c.ppm", "d.jpg"]
        self.assertEqual(self.batch(names, "--action", "a.json", "--radius", "5"), 0)
        for name, output in (("a.png", "a.png"), ("b.png", "b.png"), ("c.ppm", "c.png"),
                             ("d.jpg", "d.jpg")):
            with open(f"results/{output}") as result:
                self.assertEqual(result.read(), f"pixels of {name}\n"[::-1][1:] + "\n")
        journal = self.journal()
        self.assertEqual(sorted(entry[-1] for entry in journal), sorted(names))
        self.assertEqual({entry[0] for entry in journal}, {"hostA", "hostB"})
        self.assertTrue(all(entry[1:4] == ["--action=a.json", "--radius", "5"]
                            for entry in journal), journal)
        # --cleanup: nothing of the chunks is left on the hosts.
        left = [os.path.join(folder, name) for folder, _, files in os.walk("hosts")
                for name in files]
        self.assertEqual(left, [])

    def test_a_failed_image_is_named_and_the_others_come_back(self):
        status = self.batch(["a.png", "bad.png", "c.png"], "--format", "bmp")
        self.assertEqual(status, 1)
        self.assertEqual(sorted(os.listdir("results")), ["a.bmp", "c.bmp"])

    def test_chunks_fill_the_slots_of_the_logins(self):
        cases = [("a\nb\n", 2), ("# only\n\n", 0), ("4/a\nb\n2/ssh -p 2 c\n", 7), (":\n", 1)]
        for text, slots in cases:
            with self.subTest(text=text):
                self.assertEqual(batchhosts.login_slots(text), slots)
        self.assertEqual([batchhosts.chunk_size(n, 3) for n in (1, 3, 4, 200)], [1, 1, 2, 67])


if __name__ == "__main__":
    unittest.main()
