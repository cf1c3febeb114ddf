# Bash completion for the Quillmere commands. bash-completion loads this file
# by a command's name, so one copy is installed under each name.

shopt -s extglob

# Files ending in one of the given extensions, in either case, and the
# directories to reach them.
_quillmere_files() {
    if declare -F _filedir >/dev/null; then
        _filedir "$1"
    else
        local IFS=$'\n'
        COMPREPLY+=($(compgen -d -- "$cur"))
        local ext
        for ext in ${1//|/$'\n'}; do
            COMPREPLY+=($(compgen -f -X "!*.@($ext|${ext^^})" -- "$cur"))
        done
    fi
}

# DOS switches as the programs take them: in any case, upper case offered.
_quillmere_switches() {
    local IFS=$'\n' word
    for word in "$@"; do
        [[ ${word,,} == "${cur,,}"* ]] && COMPREPLY+=("$word")
    done
}

# Words before the current one that are not options (nor an option's value).
_quillmere_operands() {
    local i n=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --behind | --dump) ((i++)) ;;
            -*) ;;
            /[A-Za-z]*) [[ ${words[i]} == */*/* || -e ${words[i]} ]] && ((n++)) ;;
            *) ((n++)) ;;
        esac
    done
    echo "$n"
}

_quillmere_init() {
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
}

_qmbuild() {
    local cur prev words cword
    _quillmere_init
    case $cur in
        --*) COMPREPLY=($(compgen -W '--help --version' -- "$cur")); return ;;
    esac
    [[ $cur == /* ]] && _quillmere_switches /B
    [[ $(_quillmere_operands) -eq 0 ]] && _quillmere_files cnf
}

_qmcnf() {
    local cur prev words cword
    _quillmere_init
    if [[ $prev == --dump ]]; then
        ((cword == 2)) && _quillmere_files cnf
        return
    fi
    case $cur in
        -*) ((cword == 1)) && COMPREPLY=($(compgen -W '--dump --help --version' -- "$cur")); return ;;
    esac
    case $(_quillmere_operands) in
        0) _quillmere_files txt ;;
        1) _quillmere_files cnf ;;
    esac
}

_qmutility() {
    local cur prev words cword
    _quillmere_init
    case $cur in
        -*) COMPREPLY=($(compgen -W '--help --version' -- "$cur")) ;;
        *) _quillmere_switches /R /NOS ;;
    esac
}

_qmvue() {
    local cur prev words cword
    _quillmere_init
    case $cur in
        --*) COMPREPLY=($(compgen -W '--help --version' -- "$cur")); return ;;
    esac
    [[ $cur == /* ]] && _quillmere_switches /NOMENU /PAGE: /CHECK /R
    [[ $(_quillmere_operands) -eq 0 ]] && _quillmere_files exe
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == /PAGE: ]] && compopt -o nospace 2>/dev/null
}

_qmhelpc() {
    local cur prev words cword
    _quillmere_init
    case $prev in
        --behind) _quillmere_files exe; return ;;
        --dump) _quillmere_files hlp; return ;;
    esac
    case $cur in
        -*) COMPREPLY=($(compgen -W '--behind --dump --help --version' -- "$cur")); return ;;
    esac
    case $(_quillmere_operands) in
        0) _quillmere_files txt ;;
        1) _quillmere_files hlp ;;
    esac
}

_qmdos() {
    local cur prev words cword
    _quillmere_init
    case $prev in
        --adapter)
            COMPREPLY=($(compgen -W 'vga ega cga mcga mda hercules ega-mono vga-mono mcga-mono' -- "$cur"))
            return ;;
        --script) ((cword == 2)) && _quillmere_files qms; return ;;
        --dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    esac
    # --script and --run are taken only as the first argument.
    if ((cword == 1)); then
        case $cur in
            -*) COMPREPLY=($(compgen -W '--adapter --script --run -- --help --version' -- "$cur")); return ;;
        esac
    elif [[ ${words[1]} == --script ]]; then
        COMPREPLY=($(compgen -W '--dir --show' -- "$cur"))
        return
    elif [[ ${words[1]} == --run ]]; then
        if ((cword == 2)); then
            COMPREPLY=($(compgen -W 'QMBUILD QMCAPTUR QMTINTS QMKEYS QMHELP COMMAND' -- "${cur^^}"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        return
    fi
    # The Linux command to run, then its own completion.
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --adapter) ((i++)) ;;
            --) ;;
            *)
                if declare -F _command_offset >/dev/null; then
                    _command_offset "$i"
                else
                    COMPREPLY=($(compgen -f -- "$cur"))
                fi
                return ;;
        esac
    done
    case $cur in
        -*) COMPREPLY=($(compgen -W '--adapter --' -- "$cur")) ;;
        *) COMPREPLY=($(compgen -c -- "$cur")) ;;
    esac
}

complete -F _qmbuild qmbuild
complete -F _qmcnf qmcnf
complete -F _qmutility qmcaptur qmtints
complete -F _qmvue qmvue
complete -F _qmhelpc qmhelpc
complete -F _qmdos qmdos
