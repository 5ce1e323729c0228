"""./veltane fuzz: the libFuzzer targets of the fuzz tree run side by side, a few at a time, and
what each one did read back from its log."""
import os
import re
import subprocess
import time

from frontdoor import build, packages
from frontdoor.errors import Exit

# The readers of outside bytes, each a libFuzzer target fuzz_NAME of the fuzz tree.
TARGETS = ("module_resources", "property_list", "action_file", "image_reader", "layout_script")

USAGE = """\
usage: ./veltane fuzz [RUNS] [--jobs N] [--target NAME]... [--work FOLDER]
  RUNS          inputs each target runs (default 1000000)
  --jobs N      targets fuzzed at once (default 4: the machine is shared)
  --target NAME only this target (repeatable); every one by default:
                """ + ", ".join(TARGETS) + """
  --work FOLDER where the seeds, corpora, faults' inputs and logs go (default build/fuzz),
                so that a run can be kept apart from the corpora grown so far
"""


class Plan:
    def __init__(self, runs, jobs, targets, work=None):
        self.runs = runs
        self.jobs = jobs
        self.targets = targets
        self.work = work


def positive(word, what):
    if not re.fullmatch(r"[0-9]+", word) or int(word) == 0:
        raise Exit(2, f"veltane fuzz: {what} must be a whole number above 0, not '{word}'\n" +
                   USAGE.rstrip("\n"))
    return int(word)


def parse(arguments):
    """The plan the arguments ask for, or Exit(2) with the reason and the usage."""
    runs, jobs, targets, work = 1000000, 4, [], None
    words = list(arguments)
    seen_runs = False
    while words:
        word = words.pop(0)
        if word in ("--jobs", "--target", "--work"):
            if not words:
                raise Exit(2, f"veltane fuzz: {word} needs a value\n" + USAGE.rstrip("\n"))
            value = words.pop(0)
            if word == "--jobs":
                jobs = positive(value, "--jobs")
            elif word == "--work":
                work = os.path.abspath(value)
            elif value not in TARGETS:
                raise Exit(2, f"veltane fuzz: no fuzz target '{value}'\n" + USAGE.rstrip("\n"))
            elif value not in targets:
                targets.append(value)
        elif word.startswith("-"):
            raise Exit(2, f"veltane fuzz: unknown option '{word}'\n" + USAGE.rstrip("\n"))
        elif seen_runs:
            raise Exit(2, f"veltane fuzz: one count of runs only, not '{word}' too\n" +
                       USAGE.rstrip("\n"))
        else:
            runs = positive(word, "RUNS")
            seen_runs = True
    return Plan(runs, jobs, targets or list(TARGETS), work)


class Outcome:
    """What one target's log says: inputs run, seconds, coverage, faults."""

    def __init__(self):
        self.runs = None
        self.seconds = None
        self.coverage = None
        self.features = None
        self.corpus = None
        self.faults = []


# libFuzzer's status lines ("#4096 NEW cov: 120 ft: 300 corp: 40/2Kb ..."), its last line
# ("Done 1000000 runs in 61 second(s)"), its final statistics and a sanitizer's or its own report
# of a fault.
STATUS = re.compile(r"^#(\d+)\s+\S+\s+cov: (\d+) ft: (\d+) corp: (\d+)/")
DONE = re.compile(r"^Done (\d+) runs in (\d+) second")
EXECUTED = re.compile(r"^stat::number_of_executed_units: (\d+)")
FAULT = re.compile(r"^(==\d+==\s*ERROR: .*|SUMMARY: .*|.*: runtime error: .*|"
                   r"==\d+== ERROR: libFuzzer: .*)$")


def read_log(text):
    outcome = Outcome()
    for line in text.splitlines():
        status = STATUS.match(line)
        if status:
            outcome.runs = int(status.group(1))
            outcome.coverage, outcome.features, outcome.corpus = (
                int(status.group(2)), int(status.group(3)), int(status.group(4)))
            continue
        done = DONE.match(line)
        if done:
            outcome.runs, outcome.seconds = int(done.group(1)), int(done.group(2))
            continue
        executed = EXECUTED.match(line)
        if executed:
            outcome.runs = int(executed.group(1))
            continue
        if FAULT.match(line) and line not in outcome.faults:
            outcome.faults.append(line)
    return outcome


