"""The commands that drive many programs: the benchmarks and the fuzzers."""
import json
import os
import subprocess
import sys
import tempfile

from frontdoor import benchgoals, build, packages, session
from frontdoor.errors import Exit, say

# The main branch before the vector kernels and threads: the module and engine measured against.
BENCH_BASELINE = "5e22032"
# The main branch with the vector sweeps and before the parallel bands: the module the goals at
# High and Radius 10 Medium, and the one-thread engine at the defaults, are set against.
BENCH_VECTOR_BASELINE = "1e33deb"

# The programs a baseline's Windows tree builds, named as both commits name them (today's run
# targets include programs that neither commit has).
BASELINE_RUN_TARGETS = ("krfhost", "veldran_module", "veltane_plugin")
# Each baseline commit: the folder under build/ it is built in once, and what it builds there.
BASELINE_BUILDS = {
    BENCH_BASELINE: ("baseline", (
        ["cmake", "--preset", "win32"],
        ["cmake", "--build", "--preset", "win32", "--target", *BASELINE_RUN_TARGETS],
        ["cmake", "--preset", "bench"],
        ["cmake", "--build", "--preset", "bench", "--target", "engine_bench"])),
    BENCH_VECTOR_BASELINE: ("baseline-" + BENCH_VECTOR_BASELINE, (
        ["cmake", "--preset", "win32"],
        ["cmake", "--build", "--preset", "win32", "--target", *BASELINE_RUN_TARGETS])),
}

# The readers of outside bytes, each a libFuzzer target fuzz_NAME of the fuzz tree.
FUZZ_TARGETS = ("module_resources", "property_list", "action_file", "image_reader",
                "layout_script")


def baseline_build(root, commit):
    """The build folder of a baseline commit's own tree (its bin folders below win32/, bench/)."""
    return os.path.join(root, "build", BASELINE_BUILDS[commit][0], "src", "build")


