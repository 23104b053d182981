#!/usr/bin/env bash
# The built Standalone app on the current X display, driven as a user drives it: a click on the
# preset box, menu keys to load the first factory preset, "Save as...", a typed name, and the
# file that must then be in the presets folder.
#   standalone_preset_menu.sh <Standalone app>
# Needs a window manager on the display (the test command starts one) and xdotool.
set -euo pipefail
app="$1"
[ -x "$app" ] || { echo "FAIL: no Standalone app at $app"; exit 1; }
: "${DISPLAY:?needs an X display}"

home="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --name '^Ravquin$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: the app's window did not appear"; exit 1; }
sleep 1.5

# The editor fills the bottom of the window's content; the preset box sits in its header.
eval "$(xdotool getwindowgeometry --shell "$window")"
editor_x=$X
editor_y=$((Y + HEIGHT - 560))
box_x=$((editor_x + 450))
box_y=$((editor_y + 23))

open_menu() {
    xdotool mousemove "$box_x" "$box_y" click 1
    sleep 1
}

# Enabled items from the top: Copy, Paste, Save as..., Default, then the factory categories.
open_menu
xdotool key Down Down Down Down Down Right
sleep 0.5
xdotool key Return
sleep 1

# With a factory preset current, the third enabled item is "Save as...".
open_menu
xdotool key Down Down Down Return
sleep 1
xdotool key ctrl+a
xdotool type --delay 30 "My Sweep"
xdotool key Return

preset="$home/.config/Varnholt Audio/Ravquin/Presets/My Sweep.xml"
for _ in $(seq 1 50); do
    [ -f "$preset" ] && break
    sleep 0.1
done
[ -f "$preset" ] || { echo "FAIL: no preset file at $preset"; find "$home" -type f; exit 1; }

status=0
grep -q 'presetId="user:My Sweep"' "$preset" || { echo "FAIL: the file does not name itself user:My Sweep"; status=1; }
# The first factory preset, "Free Tremolo" in Movement, puts the mid/high crossover at 3 kHz.
grep -Eq 'id="xover_mid_high" value="(3000|2999\.99)' "$preset" || { echo "FAIL: the file does not hold the factory preset's values"; status=1; }
[ $status -eq 0 ] && echo "saved $preset"
exit $status
