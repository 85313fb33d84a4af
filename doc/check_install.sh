#!/bin/sh
# Installs a build into a scratch prefix and checks that the programs, their man pages, the
# bash completions, the licence and the README arrive, and that the installed programs run and name the given version.
# Usage: check_install.sh BUILD_DIR VERSION
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
for program in id3sniff id3sniff-batch; do
  test -x "$prefix/bin/$program"
  test -f "$prefix/share/man/man1/$program.1"
  test "$("$prefix/bin/$program" --version 2>&1)" = "Version: $2"
  # The completion loads, and completes the program's options.
  bash -c '. "$1"; f=$(complete -p "$2" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    COMP_WORDS=("$2" --vers); COMP_CWORD=1; "$f"; test "${COMPREPLY[*]}" = --version' \
    _ "$prefix/share/bash-completion/completions/$program" "$program"
done
# The numbers of jobs after --jobs=, which bash splits at '='; the files after --files0-from=.
bash -c '. "$1"; COMP_WORDS=(id3sniff-batch --jobs = 3); COMP_CWORD=3; _id3sniff_batch
  test "${COMPREPLY[*]}" = 32
  COMP_WORDS=(id3sniff-batch "--files0-from=$2/LIC"); COMP_CWORD=1; _id3sniff_batch
  test "${COMPREPLY[*]}" = "--files0-from=$2/LICENSE"' \
  _ "$prefix/share/bash-completion/completions/id3sniff-batch" "$prefix/share/doc/id3sniff"
test -f "$prefix/share/doc/id3sniff/LICENSE"
grep -q '^License: Expat$' "$prefix/share/doc/id3sniff/copyright"
test -f "$prefix/share/doc/id3sniff/README.md"