def build_bench_baseline(root, commit=BENCH_BASELINE):
    """A baseline commit's programs, built once from its own sources."""
    folder, steps = BASELINE_BUILDS[commit]
    tree = os.path.join(root, "build", folder)
    built = os.path.join(tree, f"built-{commit}")
    if os.path.isfile(built):
        return
    say(f"veltane: building the baseline {commit} (once)")
    subprocess.run(["rm", "-rf", tree], check=True)
    source = os.path.join(tree, "src")
    os.makedirs(source)
    archive = subprocess.Popen(["git", "-C", root, "archive", commit], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
    archive.stdout.close()
    if archive.wait() != 0:
        raise Exit(1, f"veltane: the baseline {commit} cannot be read from git")
    with tempfile.TemporaryFile() as log:
        for step in steps:
            status = subprocess.run(step, cwd=source, stdout=log, stderr=log).returncode
            if status != 0:
                log.seek(0)
                os.write(2, log.read())
                raise Exit(status, f"veltane: the baseline {commit} does not build")
    open(built, "w").close()


def measured_commit(root):
    """The commit a run measures, marked when the checkout's tracked files differ from it."""
    def git(*words):
        return subprocess.run(["git", "-C", root, *words], capture_output=True,
                              text=True).stdout.strip()

    head = git("rev-parse", "--short", "HEAD") or "unknown"
    return head + ("+changes" if git("status", "--porcelain", "--untracked-files=no") else "")


def read_figures(path):
    try:
        with open(path) as figures:
            return json.load(figures)
    except (FileNotFoundError, ValueError):
        return {}


def bench(root, arguments):
    """The native engine benchmarks (ARGS go to them), then the module under Wine end to end and
    the engine's share of it, beside the baseline's and OpenCV's figures from the same run, and
    the front door's own cost."""
    packages.ensure(root, ("project", "bench"))
    build.build_or_exit(root, "bench", ("engine_bench", "preview_bench"))
    results = os.path.join(root, "build", "bench", "results")
    os.makedirs(results, exist_ok=True)
    commit = measured_commit(root)
    # Every goal of this run, one a line, printed together at the end.
    goals = os.path.join(results, "goals.jsonl")
    for stale in (goals, f"{results}/preview-native.json", f"{results}/preview-wine.json"):
        if os.path.exists(stale):
            os.unlink(stale)
    bench_bin = os.path.join(root, "build", "bench", "bin")
    run_or_exit([os.path.join(bench_bin, "engine_bench"),
                 f"--benchmark_out={results}/engine.json", "--benchmark_out_format=json",
                 *arguments])
    run_or_exit([os.path.join(bench_bin, "preview_bench"),
                 f"--figures={results}/preview-native.json", *arguments])
    build.build_quietly(root)
    build_bench_baseline(root)
    build_bench_baseline(root, BENCH_VECTOR_BASELINE)
    baseline = baseline_build(root, BENCH_BASELINE)
    run_or_exit([os.path.join(baseline, "bench", "bin", "engine_bench"),
                 "--benchmark_filter=^Engine/", f"--benchmark_out={results}/engine-baseline.json",
                 "--benchmark_out_format=json"], stdout=subprocess.DEVNULL)
    session.start(root)
    krfhost = os.path.join(root, "build", "win32", "bin", "krfhost.exe")
    photo = os.path.join(root, "build", "bench", "bench", "noisy_coffee_4000x3000.ppm")
    mild_photo = os.path.join(root, "build", "bench", "bench", "mild_coffee_4000x3000.ppm")
    # The system's own Python, which python3-opencv belongs to.
    run_or_exit(["/usr/bin/python3", os.path.join(root, "bench", "module_bench.py"),
                 "--photo", photo, "--krfhost", krfhost,
                 "--baseline-krfhost", os.path.join(baseline, "win32", "bin", "krfhost.exe"),
                 "--baseline-module", os.path.join(baseline, "win32", "bin", "VELDRAN.KRF"),
                 "--native", f"{results}/engine.json",
                 "--native-baseline", f"{results}/engine-baseline.json",
                 "--baseline-engine-bench", os.path.join(baseline, "bench", "bin", "engine_bench"),
                 "--peer", os.path.join(root, "bench", "opencv_peer.py"),
                 "--goals", goals, "--commit", commit])
    # The same with every core kept busy by another process: one thread against every core.
    run_or_exit(["/usr/bin/python3", os.path.join(root, "bench", "loaded_bench.py"),
                 "--photo", photo, "--krfhost", krfhost,
                 "--engine-bench", os.path.join(bench_bin, "engine_bench"),
                 "--goals", goals, "--commit", commit])
    # The host's PNG and JPEG reading and writing against OpenCV's, in interleaved pairs.
    run_or_exit(["/usr/bin/python3", os.path.join(root, "bench", "codec_bench.py"),
                 "--photo", photo, "--krfhost", krfhost, "--goals", goals, "--commit", commit])
    # The end to end goals: the whole smooth command against OpenCV's whole process, and the
    # shipped module against the vector baseline's.
    vector_baseline = baseline_build(root, BENCH_VECTOR_BASELINE)
    run_or_exit(["/usr/bin/python3", os.path.join(root, "bench", "goal_bench.py"),
                 "--photo", photo, "--mild-photo", mild_photo,
                 "--veltane", os.path.join(root, "veltane"), "--krfhost", krfhost,
                 "--peer", os.path.join(root, "bench", "opencv_peer.py"),
                 "--baseline-module",
                 os.path.join(vector_baseline, "win32", "bin", "VELDRAN.KRF"),
                 "--baseline-commit", BENCH_VECTOR_BASELINE, "--commit", commit,
                 "--goals", goals])
    # What ships, measured where it runs: the 32-bit module's preview under Wine, and the 32-bit
    # engine alone by kernel (the SSE2 one is what processors without AVX2 get); how soon the
    # dialog answers input while its preview works on a 48 MP image.
    build.build_or_exit(root, "win32", ("preview_wine_timing", "preview_latency_timing",
                                        "engine_wine_timing", "veldran_module", "veltane_plugin"),
                        quiet_stdout=True)
    win32_bin = os.path.join(root, "build", "win32", "bin")
    windows_photo = windows_path(photo)
    run_or_exit(["wine", os.path.join(win32_bin, "preview_wine_timing.exe"), windows_photo,
                 windows_path(f"{results}/preview-wine.json")])
    run_or_exit(["wine", os.path.join(win32_bin, "preview_latency_timing.exe")])
    run_or_exit(["wine", os.path.join(win32_bin, "engine_wine_timing.exe"), windows_photo, "3"])
    # What the front door adds to a run, and what its watchdog costs while the host runs.
    run_or_exit([sys.executable, "-B", os.path.join(root, "bench", "frontdoor_bench.py"), root,
                 "--goals", goals, "--commit", commit])
    # A folder of 2 MP photos in one batch against a loop of single runs and OpenCV's pool.
    run_or_exit(["/usr/bin/python3", "-B", os.path.join(root, "bench", "batch_bench.py"), root])
    benchgoals.record(goals, benchgoals.preview_goals(
        read_figures(f"{results}/preview-native.json"),
        read_figures(f"{results}/preview-wine.json"), commit))
    print("\n".join(benchgoals.summary(benchgoals.read(goals))))
    return 0


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], stdout=subprocess.PIPE, text=True,
                          check=True).stdout.strip()


