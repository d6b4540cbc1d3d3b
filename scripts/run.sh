#!/usr/bin/env bash
# Starts the station against a simulated box: builds if needed, starts stbsim
# as a box of the sample's family on the first loopback address from
# 127.0.0.2 on where nothing serves port 10042 yet, and opens the station with
# that sample configuration file preloaded (a selfinfo.ini in run/), its
# InitIP pointing at the box.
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

# Whether something already serves port 10042 at an address.
serving() { timeout 1 bash -c "exec 3<>/dev/tcp/$1/10042" 2>/dev/null; }
address=
for last in $(seq 2 254); do
  serving "127.0.0.$last" || { address=127.0.0.$last; break; }
done
[ -n "$address" ] || { echo "Every loopback address from 127.0.0.2 to 127.0.0.254 serves port 10042" >&2; exit 1; }

mkdir -p run
LC_ALL=C sed "s/^InitIP=[^\r]*/InitIP=$address/" "samples/$sample" > "run/$sample"
printf '[default]\r\nCfgFile=%s\r\n' "$root/run/$sample" > run/selfinfo.ini

build/sim/stbsim --listen "$address" --family "$family" > run/stbsim.log &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.5
kill -0 $sim 2>/dev/null || { echo "The simulator did not start:" >&2; cat run/stbsim.log >&2; exit 1; }
echo "Simulated box of family $family on $address:10042 (log: run/stbsim.log); configuration file run/$sample"

cd run
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  ../build/cli/stbcfg
  exit 0
fi

echo "No display: running the station under Xvfb and taking a screenshot."
../scripts/install-deps.sh imagemagick
xvfb-run -a -s "-screen 0 800x720x24" bash -c '
  ../build/cli/stbcfg & station=$!
  sleep 3
  import -window root station.png
  kill $station'
echo "Screenshot of the window: $root/run/station.png"
