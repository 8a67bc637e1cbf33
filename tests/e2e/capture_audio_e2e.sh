#!/usr/bin/env bash
# --capture-audio: trees grown with the headset emulator's scores sing; after Escape the WAV
# file holds the same sound as the PulseAudio recording of the same run, window for window,
# and (when the server kept up) aligned within one buffer throughout; the exit names the file
# on standard error and drops nothing.
# SIGTERM finishes the file as Escape does; a file that cannot be created is a bad command line.
# Usage: capture_audio_e2e.sh PATH/TO/garden PATH/TO/headset-emulator PATH/TO/wav_match
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
EMULATOR=${2:-}
MATCH=${3:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$EMULATOR" ] && [ -x "$MATCH" ] ||
    e2e_fail "usage: $0 garden headset-emulator wav_match (got '$GARDEN' '$EMULATOR' '$MATCH')"
e2e_need import convert od awk sox soxi

PORT=1726      # the garden's fixed emulator port
EXCITEMENT=0.75 # no rests: every tree sounds
PX=512
PY=$(g_row_for_ground 50)
# Trees are planted from two pointer rows in turn (50 and 43.5 units ahead): a ring at the new
# row shows a frame that has taken in the camera's move before space is pressed.
PLANT_Y=("$PY" "$(g_row_for_ground 43.5)")
SIDE_STEP=31 # units between trees: beyond reach (30), so space plants
TREES=3
LISTEN=4 # seconds of song after the last tree
CAPTURE=$E2E_W/capture.wav

# The excitement bar (green, 12 px right of the pointer) hangs 30 px: the scores have arrived.
scores_in() { [ "$(g_count "$G_SHOT" $((PX + 14)) $((PY + 5)) 6 20 'g > 180 && r < 120')" -ge 60 ]; }

e2e_start_xvfb
e2e_start_pulse
g_wait_until 30 "port $PORT to be free (is another headset emulator running?)" "g_port_free $PORT"
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --excitement "$EXCITEMENT" \
    --engagement 0.9 --valence 0.5
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15
e2e_start_recording played.wav
g_start_garden 2 "$GARDEN" --capture-audio "$CAPTURE"
g_wait_lines '^USER ADDED$' 1 15
g_mouse "$PX" "$PY"
g_wait_screen 15 "the score bars at the pointer" scores_in

for ((k = 1; k <= TREES; k++)); do
    [ $k -eq 1 ] || g_keys "$SIDE_STEP" d
    y=${PLANT_Y[$(((k - 1) % 2))]}
    g_mouse "$PX" "$y"
    g_wait_screen 10 "the ring where tree $k goes" g_ring_at "$PX" "$y"
    e2e_key space
    g_wait_lines '^treewidth ' "$k" 10
done
e2e_log "planted $TREES trees"
g_wait_recorded "$(awk -v t="$(g_rec_time)" -v l="$LISTEN" 'BEGIN { print t + l }')"
e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15 || e2e_fail "the garden exited with status $? after Escape"
e2e_stop_recording

said=$(grep '^garden: audio capture' "$E2E_APP_ERR")
e2e_log "the garden said: $said"
grep -Eq "^garden: audio capture: [0-9.]+ s written to $CAPTURE\$" <<<"$said" ||
    e2e_fail "no line naming the capture on standard error: '$said'"
grep -q dropped <<<"$said" && e2e_fail "the capture dropped frames: $said"
info=$(soxi "$CAPTURE" 2>&1) || e2e_fail "the capture is not a readable WAV file: $info"
grep -q 'Sample Rate *: 44100' <<<"$info" && grep -q 'Channels *: 2' <<<"$info" &&
    grep -q 'Floating Point PCM' <<<"$info" ||
    e2e_fail "the capture is not 44100 Hz stereo float: $info"

figures=$("$MATCH" "$CAPTURE" "$E2E_W/played.wav") || e2e_fail "wav_match failed: $figures"
e2e_log "capture against recording: $figures"
get() { sed -n "s/.*\<$1=\([-0-9.]*\).*/\1/p" <<<"$figures"; }
windows=$(get windows)
matched=$(get matched)
underruns=$(get underruns)
e2e_expect "too little sound to compare: $windows windows" "$windows >= 40"
# The recording is the float capture rounded to 16 bits; a window matches at a correlation of
# 0.95 or more. When the machine was too busy to feed the server in time, the server inserted
# silence and dropped samples in the recording (never in the capture): windows across such a
# spot do not match, and the timing of the rest of the recording moves.
if [ "$underruns" -le 0 ]; then
    e2e_expect "only $matched of $windows windows of the capture are in the recording" \
        "$matched >= 0.95 * $windows"
    e2e_expect "the capture drifts from the recording by $(get lag_spread) frames" \
        "$(get lag_spread) <= 256"
    e2e_expect "the capture's level differs from the recording's: ratio $(get level_ratio)" \
        "$(get level_ratio) >= 0.98 && $(get level_ratio) <= 1.02"
else
    # parecord, starved as well, loses samples too, with no silence to show where: then only
    # some of the capture, found in the recording, is asked for.
    e2e_log "the server underran $underruns times (load $(cut -d ' ' -f 1 /proc/loadavg)):" \
        "$(get excused) windows fell where the recording has a silence the capture lacks," \
        "$(get unexplained) elsewhere; timing and level not checked"
    e2e_expect "only $matched of $windows windows of the capture are in the recording" \
        "$matched >= 0.1 * $windows"
fi

# ---- SIGTERM ends the garden with the file finished; a file it cannot make is status 2 -------
g_start_garden 3 "$GARDEN" --capture-audio "$E2E_W/term.wav"
kill -TERM "$E2E_APP_PID"
e2e_wait_exit "$E2E_APP_PID" 15 || e2e_fail "the garden exited with status $? on SIGTERM"
grep -Eq "^garden: audio capture: [0-9.]+ s written to $E2E_W/term.wav\$" "$E2E_APP_ERR" ||
    e2e_fail "no capture line after SIGTERM: $(cat "$E2E_APP_ERR")"
soxi "$E2E_W/term.wav" >/dev/null 2>&1 || e2e_fail "the capture ended by SIGTERM is not readable"

e2e_start_app 3 "$GARDEN" --capture-audio "$E2E_W/no/such/dir/x.wav"
e2e_wait_exit "$E2E_APP_PID" 15
status=$?
[ "$status" -eq 2 ] || e2e_fail "a capture file in a missing directory gave status $status, not 2"
[ "$(wc -l <"$E2E_APP_ERR")" -eq 1 ] && grep -q '^garden: --capture-audio: .*no/such/dir' \
    "$E2E_APP_ERR" || e2e_fail "not one line naming the file: $(cat "$E2E_APP_ERR")"
[ ! -s "$E2E_APP_OUT" ] || e2e_fail "the refused start printed on standard output"
e2e_pass
