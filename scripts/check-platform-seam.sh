#!/usr/bin/env bash
# Fails when any file outside src/platform/ and tests/platform/ includes an SDL header.
set -euo pipefail
root=${1:-.}
cd "$root"
hits=$(grep -rlE '#\s*include\s*[<"]SDL' src tests tools bench 2>/dev/null | grep -vE '^(src|tests)/platform/' || true)
if [ -n "$hits" ]; then
  echo "SDL is included outside src/platform/:"
  echo "$hits"
  exit 1
fi
