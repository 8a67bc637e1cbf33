#!/usr/bin/env bash
# The headset service's window under a real OSC sender: the four sensors on the head outline
# take the colour of their contact (good, fair, off, unknown) and follow it, fall back to
# unknown when the sender goes silent, and the score plots draw the smoothed and the raw line.
# Usage: service_window_e2e.sh PATH/TO/headset-service
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"

SERVICE=${1:-}
e2e_init
[ -x "$SERVICE" ] || e2e_fail "usage: $0 PATH/TO/headset-service (got '$SERVICE')"
e2e_need import convert oscsend awk

# The service window is 1000 x 740; its head column is 400 px wide with a 30 px title, so the
# head's radius is 146.7 px around (210, 229.3) and the sensors sit at these centres.
SENSORS=("74 273" "137 115" "283 115" "346 273") # TP9 AF7 AF8 TP10
GOOD="40 200 80"
FAIR="245 190 20"
OFF="230 45 45"
UNKNOWN="125 125 130"
# The plots' drawing areas, below each title and above the time labels: x, y, width, height.
PLOTS=("480 305 490 75" "480 465 490 75" "480 625 490 75")
SMOOTHED=("15 247 25" "50 129 255" "247 63 104")
PANEL="32 33 38"

PHASE=$E2E_W/phase
echo "1 2 4 0" >"$PHASE"
# Band powers every 100 ms with the horseshoe from the phase file; alpha and beta wander so
# that the raw line leaves the smoothed one.
cat >"$E2E_W/sender.sh" <<'SENDER'
port=$1 phase=$2 i=0
while :; do
    read -r h1 h2 h3 h4 <"$phase"
    if [ "$h1" = pause ]; then sleep 0.1; continue; fi
    read -r a7 a8 b <<<"$(awk -v i=$i 'BEGIN { printf "%.3f %.3f %.3f", 0.85 + 0.15 * sin(i / 9),
        0.85 - 0.15 * sin(i / 9), 0.6 + 0.2 * sin(i / 5) + 0.1 * sin(i * 2.3) }')"
    oscsend 127.0.0.1 "$port" /muse/elements/theta_absolute ffff 0.9 0.9 0.9 0.9
    oscsend 127.0.0.1 "$port" /muse/elements/alpha_absolute ffff 0.8 "$a7" "$a8" 0.8
    oscsend 127.0.0.1 "$port" /muse/elements/beta_absolute ffff "$b" "$b" "$b" "$b"
    oscsend 127.0.0.1 "$port" /muse/elements/horseshoe ffff "$h1" "$h2" "$h3" "$h4"
    oscsend 127.0.0.1 "$port" /muse/elements/touching_forehead i 1
    i=$((i + 1))
    sleep 0.1
done
SENDER

e2e_start_xvfb
e2e_start_app "" "$SERVICE" --port 0 --engine-port 0 --osc-preset bandpower --osc-port 0 \
    --osc-smoothing 1
