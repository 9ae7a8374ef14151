#!/usr/bin/env bash
# Fails when a source file is not formatted by the root .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror
echo "clang-format: all sources formatted"
