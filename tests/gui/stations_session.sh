#!/usr/bin/env bash
# Drives the station listing and the passage walls of the real desktop program in a
# virtual X server, without and then with a window manager (openbox): stations grouped by
# survey, a survey's and a station's status line, activating a station, the walls entry
# of the model's menu, and the sash between the tree and the 3-D view. What the program
# did is read from its --trace output; screenshots are kept in $STATIONS_SHOTS when set.
#
#   stations_session.sh VELMO_BINARY LINE_SVX SEPARATOR_3D
#
# Run it inside a server:  xvfb-run -a -s "-screen 0 1280x1024x24" stations_session.sh ...
set -u
velmo=$1
svx=$2
separator=$3
for tool in xdotool xwininfo import convert cavern; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
shots=${STATIONS_SHOTS:-$work}
mkdir -p "$shots"
pid=
wm=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

wait_for() {
    local i
    for ((i = 0; i < $2 * 4; i++)); do
        grep -qF -- "$1" "$trace" 2>/dev/null && return 0
        sleep 0.25
    done
    return 1
}
expect_log() { wait_for "$1" 10 && pass "$2" || fail "$2: no '$1' in the trace"; }
expect_status() {
    local line
    wait_for "status: $1" 10
    line=$(grep '^status: ' "$trace" | tail -1)
    [ "$line" = "status: $1" ] && pass "status '$1'" || fail "status: wanted '$1', got '$line'"
}
shot() { import -window root "$work/screen.png" && cp "$work/screen.png" "$shots/$1.png"; }
# white X Y: true when the screen pixel is white (the tree's background).
white() {
    import -window root "$work/pixel.png"
    [ "$(convert "$work/pixel.png" -format "%[pixel:p{$1,$2}]" info:)" = "srgb(255,255,255)" ]
}

# Tree rows are 21 pixels apart; row 0 is "Models".
row_y() { echo $((Y + 37 + 21 * $1)); }
item_x() { echo $((X + 125)); }
select_row() { xdotool mousemove "$(item_x)" "$(row_y "$1")" click 1; sleep 0.3; }
menu() {
    local y
    y=$(row_y "$1")
    shift
    xdotool mousemove "$(item_x)" "$y" click 3
    sleep 0.8
    xdotool key --delay 80 "$@"
    sleep 0.5
}

# dialog TITLE: waits for a dialog and takes its position in DX DY.
dialog() {
    local d
    d=$(timeout 15 xdotool search --sync --name "^$1\$" | head -1)
    [ -n "$d" ] || return 1
    sleep 0.5
    DX=$(xwininfo -id "$d" | sed -n 's/^ *Absolute upper-left X: *//p')
    DY=$(xwininfo -id "$d" | sed -n 's/^ *Absolute upper-left Y: *//p')
}
# field DX DY TEXT: replaces the text of the dialog field at that offset.
field() {
    xdotool mousemove $((DX + $1)) $((DY + $2)) click 1
    xdotool key ctrl+a BackSpace
    xdotool type --delay 40 -- "$3"
}

# start NAME: runs the program on the survey and the '/' separated file in a folder of
# its own and waits for its start; sets win, X, Y, WIDTH, HEIGHT.
start() {
    local dir=$work/$1
    mkdir -p "$dir"
    cavern -s -q -q -o "$dir/line.3d" "$svx" >/dev/null 2>&1 || { fail "cavern"; exit 1; }
    cp "$separator" "$dir/separator.3d"
    trace=$dir/trace.txt
    (cd "$dir" && exec "$velmo" --trace line.3d separator.3d) >"$trace" 2>&1 &
    pid=$!
    wait_for 'start-up: done' 60 || { fail "no start"; cat "$trace"; exit 1; }
    win=$(xdotool search --sync --name '^wxVelmo$' | head -1)
}
stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
# The window's client area on the screen. xdotool counts a window manager's title bar
# twice; xwininfo does not.
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$win")"
    X=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left X: *//p')
    Y=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left Y: *//p')
}

