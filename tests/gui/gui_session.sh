#!/usr/bin/env bash
# Drives the real desktop program in a virtual X server with real key presses, mouse
# drags and menu clicks, and checks what a user would see: the status bar (copied to
# standard error by --trace), the window's pixels and the files the program writes.
#
#   gui_session.sh VELMO_BINARY CUBE_OFF
#
# Run it inside a server:  xvfb-run -a -s "-screen 0 1280x1024x24" gui_session.sh ...
set -u
velmo=$1
cube=$2
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# Toolkit and driver caches live until exit; only the program's own leaks count.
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

# wait_for PATTERN FILE SECONDS: true once grep finds the pattern.
wait_for() {
    local i
    for ((i = 0; i < $3 * 4; i++)); do
        grep -q -- "$1" "$2" 2>/dev/null && return 0
        sleep 0.25
    done
    return 1
}

# wait_idle FILE: true once the program's trace has not grown for 1.5 s (at most 120 s).
# At rest the program draws nothing and so traces nothing; a single long frame also
# traces nothing until it ends, so wait for input to be handled first.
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

# Mean brightness (0..1) of a w x h box of the screen at x,y.
screen_mean() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:mean]' info:
}

# start DIR [ARGS...]: runs velmo there and waits for its first window.
start() {
    local dir=$1
    shift
    (cd "$dir" && exec "$velmo" --trace "$@") >"$dir/trace.txt" 2>&1 &
    pid=$!
    # The start-up script and the command-line files run once the window is shown.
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

last_status() { grep '^status: ' "$1/trace.txt" | tail -1; }

# centred WINDOW_ID NAME: passes when the window's middle is within 40 pixels of the main
# window's (X, Y, WIDTH, HEIGHT of the last geometry read), fails otherwise.
centred() {
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$1" | sed 's/^/dlg_/')
    eval "$geometry"
    local dx=$(((dlg_X + dlg_WIDTH / 2) - (X + WIDTH / 2))) dy=$(((dlg_Y + dlg_HEIGHT / 2) - (Y + HEIGHT / 2)))
    if [ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ]; then
        pass "$2 opens centred on the main window (off by $dx, $dy)"
    else
        fail "$2 at $dlg_X,$dlg_Y ${dlg_WIDTH}x$dlg_HEIGHT, main window $X,$Y ${WIDTH}x$HEIGHT"
    fi
}

# --- a session with a start-up script -----------------------------------------------
s1=$work/session
mkdir -p "$s1"
cp "$cube" "$s1/cube.off"
printf 'model load from cube.off\ncamera set -6 0 0 0 0\n' >"$s1/velmo2.txt"
start "$s1" || exit 1

canvasX=$((X + 600)) canvasY=$((Y + 350))
mean=$(screen_mean $((X + 450)) $((Y + 200)) 300 300)
awk "BEGIN { exit !($mean > 0.1) }" && pass "the cube is drawn (mean $mean)" || fail "canvas is dark (mean $mean)"

# Focus the canvas with a click, then hold Down: one step of 0.5 back per 40 ms tick.
xdotool mousemove "$canvasX" "$canvasY" click 1
sleep 0.5
xdotool keydown Down
sleep 1.5
xdotool keyup Down
sleep 0.5
line=$(last_status "$s1")
x=$(echo "$line" | sed -n 's/^status: Camera at \([-0-9.]*\) .*/\1/p')
if [ -n "$x" ] && awk "BEGIN { exit !($x <= -9.0) }"; then
    pass "holding Down walked back to x=$x"
else
    fail "holding Down: last status '$line'"
fi
after=$(screen_mean $((X + 450)) $((Y + 200)) 300 300)
awk "BEGIN { exit !($after > 0.005 && $after < $mean * 0.8) }" \
    && pass "the cube looks smaller (mean $mean -> $after)" || fail "cube not smaller (mean $mean -> $after)"

# Cross-section view, then measure a horizontal line with the right button.
xdotool key F3
sleep 0.5
xdotool mousemove $((canvasX - 100)) "$canvasY" mousedown 3
for dx in 0 20 40 60 80 100 120 140 160 180 200; do
    xdotool mousemove $((canvasX - 100 + dx)) "$canvasY"
    sleep 0.05
done
sleep 0.5
xdotool mouseup 3
sleep 0.5
line=$(last_status "$s1")
case "$line" in
"status: Line: "*" m, dip: 0.0 dip direction: "*) pass "measured: ${line#status: }" ;;
*) fail "measuring: last status '$line'" ;;
esac
length=$(echo "$line" | sed -n 's/^status: Line: \([0-9.]*\) m.*/\1/p')
[ -n "$length" ] && awk "BEGIN { exit !($length > 1) }" || fail "line length '$length'"
# A click and at once a drag from the same spot: the toolkit reports the drag's press as
# a double click, which must still start a drag (half as long: half the line).
xdotool mousemove $((canvasX - 100)) "$canvasY" click 3 mousedown 3 mousemove "$canvasX" "$canvasY" mouseup 3
half=$(awk "BEGIN { printf \"%.2f\", $length / 2 }")
wait_for "status: Line: $half m" "$s1/trace.txt" 10 && pass "a quick second drag measured $half m" \
    || fail "quick second drag: last status '$(last_status "$s1")'"

