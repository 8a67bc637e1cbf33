#!/usr/bin/env bash
# Closing the garden and finding it again: two trees planted, Escape saves them to the data
# directory; a start without options is empty and leaves that file alone; --open brings the
# trees back where they were (r removes one, as in any garden); SIGTERM saves that, keeping
# the file it started from as .bak. Standard output carries only the garden's usual lines.
# Usage: garden_file_e2e.sh PATH/TO/garden
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
e2e_init
[ -x "$GARDEN" ] || e2e_fail "usage: $0 PATH/TO/garden (got '$GARDEN')"
e2e_need import convert od awk cmp

FILE=$XDG_DATA_HOME/affect-garden/garden.agf
PLANT_Y=$(g_row_for_ground 50)
REMOVE_Y=$(g_row_for_ground 40)
TREE_X=(512 100) # pointer columns: the trees stand 31 units apart, out of each other's reach
SPHERE_Y=490     # a row inside the sphere of a tree planted 50 units ahead
not_ground() { ! g_close "$(g_rgb "$G_SHOT" "$1" "$SPHERE_Y")" "$G_GROUND" 20; }
both_trees() { not_ground "${TREE_X[0]}" && not_ground "${TREE_X[1]}"; }
# A box around a sphere with no pixel off the ground colour, in two screenshots running (a
# singing tree may be drawn turned off its place in a frame).
plain_streak=0
plain_ground() { # X
    if [ "$(g_count "$G_SHOT" $(($1 - 30)) $((SPHERE_Y - 20)) 60 35 \
        "r < 248 || r > 252 || g < 224 || g > 228 || b < 135 || b > 139")" -eq 0 ]; then
        plain_streak=$((plain_streak + 1))
    else
        plain_streak=0
    fi
    [ $plain_streak -ge 2 ]
}
expect_err() { # PATTERN WHAT
    grep -Eq -- "$1" "$E2E_APP_ERR" ||
        e2e_fail "$2: no line matching '$1' on standard error: $(cat "$E2E_APP_ERR")"
}
quit_with() { # KEY-or-SIGNAL
    local status
    if [ "$1" = TERM ]; then kill -TERM "$E2E_APP_PID"; else e2e_key "$1"; fi
    e2e_wait_exit "$E2E_APP_PID" 20
    status=$?
    [ "$status" -eq 0 ] || e2e_fail "the garden exited with status $status after $1"
}

e2e_start_xvfb
e2e_start_pulse

# ---- plant two trees, Escape: saved ------------------------------------------------------------
g_start_garden 3 "$GARDEN"
for k in 0 1; do
    g_mouse "${TREE_X[k]}" "$PLANT_Y"
    g_wait_screen 10 "the ring where tree $((k + 1)) goes" g_ring_at "${TREE_X[k]}" "$PLANT_Y"
    e2e_key space
    g_wait_lines '^treewidth inf$' $((k + 1)) 10
done
g_wait_screen 10 "both trees" both_trees
g_keep planted.png
quit_with Escape
expect_err "^garden: saved the garden to $FILE \(2 trees, 2 branches\)$" "Escape"
[ -s "$FILE" ] || e2e_fail "no garden file at $FILE"
cp "$FILE" "$E2E_W/first.agf"
grep -q 'garden' "$E2E_APP_OUT" && e2e_fail "the garden's notes went to standard output"
e2e_log "saved: $(stat -c %s "$FILE") bytes"

# ---- no options: an empty garden, and the saved one left alone ---------------------------------
g_start_garden 3 "$GARDEN"
menu_only=$E2E_APP_OUT
expect_err "^garden: starting with an empty garden; the last one stays in $FILE \(garden --open $FILE\)$" \
    "a start without options"
g_mouse 512 200
plain_streak=0
g_wait_screen 10 "plain ground where the first tree stood" plain_ground "${TREE_X[0]}"
plain_streak=0
g_wait_screen 10 "plain ground where the second tree stood" plain_ground "${TREE_X[1]}"
quit_with Escape
cmp -s "$FILE" "$E2E_W/first.agf" || e2e_fail "an unchanged empty garden was saved over $FILE"
[ -e "$FILE.bak" ] && e2e_fail "an unchanged garden made a backup"
grep -q 'saved' "$E2E_APP_ERR" && e2e_fail "an unchanged garden was saved: $(cat "$E2E_APP_ERR")"

# ---- --open: the trees are back; r removes one; SIGTERM saves ----------------------------------
g_start_garden 3 "$GARDEN" --open "$FILE"
expect_err "^garden: opened $FILE \(2 trees, 2 branches\)$" "--open"
g_mouse 512 200
g_wait_screen 10 "both trees back" both_trees
g_keep reopened.png
g_mouse "${TREE_X[0]}" "$REMOVE_Y"
g_wait_screen 10 "the first tree behind the ring, within reach" g_ring_at "${TREE_X[0]}" "$REMOVE_Y"
e2e_key r
plain_streak=0
g_wait_screen 10 "r to remove the reopened tree" plain_ground "${TREE_X[0]}"
not_ground "${TREE_X[1]}" || e2e_fail "the other reopened tree went too"
quit_with TERM
expect_err "^garden: saved the garden to $FILE \(1 tree, 1 branch\)$" "SIGTERM"
cmp -s "$FILE.bak" "$E2E_W/first.agf" || e2e_fail "$FILE.bak is not the garden the run opened"
cmp -s "$E2E_APP_OUT" "$menu_only" ||
    e2e_fail "standard output differs from a plain start: $(diff "$menu_only" "$E2E_APP_OUT")"
e2e_pass
