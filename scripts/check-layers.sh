#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, lowest first:
# each may include its own headers and those of the layers before it. Front ends stand side by
# side at the top and include none of each other.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(io record normalise output convert run window)

rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo "${#layers[@]}"
}

status=0
while IFS= read -r file; do
    own=${file#src/}
    own=${own%%/*}
    ownRank=$(rank "$own")
    while IFS= read -r included; do
        layer=${included%%/*}
        [ "$layer" = "$included" ] && continue # a header beside this file
        [ "$layer" = "$own" ] && continue
        if [ -d "src/$layer" ]; then
            layerRank=$(rank "$layer")
            if [ "$layerRank" -gt "$ownRank" ] ||
                { [ "$layerRank" -eq "${#layers[@]}" ] && [ "$ownRank" -eq "${#layers[@]}" ]; }; then
                echo "$file includes \"$included\": $layer is not below $own" >&2
                status=1
            fi
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'src/*.cpp' 'src/*.hpp')

[ "$status" -eq 0 ] && echo "layers: every #include points down"
exit "$status"
