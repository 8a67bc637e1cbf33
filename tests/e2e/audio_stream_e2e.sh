#!/usr/bin/env bash
# The kit's output stream end to end: tone_probe plays a 440 Hz sine at 0.25 into a private
# PulseAudio null sink whose monitor is recorded and measured with sox; a stalled audio thread
# must show as an xrun (through ALSA; an underflow count on PulseAudio) and a dropout; with no
# audio server the probe must carry on silently.
# Usage: audio_stream_e2e.sh PATH/TO/tone_probe
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

PROBE=${1:-}
e2e_init
[ -x "$PROBE" ] || e2e_fail "usage: $0 PATH/TO/tone_probe (got '$PROBE')"
e2e_need sox soxi awk

# The numbers of a 0.25 sine: RMS 0.1768, -15.05 dB in every 10 ms window.
PLAY_S=3
TONE_RMS_MIN=0.16
TONE_RMS_MAX=0.19
# Half a window of silence already brings a window to -18 dB.
DROPOUT_DB=-18

field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p" "$2" | head -n 1; }

e2e_start_pulse

# ---- 1. The tone through PulseAudio: right level, right pitch, no gap ---------------------
e2e_start_recording tone.wav
e2e_start_app "" "$PROBE" "$PLAY_S"
e2e_wait_exit "$E2E_APP_PID" $((PLAY_S + 20))
status=$?
e2e_stop_recording
[ "$status" -eq 0 ] || e2e_fail "tone_probe exited with status $status"
grep -q '^opened=1 api=pulse ' "$E2E_APP_OUT" ||
    e2e_fail "the stream did not open on PulseAudio: $(head -n 1 "$E2E_APP_OUT")"
device=$(sed -n 's/.* device="\([^"]*\)".*/\1/p' "$E2E_APP_OUT")
case $device in
    *Monitor*) e2e_fail "opened the monitor source '$device' instead of the default output" ;;
esac
e2e_expect "granted $(field frames "$E2E_APP_OUT") frames x $(field buffers "$E2E_APP_OUT") \
buffers at $(field rate "$E2E_APP_OUT") Hz, asked 256 x 4 at 44100" \
    "$(field frames "$E2E_APP_OUT") == 256 && $(field buffers "$E2E_APP_OUT") == 4 \
     && $(field rate "$E2E_APP_OUT") == 44100"
grep -q '^after_close_quiet=1' "$E2E_APP_OUT" || e2e_fail "audioOut was called after close"
delivered=$(field delivered "$E2E_APP_OUT")
xruns=$(field xruns "$E2E_APP_OUT")
e2e_expect "only $delivered buffers reached audioOut in $PLAY_S s" \
    "$delivered >= 0.9 * $PLAY_S * 44100 / 256"

e2e_trim_silence tone.wav tone_played.wav
played=$(e2e_duration tone_played.wav)
e2e_expect "the recording holds ${played} s of sound, the probe played ${PLAY_S} s" \
    "$played >= $PLAY_S - 0.3 && $played <= $PLAY_S + 0.5"
# Measured away from the edges, where the stream starts and stops.
end=$(awk -v d="$played" 'BEGIN { print d - 0.25 }')
rms=$(e2e_rms tone_played.wav 0.25 "$end") || e2e_fail "could not measure the RMS"
band=$(e2e_band_rms tone_played.wav 400 480 0.25 "$end") || e2e_fail "could not band-pass"
trough=$(e2e_dropouts tone_played.wav 0.25 "$end") || e2e_fail "could not measure dropouts"
e2e_log "tone: ${played} s, RMS $rms, 400-480 Hz RMS $band, quietest 10 ms $trough dB," \
    "$delivered buffers, $xruns xruns"
e2e_expect "RMS $rms, a 0.25 sine has 0.177" "$rms >= $TONE_RMS_MIN && $rms <= $TONE_RMS_MAX"
e2e_expect "only $band of RMS $rms lies in 400-480 Hz: not the 440 Hz tone" "$band >= 0.95 * $rms"
e2e_expect "a dropout: a 10 ms window fell to $trough dB (tone -15 dB)" "$trough >= $DROPOUT_DB"
if [ "$xruns" -gt 0 ]; then
    grep -q 'ofRtAudioSoundStream: stream over/underflow detected' "$E2E_APP_ERR" ||
        e2e_fail "$xruns xruns counted but none logged"
fi

