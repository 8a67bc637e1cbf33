#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from its committed seed corpus: the
# headset wire reader (corpus/), the OSC packet reader with its score state (osc_corpus/),
# the garden file reader (garden_corpus/), the session file reader (session_corpus/) and the
# shared garden's event decoder (share_corpus/).
# usage: fuzz/run.sh <build-dir> <seconds per target>
# The build dir must be configured with CC=clang CXX=clang++ -DGARDEN_WITH_FUZZ=ON. New inputs go
# to a scratch corpus; crashing inputs are kept in <build-dir>/fuzz/artifacts/.
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 <build-dir> <seconds per target>" >&2
    exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)

find_fuzzer() { # NAME: prints the fuzzer's path or fails with how to build it
    local fuzzer=$build/fuzz/$1
    if [ ! -x "$fuzzer" ]; then
        fuzzer=$(find "$build" -name "$1" -type f -perm -u+x 2>/dev/null | head -n 1 || true)
    fi
    if [ -z "$fuzzer" ] || [ ! -x "$fuzzer" ]; then
        echo "$0: no $1 in $build; configure it with" >&2
        echo "  CC=clang CXX=clang++ cmake -DGARDEN_WITH_FUZZ=ON ... and build $1" >&2
        exit 2
    fi
    echo "$fuzzer"
}
wire_fuzzer=$(find_fuzzer headset_wire_fuzzer)
osc_fuzzer=$(find_fuzzer headset_osc_fuzzer)
garden_fuzzer=$(find_fuzzer garden_file_fuzzer)
session_fuzzer=$(find_fuzzer session_file_fuzzer)
share_fuzzer=$(find_fuzzer share_event_fuzzer)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts" "$scratch/wire" "$scratch/osc" "$scratch/garden" "$scratch/session" "$scratch/share"

# Frames are at most 70 bytes; 512 leaves room for several in one input.
"$wire_fuzzer" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch/wire" "$here/corpus"
# Room for a few packets of several messages each, and for the oversized-packet check.
"$osc_fuzzer" -max_total_time="$seconds" -max_len=9000 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch/osc" "$here/osc_corpus"
# Gardens of a few trees; every count in a file is bounded by its size, so larger inputs
# only take longer.
"$garden_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch/garden" "$here/garden_corpus"
# A few dozen frames of records.
"$session_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch/session" "$here/session_corpus"
# An entry is at most a dozen short fields.
"$share_fuzzer" -max_total_time="$seconds" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch/share" "$here/share_corpus"
