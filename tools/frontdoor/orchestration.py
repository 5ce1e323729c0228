"""The command that drives many programs: the benchmarks."""
import os
import subprocess
import sys
import tempfile

from frontdoor import build, packages, session
from frontdoor.errors import Exit, say

# The main branch before the vector kernels and threads: the module and engine measured against.
BENCH_BASELINE = "5e22032"


def build_bench_baseline(root):
    """The baseline's module, host and native engine benchmark, built once from its own
    sources."""
    tree = os.path.join(root, "build", "baseline")
    built = os.path.join(tree, f"built-{BENCH_BASELINE}")
    if os.path.isfile(built):
        return
    say(f"veltane: building the baseline {BENCH_BASELINE} (once)")
    subprocess.run(["rm", "-rf", tree], check=True)
    source = os.path.join(tree, "src")
    os.makedirs(source)
    archive = subprocess.Popen(["git", "-C", root, "archive", BENCH_BASELINE],
                               stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
    archive.stdout.close()
    if archive.wait() != 0:
        raise Exit(1, f"veltane: the baseline {BENCH_BASELINE} cannot be read from git")
    steps = [["cmake", "--preset", "win32"],
             ["cmake", "--build", "--preset", "win32", "--target", *build.RUN_TARGETS],
             ["cmake", "--preset", "bench"],
             ["cmake", "--build", "--preset", "bench", "--target", "engine_bench"]]
    with tempfile.TemporaryFile() as log:
        for step in steps:
            status = subprocess.run(step, cwd=source, stdout=log, stderr=log).returncode
            if status != 0:
                log.seek(0)
                os.write(2, log.read())
                raise Exit(status, f"veltane: the baseline {BENCH_BASELINE} does not build")
    open(built, "w").close()


def bench(root, arguments):
    """The native engine benchmarks (ARGS go to them), then the module under Wine end to end and
    the engine's share of it, beside the baseline's and OpenCV's figures from the same run, and
    the front door's own cost."""
    packages.ensure(root, ("project", "bench"))
    build.build_or_exit(root, "bench", ("engine_bench", "preview_bench"))
    results = os.path.join(root, "build", "bench", "results")
    os.makedirs(results, exist_ok=True)
    bench_bin = os.path.join(root, "build", "bench", "bin")
    run_or_exit([os.path.join(bench_bin, "engine_bench"),
                 f"--benchmark_out={results}/engine.json", "--benchmark_out_format=json",
                 *arguments])
    run_or_exit([os.path.join(bench_bin, "preview_bench"), *arguments])
    build.build_quietly(root)
    build_bench_baseline(root)
    baseline = os.path.join(root, "build", "baseline", "src", "build")
    run_or_exit([os.path.join(baseline, "bench", "bin", "engine_bench"),
                 "--benchmark_filter=^Engine/", f"--benchmark_out={results}/engine-baseline.json",
                 "--benchmark_out_format=json"], stdout=subprocess.DEVNULL)
    session.start(root)
    krfhost = os.path.join(root, "build", "win32", "bin", "krfhost.exe")
    photo = os.path.join(root, "build", "bench", "bench", "noisy_coffee_4000x3000.ppm")
    # The system's own Python, which python3-opencv belongs to.
    run_or_exit(["/usr/bin/python3", os.path.join(root, "bench", "module_bench.py"),
                 "--photo", photo, "--krfhost", krfhost,
                 "--baseline-krfhost", os.path.join(baseline, "win32", "bin", "krfhost.exe"),
                 "--baseline-module", os.path.join(baseline, "win32", "bin", "VELDRAN.KRF"),
                 "--native", f"{results}/engine.json",
                 "--native-baseline", f"{results}/engine-baseline.json",
                 "--baseline-engine-bench", os.path.join(baseline, "bench", "bin", "engine_bench"),
                 "--peer", os.path.join(root, "bench", "opencv_peer.py")])
    # The same with every core kept busy by another process: one thread against every core.
    run_or_exit(["/usr/bin/python3", os.path.join(root, "bench", "loaded_bench.py"),
                 "--photo", photo, "--krfhost", krfhost,
                 "--engine-bench", os.path.join(bench_bin, "engine_bench")])
    # The host's PNG and JPEG reading and writing against OpenCV's, in interleaved pairs.
    run_or_exit(["/usr/bin/python3", os.path.join(root, "bench", "codec_bench.py"),
                 "--photo", photo, "--krfhost", krfhost])
    # What ships, measured where it runs: the 32-bit module's preview under Wine, and the 32-bit
    # engine alone by kernel (the SSE2 one is what processors without AVX2 get); how soon the
    # dialog answers input while its preview works on a 48 MP image.
    build.build_or_exit(root, "win32", ("preview_wine_timing", "preview_latency_timing",
                                        "engine_wine_timing", "veldran_module", "veltane_plugin"),
                        quiet_stdout=True)
    win32_bin = os.path.join(root, "build", "win32", "bin")
    run_or_exit(["wine", os.path.join(win32_bin, "preview_wine_timing.exe")])
    run_or_exit(["wine", os.path.join(win32_bin, "preview_latency_timing.exe")])
    windows_photo = subprocess.run(["winepath", "-w", photo], stdout=subprocess.PIPE, text=True,
                                   check=True).stdout.strip()
    run_or_exit(["wine", os.path.join(win32_bin, "engine_wine_timing.exe"), windows_photo, "3"])
    # What the front door adds to a run, and what its watchdog costs while the host runs.
    run_or_exit([sys.executable, "-B", os.path.join(root, "bench", "frontdoor_bench.py"), root])
    # A folder of 2 MP photos in one batch against a loop of single runs and OpenCV's pool.
    run_or_exit(["/usr/bin/python3", "-B", os.path.join(root, "bench", "batch_bench.py"), root])
    return 0


def run_or_exit(command, **options):
    status = subprocess.run(command, **options).returncode
    if status != 0:
        raise Exit(status)

