#!/usr/bin/env bash
# Browsing photographs in the real desktop program under a virtual X server, without and
# then with a window manager (openbox): the "Images" branch keeps its highlight on the
# active photograph whichever way it was made active ("[" and "]", a command typed in
# the console, a double-click), and `model 0 nvm camera N see` typed in the console puts
# the new camera position in the status bar. What happened is read from the --trace
# output ("tree: highlights NAME", status lines, commands run); screenshots are kept in
# $BROWSE_SHOTS when that is set.
#
#   browse_session.sh VELMO_BINARY NVM_FOLDER    (NVM_FOLDER holds leuven.nvm and its photographs)
set -u
velmo=$1
data=$2
for tool in xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
shots=${BROWSE_SHOTS:-$work}
mkdir -p "$shots"
pid= wm=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# wait_count PATTERN N: true once the trace holds N lines with the fixed string.
wait_count() {
    local i
    for ((i = 0; i < 60; i++)); do
        [ "$(grep -cF -- "$1" "$trace" 2>/dev/null)" -ge "$2" ] && return 0
        sleep 0.25
    done
    return 1
}
expect_count() { wait_count "$1" "$2" && pass "$3" || fail "$3: fewer than $2 '$1' in the trace"; }
last_status() { grep '^status: ' "$trace" | tail -1; }
shot() { import -window root "$run/screen.png" && convert "$run/screen.png" -crop 1000x700+0+0 +repage "$shots/$1.png"; }
# The highlight of tree row N: the mean brightness of its left part (a selected row is
# drawn on the selection colour, the others on white).
row_mean() {
    convert "$run/screen.png" -crop 60x14+$((TX + 40))+$(($(row_y "$1") - 7)) +repage \
        -colorspace Gray -format '%[fx:mean]' info:
}
row_y() { echo $((TY + 37 + 21 * $1)); }

session() {
    local name=$1
    run=$work/$name
    trace=$run/trace.txt
    mkdir -p "$run"
    cp "$data"/leuven.nvm "$data"/leuvenA.jpg "$data"/leuvenB.jpg "$run/"
    printf 'model load from leuven.nvm\n' >"$run/velmo2.txt"
    (cd "$run" && exec "$velmo" --trace) >"$trace" 2>&1 &
    pid=$!
    wait_count 'start-up: done' 1 || { fail "$name: no start"; cat "$trace"; return; }
    local win
    win=$(xdotool search --sync --name '^wxVelmo$' | head -1)
    [ -z "$wm" ] && xdotool windowsize --sync "$win" 1000 700
    sleep 1
    # Where the client area is: under a window manager xdotool counts the title bar twice.
    local fx fy
    fx=$(xwininfo -id "$win" | sed -n 's/.*Absolute upper-left X: *//p')
    fy=$(xwininfo -id "$win" | sed -n 's/.*Absolute upper-left Y: *//p')
    TX=$fx TY=$fy
    # Rows: 0 Models, 1 leuven.nvm, 2 Images (folded until a photograph is active).
    xdotool mousemove $((fx + 600)) $((fy + 350)) click 1
    sleep 0.5
    xdotool key bracketleft  # model 0 nvm camera next set-active: camera 1, leuvenA.jpg
    expect_count 'tree: highlights leuvenA.jpg' 1 "$name: [ highlights the photograph it made active"
    sleep 0.5
    shot "$name-bracket-left"
    local a b
    a=$(row_mean 4) b=$(row_mean 3)
    awk "BEGIN { exit !($a < $b - 0.1) }" && pass "$name: row 4 (leuvenA.jpg) is highlighted ($a < $b)" \
        || fail "$name: leuvenA.jpg not highlighted (row means $a, $b)"
    case "$(last_status)" in
    "status: Image "*) fail "$name: following the active camera changed the status line" ;;
    *) pass "$name: the status line was left alone" ;;
    esac
    xdotool key bracketright  # prev: back to camera 0, leuvenB.jpg
    expect_count 'tree: highlights leuvenB.jpg' 1 "$name: ] moves the highlight back"
    sleep 0.5
    shot "$name-bracket-right"
    a=$(row_mean 4) b=$(row_mean 3)
    awk "BEGIN { exit !($b < $a - 0.1) }" && pass "$name: row 3 (leuvenB.jpg) is highlighted ($b < $a)" \
        || fail "$name: leuvenB.jpg not highlighted (row means $b, $a)"

    # The console: a typed command with see.
    xdotool mousemove $((fx + 20)) $((fy + 12)) click 1
    sleep 1
    xdotool mousemove $((fx + 62)) $((fy + 163)) click 1
    local console
    console=$(timeout 20 xdotool search --sync --name '^Velmo engine console$' | head -1)
    if [ -n "$console" ]; then
        xdotool windowmove --sync "$console" 560 420
        xdotool windowfocus --sync "$console"
        sleep 0.5
        xdotool type --delay 30 'model 0 nvm camera 1 set-active see'
        xdotool key Return
        expect_count 'tree: highlights leuvenA.jpg' 2 "$name: a typed set-active moves the highlight"
        sleep 1
        case "$(last_status)" in
        "status: Camera at "*) pass "$name: see updates the status bar: $(last_status)" ;;
        *) fail "$name: status after see: '$(last_status)'" ;;
        esac
        xdotool type --delay 30 'model 0 nvm show planar-points'
        xdotool key Return
        sleep 0.5
        xdotool windowfocus --sync "$win"
        sleep 0.5
    else
        fail "$name: no console"
    fi

    # A double-click on leuvenB.jpg shows it: highlight and the photograph view.
    xdotool mousemove $((TX + 90)) "$(row_y 3)" click --repeat 2 --delay 100 1
    expect_count 'Executing: model 0 nvm camera 0 set-active' 1 "$name: double-click activates the photograph"
    expect_count 'tree: highlights leuvenB.jpg' 2 "$name: double-click keeps the highlight on it"
    sleep 2
    shot "$name-photograph"

    xdotool key ctrl+q
    for ((i = 0; i < 120; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    wait "$pid"
    local rc=$?
    pid=
    [ "$rc" = 0 ] && pass "$name: clean exit" || fail "$name: exit status $rc"
    if grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$trace"; then
        fail "$name: sanitizer report"
        grep -A8 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$trace" | head -30
    fi
    [ -n "${BROWSE_SHOTS:-}" ] && cp "$trace" "$shots/$name-trace.txt"
}

session plain
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    session openbox
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    wm=
else
    echo "skip: openbox is not installed (scripts/install-deps --test)"
fi
[ "$failures" = 0 ] && echo "all browsing checks passed" || echo "$failures browsing check(s) failed"
[ "$failures" = 0 ]
