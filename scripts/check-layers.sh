#!/usr/bin/env bash
# shellcheck disable=SC2016 # the awk programs are quoted whole
# Fails when an arrow points up the layers, and names the file, the line and the arrow:
#  - an #include, in quotes or in angle brackets, of a header of a layer above the file's own;
#  - a target_link_libraries of a CMakeLists.txt (or .cmake file) that links a target to a
#    library above it.
# The layers, lowest first: each uses its own and those before it. The front ends (cli, ui,
# win32) stand side by side above them and use none of each other. The tests stand in the folder
# of what they test: a test of a layer (tests/<layer>) and the test support of a level
# (tests/support/<layer>) use that layer, the layers below it and the test support of those;
# the tests of a front end (tests/cli, tests/ui, tests/win32) use it, the layers and all the test
# support. A test-support header is known by its name (#include "temp_app_folder.hpp") as the
# header of that name in tests/support/<layer>/. Every file below src/ and tests/ is read,
# whether git tracks it or not, so a new file cannot slip past.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(io record normalise output convert run window)
frontEnds=(cli ui win32)

# The position of each layer, from 0.
declare -A rankOf=()
for i in "${!layers[@]}"; do
    rankOf[${layers[$i]}]=$i
done

isFrontEnd() {
    case " ${frontEnds[*]} " in
    *" $1 "*) return 0 ;;
    esac
    return 1
}

# Where a file stands, into `place`: the folder of src/ it lies in, "tests/<layer or front
# end>", "tests/support/<layer>", or "tests" (a file of no such folder).
placeOf() {
    local file=$1 folder
    case $file in
    src/*/*)
        folder=${file#src/}
        place=${folder%%/*}
        ;;
    tests/support/*/*)
        folder=${file#tests/support/}
        folder=${folder%%/*}
        if [ -n "${rankOf[$folder]-}" ]; then place=tests/support/$folder; else place=tests; fi
        ;;
    tests/*/*)
        folder=${file#tests/}
        folder=${folder%%/*}
        if [ -n "${rankOf[$folder]-}" ] || isFrontEnd "$folder"; then
            place=tests/$folder
        else
            place=tests
        fi
        ;;
    tests/*) place=tests ;;
    *) place=src ;;
    esac
}

# The rank of a layer or of the test support of a layer ("support/<layer>"); -1 for others.
rankOfUse() {
    local used=${1#support/}
    echo "${rankOf[$used]--1}"
}

# True when `place` may use `layer` (a layer, a front end or "support/<layer>").
allowed() {
    local place=$1 layer=$2 placeRank layerRank
    layerRank=$(rankOfUse "$layer")
    case $place in
    tests) [ "$layerRank" -ge 0 ] || [ "$layer" = cli ] ;;
    tests/support/* | tests/*)
        local owner=${place#tests/}
        owner=${owner#support/}
        placeRank=${rankOf[$owner]--1}
        if [ "$placeRank" -ge 0 ]; then
            # A test or the test support of a layer: that layer and those below, and their
            # test support.
            [ "$layerRank" -ge 0 ] && [ "$layerRank" -le "$placeRank" ]
        else
            # The tests of a front end: it, the layers and all the test support.
            [ "$layerRank" -ge 0 ] || [ "$layer" = "$owner" ]
        fi
        ;;
    *)
        # The program's own code uses no test support.
        [ "$layer" = "${layer#support/}" ] || return 1
        placeRank=${rankOf[$place]--1}
        if [ "$placeRank" -ge 0 ]; then
            [ "$layerRank" -ge 0 ] && [ "$layerRank" -le "$placeRank" ]
        else
            # A front end, or a folder of src that is no layer: the layers and itself.
            [ "$layerRank" -ge 0 ] || [ "$layer" = "$place" ]
        fi
        ;;
    esac
}

# What `place` may use, for the message.
mayUse() {
    local place=$1 placeRank owner
    case $place in
    tests) echo "the layers, cli and the test support" ;;
    tests/*)
        owner=${place#tests/}
        owner=${owner#support/}
        placeRank=${rankOf[$owner]--1}
        if [ "$placeRank" -ge 0 ]; then
            local below="${layers[*]:0:$((placeRank + 1))}"
            if [ "$placeRank" -eq 0 ]; then
                echo "$below and its test support"
            else
                echo "${below// /, } and their test support"
            fi
        else
            echo "the layers, $owner and the test support"
        fi
        ;;
    *)
        placeRank=${rankOf[$place]--1}
        if [ "$placeRank" -ge 0 ]; then
            local below="${layers[*]:0:$((placeRank + 1))}"
            echo "${below// /, }"
        else
            echo "the layers and itself"
        fi
        ;;
    esac
}

status=0
fail() { # file line arrow from to
    echo "$1:$2: $3: $4 -> $5 does not point down ($4 may use $(mayUse "$4"))" >&2
    status=1
}

# The layer or front end that an included header belongs to, or "support/<layer>" for a header
# of the test support, into `layer`; empty for other headers (the standard library's, Qt's, a
# header beside the file).
layerOfInclude() {
    local file=$1 included=$2 resolved support
    layer=
    case $included in
    ./* | ../*)
        # Relative to the including file's folder.
        resolved=$(realpath -m --relative-to=. "$(dirname "$file")/$included")
        case $resolved in
        src/*/*) included=${resolved#src/} ;;
        tests/support/*/*) included=${resolved#tests/} ;;
        *) return ;;
        esac
        ;;
    src/*/*) included=${included#src/} ;;
    tests/support/*/*) included=${included#tests/} ;;
    */*) ;;
    *)
        # A name alone: a header beside the file, or one of the test support.
        [ ! -e "$(dirname "$file")/$included" ] || return 0
        for support in tests/support/*/"$included"; do
            if [ -e "$support" ]; then
                included=${support#tests/}
                break
            fi
        done
        ;;
    esac
    case $included in
    support/*/*)
        support=${included#support/}
        support=${support%%/*}
        [ -z "${rankOf[$support]-}" ] || layer=support/$support
        return 0
        ;;
    esac
    local first=${included%%/*}
    if [ "$first" != "$included" ] && [ -d "src/$first" ]; then
        layer=$first
    fi
}

# Every #include of every file below src/ and tests/: file, line, included name.
while IFS=$'\t' read -r file line open included; do
    layerOfInclude "$file" "$included"
    [ -n "$layer" ] || continue
    placeOf "$file"
    if ! allowed "$place" "$layer"; then
        close='"'
        [ "$open" = "<" ] && close='>'
        fail "$file" "$line" "#include $open$included$close" "$place" "$layer"
    fi
done < <(find src tests -type f -print0 | sort -z | xargs -0 awk '
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
        name = $0
        sub(/^[ \t]*#[ \t]*include[ \t]*/, "", name)
        open = substr(name, 1, 1)
        name = substr(name, 2)
        sub(/[>"].*$/, "", name)
        print FILENAME "\t" FNR "\t" open "\t" name
    }')

# The layer or front end of a CMake target of ours; nothing for other targets (Qt, threads,
# system libraries). The window program itself ("adif2trovak") belongs to the folder that makes
# it; `folderPlace` is that folder's place.
layerOfTarget() {
    local name=$1 folderPlace=$2
    case $name in
    adif2trovak) echo "$folderPlace" ;;
    adif2trovak::* | adif2trovak_* | adif2trovak-*)
        name=${name#adif2trovak}
        name=${name#::}
        name=${name#[_-]}
        case $name in
        cli_lib) echo cli ;;
        core) echo window ;; # everything a front end needs: the layers up to window
        test_support_*) echo "support/${name#test_support_}" ;;
        *)
            if [ -n "${rankOf[$name]-}" ] || isFrontEnd "$name"; then echo "$name"; fi
            ;;
        esac
        ;;
    esac
}

