#!/usr/bin/env bash
# The desktop program answers --help and --version, and refuses to start without a
# display in one clear line, all without touching the toolkit.
set -u
velmo=$1
failures=0
check() {
    if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
out=$(DISPLAY= WAYLAND_DISPLAY= "$velmo" --version 2>&1); rc=$?
check "--version" '[ "$rc" = 0 ] && [ "$out" = "velmo 2.0.0" ]'
out=$(DISPLAY= WAYLAND_DISPLAY= "$velmo" --help 2>&1); rc=$?
check "--help" '[ "$rc" = 0 ] && echo "$out" | grep -q "^Usage: velmo" && echo "$out" | grep -q velmo2.txt'
out=$(DISPLAY= WAYLAND_DISPLAY= "$velmo" cave.off 2>&1); rc=$?
check "no display" '[ "$rc" = 1 ] && [ "$(echo "$out" | wc -l)" = 1 ] && echo "$out" | grep -q "no display"'
out=$(DISPLAY= "$velmo" --bogus 2>&1); rc=$?
check "unknown option" '[ "$rc" = 2 ] && echo "$out" | grep -q "unknown option"'
[ "$failures" = 0 ]
