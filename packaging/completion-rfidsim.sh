#!/bin/sh
# Makes rfidsim's bash completion from the program's --help, which its table
# of options writes: the options, the choices an option's value has
# (<constant|poisson>), file names where a file is asked for (<FILE>, <PATH>,
# <CAPTURE.pcap>, <FILE.html>), and the files --merge combines. An option
# added to the table is completed without touching this file.
#
#   completion-rfidsim.sh RFIDSIM OUTPUT
#
# Asked in English (LC_ALL=C); --help sends nothing, so no network namespace
# is needed.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 RFIDSIM OUTPUT" >&2; exit 2; }
program=$1 output=$2
# The option list alone: the sections after it mention options in prose.
help=$(env -u LANGUAGE LC_ALL=C QT_QPA_PLATFORM=offscreen "$program" --help \
  | awk '/^Options:/ { on = 1; next } on && /^$/ { exit } on')
option='^ \{1,4\}\(-[a-zA-Z], \)\{0,1\}\(--[a-z0-9-]*\)'
opts=$(printf '%s\n' "$help" | sed -n "s/$option.*/\\2/p" | tr '\n' ' ')
[ -n "$opts" ] || { echo "completion-rfidsim.sh: rfidsim --help lists no option" >&2; exit 1; }
files=$(printf '%s\n' "$help" | sed -n "s/$option <\\(FILE\\|PATH\\)>.*/\\2/p" | tr '\n' '|')
typed=$(printf '%s\n' "$help" | sed -n "s/$option <[A-Z]*\\.\\([a-z]*\\)>.*/\\2 \\3/p")
valued=$(printf '%s\n' "$help" | sed -n "s/$option <[^>]*>.*/\\2/p" | tr '\n' '|')
# Words a value may be, lower case (N|max offers max).
choices=$(printf '%s\n' "$help" | sed -n "s/$option <\\([A-Za-z0-9]*\\(|[A-Za-z0-9]*\\)\\{1,\\}\\)>.*/\\2 \\3/p")
{
  cat <<'HEAD'
# bash completion for rfidsim                              -*- shell-script -*-
# Made by packaging/completion-rfidsim.sh from rfidsim's --help: its options,
# the choices an option's value has, and file names where a file is asked for.

_rfidsim()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
HEAD
  printf '%s\n' "$choices" | while read -r name values; do
    [ -n "$name" ] || continue
    words=$(printf '%s' "$values" | tr '|' '\n' | grep '^[a-z]' | tr '\n' ' ')
    printf '        %s) COMPREPLY=($(compgen -W "%s" -- "$cur")); return ;;\n' "$name" "${words% }"
  done
  [ -z "$files" ] || printf '        %s) _filedir; return ;;\n' "${files%|}"
  printf '%s\n' "$typed" | while read -r name extension; do
    [ -n "$name" ] || continue
    printf '        %s) _filedir %s; return ;;\n' "$name" "$extension"
  done
  printf '        %s) return ;;\n' "${valued%|}"
  cat <<TAIL
    esac

    if [[ \$cur == -* ]]; then
        COMPREPLY=(\$(compgen -W "${opts% }" -- "\$cur"))
    else
        # --merge combines files of JSON lines.
        local word
        for word in "\${words[@]}"; do
            [[ \$word == --merge ]] && { _filedir; return; }
        done
    fi
} &&
    complete -F _rfidsim rfidsim
TAIL
} >"$output.new"
bash -n "$output.new"
mv "$output.new" "$output"
