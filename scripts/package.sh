#!/usr/bin/env bash
# Builds the Debian package from the build tree that scripts/test.sh made,
# checks it (desktop entry, AppStream metadata, lintian), installs it on this
# machine with apt-get and runs the installed station's command line.
#   scripts/package.sh        (STB_BUILD_DIR picks the build tree, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh dpkg-dev file desktop-file-utils appstream lintian

build_dir=${STB_BUILD_DIR:-build}
[ -f "$build_dir/CPackConfig.cmake" ] || { echo "No build tree in $build_dir: run scripts/test.sh first" >&2; exit 1; }
cmake --build "$build_dir" -j "$(nproc)"
rm -rf "$build_dir/package"
(cd "$build_dir" && cpack -G DEB -B package)
deb=$(realpath "$build_dir"/package/stbcfg_*.deb)

echo "Checking $deb"
desktop-file-validate packaging/com.kavro.stbcfg.desktop
appstreamcli validate --no-net packaging/com.kavro.stbcfg.metainfo.xml
lintian --fail-on error --display-level '>=warning' "$deb"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing $deb"
# --reinstall: a package of the same version may be installed already.
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install --reinstall -y -qq "$deb"

helper=/usr/libexec/stbcfg/stbcfg-forget-neighbour
getcap "$helper" | grep -q cap_net_admin || { echo "$helper does not hold cap_net_admin" >&2; exit 1; }
status=0
"$helper" 127.0.0.2.0 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "$helper accepted a malformed address (status $status)" >&2; exit 1; }

stbcfg --version
sample=/usr/share/stbcfg/samples/family2_drm_verimatrix.ini
stbcfg check "$sample" || { echo "The installed sample $sample has findings" >&2; exit 1; }
echo "The installed package works."
