# bash completion for adif2trovak-cli: the options, the values of --layout and --summary,
# folders for --dir, and file names for the logs.
_adif2trovak_cli() {
    local cur prev words cword split
    _init_completion -s || return

    # After "--" every word is a log.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done

    case $prev in
    --layout)
        mapfile -t COMPREPLY < <(compgen -W 'log1 log2 both' -- "$cur")
        return
        ;;
    --summary)
        mapfile -t COMPREPLY < <(compgen -W 'text tsv json' -- "$cur")
        return
        ;;
    --dir)
        _filedir -d
        return
        ;;
    --settle | --max-wait)
        return
        ;;
    --page)
        # The NAME of --page=NAME: nothing to offer. A word after "--page " is a log.
        $split && return
        ;;
    -h | --help | --version)
        return
        ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--layout --dir --atomic -q --quiet --summary
            --page --page-times --watch --settle --max-wait -h --help --version --' -- "$cur")
        return
    fi
    _filedir
}
complete -F _adif2trovak_cli adif2trovak-cli
