# bash completion for velkor-cli (installed as share/bash-completion/completions/velkor-cli;
# or: source res/completion/velkor-cli.bash)

_velkor_cli() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }
    local commands="login logout list show nums publish history deal delete collect uncollect collections watch help"
    local global="--host --profile --help"

    case $prev in
        --profile) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --from|--report) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --type) COMPREPLY=($(compgen -W "货源 散货 回程" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "table json csv" -- "$cur")); return ;;
        --host|--region|--keywords|--page|--text|--resend|--interval) return ;;
    esac

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --host|--profile) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    local options=""
    case $command in
        "") COMPREPLY=($(compgen -W "$commands $global" -- "$cur")); return ;;
        login) options="--password-stdin --remember" ;;
        list) options="--region --type --keywords --page --format" ;;
        show|nums|history) options="--format" ;;
        collections) options="--page --format" ;;
        publish) options="--text --type --resend --from --report --no-wait" ;;
        watch) options="--region --type --keywords --interval" ;;
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    esac
    COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
}
complete -F _velkor_cli velkor-cli
