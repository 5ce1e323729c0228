"""File names for the host under Wine, and the host's arguments with every file name converted.

Relative names pass as the user typed them (Wine resolves them from the same folder), and so do
absolute ones when the folder lies on the drive that maps the root, so the host's messages name
files the user's way, and long names are not cut. Otherwise an absolute name goes through that
drive, whose letter Wine gives "/".
"""
import os

from frontdoor.errors import Exit


class Drives:
    """The prefix's drive letters as Wine maps them (its dosdevices links), seen from `cwd`."""

    def __init__(self, prefix, cwd):
        self.root_drive = None
        self.others = []
        folder = os.path.join(prefix, "dosdevices")
        try:
            links = sorted(os.listdir(folder))
        except OSError:
            links = []
        for link in links:
            if len(link) != 2 or link[1] != ":":
                continue
            target = os.path.realpath(os.path.join(folder, link))
            if target == "/":
                self.root_drive = link.upper()
            else:
                self.others.append(target)
        self.root_drive = self.root_drive or "Z:"
        self.cwd = cwd
        # Wine cannot start a program in a folder whose Windows name is longer than its path
        # limit of 260 characters (the drive, the separators and the end take a few): the host
        # then runs from "/", and every file name goes to it whole.
        self.too_deep = len(cwd) > 240

    def cwd_on_root_drive(self):
        """Whether the current folder is reached through the root's drive, not through another
        drive (such as C: inside the prefix)."""
        return not any(self.cwd == target or self.cwd.startswith(target + "/")
                       for target in self.others)

    def host_path(self, path):
        if "\\" in path:
            raise Exit(2, f"veltane: {path}: a backslash is a folder separator on Windows, so the "
                          "host cannot reach this file")
        if self.too_deep and path and not path.startswith("/"):
            path = self.cwd + "/" + path
        if not path.startswith("/") or (self.cwd_on_root_drive() and not self.too_deep):
            return path
        return self.root_drive + path.replace("/", "\\")


def current_folder():
    """The folder as the user's shell names it ($PWD, with its links), as bash's $PWD did."""
    logical = os.environ.get("PWD", "")
    try:
        if logical.startswith("/") and os.path.samefile(logical, "."):
            return logical
    except OSError:
        pass
    return os.getcwd()


def host_arguments(arguments, kinds, host_path):
    """The host's arguments with every file name (positional, or the value of an option that
    `kinds` calls "path") converted by `host_path`; every other word passes unchanged. Options
    of kind "value" take the next word as it is. Unknown options pass as they are, for the host
    to refuse."""
    converted = []
    words = iter(arguments)
    for word in words:
        if word == "--":
            converted.append(word)
            converted.extend(host_path(name) for name in words)
        elif word.startswith("--") and "=" in word:
            name, _, value = word.partition("=")
            converted.append(f"{name}={host_path(value)}" if kinds.get(name) == "path" else word)
        elif word.startswith("-"):
            converted.append(word)
            kind = kinds.get(word)
            if kind in ("path", "value"):
                following = next(words, None)
                if following is not None:
                    converted.append(host_path(following) if kind == "path" else following)
        else:
            converted.append(host_path(word))
    return converted


def parse_kinds(text):
    kinds = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) >= 2:
            kinds[fields[0]] = fields[1]
    return kinds


def option_kinds(krfhost, table):
    """Which of the host's options name files, as the host itself says (`krfhost.exe
    path-options`), kept beside the program and asked again whenever the program is newer."""
    try:
        fresh_enough = os.path.getsize(table) > 0 and \
            os.stat(krfhost).st_mtime_ns <= os.stat(table).st_mtime_ns
    except OSError:
        fresh_enough = False
    if not fresh_enough:
        import subprocess

        # Each run asks into a file of its own and renames it into place: runs started together
        # never read or move each other's half-written table.
        fresh = f"{table}.{os.getpid()}"
        with open(fresh, "wb") as out:
            status = subprocess.run(["wine", krfhost, "path-options"], stdout=out).returncode
        if status != 0:
            os.unlink(fresh)
            raise Exit(1, f"veltane: {krfhost} does not say which of its options are paths")
        os.replace(fresh, table)
    with open(table) as listed:
        return parse_kinds(listed.read())