# ---- 2. A stalled audio thread: the audio layer flags the xrun, the kit logs it off the
# audio thread, and the recording shows the gap. RtAudio's PulseAudio backend never flags
# xruns, so this run goes through its ALSA backend into the same server (ALSA's pulse plugin).
mkdir -p "$E2E_W/alsa-route/alsa"
cat >"$E2E_W/alsa-route/alsa/asoundrc" <<EOF
pcm.!default { type pulse server "unix:$E2E_W/pulse.sock" }
ctl.!default { type pulse server "unix:$E2E_W/pulse.sock" }
EOF
e2e_start_recording stall.wav
e2e_start_app "" env PULSE_SERVER="unix:$E2E_W/no-server.sock" \
    XDG_CONFIG_HOME="$E2E_W/alsa-route" "$PROBE" 2 --stall-at 1 --stall-ms 100
e2e_wait_exit "$E2E_APP_PID" 25
status=$?
e2e_stop_recording
[ "$status" -eq 0 ] || e2e_fail "tone_probe (stalling) exited with status $status"
grep -q '^opened=1 api=alsa ' "$E2E_APP_OUT" ||
    e2e_fail "the stream did not open through ALSA: $(head -n 1 "$E2E_APP_OUT")"
stall_xruns=$(field xruns "$E2E_APP_OUT")
e2e_expect "a 100 ms stall was not counted as an xrun" "$stall_xruns >= 1"
grep -q '^\[warning\] ofRtAudioSoundStream: stream over/underflow detected$' "$E2E_APP_ERR" ||
    e2e_fail "the xrun was counted but not logged"
e2e_trim_silence stall.wav stall_played.wav
stall_end=$(awk -v d="$(e2e_duration stall_played.wav)" 'BEGIN { print d - 0.25 }')
stall_trough=$(e2e_dropouts stall_played.wav 0.25 "$stall_end") ||
    e2e_fail "could not measure the stalled recording"
e2e_log "stall: $stall_xruns xruns, quietest 10 ms $stall_trough dB"
e2e_expect "the dropout check missed a 100 ms gap (quietest window $stall_trough dB)" \
    "$stall_trough < -30"

# ---- 2b. The same stall through our PulseAudio stream: the server's underflow notice is
# counted. Recorded, as above, so the sink is already running when the probe starts.
e2e_start_recording pulse_stall.wav
e2e_start_app "" "$PROBE" 2 --stall-at 1 --stall-ms 100
e2e_wait_exit "$E2E_APP_PID" 25
status=$?
e2e_stop_recording
[ "$status" -eq 0 ] || e2e_fail "tone_probe (stalling on PulseAudio) exited with status $status"
grep -q '^opened=1 api=pulse ' "$E2E_APP_OUT" ||
    e2e_fail "the stream did not open on PulseAudio: $(head -n 1 "$E2E_APP_OUT")"
pulse_underflows=$(field underflows "$E2E_APP_OUT")
e2e_log "stall on PulseAudio: $pulse_underflows underflows"
e2e_expect "a 100 ms stall was not counted as an underflow" "$pulse_underflows >= 1"

# ---- 3. No audio server at all: the error is logged and the program runs on silently ------
# Without a sound card the machine's own ALSA setup is what such a user has; with one, an
# empty ALSA configuration hides it.
no_alsa=()
if grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
    : >"$E2E_W/no-cards.conf"
    no_alsa=(ALSA_CONFIG_PATH="$E2E_W/no-cards.conf")
fi
e2e_start_app "" env PULSE_SERVER="unix:$E2E_W/no-server.sock" "${no_alsa[@]}" "$PROBE" 1
e2e_wait_exit "$E2E_APP_PID" 20
status=$?
[ "$status" -eq 0 ] || e2e_fail "without an audio server tone_probe exited with status $status"
grep -q '^opened=0 ' "$E2E_APP_OUT" || e2e_fail "a stream opened without an audio server"
grep -q '^\[error\] ofRtAudioSoundStream: .' "$E2E_APP_ERR" ||
    e2e_fail "no error from ofRtAudioSoundStream without an audio server"
grep -q '^delivered=0 xruns=0' "$E2E_APP_OUT" || e2e_fail "buffers delivered without a device"
grep -q '^after_close_quiet=1' "$E2E_APP_OUT" || e2e_fail "closing the unopened stream misbehaved"
e2e_log "no server: $(grep '^\[error\] ofRtAudioSoundStream' "$E2E_APP_ERR")"

e2e_pass
