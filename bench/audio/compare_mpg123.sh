#!/bin/sh
# compare_mpg123.sh [FILE.mp3]: times the mpg123 command-line decoder (-t: decode, no output) on
# the benchmark's narration, as the yardstick for the engine's own decode benchmark. The file is
# the one bench_audio made in its build folder; without one, a fresh one is made here.
# Prints the best of five runs and the multiple of real time (the file is 60 s long).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
file=${1:-}
if [ -z "$file" ]; then
    for candidate in "$here"/../../build*/bench/audio/narration60.mp3; do
        [ -f "$candidate" ] && file=$candidate && break
    done
fi
if [ -z "$file" ]; then
    file=$(mktemp --suffix=.mp3)
    trap 'rm -f "$file"' EXIT
    sh "$here/make_narration.sh" "$file"
fi
command -v mpg123 >/dev/null 2>&1 || { echo "mpg123 is not installed (apt-get install mpg123)" >&2; exit 1; }
seconds=60

best() {
    best_ns=
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        ns=$((end - start))
        if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
    done
    echo "$best_ns"
}

for encoding in s16 f32; do
    ns=$(best mpg123 -q -t -e "$encoding" "$file")
    awk -v ns="$ns" -v s="$seconds" -v e="$encoding" \
        'BEGIN { printf "mpg123 -t -e %s: %.1f ms for %d s of audio, %.0fx real time\n", e, ns / 1e6, s, s / (ns / 1e9) }'
done
