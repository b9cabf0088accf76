# The bash completion offers the options of option mode, the values of
# --type, -t and --color (with "=" a word of its own, as bash splits it by
# default, or within the word), and otherwise (the name of --stdin-filename
# too) directories and *.txt and *.TXT files only, no option after "--".
# Arguments: the completion file, an empty scratch directory.
completion=$1
scratch=$2

# shellcheck source=/dev/null
source "$completion" || exit 1
rm -rf "$scratch" && mkdir -p "$scratch/sub" && cd "$scratch" || exit 1
touch post.txt OTHER.TXT notes.md post.v5 'a b.txt' -- -odd.txt sub/inner.txt sub/inner.md
mkdir dir.txt

failures=0
# Completes the command line "polderix WORDS..." at its last word and checks
# that the completions are EXPECTED (sorted, one blank between two).
check() {
  local expected=$1
  shift
  COMP_WORDS=(polderix "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _polderix
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
  if [[ $got != "$expected" ]]; then
    printf 'polderix %s<TAB>\n  got:      %s\n  expected: %s\n' "$*" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

every_option="--allow-none --check --color= --diff --force --help --list --no-backup --no-ignore --null"
every_option+=" --quiet --recursive --restore --stdin-filename= --stdout --type= --version"
every_option+=" -0 -V -c -d -f -h -l -q -r -t"
check "$every_option" -
check "--type=" --ty
check "--recursive --restore" --re
check "-V" -V
check "--check --color=" --type=m --c
check "l lathe m mill w wire" --type =
check "mill" --type = mi
check "--type=l --type=lathe" --type=l
check "w wire" -t w
check "l lathe m mill w wire" --check --type ''
check "always auto" --color = a
check "--color=never" --color=n
check "" --type = x
check "-odd.txt OTHER.TXT a b.txt dir.txt post.txt sub" --check ''
check "post.txt" m p
check "sub/inner.txt" --diff sub/
check "-odd.txt" --check -- -
check "" -- x --ty
check "--no-backup --no-ignore --null" --n
check "--stdin-filename=" --stdi
check "post.txt" -c --stdin-filename p
check "post.txt" -c --stdin-filename = p
check "--stdin-filename=post.txt" -c --stdin-filename=p
check "sub/inner.txt" --stdin-filename sub/
exit $((failures > 0))
