#compdef vesk
# zsh completion for vesk: after compinit, source <(vesk completion zsh)
_vesk_names() {
    local line
    local -a found
    for line in "${(@f)$(command vesk __complete "$@" 2>/dev/null)}"; do
        [[ -n $line ]] || continue
        found+=("${${line%%$'\t'*}//:/\:}:${line#*$'\t'}")
    done
    (( ${#found} )) && _describe -t $1 ${1%s} found
    return 0
}
_vesk() {
    local command= sub= word skip= project= n=0 i
    local -a options subcommands toplevel
    for ((i = 2; i < CURRENT; i++)); do
        word=${words[i]}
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
        if [[ ${words[CURRENT]} == -* ]]; then
            toplevel=('--help:show the help' '-h:show the help' '--version:print vesk'\''s version' '-v:print vesk'\''s version')
            _describe -t options option toplevel
        else
            toplevel=('login:sign in through your browser' 'logout:sign out of this computer' 'whoami:show who you are signed in as' 'projects:list your projects' 'init:set this folder up as a project (the questions of deploy), no upload' 'link:link this folder to a project (asks when none is given)' 'unlink:forget this folder'\''s project' 'status:the linked project'\''s state and latest deployment' 'deploy:upload this folder and deploy it, following the build' 'logs:the app'\''s output' 'env:list, set or remove the project'\''s variables' 'db:list your databases, query one' 'update:install the latest vesk' 'version:print vesk'\''s version' 'help:this help' 'completion:print a shell completion script')
            _describe -t commands 'vesk command' toplevel
        fi
        return 0
    fi
    case $command in
        login) options=('--api:sign in at this API address (https; http only on this computer), kept for later runs' '--help:show this help' '-h:show this help'); subcommands=() ;;
        logout) options=('--help:show this help' '-h:show this help'); subcommands=() ;;
        whoami) options=('--json:write the data as JSON (shapes above)' '--help:show this help' '-h:show this help'); subcommands=() ;;
        projects|ls) options=('--json:write the data as JSON (shapes above)' '--help:show this help' '-h:show this help'); subcommands=() ;;
        init|create) options=('--new:set up a further project although this folder is already linked' '--help:show this help' '-h:show this help'); subcommands=() ;;
        link) options=('--help:show this help' '-h:show this help'); subcommands=() ;;
        unlink) options=('--help:show this help' '-h:show this help'); subcommands=() ;;
        status) options=('--json:write the data as JSON (shapes above)' '--project:act on that project instead of the folder'\''s linked one' '--help:show this help' '-h:show this help'); subcommands=() ;;
        deploy) options=('--yes:do not ask before uploading; without a terminal, also set a new project up with the default answers' '-y:do not ask before uploading; without a terminal, also set a new project up with the default answers' '--new:set up a new project for this folder and deploy to it' '--dry-run:only show what would be uploaded: no sign-in, nothing packed or sent' '--json:with --dry-run: write the list as JSON (shape above)' '--detach:upload, print the deployment'\''s id and leave the build to the service' '--why:with --dry-run: whether PATH, and each further path, would be uploaded, or which rule leaves it out' '--help:show this help' '-h:show this help'); subcommands=() ;;
        logs) options=('--follow:keep printing new lines (with --build: follow the build to its end)' '-f:keep printing new lines (with --build: follow the build to its end)' '--build:the latest build'\''s log instead of the app'\''s output' '--json:one JSON object per line (shapes above)' '--project:act on that project instead of the folder'\''s linked one' '--help:show this help' '-h:show this help'); subcommands=() ;;
        env) options=('--json:write the names as JSON (shape above)' '--project:act on that project instead of the folder'\''s linked one' '--help:show this help' '-h:show this help'); subcommands=('list:list the variable names (the default)' 'ls:list the variable names (the default)' 'set:set KEY=VALUE, or KEY alone to type or pipe the value' 'unset:remove the variables named' 'rm:remove the variables named') ;;
        db) options=('--json:the list as JSON (shape above); in a query it is a word' '--help:show this help' '-h:show this help'); subcommands=('list:list your databases (the default)' 'ls:list your databases (the default)' 'sql:run a query and print the result' 'query:run a query and print the result' 'shell:run a command in the database container' 'exec:run a command in the database container') ;;
        update) options=('--check:only say whether there is a newer vesk' '--help:show this help' '-h:show this help'); subcommands=() ;;
        version) options=('--help:show this help' '-h:show this help'); subcommands=() ;;
        help) options=('--help:show this help' '-h:show this help'); subcommands=('login:sign in through your browser' 'logout:sign out of this computer' 'whoami:show who you are signed in as' 'projects:list your projects' 'init:set this folder up as a project (the questions of deploy), no upload' 'link:link this folder to a project (asks when none is given)' 'unlink:forget this folder'\''s project' 'status:the linked project'\''s state and latest deployment' 'deploy:upload this folder and deploy it, following the build' 'logs:the app'\''s output' 'env:list, set or remove the project'\''s variables' 'db:list your databases, query one' 'update:install the latest vesk' 'version:print vesk'\''s version' 'help:this help' 'completion:print a shell completion script') ;;
        completion) options=('--help:show this help' '-h:show this help'); subcommands=('bash:a script for bash' 'zsh:a script for zsh (load compinit first)' 'fish:a script for fish') ;;
        *) return 0 ;;
    esac
    if [[ ${words[CURRENT]} == -* ]]; then
        _describe -t options option options
    elif [[ -z $sub ]] && (( ${#subcommands} )); then
        _describe -t subcommands subcommand subcommands
    else
        case $command in
            link) [[ -z $sub ]] && { _vesk_names projects; } ;;
            db) case $sub in sql|query|shell|exec) true ;; *) false ;; esac && (( n == 0 )) && { _vesk_names databases; } ;;
            env) case $sub in unset|rm) true ;; *) false ;; esac && { if [[ -n $project ]]; then _vesk_names variables --project "$project"; else _vesk_names variables; fi; } ;;
        esac
    fi
    return 0
}
if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then
    _vesk "$@"
elif (( $+functions[compdef] )); then
    compdef _vesk vesk
fi
