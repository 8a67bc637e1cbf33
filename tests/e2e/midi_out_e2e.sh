#!/usr/bin/env bash
# --midi-out through JACK (its dummy driver, no sound card): a tree planted with the headset
# emulator's scores sends note-on/note-off pairs on channel 1, its notes from the octave of
# the row it printed; walking towards it with w raises the velocity; r releases its note and
# ends its notes; Escape sends All Notes Off. A port name that matches nothing is a bad command line.
# Usage: midi_out_e2e.sh PATH/TO/garden PATH/TO/headset-emulator PATH/TO/midi_recorder
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
EMULATOR=${2:-}
RECORDER=${3:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$EMULATOR" ] && [ -x "$RECORDER" ] ||
    e2e_fail "usage: $0 garden headset-emulator midi_recorder (got '$GARDEN' '$EMULATOR' '$RECORDER')"
e2e_need jackd import convert od awk

PORT=1726 # the garden's fixed emulator port
PX=512
PY=$(g_row_for_ground 50)
STEPS_CLOSER=30 # w presses: from about 51 units to about 22 from the tree
MIDI=$E2E_W/midi.txt

scores_in() { [ "$(g_count "$G_SHOT" $((PX + 14)) $((PY + 5)) 6 20 'g > 180 && r < 120')" -ge 60 ]; }
note_ons() { awk '$2 >= 144 && $2 < 160 && $4 > 0' "$MIDI" | wc -l; }

# A JACK server of this test's own, on the dummy driver, with no real-time scheduling.
# Synchronous (-S): in the default asynchronous mode a client that misses a cycle on a busy
# machine loses that cycle's MIDI events on the way to the recorder (a note-on or note-off
# that was sent but never arrives), which would be read as the garden's fault.
export JACK_DEFAULT_SERVER="e2e_midi_$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -r -S -d dummy -r 44100 -p 256 >"$E2E_W/jackd.log" 2>&1 &
JACKD_PID=$!
e2e__track jackd $JACKD_PID
e2e_need jack_lsp
e2e__wait_until 15 "the JACK server to answer" "jack_lsp >/dev/null 2>&1" "$JACKD_PID"
"$RECORDER" "Affect Garden:notes" >"$MIDI" 2>"$E2E_W/recorder.err" &
RECORDER_PID=$!
e2e__track midi_recorder $RECORDER_PID

e2e_start_xvfb
e2e_start_pulse

# A port that does not exist: refused before the window opens.
"$GARDEN" --midi-out "no such port" --no-save </dev/null >"$E2E_W/bad.out" 2>"$E2E_W/bad.err"
status=$?
[ $status -eq 2 ] || e2e_fail "--midi-out with an unknown port exited with $status, expected 2"
grep -q 'no such port' "$E2E_W/bad.err" || e2e_fail "no reason given for the unknown port"

g_wait_until 30 "port $PORT to be free (is another headset emulator running?)" "g_port_free $PORT"
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --excitement 0.75 --engagement 0.9 \
    --valence 0.5
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15
g_start_garden 2 "$GARDEN" --midi-out --no-save
grep -q 'MIDI out on the JACK port "Affect Garden:notes"' "$E2E_APP_ERR" ||
    e2e_fail "the garden did not name its JACK port: $(cat "$E2E_APP_ERR")"
e2e__wait_until 15 "the recorder to connect" "grep -q '^connected' '$MIDI'" "$RECORDER_PID"
g_wait_lines '^USER ADDED$' 1 15
g_mouse "$PX" "$PY"
g_wait_screen 15 "the score bars at the pointer" scores_in
g_wait_screen 10 "the ring where the tree goes" g_ring_at "$PX" "$PY"
e2e_key space
g_wait_lines '^[1-6]$' 1 10
ROW=$(grep -E '^[1-6]$' "$E2E_APP_OUT" | tail -1)
e2e_log "the tree printed row $ROW"
e2e__wait_until 20 "six notes from the tree" '[ "$(note_ons)" -ge 6 ]' "$E2E_APP_PID"
BEFORE=$(note_ons)
g_keys "$STEPS_CLOSER" w
e2e__wait_until 20 "six notes after walking closer" \
    '[ "$(note_ons)" -ge $((BEFORE + 6)) ]' "$E2E_APP_PID"
# r removes the tree (now about 20 units ahead): its note is released and no other follows.
g_mouse "$PX" "$(g_row_for_ground 20)"
sleep 0.5 # a few frames: the tree under the pointer is selected
e2e_key r
sleep 1
REMOVED_AT=$(note_ons)
sleep 2 # the tree played a note every 0.6 s or so
[ "$(note_ons)" -eq "$REMOVED_AT" ] || e2e_fail "notes went on after the tree was removed"
awk 'END { if ($2 < 128 || $2 >= 160) exit 1 }' "$MIDI" ||
    e2e_fail "the last message after the removal is not a note-off: $(tail -1 "$MIDI")"
e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15 || e2e_fail "the garden exited with status $? after Escape"
sleep 0.3 # the recorder prints every 10 ms
e2e__stop_pid "$RECORDER_PID" midi_recorder

# Every message, in order: note-ons and note-offs on channel 1 only, each note-on released
# (note-off, or a note-on with velocity 0) before the next, notes within the row's octave
# (MIDI 12 (row + 1) to 12 (row + 2)), velocities never falling and risen after the walk;
# at the end All Notes Off on channel 1, and nothing left sounding.
verdict=$(awk -v row="$ROW" -v before="$BEFORE" '
    /^connected/ { next }
    {
        status = $2; d1 = $3; d2 = $4
        if (status == 176 && d1 == 123) { allOff = 1; next }
        if (allOff) { bad = "a message after All Notes Off: " $0; exit }
        if (status == 144 && d2 > 0) {
            if (sounding != "") { bad = "note " d1 " on while " sounding " sounds"; exit }
            if (d1 < 12 * (row + 1) || d1 > 12 * (row + 2)) { bad = "note " d1 " outside row " row; exit }
            if (d2 < lastVelocity) { bad = "velocity fell from " lastVelocity " to " d2; exit }
            if (ons == 0) first = d2
            lastVelocity = d2; sounding = d1; ons++
            next
        }
        if (status == 128 || (status == 144 && d2 == 0)) {
            if (d1 != sounding) { bad = "note-off " d1 " while " (sounding == "" ? "none" : sounding) " sounds"; exit }
            sounding = ""; offs++
            next
        }
        bad = "an unexpected message: " $0; exit
    }
    END {
        if (bad != "") { print "FAIL " bad; exit }
        if (!allOff) { print "FAIL no All Notes Off at exit"; exit }
        if (sounding != "") { print "FAIL note " sounding " left sounding"; exit }
        if (lastVelocity < first + 10) { print "FAIL velocity " first " rose only to " lastVelocity; exit }
        print "OK " ons " notes, velocity " first " to " lastVelocity
    }' "$MIDI")
e2e_log "MIDI: $verdict"
[ "${verdict%% *}" = OK ] || e2e_fail "MIDI: ${verdict#FAIL }"
e2e_pass
