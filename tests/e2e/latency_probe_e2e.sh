#!/usr/bin/env bash
# The latency probe in its short mode on the real service and garden, with and without
# real-time priority: every measure gets its trials and figures that are positive and in order
# (median <= p99 <= worst), and the null sink's and the service's own delays are reported. No
# figure is held to a time: that is the benchmark's job.
# Usage: latency_probe_e2e.sh PATH/TO/garden PATH/TO/headset-emulator PATH/TO/latency_probe
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"

GARDEN=${1:-}
SERVICE=${2:-}
PROBE=${3:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$SERVICE" ] && [ -x "$PROBE" ] ||
    e2e_fail "usage: $0 PATH/TO/garden PATH/TO/headset-emulator PATH/TO/latency_probe"
e2e_need Xvfb pulseaudio pactl xdotool setpriv prlimit timeout
BUILD=$(cd "$(dirname "$GARDEN")/.." && pwd)
[ "$BUILD/emulator/headset-emulator" -ef "$SERVICE" ] ||
    e2e_fail "the service $SERVICE is not the garden's build's ($BUILD)"

# The runner starts its own X server, sound server and programs, and stops them itself.
timeout 120 bash "$here/../../bench/latency/run_latency.sh" --short --modes "realtime refused" \
    --probe "$PROBE" "$BUILD" >"$E2E_W/figures.txt" 2>"$E2E_W/runner.err"
status=$?
cat "$E2E_W/figures.txt"
[ "$status" -eq 0 ] || e2e_fail "the runner exited with status $status: $(tail -n 3 "$E2E_W/runner.err" | tr '\n' '|')"

# what | trials asked for in the short mode
MEASURES=("osc_to_frame|20" "key_to_first_note|4" "key_to_mix_change|12" "osc_to_sound_estimate|1")
for mode in realtime refused; do
    for measure in "${MEASURES[@]}"; do
        what=${measure%|*}
        trials=${measure#*|}
        line=$(grep -E "^latency build=[^ ]+ mode=$mode what=$what " "$E2E_W/figures.txt")
        [ -n "$line" ] || e2e_fail "no $what figures in mode $mode"
        read -r n median p99 worst < <(sed -E \
            's/.* n=([0-9]+) .* median_ms=([0-9.]+) p99_ms=([0-9.]+) worst_ms=([0-9.]+)$/\1 \2 \3 \4/' <<<"$line")
        e2e_expect "$mode $what: $n of $trials trials measured (line: $line)" "$n + 0 >= $trials"
        e2e_expect "$mode $what: figures not positive and in order (line: $line)" \
            "$median + 0 > 0 && $median + 0 <= $p99 + 0 && $p99 + 0 <= $worst + 0"
    done
    grep -qE "^latency build=[^ ]+ mode=$mode null sink: " "$E2E_W/figures.txt" ||
        e2e_fail "the null sink's latency is not reported in mode $mode"
    grep -qE "^latency build=[^ ]+ mode=$mode service: to the garden in " "$E2E_W/figures.txt" ||
        e2e_fail "the service's own delay is not reported in mode $mode"
done
e2e_pass
