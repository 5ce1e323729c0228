#!/usr/bin/env python3
"""Builds the module's binary resources and the header of its ids from their readable sources on
the build machine."""

import argparse
import json
import os
import sys
import tempfile

import aete
import iconfile
import layoutscript
import manifest
import pipl
import pixelart
import resourceids
from binary import SourceError


def _json(path):
    with open(path, encoding="utf-8") as source:
        return json.load(source)


def _text(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def _layout(sources):
    # A layout may name ids of the table that follows it.
    script = _text(sources[0])
    if len(sources) > 1:
        script = resourceids.resolve(script, resourceids.parse(_text(sources[1])))
    return layoutscript.build(script)


def _ids(sources):
    path = os.path.abspath(sources[0])
    # Named as from the top of the tree: the folder and the file.
    shown = "/".join([os.path.basename(os.path.dirname(path)), os.path.basename(path)])
    return resourceids.header(resourceids.parse(_text(sources[0])), shown)


_KINDS = {
    "pipl": lambda sources: pipl.build(_json(sources[0])),
    "aete": lambda sources: aete.build(_json(sources[0])),
    "cursor": lambda sources: iconfile.cursor([pixelart.load(path) for path in sources]),
    "icon": lambda sources: iconfile.icon([pixelart.load(path) for path in sources]),
    "manifest": lambda sources: manifest.build(_text(sources[0])),
    "layout": _layout,
    "ids": _ids,
}


def _write_replacing(path, data):
    # A half-written output must never look finished to the next build step.
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".resgen-")
    try:
        with os.fdopen(handle, "wb") as output:
            output.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("kind", choices=sorted(_KINDS))
    parser.add_argument("output")
    parser.add_argument("sources", nargs="+")
    options = parser.parse_args(arguments)
    if options.kind in ("pipl", "aete", "manifest", "ids") and len(options.sources) != 1:
        parser.error(f"{options.kind} takes one source")
    if options.kind == "layout" and len(options.sources) > 2:
        parser.error("layout takes the script and at most an id table")
    try:
        data = _KINDS[options.kind](options.sources)
    except (SourceError, OSError, json.JSONDecodeError) as error:
        print(f"resgen: {options.kind}: {error}", file=sys.stderr)
        return 1
    except (KeyError, TypeError, AttributeError) as error:
        print(f"resgen: {options.kind}: the source is not laid out as expected: {error!r}",
              file=sys.stderr)
        return 1
    _write_replacing(options.output, data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
