#!/usr/bin/env bash
# Runs the wire-protocol fuzzer for a bounded time, starting from the committed seed corpus.
# usage: fuzz/run.sh <build-dir> <seconds>
# The build dir must be configured with CC=clang CXX=clang++ -DGARDEN_WITH_FUZZ=ON. New inputs go
# to a scratch corpus; crashing inputs are kept in <build-dir>/fuzz/artifacts/.
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 <build-dir> <seconds>" >&2
    exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)

fuzzer=$build/fuzz/headset_wire_fuzzer
if [ ! -x "$fuzzer" ]; then
    fuzzer=$(find "$build" -name headset_wire_fuzzer -type f -perm -u+x 2>/dev/null | head -n 1 || true)
fi
if [ -z "$fuzzer" ] || [ ! -x "$fuzzer" ]; then
    echo "$0: no headset_wire_fuzzer in $build; configure it with" >&2
    echo "  CC=clang CXX=clang++ cmake -DGARDEN_WITH_FUZZ=ON ... and build headset_wire_fuzzer" >&2
    exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts"

# Frames are at most 70 bytes; 512 leaves room for several in one input.
"$fuzzer" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" "$here/corpus"
