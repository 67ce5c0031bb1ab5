#!/usr/bin/env bash
# The view as a person meets it, side by side with a raw GL ES floor and with KDE Marble, in one
# run on this machine: every program in a real window on a virtual X display (Xvfb, software GL,
# 1280 x 720, no window manager), runs alternating between the programs, medians of RUNS
# (default 5), once on all cores and once pinned to two (taskset -c 0,1).
#
#   bench/user/measure.sh [RUNS]
#   bench/user/measure.sh --summary build/bench-user/raw-....txt   # the table of an earlier run
#
# Programs: the release player (build/release/player/globe, packaged content, no content
# service), bench_floor (SDL2 + GL ES 3, a textured sphere and as many alpha-blended markers as
# the packaged documents place on the globe, no engine) and Marble (marble-qt; installed with
# apt-get when missing, skipped with a note when it cannot be). The view draws with 4 samples a
# pixel, and so does the floor ("floor"); the steady frame is also measured for the floor
# without multisampling ("floor 1x"), so that both ratios are printed.
#
# Each run is one bench_xrun (bench/user/xrun.cpp), which starts the program itself and
#   start   exec -> the first screen grab that shows the globe with its markers (grabs every
#           ~25 ms; the view and the floor: dark space, the globe over the centre, marker pixels
#           in the globe's square; Marble: the centre of its map turns from the empty background)
#   still   a click on empty space stops the spin, then 10 s with no input: CPU in cores (the
#           program and its children, from /proc) and screen changes a second
#   drag    10 s of a drag back and forth over the globe: the same
#   memory  peak resident memory, VmHWM from /proc/PID/status, at the end of the drag
# and, in a second short run of the view and of the floor with --fast (frames not paced to
# 60 a second, so the figure is the frame's cost):
#   frame   the median swap-to-swap interval over 3 s of the spinning globe, from the swap times
#           the program writes to $GLOBE_SWAP_LOG (Marble has no such log: "-")
#   again   that second run's start: it keeps the home of the run before it, so it is a person's
#           second start, with what the first one left (the GL driver's shader cache above all;
#           the first start of each pair is a first start after installing)
# Every run ends by itself (30 s bound on the start). Raw figures: build/bench-user/raw-*.txt.
set -euo pipefail
runs=${1:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
summary_only=""
if [ "$runs" = --summary ]; then
  # bench/user/measure.sh --summary RAW: the table again from a raw file of an earlier run.
  raw=${2:?"--summary needs a raw file"}
  runs=$(head -1 "$raw" | grep -o "runs of [0-9]*" | grep -o "[0-9]*$" || echo "?")
  summary_only=1
fi
measure() {
  # shellcheck source=../../tools/deps.sh
  source tools/deps.sh
  globe_install_missing xvfb xauth libx11-dev libxtst-dev
  marble=""
  if command -v marble-qt >/dev/null || command -v marble >/dev/null ||
    globe_install_missing marble-qt marble-plugins marble-data >/dev/null 2>&1; then
    marble=$(command -v marble-qt || command -v marble || true)
  fi
  [ -n "$marble" ] || echo "Marble could not be installed (apt-get install marble-qt failed): its column is skipped"

  export CCACHE_BASEDIR=$root
  cmake --preset release >/dev/null
  cmake --build --preset release --target globe bench_floor bench_xrun -j6 >/dev/null
  bin=build/release
  player=$bin/player/globe
  floor=$bin/bench/user/bench_floor
  xrun=$bin/bench/user/bench_xrun
  # The floor draws as many markers as the packaged documents place: one per coordinate.
  markers=$(cat content/documents/knowledge.json content/documents/scenic.json | grep -o '"lng"' | wc -l)

  out=build/bench-user
  mkdir -p "$out"
  raw=$out/raw-$(date -u +%Y%m%dT%H%M%SZ).txt
  work=$(mktemp -d)
  display=""
  for n in $(seq 90 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      display=:$n
      break
    fi
  done
  Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
  sleep 1
  export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1
  # Marble's web views run Chromium, which refuses to start as root inside its sandbox.
  [ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

  # run CORES PROGRAM MODE N: one measured run, its figures appended to the raw file.
  run() {
    local cores=$1 prog=$2 mode=$3 n=$4 pin=() cmd=() opts=()
    [ "$cores" = all ] || pin=(taskset -c "$cores")
    # A fresh home every run (no settings, caches or downloads carried from the run before),
    # except for the frame run of a counted pair, which starts again in the home of the user
    # run just before it.
    if [ "$mode" != frame ] || [ "$n" = warmup ] || [ "$prog" = floor1x ]; then
      rm -rf "$work/home"
      mkdir -p "$work/home/run"
      chmod 700 "$work/home/run"
    fi
    case $prog in
      # At a fixed moment, noon in Beijing: the globe starts over China, and its lit side is what
      # the start detection looks for, whatever the hour of the run.
      view) cmd=("$player" --size 1280x720 --time 2027-01-02T12:00:00+08:00) ;;
      floor) cmd=("$floor" --size 1280x720 --markers "$markers" --msaa 4) ;;
      floor1x) cmd=("$floor" --size 1280x720 --markers "$markers" --msaa 0) ;;
      marble) cmd=("$marble" --geometry 1280x720+0+0) opts=(--detect change --drag-centre 800 370) ;;
    esac
    if [ "$mode" = frame ]; then
      cmd+=(--fast)
      opts+=(--spin 3 --swap-log "$work/swaps.txt")
    fi
    local line
    line=$(HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
      XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/home/run \
      "$xrun" --mode "$mode" "${opts[@]}" -- "${pin[@]}" "${cmd[@]}" 2>/dev/null | tail -1) || true
    echo "cores=$cores prog=$prog mode=$mode run=$n ${line:-error=none}" | tee -a "$raw"
  }

  progs=(view floor)
  [ -z "$marble" ] || progs+=(marble)
  echo "# $(date -u) $(nproc) cores, $markers markers, runs of $runs; $(git rev-parse --short HEAD)" | tee "$raw"
  for cores in all 0,1; do
    # One start of each, not counted, so that every counted start is warm (files in the page cache).
    for p in "${progs[@]}"; do run "$cores" "$p" frame warmup >/dev/null; done
    for n in $(seq 1 "$runs"); do
      for p in "${progs[@]}"; do
        run "$cores" "$p" user "$n"
        [ "$p" = marble ] || run "$cores" "$p" frame "$n"
      done
      run "$cores" floor1x frame "$n"
    done
  done

}

