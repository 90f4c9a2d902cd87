#!/usr/bin/env bash
# A 10 M point scan named on the command line, in the real program under a virtual X
# server, without and with a window manager: the window with its menus and status bar
# is on screen before the load is over, the status bar shows the load's progress, a
# picture of the records read so far is drawn meanwhile, a key pressed during the load
# acts after it, and the program ends cleanly. No time is measured: the checks follow
# the program's trace (`velmo --trace`).
#
#   load_session.sh VELMO_BINARY GEN_OFF [POINTS]
#
# Run it inside a server:  xvfb-run -a -s "-screen 0 1280x1024x24" load_session.sh ...
set -u
velmo=$1
gen=$2
points=${3:-10000000}
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
pid=
wm=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# wait_for PATTERN FILE SECONDS: true once grep finds the pattern.
wait_for() {
    local i
    for ((i = 0; i < $3 * 4; i++)); do
        grep -q -- "$1" "$2" 2>/dev/null && return 0
        sleep 0.25
    done
    return 1
}

# line_of PATTERN FILE: the number of the first line matching, or a large number.
line_of() { grep -n -m1 -- "$1" "$2" | cut -d: -f1 | grep . || echo 999999999; }

# wait_after PATTERN EARLIER FILE SECONDS: true once a line matching PATTERN follows the
# first line matching EARLIER.
wait_after() {
    local i
    for ((i = 0; i < $4 * 4; i++)); do
        grep -n -- "$1" "$3" 2>/dev/null | tail -1 | cut -d: -f1 | grep -q . \
            && [ "$(grep -n -- "$1" "$3" | tail -1 | cut -d: -f1)" -gt "$(line_of "$2" "$3")" ] \
            && return 0
        sleep 0.25
    done
    return 1
}

# Mean brightness (0..1) and standard deviation of a w x h box of a screenshot at x,y.
box_stats() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format '%[fx:mean] %[fx:standard_deviation]' info:
}

"$gen" scan "$points" "$work/scan.off" || { echo "FAIL: no scan generated"; exit 1; }

