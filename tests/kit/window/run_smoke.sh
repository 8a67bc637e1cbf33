#!/usr/bin/env bash
# Runs kit_window_smoke under a private Xvfb: the drawing checks with input typed through
# xdotool, then the exits on window close, on a signal and with no display at all.
# Usage: run_smoke.sh path/to/kit_window_smoke
set -u
smoke=$(realpath "$1")
work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display 2>xvfb.log &
xvfb_pid=$!
for _ in $(seq 200); do
    [ -s display ] && break
    sleep 0.05
done
if [ ! -s display ]; then
    echo "Xvfb did not start:"; cat xvfb.log
    exit 1
fi
export DISPLAY=":$(cat display)"
xset r on 2>/dev/null  # key auto-repeat, for the held-key check

passed=0
failed=0
check() {  # check NAME CONDITION-STATUS DETAIL
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1)); echo "ok   $1"
    else
        failed=$((failed + 1)); echo "FAIL $1: $3"
    fi
}

start() {  # start MODE: runs the program in the background, output in MODE.out/.err
    "$smoke" "$1" >"$1.out" 2>"$1.err" &
    app_pid=$!
}

wait_ready() {  # wait_ready MODE
    for _ in $(seq 600); do
        grep -qs '^READY$' "$1.out" && return 0
        kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

finish() {  # finish MODE [LABEL]: waits for the program, then checks how it ended
    local label=${2:-$1}
    wait "$app_pid"
    local status=$?
    app_pid=""
    echo "--- $label: exit status $status; output:"; cat "$1.out"; sed 's/^/stderr: /' "$1.err"
    check "$label: exit status 0" "$status" "got $status"
    grep -q '^RESULT=PASS$' "$1.out"
    check "$label: RESULT=PASS" $? "no RESULT=PASS line"
    # The app's exit() runs, then the app is deleted, in that order.
    [ "$(grep -E '^app (exit|deleted)$' "$1.out" | tr '\n' ' ')" = "app exit app deleted " ]
    check "$label: exit() then delete" $? "wrong or missing exit lines"
}

x() {  # x ARGS...: xdotool, never waiting forever
    timeout 20 xdotool "$@"
}

case_draw() {
    start draw
    wait_ready draw
    check "draw: scenes drawn and checked" $? "never got READY"
    local window
    window=$(x search --sync --onlyvisible --pid "$app_pid" | head -n 1)
    x windowfocus --sync "$window"
    x mousemove --window "$window" --sync 100 80
    x click 1
    x key a
    x keydown shift keydown a keyup shift keyup a  # A, released after Shift
    x key Left space Return BackSpace Tab 1 shift+1
    x keydown b; sleep 1.2; x keyup b  # held past the X server's repeat delay
    x key Escape
    finish draw
    grep -q 'ofAppRunner: OF app is being terminated!$' draw.err
    check "draw: Escape logs the termination notice" $? "no notice on stderr"
}

case_close() {
    start close
    finish close
}

case_signal() {
    for sig in TERM INT; do
        start "signal"
        wait_ready signal
        check "signal $sig: running" $? "never got READY"
        kill -"$sig" "$app_pid"
        finish signal "signal $sig"
    done
}

case_no_display() {
    env -u DISPLAY "$smoke" close >nodisplay.out 2>nodisplay.err
    local status=$?
    check "no display: exit status 1" $((status != 1)) "got $status"
    grep -q 'cannot open the window' nodisplay.err
    check "no display: a clear error" $? "stderr: $(cat nodisplay.err)"
}

for test_case in case_draw case_close case_signal case_no_display; do
    "$test_case"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
