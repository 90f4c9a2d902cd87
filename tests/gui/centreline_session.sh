#!/usr/bin/env bash
# Station names and splays of a real survey in the desktop program, in a virtual X
# server, without and with a window manager: the model's context menu in the tree shows
# the names (Display > Show station names) and hides the splays (Display > Hide
# splays), each running its command; the canvas is read from screenshots. Screenshots
# are kept with KEEP_WORK set.
#
#   centreline_session.sh VELMO_BINARY SURVEY_SVX
#
# SURVEY_SVX is the Dow Cave survey's top .svx; Survex's cavern makes the .3d from it.
# Run it inside a server:  xvfb-run -a -s "-screen 0 1280x1024x24" centreline_session.sh ...
set -u
velmo=$1
svx=$2
for tool in xdotool xwininfo import convert cavern; do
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

cavern -s -q -q -o "$work/survey.3d" "$svx" >/dev/null 2>&1 || { fail "cavern could not make the survey"; exit 1; }

# wait_for PATTERN FILE SECONDS: true once grep finds the fixed string.
wait_for() {
    local i
    for ((i = 0; i < $3 * 4; i++)); do
        grep -qF -- "$1" "$2" 2>/dev/null && return 0
        sleep 0.25
    done
    return 1
}

# wait_idle FILE: true once the trace has not grown for 1.5 s (at most 120 s).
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

# canvas NAME: a screenshot of the 3-D view right of the tree, kept as NAME.png.
canvas() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "700x550+$((X + 260))+$((Y + 40))" +repage "$dir/$1.png"
}
# names PNG: pixels of the names' white text and its grey edges; splays PNG: pixels of
# the splays' half-bright magenta.
names() {
    convert "$1" -format %c histogram:info:- |
        awk -F'[(),: ]+' '$3 == $4 && $4 == $5 && $3 >= 96 { n += $2 } END { print n + 0 }'
}
splays() {
    convert "$1" -format %c histogram:info:- |
        awk -F'[(),: ]+' '$3 == 127 && $4 == 0 && $5 == 127 { n += $2 } END { print n + 0 }'
}

# menu KEYS...: right-clicks model 0 in the tree and walks its context menu.
menu() {
    xdotool mousemove $((X + 125)) $((Y + 37 + 21)) click 3
    sleep 0.8
    xdotool key --delay 80 "$@"
    sleep 0.5
}

session() {
    dir=$1
    local label=$2 n s
    mkdir -p "$dir"
    cp "$work/survey.3d" "$dir/survey.3d"
    (cd "$dir" && exec "$velmo" --trace survey.3d) >"$dir/trace.txt" 2>&1 &
    pid=$!
    wait_for 'start-up: done' "$dir/trace.txt" 60 || { fail "$label: no start"; return; }
    win=$(xdotool search --sync --name '^wxVelmo$' | head -1)
    xdotool windowsize --sync "$win" 1000 700
    sleep 1
    # Where the client area is: under a window manager xdotool counts the title bar twice.
    X=$(xwininfo -id "$win" | sed -n 's/.*Absolute upper-left X: *//p')
    Y=$(xwininfo -id "$win" | sed -n 's/.*Absolute upper-left Y: *//p')
    wait_for 'Fit to models:' "$dir/trace.txt" 60
    wait_idle "$dir/trace.txt"
    # Names are told by their white, which lit passage walls may show too.
    menu Down Down Right Down Down Down Down Down Return  # Display > No walls
    wait_for 'Executing: model 0 display walls off' "$dir/trace.txt" 10 || fail "$label: walls stay"
    wait_idle "$dir/trace.txt"
    canvas plain
    n=$(names "$dir/plain.png") s=$(splays "$dir/plain.png")
    [ "$n" = 0 ] && pass "$label: no names at first" || fail "$label: $n name pixels at first"
    [ "$s" -gt 0 ] && pass "$label: splays drawn ($s pixels)" || fail "$label: no splays drawn"

    menu Down Down Right Down Down Down Down Down Down Return  # Display > Show station names
    wait_for 'Executing: model 0 display labels on' "$dir/trace.txt" 10 &&
        pass "$label: Show station names runs its command" || fail "$label: no labels command"
    wait_idle "$dir/trace.txt"
    canvas names
    n=$(names "$dir/names.png")
    [ "$n" -gt 500 ] && pass "$label: names drawn ($n pixels)" || fail "$label: names: $n pixels"

    menu Down Down Right Down Down Down Down Down Down Down Return  # Display > Hide splays
    wait_for 'Executing: model 0 display splays off' "$dir/trace.txt" 10 &&
        pass "$label: Hide splays runs its command" || fail "$label: no splays command"
    wait_idle "$dir/trace.txt"
    canvas no-splays
    s=$(splays "$dir/no-splays.png")
    [ "$s" = 0 ] && pass "$label: splays hidden" || fail "$label: $s splay pixels left"
    [ "$(names "$dir/no-splays.png")" -gt 500 ] && pass "$label: names still drawn" ||
        fail "$label: names gone with the splays"

    xdotool key ctrl+q
    local i
    for ((i = 0; i < 120; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -0 "$pid" 2>/dev/null && { fail "$label: Quit did not end the program"; kill "$pid"; }
    wait "$pid"
    [ $? = 0 ] && pass "$label: clean exit" || fail "$label: exit status"
    pid=
    if grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$dir/trace.txt"; then
        fail "$label: sanitizer report"
        grep -A5 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$dir/trace.txt" | head -20
    fi
}

session "$work/plain" "no window manager"
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    session "$work/wm" "openbox"
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    wm=
else
    echo "skip: openbox is not installed (scripts/install-deps --test)"
fi

[ "$failures" = 0 ] && echo "all centre-line GUI checks passed" || echo "$failures check(s) failed"
[ "$failures" = 0 ]
