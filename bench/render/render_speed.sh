#!/usr/bin/env bash
# Render speed of a replay: a session of SECONDS recorded on the headset emulator under Xvfb
# (trees planted and grown all through it), then rendered ROUNDS times each way, the ways
# taking turns: --render-frames alone and --render-video. Prints each run's frames a second
# and the medians. Other garden binaries to compare: more --render-video runs, one per binary.
# Usage: render_speed.sh GARDEN HEADSET_EMULATOR [SECONDS [ROUNDS [OTHER_GARDEN...]]]
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
EMULATOR=${2:-}
SECONDS_LONG=${3:-60}
ROUNDS=${4:-3}
OTHERS=("${@:5}")
e2e_init
[ -x "$GARDEN" ] && [ -x "$EMULATOR" ] || e2e_fail "usage: $0 GARDEN HEADSET_EMULATOR [SECONDS [ROUNDS]]"
PORT=1726
SESSION=$E2E_W/run.session

e2e_start_xvfb
e2e_start_pulse
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --valence 0.4 --excitement 0.6 \
    --engagement 0.95
emulator_pid=$E2E_APP_PID
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15
g_start_garden 2 "$GARDEN" --record "$SESSION" --seed 7 --no-save
recorded_pid=$E2E_APP_PID
start_us=$(e2e__now_us)
column=0
while (($(e2e__now_us) - start_us < SECONDS_LONG * 1000000)); do
    # A tree every few seconds across the view, grown by the presses after it.
    g_mouse $((200 + (column * 150) % 650)) "$(g_row_for_ground $((25 + column % 4 * 15)))"
    e2e_key space space space space
    e2e_keydown Left
    sleep 0.3
    e2e_keyup Left
    sleep 1.5
    column=$((column + 1))
done
e2e_key Escape
e2e_wait_exit "$recorded_pid" 30 || e2e_fail "the recorded run did not end"
e2e__stop_pid "$emulator_pid" emulator
frames=$(grep -c '^frame ' "$SESSION")
e2e_log "recorded $frames frames in $(sed -n 's/^end [0-9]* \([0-9]*\)$/\1/p' "$SESSION") us"

rate() { # WHAT ARGS...: one rendering, its frames a second
    local what=$1 start elapsed
    shift
    start=$(e2e__now_us)
    "$@" >/dev/null 2>"$E2E_W/render.err" || e2e_fail "$what failed: $(tail -2 "$E2E_W/render.err")"
    elapsed=$(($(e2e__now_us) - start))
    awk -v f="$frames" -v us="$elapsed" 'BEGIN { printf "%.1f", f / (us / 1e6) }'
}
declare -A runs
for ((round = 1; round <= ROUNDS; round++)); do
    rm -rf "$E2E_W/frames"
    runs[frames]+="$(rate frames "$GARDEN" --replay "$SESSION" --no-save --render-frames "$E2E_W/frames") "
    runs[video]+="$(rate video "$GARDEN" --replay "$SESSION" --no-save --render-video "$E2E_W/v.mp4") "
    for i in "${!OTHERS[@]}"; do
        runs[other$i]+="$(rate "other $i" "${OTHERS[$i]}" --replay "$SESSION" --no-save \
            --render-video "$E2E_W/o.mp4") "
    done
    e2e_log "round $round: frames ${runs[frames]}| video ${runs[video]}"
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for key in "${!runs[@]}"; do
    echo "$key: ${runs[$key]}(frames a second), median $(median "${runs[$key]}")"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
e2e_pass