def run_or_exit(command, **options):
    status = subprocess.run(command, **options).returncode
    if status != 0:
        raise Exit(status)


def fuzz(root, arguments):
    runs = arguments[0] if arguments else "1000000"
    packages.ensure(root, ("project", "fuzz"))
    # The module files seed the resource reader, so the Windows tree comes first.
    build.build_or_exit(root, "win32", quiet_stdout=True)
    build.build_or_exit(root, "fuzz")
    tree = os.path.join(root, "build", "fuzz")
    seeds = os.path.join(tree, "seeds")
    subprocess.run(["rm", "-rf", seeds], check=True)
    run_or_exit(["python3", "-B", os.path.join(root, "fuzz", "make_seeds.py"), seeds, root,
                 os.path.join(root, "build", "win32")])
    for folder in ("corpus", "artifacts", "logs"):
        os.makedirs(os.path.join(tree, folder), exist_ok=True)
    running = []
    for target in FUZZ_TARGETS:
        corpus = os.path.join(tree, "corpus", target)
        target_seeds = os.path.join(seeds, target)
        os.makedirs(corpus, exist_ok=True)
        os.makedirs(target_seeds, exist_ok=True)
        log = open(os.path.join(tree, "logs", f"{target}.log"), "wb")
        running.append(subprocess.Popen(
            [os.path.join(tree, "bin", f"fuzz_{target}"), f"-runs={runs}", "-max_len=16384",
             "-rss_limit_mb=2560", "-timeout=20",
             f"-artifact_prefix={tree}/artifacts/{target}-", "-print_final_stats=1", corpus,
             target_seeds], stdout=log, stderr=subprocess.STDOUT))
        log.close()
    status = 0
    for process in running:
        if process.wait() != 0:
            status = 1
    for target in FUZZ_TARGETS:
        with open(os.path.join(tree, "logs", f"{target}.log"), errors="replace") as log:
            lines = log.read().splitlines()
        stats = [line for line in lines if line.startswith(
            ("Done", "stat::number_of_executed_units", "stat::peak_rss_mb"))]
        print(f"{target}: " + "".join(line + " " for line in stats))
        for line in lines:
            if line.startswith(("SUMMARY",)) or "runtime error" in line or \
                    (line.startswith("==") and "==ERROR" in line):
                print(line)
    for artifact in sorted(os.listdir(os.path.join(tree, "artifacts"))):
        print(artifact)
    return status
