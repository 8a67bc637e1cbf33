# Helpers for the end-to-end tests: a private X server and PulseAudio, recording the null sink,
# the program under test with keys and mouse, screenshots, pixels and sox measurements.
#
# In a test script (bash):
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
#   e2e_init                      # work dir, EXIT trap
#   e2e_start_xvfb; e2e_start_pulse; e2e_start_recording rec.wav
#   e2e_start_app "answer" "$BINARY" args...; e2e_wait_window; e2e_key space ...
#   e2e_expect "what went wrong" "$rms > 0.1"      # awk expression
#   e2e_pass                      # or e2e_fail "reason"
#
# Contract: the script's last line is RESULT=PASS (exit 0) or RESULT=FAIL: reason (exit 1).
# On failure the work dir is kept and the tails of the logs in it are printed; on success it is
# removed unless E2E_KEEP=1. Every process started here is stopped by its saved PID when the
# script exits, however it exits. Relative file names are taken inside the work dir. Every wait
# has a timeout and fails the test with a message saying what it waited for. Call e2e_fail and
# the e2e_wait_*/e2e_assert_* functions at the top level of the script, not inside $(...),
# where exiting would only end the subshell.

E2E_W=""
E2E_RESULT=""
E2E_PIDS=()
E2E_PID_NAMES=()
E2E_APP_RUNS=0
E2E_APP_PID=""
E2E_APP_OUT=""
E2E_APP_ERR=""
E2E_WID=""
E2E_REC_PID=""
E2E_REC_FILE=""
E2E_REC_START_US=0

e2e_log() { printf '[e2e %s] %s\n' "$(date +%T.%3N)" "$*"; }

# Makes the work dir and installs the EXIT trap. Call first.
e2e_init() {
    local name
    name=$(basename "$0" .sh)
    # Kept short: the PulseAudio socket lives in here and unix socket paths are limited.
    E2E_W=$(mktemp -d "/tmp/e2e-${name:0:24}.XXXXXX") || {
        echo "RESULT=FAIL: could not make a work dir"
        exit 1
    }
    trap e2e__on_exit EXIT
    trap 'e2e_fail "interrupted by a signal"' INT TERM HUP
    # The garden saves itself under the data directory: keep that in the work dir too.
    export XDG_DATA_HOME=$E2E_W/data
    e2e_log "work dir $E2E_W"
}

e2e_pass() {
    E2E_RESULT=PASS
    exit 0
}

e2e_fail() {
    E2E_RESULT="FAIL: $*"
    exit 1
}

# e2e_expect DESCRIPTION AWK_CONDITION: fails the test with DESCRIPTION unless the condition
# (numbers compared in awk, e.g. "0.2 <= 0.18") holds.
e2e_expect() {
    if ! awk "BEGIN { exit !($2) }" </dev/null; then
        e2e_fail "$1"
    fi
}

# e2e_need TOOL...: fails at once, naming the tool, if one is not installed.
e2e_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || e2e_fail "required tool '$tool' is not installed"
    done
}

