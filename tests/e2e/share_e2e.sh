#!/usr/bin/env bash
# One garden, several stations: three real gardens share one garden through a private
# redis-server (append-only, fsync'd per write) under one Xvfb and one PulseAudio null sink.
# Each plants by its own key presses; all print the same tree lines. The broker is killed -9
# mid-run: a press meanwhile is refused with one line, and after the restart every station
# catches up. A hostile publisher writes random and boundary entries into the stream; no
# station crashes or splits. A fourth station joins late. At exit the four saved garden files
# are identical bytes (same camera, no headset: the same scores). The late station records its
# session; replayed with the broker gone, it prints the same lines and saves the same file.
# Usage: share_e2e.sh PATH/TO/garden
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
e2e_init
[ -x "$GARDEN" ] || e2e_fail "usage: $0 PATH/TO/garden (got '$GARDEN')"
e2e_need redis-server redis-cli python3 cmp

# ---- the broker -------------------------------------------------------------------------------
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$E2E_W/redis"
REDIS_PID=""
start_redis() {
    redis-server --port "$PORT" --bind 127.0.0.1 --dir "$E2E_W/redis" --appendonly yes \
        --appendfsync always --save '' --daemonize no >>"$E2E_W/redis.log" 2>&1 &
    REDIS_PID=$!
    e2e__track redis "$REDIS_PID"
    e2e__wait_until 15 "redis-server to answer on port $PORT" \
        "[ \"\$(redis-cli -p $PORT ping 2>/dev/null)\" = PONG ]" "$REDIS_PID"
}
rcli() { redis-cli -p "$PORT" "$@"; }
start_redis
URL=redis://127.0.0.1:$PORT/e2e

e2e_start_xvfb
e2e_start_pulse

# ---- the stations -----------------------------------------------------------------------------
PIDS=() WIDS=() OUTS=() ERRS=()
start_station() { # N [more options]
    g_start_garden 3 "$GARDEN" --share "$URL" --share-station "s$1" --save-to "$E2E_W/s$1.agf" \
        --share-snapshot-interval 3 "${@:2}"
    PIDS[$1]=$E2E_APP_PID WIDS[$1]=$E2E_WID OUTS[$1]=$E2E_APP_OUT ERRS[$1]=$E2E_APP_ERR
    e2e_wait_for_line "connected to redis://127.0.0.1:$PORT/e2e" "$E2E_APP_ERR" 15
}
# on N: keys and pointer go to station N's window (the windows lie on top of each other, so
# the pointer is at the same place in all of them).
on() {
    E2E_APP_PID=${PIDS[$1]} E2E_WID=${WIDS[$1]} E2E_APP_OUT=${OUTS[$1]} E2E_APP_ERR=${ERRS[$1]}
    timeout 10 xdotool windowfocus --sync "$E2E_WID" || e2e_fail "could not focus station $1"
}
# 150 units ahead 200 pixels apart are 45 units, out of each other's reach; 100 units ahead,
# 50 units nearer than those.
FAR=$(g_row_for_ground 150)
NEAR=$(g_row_for_ground 100)
press_at() { # STATION X ROW KEY
    on "$1"
    e2e_mouse "$2" "$3"
    sleep 0.1 # a frame with the pointer there
    e2e_key "$4"
}
tree_lines() { grep -Ec '^(treewidth|[0-9])' "$1"; }
# Waits until every station in "$@" printed as many tree lines as the first, and at least N.
same_lines() { # N STATIONS...
    local want=$1 first="" s n
    shift
    for s in "$@"; do
        n=$(tree_lines "${OUTS[s]}")
        [ "$n" -ge "$want" ] || return 1
        [ -z "$first" ] && first=$n
        [ "$n" -eq "$first" ] || return 1
    done
}
wait_same() { # N STATIONS...
    e2e__wait_until 20 "stations $* to print the same $1 or more tree lines" "same_lines $*"
}

for s in 1 2 3; do start_station "$s"; done

press_at 1 112 "$FAR" space
wait_same 2 1 2 3
press_at 2 312 "$FAR" space
press_at 3 512 "$FAR" space
press_at 1 712 "$FAR" space
wait_same 8 1 2 3
e2e_log "four trees on three stations: $(tree_lines "${OUTS[1]}") tree lines each"

# ---- the broker killed and started again ------------------------------------------------------
last_entry() { rcli XREVRANGE garden:e2e:events + - COUNT 1 | head -n 1; }
acknowledged=$(last_entry)
kill -KILL "$REDIS_PID"
wait "$REDIS_PID" 2>/dev/null
for s in 1 2 3; do
    e2e__wait_until 15 "station $s to notice the broker went" \
        "grep -q 'lost the broker' '${ERRS[s]}'" "${PIDS[s]}"
done
press_at 2 912 "$FAR" space
e2e__wait_until 5 "the press to be refused on standard error" \
    "grep -q 'not connected to the broker: the press is dropped' '${ERRS[2]}'"
start_redis
for s in 1 2 3; do
    e2e__wait_until 15 "station $s to reconnect" \
        "[ \"\$(grep -c 'connected to redis' '${ERRS[s]}')\" -ge 2 ]" "${PIDS[s]}"
done
[ -n "$acknowledged" ] && [ "$(last_entry)" = "$acknowledged" ] ||
    e2e_fail "the broker lost acknowledged events (last entry '$(last_entry)', was '$acknowledged')"
press_at 3 912 "$FAR" space
wait_same 10 1 2 3

