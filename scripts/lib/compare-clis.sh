# Sourced by scripts/compare-windows-corpus and scripts/compare-arm-corpus: converts one log
# with several builds of the CLI, each in a folder of its own, and checks that every build
# writes the bucket files of the first byte for byte, prints the same messages and exits alike.
# The caller defines runCli SIDE NAME, which converts the log NAME in the working directory with
# the CLI of SIDE (standard output and error are caught here).

# The messages with Windows line ends made plain and the app folder's path left out, wherever
# a message names an output folder ("in /.../www/log1", "new path '/.../www/log1'").
plainMessages() {
    tr -d '\r' <"$1" | sed -E "s#[^ ']*[/\\]www[/\\]log([12])#APP/www/log\1#g"
}

# True when the folders A and B hold the same manifests (www/log1/manifest.json, ...), each
# compared without the time of its export, which differs from one run to the next.
sameManifests() {
    local a=$1 b=$2 manifest
    for manifest in $( (cd "$a" && find . -name manifest.json) 2>/dev/null) \
        $( (cd "$b" && find . -name manifest.json) 2>/dev/null); do
        diff <(sed -E 's/"updated":"[^"]*"//' "$a/$manifest" 2>/dev/null) \
            <(sed -E 's/"updated":"[^"]*"//' "$b/$manifest" 2>/dev/null) >/dev/null || return 1
    done
}

# compareLog WORK LOG SIDE...: converts LOG with each SIDE's CLI in WORK/SIDE and prints one line,
# "same" or "DIFFERS" and what differs; returns 1 when a side differs from the first.
compareLog() {
    local work=$1 log=$2
    shift 2
    local sides=("$@") name side status problem=""
    local -A exitOf
    name=$(basename "$log")
    for side in "${sides[@]}"; do
        rm -rf "${work:?}/$side"
        mkdir -p "$work/$side"
        # A link rather than a copy where it can: a generated log is hundreds of megabytes.
        ln "$log" "$work/$side/$name" 2>/dev/null || cp "$log" "$work/$side/$name"
        status=0
        (cd "$work/$side" && runCli "$side" "$name" >out 2>err) || status=$?
        exitOf[$side]=$status
    done
    local first=${sides[0]} files=0
    for side in "${sides[@]:1}"; do
        [ "${exitOf[$first]}" = "${exitOf[$side]}" ] ||
            problem+=" exit status ${exitOf[$first]} ($first) / ${exitOf[$side]} ($side);"
        diff <(plainMessages "$work/$first/out") <(plainMessages "$work/$side/out") >/dev/null ||
            problem+=" standard output differs ($side);"
        diff <(plainMessages "$work/$first/err") <(plainMessages "$work/$side/err") >/dev/null ||
            problem+=" messages differ ($side);"
        if [ -d "$work/$first/www" ] || [ -d "$work/$side/www" ]; then
            diff -r -x manifest.json "$work/$first/www" "$work/$side/www" >/dev/null ||
                problem+=" bucket files differ ($side);"
            sameManifests "$work/$first/www" "$work/$side/www" ||
                problem+=" manifests differ ($side);"
        fi
    done
    [ -d "$work/$first/www" ] && files=$(find "$work/$first/www" -type f | wc -l)
    if [ -n "$problem" ]; then
        echo "DIFFERS $name:$problem"
        return 1
    fi
    echo "same    $name (exit ${exitOf[$first]}, $files files)"
}
