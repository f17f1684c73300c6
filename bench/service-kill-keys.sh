#!/usr/bin/env bash
# Client keys under kill -9, many rounds: the service test that kills the service during eight
# threads of "init" and checks every acknowledged key after the restart, run with more kills
# than the suite's three.
#   bench/service-kill-keys.sh [BUILD_DIR] [ROUNDS]   (default build-dev, 20 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-dev}
ROUNDS=${2:-20}
TEST="$BUILD/tests/test_service"
[ -x "$TEST" ] || { echo "service-kill-keys: build $TEST first" >&2; exit 1; }
QINGYU_KEY_KILL_ROUNDS="$ROUNDS" "$TEST" --gtest_filter=ServiceKeyJournal.EveryAcknowledgedKeySurvivesKillNine
