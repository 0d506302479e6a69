# bash completion for vesk: source <(vesk completion bash)
_vesk_names() {
    local line name
    while IFS= read -r line; do
        name=${line%%$'\t'*}
        [[ -n $name && $name == "$cur"* ]] && COMPREPLY+=("$name")
    done < <(command vesk __complete "$@" 2>/dev/null)
}
_vesk() {
    local cur=${COMP_WORDS[COMP_CWORD]} command= sub= word skip= project= n=0 i
    local options= subcommands=
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $skip ]]; then [[ $skip == project ]] && project=$word; skip=; continue; fi
        case $word in
            --) return 0 ;;
            --project) skip=project ;;
            --project=*) project=${word#--project=} ;;
            --api|--why) skip=1 ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=$word; elif [[ -z $sub ]]; then sub=$word; else n=$((n + 1)); fi ;;
        esac
    done
    if [[ -n $skip ]]; then
        [[ $skip == project ]] && _vesk_names projects
        return 0
    fi
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help -h --version -v" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "login logout whoami projects init link unlink status deploy logs env db update version help completion" -- "$cur"))
        fi
        return 0
    fi
    case $command in
        login) options="--api --help -h" subcommands="" ;;
        logout) options="--help -h" subcommands="" ;;
        whoami) options="--json --help -h" subcommands="" ;;
        projects|ls) options="--json --help -h" subcommands="" ;;
        init|create) options="--new --help -h" subcommands="" ;;
        link) options="--help -h" subcommands="" ;;
        unlink) options="--help -h" subcommands="" ;;
        status) options="--json --project --help -h" subcommands="" ;;
        deploy) options="--yes -y --new --dry-run --json --detach --why --help -h" subcommands="" ;;
        logs) options="--follow -f --build --json --project --help -h" subcommands="" ;;
        env) options="--json --project --help -h" subcommands="list ls set unset rm" ;;
        db) options="--json --help -h" subcommands="list ls sql query shell exec" ;;
        update) options="--check --help -h" subcommands="" ;;
        version) options="--help -h" subcommands="" ;;
        help) options="--help -h" subcommands="login logout whoami projects init link unlink status deploy logs env db update version help completion" ;;
        completion) options="--help -h" subcommands="bash zsh fish" ;;
        *) return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $sub && -n $subcommands ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    else
        case $command in
            link) [[ -z $sub ]] && { _vesk_names projects; } ;;
            db) case $sub in sql|query|shell|exec) true ;; *) false ;; esac && (( n == 0 )) && { _vesk_names databases; } ;;
            env) case $sub in unset|rm) true ;; *) false ;; esac && { if [[ -n $project ]]; then _vesk_names variables --project "$project"; else _vesk_names variables; fi; } ;;
        esac
    fi
    return 0
}
complete -F _vesk vesk
