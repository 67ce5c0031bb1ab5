#!/bin/sh
# Runs the player's headless tour, as ./run.sh does on a machine without a display, in a fresh
# folder, and checks that it ended with status 0 and wrote every stage's picture:
#   run_tour.sh PLAYER FOLDER PNG...
set -u
player=$1 folder=$2
shift 2
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 2
"$player" --headless --fast --tour shots --data-dir "$folder/writable" >out.log 2>err.log
status=$?
fail() {
    echo "FAIL: $*"
    echo "---- stderr ----"
    cat err.log
    echo "---- error lines of the log ----"
    grep -F "[error]" out.log | tail -n 20
    exit 1
}
[ "$status" = 0 ] || fail "exit status $status"
grep -F "tour: " out.log err.log && fail "a tour step failed"
for png in "$@"; do
    [ -s "shots/$png" ] || fail "$png was not written, or is empty"
    sig=$(head -c 8 "shots/$png" | od -An -tx1 | tr -d ' \n')
    [ "$sig" = "89504e470d0a1a0a" ] || fail "$png is not a PNG picture"
done
echo "ok: $# pictures"
