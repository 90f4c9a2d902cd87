#!/usr/bin/env bash
# Drives the model and image tree of the real desktop program in a virtual X server:
# context menus of a model, a point and an image chosen with the keyboard, the matrix
# and point dialogs, and the Images branch after Open NVM and a reordering. What the
# program did is read from its --trace output (status lines and every command it ran);
# screenshots of the tree and the trace are kept in $TREE_SHOTS when that is set.
#
#   tree_session.sh VELMO_BINARY CUBE_OFF NVM_FILE
#
# Run it inside a server:  xvfb-run -a -s "-screen 0 1280x1024x24" tree_session.sh ...
set -u
velmo=$1
cube=$2
nvm=$3
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
shots=${TREE_SHOTS:-$work}
mkdir -p "$shots"
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "${TREE_SHOTS:-}" ] && cp "$trace" "$shots/trace.txt"
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
trace=$work/trace.txt

# wait_for PATTERN SECONDS: true once the trace holds the pattern (fixed string).
wait_for() {
    local i
    for ((i = 0; i < $2 * 4; i++)); do
        grep -qF -- "$1" "$trace" 2>/dev/null && return 0
        sleep 0.25
    done
    return 1
}
expect_log() { wait_for "$1" 10 && pass "$2" || fail "$2: no '$1' in the trace"; }
last_status() { grep '^status: ' "$trace" | tail -1; }
expect_status() {
    sleep 0.7
    local line
    line=$(last_status)
    [ "$line" = "status: $1" ] && pass "status '$1'" || fail "status: wanted '$1', got '$line'"
}
shot() { import -window root "$work/screen.png" && convert "$work/screen.png" -crop 420x330+0+0 +repage "$shots/$1.png"; }

# Tree rows are 21 pixels apart; row 0 is "Models".
row_y() { echo $((Y + 37 + 21 * $1)); }
item_x=$((50 + 75))
# menu ROW KEYS...: right-clicks a row and walks its context menu with the keys.
menu() {
    local y
    y=$(row_y "$1")
    shift
    xdotool mousemove "$item_x" "$y" click 3
    sleep 0.8
    xdotool key --delay 80 "$@"
    sleep 0.5
}
select_row() { xdotool mousemove "$item_x" "$(row_y "$1")" click 1; }
# dialog TITLE: the window id of a dialog once it is shown, geometry in DX DY.
dialog() {
    local d
    d=$(timeout 15 xdotool search --sync --name "^$1\$" | head -1)
    [ -n "$d" ] || return 1
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$d")"
    DX=$X DY=$Y X=$FX Y=$FY
    echo "$d" >"$work/dialog"
}
shown() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
# centred NAME: the dialog last found by `dialog` has its middle within 40 pixels of the
# main window's.
centred() {
    local dx=$((DX + WIDTH / 2 - FX - FW / 2)) dy=$((DY + HEIGHT / 2 - FY - FH / 2))
    if [ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ]; then
        pass "$1 opens centred on the main window (off by $dx, $dy)"
    else
        fail "$1 at $DX,$DY ${WIDTH}x$HEIGHT, main window $FX,$FY ${FW}x$FH"
    fi
}
# field DX DY TEXT: replaces the text of the dialog field at that offset.
field() {
    xdotool mousemove $((DX + $1)) $((DY + $2)) click 1
    xdotool key ctrl+a BackSpace
    xdotool type --delay 40 -- "$3"
}
click_at() { xdotool mousemove $((DX + $1)) $((DY + $2)) click 1; sleep 1; }

work_dir=$work/session
mkdir -p "$work_dir"
cp "$cube" "$work_dir/cube.off"
printf 'model load from cube.off\nmodel load from cube.off\nmodel 0 point st1 set-to 1 0 0\ncamera set -6 0 0 0 0\n' \
    >"$work_dir/velmo2.txt"
(cd "$work_dir" && exec "$velmo" --trace) >"$trace" 2>&1 &
pid=$!
wait_for 'start-up: done' 60 || { fail "no start"; cat "$trace"; exit 1; }
# The start-up script sets a point: an edit, so the title may already be marked.
win=$(xdotool search --sync --name '^[*]?wxVelmo$' | head -1)
xdotool windowsize --sync "$win" 1000 700
eval "$(xdotool getwindowgeometry --shell "$win")"
FX=$X FY=$Y FW=$WIDTH FH=$HEIGHT
sleep 1
# Rows: 0 Models, 1 model 0 (folded, one point), 2 model 1, 3 Images.

