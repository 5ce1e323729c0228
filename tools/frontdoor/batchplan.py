"""What a batch does, decided before anything runs: its command line, the images its inputs name,
the output each one gets, the refusals of outputs that would land on one name, what
--skip-existing leaves alone, and how many workers and engine threads share the machine.

Pure logic over file names and a few stat calls, so that it is tested without Wine.
"""
import os
from dataclasses import dataclass, field

from frontdoor.errors import Exit

# What the host reads, by extension (compared without case).
READABLE = (".png", ".bmp", ".tga", ".jpg", ".jpeg", ".pbm", ".pgm", ".ppm", ".pam")
# What it writes, by extension, and the name of the format in a job.
WRITABLE = {
    ".png": "png", ".bmp": "bmp", ".tga": "tga", ".jpg": "jpg", ".jpeg": "jpg", ".pam": "pam"
}
FORMATS = ("png", "bmp", "tga", "jpg", "pam")

# Options of smooth that write one file of a run or show a window: a batch has many runs and no
# person watching, so they are refused rather than raced by the workers.
NOT_IN_A_BATCH = ("--dialog", "--record", "--display-dump", "--times", "--serve-log")

MAX_JOBS = 256
MAX_THREADS = 64


@dataclass
class Options:
    out: str = ""
    jobs: int = 0  # 0: chosen from the machine
    format: str = ""  # "": the input's own where the host writes it
    skip_existing: bool = False
    recursive: bool = False
    hosts: str = ""
    ssh: str = ""
    progress: bool = True
    threads: int = 0  # --threads as given, 0 when left out
    host_options: list = field(default_factory=list)  # passed to every worker as typed
    inputs: list = field(default_factory=list)


@dataclass
class Job:
    input: str
    output: str
    format: str


def usage_error(message):
    return Exit(2, f"veltane: batch: {message} (./veltane batch --help)")


def whole_number(option, text, low, high):
    try:
        value = int(text, 10)
    except ValueError:
        raise usage_error(f"{option} takes a whole number, not '{text}'")
    if not low <= value <= high:
        raise usage_error(f"{option} takes {low} to {high}, not {value}")
    return value


def parse(arguments, kinds):
    """The batch's own options, and the smooth options that go to every worker (`kinds` says which
    of the host's options take a value, as hostpaths.option_kinds reads them)."""
    options = Options()
    words = list(arguments)
    index = 0

    def value_of(word, name):
        nonlocal index
        if "=" in word:
            return word.partition("=")[2]
        if index >= len(words):
            raise usage_error(f"{name} needs a value")
        value = words[index]
        index += 1
        return value

    while index < len(words):
        word = words[index]
        index += 1
        if word == "--":
            options.inputs.extend(words[index:])
            break
        if not word.startswith("-") or word == "-":
            options.inputs.append(word)
            continue
        name = word.partition("=")[0]
        if name == "--out":
            options.out = value_of(word, name)
        elif name == "--jobs":
            options.jobs = whole_number(name, value_of(word, name), 1, MAX_JOBS)
        elif name == "--format":
            options.format = value_of(word, name).lower()
            if options.format not in FORMATS:
                raise usage_error(f"--format takes {', '.join(FORMATS)}, not '{options.format}'")
        elif name in ("--skip-existing", "--recursive", "--no-progress") and "=" not in word:
            if name == "--skip-existing":
                options.skip_existing = True
            elif name == "--recursive":
                options.recursive = True
            else:
                options.progress = False
        elif name == "--hosts":
            options.hosts = value_of(word, name)
        elif name == "--ssh":
            options.ssh = value_of(word, name)
        elif name in NOT_IN_A_BATCH:
            raise usage_error(f"{name} belongs to a single run; use ./veltane smooth for it")
        else:
            # A smooth option, for the workers; they refuse what they do not know.
            options.host_options.append(word)
            if kinds.get(name) in ("path", "value") and "=" not in word:
                options.host_options.append(value_of(word, name))
            if name == "--threads":
                options.threads = whole_number(name, options.host_options[-1].partition("=")[2]
                                               if "=" in word else options.host_options[-1],
                                               1, MAX_THREADS)
    if not options.out:
        raise usage_error("--out DIR is missing: the folder the outputs go to")
    if not options.inputs:
        raise usage_error("no INPUT given: name image files or folders of them")
    return options


