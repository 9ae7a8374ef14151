# Makes the manual page of adif2trovak-cli and its completions for bash, zsh and fish from the
# program's option table (src/cli/options.def), which the program's --help is made from too:
# an option added to the table appears in all of them. Run as a script (cmake -P), so that it
# works in every build, cross builds included:
#   -DOPTIONS=options.def -DMANUAL=adif2trovak-cli.1 -DVERSION=x.y.z -DOUT=folder
# The manual is the hand-written page with its SYNOPSIS and OPTIONS sections put in at the
# lines ".\" @SYNOPSIS@" and ".\" @OPTIONS@".

cmake_minimum_required(VERSION 3.22)

# CMake keeps lists in strings separated by ";", which the help texts hold, and takes "[" and
# "]" for list brackets: the three are kept as other characters until the files are written.
string(ASCII 28 kSemicolon)
string(ASCII 29 kOpen)
string(ASCII 30 kClose)
function(restore out text)
    string(REPLACE "${kSemicolon}" ";" text "${text}")
    string(REPLACE "${kOpen}" "[" text "${text}")
    string(REPLACE "${kClose}" "]" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The table: every entry ADIF2TROVAK_OPTION(id, "name", "letter", "value", "help",
# "Windows help"), its fields the joined string literals between the commas.
file(READ "${OPTIONS}" table)
string(REPLACE ";" "${kSemicolon}" table "${table}")
string(REPLACE "[" "${kOpen}" table "${table}")
string(REPLACE "]" "${kClose}" table "${table}")
string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "\\1" table "${table}")
string(REGEX MATCHALL "ADIF2TROVAK_OPTION\\(|\"([^\"\\\\]|\\\\.)*\"|,|\\)" tokens "${table}")
set(count 0)
set(field -1)
foreach(token IN LISTS tokens)
    if(token STREQUAL "ADIF2TROVAK_OPTION(")
        set(field 0)
        set(current "")
    elseif(field EQUAL -1)
        # a parenthesis or a comma outside an entry
    elseif(token STREQUAL "," OR token STREQUAL ")")
        if(field EQUAL 1)
            set(OPTION_${count}_NAME "${current}")
        elseif(field EQUAL 2)
            set(OPTION_${count}_LETTER "${current}")
        elseif(field EQUAL 3)
            set(OPTION_${count}_VALUE "${current}")
        elseif(field EQUAL 4)
            set(OPTION_${count}_HELP "${current}")
        endif()
        set(current "")
        math(EXPR field "${field} + 1")
        if(token STREQUAL ")")
            math(EXPR count "${count} + 1")
            set(field -1)
        endif()
    else()
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" literal "${token}")
        string(REPLACE "\\\\" "${kSemicolon}${kSemicolon}" literal "${literal}")
        string(REPLACE "\\\"" "\"" literal "${literal}")
        string(REPLACE "${kSemicolon}${kSemicolon}" "\\" literal "${literal}")
        string(APPEND current "${literal}")
    endif()
endforeach()
if(count LESS 10)
    message(FATAL_ERROR "${OPTIONS}: only ${count} options read")
endif()
math(EXPR last "${count} - 1")

# The kind of an option's value: none, choices ("a|b|c"), optional ("[=NAME]"), folder
# (FOLDER) or text (another word).
function(value_kind out value)
    if(value STREQUAL "")
        set(kind none)
    elseif(value MATCHES "\\|")
        set(kind choices)
    elseif(value MATCHES "^${kOpen}")
        set(kind optional)
    elseif(value STREQUAL "FOLDER")
        set(kind folder)
    else()
        set(kind text)
    endif()
    set(${out} ${kind} PARENT_SCOPE)
endfunction()

# The fields of option `i` in name, letter, value, kind (value_kind) and choices (the words of
# a list of values, separated by spaces).
macro(read_option i)
    set(name "${OPTION_${i}_NAME}")
    set(letter "${OPTION_${i}_LETTER}")
    set(value "${OPTION_${i}_VALUE}")
    value_kind(kind "${value}")
    string(REPLACE "|" " " choices "${value}")
endmacro()

# The first clause of a help text, for the shells' short descriptions: up to the first ":",
# ";" or " (", with a capital first letter where `capital` is set.
function(short_help out help capital)
    string(REGEX REPLACE "(:|${kSemicolon}| \\().*$" "" help "${help}")
    if(capital)
        string(SUBSTRING "${help}" 0 1 first)
        string(TOUPPER "${first}" first)
        string(SUBSTRING "${help}" 1 -1 rest)
        set(help "${first}${rest}")
    endif()
    restore(help "${help}")
    string(REPLACE "'" "" help "${help}")
    set(${out} "${help}" PARENT_SCOPE)
endfunction()

# Text for groff: a backslash as \e, the dashes of option names as minus signs.
function(roff out text)
    restore(text "${text}")
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|[ (])--([a-z])" "\\1\\\\-\\\\-\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The manual's SYNOPSIS and OPTIONS.
set(synopsis ".SH SYNOPSIS\n.B adif2trovak-cli\n")
set(options ".SH OPTIONS\n")
foreach(i RANGE ${last})
    read_option(${i})
    string(REPLACE "-" "\\-" roffName "${name}")
    set(term "\\fB\\-\\-${roffName}\\fR")
    if(kind STREQUAL "choices")
        string(REPLACE "|" "\\fR|\\fB" words "${value}")
        string(APPEND term " \\fB${words}\\fR")
    elseif(kind STREQUAL "optional")
        string(REGEX REPLACE "^${kOpen}=(.*)${kClose}$" "\\1" word "${value}")
        string(APPEND term "[=\\fI${word}\\fR]")
    elseif(NOT kind STREQUAL "none")
        string(APPEND term " \\fI${value}\\fR")
    endif()
    if(NOT name STREQUAL "help" AND NOT name STREQUAL "version")
        string(APPEND synopsis "[${term}]\n")
    endif()
    if(NOT letter STREQUAL "")
        set(term "\\fB\\-${letter}\\fR, ${term}")
    endif()
    string(REPLACE "{stop}" "SIGINT or SIGTERM" help "${OPTION_${i}_HELP}")
    roff(help "${help}")
    string(APPEND options ".TP\n${term}\n${help}.\n")
endforeach()
string(APPEND synopsis "[\\fB\\-\\-\\fR] \\fIFILE\\fR...\n.br\n.B adif2trovak-cli\n"
       "[\\fIOPTIONS\\fR] \\fB\\-\\-dir\\fR \\fIFOLDER\\fR \\fB\\-\\fR\n.br\n"
       ".B adif2trovak-cli\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n")
string(APPEND options ".TP\n\\fB\\-\\-\\fR\nend of the options: every later argument is a "
       "\\fIFILE\\fR.\n")
file(READ "${MANUAL}" manual)
foreach(section SYNOPSIS OPTIONS)
    string(FIND "${manual}" ".\\\" @${section}@\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${MANUAL}: no line .\\\" @${section}@")
    endif()
endforeach()
string(REPLACE ".\\\" @SYNOPSIS@\n" "${synopsis}" manual "${manual}")
string(REPLACE ".\\\" @OPTIONS@\n" "${options}" manual "${manual}")
string(REPLACE "@VERSION@" "${VERSION}" manual "${manual}")
file(WRITE "${OUT}/adif2trovak-cli.1" "${manual}")

# bash: the option words, the values of each option that takes one, folders for a FOLDER,
# nothing to offer for a value of the user's, file names and "-" for a FILE.
set(words "")
set(cases "")
set(optional "")
foreach(i RANGE ${last})
    read_option(${i})
    if(NOT letter STREQUAL "")
        string(APPEND words " -${letter}")
    endif()
    string(APPEND words " --${name}")
    if(kind STREQUAL "choices")
        string(APPEND cases "    --${name})\n"
               "        mapfile -t COMPREPLY < <(compgen -W '${choices}' -- \"$cur\")\n"
               "        return\n        ;;\n")
    elseif(kind STREQUAL "folder")
        string(APPEND cases "    --${name})\n        _filedir -d\n        return\n        ;;\n")
    elseif(kind STREQUAL "text")
        string(APPEND cases "    --${name})\n        return\n        ;;\n")
    elseif(kind STREQUAL "optional")
        # The value of --name=VALUE: nothing to offer. A word after "--name " is a FILE.
        string(APPEND cases "    --${name})\n        $split && return\n        ;;\n")
    endif()
endforeach()
string(STRIP "${words}" words)
file(WRITE "${OUT}/adif2trovak-cli.bash"
"# bash completion for adif2trovak-cli, made from its option table: the options, the values
# of those that take one of a list, folders for a FOLDER, and file names and \"-\" (standard
# input) for the logs.
_adif2trovak_cli() {
    local cur prev words cword split
    _init_completion -s || return

    # After \"--\" every word is a log.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ \${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done

    case $prev in
${cases}    esac
    $split && return

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '${words} -- -' -- \"$cur\")
        return
    fi
    _filedir
    [[ -z $cur ]] && COMPREPLY+=(-)
}
complete -F _adif2trovak_cli adif2trovak-cli
")

# zsh: one _arguments specification per option.
set(specs "")
foreach(i RANGE ${last})
    read_option(${i})
    short_help(description "${OPTION_${i}_HELP}" OFF)
    string(REPLACE "]" "\\]" description "${description}")
    if(name STREQUAL "help" OR name STREQUAL "version")
        set(exclusion "(- *)")
    elseif(NOT letter STREQUAL "")
        set(exclusion "(-${letter} --${name})")
    else()
        set(exclusion "")
    endif()
    if(letter STREQUAL "")
        set(spec "'${exclusion}--${name}")
    else()
        set(spec "'${exclusion}'{-${letter},--${name}}'")
    endif()
    if(kind STREQUAL "choices")
        string(APPEND spec "=[${description}]:${name}:(${choices})'")
    elseif(kind STREQUAL "folder")
        string(APPEND spec "=[${description}]:folder:_files -/'")
    elseif(kind STREQUAL "text")
        string(TOLOWER "${value}" message)
        string(APPEND spec "=[${description}]:${message}:'")
    elseif(kind STREQUAL "optional")
        string(REGEX REPLACE "^${kOpen}=(.*)${kClose}$" "\\1" word "${value}")
        string(TOLOWER "${word}" message)
        string(APPEND spec "=-[${description}]::${message}:'")
    else()
        string(APPEND spec "[${description}]'")
    endif()
    string(APPEND specs "    ${spec} \\\n")
endforeach()
file(WRITE "${OUT}/_adif2trovak-cli"
"#compdef adif2trovak-cli
# zsh completion for adif2trovak-cli, made from its option table: the options, the values of
# those that take one of a list, folders for a FOLDER, and file names and \"-\" (standard
# input) for the logs.

_adif2trovak_cli_logs() {
    _alternative 'logs:ADIF log:_files' 'input:standard input:(-)'
}

_arguments -s -S \\
${specs}    '*:ADIF log:_adif2trovak_cli_logs'
")

# fish: one complete line per option, and "-" among the logs.
set(lines "")
foreach(i RANGE ${last})
    read_option(${i})
    short_help(description "${OPTION_${i}_HELP}" ON)
    set(line "complete -c adif2trovak-cli")
    if(NOT letter STREQUAL "")
        string(APPEND line " -s ${letter}")
    endif()
    string(APPEND line " -l ${name}")
    if(kind STREQUAL "choices")
        string(APPEND line " -x -a '${choices}'")
    elseif(kind STREQUAL "folder")
        string(APPEND line " -x -a '(__fish_complete_directories)'")
    elseif(kind STREQUAL "text")
        string(APPEND line " -x")
    endif()
    string(APPEND lines "${line} -d '${description}'\n")
endforeach()
file(WRITE "${OUT}/adif2trovak-cli.fish"
"# fish completion for adif2trovak-cli, made from its option table: the options, the values
# of those that take one of a list, folders for a FOLDER, and file names and \"-\" (standard
# input) for the logs.
${lines}complete -c adif2trovak-cli -a - -d 'Standard input'
")