# --- model menus --------------------------------------------------------------------
menu 2 Down Return  # model 1: Set as master
menu 1 Down Down Right Down Return  # model 0: Display > Points
expect_log 'Executing: model 0 display points' "Display > Points runs its command"
menu 1 Down Down Down Down Right Down Return  # model 0: Transform > Transform to master
expect_log 'Executing: model 0 transform to 1' "Transform to master uses the master set on model 1"
expect_status 'Transform to master: model 0 shares 0 point names with master model 1, 3 are needed'
menu 1 Down Down Down Right Return  # model 0: Selection > Fit plane, nothing selected
expect_log 'Executing: model 0 selection fit-plane' "Fit plane runs its command"
expect_status 'Fit plane: no point of model 0 is selected'
menu 2 Down Down Down Down Right Down Down Down Return  # model 1: Transform > Edit with mouse
shot tree-editing
# A left drag turns the edited model; its release runs one matrix command.
xdotool mousemove $((FX + 600)) $((FY + 350)) mousedown 1
for dx in 10 20 30 40 50 60; do xdotool mousemove $((FX + 600 + dx)) $((FY + 350)); sleep 0.05; done
xdotool mouseup 1
expect_log 'Executing: model 1 transform matrix x ' "an edit with the mouse is logged at the release"
[ "$(grep -c 'Executing: model 1 transform matrix' "$trace")" = 1 ] \
    && pass "one matrix command for one drag" || fail "not one matrix command for one drag"
menu 2 Down Down Down Down Down Return  # model 1: Information...
if dialog 'Model information'; then
    centred "the model's information box"
    expect_log 'Executing: model 1 info' "Information... runs 'model 1 info'"
    xdotool key Escape
    sleep 0.5
else
    fail "no 'Model information' browser"
fi
menu 2 Down Down Down Down Right Down Down Down Return  # model 1: Transform > Stop editing

# --- matrix dialog: a refused entry, then a y translation -------------------------------
menu 1 Down Down Down Down Right Return  # model 0: Transform > Transformation matrix...
if dialog 'Edit transformation matrix'; then
    centred "the matrix dialog"
    field 455 55 '-'
    click_at 209 159  # OK
    shown 'Edit transformation matrix' && pass "a field holding '-' keeps the matrix dialog open" \
        || fail "matrix dialog closed on an invalid field"
    field 455 55 '2.5'
    click_at 209 159
    shown 'Edit transformation matrix' && fail "matrix dialog still open after OK"
    expect_log 'Executing: model 0 transform matrix x 1 0 0 0 y 0 1 0 2.5 z 0 0 1 0' \
        "the matrix dialog's OK runs its command"
else
    fail "no matrix dialog"
fi
# Check the matrix through the console, as a user would.
X=$FX Y=$FY
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool mousemove $((X + 62)) $((Y + 163)) click 1
console=$(timeout 20 xdotool search --sync --name '^Velmo engine console$' | head -1)
if [ -n "$console" ]; then
    xdotool windowmove --sync "$console" 560 420  # off the tree
    xdotool windowfocus --sync "$console"
    sleep 0.5
    xdotool type --delay 30 'model 0 info'
    xdotool key Return
    expect_log "y' = +0.000000*x +1.000000*y +0.000000*z +2.500000" "the matrix dialog moved model 0 by 2.5 in y"
    xdotool windowfocus --sync "$win"
    sleep 0.5
else
    fail "no console"
fi

# --- point dialog: Add, Edit, select, activate, Delete ----------------------------------
menu 1 Down Down Down Down Down Down Return  # model 0: Add point...
if dialog 'Add new point'; then
    click_at 132 194  # OK while the name is empty
    shown 'Add new point' && pass "Add point: OK is refused without a name" || fail "point dialog closed without a name"
    field 58 51 '3.25'
    field 176 135 'new pt'
    click_at 132 194  # a name of two words could not be named by a command
    shown 'Add new point' && pass "Add point: OK is refused for a name with a blank" \
        || fail "point dialog took a name with a blank"
    field 176 135 'newpt'
    click_at 132 194
    shown 'Add new point' && fail "point dialog still open after OK"
    expect_log 'Executing: model 0 point newpt set-to 3.25 0 0' "Add point runs its command"
else
    fail "no 'Add new point' dialog"
fi
xdotool mousemove $((FX + 30)) "$(row_y 1)" click 1  # unfold model 0: rows 2 newpt, 3 st1
sleep 0.5
select_row 2
expect_status 'Point newpt: model (3.25 0.00 0.00), real (3.25 2.50 0.00)'
shot tree-points
menu 2 Down Return  # newpt: Edit point...
if dialog 'Edit point'; then
    field 176 135 'renamed'
    field 176 51 '-1'
    click_at 132 194
    expect_log 'Executing: model 0 point newpt delete' "a renamed point is deleted"
    expect_log 'Executing: model 0 point renamed set-to 3.25 -1 0' "and set under its new name"
else
    fail "no 'Edit point' dialog"
fi
select_row 3  # points in name order: "renamed", then "st1"
select_row 2
expect_status 'Point renamed: model (3.25 -1.00 0.00), real (3.25 1.50 0.00)'
xdotool mousemove "$item_x" "$(row_y 2)" click --repeat 2 --delay 100 1
expect_log 'Executing: model 0 point renamed see' "activating a point looks at it"
expect_log 'Executing: view switch caver' "activating a point switches to the caver view"
menu 2 Down Down Return  # renamed: Delete point
expect_log 'Executing: model 0 point renamed delete' "Delete point runs its command"
select_row 3
select_row 2
expect_status 'Point st1: model (1.00 0.00 0.00), real (1.00 2.50 0.00)'

