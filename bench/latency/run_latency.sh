#!/usr/bin/env bash
# Runs the latency probe against one or more builds, in each scheduling mode, taking turns:
# a private Xvfb and PulseAudio (null sink), the headset service on OSC scores (no smoothing)
# and the garden on the service's local-engine port, each build's own programs.
#   run_latency.sh [--short | --trials FRAME,NOTE,MIX] [--modes "realtime refused rtkit"]
#                  [--samples FILE] [--probe PATH] BUILD_DIR...
# A BUILD_DIR holds src/garden and emulator/headset-emulator; the probe is PATH or the first
# BUILD_DIR's bench/latency/latency_probe that exists, so a build from before the probe can be
# measured too. BUILD_DIR,OPTION,... runs that build's garden with those options (for
# instance build/release,--newest-headset-state,--audio-queue=adaptive), named with them.
# Prints "latency build=NAME mode=... what=..." lines.
set -euo pipefail
trials=(--frame-trials 300 --note-trials 60 --mix-trials 200)
modes="realtime refused rtkit"
samples=""
probe=""
while [ $# -gt 0 ]; do
    case $1 in
        --short) trials=(--frame-trials 20 --note-trials 4 --mix-trials 12) ;;
        --trials) # FRAME,NOTE,MIX trials
            IFS=, read -r frame note mix <<<"$2"
            trials=(--frame-trials "$frame" --note-trials "$note" --mix-trials "$mix")
            shift
            ;;
        --modes) modes=$2; shift ;;
        --samples) samples=$2; shift ;;
        --probe) probe=$2; shift ;;
        -*) echo "run_latency.sh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
    shift
