#!/usr/bin/env bash
# Which output the garden plays on. Three null sinks that share one description ("Null Output"),
# each monitor recorded: with the server's default on the first, then on the second, the sound
# arrives there; --audio-device naming the third puts it there; the other sinks stay silent.
# Without any sound server, standard error holds our one line about it and none of the ALSA
# library's own, and the garden runs on (Escape exits 0).
# Usage: audio_device_e2e.sh PATH/TO/garden
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
e2e_init
[ -x "$GARDEN" ] || e2e_fail "usage: $0 PATH/TO/garden (got '$GARDEN')"
e2e_need import convert od awk sox parec pactl tr

SINKS=(e2e_a e2e_b e2e_c)
BYTES_PER_S=176400 # s16le stereo at 44100 Hz, as parec records
# A tree sings its first step for ever, or is silent when that step is a rest (7 in 10); trees
# are planted until one sings: all of them silent is 1 in 3000.
MAX_TREES=22
SIDE_STEP=31         # units between trees, walked with d: out of each other's reach (30)
AUDIBLE_RMS=0.0001   # the farthest tree sounding alone gives ~0.0005
PX=512
PLANT_Y=("$(g_row_for_ground 50)" "$(g_row_for_ground 43.5)")

# ---- three sinks alike but for their names -----------------------------------------------
e2e_start_xvfb
e2e_start_pulse
null_module=$(pactl list short modules | awk '/module-null-sink/ && /sink_name=e2e_null/ { print $1 }')
[ -n "$null_module" ] && pactl unload-module "$null_module"
for s in "${SINKS[@]}"; do
    pactl load-module module-null-sink "sink_name=$s" rate=44100 channels=2 >/dev/null ||
        e2e_fail "could not load the null sink $s"
done
descriptions=$(pactl list sinks | sed -n 's/^\s*Description: //p' | sort -u)
[ "$descriptions" = "Null Output" ] ||
    e2e_fail "the sinks should share the description 'Null Output', they have: $descriptions"

# rec_start TAG: records every sink's monitor into TAG_SINK.raw (raw s16le, so the files can
# be measured while they grow).
REC_PIDS=()
rec_start() {
    local s pid
    REC_PIDS=()
    for s in "${SINKS[@]}"; do
        parec --device="$s.monitor" --latency-msec=10 --format=s16le --rate=44100 --channels=2 \
            >"$E2E_W/$1_$s.raw" 2>>"$E2E_W/parec.err" &
        pid=$!
        e2e__track "parec $s" "$pid"
        REC_PIDS+=("$pid")
    done
    e2e__wait_until 10 "parec to record the three monitors" \
        "[ \"\$(pactl list short source-outputs 2>/dev/null | wc -l)\" -ge 3 ]"
    # An idle null sink renders ahead and then stalls a low-latency stream; a suspend and
    # resume puts it back on the wall clock.
    for s in "${SINKS[@]}"; do
        pactl suspend-sink "$s" 1 && pactl suspend-sink "$s" 0 || e2e_fail "could not resume $s"
    done
}
rec_stop() {
    local pid
    for pid in "${REC_PIDS[@]}"; do
        kill -INT "$pid" 2>/dev/null
        e2e__wait_until 10 "parec (pid $pid) to stop" "! e2e__alive $pid"
    done
}
rec_bytes() { stat -c %s "$E2E_W/$1" 2>/dev/null || echo 0; }
# rms_tail FILE SECONDS: RMS of channel 1 over the last SECONDS of a raw recording.
rms_tail() {
    local take
    take=$(awk -v t="$2" -v r="$BYTES_PER_S" 'BEGIN { printf "%d", int(t * r / 4) * 4 }')
    tail -c "$take" "$E2E_W/$1" | sox -t raw -r 44100 -e signed-integer -b 16 -c 2 - -n \
        remix 1 stat 2>&1 | awk '/^RMS +amplitude:/ { print $3 }'
}
# nonzero FILE FROM_BYTE: how many bytes after FROM_BYTE are not zero (silence is all zeros).
nonzero() { tail -c "+$(($2 + 1))" "$E2E_W/$1" | tr -d '\000' | wc -c; }

# sink_index NAME: the server's index of a sink.
sink_index() { pactl list short sinks | awk -v n="$1" '$2 == n { print $1 }'; }