def report(target, outcome, seconds, artifacts, status):
    """Lines for one target: its figures, then each fault and the file that holds its input."""
    runs = "?" if outcome.runs is None else str(outcome.runs)
    coverage = ("" if outcome.coverage is None else
                f", coverage {outcome.coverage} edges, {outcome.features} features, corpus "
                f"{outcome.corpus}")
    faults = len(artifacts) if artifacts else (1 if status != 0 else 0)
    lines = [f"{target}: {runs} inputs in {seconds:.0f} s{coverage}, faults {faults}"]
    lines += [f"  {line}" for line in outcome.faults]
    lines += [f"  input: {path}" for path in artifacts]
    if status != 0 and not outcome.faults and not artifacts:
        lines.append(f"  the fuzzer ended with status {status}; see its log")
    return lines


def run(root, arguments):
    plan = parse(arguments)
    packages.ensure(root, ("project", "fuzz"))
    # The module files seed the resource reader, so the Windows tree comes first. The corpora
    # start from the seeds and from every fault found before (fuzz/regressions/).
    build.build_or_exit(root, "win32", quiet_stdout=True)
    # The build's progress on standard error: standard output is the report alone.
    status = build.configure_and_build(root, "fuzz", stdout=2)
    if status != 0:
        raise Exit(status)
    tree = os.path.join(root, "build", "fuzz")
    work = plan.work or tree
    seeds = os.path.join(work, "seeds")
    subprocess.run(["rm", "-rf", seeds], check=True)
    status = subprocess.run(["python3", "-B", os.path.join(root, "fuzz", "make_seeds.py"), seeds,
                             root, os.path.join(root, "build", "win32")]).returncode
    if status != 0:
        raise Exit(status)
    for folder in ("corpus", "artifacts", "logs"):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    # A fault an earlier run found is this run's fault only if its input is written again.
    artifacts = os.path.join(work, "artifacts")
    before = {name: os.stat(os.path.join(artifacts, name)).st_mtime_ns
              for name in os.listdir(artifacts)}

    def start(target):
        corpus = os.path.join(work, "corpus", target)
        target_seeds = os.path.join(seeds, target)
        os.makedirs(corpus, exist_ok=True)
        os.makedirs(target_seeds, exist_ok=True)
        with open(os.path.join(work, "logs", f"{target}.log"), "wb") as log:
            return subprocess.Popen(
                [os.path.join(tree, "bin", f"fuzz_{target}"), f"-runs={plan.runs}",
                 "-max_len=16384", "-rss_limit_mb=2560", "-timeout=20",
                 f"-artifact_prefix={artifacts}/{target}-", "-print_final_stats=1", corpus,
                 target_seeds, os.path.join(root, "fuzz", "regressions", target)],
                stdout=log, stderr=subprocess.STDOUT), time.monotonic()

    waiting = list(plan.targets)
    running = {}
    finished = {}
    while waiting or running:
        while waiting and len(running) < plan.jobs:
            target = waiting.pop(0)
            running[target] = start(target)
        pid, code = os.wait()
        for target, (process, began) in list(running.items()):
            if process.pid == pid:
                process.returncode = os.waitstatus_to_exitcode(code)
                finished[target] = (process.returncode, time.monotonic() - began)
                del running[target]

    failed = False
    for target in plan.targets:
        code, seconds = finished[target]
        with open(os.path.join(work, "logs", f"{target}.log"), errors="replace") as log:
            outcome = read_log(log.read())
        found = sorted(os.path.join(artifacts, name) for name in os.listdir(artifacts)
                       if name.startswith(f"{target}-") and before.get(name) !=
                       os.stat(os.path.join(artifacts, name)).st_mtime_ns)
        for line in report(target, outcome, seconds, found, code):
            print(line, flush=True)
        failed = failed or code != 0 or bool(found)
    return 1 if failed else 0