# The tree lists the model (expanded at start); selecting it describes it.
xdotool mousemove $((X + 75)) $((Y + 58)) click 1
sleep 1
line=$(last_status "$s1")
[ "$line" = "status: Model 0: 8 points, 12 triangles" ] && pass "tree item selected: ${line#status: }" \
    || fail "tree selection: last status '$line'"

# View > Message log (the menu's last item) opens the log in a modal browser.
xdotool mousemove $((X + 100)) $((Y + 12)) click 1
sleep 1
xdotool key Up Return
browser=$(timeout 20 xdotool search --sync --name '^Browse logs$' | head -1)
if [ -n "$browser" ]; then
    pass "View > Message log opened 'Browse logs'"
    centred "$browser" "the log browser"
    xdotool windowfocus --sync "$browser"
    xdotool key Escape
    sleep 1
    xdotool search --name '^Browse logs$' >/dev/null && fail "log browser did not close on OK"
else
    fail "no log browser"
fi

# Console from the File menu: Tab completion, help, and a capture into a PNG file.
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool mousemove $((X + 62)) $((Y + 163)) click 1
console=$(timeout 20 xdotool search --sync --name '^Velmo engine console$' | head -1)
if [ -z "$console" ]; then
    fail "File > Console... opened no console"
else
    centred "$console" "the console"
    xdotool windowfocus --sync "$console"
    sleep 0.5
    xdotool type --delay 30 'view sw'
    xdotool key Tab
    xdotool type --delay 30 'plan'
    xdotool key Return
    sleep 0.5
    xdotool type --delay 30 'camera ?'
    sleep 0.5
    xdotool type --delay 30 "capture $s1/shot.png"
    xdotool key Return
    sleep 0.5
    xdotool type --delay 30 'cam'
    xdotool key Tab
    xdotool type --delay 30 'log'
    xdotool key Return
    wait_for 'log: camera set ' "$s1/trace.txt" 10 && pass "Tab completed 'camera log'" \
        || fail "console: 'camera log' printed nothing"
    if [ -s "$s1/shot.png" ] && [ "$(identify -format '%m' "$s1/shot.png")" = PNG ]; then
        pass "capture wrote a PNG"
    else
        fail "no PNG from 'camera capture'"
    fi
    mean=$(convert "$s1/shot.png" -colorspace Gray -format '%[fx:mean]' info:)
    awk "BEGIN { exit !($mean > 0.001) }" && pass "plan view capture shows the cube (mean $mean)" \
        || fail "plan view capture is black"
    import -window root "$s1/console.png"
    mean=$(convert "$s1/console.png" -crop 580x300+10+20 +repage -colorspace Gray -format '%[fx:mean]' info:)
    # The help listing fills the white output area with dark text.
    awk "BEGIN { exit !($mean < 0.97) }" && pass "console shows output" || fail "console output empty"
    xdotool windowfocus --sync "$win"
fi
stop "$s1"

