# fish completion for vesk: vesk completion fish > ~/.config/fish/completions/vesk.fish
complete -c vesk -f
complete -c vesk -n __fish_use_subcommand -s h -l help -d 'show the help'
complete -c vesk -n __fish_use_subcommand -s v -l version -d 'print vesk\'s version'
complete -c vesk -n __fish_use_subcommand -a login -d 'sign in through your browser'
complete -c vesk -n '__fish_seen_subcommand_from login' -l api -r -d 'sign in at this API address (https; http only on this computer), kept for later runs'
complete -c vesk -n '__fish_seen_subcommand_from login' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a logout -d 'sign out of this computer'
complete -c vesk -n '__fish_seen_subcommand_from logout' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a whoami -d 'show who you are signed in as'
complete -c vesk -n '__fish_seen_subcommand_from whoami' -l json -d 'write the data as JSON (shapes above)'
complete -c vesk -n '__fish_seen_subcommand_from whoami' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a projects -d 'list your projects'
complete -c vesk -n '__fish_seen_subcommand_from projects ls' -l json -d 'write the data as JSON (shapes above)'
complete -c vesk -n '__fish_seen_subcommand_from projects ls' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a init -d 'set this folder up as a project (the questions of deploy), no upload'
complete -c vesk -n '__fish_seen_subcommand_from init create' -l new -d 'set up a further project although this folder is already linked'
complete -c vesk -n '__fish_seen_subcommand_from init create' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a link -d 'link this folder to a project (asks when none is given)'
complete -c vesk -n '__fish_seen_subcommand_from link' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a unlink -d 'forget this folder\'s project'
complete -c vesk -n '__fish_seen_subcommand_from unlink' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a status -d 'the linked project\'s state and latest deployment'
complete -c vesk -n '__fish_seen_subcommand_from status' -l json -d 'write the data as JSON (shapes above)'
complete -c vesk -n '__fish_seen_subcommand_from status' -l project -r -a '(__vesk_names projects)' -d 'act on that project instead of the folder\'s linked one'
complete -c vesk -n '__fish_seen_subcommand_from status' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a deploy -d 'upload this folder and deploy it, following the build'
complete -c vesk -n '__fish_seen_subcommand_from deploy' -s y -l yes -d 'do not ask before uploading; without a terminal, also set a new project up with the default answers'
complete -c vesk -n '__fish_seen_subcommand_from deploy' -l new -d 'set up a new project for this folder and deploy to it'
complete -c vesk -n '__fish_seen_subcommand_from deploy' -l dry-run -d 'only show what would be uploaded: no sign-in, nothing packed or sent'
complete -c vesk -n '__fish_seen_subcommand_from deploy' -l json -d 'with --dry-run: write the list as JSON (shape above)'
complete -c vesk -n '__fish_seen_subcommand_from deploy' -l detach -d 'upload, print the deployment\'s id and leave the build to the service'
complete -c vesk -n '__fish_seen_subcommand_from deploy' -l why -r -d 'with --dry-run: whether PATH, and each further path, would be uploaded, or which rule leaves it out'
complete -c vesk -n '__fish_seen_subcommand_from deploy' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a logs -d 'the app\'s output'
complete -c vesk -n '__fish_seen_subcommand_from logs' -s f -l follow -d 'keep printing new lines (with --build: follow the build to its end)'
complete -c vesk -n '__fish_seen_subcommand_from logs' -l build -d 'the latest build\'s log instead of the app\'s output'
complete -c vesk -n '__fish_seen_subcommand_from logs' -l json -d 'one JSON object per line (shapes above)'
complete -c vesk -n '__fish_seen_subcommand_from logs' -l project -r -a '(__vesk_names projects)' -d 'act on that project instead of the folder\'s linked one'
complete -c vesk -n '__fish_seen_subcommand_from logs' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a env -d 'list, set or remove the project\'s variables'
complete -c vesk -n '__fish_seen_subcommand_from env' -l json -d 'write the names as JSON (shape above)'
complete -c vesk -n '__fish_seen_subcommand_from env' -l project -r -a '(__vesk_names projects)' -d 'act on that project instead of the folder\'s linked one'
complete -c vesk -n '__fish_seen_subcommand_from env' -s h -l help -d 'show this help'
complete -c vesk -n '__fish_seen_subcommand_from env; and not __fish_seen_subcommand_from list ls set unset rm' -a list -d 'list the variable names (the default)'
complete -c vesk -n '__fish_seen_subcommand_from env; and not __fish_seen_subcommand_from list ls set unset rm' -a ls -d 'list the variable names (the default)'
complete -c vesk -n '__fish_seen_subcommand_from env; and not __fish_seen_subcommand_from list ls set unset rm' -a set -d 'set KEY=VALUE, or KEY alone to type or pipe the value'
complete -c vesk -n '__fish_seen_subcommand_from env; and not __fish_seen_subcommand_from list ls set unset rm' -a unset -d 'remove the variables named'
complete -c vesk -n '__fish_seen_subcommand_from env; and not __fish_seen_subcommand_from list ls set unset rm' -a rm -d 'remove the variables named'
complete -c vesk -n __fish_use_subcommand -a db -d 'list your databases, query one'
complete -c vesk -n '__fish_seen_subcommand_from db' -l json -d 'the list as JSON (shape above); in a query it is a word'
complete -c vesk -n '__fish_seen_subcommand_from db' -s h -l help -d 'show this help'
complete -c vesk -n '__fish_seen_subcommand_from db; and not __fish_seen_subcommand_from list ls sql query shell exec' -a list -d 'list your databases (the default)'
complete -c vesk -n '__fish_seen_subcommand_from db; and not __fish_seen_subcommand_from list ls sql query shell exec' -a ls -d 'list your databases (the default)'
complete -c vesk -n '__fish_seen_subcommand_from db; and not __fish_seen_subcommand_from list ls sql query shell exec' -a sql -d 'run a query and print the result'
complete -c vesk -n '__fish_seen_subcommand_from db; and not __fish_seen_subcommand_from list ls sql query shell exec' -a query -d 'run a query and print the result'
complete -c vesk -n '__fish_seen_subcommand_from db; and not __fish_seen_subcommand_from list ls sql query shell exec' -a shell -d 'run a command in the database container'
complete -c vesk -n '__fish_seen_subcommand_from db; and not __fish_seen_subcommand_from list ls sql query shell exec' -a exec -d 'run a command in the database container'
complete -c vesk -n __fish_use_subcommand -a update -d 'install the latest vesk'
complete -c vesk -n '__fish_seen_subcommand_from update' -l check -d 'only say whether there is a newer vesk'
complete -c vesk -n '__fish_seen_subcommand_from update' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a version -d 'print vesk\'s version'
complete -c vesk -n '__fish_seen_subcommand_from version' -s h -l help -d 'show this help'
complete -c vesk -n __fish_use_subcommand -a help -d 'this help'
complete -c vesk -n '__fish_seen_subcommand_from help' -s h -l help -d 'show this help'
complete -c vesk -n '__fish_seen_subcommand_from help; and test (count (commandline -opc)) -eq 2' -a 'login logout whoami projects init link unlink status deploy logs env db update version help completion'
complete -c vesk -n __fish_use_subcommand -a completion -d 'print a shell completion script'
complete -c vesk -n '__fish_seen_subcommand_from completion' -s h -l help -d 'show this help'
complete -c vesk -n '__fish_seen_subcommand_from completion; and not __fish_seen_subcommand_from bash zsh fish' -a bash -d 'a script for bash'
complete -c vesk -n '__fish_seen_subcommand_from completion; and not __fish_seen_subcommand_from bash zsh fish' -a zsh -d 'a script for zsh (load compinit first)'
complete -c vesk -n '__fish_seen_subcommand_from completion; and not __fish_seen_subcommand_from bash zsh fish' -a fish -d 'a script for fish'
function __vesk_names
    command -q vesk; and command vesk __complete $argv 2>/dev/null
end
function __vesk_account_names
    set -l typed (commandline -opc)
    set -e typed[1]
    set -l cmd; set -l sub; set -l project; set -l skip; set -l n 0
    for w in $typed
        if test -n "$skip"
            test "$skip" = project; and set project --project $w
            set skip
            continue
        end
        switch $w
            case --
                return
            case --project
                set skip project
            case '--project=*'
                set project $w
            case --api --why
                set skip 1
            case '-*'
            case '*'
                if test -z "$cmd"
                    set cmd $w
                else if test -z "$sub"
                    set sub $w
                else
                    set n (math $n + 1)
                end
        end
    end
    test -n "$skip"; and return
    switch $cmd
        case link
            test -z "$sub"; and __vesk_names projects
        case db
            contains -- "$sub" sql query shell exec; and test $n -eq 0; and __vesk_names databases
        case env
            contains -- "$sub" unset rm; and __vesk_names variables $project
    end
end
complete -c vesk -a '(__vesk_account_names)'
