#!/bin/sh
# Makes rfidctl's bash completion from the program itself: the verbs and
# their operands from its table of verbs (rfidctl --list-verbs), each verb's
# options and what their values are from the verb's own --help. A verb or an
# option added to the program is completed without touching this file.
#
#   completion.sh RFIDCTL OUTPUT
#
# Asked in English (LC_ALL=C): the help's option lines are the same in every
# language, and the words here are the program's own. --help and
# --list-verbs send nothing, so no network namespace is needed.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 RFIDCTL OUTPUT" >&2; exit 2; }
program=$1 output=$2
ask() { env -u LANGUAGE LC_ALL=C QT_QPA_PLATFORM=offscreen "$program" "$@"; }

listing=$(ask --list-verbs)
[ -n "$listing" ] || { echo "completion.sh: rfidctl --list-verbs says nothing" >&2; exit 1; }

# The first words: single verbs and groups, each once.
firsts=$(printf '%s\n' "$listing" | cut -f1 | cut -d' ' -f1 | awk '!seen[$0]++' | tr '\n' ' ')

{
  cat <<'HEAD'
# bash completion for rfidctl                              -*- shell-script -*-
# Made by packaging/completion.sh from rfidctl's table of verbs and each
# verb's --help: verbs, sub-verbs, options, the choices an option or operand
# has, and file names where a file is asked for.

_rfidctl()
{
    local cur prev words cword
    _init_completion || return

    local verb first=${words[1]-}
    case $first in
HEAD
  # Groups: the sub-verb comes second.
  for group in $(printf '%s\n' "$listing" | cut -f1 | grep ' ' | cut -d' ' -f1 | sort -u); do
    subs=$(printf '%s\n' "$listing" | cut -f1 | awk -v g="$group" '$1 == g { print $2 }' | tr '\n' ' ')
    printf '        %s)\n' "$group"
    printf '            if ((cword == 2)); then\n'
    printf '                COMPREPLY=($(compgen -W "%s--help" -- "$cur"))\n' "$subs"
    printf '                return\n'
    printf '            fi\n'
    printf '            verb="%s ${words[2]-}"\n' "$group"
    printf '            ;;\n'
  done
  cat <<HEAD
        *)
            if ((cword == 1)); then
                COMPREPLY=(\$(compgen -W "${firsts}--help --version" -- "\$cur"))
                return
            fi
            verb=\$first
            ;;
    esac

    local options="" operands="" operandfiles=""
    case \$verb in
HEAD
  # Tab-separated, empty fields kept: cut, not read, splits them.
  printf '%s\n' "$listing" | while IFS= read -r line; do
    name=$(printf '%s' "$line" | cut -f1)
    operands=$(printf '%s' "$line" | cut -f2)
    # shellcheck disable=SC2086
    help=$(ask $name --help)
    # "  -h, --help", "  --to <ADDR[:PORT]>   The reader ..."
    opts=$(printf '%s\n' "$help" | sed -n 's/^ \{1,4\}\(-[a-zA-Z], \)\{0,1\}\(--[a-z0-9-]*\).*/\2/p' | tr '\n' ' ')
    files=$(printf '%s\n' "$help" | sed -n 's/^ \{1,4\}\(-[a-zA-Z], \)\{0,1\}\(--[a-z0-9-]*\) <\(FILE\|PATH\)>.*/\2/p' | tr '\n' '|')
    csvs=$(printf '%s\n' "$help" | sed -n 's/^ \{1,4\}\(-[a-zA-Z], \)\{0,1\}\(--[a-z0-9-]*\) <[A-Za-z]*\.csv>.*/\2/p' | tr '\n' '|')
    valued=$(printf '%s\n' "$help" | sed -n 's/^ \{1,4\}\(-[a-zA-Z], \)\{0,1\}\(--[a-z0-9-]*\) <[^>]*>.*/\2/p' | tr '\n' '|')
    choices=$(printf '%s\n' "$help" | sed -n 's/^ \{1,4\}\(-[a-zA-Z], \)\{0,1\}\(--[a-z0-9-]*\) <\([A-Za-z0-9]*\(|[A-Za-z0-9]*\)\{1,\}\)>.*/\2 \3/p')
    printf '        "%s")\n' "$name"
    printf '            options="%s"\n' "${opts% }"
    case $operands in
      *.csv) printf '            operandfiles=csv\n' ;;
      *'|'*) printf '            operands="%s"\n' "$(printf '%s' "$operands" | tr '|' ' ')" ;;
    esac
    if [ -n "$valued" ]; then
      printf '            case $prev in\n'
      printf '%s\n' "$choices" | while read -r option values; do
        [ -n "$option" ] || continue
        printf '                %s) COMPREPLY=($(compgen -W "%s" -- "$cur")); return ;;\n' "$option" "$(printf '%s' "$values" | tr '|' ' ')"
      done
      [ -z "$files" ] || printf '                %s) _filedir; return ;;\n' "${files%|}"
      [ -z "$csvs" ] || printf '                %s) _filedir csv; return ;;\n' "${csvs%|}"
      printf '                %s) return ;;\n' "${valued%|}"
      printf '            esac\n'
    fi
    printf '            ;;\n'
  done
  cat <<'TAIL'
        *)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -n $operands ]]; then
        COMPREPLY=($(compgen -W "$operands" -- "$cur"))
    elif [[ -n $operandfiles ]]; then
        _filedir "$operandfiles"
    fi
} &&
    complete -F _rfidctl rfidctl
TAIL
} >"$output.new"
bash -n "$output.new"
mv "$output.new" "$output"