# session NAME: one run of the program on the scan.
session() {
    local dir=$work/$1
    mkdir -p "$dir"
    (cd "$dir" && exec "$velmo" --trace "$work/scan.off") >"$dir/trace.txt" 2>&1 &
    pid=$!
    # The start-up begins once the window has shown a frame.
    if ! wait_for 'start-up: window shown' "$dir/trace.txt" 120; then
        fail "$1: the window never showed a frame"
        return
    fi
    local win
    win=$(xdotool search --sync --onlyvisible --name '^wxVelmo$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # The status bar and the canvas while the scan loads.
    if wait_for '^progress: Loading ' "$dir/trace.txt" 300; then
        pass "$1: the status bar shows '$(grep -m1 '^progress: Loading ' "$dir/trace.txt" | cut -c11-)'"
    else
        fail "$1: no load progress"
    fi
    if wait_for '^preview: ' "$dir/trace.txt" 300; then
        import -window root "$dir/loading.png"
        if grep -q '^start-up: done' "$dir/trace.txt"; then
            fail "$1: the load ended before the picture could be looked at"
        else
            pass "$1: $(grep -m1 '^preview: ' "$dir/trace.txt")"
        fi
        # The menu bar (its labels on a light bar), the status bar (text) and the canvas
        # (the records read so far, grey on black).
        local stats
        stats=$(box_stats "$dir/loading.png" "$X" "$Y" 200 18)
        awk -v s="$stats" 'BEGIN { split(s, v, " "); exit !(v[1] > 0.5 && v[2] > 0.05) }' \
            && pass "$1: menu bar drawn during the load ($stats)" || fail "$1: menu bar ($stats)"
        # A window manager may place the window's bottom below the screen's edge.
        local screenW screenH
        read -r screenW screenH < <(xdotool getdisplaygeometry)
        if [ $((Y + HEIGHT)) -le "$screenH" ]; then
            stats=$(box_stats "$dir/loading.png" "$X" $((Y + HEIGHT - 18)) 300 16)
            awk -v s="$stats" 'BEGIN { split(s, v, " "); exit !(v[2] > 0.05) }' \
                && pass "$1: status text drawn during the load ($stats)" || fail "$1: status bar ($stats)"
        else
            echo "skip: $1: the status bar lies below the ${screenW}x$screenH screen"
        fi
        stats=$(box_stats "$dir/loading.png" $((X + WIDTH / 5 + 10)) $((Y + 40)) $((WIDTH * 4 / 5 - 20)) $((HEIGHT - 100)))
        awk -v s="$stats" 'BEGIN { split(s, v, " "); exit !(v[1] > 0.002) }' \
            && pass "$1: a picture of the scan while it loads ($stats)" || fail "$1: canvas dark during the load ($stats)"
    else
        fail "$1: no picture while loading"
    fi
    # A key pressed during the load waits for it: held from then on, it walks the camera
    # back from where the fit after the load put it. (The click gives the canvas focus.)
    local keyAt=999999999
    if ! grep -q '^start-up: done' "$dir/trace.txt"; then
        xdotool mousemove $((X + WIDTH * 3 / 5)) $((Y + HEIGHT / 2)) click 1 keydown Down
        keyAt=$(wc -l <"$dir/trace.txt")
    fi
    wait_for '^start-up: done' "$dir/trace.txt" 600 || fail "$1: the load never finished"
    # The held key walks once the load is over (no full-detail frame comes while it is
    # down): released after its first steps.
    wait_after '^key: at ' '^start-up: done' "$dir/trace.txt" 300
    xdotool keyup Down
    [ "$keyAt" -lt "$(line_of '^start-up: done' "$dir/trace.txt")" ] \
        || fail "$1: the key was not pressed during the load"
    sleep 3
    local fitted moved
    fitted=$(grep -m1 -A1 'Fit to models:' "$dir/trace.txt" | sed -n 's/^camera set \([-0-9.]* [-0-9.]* [-0-9.]*\) .*/\1/p')
    moved=$(grep '^status: Camera at ' "$dir/trace.txt" | tail -1 |
        sed -n 's/^status: Camera at \([-0-9.]*\) \([-0-9.]*\) \([-0-9.]*\),.*/\1 \2 \3/p')
    if [ -n "$fitted" ] && [ -n "$moved" ] && awk -v a="$fitted" -v b="$moved" 'BEGIN {
        split(a, p, " "); split(b, q, " "); d = 0
        for (k = 1; k <= 3; k++) d += (q[k] - p[k]) ^ 2
        exit !(d > 0.1) }'; then
        pass "$1: the key held during the load walked the camera after the fit ($fitted -> $moved)"
    else
        fail "$1: the key during the load (fitted '$fitted', last camera '$moved')"
    fi
    grep -q -E 'Gtk-CRITICAL|\*\*\* BUG' "$dir/trace.txt" && fail "$1: toolkit errors: $(grep -m1 -E 'CRITICAL|BUG' "$dir/trace.txt")"
    xdotool key ctrl+q
    local i
    for ((i = 0; i < 240; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -0 "$pid" 2>/dev/null && { fail "$1: Quit did not end the program"; kill "$pid"; }
    wait "$pid"
    local rc=$?
    pid=
    [ "$rc" = 0 ] && pass "$1: clean exit" || fail "$1: exit status $rc"
    if grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$dir/trace.txt"; then
        fail "$1: sanitizer report"
        grep -A5 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$dir/trace.txt" | head -20
    fi
}

session bare
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    session managed
else
    echo "skip: openbox is not installed (scripts/install-deps --test)"
fi

[ "$failures" = 0 ] && echo "all load checks passed" || echo "$failures load check(s) failed"
[ "$failures" = 0 ]
