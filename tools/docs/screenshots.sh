#!/usr/bin/env bash
# Regenerates the screenshots in docs/screens/: builds the release player, then runs it
# headless at 1280x720 once per script in tools/docs/screens/, each a fresh start of the globe
# scene (the category browser's scene for the scripts named browser_*) on the packaged content,
# driven by taps as a child would. SCREENS=PATTERN makes only the screens whose names match it
# (SCREENS='surface_*').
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
# The surface screens are drawn at midday over Europe, so that their before and after pictures
# share the light whenever they are made.
fixed_time() {
    case $1 in surface_*) echo "--time 2027-06-21T11:00:00Z" ;; esac
}
only=${SCREENS:-*}
for script in "$root"/tools/docs/screens/$only.txt; do
    name=$(basename "$script" .txt)
    echo "screenshot: $name"
    # Each screen from a fresh writable folder, so no stored choice of an earlier run shows.
    mkdir -p "$scratch/$name"
    scene=Earth1.1
    case $name in browser_*) scene=EarthBrowser ;; esac
    (cd "$scratch/$name" &&
        "$player" --headless --fast --size 1280x720 --scene "$scene" --data-dir "$scratch/$name/data" \
            $(fixed_time "$name") --script "$script" >"$scratch/$name/log.txt" 2>&1) ||
        { cat "$scratch/$name/log.txt" >&2; exit 1; }
    cp "$scratch/$name/$name.png" "$out/$name.png"
    # The player writes RGBA at its fastest setting; optipng (Debian package) makes the same
    # picture about a third smaller, opaque RGB, losslessly.
    if command -v optipng >/dev/null; then optipng -quiet -o2 -strip all "$out/$name.png"; fi
done
# Before pictures: the same scripts run by the player of an earlier revision, built from its
# sources in build/ (an empty revision skips them): Europe before the markers stood on their
# places and gathered into bubbles (BEFORE_REV), the nearest zoom before the surface had its
# near tiles (SURFACE_BEFORE_REV).
before() {
    local rev=$1 pattern=$2
    [ -n "$rev" ] || return 0
    compgen -G "$root/tools/docs/screens/$pattern.txt" >/dev/null || return 0
    local matching=0
    for script in "$root"/tools/docs/screens/$pattern.txt; do
        # shellcheck disable=SC2053
        [[ $(basename "$script" .txt) == $only ]] && matching=1
    done
    [ "$matching" = 1 ] || return 0
    local src=$root/build/before-$rev
    if [ ! -x "$src/build/release/player/globe" ]; then
        rm -rf "$src" && mkdir -p "$src"
        git -C "$root" archive "$rev" | tar -x -C "$src"
        (cd "$src" && cmake --preset release >/dev/null && cmake --build --preset release --target globe -j"${JOBS:-6}")
    fi
    for script in "$root"/tools/docs/screens/$pattern.txt; do
        name=$(basename "$script" .txt)
        # shellcheck disable=SC2053
        [[ $name == $only ]] || continue
        echo "screenshot: ${name}_before"
        mkdir -p "$scratch/before-$name"
        # The earlier revision's own copy of the script, when it has one: its lists were shorter,
        # so the same scroll lands elsewhere.
        local run=$script
        [ -f "$src/tools/docs/screens/$name.txt" ] && run=$src/tools/docs/screens/$name.txt
        (cd "$scratch/before-$name" &&
            "$src/build/release/player/globe" --headless --fast --size 1280x720 --scene Earth1.1 \
                --data-dir "$scratch/before-$name/data" $(fixed_time "$name") --script "$run" >log.txt 2>&1) ||
            { cat "$scratch/before-$name/log.txt" >&2; exit 1; }
        cp "$scratch/before-$name/$name.png" "$out/${name}_before.png"
        if command -v optipng >/dev/null; then optipng -quiet -o2 -strip all "$out/${name}_before.png"; fi
    done
}
before "${BEFORE_REV-3e7b323}" 'europe_*'
before "${SURFACE_BEFORE_REV-3b76180}" 'surface_*'
echo "wrote $(ls "$out"/*.png | wc -l) screenshots to docs/screens/"
