#!/usr/bin/env bash
# Starts the station against a simulated box: builds if needed, starts stbsim
# on 127.0.0.2:10042 as a box of the sample's family, and opens the station
# with that sample configuration file preloaded (a selfinfo.ini in run/).
#   scripts/run.sh [sample file name, default family2_drm_verimatrix.ini]
# Without a display the station runs under Xvfb, a screenshot of its window is
# left in run/, and the station is closed again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sample=${1:-family2_drm_verimatrix.ini}
[ -f "samples/$sample" ] || { echo "No such sample: samples/$sample (see samples/)" >&2; exit 2; }
family=$(sed -n 's/^family\([0-5]\).*/\1/p' <<<"$sample")

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target stbcfg stbsim

mkdir -p run
cp "samples/$sample" "run/$sample"
printf '[default]\r\nCfgFile=%s\r\n' "$root/run/$sample" > run/selfinfo.ini

build/sim/stbsim --listen 127.0.0.2 --family "$family" > run/stbsim.log &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.5
kill -0 $sim 2>/dev/null || { echo "The simulator did not start:" >&2; cat run/stbsim.log >&2; exit 1; }
echo "Simulated box of family $family on 127.0.0.2:10042 (log: run/stbsim.log); configuration file run/$sample"

cd run
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  ../build/app/stbcfg
  exit 0
fi

echo "No display: running the station under Xvfb and taking a screenshot."
../scripts/install-deps.sh imagemagick
xvfb-run -a -s "-screen 0 800x720x24" bash -c '
  ../build/app/stbcfg & station=$!
  sleep 3
  import -window root station.png
  kill $station'
echo "Screenshot of the window: $root/run/station.png"
