#!/bin/sh
# Rewrites the software renderer's PNG goldens from the current renderer. Review the images (git
# diff shows which changed) before committing them.
# Usage: regenerate.sh [BUILD_DIR]   (default: build/debug under the repository)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build/debug}
cmake --build "$build" --target graphics_software_golden_test
KAVELIN_UPDATE_GOLDENS=1 "$build/tests/graphics/graphics_software_golden_test" --gtest_filter='SoftwareGolden.ScenesMatchTheirPngs'
echo "goldens written to $here"
