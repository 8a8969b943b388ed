#!/usr/bin/env bash
# The page against the native solver: the worked example at N intervals
# (30000 unless given) solved natively on the shooting path this processor
# runs (AVX2 where it has it) and by the page in headless Chromium, side by
# side, medians of the repetitions. A benchmark, not a test: run it on an
# otherwise idle machine.
#
#   run_bench.sh NATIVE_BENCH PAGE NPM_FOLDER [N [REPETITIONS]]
#
# NPM_FOLDER holds puppeteer-core (the page test's work folder, after one
# run of the test: build/web-build/page_test/npm).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native_bench=$1 page=$2 modules=$3
intervals=${4:-30000}
repetitions=${5:-9}
chromium=${PLATE_CHROMIUM:-/usr/bin/chromium}
if [ ! -d "$modules/node_modules/puppeteer-core" ]; then
    echo "no puppeteer-core in $modules: run the test web.page_tables_match_the_solver once" >&2
    exit 1
fi

declare -A native
while IFS=$'\t' read -r key value; do native[$key]=$value; done < <("$native_bench" "$intervals" "$repetitions")
cp "$here/page_bench.mjs" "$modules/page_bench.mjs"
declare -A web
while IFS=$'\t' read -r key value; do web[$key]=$value; done < \
    <(node "$modules/page_bench.mjs" "$chromium" "$page" "$intervals" "$repetitions")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "The worked example at N = $intervals, medians of $repetitions:"
printf '  %-52s %9s ms\n' "native, ${native[path]} path: solve_and_summarize" "${native[solve_and_summarize]}"
printf '  %-52s %9s ms\n' "native, ${native[path]} path: solve_job" "${native[solve_job]}"
printf '  %-52s %9s ms\n' "native, ${native[path]} path: the job alone" "${native[job_chosen_path]}"
printf '  %-52s %9s ms\n' "native, portable path (interleaved): the job alone" "${native[job_portable_path]}"
printf '  %-52s %9s ms\n' "page in Chromium: page_solve (solve_and_summarize)" "${web[page_solve]}"
printf '  %-52s %9s ms\n' "page in Chromium: the worker's first solve" "${web[worker_first_solve]}"
echo "page against native ${native[path]}, solve_and_summarize: $(ratio "${web[page_solve]}" "${native[solve_and_summarize]}")x"
echo "native portable against native ${native[path]}, the job alone: $(ratio "${native[job_portable_path]}" "${native[job_chosen_path]}")x"
