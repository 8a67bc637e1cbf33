#!/usr/bin/env bash
# A session recorded on the headset emulator with real keys and pointer (plant, grow, move the
# pointer, turn, remove), then replayed with no emulator: as fast as frames come, and in real
# time while the window gets keys of its own, and rendered to files twice (the same WAV file
# each time, a PNG per frame). Each replay prints the recorded run's standard output byte for
# byte, saves the same garden file (each run saves into a directory of its own) and ends by
# itself. Bad session files get one line and status 1.
# Usage: session_e2e.sh PATH/TO/garden PATH/TO/headset-emulator
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
EMULATOR=${2:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$EMULATOR" ] ||
    e2e_fail "usage: $0 PATH/TO/garden PATH/TO/headset-emulator (got '$GARDEN' '$EMULATOR')"
e2e_need import convert identify od awk cmp sox soxi

PORT=1726 # the garden's fixed emulator port
SESSION=$E2E_W/run.session
PX=512
PY=$(g_row_for_ground 30) # ground 30 units ahead
FAR_Y=$(g_row_for_ground 90)

branch_lines() { grep -c '^treewidth ' "$E2E_APP_OUT"; }

e2e_start_xvfb
e2e_start_pulse

# ---- the recorded run ------------------------------------------------------------------------
g_wait_until 30 "port $PORT to be free (is another headset emulator running?)" "g_port_free $PORT"
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --valence 0.4 --excitement 0.6 \
    --engagement 0.95
emulator_pid=$E2E_APP_PID
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15

mkdir -p "$E2E_W/recorded"
g_start_garden 2 "$GARDEN" --record "$SESSION" --seed 20261217 \
    --save-to "$E2E_W/recorded/garden.agf"
recorded_pid=$E2E_APP_PID
recorded_out=$E2E_APP_OUT
g_wait_lines '^USER ADDED$' 1 15

g_mouse "$PX" "$PY"
g_wait_screen 10 "the ring under the pointer" g_ring_at "$PX" "$PY"
e2e_key space # plant
g_wait_lines '^treewidth ' 1 10
for _ in 1 2 3 4 5 6; do # grow: most presses add branches at this engagement
    e2e_key space
    sleep 0.15
done
e2e_keydown Left # turn, with the key's own auto-repeat
sleep 0.4
e2e_keyup Left
g_mouse "$PX" "$FAR_Y"
sleep 0.2
before=$(branch_lines)
e2e_key space # a second tree, far from the first
g_wait_lines '^treewidth ' $((before + 1)) 10
e2e_key a
g_wait_lines '^a$' 1 10
g_mouse "$((PX - 30))" "$PY"
sleep 0.2
e2e_key r # the first tree goes
sleep 0.2
e2e_key space
sleep 0.2
e2e_key Escape
status=0
e2e_wait_exit "$recorded_pid" 20 || status=$?
[ "$status" -eq 0 ] || e2e_fail "the recorded run exited with status $status"
e2e__stop_pid "$emulator_pid" emulator

[ -s "$SESSION" ] || e2e_fail "no session file was written"
for record in "^menu 2 1$" "^headset 16 " "^headset 64 " "^key-down 32$" "^key-up 114$" \
    "^key-down 356$" "^key-down 97$" "^moved " "^key-down 27$" "^end "; do
    grep -Eq -- "$record" "$SESSION" || e2e_fail "the session file has no line like '$record'"
done
grep -q '^seed 20261217$' "$SESSION" || e2e_fail "the session file does not hold the seed"
[ "$(grep -c '^treewidth ' "$recorded_out")" -ge 8 ] ||
    e2e_fail "the recorded run grew too little to compare: $(grep -c '^treewidth ' "$recorded_out") lines"
frames=$(grep -c '^frame ' "$SESSION")
duration_us=$(sed -n 's/^end [0-9]* \([0-9]*\)$/\1/p' "$SESSION")
e2e_log "recorded $frames frames, $duration_us us, $(wc -l <"$recorded_out") lines"

# ---- replayed as fast as frames come, no headset ---------------------------------------------
[ -s "$E2E_W/recorded/garden.agf" ] || e2e_fail "the recorded run saved no garden file"
replays=0
replay_args() { # NAME: where this replay saves its garden, in a directory of its own
    mkdir -p "$E2E_W/$1"
    echo "--save-to $E2E_W/$1/garden.agf"
}
replay_ok() { # OUT NAME: the replay printed what the recorded run printed and saved its garden
    cmp -s "$recorded_out" "$1" ||
        e2e_fail "the $2 replay printed other lines: $(diff "$recorded_out" "$1" | head -5 | tr '\n' '|')"
    cmp -s "$E2E_W/recorded/garden.agf" "$E2E_W/$2/garden.agf" ||
        e2e_fail "the $2 replay saved another garden file than the recorded run"
    replays=$((replays + 1))
}
start_us=$(e2e__now_us)
# shellcheck disable=SC2046 # the options split into words on purpose
e2e_start_app "" "$GARDEN" --replay "$SESSION" --replay-speed 0 $(replay_args fast)
status=0
e2e_wait_exit "$E2E_APP_PID" 60 || status=$?
[ "$status" -eq 0 ] || e2e_fail "the fast replay exited with status $status"
replay_ok "$E2E_APP_OUT" fast
e2e_log "fast replay took $((($(e2e__now_us) - start_us) / 1000)) ms"

# ---- rendered to files, twice: the same sound, sample for sample; a PNG per frame -------------
render() { # WAV [more options]: a rendering replay, checked for its output and status
    local wav=$1
    shift
    # shellcheck disable=SC2046
    e2e_start_app "" "$GARDEN" --replay "$SESSION" --render-wav "$E2E_W/$wav" \
        $(replay_args "${wav%.wav}") "$@"
    status=0
    e2e_wait_exit "$E2E_APP_PID" 120 || status=$?
    [ "$status" -eq 0 ] || e2e_fail "the rendering replay exited with status $status"
    replay_ok "$E2E_APP_OUT" "${wav%.wav}"
}
start_us=$(e2e__now_us)
render first.wav --render-frames "$E2E_W/frames"
e2e_log "rendering with frames took $((($(e2e__now_us) - start_us) / 1000)) ms"
render second.wav
cmp -s "$E2E_W/first.wav" "$E2E_W/second.wav" || e2e_fail "two renderings of the session sound different"
samples=$(soxi -s "$E2E_W/first.wav")
# Whole 256-frame buffers covering the session.
want=$(((duration_us * 44100 / 1000000 + 255) / 256 * 256))
[ "$samples" -eq "$want" ] || e2e_fail "the rendered sound has $samples samples, the session calls for $want"
rms=$(sox "$E2E_W/first.wav" -n remix 1 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
e2e_expect "the rendered sound is silent (RMS $rms)" "$rms > 0.001"
pngs=$(find "$E2E_W/frames" -name 'frame-*.png' | wc -l)
[ "$pngs" -eq "$frames" ] || e2e_fail "$pngs frame pictures for $frames frames"
[ -s "$E2E_W/frames/frame-000001.png" ] && [ -s "$E2E_W/frames/$(printf 'frame-%06d.png' "$frames")" ] ||
    e2e_fail "the frame pictures are not numbered from frame-000001.png"
size=$(identify -format '%wx%h' "$E2E_W/frames/frame-000001.png" 2>/dev/null)
[ "$size" = 1024x768 ] || e2e_fail "frame-000001.png is '$size', expected 1024x768"
g_expect_rgb "$E2E_W/frames/frame-000001.png" 512 150 "$G_SKY" 2 "the first rendered frame's sky"

# ---- replayed in real time; the window's own keys and pointer are ignored --------------------
start_us=$(e2e__now_us)
# shellcheck disable=SC2046
e2e_start_app "" "$GARDEN" --replay "$SESSION" $(replay_args real-time)
e2e_wait_window 30
g_mouse 100 "$FAR_Y"
e2e_key space space a r Escape Right
status=0
e2e_wait_exit "$E2E_APP_PID" 60 || status=$?
elapsed_us=$(($(e2e__now_us) - start_us))
[ "$status" -eq 0 ] || e2e_fail "the real-time replay exited with status $status"
replay_ok "$E2E_APP_OUT" real-time
# Start-up comes on top of the recorded time; the replay never runs ahead of it.
((elapsed_us >= duration_us)) ||
    e2e_fail "the real-time replay took $elapsed_us us, the session lasted $duration_us us"
e2e_log "real-time replay took $((elapsed_us / 1000)) ms for a session of $((duration_us / 1000)) ms"

# ---- bad session files: one line on standard error, status 1, no window ----------------------
head -n "$(($(wc -l <"$SESSION") / 2))" "$SESSION" >"$E2E_W/cut.session"
printf 'affect-garden-session 9\n' >"$E2E_W/future.session"
for bad in "cut.session|truncated: the file ends before its end line" \
    "future.session|line 1: session version 9 is not supported" \
    "missing.session|No such file or directory"; do
    file=$E2E_W/${bad%%|*}
    e2e_start_app "" "$GARDEN" --replay "$file"
    status=0
    e2e_wait_exit "$E2E_APP_PID" 20 || status=$?
    [ "$status" -eq 1 ] || e2e_fail "--replay ${bad%%|*} ended with status $status, expected 1"
    [ "$(wc -l <"$E2E_APP_ERR")" -eq 1 ] && grep -Eq "^garden: --replay $file: ${bad#*|}" "$E2E_APP_ERR" ||
        e2e_fail "--replay ${bad%%|*} said: $(head -3 "$E2E_APP_ERR" | tr '\n' '|')"
    [ -s "$E2E_APP_OUT" ] && e2e_fail "--replay ${bad%%|*} printed on standard output"
done

# A replay without --save-to leaves the data directory's garden alone.
export XDG_DATA_HOME=$E2E_W/data
e2e_start_app "" "$GARDEN" --replay "$SESSION" --replay-speed 0
status=0
e2e_wait_exit "$E2E_APP_PID" 60 || status=$?
[ "$status" -eq 0 ] || e2e_fail "the replay without --save-to exited with status $status"
[ -e "$XDG_DATA_HOME/affect-garden/garden.agf" ] &&
    e2e_fail "a replay without --save-to saved over the data directory's garden"
[ "$replays" -eq 4 ] || e2e_fail "$replays replays compared, expected 4"

e2e_pass