def is_image_name(name):
    return not name.startswith(".") and name.lower().endswith(READABLE)


def expand(inputs, recursive):
    """Every image the inputs name, in order: a file as it stands (whatever its name: the host
    says if it cannot read it), a folder's images sorted by name (its subfolders' too with
    `recursive`). Names keep the user's spelling, so that messages name them the user's way."""
    images = []

    def walk(folder):
        try:
            with os.scandir(folder) as entries:
                listed = sorted(entries, key=lambda entry: entry.name)
        except OSError as error:
            raise Exit(1, f"veltane: {folder}: cannot list the folder: {error.strerror}")
        for entry in listed:
            path = os.path.join(folder, entry.name)
            if entry.is_dir():
                if recursive and not entry.name.startswith("."):
                    walk(path)
            elif entry.is_file() and is_image_name(entry.name):
                images.append(path)

    for name in inputs:
        if os.path.isdir(name):
            walk(name)
        else:
            images.append(name)
    return images


def output_of(image, out, chosen):
    """DIR/name.ext: the chosen format's extension, else the input's own when the host writes
    that format, else PNG. Returns the output's name and its format."""
    stem, extension = os.path.splitext(os.path.basename(image))
    if chosen:
        return os.path.join(out, f"{stem}.{chosen}"), chosen
    written = WRITABLE.get(extension.lower())
    if written:
        return os.path.join(out, stem + extension), written
    return os.path.join(out, f"{stem}.png"), "png"


def plan(images, out, chosen):
    """One job per image; refused before anything runs when two outputs would have one name as
    Windows judges names (without case), when an output would be an input, or when the output
    folder holds a file of that name spelled otherwise (Windows would write over that one)."""
    jobs = []
    claimed = {}
    for image in images:
        output, written = output_of(image, out, chosen)
        key = os.path.basename(output).casefold()
        if key in claimed:
            first, first_output = claimed[key]
            why = " (Windows names do not tell case apart)" if first_output != output else ""
            raise Exit(1, f"veltane: batch: {first} and {image} would both be written to "
                          f"{output}{why}; rename one, or batch them into different folders")
        claimed[key] = (image, output)
        jobs.append(Job(image, output, written))
    try:
        present = {name.casefold(): name for name in os.listdir(out)}
    except OSError:
        present = {}
    identities = set()
    for image in images:
        try:
            info = os.stat(image)
            identities.add((info.st_dev, info.st_ino))
        except OSError:
            pass
    for job in jobs:
        name = os.path.basename(job.output)
        there = present.get(name.casefold())
        if there is not None and there != name:
            raise Exit(1, f"veltane: batch: {job.output} would be written over "
                          f"{os.path.join(out, there)}, a file of that name spelled otherwise "
                          "(Windows names do not tell case apart)")
        try:
            info = os.stat(job.output)
        except OSError:
            continue
        if (info.st_dev, info.st_ino) in identities:
            raise Exit(1, f"veltane: batch: {job.output} is an input too; choose another --out "
                          "folder or --format")
    return jobs


def newer(output, image):
    """Whether the output exists and is newer than its input."""
    try:
        return os.stat(output).st_mtime_ns > os.stat(image).st_mtime_ns
    except OSError:
        return False


def split_skipped(jobs, skip_existing):
    """The jobs to run, and those --skip-existing leaves alone."""
    if not skip_existing:
        return list(jobs), []
    skipped = [job for job in jobs if newer(job.output, job.input)]
    return [job for job in jobs if job not in skipped], skipped


def workers_and_threads(cores, images, jobs, threads):
    """How many workers run at once and how many engine threads each image gets, so that the
    two multiplied fill the processors without going over them: one worker per processor (no
    more than there are images to run), each image's module given the processors left to each
    worker; a --threads given divides the processors instead, a --jobs given is kept as it is.
    Returns (workers, threads for the workers, None when --threads was given)."""
    cores = max(1, cores)
    if jobs:
        workers = jobs
    elif threads:
        workers = max(1, cores // threads)
    else:
        workers = max(1, min(cores, images))
    workers = max(1, min(workers, images)) if images else workers
    if threads:
        return workers, None
    return workers, max(1, min(MAX_THREADS, cores // workers))
