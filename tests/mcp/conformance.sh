#!/usr/bin/env bash
# The official MCP conformance suite against vantrel-mcp --http, for the
# scenarios that need no tools or prompts of their own: initialisation, ping,
# the tool listing and the DNS rebinding checks. They run offline, against a
# server that loads nothing. The suite is installed by scripts/setup into
# tests/mcp/conformance from ../shared/conformance; without it this is skipped.
#   conformance.sh VANTREL_MCP
set -u
mcp=$1
here=$(cd "$(dirname "$0")" && pwd)
run=$here/conformance/run
if [ ! -x "$run" ]; then
  echo "the conformance suite is not installed (scripts/setup installs it from ../shared/conformance)"
  exit 77
fi
if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 20 ? 0 : 1)'; then
  echo "skipped: the conformance suite needs Node.js 20 or later; this is $(node --version)"
  exit 77
fi
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
"$mcp" --http 0 2>"$work/server.log" &
server=$!
for _ in $(seq 200); do grep -q '^listening on ' "$work/server.log" && break; sleep 0.05; done
url=$(sed -n 's/^listening on //p' "$work/server.log")
if [ -z "$url" ]; then
  echo "vantrel-mcp --http did not start:"
  cat "$work/server.log"
  exit 1
fi
failed=0
for scenario in server-initialize ping tools-list dns-rebinding-protection; do
  if "$run" server --url "$url" --scenario "$scenario" -o "$work/$scenario" >"$work/$scenario.log" 2>&1; then
    echo "ok: $scenario"
  else
    echo "FAILED: $scenario"
    cat "$work/$scenario.log"
    failed=1
  fi
done
exit "$failed"
