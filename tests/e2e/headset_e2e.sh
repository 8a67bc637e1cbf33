#!/usr/bin/env bash
# The garden on the headset emulator (menu choice 2): it connects, sees the user, draws the three
# score bars at the pointer and plants a yellow tree; with no emulator it runs on without one,
# and finds an emulator started later (YO, USER ADDED, the bars).
# Usage: headset_e2e.sh PATH/TO/garden PATH/TO/headset-emulator
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
EMULATOR=${2:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$EMULATOR" ] ||
    e2e_fail "usage: $0 PATH/TO/garden PATH/TO/headset-emulator (got '$GARDEN' '$EMULATOR')"
e2e_need import convert od awk

PORT=1726 # the garden's fixed emulator port
VALENCE=0.75
EXCITEMENT=0.5
ENGAGEMENT=0.9
PX=512
PY=$(g_row_for_ground 50) # the ground at the world origin
# The bars hang from the pointer, 10 px wide, score x 40 px long, alpha 205 over the ground:
# x offset | score | colour.
BARS=("0|$VALENCE|247 63 104" "12|$EXCITEMENT|15 247 25" "26|$ENGAGEMENT|50 129 255")
YELLOW="255 255 2"
SPHERE_POINTS=("512 490" "495 500" "530 475") # inside the tree's sphere, above the bars

after_menu() { sed '1,/^ choose : $/d' "$E2E_APP_OUT"; }

e2e_start_xvfb
e2e_start_pulse

# ---- connected: YO, USER ADDED, the bars at the pointer, a yellow tree ----------------------
g_wait_until 30 "port $PORT to be free (is another headset emulator running?)" "g_port_free $PORT"
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --valence "$VALENCE" \
    --excitement "$EXCITEMENT" --engagement "$ENGAGEMENT"
emulator_pid=$E2E_APP_PID
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15

g_start_garden 2 "$GARDEN"
g_wait_lines '^USER ADDED$' 1 15
lines=$(after_menu | tr '\n' '|')
[[ $lines == YO\|USER\ ADDED\|* ]] ||
    e2e_fail "after the menu the garden printed '$lines', expected YO then USER ADDED"

bar_pixel() { # X_OFFSET SCORE: the pixel 3 px above the bar's lower end, 5 px in
    local x y
    x=$((PX + $1 + 5))
    y=$(awk -v s="$2" -v y="$PY" 'BEGIN { printf "%d", y + s * 40 - 3 }')
    echo "$x $y"
}
bars_drawn() {
    local bar x y
    for bar in "${BARS[@]}"; do
        IFS='|' read -r dx score colour <<<"$bar"
        read -r x y <<<"$(bar_pixel "$dx" "$score")"
        g_rgb_near "$G_SHOT" "$x" "$y" "$(g_blend "$colour" 205 "$G_GROUND")" 3 || return 1
    done
}
g_mouse "$PX" "$PY"
g_wait_screen 15 "the score bars at the pointer once the scores arrive" bars_drawn
g_keep bars.png
for bar in "${BARS[@]}"; do
    IFS='|' read -r dx score colour <<<"$bar"
    read -r x y <<<"$(bar_pixel "$dx" "$score")"
    want=$(g_blend "$colour" 205 "$G_GROUND")
    e2e_log "bar of $score at x+$dx: ($(g_rgb "$G_SHOT" "$x" "$y")) near its end, expected ($want)"
    # Its length: near the top and near the end the bar, 6 px past the end the ground.
    g_expect_rgb "$G_SHOT" "$x" $((PY + 8)) "$want" 3 "the top of the bar of $score"
    g_expect_rgb "$G_SHOT" "$x" $((y + 6)) "$G_GROUND" 2 "past the end of the bar of $score"
done

e2e_key space
g_wait_lines '^treewidth inf$' 1 10
yellow_sphere() {
    local p x y
    for p in "${SPHERE_POINTS[@]}"; do
        read -r x y <<<"$p"
        g_rgb_near "$G_SHOT" "$x" "$y" "$(g_blend "$YELLOW" 200 "$G_GROUND")" 3 || return 1
    done
}
not_ground() { ! g_rgb_near "$G_SHOT" 512 490 "$G_GROUND" 20; }
g_wait_screen 10 "the new tree's sphere" not_ground
g_keep tree.png
e2e_log "tree: sphere pixel ($(g_rgb "$G_SHOT" 512 490)), expected ($(g_blend "$YELLOW" 200 \
    "$G_GROUND")): yellow at alpha 200 over the ground"
yellow_sphere || e2e_fail "the tree planted at valence $VALENCE is not yellow:" \
    "($(g_rgb "$G_SHOT" 512 490)) at 512,490"

e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "Escape: the garden exited with status $status"
kill -TERM "$emulator_pid"
e2e_wait_exit "$emulator_pid" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "the emulator exited with status $status on TERM"

# ---- no emulator: nothing after the menu, the garden runs, and finds one started later -----
g_wait_until 10 "port $PORT to be free after the emulator stopped" "g_port_free $PORT"
g_start_garden 2 "$GARDEN" # the connection was tried before this first frame
g_mouse "$PX" "$PY"
g_wait_screen 10 "the ring under the pointer without a headset" g_ring_at "$PX" "$PY"
[ -z "$(after_menu)" ] ||
    e2e_fail "without an emulator the garden printed '$(after_menu | tr '\n' '|')' after the menu"
e2e_wait_for_line "dialling 127\.0\.0\.1:$PORT again in the background" "$E2E_APP_ERR" 10

garden_pid=$E2E_APP_PID
garden_out=$E2E_APP_OUT
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --valence "$VALENCE" \
    --excitement "$EXCITEMENT" --engagement "$ENGAGEMENT"
emulator_pid=$E2E_APP_PID
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15
E2E_APP_PID=$garden_pid
E2E_APP_OUT=$garden_out
g_wait_lines '^USER ADDED$' 1 15
g_wait_screen 15 "the score bars once the emulator started later sends its scores" bars_drawn
g_keep late_bars.png

e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "Escape after a late emulator: the garden exited with status $status"
lines=$(after_menu | tr '\n' '|')
[ "$lines" = "YO|USER ADDED|" ] ||
    e2e_fail "with the emulator started after it the garden printed '$lines' after the menu," \
        "expected YO then USER ADDED"
kill -TERM "$emulator_pid"
e2e_wait_exit "$emulator_pid" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "the late emulator exited with status $status on TERM"

e2e_pass