# --- no start-up script, a model named on the command line --------------------------
s2=$work/cmdline
mkdir -p "$s2"
cp "$cube" "$s2/cave.off"
start "$s2" cave.off missing.off || exit 1
grep -q 'Cannot open velmo2.txt for execution' "$s2/trace.txt" && pass "missing start-up script logged" \
    || fail "missing start-up script not logged"
grep -q 'cave.off: Reading 8 vertexes' "$s2/trace.txt" && pass "command-line model loaded" \
    || fail "command-line model not loaded"
grep -q "status: Cannot load model 'missing.off'" "$s2/trace.txt" && pass "bad file reported in the status bar" \
    || fail "bad command-line file not reported"
xdotool mousemove $((X + 600)) $((Y + 350)) click 1
sleep 0.3
xdotool key F4
sleep 1
mean=$(screen_mean $((X + 250)) $((Y + 30)) 700 600)
awk "BEGIN { exit !($mean > 0.01) }" && pass "four views drawn (mean $mean)" || fail "four views dark (mean $mean)"
stop "$s2"

# --- a 1 M point scan without colours: input keeps up with frames slower than a tick ---
s3=$work/scan
mkdir -p "$s3"
awk 'BEGIN { srand(3); n = 1000000; print "OFF"; print n " 0 0";
  for (i = 0; i < n; i++) { a = rand() * 6.2832; printf "%.3f %.3f %.3f\n", i * 0.0005, 4 * sin(a), 4 * cos(a) } }' \
    >"$s3/scan.off"
printf 'model load from scan.off\ncamera set -30 0 0 0 0\n' >"$s3/velmo2.txt"
start "$s3" || exit 1
canvasX=$((X + 600)) canvasY=$((Y + 350))

# Sweep the pointer over the canvas while frames are slow, then click without moving.
for dx in 0 60 120 180 240 300; do xdotool mousemove $((canvasX - 150 + dx)) $((canvasY - 100 + dx / 2)); done
xdotool mousemove "$canvasX" "$canvasY" click 1
# The click is handled behind the first full frames (seconds under the sanitizers).
wait_for '^release: ' "$s3/trace.txt" 120
wait_idle "$s3/trace.txt"
line=$(last_status "$s3")
case "$line" in
*"looking towards 0.0° pitch +0.0°") pass "a click did not turn the camera" ;;
*) fail "a click turned the camera: '$line'" ;;
esac
mean=$(screen_mean $((X + 450)) $((Y + 200)) 300 300)
awk "BEGIN { exit !($mean > 0.02) }" && pass "the uncoloured scan is drawn grey (mean $mean)" \
    || fail "uncoloured scan invisible (mean $mean)"

# Hold Up for two seconds: the camera walks about 0.5 m per 40 ms and stops with the key.
xdotool keydown Up
sleep 2
xdotool keyup Up
released=$(date +%s%N)
previous= stopped=$released
for ((i = 0; i < 40; i++)); do
    line=$(last_status "$s3")
    [ "$line" != "$previous" ] && { previous=$line; stopped=$(date +%s%N); }
    sleep 0.1
done
x=$(echo "$previous" | sed -n 's/^status: Camera at \([-0-9.]*\) .*/\1/p')
late=$(((stopped - released) / 1000000))
[ "$late" -lt 1000 ] && pass "the camera stopped ${late} ms after the key" \
    || fail "the camera walked on for ${late} ms after the key"
[ -n "$x" ] && awk "BEGIN { exit !($x > -20 && $x < 5) }" && pass "two seconds walked to x=$x" \
    || fail "held Up walked to '$x'"

# Cross-section view: a 200 pixel measuring drag of an 800 pixel canvas at zoom 100 is 50 m.
xdotool key F3
sleep 1
xdotool mousemove $((canvasX - 100)) "$canvasY" mousedown 3
for dx in 20 40 60 80 100 120 140 160 180 200; do xdotool mousemove $((canvasX - 100 + dx)) "$canvasY"; done
xdotool mouseup 3
wait_for 'status: Line: 50.00 m' "$s3/trace.txt" 30
length=$(grep '^status: Line: ' "$s3/trace.txt" | tail -1 | sed -n 's/^status: Line: \([0-9.]*\) m.*/\1/p')
[ -n "$length" ] && awk "BEGIN { exit !($length > 48 && $length < 52) }" \
    && pass "the measured line is as long as the drag ($length m)" || fail "measured line '$length' m, not 50"

