#!/bin/bash
# The front door's gui command without a display: a clear message and a failing status, before
# anything is built or started.
set -uo pipefail
root="$1"
output="$(env -u DISPLAY "$root/veltane" gui 2>&1)"
status=$?
if [[ "$status" -ne 1 ]]; then
    echo "expected exit status 1 without a display, got $status: $output"
    exit 1
fi
if [[ "$output" != *"gui shows a window and needs an X display"*"DISPLAY is not set"* ]]; then
    echo "unexpected message: $output"
    exit 1
fi
echo "gui without a display: refused with a clear message"
