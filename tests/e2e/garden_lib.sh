# shellcheck shell=bash disable=SC2034  # the G_ globals are read by the scripts sourcing this
# Shared by the garden's end-to-end scripts (source it after lib.sh): starting the garden and
# waiting for its first frame, reading its window, the colours it draws and how they blend.

G_SKY="99 217 240"
G_GROUND="250 226 137"
# awk conditions on a pixel's r, g, b
G_RING='r >= 40 && r <= 110 && g <= 40 && b <= 40' # the (70,0,0) ring around the ground point
G_DARK='r + g + b < 150'                            # the black help text
G_SHOT=""                                           # the last screenshot g_wait_screen took
# grep arguments matching the garden file's notes on standard error: a save, and a start
# without --open beside a saved garden (runs keep their data directory in the work dir).
G_FILE_NOTES=(-e '^garden: saved the garden to ' -e '^garden: starting with an empty garden; the last one stays in ')

# Where the camera looks at start, (0,10,50) along -z with a 60 degree vertical field of view in
# 768 rows: a ground point D units ahead shows 665.1 * 10 / D pixels below the horizon (row 384).
G_FOCAL=665.1

# g_row_for_ground D: the window row of ground D units ahead of the start camera.
g_row_for_ground() { awk -v d="$1" -v f="$G_FOCAL" 'BEGIN { printf "%d", 384 + f * 10 / d + 0.5 }'; }

# g_start_garden ANSWER BINARY [ARGS...]: starts the garden answering its menu with ANSWER;
# waits for the menu, the focused window and a first frame with sky and ground.
g_start_garden() {
    e2e_start_app "$1" "${@:2}"
    e2e_wait_for_line '^ choose : $' "$E2E_APP_OUT" 15
    e2e_wait_window 30
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$E2E_WID" | tr '\n' ' ')
    case $geometry in
        *WIDTH=1024\ HEIGHT=768*) ;;
        *) e2e_fail "the window is not 1024x768: $geometry" ;;
    esac
    G_WX=$(sed -n 's/.*\<X=\([0-9-]*\).*/\1/p' <<<"$geometry")
    G_WY=$(sed -n 's/.*\<Y=\([0-9-]*\).*/\1/p' <<<"$geometry")
    g_wait_screen 20 "a first frame with sky above and ground below" g__first_frame
}

g__first_frame() {
    g_rgb_near "$G_SHOT" 512 150 "$G_SKY" 2 && g_rgb_near "$G_SHOT" 512 700 "$G_GROUND" 2
}

# g_mouse X Y: moves the pointer to window coordinates X Y.
g_mouse() { e2e_mouse "$1" "$2"; }

# g_shot FILE: the garden's window as an image, in window coordinates.
g_shot() {
    import -window "$E2E_WID" "$(e2e__path "$1")" 2>>"$E2E_W/import.err" ||
        e2e_fail "screenshot $1 failed"
}

# g_wait_screen SECONDS WHAT CHECK [ARGS...]: screenshots the window into G_SHOT until
# "CHECK ARGS..." succeeds; fails the test on timeout or when the garden exits. Every frame
# shown comes from an update after all earlier input, so a frame that shows the effect of the
# last input also shows the state later input will act on.
g_wait_screen() {
    local seconds=$1 what=$2 deadline
    shift 2
    deadline=$(($(e2e__now_us) + seconds * 1000000))
    G_SHOT=$E2E_W/screen.png
    while :; do
        g_shot "$G_SHOT"
        "$@" && return 0
        e2e__alive "$E2E_APP_PID" || e2e_fail "the garden exited while waiting for $what"
        (($(e2e__now_us) < deadline)) || e2e_fail "timed out after $seconds s waiting for $what"
        sleep 0.02
    done
}

# g_keep NAME: keeps a copy of the last screenshot (for the kept work dir on failure).
g_keep() { cp "$G_SHOT" "$E2E_W/$1"; }

# g_count FILE X Y W H CONDITION: how many pixels of the W x H box at X,Y meet the awk
# CONDITION on r, g, b.
g_count() {
    convert "$(e2e__path "$1")" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 | awk "{ r = \$1; g = \$2; b = \$3 } ($6) { n++ } END { print n + 0 }"
}

# g_rgb FILE X Y: "R G B" of one pixel.
g_rgb() { e2e_pixel "$@" || e2e_fail "could not read pixel $2,$3 of $1"; }

# g_rgb_near FILE X Y "R G B" TOL: true when each channel is within TOL.
g_rgb_near() {
    local rgb
    rgb=$(e2e_pixel "$1" "$2" "$3") || return 1
    g_close "$rgb" "$4" "$5"
}

# g_close "R G B" "R G B" TOL: true when each channel is within TOL.
g_close() {
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split(a, x, " "); split(b, y, " ");
        for (i = 1; i <= 3; i++) if (x[i] - y[i] > t || y[i] - x[i] > t) exit 1 }'
}

# g_expect_rgb FILE X Y "R G B" TOL WHAT: fails the test unless the pixel is that colour.
g_expect_rgb() {
    local rgb
    rgb=$(g_rgb "$1" "$2" "$3")
    g_close "$rgb" "$4" "$5" || e2e_fail "$6: pixel $2,$3 is ($rgb), expected ($4) +-$5"
}

