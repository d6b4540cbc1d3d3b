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

# The helper: only the group stbcfg may run it, with cap_net_admin and nothing more.
helper=/usr/libexec/stbcfg/stbcfg-forget-neighbour
check_helper() {
    getent group stbcfg >/dev/null || { echo "The package made no group stbcfg" >&2; exit 1; }
    [ "$(stat -c '%a %U:%G' "$helper")" = "750 root:stbcfg" ] ||
        { echo "$helper is $(stat -c '%a %U:%G' "$helper"), not 750 root:stbcfg ($1)" >&2; exit 1; }
    [ "$(getcap "$helper")" = "$helper cap_net_admin=ep" ] ||
        { echo "$helper holds '$(getcap "$helper")', not cap_net_admin=ep ($1)" >&2; exit 1; }
}
check_helper "after install"
status=0
"$helper" 127.0.0.2.0 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "$helper accepted a malformed address (status $status)" >&2; exit 1; }
status=0
"${sudo[@]}" runuser -u nobody -g nogroup -- "$helper" 127.0.0.2 2>/dev/null || status=$?
[ "$status" -ne 0 ] || { echo "$helper ran for a user outside the group stbcfg" >&2; exit 1; }
# An aborted upgrade puts back a copy without its capability: postinst gives it back.
"${sudo[@]}" setcap -r "$helper"
"${sudo[@]}" chmod 0755 "$helper"
"${sudo[@]}" /var/lib/dpkg/info/stbcfg.postinst abort-upgrade "$(dpkg-query -W -f '${Version}' stbcfg)"
check_helper "after postinst abort-upgrade"

stbcfg --version
sample=/usr/share/stbcfg/samples/family2_drm_verimatrix.ini
stbcfg check "$sample" || { echo "The installed sample $sample has findings" >&2; exit 1; }
echo "The installed package works."