table=/dev/null
if [ -z "$summary_only" ]; then
  measure
  table=$raw
fi

# median CORES PROG MODE KEY: the median of KEY over the counted runs, or "-".
median() {
  { grep "^cores=$1 prog=$2 mode=$3 run=[0-9]" "$raw" || true; } | { grep -o " $4=[-0-9.]*" || true; } |
    cut -d= -f2 | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2fx", a / b }'; }

{
  echo
  echo "Medians of $runs runs ($(nproc) cores and pinned to 0,1; software GL, Xvfb 1280x720; raw: $raw)"
  printf '%-34s %10s %10s %10s %10s %12s %12s %12s\n' measure view floor "floor 1x" marble view/floor \
    "view/flr 1x" view/marble
  for cores in all 0,1; do
    label=$([ "$cores" = all ] && echo "all cores" || echo "2 cores")
    for m in "start s:user:ready_s" "start s, again:frame:ready_s" "steady frame ms:frame:frame_ms" \
      "CPU still, cores:user:still_cores" \
      "screen changes/s still:user:still_changes_per_s" "CPU drag, cores:user:drag_cores" \
      "peak RSS MB:user:hwm_mb"; do
      IFS=: read -r name mode key <<<"$m"
      v=$(median "$cores" view "$mode" "$key")
      f=$(median "$cores" floor "$mode" "$key")
      if [ "$mode" = frame ]; then k=-; else k=$(median "$cores" marble "$mode" "$key"); fi
      # The floor without multisampling is measured for its frame only.
      if [ "$mode" = frame ] && [ "$key" = frame_ms ]; then f1=$(median "$cores" floor1x "$mode" "$key"); else f1=-; fi
      printf '%-34s %10s %10s %10s %10s %12s %12s %12s\n' "$name ($label)" "$v" "$f" "$f1" "$k" "$(ratio "$v" "$f")" \
        "$(ratio "$v" "$f1")" "$(ratio "$v" "$k")"
    done
  done
} | tee -a "$table"
