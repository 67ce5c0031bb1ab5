#!/bin/sh
# Makes the globe scene's short soft click into data/audio, synthesised here from a falling
# sine, so the file is ours to ship. Needs sox and lame. The scene's background track
# (data/audio/bgm.mp3) is the earth theme that tools/content/make_music.py composes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../data/audio"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Repeatable mode: the same notes give the same bytes on every run.
sx() { sox -R "$@"; }

rate=22050

# The click: a short wooden tap, a falling sine with a fast decay.
sx -n -r $rate -c 1 -b 16 "$tmp/click.wav" synth 0.07 sine 1400-700 fade q 0.002 0.07 0.06 vol 0.45
lame --quiet -V 5 "$tmp/click.wav" "$out/click.mp3"
