# fish completion for orvant
#
#   orvant <PWAD> <oldmap> <newmap>
#   orvant --swap <PWAD> <level1> <level2>
#   orvant --list <PWAD> [<PWAD> ...]
#   orvant --help | -h | --version
#
# As the bash completion does: the PWAD completes to folders and to files
# ending in .wad in any letter case; oldmap, and both levels of a swap, to the
# levels that PWAD holds, as orvant --list lists them; newmap to every level
# name; the first word to the options too. Level names complete whatever case
# was typed, and in that case.

# Folders and .wad files for the word being completed, as fish completes
# file names (quotes, backslashes and all).
function __orvant_wads
    for name in (complete -C"__orvant_file_names_only "(commandline -ct))
        set name (string split -f1 \t -- $name)
        string match -qri -- '(/|\.wad)$' $name; and printf '%s\n' $name
    end
end

# The names given that begin with the word being completed, ignoring case,
# continued in the case of the last letter typed (upper case when none was).
function __orvant_names_like
    set -l typed (commandline -ct)
    set -l length (string length -- "$typed")
    for name in $argv
        test "$(string lower -- (string sub -l $length -- $name))" = "$(string lower -- "$typed")"; or continue
        set -l rest (string sub -s (math $length + 1) -- $name)
        if string match -qr -- '[a-z][^A-Za-z]*$' "$typed"
            printf '%s\n' "$typed"(string lower -- $rest)
        else
            printf '%s\n' "$typed"(string upper -- $rest)
        end
    end
end

# The levels of the PWAD named by word $argv[1] of the command line (the
# command is word 1), as that command lists them.
function __orvant_levels_of_word
    set -l words (commandline -opc)
    set -l wad $words[$argv[1]]
    string match -q -- '~/*' $wad; and set wad $HOME/(string sub -s 3 -- $wad)
    __orvant_names_like ($words[1] --list $wad </dev/null 2>/dev/null | sort -u)
end

function __orvant_every_level_name
    __orvant_names_like E{1,2,3,4}M{1,2,3,4,5,6,7,8,9} MAP0{1,2,3,4,5,6,7,8,9} MAP{1,2}{0,1,2,3,4,5,6,7,8,9} MAP3{0,1,2}
end

# What the word being completed can be, by its place and the first word.
function __orvant_complete
    set -l words (commandline -opc)
    set -l place (count $words)
    if test $place -eq 1
        __orvant_wads
        return
    end
    switch $words[2]
        case --swap
            switch $place
                case 2
                    __orvant_wads
                case 3 4
                    __orvant_levels_of_word 3
            end
        case --list
            __orvant_wads
        case --help -h --version
        case '*'
            switch $place
                case 2
                    __orvant_levels_of_word 2
                case 3
                    __orvant_every_level_name
            end
    end
end

function __orvant_at_first_word
    test (count (commandline -opc)) -eq 1
end

complete -c orvant -f -k -a '(__orvant_complete)'
complete -c orvant -n __orvant_at_first_word -l swap -d 'swap two levels: --swap PWAD level1 level2'
complete -c orvant -n __orvant_at_first_word -l list -d 'the levels alone, one a line: --list PWAD ...'
complete -c orvant -n __orvant_at_first_word -l help -s h -d 'the usage lines'
complete -c orvant -n __orvant_at_first_word -l version -d 'the version'
