#!/usr/bin/env bash
# Undo, redo and unsaved edits in the real desktop program, in a virtual X server: an edit
# typed in the console marks the title and names itself in the Edit menu; Ctrl+Z, Ctrl+Y,
# Ctrl+Shift+Z and Edit > Undo take it back and make it again; quitting with the edit
# asks, and Cancel keeps the program, Save writes an .off file beside the model, Discard
# quits without writing. The title, menu texts, dialogs and status bar are read from the
# --trace output.
#
#   undo_session.sh VELMO_BINARY CUBE_OFF
#
# Run it inside a server:  xvfb-run -a -s "-screen 0 1280x1024x24" undo_session.sh ...
set -u
velmo=$1
cube=$2
for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# count PATTERN FILE: how many lines of the trace match.
count() { grep -c -- "$1" "$2" 2>/dev/null; }
# wait_count PATTERN FILE N: true once N lines match (at most 30 s).
wait_count() {
    local i
    for ((i = 0; i < 120; i++)); do
        [ "$(count "$1" "$2")" -ge "$3" ] && return 0
        sleep 0.25
    done
    return 1
}
# expect DIR N PATTERN LABEL: the trace gets its Nth line matching the pattern.
expect() {
    wait_count "$3" "$1/trace.txt" "$2" && pass "$4" || fail "$4 (no '$3' #$2)"
}

# start DIR: runs velmo there on the cube.
start() {
    local dir=$1
    mkdir -p "$dir"
    cp "$cube" "$dir/cube.off"
    printf 'model load from cube.off\ncamera set -6 0 0 0 0\n' >"$dir/velmo2.txt"
    (cd "$dir" && exec "$velmo" --trace) >"$dir/trace.txt" 2>&1 &
    pid=$!
    wait_count 'start-up: done' "$dir/trace.txt" 1 || { fail "no start in $dir"; cat "$dir/trace.txt"; return 1; }
    win=$(xdotool search --sync --name '^wxVelmo$' | head -1)
    xdotool windowsize --sync "$win" 1000 700
    eval "$(xdotool getwindowgeometry --shell "$win")"
    sleep 1
}

# edit: moves the cube by a command typed in the console (File > Console...), then gives
# the keys back to the canvas.
edit() {
    local console
    xdotool mousemove $((X + 20)) $((Y + 12)) click 1
    sleep 1
    xdotool mousemove $((X + 62)) $((Y + 163)) click 1
    console=$(timeout 20 xdotool search --sync --name '^Velmo engine console$' | head -1)
    [ -n "$console" ] || { fail "File > Console... opened no console"; return; }
    xdotool windowfocus --sync "$console"
    sleep 0.5
    xdotool type --delay 30 'model 0 transform translate 1 0 0'
    xdotool key Return
    sleep 0.5
    xdotool windowfocus --sync "$win"
    xdotool mousemove $((X + 600)) $((Y + 350)) click 1  # the canvas takes the keys
    sleep 0.5
}

# ended DIR: the program has quit by itself, cleanly.
ended() {
    local i
    for ((i = 0; i < 120; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program did not quit"
        kill "$pid"
    fi
    wait "$pid"
    local rc=$?
    pid=
    [ "$rc" = 0 ] && pass "clean exit" || fail "exit status $rc"
    if grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$1/trace.txt"; then
        fail "sanitizer report"
        grep -A5 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$1/trace.txt" | head -20
    fi
}

# --- keys and menu -------------------------------------------------------------------
s1=$work/keys
start "$s1" || exit 1
edit
expect "$s1" 1 '^title: \*wxVelmo$' "an edit marks the title"
expect "$s1" 1 '^menu: Undo Transform model 0$' "Edit > Undo names the step"
xdotool key ctrl+z
expect "$s1" 1 '^status: Undone: Transform model 0$' "Ctrl+Z undoes"
expect "$s1" 1 '^title: wxVelmo$' "undoing back to the loaded state clears the mark"
expect "$s1" 1 '^menu: Redo Transform model 0$' "Edit > Redo names the step"
xdotool key ctrl+y
expect "$s1" 1 '^status: Redone: Transform model 0$' "Ctrl+Y redoes"
xdotool key ctrl+z
expect "$s1" 2 '^status: Undone: ' "Ctrl+Z again"
xdotool key ctrl+shift+z
expect "$s1" 2 '^status: Redone: ' "Ctrl+Shift+Z redoes"
[ "$(count '^status: Redone: ' "$s1/trace.txt")" = 2 ] && pass "the key redid one step" \
    || fail "Ctrl+Shift+Z ran $(count '^status: Redone: ' "$s1/trace.txt") redos"
xdotool key alt+e
sleep 1
import -window root "$s1/edit-menu.png"  # KEEP_WORK=1 keeps it
xdotool key Return
expect "$s1" 3 '^status: Undone: ' "Edit > Undo from the menu"
xdotool key ctrl+y
expect "$s1" 3 '^status: Redone: ' "redo before quitting"
expect "$s1" 3 '^title: \*wxVelmo$' "the title is marked again"

# Quit asks; Cancel keeps the program; Save writes beside the model.
xdotool key ctrl+q
expect "$s1" 1 '^dialog: Unsaved edits$' "Ctrl+Q asks about the unsaved edit"
sleep 1
import -window root "$s1/quit-question.png"
xdotool key Escape
sleep 1
xdotool windowfocus --sync "$win"
xdotool key ctrl+q
expect "$s1" 2 '^dialog: Unsaved edits$' "Cancel kept the program: Ctrl+Q asks again"
sleep 1
xdotool key alt+s
expect "$s1" 1 '^dialog: Save model 0 as OFF$' "Save asks for a file name"
sleep 1.5
xdotool key Return  # the suggested name: cube-edited.off beside cube.off
ended "$s1"
if [ -f "$s1/cube-edited.off" ] && head -2 "$s1/cube-edited.off" | grep -q '^8 12'; then
    pass "the model was saved as cube-edited.off"
else
    fail "no cube-edited.off with the cube's 8 points"
fi
cmp -s "$cube" "$s1/cube.off" && pass "the loaded file is untouched" || fail "cube.off changed"

# --- discard ---------------------------------------------------------------------------
s2=$work/discard
start "$s2" || exit 1
edit
expect "$s2" 1 '^title: \*wxVelmo$' "an edit marks the title"
xdotool key ctrl+q
expect "$s2" 1 '^dialog: Unsaved edits$' "Ctrl+Q asks"
sleep 1
xdotool key alt+d
ended "$s2"
ls "$s2"/*-edited.off >/dev/null 2>&1 && fail "Discard wrote a file" || pass "Discard wrote nothing"

[ "$failures" = 0 ] && echo "all undo checks passed" || echo "$failures undo check(s) failed"
[ "$failures" = 0 ]
