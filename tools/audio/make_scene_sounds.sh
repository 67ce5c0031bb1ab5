#!/bin/sh
# Makes the globe scene's own sounds into data/audio: a gentle looping background track and a
# short soft click. Both are synthesised here from sine tones and plucked strings, so the
# files are ours to ship. Needs sox and lame; run it again after changing a note.
#
# The track loops seamlessly: every chord swells in and out inside its own bar and the last
# plucked note has died away before the end, so the join falls into a silence and the first
# note of the next round starts on the beat. lame writes its Info tag (VBR), which lets the
# decoder trim the encoder delay and padding exactly, so the loop keeps its length.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../data/audio"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Repeatable mode: the same notes give the same bytes on every run.
sx() { sox -R "$@"; }

rate=22050
bar=4          # seconds per chord
# C major, A minor, F major, G major: frequencies of each chord's three pad tones.
chords="261.63:329.63:392.00 220.00:261.63:329.63 174.61:220.00:261.63 196.00:246.94:293.66"
# One plucked note every half bar, two per chord, a fifth and an octave over the root.
notes="523.25 783.99 440.00 659.25 349.23 523.25 392.00 587.33"

i=0
for chord in $chords; do
    set -- $(echo "$chord" | tr ':' ' ')
    sx -n -r $rate -c 1 -b 16 "$tmp/pad$i.wav" \
        synth $bar sine "$1" sine "$2" sine "$3" tremolo 0.25 20 \
        vol 0.16 fade t 1.2 $bar 1.4
    i=$((i + 1))
done
sx "$tmp/pad0.wav" "$tmp/pad1.wav" "$tmp/pad2.wav" "$tmp/pad3.wav" "$tmp/pads.wav"

half=$((bar / 2))
j=0
mix=""
for note in $notes; do
    sx -n -r $rate -c 1 -b 16 "$tmp/n$j.wav" synth 1.8 pluck "$note" vol 0.15 fade q 0.005 1.8 1.2
    sx "$tmp/n$j.wav" "$tmp/p$j.wav" pad $((j * half)) 0
    mix="$mix $tmp/p$j.wav"
    j=$((j + 1))
done
sx -m "$tmp/pads.wav" $mix "$tmp/mixed.wav"
# Cut to exactly four bars, take the edge off the plucks and leave headroom.
sx "$tmp/mixed.wav" "$tmp/bgm.wav" trim 0 $((bar * 4)) lowpass 2400 lowpass 2400 norm -8
lame --quiet -V 7 "$tmp/bgm.wav" "$out/bgm.mp3"

# The click: a short wooden tap, a falling sine with a fast decay.
sx -n -r $rate -c 1 -b 16 "$tmp/click.wav" synth 0.07 sine 1400-700 fade q 0.002 0.07 0.06 vol 0.45
lame --quiet -V 5 "$tmp/click.wav" "$out/click.mp3"
