#!/usr/bin/env bash
# F12 saves the frame as drawn: standard error names a new PNG beside the garden file, the
# window's size, matching what the screen shows (help text, ring and all); a second F12 gets a
# name of its own; standard output stays the garden's own.
# Usage: screenshot_e2e.sh PATH/TO/garden
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
e2e_init
[ -x "$GARDEN" ] || e2e_fail "usage: $0 PATH/TO/garden (got '$GARDEN')"
e2e_need import convert compare identify od awk

PX=512
PY=$(g_row_for_ground 50)
SHOTS=$E2E_W/data/affect-garden # beside the garden file, XDG_DATA_HOME/affect-garden
# Pixels allowed to differ from the screen: the frame rate in the help text changes from one
# frame to the next (up to a dozen 8x13 glyphs).
MAX_DIFFERENT=1500

e2e_start_xvfb
e2e_start_pulse
g_start_garden 3 env XDG_DATA_HOME="$E2E_W/data" "$GARDEN"
g_mouse "$PX" "$PY"
g_wait_screen 10 "the ring under the pointer" g_ring_at "$PX" "$PY"

saved_lines() { grep -c '^garden: screenshot saved to ' "$E2E_APP_ERR"; }

# ---- F12: a PNG named on standard error ------------------------------------------------------
e2e_key F12
import -window root "$E2E_W/root.png" 2>>"$E2E_W/import.err" || e2e_fail "import failed"
g_wait_until 10 "the screenshot line on standard error" '[ "$(saved_lines)" -ge 1 ]'
first=$(sed -n 's/^garden: screenshot saved to //p' "$E2E_APP_ERR" | head -n 1)
e2e_log "F12 saved $first"
[[ $first == "$SHOTS"/garden-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].png ]] ||
    e2e_fail "the screenshot is not named garden-YYYYMMDD-HHMMSS.png in $SHOTS: '$first'"
[ -s "$first" ] || e2e_fail "the named screenshot $first does not exist"
size=$(identify -format '%wx%h' "$first" 2>&1) || e2e_fail "identify cannot read $first: $size"
[ "$size" = 1024x768 ] || e2e_fail "the screenshot is $size, the window 1024x768"

# ---- it is the screen: compared with the X server's own picture of the window ---------------
convert "$E2E_W/root.png" -crop "1024x768+$G_WX+$G_WY" +repage "$E2E_W/window.png" ||
    e2e_fail "could not crop the window out of the screen"
different=$(compare -metric AE -fuzz 2% "$first" "$E2E_W/window.png" null: 2>&1)
e2e_log "the screenshot and the screen differ in $different pixels (fuzz 2 %)"
e2e_expect "the screenshot differs from the screen in $different pixels" \
    "$different + 0 <= $MAX_DIFFERENT"
# The right way up and the overlay in it: sky above, ground below, the ring at the pointer,
# the help text's dark letters at the top left.
G_SHOT=$first
g_expect_rgb "$first" 512 150 "$G_SKY" 2 "the screenshot's top is not sky"
g_expect_rgb "$first" 512 700 "$G_GROUND" 2 "the screenshot's bottom is not ground"
g_ring_at "$PX" "$PY" || e2e_fail "the screenshot shows no ring at the pointer"
help=$(g_count "$first" 40 10 200 110 "$G_DARK")
e2e_expect "no help text in the screenshot ($help dark pixels)" "$help >= 200"

# ---- a second F12 in the same second gets its own name; stdout is unchanged -----------------
e2e_key F12
g_wait_until 10 "the second screenshot line" '[ "$(saved_lines)" -ge 2 ]'
second=$(sed -n 's/^garden: screenshot saved to //p' "$E2E_APP_ERR" | sed -n 2p)
[ "$second" != "$first" ] || e2e_fail "the second screenshot overwrote the first: $second"
[ -s "$second" ] || e2e_fail "the second screenshot $second does not exist"
[ "$(find "$SHOTS" -name '*.part' | wc -l)" -eq 0 ] || e2e_fail "a temporary file was left"

e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15 || e2e_fail "the garden exited with status $? after Escape"
after_menu=$(sed '1,/^ choose : $/d' "$E2E_APP_OUT")
[ -z "$after_menu" ] || e2e_fail "F12 printed on standard output: '$after_menu'"
e2e_pass
