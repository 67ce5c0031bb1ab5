#!/usr/bin/env bash
# Installs what is missing, builds the player and opens the globe. Without a display it runs
# the headless tour instead and writes its screenshots. Extra arguments go to the player.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
globe_install_missing "${GLOBE_BUILD_PACKAGES[@]}"

jobs=$(globe_jobs)
cmake --preset release
cmake --build --preset release -j "$jobs" --target globe
player=build/release/player/globe
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "$@"
else
  echo "No display: running the headless tour."
  echo "Screenshots of the headless tour go to screenshots/."
  exec "$player" --headless --tour screenshots "$@"
fi