e2e__path() {
    case $1 in
        /*) printf '%s' "$1" ;;
        *) printf '%s/%s' "$E2E_W" "$1" ;;
    esac
}

e2e__now_us() { printf '%s' "${EPOCHREALTIME/./}"; }

e2e__track() {
    E2E_PIDS+=("$2")
    E2E_PID_NAMES+=("$1")
}

e2e__alive() { kill -0 "$1" 2>/dev/null; }

# e2e__wait_until SECONDS WHAT CONDITION [PID]: polls the (eval'd) CONDITION every 50 ms;
# fails the test on timeout, or when PID exits before the condition holds.
e2e__wait_until() {
    local _w_us _w_deadline
    _w_us=$(awk -v t="$1" 'BEGIN { printf "%d", t * 1000000 }')
    _w_deadline=$(($(e2e__now_us) + _w_us))
    while ! eval "$3"; do
        if [ -n "${4:-}" ] && ! e2e__alive "$4"; then
            eval "$3" && return 0
            e2e_fail "pid $4 exited while waiting for $2"
        fi
        if (($(e2e__now_us) >= _w_deadline)); then
            e2e_fail "timed out after $1 s waiting for $2"
        fi
        sleep 0.05
    done
}

# Sends TERM, gives the process 5 s, then KILL; reaps it.
e2e__stop_pid() {
    local pid=$1 name=$2 i
    if e2e__alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null
        for ((i = 0; i < 100; i++)); do
            e2e__alive "$pid" || break
            sleep 0.05
        done
        if e2e__alive "$pid"; then
            e2e_log "$name (pid $pid) ignored TERM; killing it"
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    wait "$pid" 2>/dev/null
}

e2e__diagnostics() {
    local f
    for f in "$E2E_W"/app*.out "$E2E_W"/app*.err "$E2E_W"/pulse.log "$E2E_W"/parecord.err \
        "$E2E_W"/xvfb.log; do
        if [ -s "$f" ]; then
            echo "----- last lines of $f -----"
            tail -n 30 "$f"
        fi
    done
    # Audio checks fail on a machine too busy to feed 256-frame buffers; say how busy it was.
    echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null)"
    echo "work dir kept: $E2E_W"
}

e2e__on_exit() {
    local status=$? i
    trap - EXIT INT TERM HUP
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        e2e__stop_pid "${E2E_PIDS[i]}" "${E2E_PID_NAMES[i]}"
    done
    if [ -z "$E2E_RESULT" ]; then
        E2E_RESULT="FAIL: the script ended without a result (exit status $status)"
    fi
    if [ "$E2E_RESULT" = PASS ]; then
        if [ "${E2E_KEEP:-0}" = 1 ]; then
            echo "work dir kept: $E2E_W"
        else
            rm -rf "$E2E_W"
        fi
        echo "RESULT=PASS"
        exit 0
    fi
    e2e__diagnostics
    echo "RESULT=$E2E_RESULT"
    exit 1
}

# ---- X server ------------------------------------------------------------------------------

# A private Xvfb (1024x768x24) on a free display; exports DISPLAY.
e2e_start_xvfb() {
    e2e_need Xvfb xset
    local pid
    : >"$E2E_W/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$E2E_W/display" 2>"$E2E_W/xvfb.log" &
    pid=$!
    e2e__track Xvfb "$pid"
    e2e__wait_until 15 "Xvfb to report its display number" "[ -s '$E2E_W/display' ]" "$pid"
    DISPLAY=":$(head -n 1 "$E2E_W/display" | tr -dc 0-9)"
    export DISPLAY
    xset r rate 250 25 || e2e_fail "xset could not talk to Xvfb on $DISPLAY"
    e2e_log "Xvfb on $DISPLAY (pid $pid)"
}

# ---- PulseAudio ----------------------------------------------------------------------------

# PulseAudio in user mode on a private socket with one null sink, e2e_null, as default sink.
# Exports PULSE_SERVER (and the XDG dirs it needs), so programs started later use it.
e2e_start_pulse() {
    e2e_need pulseaudio pactl
    local pid
    export XDG_RUNTIME_DIR=$E2E_W/rt XDG_CONFIG_HOME=$E2E_W/cfg PULSE_SERVER=unix:$E2E_W/pulse.sock
    mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    # Clients must never start a daemon of their own that nobody would stop.
    printf 'autospawn = no\n' >"$E2E_W/client.conf"
    export PULSE_CLIENTCONFIG=$E2E_W/client.conf
    env -u DISPLAY pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=no --log-target=stderr --log-level=error \
        -L "module-native-protocol-unix socket=$E2E_W/pulse.sock auth-anonymous=1" \
        -L "module-null-sink sink_name=e2e_null rate=44100 channels=2" \
        2>"$E2E_W/pulse.log" &
    pid=$!
    e2e__track pulseaudio "$pid"
    e2e__wait_until 15 "PulseAudio to answer on $PULSE_SERVER" "pactl info >/dev/null 2>&1" "$pid"
    pactl set-default-sink e2e_null || e2e_fail "could not make e2e_null the default sink"
    e2e_log "PulseAudio on $PULSE_SERVER (pid $pid)"
}

# e2e_start_recording FILE: records the null sink's monitor (s16le, 44100 Hz, stereo, WAV).
e2e_start_recording() {
    e2e_need parecord
    local file pid
    file=$(e2e__path "$1")
    rm -f "$file"
    # Without a 10 ms latency parecord delivers 2 s chunks and loses the last one.
    parecord --device=e2e_null.monitor --latency-msec=10 --file-format=wav --format=s16le \
        --rate=44100 --channels=2 "$file" 2>>"$E2E_W/parecord.err" &
    pid=$!
    e2e__track parecord "$pid"
    E2E_REC_PID=$pid
    E2E_REC_FILE=$file
    e2e__wait_until 10 "parecord to connect to the monitor source" \
        "pactl list short source-outputs 2>/dev/null | grep -q ." "$pid"
    # An idle null sink renders ~2 s ahead and then stalls a low-latency stream; a suspend
    # and resume puts it back on the wall clock.
    if ! pactl suspend-sink e2e_null 1 || ! pactl suspend-sink e2e_null 0; then
        e2e_fail "could not suspend and resume e2e_null"
    fi
    e2e__wait_until 10 "the recording to start flowing into $file" \
        "[ \"\$(stat -c %s '$file' 2>/dev/null || echo 0)\" -gt 4096 ]" "$pid"
    E2E_REC_START_US=$(e2e__now_us)
    e2e_log "recording e2e_null.monitor to $file (pid $pid)"
}

# Waits until the recording holds everything played up to now, then ends parecord so it
# writes a complete WAV file.
e2e_stop_recording() {
    [ -n "$E2E_REC_PID" ] || e2e_fail "e2e_stop_recording without a recording"
    local pid=$E2E_REC_PID file=$E2E_REC_FILE want
    # 4 bytes a frame at 44100 Hz; 100 ms slack for parecord's own latency.
    want=$(awk -v us="$(($(e2e__now_us) - E2E_REC_START_US))" \
        'BEGIN { printf "%d", (us / 1e6 - 0.1) * 44100 * 4 }')
    e2e__wait_until 10 "the recording to catch up with the wall clock" \
        "[ \"\$(stat -c %s '$file')\" -ge $want ]" "$pid"
    kill -INT "$pid"
    e2e__wait_until 10 "parecord to finish $file" "! e2e__alive $pid"
    wait "$pid" 2>/dev/null
    E2E_REC_PID=""
    soxi "$file" >/dev/null 2>&1 || e2e_fail "the recording $file is not a readable WAV file"
    e2e_log "recorded $(soxi -D "$file") s to $file"
}

# ---- the program under test ----------------------------------------------------------------

# e2e_start_app ANSWER BINARY [ARGS...]: runs BINARY with ANSWER and a newline on its standard
# input (for a question it asks at start), output in app.out/app.err (app2.*, app3.* for later
# runs). Sets E2E_APP_PID, E2E_APP_OUT, E2E_APP_ERR. The answer goes through a file rather
# than a pipe so that E2E_APP_PID is the program itself (xdotool --pid, exit status).
# To change the program's environment: e2e_start_app "" env VAR=value BINARY ...
e2e_start_app() {
    local answer=$1 tag=app
    shift
    [ $# -ge 1 ] || e2e_fail "e2e_start_app needs a program"
    E2E_APP_RUNS=$((E2E_APP_RUNS + 1))
    [ "$E2E_APP_RUNS" -gt 1 ] && tag=app$E2E_APP_RUNS
    E2E_APP_OUT=$E2E_W/$tag.out
    E2E_APP_ERR=$E2E_W/$tag.err
    printf '%s\n' "$answer" >"$E2E_W/$tag.in"
    "$@" <"$E2E_W/$tag.in" >"$E2E_APP_OUT" 2>"$E2E_APP_ERR" &
    E2E_APP_PID=$!
    e2e__track "$tag" "$E2E_APP_PID"
    e2e_log "started $tag (pid $E2E_APP_PID): $*"
}

# e2e_wait_exit PID SECONDS: waits for PID (a process started here) to end; returns its exit
# status. Fails the test on timeout.
e2e_wait_exit() {
    local pid=$1
    e2e__wait_until "$2" "pid $pid to exit" "! e2e__alive $pid"
    wait "$pid"
}

# e2e_wait_for_line PATTERN FILE SECONDS: waits for a line matching the extended regex PATTERN
# in FILE (e.g. app.out). Fails early if the app exits without printing it.
e2e_wait_for_line() {
    local pattern=$1 file
    file=$(e2e__path "$2")
    local q_pattern q_file
    printf -v q_pattern '%q' "$pattern"
    printf -v q_file '%q' "$file"
    e2e__wait_until "$3" "a line matching '$pattern' in $file" \
        "grep -Eq -- $q_pattern $q_file 2>/dev/null" "${E2E_APP_PID:-}"
}

# e2e_wait_window [SECONDS]: waits for the app's visible window, focuses it; sets E2E_WID.
# (No window manager runs, so windowactivate would fail; windowfocus does the job.)
e2e_wait_window() {
    e2e_need xdotool timeout
    local seconds=${1:-30}
    [ -n "$E2E_APP_PID" ] || e2e_fail "e2e_wait_window before e2e_start_app"
    E2E_WID=$(timeout "$seconds" xdotool search --sync --onlyvisible --pid "$E2E_APP_PID" \
        2>/dev/null | head -n 1)
    if [ -z "$E2E_WID" ]; then
        e2e__alive "$E2E_APP_PID" || e2e_fail "the app exited before showing a window"
        e2e_fail "no visible window of pid $E2E_APP_PID within $seconds s"
    fi
    timeout 10 xdotool windowfocus --sync "$E2E_WID" ||
        e2e_fail "could not focus window $E2E_WID"
    e2e_log "window $E2E_WID focused"
}

# Keys go through XTEST to the focused window (toolkits ignore synthetic events).
# Key names as xdotool knows them: a, space, Escape, Left, ctrl+s ...
e2e_key() { xdotool key --delay 40 "$@" || e2e_fail "xdotool key $* failed"; }
e2e_keydown() { xdotool keydown "$@" || e2e_fail "xdotool keydown $* failed"; }
e2e_keyup() { xdotool keyup "$@" || e2e_fail "xdotool keyup $* failed"; }

# e2e_mouse X Y: moves the pointer to window coordinates X Y.
e2e_mouse() {
    [ -n "$E2E_WID" ] || e2e_fail "e2e_mouse before e2e_wait_window"
    local geometry here
    geometry=$(xdotool getwindowgeometry --shell "$E2E_WID")
    here=$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')
    # --sync waits for the pointer to move, which never happens when it is there already.
    [ "$here" = "$(($1 + $(sed -n 's/^X=//p' <<<"$geometry"))) $(($2 + $(sed -n 's/^Y=//p' <<<"$geometry"))) " ] &&
        return 0
    xdotool mousemove --window "$E2E_WID" --sync "$1" "$2" ||
        e2e_fail "could not move the mouse to $1,$2"
}
# e2e_click [BUTTON]; e2e_mousedown/e2e_mouseup [BUTTON] (1 left, 2 middle, 3 right).
e2e_click() { xdotool click "${1:-1}" || e2e_fail "xdotool click failed"; }
e2e_mousedown() { xdotool mousedown "${1:-1}" || e2e_fail "xdotool mousedown failed"; }
e2e_mouseup() { xdotool mouseup "${1:-1}" || e2e_fail "xdotool mouseup failed"; }

# ---- pictures ------------------------------------------------------------------------------

# e2e_screenshot FILE: the whole X screen as an image (PNG if FILE ends in .png).
e2e_screenshot() {
    local file
    file=$(e2e__path "$1")
    import -window root "$file" 2>>"$E2E_W/import.err" || e2e_fail "screenshot $file failed"
}

# e2e_pixel FILE X Y: prints "R G B" (0-255) of one pixel; returns 1 if it cannot be read.
e2e_pixel() {
    local file txt rgb
    file=$(e2e__path "$1")
    txt=$(convert "$file" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>&1) || {
        echo "e2e_pixel: cannot read $file at $2,$3: $txt" >&2
        return 1
    }
    rgb=$(printf '%s\n' "$txt" |
        sed -n '2s/^[^(]*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p')
    [ -n "$rgb" ] || {
        echo "e2e_pixel: no pixel at $2,$3 in $file" >&2
        return 1
    }
    printf '%s\n' "$rgb"
}

# e2e_assert_pixel_near FILE X Y R G B TOL: each channel within TOL, or the test fails.
e2e_assert_pixel_near() {
    local rgb r g b
    rgb=$(e2e_pixel "$1" "$2" "$3") || e2e_fail "could not read pixel $2,$3 of $1"
    read -r r g b <<<"$rgb"
    e2e_expect "pixel $2,$3 of $1 is ($r,$g,$b), expected ($4,$5,$6) +-$7" \
        "($r - $4) <= $7 && ($4 - $r) <= $7 && ($g - $5) <= $7 && ($5 - $g) <= $7 \
         && ($b - $6) <= $7 && ($6 - $b) <= $7"
}

# ---- sound measurements (channel 1; START and END in seconds from the file's start) -------

e2e__trim_args() {
    if [ -n "${1:-}" ]; then
        if [ -n "${2:-}" ]; then
            printf 'trim %s =%s' "$1" "$2"
        else
            printf 'trim %s' "$1"
        fi
    fi
}

# e2e_rms FILE [START END]: RMS amplitude (full scale 1.0).
e2e_rms() {
    local file out
    file=$(e2e__path "$1")
    # shellcheck disable=SC2046  # the trim words are meant to split
    out=$(sox "$file" -n $(e2e__trim_args "${2:-}" "${3:-}") remix 1 stat 2>&1) || {
        echo "e2e_rms: sox failed on $file: $out" >&2
        return 1
    }
    printf '%s\n' "$out" | awk '/^RMS +amplitude:/ { print $3; found = 1 } END { exit !found }'
}

# e2e_band_rms FILE LOW HIGH [START END]: RMS amplitude after a LOW-HIGH Hz band-pass.
e2e_band_rms() {
    local file out
    file=$(e2e__path "$1")
    # shellcheck disable=SC2046
    out=$(sox "$file" -n $(e2e__trim_args "${4:-}" "${5:-}") remix 1 sinc -t 30 "$2-$3" stat \
        2>&1) || {
        echo "e2e_band_rms: sox failed on $file: $out" >&2
        return 1
    }
    printf '%s\n' "$out" | awk '/^RMS +amplitude:/ { print $3; found = 1 } END { exit !found }'
}

# e2e_dropouts FILE [START END]: the RMS level in dB of the quietest 10 ms window ("RMS Tr
# dB"); a gap in a steady tone shows as a trough far below the tone's level. -inf is -999.
e2e_dropouts() {
    local file out
    file=$(e2e__path "$1")
    # shellcheck disable=SC2046
    out=$(sox "$file" -n $(e2e__trim_args "${2:-}" "${3:-}") remix 1 stats -w 0.01 2>&1) || {
        echo "e2e_dropouts: sox failed on $file: $out" >&2
        return 1
    }
    printf '%s\n' "$out" | awk '/^RMS Tr dB/ { v = $4; if (v ~ /inf|nan/) v = -999; print v;
                                               found = 1 } END { exit !found }'
}

# e2e_trim_silence IN OUT: copies IN without the near-silence (below 1 % for 10 ms) at its
# start and end, leaving what was played.
e2e_trim_silence() {
    local in out
    in=$(e2e__path "$1")
    out=$(e2e__path "$2")
    sox "$in" "$out" silence 1 0.01 1% reverse silence 1 0.01 1% reverse 2>>"$E2E_W/sox.err" ||
        e2e_fail "sox could not trim the silence of $in"
}

# e2e_duration FILE: length in seconds.
e2e_duration() { soxi -D "$(e2e__path "$1")"; }
