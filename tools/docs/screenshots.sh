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
# Europe before the markers stood on their places and gathered into bubbles: the same scripts
# run by the player of that revision, built from its sources in build/ (BEFORE_REV= skips it).
before_rev=${BEFORE_REV-3e7b323}
if [ -n "$before_rev" ]; then
    src=$root/build/before-$before_rev
    if [ ! -x "$src/build/release/player/globe" ]; then
        rm -rf "$src" && mkdir -p "$src"
        git -C "$root" archive "$before_rev" | tar -x -C "$src"
        (cd "$src" && cmake --preset release >/dev/null && cmake --build --preset release --target globe -j"${JOBS:-6}")
    fi
    for script in "$root"/tools/docs/screens/europe_*.txt; do
        name=$(basename "$script" .txt)
        echo "screenshot: ${name}_before"
        mkdir -p "$scratch/before-$name"
        (cd "$scratch/before-$name" &&
            "$src/build/release/player/globe" --headless --fast --size 1280x720 --scene Earth1.1 \
                --data-dir "$scratch/before-$name/data" --script "$script" >log.txt 2>&1) ||
            { cat "$scratch/before-$name/log.txt" >&2; exit 1; }
        cp "$scratch/before-$name/$name.png" "$out/${name}_before.png"
        if command -v optipng >/dev/null; then optipng -quiet -o2 -strip all "$out/${name}_before.png"; fi
    done
fi
echo "wrote $(ls "$out"/*.png | wc -l) screenshots to docs/screens/"