# --- without a window manager -----------------------------------------------------------
start plain
xdotool windowsize --sync "$win" 1000 700
sleep 1
geometry
# Rows: 0 Models, 1 line.3d (folded), 2 separator.3d, 3 Images.
xdotool mousemove $((X + 30)) "$(row_y 1)" click 1  # unfold line.3d: row 2 is survey "line"
sleep 0.5
select_row 2
expect_status 'Survey line: 6 stations'
xdotool key Right  # open it: rows 3 to 8 are stations 1 to 6
sleep 0.5
select_row 4
expect_status 'Point line.2: model (206.96 298.26 106.96), real (206.96 298.26 106.96)'
shot stations-plain
xdotool mousemove "$(item_x)" "$(row_y 5)" click --repeat 2 --delay 100 1
expect_log 'Executing: model 0 point line.3 see' "double-clicking a station looks at it"
expect_log 'Executing: view switch caver' "double-clicking a station switches to the caver view"
menu 1 Down Down Right Down Down Down Down Down Return  # line.3d: Display > No walls
expect_log 'Executing: model 0 display walls off' "Display > No walls runs its command"
menu 1 Down Down Right Down Down Down Down Return  # line.3d: Display > Walls
expect_log 'Executing: model 0 display walls on' "Display > Walls runs its command"

# A point added from the menu resyncs the tree: the open survey stays open, and the new
# point (a name without levels, added at the marker: station 3) follows the surveys.
menu 1 Down Down Down Down Down Down Return  # line.3d: Add point...
if dialog 'Add new point'; then
    field 176 135 'newpt'
    xdotool mousemove $((DX + 132)) $((DY + 194)) click 1
    sleep 1
else
    fail "no 'Add new point' dialog"
fi
select_row 4
expect_status 'Point line.2: model (206.96 298.26 106.96), real (206.96 298.26 106.96)'
select_row 9
expect_status 'Point newpt: model (206.96 298.26 111.96), real (206.96 298.26 111.96)'  # at the marker, line.3

# The sash: the tree keeps a fifth of the width until dragged, then what the user chose.
white $((X + 150)) $((Y + 600)) && pass "the tree is 150 pixels wide" || fail "no tree at 150"
white $((X + 260)) $((Y + 600)) && fail "the tree reaches 260 before the drag"
xdotool mousemove $((X + 197)) $((Y + 600)) mousedown 1
for dx in 20 40 60 80 100; do xdotool mousemove $((X + 197 + dx)) $((Y + 600)); sleep 0.1; done
xdotool mouseup 1
sleep 1
white $((X + 260)) $((Y + 600)) && pass "the sash dragged to 297" || fail "the sash did not move"
xdotool windowsize --sync "$win" 900 650
sleep 1
white $((X + 260)) $((Y + 600)) && pass "the dragged width stands when the window shrinks" \
    || fail "the dragged width was lost"
shot sash-plain
stop

# --- under a window manager: maximised, another separator ---------------------------------
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    start managed
    sleep 2
    geometry
    [ "$WIDTH" -ge 1200 ] && pass "maximised to ${WIDTH}x$HEIGHT" || fail "not maximised: ${WIDTH}x$HEIGHT"
    # A fifth of the width: the tree reaches past 200 pixels.
    white $((X + 220)) $((Y + 600)) && pass "a fifth of a maximised window" || fail "narrow tree"
    # Rows: 0 Models, 1 line.3d, 2 separator.3d (folded), 3 Images.
    xdotool mousemove $((X + 30)) "$(row_y 2)" click 1  # unfold: rows 3 foo, 4 other
    sleep 0.5
    select_row 3
    expect_status 'Survey foo: 3 stations'
    xdotool key Right Down  # foo opened: row 4 is its survey bar
    sleep 0.5
    expect_status 'Survey foo/bar: 3 stations'
    shot stations-managed
    stop
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    wm=
else
    echo "skip: openbox is not installed (scripts/install-deps --test)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
