#!/usr/bin/env bash
# The manual pages and bash completion scripts that the build made from the
# programs' declarations: a table of command lines completed as bash does, and
# every subcommand and option that the programs' --help lists found in the
# rendered manual page.
#   docs_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-docs-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

touch "$work/capture.zcap" "$work/libfake.so"
mkdir "$work/shots"
# shellcheck source=/dev/null
source "$build/src/cli/vantrel.bash"
# shellcheck source=/dev/null
source "$build/src/mcp/vantrel-mcp.bash"
# complete 'COMMAND LINE' EXPECTED: completes the last word of the line (empty
# after a trailing space) and compares the candidates, sorted and space-separated.
complete_line() {
  local line=$1 expected=$2 function
  read -ra COMP_WORDS <<<"$line"
  [ "${line: -1}" = " " ] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  function=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')
  COMPREPLY=()
  "$function" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || fail "completing '$line': got '$got', expected '$expected'"
}
complete_line "vantrel op" "open"
complete_line "vantrel export-" "export-image export-report"
complete_line "vantrel --app-type c" "cedar"
complete_line "vantrel --app-type " "alder aspen birch cedar elm fir larch"
complete_line "vantrel --timeout 5 tr" "transactions"
complete_line "vantrel --library open id" "idn"
complete_line "vantrel transactions --so" "--source"
complete_line "vantrel transactions --source " "exerciser la"
complete_line "vantrel export-report --no-header --source e" "exerciser"
complete_line "vantrel wait-capture --ti" "--timeout"
complete_line "vantrel wait-capture --timeout " ""
complete_line "vantrel idn --li" "--library"
complete_line "vantrel close --" "--all --app-type --help --json --library --timeout --trace --version"
complete_line "vantrel open $work/cap" "$work/capture.zcap"
complete_line "vantrel export-image --per-div 5us $work/sh" "$work/shots"
complete_line "vantrel --library $work/lib" "$work/libfake.so"
complete_line "vantrel raw " ""
complete_line "vantrel-mcp --app-type a" "alder aspen"
complete_line "vantrel-mcp --t" "--timeout --token-file --tool-errors --trace"
complete_line "vantrel-mcp --log-level " "debug error info warn"
complete_line "vantrel doc" "doctor"
complete_line "vantrel --trace $work/sh" "$work/shots"

# check_page PROGRAM PAGE [SUBCOMMAND...]: each subcommand and each option of
# PROGRAM's help (and of each subcommand's) is on the rendered page.
check_page() {
  local program=$1 page=$2 text
  shift 2
  text=$(groff -man -Tutf8 -P-cbu -ww "$page" 2>"$work/warnings") || fail "groff could not render $page"
  if grep -v 'cannot adjust line' "$work/warnings" | grep -q .; then fail "groff warns about $page: $(cat "$work/warnings")"; fi
  local options
  options=$("$program" --help | grep -oE '^  (-[a-z],)?--[a-z][a-z-]*' | sed 's/.*--/--/')
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "$page does not show $option"
  done
  for subcommand in "$@"; do
    grep -qE "^   $subcommand( |\$)" <<<"$text" || fail "$page has no section for $subcommand"
    options=$("$program" "$subcommand" --help | grep -oE '^  --[a-z][a-z-]*|^  [A-Z]+ ' | sed 's/^  //; s/ $//')
    for option in $options; do
      # The option in the subcommand's own section, up to the next one.
      sed -n "/^   $subcommand\\( \\|\$\\)/,/^   [a-z]/p" <<<"$text" | grep -qF -- "$option" ||
        fail "$page does not show $option in the section of $subcommand"
    done
  done
}
subcommands=$("$build/bin/vantrel" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$subcommands" ] || fail "vantrel --help lists no subcommands"
# shellcheck disable=SC2086
check_page "$build/bin/vantrel" "$build/src/cli/vantrel.1" $subcommands
check_page "$build/bin/vantrel-mcp" "$build/src/mcp/vantrel-mcp.1"
exit "$failed"
