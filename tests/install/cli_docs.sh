#!/usr/bin/env bash
# cli_docs.sh CLI DOCS_DIR
# The completion scripts and the manual page the build made from corvane-cli's tables:
# they parse, they name every command and option --help names, and bash completes
# commands, options and local files with them.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
cli=$(realpath "$1") docs=$(realpath "$2")
bash_script=$docs/corvane-cli.bash zsh_script=$docs/_corvane-cli man_page=$docs/corvane-cli.1

# The build's files are what the program writes now.
"$cli" --generate-completion bash >"$scratch/bash" && cmp -s "$scratch/bash" "$bash_script" &&
  pass "bash completion is the program's" || fail "$bash_script differs from --generate-completion bash"
"$cli" --generate-completion fish >/dev/null 2>"$scratch/err"
[ $? -eq 2 ] && pass "unknown shell is a usage error" || fail "--generate-completion fish: $(cat "$scratch/err")"

bash -n "$bash_script" && pass "bash -n" || fail "bash -n $bash_script"
if command -v zsh >/dev/null; then
  zsh -n "$zsh_script" && pass "zsh -n" || fail "zsh -n $zsh_script"
else
  echo "skip: zsh is not installed"
fi

# Every command of the help, and every global option, is in both scripts and the page.
commands=$("$cli" --help | sed -n '/^commands:/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ {print $1}')
[ -n "$commands" ] || fail "no commands found in --help"
for c in $commands; do
  grep -q "$c" "$bash_script" || fail "bash completion lacks command $c"
  grep -q "'$c:" "$zsh_script" || fail "zsh completion lacks command $c"
  grep -q "^\\\\fB${c//-/\\\\-}\\\\fR" "$man_page" || fail "manual page lacks command $c"
done
options=$("$cli" --help | sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*[a-z]\).*/\2/p' | sort -u)
[ "$(wc -w <<<"$options")" -ge 10 ] || fail "too few options found in --help: $options"
for o in $options; do
  grep -q -- "$o" "$bash_script" || fail "bash completion lacks option $o"
  grep -q -- "$o" "$zsh_script" || fail "zsh completion lacks option $o"
  grep -q -- "${o//-/\\\\-}" "$man_page" || fail "manual page lacks option $o"
done

# What bash offers: COMP_WORDS as typed, the answer in COMPREPLY.
complete_line() {  # words...; the last one is the word being completed
  (
    cd "$scratch/files" || exit 1
    source "$bash_script"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _corvane_cli
    printf '%s\n' "${COMPREPLY[@]}"
  ) 2>&1
}
mkdir -p "$scratch/files/folder"
touch "$scratch/files/report.doc"
expect() {  # name, expected word (or "-" for none), words...
  local name=$1 want=$2; shift 2
  local got; got=$(complete_line "$@")
  if [ "$want" = "-" ]; then
    [ -z "$got" ] && pass "$name" || fail "$name: offered '$got'"
  else
    grep -qx -- "$want" <<<"$got" && pass "$name" || fail "$name: '$want' not in '$got'"
  fi
}
expect "command" get corvane-cli ge
expect "command after a global option and its value" status corvane-cli --account demo sta
expect "global option" --account corvane-cli --acc
expect "global option after the command" --json corvane-cli ls --js
expect "command option" -o corvane-cli get -
expect "another command's option is not offered" - corvane-cli ls --subd
expect "help topic" rename corvane-cli help ren
expect "local file for put" report.doc corvane-cli put 1 rep
expect "local folder for -o" folder corvane-cli get 1 a.txt -o fol
expect "file for --password-file" report.doc corvane-cli --password-file rep
expect "file for --config=, one word" report.doc corvane-cli --config=rep
expect "file for --config=, split at =" report.doc corvane-cli --config = rep
expect "value after = at the end" report.doc corvane-cli --password-file =
expect "nothing for a name in the space" - corvane-cli ls fol

# The manual page: groff's warnings, man's own rendering, mandoc's lint where present.
if groff -man -Tutf8 -z -ww -k "$man_page" 2>"$scratch/groff"; then
  [ -s "$scratch/groff" ] && fail "groff warns: $(cat "$scratch/groff")" || pass "groff -man -z -ww"
else
  fail "groff: $(cat "$scratch/groff")"
fi
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$man_page" >"$scratch/man.txt" 2>"$scratch/man.err" </dev/null
  if [ -s "$scratch/man.err" ]; then fail "man -l: $(cat "$scratch/man.err")"
  elif grep -q "EXIT STATUS" "$scratch/man.txt" && grep -q "corvane-cli" "$scratch/man.txt"; then pass "man -l"
  else fail "man -l rendered no page"; fi
fi
if command -v mandoc >/dev/null; then
  mandoc -T lint -W warning "$man_page" && pass "mandoc -T lint" || fail "mandoc -T lint"
fi
finish
