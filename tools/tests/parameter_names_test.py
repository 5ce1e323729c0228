"""Every value-parameterised test carries a name for each row, and the test lists show those
names alone: an INSTANTIATE_TEST_SUITE_P without a name generator gets numbered rows, and a
discovery without NO_PRETTY_VALUES appends the parameter's bytes to each named row."""

import pathlib
import re
import sys

SKIPPED_FOLDERS = {"build", ".git", ".wine", ".wine-desktop", "out"}


def sources(root, pattern):
    for path in sorted(root.rglob(pattern)):
        if not SKIPPED_FOLDERS.intersection(path.relative_to(root).parts):
            yield path


def calls(text, name):
    """The argument text of each call of `name`, with the line it starts on."""
    for match in re.finditer(r"\b" + name + r"\(", text):
        depth, end = 1, match.end()
        while depth and end < len(text):
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        yield text.count("\n", 0, match.start()) + 1, text[match.end() : end - 1]


def top_level_arguments(arguments):
    count, depth = 1, 0
    for character in arguments:
        if character in "([{<":
            depth += 1
        elif character in ")]}>":
            depth -= 1
        elif character == "," and depth == 0:
            count += 1
    return count


def problems(root):
    for path in sources(root, "*.cpp"):
        text = path.read_text(encoding="utf-8")
        for line, arguments in calls(text, "INSTANTIATE_TEST_SUITE_P"):
            if top_level_arguments(arguments) < 4:
                yield f"{path.relative_to(root)}:{line}: rows without a name generator"
    for path in sources(root, "CMakeLists.txt"):
        text = path.read_text(encoding="utf-8")
        for line, arguments in calls(text, "gtest_discover_tests"):
            if "NO_PRETTY_VALUES" not in arguments:
                yield f"{path.relative_to(root)}:{line}: test names would carry parameter bytes"


def main():
    found = list(problems(pathlib.Path(sys.argv[1])))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
