#!/bin/sh
# Runs the player headless on the globe scene with a script, in a fresh folder, and checks
# how it ended:
#   run_script.sh PLAYER SCRIPT FOLDER STATUS [ERROR-LINE-PART] [PNG...]
# STATUS is the exit status wanted; ERROR-LINE-PART, when not empty, must appear in what the
# player wrote to stderr; every PNG named must have been written and be a PNG picture.
set -u
player=$1 script=$2 folder=$3 want=$4
part=${5:-}
[ $# -ge 5 ] && shift 5 || shift 4

rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 2
# Paced to real time (no --fast): the script's waits then also give the pictures that decode
# on worker threads their time, however fast the frames are.
"$player" --headless --scene Earth1.1 --data-dir "$folder/writable" --script "$script" >out.log 2>err.log
status=$?
fail() {
    echo "FAIL: $*"
    echo "---- stderr ----"
    cat err.log
    echo "---- last lines of the log ----"
    tail -n 20 out.log
    exit 1
}
[ "$status" = "$want" ] || fail "exit status $status, wanted $want"
if [ -n "$part" ]; then
    grep -F -- "$part" err.log >/dev/null || fail "no error line with: $part"
fi
for png in "$@"; do
    [ -s "$png" ] || fail "$png was not written, or is empty"
    sig=$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')
    [ "$sig" = "89504e470d0a1a0a" ] || fail "$png is not a PNG picture"
done
echo "ok: exit status $status"
