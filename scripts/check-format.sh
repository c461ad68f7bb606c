#!/usr/bin/env bash
# Checks C++ sources against .clang-format without changing them. The
# version is pinned (Debian 12's 14): another one lays some lines out otherwise.
#   scripts/check-format.sh          every tracked .cpp and .h file
#   scripts/check-format.sh BASE     the files changed since the commit BASE
# Exit code 1 names the files that differ; `clang-format-14 -i FILE` mends them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h')
else
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
"${CLANG_FORMAT:-clang-format-14}" --dry-run --Werror "${files[@]}"
echo "Format: ${#files[@]} files as .clang-format wants them."
