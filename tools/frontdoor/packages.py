"""The system packages the project needs, what each is for, and the one way they are installed.

Asking dpkg about every package takes a few tens of milliseconds, so a command asks only when the
answer may have changed: the stamp holds dpkg's status file's time and the names asked for, and
matches as long as nothing was installed or removed since the last complete answer.
"""
import os

from frontdoor.errors import Exit, say

# name, what it is for, and which commands need it: "project" for every command, "bench" and
# "fuzz" for those commands only.
PACKAGES = (
    ("cmake", "the build", "project"),
    ("ninja-build", "the build", "project"),
    ("g++", "the native tests and benchmarks", "project"),
    ("ccache", "faster rebuilds", "project"),
    ("python3", "the front door and the resource generators", "project"),
    ("git", "the build's sources", "project"),
    ("g++-mingw-w64-i686-posix", "the 32-bit Windows module, PLUGIN.dll and host", "project"),
    ("binutils-mingw-w64-i686", "the 32-bit Windows module, PLUGIN.dll and host", "project"),
    ("wine", "running the module and its host", "project"),
    ("wine32:i386", "running the module and its host", "project"),
    ("fonts-wine", "Wine's own fonts: Tahoma for the dialogs, Marlett for the caption buttons",
     "project"),
    ("xvfb", "a private display for the module's windows", "project"),
    ("x11-utils", "checking that display", "project"),
    ("xdotool", "driving the dialogs in tests", "project"),
    ("openbox", "a window manager on the test display, as a desktop has: it gives windows the focus",
     "project"),
    ("imagemagick", "screenshots of the dialogs", "project"),
    ("googletest", "the tests", "project"),
    ("libbenchmark-dev", "the benchmarks", "project"),
    ("libstb-dev", "reading and writing image files", "project"),
    ("nlohmann-json3-dev", "action files", "project"),
    ("zlib1g-dev", "the checksums of the host's image readers (fuzzing tree)", "project"),
    ("libz-mingw-w64-dev", "the checksums of the host's image readers", "project"),
    ("procps", "finding the Wine session's processes (pgrep)", "project"),
    ("util-linux", "build locks, and ending the host with the command however it ends", "project"),
    ("parallel", "batches across machines (GNU parallel: ./veltane batch --hosts)", "project"),
    ("rsync", "the images and outputs that GNU parallel sends to other machines and back",
     "project"),
    ("python3-opencv", "the peer the benchmarks measure the module against", "bench"),
    ("clang", "the fuzzing tree's compiler", "fuzz"),
    ("libclang-rt-14-dev", "libFuzzer and the fuzzing tree's sanitizers", "fuzz"),
)

DPKG_STATUS = "/var/lib/dpkg/status"
# Other helpers of the machine may hold the package lock for a while: wait for it.
APT_GET = ["apt-get", "-o", "DPkg::Lock::Timeout=600"]


def names(groups):
    return [name for name, _, group in PACKAGES if group in groups]


def purpose(name):
    for package, what, _ in PACKAGES:
        if package == name:
            return what
    return "the project"


def stamp_text(wanted, status_path=DPKG_STATUS):
    try:
        changed = os.stat(status_path).st_mtime_ns
    except OSError:
        return None
    return f"{changed}\n" + "\n".join(wanted) + "\n"


def read_file(path):
    try:
        with open(path) as stamp:
            return stamp.read()
    except OSError:
        return None


def write_file(path, text):
    """Into place by a rename, so that runs started together never read half a file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fresh = f"{path}.{os.getpid()}"
    with open(fresh, "w") as out:
        out.write(text)
    os.replace(fresh, path)


def installed_in(query_output, wanted):
    """The wanted names that dpkg-query's "PACKAGE STATUS" lines show installed. A name without
    an architecture matches that package of any architecture (dpkg qualifies multi-arch ones)."""
    present = set()
    for line in query_output.splitlines():
        package, _, status = line.partition(" ")
        if status.strip() == "install ok installed":
            present.add(package)
            present.add(package.split(":")[0])
    return [name for name in wanted if name in present]


def missing(wanted):
    import subprocess

    query = subprocess.run(["dpkg-query", "-W", "-f=${binary:Package} ${Status}\n", *wanted],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    present = set(installed_in(query.stdout, wanted))
    return [name for name in wanted if name not in present]


def as_root(command):
    return command if os.geteuid() == 0 else ["sudo", *command]


def install(wanted):
    """Installs what of `wanted` is missing, naming each package and its purpose; apt shows its
    own progress. Every command that needs packages comes here."""
    import subprocess

    absent = missing(wanted)
    if not absent:
        return
    say("veltane: installing the system packages this project needs (once; about a minute):")
    for name in absent:
        say(f"  {name:<26} for {purpose(name)}")
    if any(name.endswith(":i386") for name in absent):
        foreign = subprocess.run(["dpkg", "--print-foreign-architectures"], stdout=subprocess.PIPE,
                                 text=True).stdout.split()
        if "i386" not in foreign:
            say("veltane: adding the i386 architecture, which Wine's 32-bit part comes from")
            run_or_exit(as_root(["dpkg", "--add-architecture", "i386"]))
    run_or_exit(as_root([*APT_GET, "update"]))
    run_or_exit(as_root(["env", "DEBIAN_FRONTEND=noninteractive", *APT_GET, "install", "-y",
                         "--no-install-recommends", *absent]))


def run_or_exit(command):
    import subprocess

    status = subprocess.run(command).returncode
    if status != 0:
        raise Exit(status)


def ensure(root, groups=("project",)):
    """Installs what is missing of the groups' packages, unless nothing changed since the last
    time every one of them was there."""
    wanted = names(groups)
    stamp = os.path.join(root, ".cache", "packages-" + "-".join(groups) + ".stamp")
    current = stamp_text(wanted)
    if current is not None and read_file(stamp) == current:
        return
    install(wanted)
    # The time after the installation: what apt just wrote is part of the answer.
    current = stamp_text(wanted)
    if current is not None and not missing(wanted):
        write_file(stamp, current)
