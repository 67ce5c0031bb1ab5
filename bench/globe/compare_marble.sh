#!/usr/bin/env bash
# A peer virtual globe (KDE Marble, Debian package "marble") measured as bench_globe measures
# the view: time from exec to its first globe frame, and peak resident memory, on this machine,
# under a virtual X display (Xvfb, software GL), at 1280 x 720.
#
#   bench/globe/compare_marble.sh [runs]
#
# First frame: the screen is grabbed (xwd) every 20 ms from exec until the centre of Marble's
# window turns from the empty background into the globe; the first grab that shows it counts.
# Peak memory: /usr/bin/time -v around Marble, stopped 3 s after its first frame.
set -euo pipefail
runs=${1:-3}
need=()
for p in marble xvfb x11-apps xdotool time imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'kill ${xvfb:-0} 2>/dev/null || true; rm -rf "$work"' EXIT
display=:97
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LIBGL_ALWAYS_SOFTWARE=1
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Marble's web views run Chromium, which refuses to start as root inside its sandbox.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# The mean brightness of the centre 200 x 200 of the screen.
centre() {
  xwd -root -silent | convert xwd:- -gravity center -crop 200x200+0+0 -colorspace gray -format '%[fx:mean]' info: 2>/dev/null || echo 0
}

background=$(centre)
for i in $(seq 1 "$runs"); do
  rm -rf "$HOME"/.local "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" marble --geometry 1280x720+0+0 >/dev/null 2>&1 &
  pid=$!
  # Without a window manager the window keeps its own size: make it fill the screen as the
  # view does, so that the centre of the screen is the centre of its map.
  (xdotool search --sync --onlyvisible --class marble windowmove %@ 0 0 windowsize %@ 1280 720 >/dev/null 2>&1 &)
  first=""
  for _ in $(seq 1 1500); do
    now=$(centre)
    if awk -v a="$now" -v b="$background" 'BEGIN { exit !(a - b > 0.04 || b - a > 0.04) }'; then
      first=$(date +%s.%N)
      break
    fi
    sleep 0.02
  done
  sleep 3
  # time -v reports when Marble exits: end the child of time, not time itself.
  pkill -TERM -P "$pid" || true
  wait "$pid" 2>/dev/null || true
  rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
  if [ -n "$first" ]; then
    echo "run $i: first frame $(awk -v a="$start" -v b="$first" 'BEGIN { printf "%.3f", b - a }') s, peak RSS $((rss / 1024)) MB"
  else
    echo "run $i: no globe frame within 30 s, peak RSS $((rss / 1024)) MB"
  fi
done