# g_blend "R G B" ALPHA "R G B": a colour with alpha ALPHA (0-255) drawn over another.
g_blend() {
    awk -v f="$1" -v a="$2" -v b="$3" 'BEGIN { split(f, x, " "); split(b, y, " "); k = a / 255;
        printf "%d %d %d\n", x[1] * k + y[1] * (1 - k) + 0.5, x[2] * k + y[2] * (1 - k) + 0.5,
            x[3] * k + y[3] * (1 - k) + 0.5 }'
}

# g_unblend "R G B" ALPHA "R G B": which colour drawn with ALPHA over the second gives the first.
g_unblend() {
    awk -v p="$1" -v a="$2" -v b="$3" 'BEGIN { split(p, x, " "); split(b, y, " "); k = a / 255;
        printf "%d %d %d\n", (x[1] - y[1] * (1 - k)) / k + 0.5, (x[2] - y[2] * (1 - k)) / k + 0.5,
            (x[3] - y[3] * (1 - k)) / k + 0.5 }'
}

# g_keys COUNT KEY: presses KEY COUNT times.
g_keys() {
    [ "$1" -gt 0 ] || return 0
    local keys=()
    for ((i = 0; i < $1; i++)); do keys+=("$2"); done
    xdotool key --delay 3 "${keys[@]}" || e2e_fail "xdotool could not press $2"
}

# g_read_fps FILE: the number after "FPS: " in the help text, read glyph by glyph (8x13 cells,
# first line top at row 13, digits from column 88); empty when there is none.
g_read_fps() {
    convert "$(e2e__path "$1")" -crop 96x13+88+13 +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 | awk '
        BEGIN {
            # rows of the fixed 8x13 font, top to bottom
            n = split("0 0 18 24 42 42 42 42 42 24 18 0 0|0 0 10 30 50 10 10 10 10 10 7c 0 0|" \
                "0 0 3c 42 42 2 4 18 20 40 7e 0 0|0 0 7e 2 4 8 1c 2 2 42 3c 0 0|" \
                "0 0 4 c 14 24 44 44 7e 4 4 0 0|0 0 7e 40 40 5c 62 2 2 42 3c 0 0|" \
                "0 0 1c 20 40 40 5c 62 42 42 3c 0 0|0 0 7e 2 4 8 8 10 10 20 20 0 0|" \
                "0 0 3c 42 42 42 3c 42 42 42 3c 0 0|0 0 3c 42 42 46 3a 2 2 4 38 0 0|" \
                "0 0 0 0 0 0 0 0 0 10 38 10 0", g, "|")
            for (i = 1; i <= n; i++) glyph[g[i]] = i <= 10 ? i - 1 : "."
        }
        { i = NR - 1; if ($1 + $2 + $3 < 150) ink[int((i % 96) / 8), int(i / 96)] += 2 ^ (7 - i % 8) }
        END {
            for (c = 0; c < 12; c++) {
                key = ""
                for (y = 0; y < 13; y++) key = key (y ? " " : "") sprintf("%x", ink[c, y])
                if (!(key in glyph)) break
                text = text glyph[key]
            }
            print text
        }'
}

# g_ring_at X Y: true when the last screenshot shows the ring around the pointer at X,Y (its
# pixels left and right of it; a ring 33 to 60 units ahead is 20 to 45 pixels wide each side).
g_ring_at() {
    [ "$(g_count "$G_SHOT" $(($1 - 45)) $(($2 - 8)) 25 16 "$G_RING")" -ge 3 ] &&
        [ "$(g_count "$G_SHOT" $(($1 + 20)) $(($2 - 8)) 25 16 "$G_RING")" -ge 3 ]
}

# g_port_free PORT: no listening TCP socket (state 0A) on the port, as before starting a
# headset emulator on the garden's fixed port.
g_port_free() {
    ! awk -v p="$(printf ':%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 4) == p \
        { found = 1 } END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# g_wait_until SECONDS WHAT CONDITION: waits until the eval'd CONDITION holds.
g_wait_until() { e2e__wait_until "$@"; }

# g_wait_lines PATTERN COUNT SECONDS: waits until the garden's stdout has COUNT lines matching
# the extended regex PATTERN.
g_wait_lines() {
    local q
    printf -v q '%q' "$1"
    e2e__wait_until "$3" "$2 lines matching '$1' on the garden's stdout" \
        "[ \"\$(grep -Ec -- $q '$E2E_APP_OUT')\" -ge $2 ]" "$E2E_APP_PID"
}

# g_rec_time: seconds from the start of the recording (e2e_start_recording) to now.
g_rec_time() { awk -v us="$(($(e2e__now_us) - E2E_REC_START_US))" 'BEGIN { printf "%.3f", us / 1e6 }'; }

# g_wait_recorded T: waits until the recording holds its first T seconds.
g_wait_recorded() {
    local bytes
    bytes=$(awk -v t="$1" 'BEGIN { printf "%d", 44 + t * 44100 * 4 }')
    e2e__wait_until $((${1%.*} + 15)) "the recording to reach $1 s" \
        "[ \"\$(stat -c %s '$E2E_REC_FILE')\" -ge $bytes ]" "$E2E_REC_PID"
}
