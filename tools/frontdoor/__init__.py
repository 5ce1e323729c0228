"""The project's front door: setup, builds, tests, benchmarks and the filter's own commands.

Every module imports only what its own work needs, so that `./veltane smooth` starts in a few
milliseconds: the heavy modules (subprocess, tempfile) load only on the paths that build, install
or orchestrate.
"""
