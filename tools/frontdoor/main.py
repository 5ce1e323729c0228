"""The commands of ./veltane: what each one does, in the order a user meets them."""
import os
import signal

from frontdoor import build, packages
from frontdoor.errors import Exit, say

USAGE = """\
usage: ./veltane COMMAND [ARGS]

  setup        install every system package the project needs (idempotent)
  build        configure and build the Windows and native trees
  test [ARGS]  build, then run every test of both trees (ARGS go to ctest, e.g. -R Entry)
  bench [ARGS] the native engine benchmarks (ARGS go to them), then the module under Wine on
               the 12 MP photo beside the baseline and OpenCV (installs python3-opencv)
  tsan [ARGS]  the engine's threaded tests under ThreadSanitizer (ARGS go to the test program)
  smooth IN OUT [OPTIONS]
               smooth an image with the filter module through the reference host
               (./veltane smooth --help lists the options; --dialog shows the module's
               dialog on your display first)
  batch [SMOOTH OPTIONS] --out DIR [--jobs N] [--format F] [--skip-existing]
        [--recursive] [--hosts FILE] INPUT...
               smooth many images (files or folders) into DIR with workers that keep the
               module loaded, on this machine or over ssh on others
               (./veltane batch --help)
  modules [--modules FOLDER]
               list the filter modules found, from their property lists
  gui [IMAGE] [--memory BYTES]
               the reference host as a desktop program on $DISPLAY: open an image, run
               the filter modules from its Filter menu, undo, save
  about        show the module's about box on your display and return when it closes
  demo         smooth samples/coffee.png in all three modes into out/
  shots        screenshots of the module's dialogs into docs/ (under Xvfb)
  stop         stop the X display and the wineserver that the project started
  fuzz [RUNS] [--jobs N] [--target NAME]... [--work FOLDER]
               fuzz the readers of outside bytes with libFuzzer, RUNS inputs each
               (default 1000000), N targets at once (default 4), corpora and logs in
               FOLDER (default build/fuzz); not part of the tests
"""


def krfhost(root):
    """The reference host, run under Wine with every path converted for it."""
    return os.path.join(root, "build", "win32", "bin", "krfhost.exe")


def drives():
    from frontdoor import hostpaths

    return hostpaths.Drives(os.environ["WINEPREFIX"], hostpaths.current_folder())


def run_krfhost(root, command, arguments, targets=build.RUN_TARGETS):
    """Builds what changed, starts the session, converts the file names and runs the host."""
    from frontdoor import hostpaths, hostrun, session

    signals = hostrun.Signals()
    build.build_quietly(root, targets, before_failure=signals.check)
    signals.check()
    session.start(root)
    signals.check()
    paths = drives()
    kinds = hostpaths.option_kinds(krfhost(root),
                                   os.path.join(root, "build", "win32", "krfhost-path-options.txt"))
    host_arguments = [command, *hostpaths.host_arguments(arguments, kinds, paths.host_path)]
    if paths.too_deep:
        os.chdir("/")
    return hostrun.run(krfhost(root), host_arguments, signals, paths.host_path)


def has_dialog_option(arguments):
    for word in arguments:
        if word == "--":
            return False
        if word == "--dialog":
            return True
    return False


def cmd_smooth(root, arguments):
    if arguments[:1] in (["-h"], ["--help"]):
        return run_krfhost(root, "help", [])
    if has_dialog_option(arguments):
        from frontdoor import session

        session.interactive(root, "smooth --dialog")
    return run_krfhost(root, "smooth", arguments)


def cmd_window(root, command, arguments):
    """The desktop program and the about box show on the user's own display, not on the private
    one of the tests."""
    from frontdoor import session

    session.interactive(root, command)
    return run_krfhost(root, command, arguments)


def cmd_demo(root):
    from frontdoor import hostrun, session

    sample = os.path.join(root, "samples", "coffee.png")
    if not os.path.isfile(sample):
        raise Exit(1, f"veltane: the sample photograph {sample} is missing")
    build.build_quietly(root)
    session.start(root)
    os.makedirs(os.path.join(root, "out"), exist_ok=True)
    paths = drives()
    for mode in ("normal", "edge-only", "overlay-edge"):
        output = os.path.join(root, "out", f"coffee-{mode}.png")
        status = hostrun.run(krfhost(root), ["smooth", paths.host_path(sample),
                                             paths.host_path(output), "--mode", mode],
                             hostrun.Signals(), paths.host_path)
        if status != 0:
            return status
        print(output, flush=True)
    return 0


def cmd_shots(root):
    import subprocess

    from frontdoor import session

    build.build_quietly(root, (*build.RUN_TARGETS, "preview_shot", "dialog_shot", "desktop_shot"))
    session.start(root)
    return subprocess.run(["bash", os.path.join(root, "tools", "layout-shots.sh")]).returncode


def cmd_test(root, arguments):
    import subprocess

    from frontdoor import session

    build.build_both(root)
    session.start(root)
    status = 0
    for preset in ("native", "win32"):
        if subprocess.run(["ctest", "--preset", preset, f"-j{len(os.sched_getaffinity(0))}", *arguments],
                          cwd=root).returncode != 0:
            status = 1
    return status


def cmd_tsan(root, arguments):
    """The engine's threaded tests under ThreadSanitizer (ARGS go to the test program): the
    blocks wide and tall enough for several strips and planes at once, bands smoothed at once,
    and runs stopped part way."""
    packages.ensure(root)
    build.build_or_exit(root, "tsan", ("engine_tests",))
    program = os.path.join(root, "build", "tsan", "bin", "engine_tests")
    os.execv(program, [program, "--gtest_filter=EngineThreads.*:*RandomEquality.WiderBlocks*:"
                                "*TallBlocks.*:*EngineStop.*:*BandPipeline.*", *arguments])


def cmd_setup(root):
    packages.install(packages.names(("project",)))
    return 0


def dispatch(root, command, arguments):
    if command == "setup":
        return cmd_setup(root)
    if command == "build":
        build.build_both(root)
        return 0
    if command == "test":
        return cmd_test(root, arguments)
    if command == "bench":
        from frontdoor import orchestration

        return orchestration.bench(root, arguments)
    if command == "tsan":
        return cmd_tsan(root, arguments)
    if command == "smooth":
        return cmd_smooth(root, arguments)
    if command == "batch":
        from frontdoor import batchcommand

        return batchcommand.cmd_batch(root, arguments)
    if command == "modules":
        return run_krfhost(root, "modules", arguments)
    if command in ("gui", "about"):
        return cmd_window(root, command, arguments)
    if command == "demo":
        return cmd_demo(root)
    if command == "shots":
        return cmd_shots(root)
    if command == "stop":
        from frontdoor import session

        return session.stop(root)
    if command == "fuzz":
        from frontdoor import fuzzing

        if arguments[:1] in (["-h"], ["--help"]):
            os.write(1, fuzzing.USAGE.encode())
            return 0
        return fuzzing.run(root, arguments)
    if command in ("-h", "--help", "help", ""):
        os.write(1, USAGE.encode())
        return 0
    say(f"veltane: unknown command '{command}'")
    os.write(2, USAGE.encode())
    return 2


def main(argv):
    # As a shell script behaves: a signal ends the command unless a step says otherwise, and a
    # reader that goes away ends it quietly.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.environ["VELTANE_ROOT"] = root
    command = argv[0] if argv else ""
    try:
        return dispatch(root, command, argv[1:])
    except Exit as stop:
        if stop.message:
            say(stop.message)
        return stop.status
