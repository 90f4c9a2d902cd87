#!/usr/bin/env bash
# A georeferenced survey in the real desktop program, in a virtual X server, without and
# with a window manager: named on the command line, it is in view once its load has
# finished (the camera at real coordinates in the status bar, the survey drawn), and
# Home brings it back after the camera turned away. The status bar is read from the
# --trace output; screenshots are kept with KEEP_WORK set.
#
#   georef_session.sh VELMO_BINARY SURVEY
#
# SURVEY is a georeferenced centre line: the Dow Cave survey on the British grid.
# Run it inside a server:  xvfb-run -a -s "-screen 0 1280x1024x24" georef_session.sh ...
set -u
velmo=$1
survey=$2
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
pid=
wm=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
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

# wait_idle FILE: true once the trace has not grown for 1.5 s (at most 120 s): at rest
# the program draws nothing and so traces nothing.
wait_idle() {
    local i size last=-1 still=0
    for ((i = 0; i < 480; i++)); do
        size=$(stat -c %s "$1" 2>/dev/null || echo 0)
        if [ "$size" = "$last" ]; then
            still=$((still + 1))
            [ "$still" -ge 6 ] && return 0
        else
            still=0 last=$size
        fi
        sleep 0.25
    done
    return 1
}

last_status() { grep '^status: ' "$1/trace.txt" | tail -1; }

# start DIR [ARGS...]: runs velmo there and waits for its first window.
start() {
    local dir=$1
    shift
    (cd "$dir" && exec "$velmo" --trace "$@") >"$dir/trace.txt" 2>&1 &
    pid=$!
    wait_for 'start-up: done' "$dir/trace.txt" 60 || { fail "no start in $dir"; cat "$dir/trace.txt"; return 1; }
    win=$(xdotool search --sync --name '^wxVelmo$' | head -1)
    xdotool windowsize --sync "$win" 1000 700
    eval "$(xdotool getwindowgeometry --shell "$win")"  # X, Y of the frame
    sleep 1
}

# stop DIR: quits through the menu accelerator and checks for a clean exit.
stop() {
    xdotool key ctrl+q
    local i
    for ((i = 0; i < 120; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "Quit did not end the program"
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

# drawn_share X Y W H: the share of a box of the screen that is not black.
drawn_share() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -threshold 5% \
        -format '%[fx:mean]' info:
}
# georeferenced DIR LABEL: the survey lies some 474 km north and 398 km east.
georeferenced() {
    local dir=$1 label=$2 line share i
    mkdir -p "$dir"
    cp "$survey" "$dir/survey.plt"
    start "$dir" survey.plt || return
    wait_for 'status: Camera at 47[0-9]' "$dir/trace.txt" 60
    line=$(last_status "$dir")
    case "$line" in
    "status: Camera at 47"[0-9][0-9][0-9][0-9].*" 39"[0-9][0-9][0-9][0-9].*) pass "$label: fitted at ${line#status: }" ;;
    *) fail "$label: start-up fit: '$line'" ;;
    esac
    sleep 1
    share=$(drawn_share $((X + 260)) $((Y + 40)) 700 550)
    awk "BEGIN { exit !($share > 0.0005) }" && pass "$label: the survey is drawn at start ($share)" \
        || fail "$label: nothing drawn at start ($share)"
    import -window root "$dir/start.png"
    # Turn away with a left drag, then Home brings the survey back.
    xdotool mousemove $((X + 600)) $((Y + 350)) mousedown 1
    for dx in 40 80 120 160 200 240 280 320; do xdotool mousemove $((X + 600 + dx)) $((Y + 350 + dx / 3)); sleep 0.05; done
    xdotool mouseup 1
    wait_idle "$dir/trace.txt"
    share=$(drawn_share $((X + 260)) $((Y + 40)) 700 550)
    echo "turned away: drawn share $share"
    # The start-up fit logged "Fit to models:" once; Home logs it again.
    xdotool key Home
    for ((i = 0; i < 120; i++)); do
        [ "$(grep -c 'Fit to models:' "$dir/trace.txt")" -ge 2 ] && break
        sleep 0.25
    done
    wait_idle "$dir/trace.txt"
    line=$(last_status "$dir")
    case "$line" in
    "status: Camera at 47"*" 39"*) pass "$label: Home at ${line#status: }" ;;
    *) fail "$label: Home: '$line'" ;;
    esac
    share=$(drawn_share $((X + 260)) $((Y + 40)) 700 550)
    awk "BEGIN { exit !($share > 0.0005) }" && pass "$label: the survey is drawn after Home ($share)" \
        || fail "$label: nothing drawn after Home ($share)"
    import -window root "$dir/home.png"
    stop "$dir"
}
georeferenced "$work/georef" "survey"
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    georeferenced "$work/georef-wm" "survey under a window manager"
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    wm=
else
    echo "skip: openbox is not installed (scripts/install-deps --test)"
fi

[ "$failures" = 0 ] && echo "all georeferenced GUI checks passed" || echo "$failures check(s) failed"
[ "$failures" = 0 ]

