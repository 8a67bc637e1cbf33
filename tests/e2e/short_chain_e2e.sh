#!/usr/bin/env bash
# The short feedback chain: the headset service sends each change as it comes (OSC scores, no
# smoothing), the garden takes the newest state each frame (--newest-headset-state) and queues
# its sound as shallow as the machine keeps up with (--audio-queue adaptive). A burst of OSC
# messages ends as bars of its last values; the standard output after the menu is the same as
# without the options; a planted tree is heard; the garden exits cleanly.
# Usage: short_chain_e2e.sh PATH/TO/garden PATH/TO/headset-emulator
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
SERVICE=${2:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$SERVICE" ] ||
    e2e_fail "usage: $0 PATH/TO/garden PATH/TO/headset-emulator (got '$GARDEN' '$SERVICE')"
e2e_need import convert oscsend awk sox

PX=512
PY=$(g_row_for_ground 50) # the ground at the world origin
VALENCE_BAR="247 63 104"

e2e_start_xvfb
e2e_start_pulse
e2e_start_recording garden.wav

e2e_start_app "" "$SERVICE" --headless --port 0 --engine-port 0 --osc-port 0 --osc-smoothing 0 \
    --valence 0.5 --excitement 0.5 --engagement 0.9
SERVICE_OUT=$E2E_APP_OUT
e2e_wait_for_line "listening on 127\.0\.0\.1:" "$SERVICE_OUT" 15
ENGINE_PORT=$(sed -n 's/.*local engine listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$SERVICE_OUT")
OSC_PORT=$(sed -n 's/.*OSC (scores) on udp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$SERVICE_OUT")
[ -n "$ENGINE_PORT" ] && [ -n "$OSC_PORT" ] ||
    e2e_fail "the service did not name its ports: $(tr '\n' '|' <"$SERVICE_OUT")"

g_start_garden 1 env EDK_ENGINE_PORT="$ENGINE_PORT" "$GARDEN" --newest-headset-state \
    --audio-queue adaptive --no-save
GARDEN_PID=$E2E_APP_PID
GARDEN_OUT=$E2E_APP_OUT
g_wait_lines '^USER ADDED$' 1 15

# Valence in a burst: 40 messages, the last one 0.05 or 0.95.
burst() {
    local i
    for i in $(seq 1 40); do
        oscsend 127.0.0.1 "$OSC_PORT" /garden/valence f "0.$((i % 9 + 1))"
    done
    oscsend 127.0.0.1 "$OSC_PORT" /garden/valence f "$1"
}
# The valence bar, score x 40 px long: 35 px down it shows only a score near 1.
valence_long() {
    g_rgb_near "$G_SHOT" $((PX + 5)) $((PY + 35)) "$(g_blend "$VALENCE_BAR" 205 "$G_GROUND")" 3
}
valence_short() { g_rgb_near "$G_SHOT" $((PX + 5)) $((PY + 8)) "$G_GROUND" 3; }
g_mouse "$PX" "$PY"
# Excitement 0.9 leaves no rests in a new tree's melody, so it is heard from its first step;
# the bursts below wait for states sent after this one.
oscsend 127.0.0.1 "$OSC_PORT" /garden/excitement f 0.9
burst 0.95
g_wait_screen 10 "the valence bar at the burst's last value, 0.95" valence_long
g_keep burst_high.png
burst 0.05
g_wait_screen 10 "the valence bar at the next burst's last value, 0.05" valence_short
g_keep burst_low.png
e2e_log "each burst of 41 messages ends as a bar of its last value"

e2e_key space
g_wait_lines '^treewidth inf$' 1 10
planted_at=$(g_rec_time)
g_wait_recorded "$(awk -v t="$planted_at" 'BEGIN { print t + 2.5 }')"
e2e_key Escape
e2e_wait_exit "$GARDEN_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "Escape: the garden exited with status $status"
e2e_stop_recording

from=$(awk -v t="$planted_at" 'BEGIN { print t + 0.5 }')
to=$(awk -v t="$planted_at" 'BEGIN { print t + 2.5 }')
rms=$(e2e_rms garden.wav "$from" "$to") || e2e_fail "could not measure the tree's sound"
e2e_log "the planted tree from $from s to $to s: RMS $rms"
awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || e2e_fail "the planted tree is not heard (RMS $rms)"

# The same lines as without the options: USER ADDED once, then the tree's (a held key may
# grow it a step more).
lines=$(sed '1,/^ choose : $/d' "$GARDEN_OUT" | tr '\n' '|')
users=$(grep -c '^USER ADDED$' "$GARDEN_OUT")
[[ $lines == USER\ ADDED\|treewidth\ inf\|* ]] && [ "$users" -eq 1 ] ||
    e2e_fail "after the menu the garden printed '$lines', expected USER ADDED once and then" \
        "the tree's lines, as without the options"
e2e_pass
