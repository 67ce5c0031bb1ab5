#!/bin/sh
# make_narration.sh OUT.mp3: a 60 s narration-like MP3 (44.1 kHz mono, 64 kbit/s) for the decode
# benchmarks. Speech from espeak-ng when it is installed, else a tone under noise from sox.
set -eu
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if command -v espeak-ng >/dev/null 2>&1; then
    text="The Earth is the third planet from the Sun and the only world known to carry life.
Most of its surface is covered by oceans, and the land is split into seven continents.
Asia is the largest of them and holds more people than all the others together.
The highest mountain is Everest, on the border between Nepal and China, almost nine
kilometres above the sea. The longest river is the Nile, which flows north through Africa
into the Mediterranean Sea. Near the poles the ground is frozen for most of the year, while
the rain forests near the equator are warm and wet in every season. The Moon travels around
the Earth once in about twenty seven days, and its pull raises the tides of the oceans."
    espeak-ng -v en -s 150 -w "$tmp/speech.wav" "$text $text $text"
    sox -V1 "$tmp/speech.wav" -r 44100 -c 1 "$tmp/n.wav" pad 0 60 trim 0 60
else
    sox -m "|sox -n -r 44100 -c 1 -p synth 60 sine 300 vol 0.4" \
        "|sox -n -r 44100 -c 1 -p synth 60 pinknoise vol 0.2" "$tmp/n.wav"
fi
lame --quiet -b 64 --resample 44.1 "$tmp/n.wav" "$out"
