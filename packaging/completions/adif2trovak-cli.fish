# fish completion for adif2trovak-cli: the options, the values of --layout and --summary,
# folders for --dir, and file names for the logs.
complete -c adif2trovak-cli -l layout -x -a 'log1 log2 both' -d 'The layouts to write'
complete -c adif2trovak-cli -l dir -x -a '(__fish_complete_directories)' -d 'Write below FOLDER instead of the folder that holds FILE'
complete -c adif2trovak-cli -l atomic -d 'Put the new files in place only once the whole log has been read'
complete -c adif2trovak-cli -s q -l quiet -d 'Print only failures and the summary'
complete -c adif2trovak-cli -l summary -x -a 'text tsv json' -d 'The form of the summary'
complete -c adif2trovak-cli -l page -d 'Also write the lookup page www/NAME (--page=NAME)'
complete -c adif2trovak-cli -l page-times -d 'Show the time of each contact on the lookup page'
complete -c adif2trovak-cli -l watch -d 'Follow the one FILE and export it again after each change'
complete -c adif2trovak-cli -l settle -x -d 'The settle time of --watch, in seconds'
complete -c adif2trovak-cli -l max-wait -x -d 'The longest --watch waits for quiet, in seconds'
complete -c adif2trovak-cli -s h -l help -d 'Print the help and exit'
complete -c adif2trovak-cli -l version -d 'Print the version and exit'
