#!/usr/bin/env bash
# Builds the solver and runs every stage of the test suite: the suite through
# CTest once as released and once with AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzzers, the cross builds for aarch64
# (under qemu-user) and Windows (under wine), and the release packages. A stage that fails does not stop
# the others: at the end a summary gives each stage's result, its tests
# passed, failed and skipped, and its time, then every skipped test with the
# reason it gave. Exits 1 when any stage failed. A skip is never a pass: it is
# counted and listed apart, and a stage that could not run at all (its
# packages cannot be installed) is reported as skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/packages.sh

# Build jobs: one a core, at most 8 (the machine may be shared); tests:
# test_slots_per_core a build job, since most of them wait on the solver.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
test_jobs=$((jobs * test_slots_per_core))
report=$root/build-report
rm -rf "$report"
mkdir -p "$report"

stages=()
# run_stage NAME JUNIT_FILE... -- COMMAND...: runs the command in a shell of
# its own that stops at its first error, and records its result and time.
# The JUnit files, written by the stage's CTest runs, give its test counts.
run_stage() {
    local name=$1
    shift
    local junit=()
    while [ "$1" != "--" ]; do
        junit+=("$1")
        rm -f "$1"
        shift
    done
    shift
    stages+=("$name")
    echo
    echo "======== stage $name"
    local started=$SECONDS status
    # A stage that cannot run at all says why in this file and exits 77.
    export PLATE_STAGE_SKIP_FILE=$report/$name.reason
    # Not on the left of || : there, set -e would be ignored inside.
    ( set -e; "$@" )
    status=$?
    local result=passed
    case $status in
        0) ;;
        77) result=skipped ;;
        *) result=FAILED ;;
    esac
    echo "$result $((SECONDS - started))" >"$report/$name.result"
    : >"$report/$name.counts"
    : >"$report/$name.skips"
    : >"$report/$name.failures"
    local file
    for file in "${junit[@]}"; do
        if [ -f "$file" ]; then
            summarize_junit "$file" "$report/$name.counts" "$report/$name.skips" \
                "$report/$name.failures"
        else
            echo "missing" >>"$report/$name.counts"
        fi
    done
    echo "======== stage $name: $result"
}

