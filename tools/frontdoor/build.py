"""Configuring and building the project's trees, each under a lock, and skipping the build of what
the filter's commands run when nothing it depends on changed since it was last built.

Asking ninja whether anything is out of date costs a few hundred milliseconds; walking the source
tree costs a few. The stamp beside a tree holds what the build saw: every source file with its
time and size, the time of dpkg's status file (the compilers and libraries), and every program of
the tree's bin folder with its time. Any difference, a new, changed or removed file, a package
installed or an output rebuilt or deleted by someone else, lets ninja decide again.
"""
import fcntl
import os

from frontdoor import packages
from frontdoor.errors import Exit, say

# What smooth, modules and demo run: the host, the module and the utility library, in the
# Windows tree only, and the Wine session's desktop holder (tools/wine-session.sh).
RUN_TARGETS = ("krfhost", "veldran_module", "veltane_plugin", "desktop_holder")

# Folders of the checkout that no build reads: the trees themselves, Wine prefixes, caches.
NOT_SOURCES = {".git", "build", ".wine", ".wine-desktop", ".cache", ".notes", "out", "__pycache__"}


class tree_lock:
    """Runs started together (two smooth commands after a change) build one after the other: two
    builds in one tree at once break each other. (A class, not contextlib's decorator, which
    costs a start of the front door milliseconds.)"""

    def __init__(self, root, preset):
        os.makedirs(os.path.join(root, "build"), exist_ok=True)
        self.path = os.path.join(root, "build", f".{preset}.lock")

    def __enter__(self):
        self.fd = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_CLOEXEC, 0o644)
        fcntl.flock(self.fd, fcntl.LOCK_EX)

    def __exit__(self, *_):
        os.close(self.fd)


def build_locked(root, preset, targets=(), stdout=None, stderr=None):
    """Configures the tree when it has no build files yet, then builds the targets (all without
    any); the caller holds the tree's lock. Presets are found relative to the working folder, so
    both steps run from the root. Returns the build's status."""
    import subprocess

    if not os.path.isfile(os.path.join(root, "build", preset, "build.ninja")):
        status = subprocess.run(["cmake", "--preset", preset], cwd=root, stdout=subprocess.DEVNULL,
                                stderr=stderr).returncode
        if status != 0:
            return status
    command = ["cmake", "--build", "--preset", preset]
    if targets:
        command += ["--target", *targets]
    return subprocess.run(command, cwd=root, stdout=stdout, stderr=stderr).returncode


def configure_and_build(root, preset, targets=(), stdout=None, stderr=None):
    with tree_lock(root, preset):
        return build_locked(root, preset, targets, stdout, stderr)


def build_or_exit(root, preset, targets=(), quiet_stdout=False):
    import subprocess

    status = configure_and_build(root, preset, targets,
                                 stdout=subprocess.DEVNULL if quiet_stdout else None)
    if status != 0:
        raise Exit(status)


def source_lines(root):
    lines = []

    def walk(folder):
        with os.scandir(folder) as entries:
            for entry in sorted(entries, key=lambda e: e.name):
                if entry.is_dir(follow_symlinks=False):
                    if entry.name not in NOT_SOURCES:
                        walk(entry.path)
                else:
                    info = entry.stat(follow_symlinks=False)
                    lines.append(f"{entry.path[len(root) + 1:]} {info.st_mtime_ns} {info.st_size}")

    walk(root)
    return lines


def output_lines(tree):
    lines = []
    for name in ("build.ninja", "bin"):
        path = os.path.join(tree, name)
        try:
            if name == "bin":
                with os.scandir(path) as entries:
                    for entry in sorted(entries, key=lambda e: e.name):
                        if entry.is_file(follow_symlinks=False):
                            lines.append(f"bin/{entry.name} {entry.stat().st_mtime_ns}")
            else:
                lines.append(f"{name} {os.stat(path).st_mtime_ns}")
        except OSError:
            lines.append(f"{name} missing")
    return lines


def fingerprint(root, tree, sources=None):
    """What a build of the tree depends on and made, one line each. `sources` are the source
    lines taken before the build, so that an edit made while it ran counts next time."""
    if sources is None:
        sources = source_lines(root)
    status = packages.stamp_text([], packages.DPKG_STATUS) or "no dpkg\n"
    return "".join(line + "\n" for line in sources) + status + \
        "".join(line + "\n" for line in output_lines(tree))


def stamp_path(tree, targets):
    return os.path.join(tree, ".veltane-built-" + "-".join(targets))


def build_quietly(root, targets=RUN_TARGETS, before_failure=None):
    """Installs what is missing (with apt's own progress), then builds what the commands run when
    something changed; the build's output shows only when it fails. `before_failure` is called
    first when the build fails (a build ended by the user's interrupt says "interrupted")."""
    packages.ensure(root)
    tree = os.path.join(root, "build", "win32")
    stamp = stamp_path(tree, targets)
    with tree_lock(root, "win32"):
        sources = source_lines(root)
        if os.path.isfile(stamp) and packages.read_file(stamp) == fingerprint(root, tree, sources):
            return
        import tempfile

        with tempfile.TemporaryFile() as log:
            status = build_locked(root, "win32", targets, stdout=log, stderr=log)
            if status != 0:
                if before_failure is not None:
                    before_failure()
                log.seek(0)
                os.write(2, log.read())
                say("veltane: the build failed")
                raise Exit(status)
        packages.write_file(stamp, fingerprint(root, tree, sources))


def build_both(root):
    packages.ensure(root)
    build_or_exit(root, "win32")
    build_or_exit(root, "native")
