#!/usr/bin/env bash
# Regenerates the screenshots in docs/screens/: builds the release player, then runs it
# headless at 1280x720 once per script in tools/docs/screens/, each a fresh start of the globe
# scene (the category browser's scene for the scripts named browser_*) on the packaged content,
# driven by taps as a child would.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/docs/screens
cmake --preset release >/dev/null
cmake --build --preset release --target globe -j"${JOBS:-6}"
player=$root/build/release/player/globe
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"
for script in "$root"/tools/docs/screens/*.txt; do
    name=$(basename "$script" .txt)
    echo "screenshot: $name"
    # Each screen from a fresh writable folder, so no stored choice of an earlier run shows.
    mkdir -p "$scratch/$name"
    scene=Earth1.1
    case $name in browser_*) scene=EarthBrowser ;; esac
    (cd "$scratch/$name" &&
        "$player" --headless --fast --size 1280x720 --scene "$scene" --data-dir "$scratch/$name/data" \
            --script "$script" >"$scratch/$name/log.txt" 2>&1) ||
        { cat "$scratch/$name/log.txt" >&2; exit 1; }
    cp "$scratch/$name/$name.png" "$out/$name.png"
    # The player writes RGBA at its fastest setting; optipng (Debian package) makes the same
    # picture about a third smaller, opaque RGB, losslessly.
    if command -v optipng >/dev/null; then optipng -quiet -o2 -strip all "$out/$name.png"; fi
done
echo "wrote $(ls "$out"/*.png | wc -l) screenshots to docs/screens/"