# Shift held through a right drag selects a sphere as wide as the drag: 100 pixels, 50 m.
xdotool keydown shift
xdotool mousemove $((canvasX - 100)) "$canvasY" mousedown 3
for dx in 20 40 60 80 100; do xdotool mousemove $((canvasX - 100 + dx)) "$canvasY"; done
xdotool mouseup 3
xdotool keyup shift
wait_for 'status: Selection: .* radius 50.00 m' "$s3/trace.txt" 30
line=$(grep '^status: Selection: ' "$s3/trace.txt" | tail -1)
case "$line" in
*"radius 50.00 m, points 0") fail "the sphere selected nothing: '$line'" ;;
*"radius 50.00 m, points "*) pass "selected: ${line#status: }" ;;
*) fail "Shift and right drag: '$line'" ;;
esac

# Home fits the scan: the camera backs off from its centre, 250 m along x.
xdotool key F5 Home
wait_for 'status: Camera at -[1-9][0-9][0-9]' "$s3/trace.txt" 30
line=$(last_status "$s3")
x=$(echo "$line" | sed -n 's/^status: Camera at \([-0-9.]*\) .*/\1/p')
[ -n "$x" ] && awk "BEGIN { exit !($x < -200) }" && pass "Home fitted the scan (x=$x)" || fail "Home: '$line'"
stop "$s3"

# --- under a window manager: maximised at start, a working size when un-maximised ----
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    s4=$work/managed
    mkdir -p "$s4"
    cp "$cube" "$s4/cube.off"
    (cd "$s4" && exec "$velmo" --trace cube.off) >"$s4/trace.txt" 2>&1 &
    pid=$!
    if wait_for 'start-up: done' "$s4/trace.txt" 60; then
        sleep 2
        win=$(xdotool search --sync --name '^wxVelmo$' | head -1)
        eval "$(xdotool getwindowgeometry --shell "$win")"
        [ "$WIDTH" -ge 1200 ] && [ "$HEIGHT" -ge 900 ] && pass "maximised to ${WIDTH}x$HEIGHT" \
            || fail "not maximised: ${WIDTH}x$HEIGHT"
        # A double click on the title bar un-maximises.
        xdotool mousemove 640 8 click --repeat 2 --delay 50 1
        sleep 2
        eval "$(xdotool getwindowgeometry --shell "$win")"
        [ "$WIDTH" -ge 800 ] && [ "$HEIGHT" -ge 600 ] && [ "$WIDTH" -lt 1280 ] \
            && pass "un-maximised to ${WIDTH}x$HEIGHT" || fail "un-maximised to ${WIDTH}x$HEIGHT"
        xdotool windowfocus --sync "$win"
        # Help > About: a message box over the middle of the window.
        xdotool key alt+h
        sleep 1
        xdotool key Return
        about=$(timeout 20 xdotool search --sync --onlyvisible --name '^About Velmo$' | head -1)
        if [ -n "$about" ]; then
            eval "$(xdotool getwindowgeometry --shell "$win")"
            centred "$about" "the About box under a window manager"
            xdotool windowfocus --sync "$about"
            xdotool key Return
            sleep 1
        else
            fail "Help > About opened nothing under a window manager"
        fi
        xdotool windowfocus --sync "$win"
        # The toolkit's own complaints (negative sizes at the first show) stay away.
        if grep -q -E 'Gtk-CRITICAL|\*\*\* BUG' "$s4/trace.txt"; then
            fail "toolkit errors under a window manager: $(grep -m1 -E 'CRITICAL|BUG' "$s4/trace.txt")"
        else
            pass "no toolkit errors under a window manager"
        fi
    else
        fail "no start under a window manager"
    fi
    stop "$s4"
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
else
    echo "skip: openbox is not installed (scripts/install-deps --test)"
