#!/usr/bin/env bash
# The garden on the headset service's band-power input (menu choice 1, the local-engine port): a
# sender replays band powers over OSC, the garden sees the user and plants a yellow tree while
# valence is high; the sender falls silent and the scores hold; the service is killed and
# started again, and the garden follows its new scores without a restart.
# Usage: osc_bandpower_e2e.sh PATH/TO/garden PATH/TO/headset-emulator
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
SERVICE=${2:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$SERVICE" ] ||
    e2e_fail "usage: $0 PATH/TO/garden PATH/TO/headset-emulator (got '$GARDEN' '$SERVICE')"
e2e_need import convert oscsend awk

PX=512
PY=$(g_row_for_ground 50) # the ground at the world origin
VALENCE_BAR="247 63 104"
YELLOW="255 255 2"
SPHERE_POINTS=("512 490" "495 500" "530 475")
# Alpha at AF7 and AF8 in Bels: more on the right reads as a good mood (valence about 0.94),
# more on the left as a bad one (about 0.06). The other bands stay put.
HAPPY="0.7 1.0"
SAD="1.0 0.7"
PHASE=$E2E_W/phase
echo "$HAPPY" >"$PHASE"

# Sends one set of band powers every 100 ms, reading the alpha pair from the phase file; the
# addresses come with and without the leading slash, as senders differ.
cat >"$E2E_W/sender.sh" <<'SENDER'
port=$1 phase=$2
while :; do
    read -r af7 af8 <"$phase"
    if [ "$af7" = pause ]; then sleep 0.1; continue; fi
    oscsend 127.0.0.1 "$port" /muse/elements/theta_absolute ffff 0.9 0.9 0.9 0.9
    oscsend 127.0.0.1 "$port" muse/elements/alpha_absolute ffff 0.8 "$af7" "$af8" 0.8
    oscsend 127.0.0.1 "$port" /muse/elements/beta_absolute ffff 0.6 0.6 0.6 0.6
    oscsend 127.0.0.1 "$port" /muse/elements/horseshoe ffff 1 1 2 1
    oscsend 127.0.0.1 "$port" /muse/elements/touching_forehead i 1
    sleep 0.1
done
SENDER

e2e_start_xvfb
e2e_start_pulse

# ---- the service on free ports, then the sender, then the garden on the engine port -------
start_service() { # ENGINE_PORT OSC_PORT
    e2e_start_app "" "$SERVICE" --headless --port 0 --engine-port "$1" --osc-preset bandpower \
        --osc-port "$2" --osc-smoothing 0.3
    SERVICE_PID=$E2E_APP_PID
    SERVICE_OUT=$E2E_APP_OUT
    SERVICE_ERR=$E2E_APP_ERR
    e2e_wait_for_line "listening on 127\.0\.0\.1:" "$SERVICE_OUT" 15
}
start_service 0 0
ENGINE_PORT=$(sed -n 's/.*local engine listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$SERVICE_OUT")
OSC_PORT=$(sed -n 's/.*OSC (bandpower) on udp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$SERVICE_OUT")
[ -n "$ENGINE_PORT" ] && [ -n "$OSC_PORT" ] ||
    e2e_fail "the service did not name its ports: $(tr '\n' '|' <"$SERVICE_OUT")"
e2e_log "engine port $ENGINE_PORT, OSC port $OSC_PORT"

e2e_start_app "" bash "$E2E_W/sender.sh" "$OSC_PORT" "$PHASE"
e2e_wait_for_line "osc: receiving$" "$SERVICE_ERR" 15

g_start_garden 1 env EDK_ENGINE_PORT="$ENGINE_PORT" "$GARDEN"
GARDEN_PID=$E2E_APP_PID
GARDEN_OUT=$E2E_APP_OUT
g_wait_lines '^USER ADDED$' 1 15
lines=$(sed '1,/^ choose : $/d' "$GARDEN_OUT" | tr '\n' '|')
[[ $lines == USER\ ADDED\|* ]] || e2e_fail "after the menu the garden printed '$lines'"

# The valence bar hangs from the pointer, score x 40 px long: 25 px down it shows a high score.
valence_high() {
    g_rgb_near "$G_SHOT" $((PX + 5)) $((PY + 25)) "$(g_blend "$VALENCE_BAR" 205 "$G_GROUND")" 3
}
valence_low() { g_rgb_near "$G_SHOT" $((PX + 5)) $((PY + 25)) "$G_GROUND" 3; }
g_mouse "$PX" "$PY"
g_wait_screen 15 "a long valence bar from the band powers" valence_high
g_keep happy_bars.png

e2e_key space
g_wait_lines '^treewidth inf$' 1 10
yellow_sphere() {
    local p x y
    for p in "${SPHERE_POINTS[@]}"; do
        read -r x y <<<"$p"
        g_rgb_near "$G_SHOT" "$x" "$y" "$(g_blend "$YELLOW" 200 "$G_GROUND")" 3 || return 1
    done
}
g_wait_screen 10 "a yellow tree planted while valence is high" yellow_sphere
g_keep tree.png

# ---- the sender falls silent: the service says why, the garden runs on, scores held --------
echo "pause pause" >"$PHASE"
e2e_wait_for_line "osc: no data" "$SERVICE_ERR" 10
g_mouse $((PX + 1)) "$PY"
g_mouse "$PX" "$PY"
g_wait_screen 10 "the valence bar held while no data arrives" valence_high
e2e__alive "$GARDEN_PID" || e2e_fail "the garden stopped when the sender fell silent"
e2e_log "sender silent: the service reports no data, the garden holds the scores"

# ---- the service goes away and comes back on the same ports with other scores -------------
kill -TERM "$SERVICE_PID"
e2e_wait_exit "$SERVICE_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "the service exited with status $status on TERM"
echo "$SAD" >"$PHASE"
sleep 1 # the garden runs on without a service meanwhile
e2e__alive "$GARDEN_PID" || e2e_fail "the garden stopped when the service went away"
start_service "$ENGINE_PORT" "$OSC_PORT"
E2E_APP_PID=$GARDEN_PID
E2E_APP_OUT=$GARDEN_OUT

g_wait_lines '^USER ADDED$' 2 15
g_mouse $((PX + 1)) "$PY"
g_mouse "$PX" "$PY"
g_wait_screen 15 "a short valence bar once the restarted service serves low valence" valence_low
g_keep sad_bars.png
e2e_log "the garden follows the restarted service: valence bar short at ($PX, $((PY + 25)))"

e2e_key Escape
e2e_wait_exit "$GARDEN_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "Escape: the garden exited with status $status"
e2e_pass