# summarize_junit FILE COUNTS SKIPS FAILURES: appends "passed failed skipped"
# of a CTest JUnit file to COUNTS, one line "test: reason" a skipped test to
# SKIPS and the name of each failed test to FAILURES. A test that CTest did not run for any other reason than its skip
# (a missing executable, say) counts as failed.
summarize_junit() {
    awk -v counts="$2" -v skips="$3" -v failures="$4" '
        function attr(line, key,    m) {
            if (match(line, key "=\"[^\"]*\"")) return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
            return ""
        }
        function text(s) {
            gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
            gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
            return s
        }
        /<testcase / {
            name = text(attr($0, "name")); sub(/  # GetParam\(\).*/, "", name)
            status = attr($0, "status"); skip = 0; in_reason = 0; reason = ""
        }
        /<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/ { skip = 1 }
        in_reason && /^\[  SKIPPED \]/ { in_reason = 0 }
        in_reason { reason = reason (reason == "" ? "" : " ") $0 }
        /: Skipped$/ { in_reason = 1 }
        /<\/testcase>/ {
            if (status == "run") passed++
            else if (status == "notrun" && skip) {
                skipped++
                print name ": " (reason == "" ? "(no reason given)" : text(reason)) >>skips
            } else {
                failed++
                print name >>failures
            }
        }
        END { print passed + 0, failed + 0, skipped + 0 >>counts }
    ' "$1"
}

# stage_passed NAME: whether the stage NAME ran, earlier in this run, and passed.
stage_passed() {
    [ -f "$report/$1.result" ] && [ "$(cut -d' ' -f1 "$report/$1.result")" = passed ]
}

native() {
    ensure_packages "${build_packages[@]}"
    use_ninja_where_installed
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPLATE_TEST_SLOTS_PER_CORE="$test_slots_per_core"
    cmake --build build -j"$jobs"
    ctest --test-dir build --output-on-failure -j"$test_jobs" --output-junit "$root/build/junit.xml"
}

sanitizers() {
    ensure_packages "${build_packages[@]}"
    use_ninja_where_installed
    # -O1 and line tables alone (-g1), as the sanitizers' own guides build:
    # the reports name every frame's file and line, and the build takes a
    # third of the time of -O2 with full debugging information.
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLATE_SANITIZE=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DPLATE_BENCHMARKS=OFF -DPLATE_TEST_SLOTS_PER_CORE="$test_slots_per_core"
    cmake --build build-sanitize -j"$jobs"
    # Not again under the sanitizers: the checks of the sources and of the
    # objects' instructions, and LibreOffice reading plate_ctl's workbooks and
    # driving the solver from the Calc workbook. The native stage runs them;
    # the sanitizers watch the same code in the tests that write those files
    # and answer those jobs.
    local same_bytes='^(sources_include_down_their_layers|no_function_runs_past_80_lines'
    same_bytes+='|plate_core_has_no_fused_multiply_add|avx2_object_defines_its_routine_alone)$'
    same_bytes+='|LibreOffice|^PlateSolverWorkbook[.]'
    ctest --test-dir build-sanitize --output-on-failure -j"$test_jobs" -E "$same_bytes" \
        --output-junit "$root/build-sanitize/junit.xml"
}

# The release packages of scripts/package.sh, built and checked: the Debian
# package's control data and extracted contents, the Windows zip's solver
# under wine against the native one.
packages() {
    # The trees whose suites passed here are packaged as they are; a stage
    # that did not pass leaves package.sh to build its own.
    local reuse=()
    stage_passed native && reuse+=(--native-build build)
    stage_passed windows && reuse+=(--windows-build build-windows)
    bash scripts/package.sh "${reuse[@]}"
    bash tests/packages/check_packages.sh dist build-package/check
}

echo "== the test suite as released, then with sanitizers; the fuzzers for about a minute;"
echo "== the cross builds for aarch64 (qemu-user) and Windows (wine); the release packages"
run_stage native "$root/build/junit.xml" -- native
run_stage sanitizers "$root/build-sanitize/junit.xml" -- sanitizers
# The cross stages compare their tables with the native solver's: the one
# whose suite just passed, when it did.
stage_passed native && export PLATE_HOST_BUILD=$root/build
run_stage aarch64 "$root/build-aarch64/junit.xml" -- bash scripts/cross-aarch64.sh
run_stage windows "$root/build-windows/junit.xml" -- bash scripts/cross-windows.sh
# The fuzzers fuzz for a time, not for an amount of work: they run beside the
# packages, whose checks spend most of their time waiting on solvers, wine
# and LibreOffice, and take the cores those leave idle. Their output follows
# the packages'.
stages+=(fuzz)
run_stage fuzz -- bash scripts/fuzz.sh >"$report/fuzz.log" 2>&1 &
fuzz_pid=$!
run_stage packages -- packages
wait "$fuzz_pid"
cat "$report/fuzz.log"

echo
echo "======== summary"
printf '%-11s %-8s %7s %7s %8s %7s\n' stage result passed failed skipped time
failed_stages=0
skipped_stages=0
for name in "${stages[@]}"; do
    read -r result seconds <"$report/$name.result"
    passed=- failed=- skipped=-
    if [ -s "$report/$name.counts" ]; then
        if grep -q missing "$report/$name.counts"; then
            passed=? failed=? skipped=?
        else
            read -r passed failed skipped < <(awk '{ p += $1; f += $2; s += $3 } END { print p, f, s }' \
                "$report/$name.counts")
        fi
    fi
    printf '%-11s %-8s %7s %7s %8s %6ss\n' "$name" "$result" "$passed" "$failed" "$skipped" "$seconds"
    case $result in
        FAILED) failed_stages=$((failed_stages + 1)) ;;
        skipped) skipped_stages=$((skipped_stages + 1)) ;;
    esac
done
echo "(? : the stage ended before its tests ran; - : the stage runs no CTest tests)"
failed_tests=$(cat "$report"/*.failures 2>/dev/null | wc -l)
if [ "$failed_tests" -gt 0 ]; then
    echo
    echo "failed tests ($failed_tests):"
    for name in "${stages[@]}"; do
        sed "s/^/  $name: /" "$report/$name.failures"
    done
fi
skipped_tests=$(cat "$report"/*.skips 2>/dev/null | wc -l)
if [ "$skipped_tests" -gt 0 ]; then
    echo
    echo "skipped tests, not counted as passed ($skipped_tests):"
    for name in "${stages[@]}"; do
        sed "s/^/  $name: /" "$report/$name.skips"
    done
fi
for name in "${stages[@]}"; do
    if [ -s "$report/$name.reason" ]; then
        echo "stage $name skipped: $(cat "$report/$name.reason")"
    fi
done
echo
if [ "$failed_stages" -gt 0 ]; then
    echo "FAILED: $failed_stages of ${#stages[@]} stages failed" \
        "($skipped_stages stages and $skipped_tests tests skipped)"
    exit 1
fi
echo "no stage failed: $((${#stages[@]} - skipped_stages)) passed, $skipped_stages skipped;" \
    "$skipped_tests tests skipped"