fi

# --- a reconstruction as the model: browse its cameras from keys and the console -----
s3=$work/nvm
mkdir -p "$s3"
nvmdir=$(dirname "$cube")/../nvm/colmap-leuven
cp "$nvmdir"/leuven.nvm "$nvmdir"/leuven*.jpg "$s3/"
printf 'model load from leuven.nvm\n' >"$s3/velmo2.txt"
start "$s3" || exit 1
xdotool mousemove $((X + 600)) $((Y + 350)) click 1
sleep 0.3
for key in bracketleft bracketleft bracketright; do xdotool key "$key"; sleep 0.3; done
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool mousemove $((X + 62)) $((Y + 163)) click 1
console=$(timeout 20 xdotool search --sync --name '^Velmo engine console$' | head -1)
if [ -z "$console" ]; then
    fail "no console for the NVM session"
else
    xdotool windowfocus --sync "$console"
    sleep 0.5
    xdotool type --delay 30 'model 0 nvm camera leuvenA.jpg set-active see'
    xdotool key Return
    xdotool type --delay 30 'camera log'
    xdotool key Return
    # leuvenA.jpg was taken from (-0.047059, 0.700573, 4.950452).
    wait_for 'log: camera set -0.04705[89] 0.70057[23] 4.95045[12]' "$s3/trace.txt" 10 \
        && pass "console: 'see' put the scene camera at the photograph's centre" \
        || fail "console: 'see' did not move the camera"
    xdotool windowfocus --sync "$win"
fi
stop "$s3"

# --- a photograph: Open NVM, a camera made active, F6, a drag placing the cursor -----
# count_red X Y W H: how many pure red pixels a box of the screen holds.
count_red() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -fill black +opaque 'rgb(255,0,0)' \
        -fill white -opaque 'rgb(255,0,0)' -format '%[fx:round(mean*w*h)]' info:
}
leuven=$(cd "$(dirname "$cube")/../nvm/colmap-leuven" && pwd)
s4=$work/photo
mkdir -p "$s4"
cp "$cube" "$s4/cube.off"
cp "$leuven/leuven.nvm" "$leuven/leuvenA.jpg" "$leuven/leuvenB.jpg" "$s4/"
printf 'model load from cube.off\n' >"$s4/velmo2.txt"
start "$s4" || exit 1
canvasX=$((X + 600)) canvasY=$((Y + 350))
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool key Down Down Return
dialog=$(timeout 20 xdotool search --sync --name '^Open NVM file$' | head -1)
if [ -z "$dialog" ]; then
    fail "File > Open NVM... opened no dialog"
else
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool type --delay 20 "$s4/leuven.nvm"
    sleep 0.5
    xdotool key Return
    wait_for 'NVM loaded' "$s4/trace.txt" 20 && pass "Open NVM loaded the reconstruction" \
        || fail "Open NVM: no 'NVM loaded' in the trace"
fi
# NVM > Blend photographs (the menu's last item) switches blending on.
xdotool mousemove $((X + 146)) $((Y + 12)) click 1
sleep 1
xdotool key Up Return
wait_for 'status: Blending photographs on' "$s4/trace.txt" 10 \
    && pass "NVM > Blend photographs turned blending on" \
    || fail "NVM > Blend photographs: last status '$(last_status "$s4")'"
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool mousemove $((X + 62)) $((Y + 163)) click 1
console=$(timeout 20 xdotool search --sync --name '^Velmo engine console$' | head -1)
if [ -z "$console" ]; then
    fail "no console for the camera"