SERVICE_PID=$E2E_APP_PID
SERVICE_OUT=$E2E_APP_OUT
SERVICE_ERR=$E2E_APP_ERR
e2e_wait_for_line "listening on 127\.0\.0\.1:" "$SERVICE_OUT" 15
ENGINE_PORT=$(sed -n 's/.*local engine listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$SERVICE_OUT")
OSC_PORT=$(sed -n 's/.*OSC (bandpower) on udp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$SERVICE_OUT")
[ -n "$ENGINE_PORT" ] && [ -n "$OSC_PORT" ] ||
    e2e_fail "the service did not name its ports: $(tr '\n' '|' <"$SERVICE_OUT")"
e2e_wait_window 15
read -r WIDTH HEIGHT <<<"$(xdotool getwindowgeometry --shell "$E2E_WID" |
    sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' ')"
[ "$WIDTH x $HEIGHT" = "1000 x 740" ] || e2e_fail "the service window is $WIDTH x $HEIGHT"

# A client that reads the states, as the garden would, so the delivery delay is measured too.
e2e_start_app "" bash -c "exec cat </dev/tcp/127.0.0.1/$ENGINE_PORT >/dev/null"
e2e_start_app "" bash "$E2E_W/sender.sh" "$OSC_PORT" "$PHASE"
e2e_wait_for_line "osc: (receiving|no data for valence)" "$SERVICE_ERR" 15

SHOT=$E2E_W/window.png
shot() { import -window "$E2E_WID" "$SHOT" 2>>"$E2E_W/import.err" || e2e_fail "screenshot failed"; }
near() { # R G B EXPECTED_R EXPECTED_G EXPECTED_B TOLERANCE
    awk -v r="$1" -v g="$2" -v b="$3" -v R="$4" -v G="$5" -v B="$6" -v t="$7" \
        'BEGIN { d = r - R; e = g - G; f = b - B; exit !(d*d <= t*t && e*e <= t*t && f*f <= t*t) }'
}
sensors_are() { # four colours, TP9 AF7 AF8 TP10
    local i x y rgb want=("$@")
    shot
    for i in 0 1 2 3; do
        read -r x y <<<"${SENSORS[$i]}"
        rgb=$(e2e_pixel "$SHOT" "$x" "$y") || return 1
        # shellcheck disable=SC2086
        near $rgb ${want[$i]} 3 || return 1
    done
}
wait_sensors() { # WHAT COLOUR COLOUR COLOUR COLOUR
    local what=$1 deadline=$((SECONDS + 15))
    shift
    until sensors_are "$@"; do
        [ $SECONDS -lt $deadline ] || e2e_fail "the sensors did not show $what"
        sleep 0.2
    done
    e2e_log "sensors show $what"
}

wait_sensors "good, fair, off, unknown" "$GOOD" "$FAIR" "$OFF" "$UNKNOWN"
cp "$SHOT" "$E2E_W/contact-mixed.png"
echo "4 1 1 2" >"$PHASE"
wait_sensors "off, good, good, fair" "$OFF" "$GOOD" "$GOOD" "$FAIR"

# ---- the plots: every score's smoothed line, and a raw line apart from it where it moves ---
sleep 3 # a few seconds of lines
shot
cp "$SHOT" "$E2E_W/plots.png"
count_near() { # FILE X Y W H R G B FUZZ%: pixels of that colour in the rectangle
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -fuzz "${9}%" -fill white \
        -opaque "rgb($6,$7,$8)" -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}
for i in 0 1 2; do
    read -r x y w h <<<"${PLOTS[$i]}"
    read -r r g b <<<"${SMOOTHED[$i]}"
    n=$(count_near "$SHOT" "$x" "$y" "$w" "$h" "$r" "$g" "$b" 3)
    e2e_log "plot $i: $n pixels of the smoothed line"
    e2e_expect "plot $i: $n pixels of its smoothed line, want at least 40" "$n >= 40"
done
# The raw line is the score colour at alpha 110 over the panel.
for i in 0 1; do
    read -r x y w h <<<"${PLOTS[$i]}"
    read -r r g b <<<"${SMOOTHED[$i]}"
    read -r pr pg pb <<<"$PANEL"
    raw=$(awk -v c="$r $g $b" -v p="$pr $pg $pb" 'BEGIN { split(c, C); split(p, P);
        for (k = 1; k <= 3; k++) printf "%d ", (C[k] * 110 + P[k] * 145) / 255 + 0.5 }')
    # shellcheck disable=SC2086
    n=$(count_near "$SHOT" "$x" "$y" "$w" "$h" $raw 6)
    e2e_log "plot $i: $n pixels of the raw line"
    e2e_expect "plot $i: $n pixels of its raw line, want at least 10" "$n >= 10"
done

# ---- the sender falls silent: after a second no sensor's contact is known -----------------
echo "pause" >"$PHASE"
wait_sensors "unknown after the sender fell silent" "$UNKNOWN" "$UNKNOWN" "$UNKNOWN" "$UNKNOWN"

kill -TERM "$SERVICE_PID"
e2e_wait_exit "$SERVICE_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "the service exited with status $status on TERM"
e2e_pass
