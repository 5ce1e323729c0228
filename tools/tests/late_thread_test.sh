#!/bin/bash
# late_thread_test.sh ROOT BIN: a GoogleTest program whose test leaves a thread still starting
# ends only after that thread has started, and with the tests' exit code.
out="$("$1/tools/wine-run" "$2/late_thread_program.exe")"
rc=$?
echo "$out"
if [ "$rc" -ne 0 ]; then
    echo "late_thread_test: the program ended with exit code $rc"
    exit 1
fi
if ! grep -qx 'late thread started' <<<"$out"; then
    echo "late_thread_test: the program ended before its late thread had started"
    exit 1
fi