# A point deleted by a command after the last resync: its menu opens no dialog and the
# tree drops the row.
if [ -n "$console" ]; then
    xdotool windowfocus --sync "$console"
    sleep 0.5
    xdotool type --delay 30 'model 0 point st1 delete'
    xdotool key Return
    sleep 0.5
    xdotool windowfocus --sync "$win"
    sleep 0.5
fi
menu 2 Down Return  # st1 (gone): Edit point...
sleep 1
shown 'Edit point' && { fail "Edit point opened on a deleted point"; xdotool key Escape; }
kill -0 "$pid" 2>/dev/null && pass "the menu of a vanished point is harmless" || fail "the program ended"
select_row 1
select_row 2  # the resync dropped the point's row: model 1 moved up
expect_status 'Model 1: 8 points, 12 triangles'
shot tree-after-delete

# --- Images branch: Open NVM, image menu, order by name -----------------------------------
# The tree now reads: 0 Models, 1 model 0 (unfolded, no points), 2 model 1, 3 Images.
X=$FX Y=$FY
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool key Down Down Return  # File > Open NVM...
if dialog 'Open NVM file'; then
    xdotool type --delay 30 "$nvm"
    sleep 0.5
    xdotool key Return
    sleep 2
else
    fail "no 'Open NVM file' dialog"
fi
X=$FX Y=$FY
xdotool mousemove $((FX + 15)) "$(row_y 3)" click 1  # unfold Images: rows 4 and 5
sleep 0.5
shot tree-images
select_row 4  # Open NVM loaded model 0's reconstruction and resynced the branch
expect_status 'Image leuvenB.jpg: 305 sparse points seen, depth 0.0'
menu 4 Down Return  # image: Assume pose
expect_log 'Executing: model 0 nvm camera 0 see' "Assume pose on the first image"
menu 5 Down Down Down Down Down Down Return  # image: Information...
if dialog 'NVM Camera Information'; then
    expect_log 'Executing: model 0 nvm camera 1 diag info' "image Information... on the second image"
    xdotool key Escape
    sleep 0.5
else
    fail "no 'NVM Camera Information' browser"
fi
menu 3 Down Down Right Return  # Images: Order by > Filename
expect_log 'Executing: model 0 nvm camera order-by name' "Order by > Filename runs its command"
select_row 5
select_row 4
expect_status 'Image leuvenA.jpg: 305 sparse points seen, depth 0.0'
shot tree-images-by-name

# Replace model 0's data by the reconstruction's sparse points, select them all in the
# cross-section view, and search with Shift and "/": the key resyncs the branch, whose
# labels then carry the counts ("leuvenA.jpg (305)").
menu 1 Down Down Down Down Down Down Down Down Return  # model 0: Replace data...
if dialog 'Open model file'; then
    centred "the file dialog"
    xdotool type --delay 30 "$nvm"
    sleep 0.5
    xdotool key Return
    expect_log 'Deleting old model data' "Replace data... loads the NVM file into model 0"
    sleep 1
else
    fail "no 'Open model file' dialog"
fi
X=$FX Y=$FY
cx=$((FX + 600)) cy=$((FY + 350))
xdotool mousemove "$cx" "$cy" click 1
sleep 0.3
xdotool key F3
sleep 0.5
xdotool keydown shift mousedown 3
for dx in 0 50 100 150 200 250 300; do
    xdotool mousemove $((cx + dx)) "$cy"
    sleep 0.08
done
sleep 0.3
xdotool mouseup 3 keyup shift
sleep 0.5
xdotool key shift+slash
expect_log 'Selection center:' "Shift with / searches around the selection"
sleep 1
shot tree-images-seen
# The first image's label grew by its count: text where the bare name ended.
mean=$(convert "$shots/tree-images-seen.png" -crop 40x14+182+$(($(row_y 4) - 7)) +repage -colorspace Gray -format '%[fx:mean]' info:)
awk "BEGIN { exit !($mean < 0.95) }" && pass "image labels show the seen counts (mean $mean)" \
    || fail "image labels without counts (mean $mean)"
menu 4 Down Down Return  # image: Select seen (re-projection)
expect_log 'reproject mark-projectable' "Select seen runs its re-projection command"

# The session edited points and matrices: quitting asks, and Discard quits.
xdotool key ctrl+q
wait_for 'dialog: Unsaved edits' 30 && pass "Ctrl+Q asks about the unsaved edits" \
    || fail "no question about unsaved edits"
sleep 1
xdotool key alt+d
for ((i = 0; i < 120; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
wait "$pid"
rc=$?
pid=
[ "$rc" = 0 ] && pass "clean exit" || fail "exit status $rc"
if grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$trace"; then
    fail "sanitizer report"
    grep -A8 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' "$trace" | head -30
fi
[ "$failures" = 0 ] && echo "all tree checks passed" || echo "$failures tree check(s) failed"
[ "$failures" = 0 ]
