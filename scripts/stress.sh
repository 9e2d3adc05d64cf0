#!/bin/sh
# The robustness campaigns at length: each plays for STRESS_SECONDS (default
# 20) in both architectures' trees and then stops by itself; the summaries of
# all campaigns follow, collected in build/stress-report.txt.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${STRESS_SECONDS:-20}
report=$root/build/stress-report.txt
rm -f "$report"
status=0
# The campaigns run under Wine, which takes the report's path in its Windows form.
KESTROVA_STRESS_SECONDS=$seconds KESTROVA_CAMPAIGN_REPORT="Z:$report" \
    "$root/scripts/run-tests.sh" -L robustness --timeout $((seconds * 3 + 120)) || status=$?
cat "$report" 2>/dev/null || true
exit $status