# play_case TAG EXPECTED_SINK [GARDEN ARGS...]: starts the garden, checks where its stream is,
# plants trees until one sings on EXPECTED_SINK, then checks the other sinks stayed silent.
play_case() {
    local tag=$1 want=$2 k spot rms=0 s others
    shift 2
    rec_start "$tag"
    g_start_garden 3 "$GARDEN" "$@"
    e2e__wait_until 10 "the garden's stream to reach the server" \
        "pactl list short sink-inputs | grep -q ." "$E2E_APP_PID"
    local on
    on=$(pactl list short sink-inputs | awk '{ print $2 }' | sort -u | tr '\n' ' ')
    [ "$on" = "$(sink_index "$want") " ] ||
        e2e_fail "$tag: the garden's stream is on sink index $on, $want is $(sink_index "$want")"
    for ((k = 0; k < MAX_TREES; k++)); do
        spot=$((k % 2))
        [ $k -gt 0 ] && g_keys $SIDE_STEP d
        g_mouse "$PX" "${PLANT_Y[spot]}"
        g_wait_screen 10 "the ring under the pointer where tree $((k + 1)) goes" \
            g_ring_at "$PX" "${PLANT_Y[spot]}"
        e2e_key space
        g_wait_lines '^treewidth inf$' $((k + 1)) 10
        local at
        at=$(rec_bytes "${tag}_$want.raw")
        e2e__wait_until 10 "half a second more of $want's recording" \
            "[ \$(rec_bytes ${tag}_$want.raw) -ge $((at + BYTES_PER_S / 2)) ]" "$E2E_APP_PID"
        rms=$(rms_tail "${tag}_$want.raw" 0.4)
        awk -v r="$rms" -v a="$AUDIBLE_RMS" 'BEGIN { exit !(r >= a) }' && break
    done
    e2e_log "$tag: $((k + 1)) trees planted, $want's last 0.4 s at RMS $rms"
    e2e_expect "$tag: no sound on $want after $MAX_TREES trees (RMS $rms)" "$rms >= $AUDIBLE_RMS"
    e2e_key Escape
    e2e_wait_exit "$E2E_APP_PID" 15
    local status=$?
    [ "$status" -eq 0 ] || e2e_fail "$tag: Escape: the garden exited with status $status"
    rec_stop
    for s in "${SINKS[@]}"; do
        [ "$s" = "$want" ] && continue
        others=$(nonzero "${tag}_$s.raw" 0)
        [ "$others" -eq 0 ] || e2e_fail "$tag: $others bytes of sound on $s, which should be silent"
    done
    local errs
    errs=$(grep -v -e 'OF app is being terminated!' "${G_FILE_NOTES[@]}" "$E2E_APP_ERR")
    [ -z "$errs" ] || e2e_fail "$tag: the garden wrote on standard error: $errs"
}

# ---- the server's default, first and second; the option naming the third --------------------
pactl set-default-sink e2e_a || e2e_fail "could not make e2e_a the default sink"
play_case default_first e2e_a
pactl set-default-sink e2e_b || e2e_fail "could not make e2e_b the default sink"
play_case default_second e2e_b
# The default back on the first, so that the option, not the default, decides.
pactl set-default-sink e2e_a || e2e_fail "could not make e2e_a the default sink"
play_case named_third e2e_c --audio-device e2e_c

# ---- listing the outputs; names that fit none ------------------------------------------------
"$GARDEN" --list-audio-devices >"$E2E_W/list.out" 2>"$E2E_W/list.err" </dev/null ||
    e2e_fail "--list-audio-devices exited with status $?"
expected=$(printf 'e2e_a\tNull Output\t(default)\ne2e_b\tNull Output\ne2e_c\tNull Output')
[ "$(cat "$E2E_W/list.out")" = "$expected" ] ||
    e2e_fail "--list-audio-devices printed '$(tr '\n\t' '|~' <"$E2E_W/list.out")'"
for bad in e2e_d "Null Output"; do
    "$GARDEN" --audio-device "$bad" >"$E2E_W/bad.out" 2>"$E2E_W/bad.err" </dev/null
    status=$?
    [ "$status" -eq 2 ] || e2e_fail "--audio-device '$bad' exited with status $status, not 2"
    [ ! -s "$E2E_W/bad.out" ] || e2e_fail "--audio-device '$bad' wrote on standard output"
    [ "$(wc -l <"$E2E_W/bad.err")" -eq 1 ] && grep -q "^garden: --audio-device: .*e2e_a, e2e_b, e2e_c$" \
        "$E2E_W/bad.err" || e2e_fail "--audio-device '$bad' said: $(cat "$E2E_W/bad.err")"
done

# ---- no sound server at all ----------------------------------------------------------------
# Without a sound card the machine's own ALSA setup is what such a user has; with one, an empty
# ALSA configuration hides it.
no_alsa=()
if grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
    : >"$E2E_W/no-cards.conf"
    no_alsa=(ALSA_CONFIG_PATH="$E2E_W/no-cards.conf")
fi
no_server=(env PULSE_SERVER="unix:$E2E_W/no-server.sock" "${no_alsa[@]}")
g_start_garden 3 "${no_server[@]}" "$GARDEN"
e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "without a sound server, Escape: the garden exited with status $status"
ours=$(grep -c '^\[error\] ofRtAudioSoundStream: no sound output opened (alsa): .' "$E2E_APP_ERR")
[ "$ours" -eq 1 ] || e2e_fail "without a sound server, $ours lines of ours about it, not 1"
noise=$(grep -v -e '^\[error\] ofRtAudioSoundStream: ' -e 'OF app is being terminated!' \
    "${G_FILE_NOTES[@]}" "$E2E_APP_ERR")
[ -z "$noise" ] || e2e_fail "without a sound server, other lines on standard error: $(head -n 3 <<<"$noise")"
e2e_log "no server: $(grep ofRtAudioSoundStream "$E2E_APP_ERR")"

"${no_server[@]}" "$GARDEN" --audio-device e2e_c >"$E2E_W/none.out" 2>"$E2E_W/none.err" </dev/null
status=$?
[ "$status" -eq 2 ] || e2e_fail "without a server, --audio-device exited with status $status, not 2"
[ "$(cat "$E2E_W/none.err")" = "garden: --audio-device: no sound output named 'e2e_c': there are no sound outputs" ] ||
    e2e_fail "without a server, --audio-device said: $(cat "$E2E_W/none.err")"

e2e_pass
