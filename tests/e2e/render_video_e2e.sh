#!/usr/bin/env bash
# A session recorded on the headset emulator (plant, grow, turn, plant again), then rendered:
# once to PNG frames and a WAV file, twice to an MP4 video. The video holds one H.264 and one
# AAC stream as long as the session; its frames are the PNGs of the frames on screen at their
# times and its sound is the WAV file's, after lossy encoding; both videos are the same bytes.
# A progress line goes to standard error. A video file that cannot be written is refused with
# status 2 before any window opens.
# Usage: render_video_e2e.sh PATH/TO/garden PATH/TO/headset-emulator PATH/TO/wav_correlate
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/garden_lib.sh"

GARDEN=${1:-}
EMULATOR=${2:-}
CORRELATE=${3:-}
e2e_init
[ -x "$GARDEN" ] && [ -x "$EMULATOR" ] && [ -x "$CORRELATE" ] ||
    e2e_fail "usage: $0 PATH/TO/garden PATH/TO/headset-emulator PATH/TO/wav_correlate"
e2e_need ffmpeg ffprobe compare identify awk cmp

FPS=30             # the video's constant frame rate
MIN_PSNR=30        # dB, a decoded video frame against its PNG; a wrong frame scores below it
MIN_CORRELATION=0.98
PORT=1726 # the garden's fixed emulator port
SESSION=$E2E_W/run.session
PX=512
PY=$(g_row_for_ground 30)
FAR_Y=$(g_row_for_ground 90)


e2e_start_xvfb
e2e_start_pulse

# ---- the recorded run ------------------------------------------------------------------------
g_wait_until 30 "port $PORT to be free (is another headset emulator running?)" "g_port_free $PORT"
e2e_start_app "" "$EMULATOR" --headless --port "$PORT" --valence 0.4 --excitement 0.6 \
    --engagement 0.95
emulator_pid=$E2E_APP_PID
e2e_wait_for_line "listening on 127\.0\.0\.1:$PORT" "$E2E_APP_OUT" 15
g_start_garden 2 "$GARDEN" --record "$SESSION" --seed 20261218 --no-save
recorded_pid=$E2E_APP_PID
g_wait_lines '^USER ADDED$' 1 15
g_mouse "$PX" "$PY"
g_wait_screen 10 "the ring under the pointer" g_ring_at "$PX" "$PY"
e2e_key space # plant
g_wait_lines '^treewidth ' 1 10
for _ in 1 2 3; do
    e2e_key space
    sleep 0.1
done
e2e_keydown Left
sleep 0.3
e2e_keyup Left
g_mouse "$PX" "$FAR_Y"
sleep 0.2
e2e_key space # a second tree
sleep 0.3
e2e_key Escape
status=0
e2e_wait_exit "$recorded_pid" 20 || status=$?
[ "$status" -eq 0 ] || e2e_fail "the recorded run exited with status $status"
e2e__stop_pid "$emulator_pid" emulator
frames=$(grep -c '^frame ' "$SESSION")
duration_us=$(sed -n 's/^end [0-9]* \([0-9]*\)$/\1/p' "$SESSION")
[ "$frames" -gt 0 ] && [ -n "$duration_us" ] || e2e_fail "the session file has no frames or end"
e2e_log "recorded $frames frames, $duration_us us"

# ---- rendered: the existing PNG and WAV output, then the video twice -------------------------
rendered() { # WHAT: the last run ended with status 0 and printed no error
    status=0
    e2e_wait_exit "$E2E_APP_PID" 120 || status=$?
    [ "$status" -eq 0 ] || e2e_fail "$1 exited with status $status: $(head -3 "$E2E_APP_ERR" | tr '\n' '|')"
}
e2e_start_app "" "$GARDEN" --replay "$SESSION" --no-save --render-frames "$E2E_W/frames" \
    --render-wav "$E2E_W/render.wav"
rendered "the PNG and WAV rendering"
for video in first second; do
    start_us=$(e2e__now_us)
    e2e_start_app "" "$GARDEN" --replay "$SESSION" --no-save --render-video "$E2E_W/$video.mp4"
    rendered "the $video video rendering"
    e2e_log "the $video video took $((($(e2e__now_us) - start_us) / 1000)) ms"
done
# Not a terminal: a progress line every tenth of the way, the last one at the last frame.
grep -Eq "^garden: --render-video $E2E_W/second\.mp4: frame $frames of $frames, 0:00 left$" \
    "$E2E_APP_ERR" || e2e_fail "no closing progress line: $(tail -2 "$E2E_APP_ERR" | tr '\n' '|')"
progress=$(grep -c -- "--render-video .*: frame [0-9]* of $frames, [0-9]*:[0-9][0-9] left$" "$E2E_APP_ERR")
[ "$progress" -ge 5 ] && [ "$progress" -le 10 ] || e2e_fail "$progress progress lines, expected 5 to 10"
cmp -s "$E2E_W/first.mp4" "$E2E_W/second.mp4" || e2e_fail "two renderings of the session differ"

# ---- the streams -----------------------------------------------------------------------------
probe() { # STREAM ENTRIES [OPTIONS]: one stream's entries, key=value a line
    ffprobe -v error -select_streams "$1" -show_entries "stream=$2" "${@:3}" -of default=nw=1 \
        "$E2E_W/first.mp4"
}
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$E2E_W/first.mp4" | tr '\n' ' ')
[ "$streams" = "video audio " ] || e2e_fail "the video's streams are '$streams', expected one video, one audio"
video=$(probe v codec_name,width,height,r_frame_rate,pix_fmt,duration,nb_read_frames \
    -count_frames | tr '\n' ' ')