# ---- a hostile publisher ------------------------------------------------------------------------
python3 - "$PORT" <<'PY' >"$E2E_W/hostile.log" 2>&1 || e2e_fail "the hostile publisher failed"
import random, socket, sys
port = int(sys.argv[1])
sock = socket.create_connection(("127.0.0.1", port))
def command(*args):
    out = b"*%d\r\n" % len(args)
    for a in args:
        a = a if isinstance(a, bytes) else str(a).encode()
        out += b"$%d\r\n%s\r\n" % (len(a), a)
    sock.sendall(out)
    sock.recv(65536)
key = "garden:e2e:events"
boundary = [
    ["v", "1"], ["v", "1", "op", "plant", "st", "h", "x", "nan", "y", "0", "z", "0",
                 "ex", "0", "en", "0", "va", "0"],
    ["v", "1", "op", "plant", "st", "h", "x", "5000.001", "y", "0", "z", "0", "ex", "0",
     "en", "0", "va", "0"],
    ["v", "1", "op", "plant", "st", "h", "x", "1" * 100000, "y", "0", "z", "0", "ex", "0",
     "en", "0", "va", "0"],
    ["v", "1", "op", "grow", "st", "h", "tree", "18446744073709551615-18446744073709551615",
     "ex", "1", "en", "1", "va", "1"],
    ["v", "1", "op", "remove", "st", "\xff\x00", "tree", "0-1"],
    ["op", "plant"] * 40,
]
for fields in boundary:
    command("XADD", key, "*", *fields)
random.seed(7)
for _ in range(300):
    n = random.randrange(0, 14)
    fields = []
    for _ in range(n):
        fields.append(random.choice(["v", "op", "st", "x", "y", "z", "tree", "ex", "en", "va",
                                     "zz"]))
        fields.append(random.choice(["1", "plant", "grow", "remove", "-0", "1e38", "0.5",
                                     "1-0", "", "a b", str(random.uniform(-6000, 6000))]))
    if not fields:
        fields = ["v", "1"]
    command("XADD", key, "*", *fields)
# Valid plantings far over one station's rate.
for i in range(80):
    command("XADD", key, "*", "v", "1", "op", "plant", "st", "flood", "x", str(i * 10 - 400),
            "y", "0", "z", "-2000", "ex", "0.9", "en", "0.5", "va", "0.8")
PY
before=$(tree_lines "${OUTS[1]}")
press_at 1 412 "$NEAR" space
wait_same $((before + 2)) 1 2 3
for s in 1 2 3; do
    e2e__alive "${PIDS[s]}" || e2e_fail "station $s ended after the hostile entries"
    grep -q 'skipped a bad event' "${ERRS[s]}" || e2e_fail "station $s did not report bad events"
done

# ---- a fourth station joins late ---------------------------------------------------------------
# It takes the garden from the stored snapshot (stored every 3 s while the garden changes) and
# the entries after it, printing the lines of those entries only; then it plants a tree of its
# own.
start_station 4 --record "$E2E_W/s4.session"
e2e_wait_for_line 'took the garden at position .* from the stored snapshot' "${ERRS[4]}" 15
before=$(tree_lines "${OUTS[1]}")
press_at 4 812 "$NEAR" space
wait_same $((before + 2)) 1 2 3
# Station 4's tree lines are the last ones of station 1's.
late_in_step() {
    local n
    n=$(tree_lines "${OUTS[4]}")
    [ "$n" -ge 2 ] && [ "$(tree_lines "${OUTS[1]}")" -ge $((before + 2)) ] &&
        cmp -s <(grep -E '^(treewidth|[0-9])' "${OUTS[1]}" | tail -n "$n") \
            <(grep -E '^(treewidth|[0-9])' "${OUTS[4]}")
}
e2e__wait_until 20 "station 4 to print the lines of the entries it applied" late_in_step
for s in 2 3; do
    cmp -s <(grep -E '^(treewidth|[0-9])' "${OUTS[1]}") <(grep -E '^(treewidth|[0-9])' "${OUTS[s]}") ||
        e2e_fail "station $s printed other tree lines than station 1"
done

# ---- every station's saved garden --------------------------------------------------------------
for s in 1 2 3 4; do
    on "$s"
    e2e_key Escape
    e2e_wait_exit "${PIDS[s]}" 20 || e2e_fail "station $s exited with a failure status"
done
for s in 2 3 4; do
    cmp -s "$E2E_W/s1.agf" "$E2E_W/s$s.agf" || e2e_fail "station $s saved another garden"
done

# ---- the late station's session, replayed with no broker ---------------------------------------
kill -TERM "$REDIS_PID"
wait "$REDIS_PID" 2>/dev/null
[ -s "$E2E_W/s4.session.snapshot-1.agf" ] || e2e_fail "no snapshot file beside the session"
mkdir -p "$E2E_W/replay"
e2e_start_app "" "$GARDEN" --replay "$E2E_W/s4.session" --replay-speed 0 \
    --save-to "$E2E_W/replay/s4.agf"
e2e_wait_exit "$E2E_APP_PID" 60 || e2e_fail "the replay of station 4's session failed"
cmp -s "${OUTS[4]}" "$E2E_APP_OUT" ||
    e2e_fail "the replay printed other lines: $(diff "${OUTS[4]}" "$E2E_APP_OUT" | head -5 | tr '\n' '|')"
cmp -s "$E2E_W/s4.agf" "$E2E_W/replay/s4.agf" || e2e_fail "the replay saved another garden"

trees=$(tree_lines "${OUTS[1]}")
e2e_log "four stations agree: $trees tree lines, garden files of $(stat -c %s "$E2E_W/s1.agf") bytes"
e2e_pass
