#!/usr/bin/env bash
# --osc-out: oscdump receives the scores, a tree planted (identity 1, where it stands), grown
# (branches, height, the row it printed, scale), its notes (in that row's octave, channel 1)
# and, after r, removed; Escape ends the garden at once. A destination off this machine is
# named on standard error, and with nothing listening there the garden plants, sings and
# exits as usual. A bad port is a bad command line.
# Usage: osc_out_e2e.sh PATH/TO/garden PATH/TO/headset-emulator
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
EMULATOR=${2:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$EMULATOR" ] ||
    e2e_fail "usage: $0 garden headset-emulator (got '$GARDEN' '$EMULATOR')"
e2e_need oscdump import convert od awk

PORT=1726 # the garden's fixed emulator port
PX=512
PY=$(g_row_for_ground 50)
REMOVE_Y=$(g_row_for_ground 45) # the tree is the nearest within reach from here
DUMP=$E2E_W/osc.txt
OSC_PORT=$((20000 + $$ % 20000))
DEAD=192.0.2.1:9 # a documentation address: nothing there

scores_in() { [ "$(g_count "$G_SHOT" $((PX + 14)) $((PY + 5)) 6 20 'g > 180 && r < 120')" -ge 60 ]; }
count() { grep -c -- "$1" "$DUMP"; }

# Bad destinations are refused before the window opens.
for bad in "127.0.0.1:0" "localhost:99999" "nowhere.invalid:9000"; do
    "$GARDEN" --osc-out "$bad" --no-save </dev/null >"$E2E_W/bad.out" 2>"$E2E_W/bad.err"
    status=$?
    [ $status -eq 2 ] || e2e_fail "--osc-out $bad exited with $status, expected 2"
done

oscdump -L "$OSC_PORT" >"$DUMP" 2>"$E2E_W/oscdump.err" &
DUMP_PID=$!
e2e__track oscdump $DUMP_PID

e2e_start_xvfb
e2e_start_pulse
g_wait_until 30 "port $PORT to be free (is another headset emulator running?)" "g_port_free $PORT"
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --excitement 0.75 --engagement 0.9 \
    --valence 0.5
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15

plant_one_tree() {
    g_wait_lines '^USER ADDED$' 1 15
    g_mouse "$PX" "$PY"
    g_wait_screen 15 "the score bars at the pointer" scores_in
    g_wait_screen 10 "the ring where the tree goes" g_ring_at "$PX" "$PY"
    e2e_key space
    g_wait_lines '^[1-6]$' 1 10
}

# ---- a listener on this machine --------------------------------------------------------------
g_start_garden 2 "$GARDEN" --osc-out ":$OSC_PORT" --no-save
grep -q 'off this machine' "$E2E_APP_ERR" && e2e_fail "a loopback destination was called remote"
plant_one_tree
ROW=$(grep -E '^[1-6]$' "$E2E_APP_OUT" | tail -1)
e2e__wait_until 20 "four notes of the tree" '[ "$(count " /garden/note ")" -ge 4 ]' "$E2E_APP_PID"
g_mouse "$PX" "$REMOVE_Y"
sleep 0.5 # a few frames: the tree under the pointer is selected
e2e_key r
e2e__wait_until 10 "the tree's removal" '[ "$(count " /garden/tree/removed ")" -ge 1 ]' \
    "$E2E_APP_PID"
e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15 || e2e_fail "the garden exited with status $? after Escape"
sleep 0.2
e2e__stop_pid "$DUMP_PID" oscdump

# Each message with its types and arguments, as docs/osc-output.md lists them.
verdict=$(awk -v row="$ROW" '
    $2 == "/garden/scores" {
        if ($3 != "fff") { bad = "scores typed " $3; exit }
        lastScores = $4 " " $5 " " $6
        if ($4 >= 0.7 && $4 <= 0.8 && $5 >= 0.85 && $5 <= 0.95 && $6 >= 0.45 && $6 <= 0.55) scores++
        next
    }
    $2 == "/garden/tree/planted" {
        if ($3 != "ifff" || $4 != 1) { bad = "planted: " $0; exit }
        if ($6 != 0) { bad = "planted above the ground: " $0; exit }
        planted++; next
    }
    $2 == "/garden/tree/grew" {
        if ($3 != "iifii" || $4 != 1 || $5 < 1 || $7 < 1 || $7 > 6 || $8 < 0 || $8 > 3) {
            bad = "grew: " $0; exit
        }
        lastRow = $7; grew++; next
    }
    $2 == "/garden/note" {
        if ($3 != "iiifi" || $4 != 1 || $8 != 1) { bad = "note: " $0; exit }
        if ($5 < 12 * (row + 1) || $5 > 12 * (row + 2)) { bad = "note " $5 " outside row " row; exit }
        if ($6 < 1 || $6 > 127 || $7 <= 0) { bad = "note: " $0; exit }
        if (removed) late++
        notes++; next
    }
    $2 == "/garden/tree/removed" {
        if ($3 != "i" || $4 != 1) { bad = "removed: " $0; exit }
        removed++; next
    }
    { bad = "unexpected: " $0; exit }
    END {
        if (bad != "") { print "FAIL " bad; exit }
        if (!scores) { print "FAIL the scores sent never reached the emulator'"'"'s: " lastScores; exit }
        if (planted != 1 || !grew || removed != 1 || notes < 4) {
            print "FAIL missing messages: planted " planted ", grew " grew \
                ", notes " notes ", removed " removed; exit
        }
        if (lastRow != row) { print "FAIL grew says row " lastRow ", the tree printed " row; exit }
        if (late > 1) { print "FAIL " late " notes after the removal"; exit }
        print "OK " notes " notes, row " row
    }' "$DUMP")
e2e_log "OSC: $verdict"
[ "${verdict%% *}" = OK ] || e2e_fail "OSC: ${verdict#FAIL }"

# ---- a destination off this machine with nothing there --------------------------------------
g_start_garden 2 "$GARDEN" --osc-out "$DEAD" --no-save
grep -q "^garden: OSC out to ${DEAD}, a destination off this machine\$" "$E2E_APP_ERR" ||
    e2e_fail "the remote destination was not stated: $(cat "$E2E_APP_ERR")"
plant_one_tree
e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15 || e2e_fail "with a dead destination the garden exited with $?"
e2e_pass