audio=$(probe a codec_name,sample_rate,channels,duration | tr '\n' ' ')
e2e_log "video: $video"
e2e_log "audio: $audio"
case $video in
    "codec_name=h264 width=1024 height=768 pix_fmt=yuv420p r_frame_rate=$FPS/1 "*) ;;
    *) e2e_fail "the video stream is not 1024x768 H.264 at $FPS frames a second: $video" ;;
esac
case $audio in
    "codec_name=aac sample_rate=44100 channels=2 "*) ;;
    *) e2e_fail "the audio stream is not 44100 Hz stereo AAC: $audio" ;;
esac
want_frames=$(((duration_us * FPS + 999999) / 1000000))
video_frames=$(sed -n 's/.*nb_read_frames=\([0-9]*\).*/\1/p' <<<"$video")
[ "$video_frames" -eq "$want_frames" ] ||
    e2e_fail "$video_frames video frames decode, $duration_us us at $FPS a second call for $want_frames"
for entry in "video|$video" "audio|$audio"; do
    seconds=$(sed -n 's/.*duration=\([0-9.]*\).*/\1/p' <<<"${entry#*|}")
    e2e_expect "the ${entry%%|*} lasts $seconds s, the session $duration_us us (more than a frame apart)" \
        "($seconds - $duration_us / 1e6) <= 1 / $FPS && ($duration_us / 1e6 - $seconds) <= 1 / $FPS"
done

# ---- the pictures: video frame k shows the last replayed frame recorded at or before k / FPS --
frame_times=$E2E_W/frame_times
awk '$1 == "frame" { print $3 }' "$SESSION" >"$frame_times"
png_for_video_frame() { # K: the PNG of the replayed frame on screen at video frame K's time
    awk -v k="$1" -v fps="$FPS" '{ if (NR == 1 || $1 * fps <= k * 1000000) n = NR }
        END { printf "frame-%06d.png", n }' "$frame_times"
}
psnr() { # A.png B.png: PSNR in dB (a large number for identical pictures)
    local value
    value=$(compare -metric PSNR "$1" "$2" null: 2>&1)
    [ "$value" = inf ] && value=999
    awk -v v="$value" 'BEGIN { if (v + 0 != v) exit 1; print v }' ||
        e2e_fail "compare could not measure $1 against $2: $value"
}
last=$((video_frames - 1))
for k in 0 $((video_frames / 2)) "$last"; do
    ffmpeg -v error -y -i "$E2E_W/first.mp4" -vf "select=eq(n\\,$k)" -frames:v 1 \
        -pix_fmt rgb24 "$E2E_W/video-$k.png" || e2e_fail "ffmpeg could not decode video frame $k"
    png=$(png_for_video_frame "$k")
    value=$(psnr "$E2E_W/frames/$png" "$E2E_W/video-$k.png")
    e2e_log "video frame $k against $png: PSNR $value dB"
    e2e_expect "video frame $k is not $png (PSNR $value dB)" "$value >= $MIN_PSNR"
done
# The measure tells frames apart: the last frame (two trees, turned) against the first.
value=$(psnr "$E2E_W/frames/frame-000001.png" "$E2E_W/video-$last.png")
e2e_expect "the last video frame passes for the first replayed frame (PSNR $value dB)" \
    "$value < $MIN_PSNR"

# ---- the sound: the WAV file's, through AAC -----------------------------------------------------
ffmpeg -v error -y -i "$E2E_W/first.mp4" -map 0:a -c:a pcm_f32le "$E2E_W/decoded.wav" ||
    e2e_fail "ffmpeg could not decode the video's sound"
match=$("$CORRELATE" "$E2E_W/render.wav" "$E2E_W/decoded.wav") || e2e_fail "wav_correlate failed"
e2e_log "sound: $match"
correlation=$(sed -n 's/.*correlation=\([-0-9.]*\).*/\1/p' <<<"$match")
shift_frames=$(sed -n 's/.*shift=\([-0-9]*\).*/\1/p' <<<"$match")
e2e_expect "the video's sound is not the rendered WAV's (correlation $correlation)" \
    "$correlation >= $MIN_CORRELATION"
[ "$shift_frames" -eq 0 ] || e2e_fail "the video's sound is $shift_frames samples off the WAV's"

# ---- refused before a window opens ----------------------------------------------------------
for bad in "$E2E_W/missing-dir/out.mp4|No such file or directory" \
    "$E2E_W/frames|Is a directory"; do
    file=${bad%%|*}
    e2e_start_app "" "$GARDEN" --replay "$SESSION" --no-save --render-video "$file"
    status=0
    e2e_wait_exit "$E2E_APP_PID" 20 || status=$?
    [ "$status" -eq 2 ] || e2e_fail "--render-video $file ended with status $status, expected 2"
    [ "$(wc -l <"$E2E_APP_ERR")" -eq 1 ] && grep -q "^garden: --render-video $file: .*${bad#*|}" "$E2E_APP_ERR" ||
        e2e_fail "--render-video $file said: $(head -3 "$E2E_APP_ERR" | tr '\n' '|')"
    [ -s "$E2E_APP_OUT" ] && e2e_fail "--render-video $file printed on standard output"
    [ -e "$E2E_W/frames/frame-000001.png" ] || e2e_fail "a refused render touched the frames"
done

e2e_pass
