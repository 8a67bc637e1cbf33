#!/usr/bin/env bash
# Planting and removing trees with no headset: space plants a grey tree under the pointer; twenty
# trees around the camera sing their clarinet without gaps; r removes each, then all is silent.
# Usage: growth_audio_e2e.sh PATH/TO/garden
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
e2e_init
[ -x "$GARDEN" ] || e2e_fail "usage: $0 PATH/TO/garden (got '$GARDEN')"
e2e_need import convert od awk sox soxi

# With all scores 0 a tree sounds its first step for ever, or stays silent when that step is a
# rest (7 times in 10): twenty trees are all silent once in about 1250 runs.
ROWS=4
COLS=5
SIDE_STEP=31 # units between the trees of a row, walked with d or a
ROW_STEP=38  # units between rows, walked with w or s
# The trees are planted from two pointer rows in turn, 50 and 43.5 units ahead, so that every
# new pointer position shows a ring of its own: the sign that the garden has taken in the
# camera's move and the pointer before space is pressed. That keeps each tree at least 31.5
# units from the others, out of reach (30), so that space plants rather than grows. Each tree
# is removed from a spot 10 (8.5) units nearer, where the ring shows in front of the tree and
# the tree is the nearest in reach.
PX=512
PLANT_Y=("$(g_row_for_ground 50)" "$(g_row_for_ground 43.5)")
REMOVE_Y=("$(g_row_for_ground 40)" "$(g_row_for_ground 35)")
SPHERE_Y=(490 500)     # a row inside the sphere of a tree planted from there
SPHERE_BOX_Y=(470 480) # top of a 60x35 box around that sphere, clear of the ring
LISTEN_X=70            # where the camera listens: among the trees, off-centre
LISTEN_FORWARD=100
AUDIBLE_RMS=0.0001     # silence is exactly 0; the farthest tree sounding alone gives ~0.0005
SILENT_RMS=0.00002
DROPOUT_BELOW_DB=35    # a 10 ms window this far below the level is a gap, not beating tones
GREY_MIN=25            # a grey branch's channels: 0.1 .. 0.6 of 255
GREY_MAX=153

e2e_start_xvfb
e2e_start_pulse
e2e_start_recording garden.wav
g_start_garden 3 "$GARDEN"

# ---- walking the grid ------------------------------------------------------------------------
cam_x=0 # the camera's offset from its start, in units: right, and forward
cam_f=0
go_to() { # X FORWARD
    local dx=$(($1 - cam_x)) df=$(($2 - cam_f))
    if [ $dx -ge 0 ]; then g_keys $dx d; else g_keys $((-dx)) a; fi
    if [ $df -ge 0 ]; then g_keys $df w; else g_keys $((-df)) s; fi
    cam_x=$1
    cam_f=$2
}
# Tree k: rows walked to and fro, so that consecutive trees are one step apart.
tree_x() {
    local row=$(($1 / COLS)) col=$(($1 % COLS))
    [ $((row % 2)) -eq 0 ] || col=$((COLS - 1 - col))
    echo $((col * SIDE_STEP))
}
tree_forward() { echo $(($1 / COLS * ROW_STEP)); }
not_ground() { ! g_close "$(g_rgb "$G_SHOT" "$1" "$2")" "$G_GROUND" 20; }

# ---- space plants the trees; the first, at the world origin, prints two lines and is grey ----
TREES=$((ROWS * COLS))
for ((k = 0; k < TREES; k++)); do
    spot=$((k % 2))
    go_to "$(tree_x $k)" "$(tree_forward $k)"
    g_mouse "$PX" "${PLANT_Y[spot]}"
    g_wait_screen 10 "the ring under the pointer where tree $((k + 1)) goes" \
        g_ring_at "$PX" "${PLANT_Y[spot]}"
    e2e_key space
    g_wait_lines '^treewidth inf$' $((k + 1)) 10
    if [ $k -eq 0 ]; then
        g_wait_lines '^1$' 1 10
        after_menu=$(sed '1,/^ choose : $/d' "$E2E_APP_OUT" | tr '\n' '|')
        [ "$after_menu" = "treewidth inf|1|" ] ||
            e2e_fail "planting a tree printed '$after_menu', expected 'treewidth inf|1|'"
        g_wait_screen 10 "the first tree's sphere" not_ground "$PX" "${SPHERE_Y[0]}"
        g_keep first_tree.png
        # One flat colour over the sphere, a grey branch drawn with alpha 200 over the ground.
        first=$(g_rgb "$G_SHOT" "$PX" "${SPHERE_Y[0]}")
        for p in "500 500" "530 475"; do
            read -r x y <<<"$p"
            g_expect_rgb "$G_SHOT" "$x" "$y" "$first" 2 "the sphere is not one flat colour"
        done
        branch=$(g_unblend "$first" 200 "$G_GROUND")
        e2e_log "first tree: sphere pixel ($first), so the branch is ($branch) under alpha 200"
        read -r r g b <<<"$branch"
        e2e_expect "the first branch is ($branch), not grey: channels $GREY_MIN..$GREY_MAX" \
            "$r >= $GREY_MIN - 3 && $r <= $GREY_MAX + 3 && $g >= $GREY_MIN - 3 && \
             $g <= $GREY_MAX + 3 && $b >= $GREY_MIN - 3 && $b <= $GREY_MAX + 3"
    fi