# Every target_link_libraries call of the CMake files below src/ and tests/, comments removed
# and its lines joined: file, line of the call, the call.
while IFS=$'\t' read -r file line call; do
    placeOf "$file"
    folderPlace=$place
    arguments=${call#*(}
    read -r target _ <<<"$arguments"
    place=$(layerOfTarget "$target" "$folderPlace")
    # A target that is none of ours (a test program) stands where its CMakeLists stands; the
    # test support of a layer stands with it.
    [ -n "$place" ] || place=$folderPlace
    case $place in support/*) place=tests/$place ;; esac
    for linked in $(grep -oE 'adif2trovak(::|_|-)[A-Za-z0-9_]+' <<<"${arguments#"$target"}" || true); do
        layer=$(layerOfTarget "$linked" "$folderPlace")
        [ -n "$layer" ] || continue
        if [ "$layer" != "$place" ] && ! allowed "$place" "$layer"; then
            fail "$file" "$line" "$target links $linked" "$place" "$layer"
        fi
    done
done < <(find src tests -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 | sort -z |
    xargs -0 awk '
    FNR == 1 { depth = 0; call = "" }
    {
        text = $0
        sub(/#.*$/, "", text)
        if (depth == 0) {
            at = index(text, "target_link_libraries")
            if (at == 0) next
            text = substr(text, at)
            start = FNR
            call = ""
        }
        call = call " " text
        opened = gsub(/\(/, "(", text)
        closed = gsub(/\)/, ")", text)
        depth += opened - closed
        if (depth <= 0 && opened + closed > 0) {
            gsub(/[ \t]+/, " ", call)
            print FILENAME "\t" start "\t" call
            depth = 0
        }
    }')

[ "$status" -eq 0 ] && echo "layers: every #include and every linked library points down"
exit "$status"
