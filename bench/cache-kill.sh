#!/usr/bin/env bash
# The reply cache killed (SIGKILL) while it stores replies, 40 times (QINGYU_CACHE_KILL_ROUNDS
# sets another count): after each restart every flushed reply is there and whole, and no
# temporary file is left. The suite runs three rounds of the same test.
#   bench/cache-kill.sh [BUILD_DIR]   (default build-dev; builds test_Classes_utils first)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-dev}
cmake --build "$BUILD" -j4 --target test_Classes_utils
QINGYU_CACHE_KILL_ROUNDS=${QINGYU_CACHE_KILL_ROUNDS:-40} \
  "$BUILD/tests/test_Classes_utils" --gtest_filter=CacheMgrTest.EveryFlushedReplyOutlivesAKillWhileStoring
