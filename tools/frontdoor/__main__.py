"""Runs the front door: `python3 -S tools/frontdoor/__main__.py COMMAND ...`, as ./veltane does (a
script, not the package folder, which would load runpy for milliseconds more)."""
import os
import sys

# The folder holding this package, so that it imports as `frontdoor`; compiled modules go to the
# project's cache, not beside the sources.
TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[0] = TOOLS
sys.pycache_prefix = os.path.join(os.path.dirname(TOOLS), ".cache", "pycache")

from frontdoor.main import main  # noqa: E402

status = main(sys.argv[1:])
# Out at once: the interpreter's orderly teardown costs every command milliseconds, and nothing
# is left to flush but the standard streams.
sys.stdout.flush()
sys.stderr.flush()
os._exit(status)
