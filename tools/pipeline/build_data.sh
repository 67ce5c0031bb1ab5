#!/bin/sh
# The content pipeline in one command: rebuilds data/catalog, data/textures (sky and Moon),
# data/atlases (saUI, saGlobe), data/tiles (the near-zoom surface), data/outlines and
# data/streaming from content/ and the Debian picture packages. The same sources give the same
# bytes; a second run changes nothing.
#
#   tools/pipeline/build_data.sh            # builds the bundle packer if needed
#   GLOBE_PACK=path/to/globe-pack tools/pipeline/build_data.sh
#   tools/pipeline/build_data.sh --routes-only   # only the routes bundle and its catalog entries
#   tools/pipeline/build_data.sh --frames-only   # only the markers' frame pages and their entries
#
# GLOBE_PIPELINE_WORK names the work folder (default build/pipeline). As root, missing Debian
# packages are installed with apt-get.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

only=""
[ "${1:-}" = "--routes-only" ] && only="--routes-only"
[ "${1:-}" = "--frames-only" ] && only="--frames-only"

need=""
pictures="xplanet-images stellarium-data python3-pil python3-numpy pngquant librsvg2-bin"
[ "$only" != "--frames-only" ] || pictures="python3-pil python3-numpy pngquant"
[ "$only" = "--routes-only" ] || for p in $pictures; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "build_data: installing$need"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $need >/dev/null
  else
    echo "build_data: missing Debian packages:$need" >&2
    exit 1
  fi
fi

# The emoji pictures of the content tools (pinned in tools/content/package-lock.json).
if [ -z "$only" ] && [ ! -d "$repo/tools/content/node_modules/@twemoji/svg" ]; then
  command -v npm >/dev/null 2>&1 || { echo "build_data: npm is missing (Debian nodejs npm)" >&2; exit 1; }
  (cd "$repo/tools/content" && npm ci --no-audit --no-fund --loglevel=error)
fi

# Natural Earth's 1:10m land for the near-zoom tiles' coastlines (pinned in
# tools/outlines/package-lock.json).
if [ -z "$only" ] && [ ! -f "$repo/tools/outlines/node_modules/world-atlas/land-10m.json" ]; then
  command -v npm >/dev/null 2>&1 || { echo "build_data: npm is missing (Debian nodejs npm)" >&2; exit 1; }
  (cd "$repo/tools/outlines" && npm ci --no-audit --no-fund --loglevel=error)
fi

work=${GLOBE_PIPELINE_WORK:-$repo/build/pipeline}
pack=${GLOBE_PACK:-}
if [ -z "$pack" ]; then
  # A build of its own for the packer alone, so that the pipeline runs on a fresh checkout.
  tools="$work/tools"
  cmake -S "$repo" -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLOBE_TESTS=OFF -DGLOBE_BENCH=OFF >/dev/null
  cmake --build "$tools" --target globe-pack >/dev/null
  pack="$tools/tools/pack/globe-pack"
fi

# Debian's interpreter: the picture libraries are Debian packages, whatever python3 is first
# on the path.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$here/build_data.py" --pack "$pack" --work "$work" $only
