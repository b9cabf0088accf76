# The hooks of .pre-commit-hooks.yaml, tried with the pre-commit framework
# (pre-commit try-repo) on a small repository of old, new and non-post
# files: polderix-check fails while a file needs converting and changes
# nothing; polderix converts, without backups, and then the check passes.
# Arguments: the executable, the source tree, the fixtures of the
# conversions (tests/e2e/data/convert), an empty scratch directory.
set -u
exe=$1
source_dir=$2
fixtures=$3
scratch=$4

rm -rf "$scratch" && mkdir -p "$scratch/bin" || exit 1
cd "$scratch" || exit 1
scratch=$(pwd)
ln -s "$exe" bin/polderix
export PATH="$scratch/bin:$PATH"
export PRE_COMMIT_HOME="$scratch/cache" HOME="$scratch"
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=shop GIT_AUTHOR_EMAIL=shop@example.com \
  GIT_COMMITTER_NAME=shop GIT_COMMITTER_EMAIL=shop@example.com
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

# The hooks' repository: the hooks file alone, committed.
mkdir hooks && cp "$source_dir/.pre-commit-hooks.yaml" hooks/ || exit 1
(cd hooks && git init -q && git add . && git commit -qm hooks) || exit 1

# The shop's repository, in DOS text as a shop keeps it.
dos() { sed 's/$/\r/' "$1"; }
mkdir -p shop/lathe && cd shop && git init -q || exit 1
dos "$fixtures/mill_old/post.txt" >old.txt
dos "$fixtures/mill_old/expected.txt" >new.txt
dos "$fixtures/lathe_old/post.txt" >"lathe/old lathe.TXT"
printf 'Notes of the shop.\r\n' >README.txt
git add . && git commit -qm posts || exit 1
snapshot() { find . -path ./.git -prune -o -type f -print0 | sort -z | xargs -0 sha1sum; }
before=$(snapshot)

# Runs `pre-commit try-repo` on the hook $1 with the further arguments;
# leaves its output in $out and its status in $status.
try() {
  local hook=$1
  shift
  out=$(pre-commit try-repo ../hooks "$hook" "$@" 2>&1)
  status=$?
}

try polderix-check --all-files
[ "$status" -ne 0 ] || fail "polderix-check passed on old files: $out"
for name in old.txt "lathe/old lathe.TXT"; do
  [[ $out == *"needs conversion: $name"* ]] || fail "polderix-check did not name $name: $out"
done
[ "$(snapshot)" = "$before" ] || fail "polderix-check changed files"

# Files already new, and a file that is no post text file, pass; so does a
# commit that stages no post text file at all.
try polderix-check --files new.txt README.txt
[ "$status" -eq 0 ] || fail "polderix-check failed on new.txt and README.txt: $out"
for hook in polderix-check polderix; do
  try "$hook" --files README.txt
  [ "$status" -eq 0 ] || fail "$hook failed on README.txt alone: $out"
done

try polderix --all-files
[ "$status" -ne 0 ] || fail "polderix did not report the files it changed: $out"
cmp -s old.txt <(dos "$fixtures/mill_old/expected.txt") || fail "old.txt not converted"
cmp -s "lathe/old lathe.TXT" <(dos "$fixtures/lathe_old/expected.txt") ||
  fail "lathe/old lathe.TXT not converted"
cmp -s README.txt <(printf 'Notes of the shop.\r\n') || fail "README.txt changed"
leftovers=$(find . -path ./.git -prune -o \( -name '*.v5' -o -name '*.V5' -o -name '*.tmp' \) -print)
[ -z "$leftovers" ] || fail "the hook left $leftovers"
[ "$(git status --porcelain | sort)" = "$(printf ' M "lathe/old lathe.TXT"\n M old.txt')" ] ||
  fail "git status after the conversion: $(git status --porcelain)"

git add . && git commit -qm converted || exit 1
try polderix-check --all-files
[ "$status" -eq 0 ] || fail "polderix-check failed after the conversion: $out"
try polderix --all-files
[ "$status" -eq 0 ] || fail "polderix changed converted files: $out"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "the pre-commit hooks check and convert"