done
[ $# -ge 1 ] || { echo "usage: run_latency.sh [--short] [--modes LIST] [--samples FILE] BUILD_DIR..." >&2; exit 2; }
builds=()
for build in "$@"; do
    dir=$(cd "${build%%,*}" && pwd)
    for program in src/garden emulator/headset-emulator; do
        [ -x "$dir/$program" ] || { echo "run_latency.sh: no $dir/$program" >&2; exit 2; }
    done
    builds+=("$dir${build#"${build%%,*}"}")
done
if [ -z "$probe" ]; then
    for build in "${builds[@]}"; do
        dir=${build%%,*}
        if [ -x "$dir/bench/latency/latency_probe" ]; then
            probe=$dir/bench/latency/latency_probe
            break
        fi
    done
fi
[ -x "$probe" ] || { echo "run_latency.sh: no latency_probe (build it, or pass --probe)" >&2; exit 2; }

work=$(mktemp -d /tmp/latency.XXXXXX)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    if [ "${LATENCY_KEEP:-0}" = 1 ]; then echo "work dir kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
wait_for() { # SECONDS WHAT CONDITION
    local deadline=$((SECONDS + $1))
    until eval "$3"; do
        if [ $SECONDS -ge "$deadline" ]; then
            echo "run_latency.sh: timed out waiting for $2" >&2
            exit 1
        fi
        sleep 0.05
    done
}

# The X server and the sound server in sessions of their own, as a desktop's are.
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
pids+=($!)
wait_for 15 "Xvfb" "[ -s '$work/display' ]"
DISPLAY=":$(tr -dc 0-9 <"$work/display")"
export DISPLAY
export XDG_RUNTIME_DIR=$work/rt XDG_CONFIG_HOME=$work/cfg XDG_DATA_HOME=$work/data
export PULSE_SERVER=unix:$work/pulse.sock
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf
env -u DISPLAY setsid pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --log-target=stderr --log-level=error \
    -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
    -L "module-null-sink sink_name=probe_null rate=44100 channels=2" 2>"$work/pulse.log" &
pids+=($!)
wait_for 15 "PulseAudio" "pactl info >/dev/null 2>&1"
pactl set-default-sink probe_null

# The scheduling modes of the soak (scripts/bench): real-time priority as root; refused as for
# an ordinary user without rtkit; refused, with rtkit on a system bus of our own to ask.
no_rt=(prlimit --rtprio=0:0)
if [ "$(id -u)" = 0 ]; then
    no_rt+=(setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice)
fi
no_bus=(env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent)
with_rtkit=()
if [[ " $modes " == *" rtkit "* ]]; then
    if [ "$(id -u)" != 0 ] || [ ! -x /usr/lib/polkit-1/polkitd ] || [ ! -x /usr/libexec/rtkit-daemon ]; then
        echo "run_latency.sh: the rtkit mode needs root, polkitd and rtkit; left out" >&2
        modes=${modes//rtkit/}
    else
        mkdir "$work/bus"
        chmod 711 "$work"
        chmod 755 "$work/bus"
        sed -e "s|<listen>.*</listen>|<listen>unix:path=$work/bus/system</listen>|" \
            -e '/<pidfile>/d' -e '/<fork\/>/d' \
            -e 's|<includedir>system.d</includedir>|<includedir>/usr/share/dbus-1/system.d</includedir>|' \
            /usr/share/dbus-1/system.conf >"$work/system_bus.conf"
        setsid dbus-daemon --config-file="$work/system_bus.conf" --nofork 2>"$work/bus.log" &
        pids+=($!)
        wait_for 10 "the system bus" "[ -S '$work/bus/system' ]"
        with_rtkit=(env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus/system")
        "${with_rtkit[@]}" setsid /usr/lib/polkit-1/polkitd --no-debug 2>"$work/polkit.log" &
        pids+=($!)
        "${with_rtkit[@]}" setsid /usr/libexec/rtkit-daemon 2>/dev/null &
        pids+=($!)
        sleep 1
    fi
fi

run=0
run_one() { # BUILD_DIR[,OPTION...] MODE
    local build=${1%%,*} mode=$2 name wrapper=() garden_options=() service_pid garden_pid
    local engine_port osc_port wid status=0
    name=$(basename "$build")
    if [ "$1" != "$build" ]; then
        IFS=, read -r -a garden_options <<<"${1#*,}"
        name+=$(printf '+%s' "${garden_options[@]#--}")
    fi
    case $mode in
        realtime) ;;
        refused) wrapper=("${no_bus[@]}" "${no_rt[@]}") ;;
        rtkit) wrapper=("${with_rtkit[@]}" "${no_rt[@]}") ;;
        *) echo "run_latency.sh: unknown mode $mode" >&2; exit 2 ;;
    esac
    run=$((run + 1))
    local out=$work/run$run
    mkdir "$out"
    # The service's console stays open, to ask it at the end how long its own stage took.
    mkfifo "$out/service.in"
    "$build/emulator/headset-emulator" --headless --port 0 --engine-port 0 --osc-port 0 \
        --osc-preset scores --osc-smoothing 0 <"$out/service.in" >"$out/service.out" \
        2>"$out/service.err" &
    service_pid=$!
    pids+=("$service_pid")
    local console
    exec {console}>"$out/service.in"
    wait_for 15 "the service's ports" "grep -q 'OSC (scores) on udp' '$out/service.out'"
    engine_port=$(sed -n 's/.*local engine listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out/service.out")
    osc_port=$(sed -n 's/.*OSC (scores) on udp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out/service.out")
    printf '1\n' >"$out/answer"
    "${wrapper[@]}" env EDK_ENGINE_PORT="$engine_port" "$build/src/garden" \
        "${garden_options[@]}" <"$out/answer" >"$out/garden.out" 2>"$out/garden.err" &
    garden_pid=$!
    pids+=("$garden_pid")
    wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$garden_pid" | head -n 1)
    [ -n "$wid" ] || { echo "run_latency.sh: no garden window ($name, $mode)" >&2; exit 1; }
    xdotool windowfocus --sync "$wid"
    wait_for 15 "the garden to see the service" "grep -q '^USER ADDED$' '$out/garden.out'"
    # The null sink renders up to its configured latency ahead of its clock: the recording's
    # uncertainty. Read while the probe records, since its stream takes part in the setting.
    (
        sleep 4
        pactl list sinks | sed -n "s/^[[:space:]]*Latency: /latency build=$name mode=$mode null sink: /p" |
            head -n 1 >"$out/sink.txt"
    ) &
    local sink_reader=$!
    "$probe" --window "$wid" --osc-port "$osc_port" --sink probe_null --mode "$mode" \
        ${samples:+--samples "$samples"} "${trials[@]}" 2>"$out/probe.err" |
        sed -u "s/^latency /latency build=$name /" || status=$?
    wait "$sink_reader" || true
    cat "$out/sink.txt"
    # From a packet's arrival to the state that carries it leaving for the garden.
    echo status >&"$console"
    sleep 0.5
    exec {console}>&-
    sed -n "s/.*; \(to the garden in [^;]*\).*/latency build=$name mode=$mode service: \1/p" \
        "$out/service.out" | tail -n 1
    kill "$garden_pid" "$service_pid" 2>/dev/null || true
    wait "$garden_pid" "$service_pid" 2>/dev/null || true
    pids=("${pids[@]:0:${#pids[@]}-2}") # both ended: never signal their ids again
    if [ "$status" != 0 ]; then
        echo "run_latency.sh: the probe failed ($name, $mode):" >&2
        tail -n 5 "$out/probe.err" >&2
        exit 1
    fi
}

echo "latency: load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for mode in $modes; do
    for build in "${builds[@]}"; do
        run_one "$build" "$mode"
    done
done
echo "latency: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
