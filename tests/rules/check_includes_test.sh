#!/usr/bin/env bash
# The include check must name every include against the chain in the fixture tree, by file and
# line, fail on them, and pass the allowed ones (own folder, the chain below, generated headers).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

expected="src/cli/main/tool.cpp:2
src/console/text.cpp:3
src/extra
src/link/frame.h:4
src/paramfile/param_file.h:3
src/protocol/codec.h:4
src/protocol/codec.h:5
src/provision/record.cpp:3
src/provision/record.cpp:5"

set +e
output=$("$here/../../tools/check-includes" "$here/fixture" 2>&1)
status=$?
set -e
echo "$output"
if [ "$status" -ne 1 ]; then
  echo "FAIL: the check exited with $status on the fixture tree, not 1" >&2
  exit 1
fi
found=$(grep -E '^src/' <<<"$output" | sed -E 's/: .*//' | sort)
if [ "$found" != "$expected" ]; then
  echo "FAIL: the check named" >&2
  echo "$found" >&2
  echo "instead of" >&2
  echo "$expected" >&2
  exit 1
fi
echo "PASS"