done
# Every space planted a tree of one branch; nothing grew.
others=$(sed '1,/^ choose : $/d' "$E2E_APP_OUT" | grep -Evc '^(treewidth inf|1|a)$')
[ "$others" -eq 0 ] || e2e_fail "$others unexpected lines on stdout while planting"
[ "$(grep -c '^1$' "$E2E_APP_OUT")" -eq "$TREES" ] ||
    e2e_fail "$(grep -c '^1$' "$E2E_APP_OUT") octave rows printed for $TREES new trees"
e2e_log "planted $TREES trees"

# ---- among the trees: the clarinets sound, without gaps (measured at the end) ---------------
go_to $LISTEN_X $LISTEN_FORWARD
listen=$(g_rec_time)
g_wait_recorded "$(awk -v t="$listen" 'BEGIN { print t + 3.5 }')"
from=$(awk -v t="$listen" 'BEGIN { print t + 0.4 }')
to=$(awk -v t="$listen" 'BEGIN { print t + 3.4 }')

# ---- r removes each tree, walking back along the rows ---------------------------------------
tree_before_r() { g_ring_at "$PX" "${REMOVE_Y[$1]}" && not_ground "$PX" "${SPHERE_Y[$1]}"; }
empty_streak=0
# A tree that sings may be drawn turned about the world origin in a frame, off its place.
tree_gone() { # the box around the sphere is plain ground in two screenshots running
    if [ "$(g_count "$G_SHOT" $((PX - 30)) "${SPHERE_BOX_Y[$1]}" 60 35 \
        "r < 248 || r > 252 || g < 224 || g > 228 || b < 135 || b > 139")" -eq 0 ]; then
        empty_streak=$((empty_streak + 1))
    else
        empty_streak=0
    fi
    [ $empty_streak -ge 2 ]
}
for ((k = TREES - 1; k >= 0; k--)); do
    spot=$((k % 2))
    go_to "$(tree_x $k)" "$(tree_forward $k)"
    g_mouse "$PX" "${REMOVE_Y[spot]}"
    g_wait_screen 10 "tree $((k + 1)) behind the ring, within reach" tree_before_r $spot
    e2e_key r
    removed_at=$(g_rec_time)
    empty_streak=0
    g_wait_screen 10 "r to remove tree $((k + 1))" tree_gone $spot
done
e2e_log "removed all trees"
g_wait_recorded "$(awk -v t="$removed_at" 'BEGIN { print t + 1.5 }')"
e2e_stop_recording

rms=$(e2e_rms garden.wav "$from" "$to") || e2e_fail "could not measure the trees' sound"
trough=$(e2e_dropouts garden.wav "$from" "$to") || e2e_fail "could not measure dropouts"
level_db=$(awk -v r="$rms" 'BEGIN { printf "%.2f", (r > 0 ? 20 * log(r) / log(10) : -999) }')
quiet_from=$(awk -v t="$removed_at" 'BEGIN { print t + 0.3 }')
quiet_to=$(awk -v t="$removed_at" 'BEGIN { print t + 1.4 }')
after=$(e2e_rms garden.wav "$quiet_from" "$quiet_to") || e2e_fail "could not measure the end"
e2e_log "among $TREES trees ($from-$to s): RMS $rms ($level_db dB), quietest 10 ms $trough dB;" \
    "after the last r ($quiet_from-$quiet_to s): RMS $after"
e2e_expect "the trees are silent among them: RMS $rms" "$rms >= $AUDIBLE_RMS"
e2e_expect "a dropout: a 10 ms window fell to $trough dB, the level is $level_db dB" \
    "$trough >= $level_db - $DROPOUT_BELOW_DB"
e2e_expect "sound goes on after the last tree was removed: RMS $after" "$after <= $SILENT_RMS"

e2e_pass
