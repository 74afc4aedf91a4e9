#!/usr/bin/env bash
# A longer fuzzing campaign than CI's: every target for MINUTES (default 30) with WORKERS
# processes each (default 4), growing a corpus kept in build-fuzz/corpus/ from one campaign to
# the next. Prints each target's executions and findings; findings stay in build-fuzz/findings/.
#
#   scripts/fuzz-campaign.sh [MINUTES] [WORKERS]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-30}
workers=${2:-4}
exec scripts/test-fuzz.sh --seconds $((minutes * 60)) --workers "$workers" --corpus build-fuzz/corpus
