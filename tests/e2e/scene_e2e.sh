#!/usr/bin/env bash
# The garden's picture with no headset: sky over ground, the help text and colour key that h
# hides and shows again, the ring under the pointer only over the ground; Escape ends cleanly.
# Usage: scene_e2e.sh PATH/TO/garden
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
e2e_init
[ -x "$GARDEN" ] || e2e_fail "usage: $0 PATH/TO/garden (got '$GARDEN')"
e2e_need import convert od awk

# Away from the help text (top left), the colour key (top right) and the pointer.
SKY_POINTS=("512 150" "200 300" "1000 360" "700 60")
GROUND_POINTS=("100 700" "512 450" "900 600" "512 760")
HELP_BOX=(40 10 200 100) # x y w h around the help text
KEY_BOX=(824 10 90 45)   # around the score names beside the colour key
HELP_DARK_MIN=500
KEY_DARK_MIN=200
# The key's swatches: x y, and the colour drawn there with alpha 205 over the sky.
SWATCHES=("929 19|247 63 104" "929 33|15 247 25" "929 47|50 129 255")

e2e_start_xvfb
e2e_start_pulse # a private null sink: the garden's sound goes nowhere real
g_start_garden 3 "$GARDEN"

# ---- the ring lies around the ground point under the pointer --------------------------------
PX=300
PY=$(g_row_for_ground 40)
near_pointer=($((PX - 60)) $((PY - 20)) 120 40)
g_mouse "$PX" "$PY"
g_wait_screen 10 "the ring around the ground point under the pointer" g_ring_at "$PX" "$PY"
g_keep ring.png
ring_total=$(g_count "$G_SHOT" 0 0 1024 768 "$G_RING")
ring_near=$(g_count "$G_SHOT" "${near_pointer[@]}" "$G_RING")
e2e_log "ring: $ring_total pixels, $ring_near of them within 60 px of the pointer"
e2e_expect "$((ring_total - ring_near)) ring-coloured pixels far from the pointer" \
    "$ring_total == $ring_near"

# ---- pointer over the sky: no ring anywhere ------------------------------------------------
ring_gone() { [ "$(g_count "$G_SHOT" "${near_pointer[@]}" "$G_RING")" -eq 0 ]; }
g_mouse 600 200
g_wait_screen 10 "the ring to go when the pointer is over the sky" ring_gone
g_keep sky_pointer.png
ring_total=$(g_count "$G_SHOT" 0 0 1024 768 "$G_RING")
e2e_expect "$ring_total ring-coloured pixels with the pointer over the sky" "$ring_total == 0"

# ---- sky, ground, help text and colour key --------------------------------------------------
for p in "${SKY_POINTS[@]}"; do
    read -r x y <<<"$p"
    g_expect_rgb "$G_SHOT" "$x" "$y" "$G_SKY" 2 "sky"
done
for p in "${GROUND_POINTS[@]}"; do
    read -r x y <<<"$p"
    g_expect_rgb "$G_SHOT" "$x" "$y" "$G_GROUND" 2 "ground"
done
help_dark=$(g_count "$G_SHOT" "${HELP_BOX[@]}" "$G_DARK")
key_dark=$(g_count "$G_SHOT" "${KEY_BOX[@]}" "$G_DARK")
e2e_log "dark text pixels: help $help_dark, score names $key_dark"
e2e_expect "only $help_dark dark pixels in the help text box" "$help_dark >= $HELP_DARK_MIN"
e2e_expect "only $key_dark dark pixels beside the colour key" "$key_dark >= $KEY_DARK_MIN"
for s in "${SWATCHES[@]}"; do
    read -r x y <<<"${s%|*}"
    want=$(g_blend "${s#*|}" 205 "$G_SKY")
    e2e_log "swatch at $x,$y: ($(g_rgb "$G_SHOT" "$x" "$y")), expected ($want)"
    g_expect_rgb "$G_SHOT" "$x" "$y" "$want" 3 "colour key swatch of (${s#*|})"
done
fps=$(g_read_fps "$G_SHOT")
[[ $fps =~ ^[0-9]+(\.[0-9]+)?$ ]] || e2e_fail "no number after 'FPS:' in the help text (read '$fps')"
e2e_log "empty scene: the help text shows FPS $fps ($(awk -v f="$fps" \
    'BEGIN { printf "%.1f", (f > 0 ? 1000 / f : 0) }') ms a frame)"

# ---- h hides the help text and the key, h shows them again ----------------------------------
help_is() { # shown|hidden
    local text key s x y want
    text=$(g_count "$G_SHOT" "${HELP_BOX[@]}" "$G_DARK")
    key=$(g_count "$G_SHOT" "${KEY_BOX[@]}" "$G_DARK")
    if [ "$1" = hidden ]; then
        [ "$text" -eq 0 ] && [ "$key" -eq 0 ] || return 1
    else
        [ "$text" -ge "$HELP_DARK_MIN" ] && [ "$key" -ge "$KEY_DARK_MIN" ] || return 1
    fi
    for s in "${SWATCHES[@]}"; do
        read -r x y <<<"${s%|*}"
        want=$G_SKY
        [ "$1" = hidden ] || want=$(g_blend "${s#*|}" 205 "$G_SKY")
        g_rgb_near "$G_SHOT" "$x" "$y" "$want" 3 || return 1
    done
}
e2e_key h
g_wait_screen 10 "h to hide the help text and the colour key" help_is hidden
g_keep help_hidden.png
e2e_key h
g_wait_screen 10 "a second h to show the help text and the colour key again" help_is shown

# ---- Escape ends the program cleanly --------------------------------------------------------
e2e_key Escape
e2e_wait_exit "$E2E_APP_PID" 15
status=$?
[ "$status" -eq 0 ] || e2e_fail "Escape: the garden exited with status $status"
grep -q 'OF app is being terminated!' "$E2E_APP_ERR" ||
    e2e_fail "Escape: no 'OF app is being terminated!' on stderr"

e2e_pass
