#!/usr/bin/env bash
# The layout's rules, checked on the sources: the core includes no Qt, the
# ledger's store no Qt Gui, the dialog layer's Windows names stay with the
# station's window, no two source files need each other, and the README's
# layout table names every folder that builds something.
set -u
top=${1:?usage: check_layout.sh SOURCE_DIR}
cd "$top" || exit 2
failures=0
fail() { printf 'layout: %s\n' "$*"; failures=$((failures + 1)); }

sources() { find "$@" -name '*.cpp' -o -name '*.h' 2>/dev/null; }

# Lines including headers of the given folders (or Qt's, with "<Q").
includes_of() {
    local pattern=$1; shift
    sources "$@" | xargs -r grep -HnE "^#include ($pattern)" 2>/dev/null
}

qt_free=(ini safefile os config link helper sim)
window=(qtsupport dialog resources production pages app cli)
hits=$(includes_of "<Q|\"($(IFS='|'; echo "${window[*]}")|ledger|reports)/" "${qt_free[@]}")
[ -z "$hits" ] || fail "the Qt-free core includes Qt or what builds on it:
$hits"

hits=$(includes_of "<Q(Image|Painter|GuiApplication|Font|Color|Pixmap|Widget|Application)\b|\"($(IFS='|'; echo "${window[*]}")|reports)/" ledger)
[ -z "$hits" ] || fail "the ledger's store needs Qt Gui or what builds on it:
$hits"

hits=$(includes_of '"dialog/' ini safefile os config link ledger reports cli qtsupport sim helper)
[ -z "$hits" ] || fail "the dialog layer's Windows names outside the station's window:
$hits"

# Pairs of files that include each other's headers.
declare -A includes
while IFS=: read -r file header; do
    includes["$file"]+=" $header "
done < <(sources $(ls -d */ | grep -v '^build') | xargs grep -HoE '^#include "[^"]+\.h"' |
         sed -E 's/#include "([^"]+)"/\1/')
for file in "${!includes[@]}"; do
    own=${file%.*}.h
    for header in ${includes[$file]}; do
        [ "$header" = "$own" ] && continue
        partner=${header%.h}.cpp
        if [[ "${includes[$partner]:-}" == *" $own "* ]] && [[ "$file" < "$partner" ]]; then
            fail "$file and $partner need each other"
        fi
    done
done

# Every folder that builds something has its row in the README's layout table.
for folder in $(ls -d */ | grep -v '^build'); do
    folder=${folder%/}
    [ -f "$folder/CMakeLists.txt" ] || continue
    grep -q "^| \`$folder/\`" README.md || fail "README.md's layout table lacks $folder/"
done

[ "$failures" -eq 0 ] && echo "layout: every rule holds"
exit $((failures > 0))