else
    xdotool windowfocus --sync "$console"
    sleep 0.5
    xdotool type --delay 30 'model 0 nvm camera 1 set-active'
    xdotool key Return
    wait_for 'Loaded texture' "$s4/trace.txt" 20 && pass "camera 1 made active, its photograph uploaded" \
        || fail "set-active uploaded no photograph"
    # A re-projection's summary is logged, and shows in the console too.
    xdotool type --delay 30 'model 0 nvm camera 1 reproject summary'
    xdotool key Return
    wait_for '^console: Cam 1 file .* sees [0-9]* features$' "$s4/trace.txt" 20 \
        && pass "console: the re-projection's summary shows" \
        || fail "console: no 'Cam 1 ... sees N features' line"
    # Its Close button, at the bottom right (there is no window manager to close it).
    eval "$(xdotool getwindowgeometry --shell "$console" | sed 's/^/con_/')"
    xdotool mousemove $((con_X + con_WIDTH - 44)) $((con_Y + con_HEIGHT - 28)) click 1
    sleep 0.5
    xdotool search --onlyvisible --name '^Velmo engine console$' >/dev/null && fail "console did not close"
fi
xdotool windowfocus --sync "$win"
xdotool mousemove "$canvasX" "$canvasY" click 1
sleep 0.3
xdotool key F6
sleep 1
import -window root "$s4/camera-view.png"
mean=$(screen_mean $((X + 450)) $((Y + 200)) 300 300)
awk "BEGIN { exit !($mean > 0.15) }" && pass "F6 shows the photograph (mean $mean)" \
    || fail "camera view dark after F6 (mean $mean)"
# The cursor starts at the centre of the photograph; a right drag ends it under the
# pointer, 120 pixels right of and 80 below where the drag began.
tx=$((canvasX + 120)) ty=$((canvasY + 80))
before=$(count_red $((tx - 12)) $((ty - 12)) 25 25)
xdotool mousemove "$canvasX" "$canvasY" mousedown 3
for step in 1 2 3 4 5 6; do
    xdotool mousemove $((canvasX + 20 * step)) $((canvasY + 80 * step / 6))
    sleep 0.05
done
sleep 0.5
xdotool mouseup 3
xdotool mousemove $((X + 50)) $((Y + 650))
sleep 0.5
import -window root "$s4/cursor.png"
after=$(count_red $((tx - 12)) $((ty - 12)) 25 25)
[ "$before" -lt 5 ] && [ "$after" -ge 15 ] && pass "the drag put the cursor cross under the pointer ($before -> $after red)" \
    || fail "cursor cross not under the pointer ($before -> $after red pixels)"
stop "$s4"

# --- File > Open model: a LAS scan at grid coordinates, drawn in its colours ------------
las=$(cd "$(dirname "$cube")/../las/pdal" && pwd)/warsaw_small.las
s5=$work/las
mkdir -p "$s5"
: >"$s5/velmo2.txt"
start "$s5" || exit 1
canvasX=$((X + 600)) canvasY=$((Y + 350))
# Share of the canvas's pixels that are lit: the scan is sparse points on black.
lit_share() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "600x500+$((X + 300))+$((Y + 100))" +repage \
        -colorspace Gray -threshold 10% -format '%[fx:mean]' info:
}
dark=$(lit_share)
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool key Down Return
dialog=$(timeout 20 xdotool search --sync --name '^Open model file$' | head -1)
if [ -z "$dialog" ]; then
    fail "File > Open model... opened no dialog"
else
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    import -window root "$s5/dialog.png"  # its type list offers LAS (KEEP_WORK=1 keeps it)
    xdotool type --delay 20 "$las"
    sleep 0.5
    xdotool key Return
    # The first model of an empty scene is fitted, whose camera line may be the first
    # status the trace sees.
    wait_for "status: Loaded $las\|status: Camera at" "$s5/trace.txt" 30 \
        && pass "File > Open model loaded a LAS scan" \
        || fail "Open model: no 'Loaded $las' status"
    xdotool windowfocus --sync "$win"
    xdotool mousemove "$canvasX" "$canvasY" click 1
    sleep 0.3
    xdotool key Home
    wait_idle "$s5/trace.txt"
    import -window root "$s5/las.png"
    lit=$(lit_share)
    awk "BEGIN { exit !($lit > $dark + 0.003) }" && pass "the scan is drawn after Home (lit $dark -> $lit)" \
        || fail "no scan on the canvas after Home (lit $dark -> $lit)"
fi
stop "$s5"

[ "$failures" = 0 ] && echo "all GUI checks passed" || echo "$failures GUI check(s) failed"
[ "$failures" = 0 ]
