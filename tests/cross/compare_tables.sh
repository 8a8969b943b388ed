#!/usr/bin/env bash
# Runs the same jobs through two builds of the solver and compares their tables
# byte for byte: the native build, whose tables are the reference, and a
# target's build run under its emulator (qemu-user, wine). Each build runs as
# resident processes in directories of their own (--sessions, 4 by default),
# each driven through its flag.txt as the controlling program drives it:
# IN_FM.txt and "1", wait for "2", take OUT_M.xls; then "3" (answered with
# "0") and "Z", after which the process must exit with status 0. Job k goes to
# session k modulo the sessions on both builds, so each session of the one
# build runs the very jobs, in the same order, of its twin on the other; the
# last job of jobs.tsv ends every session, each table of it compared apart
# (nothing that the session's jobs left may change it). All run at the same
# time: a job waits on the solver's one-second look at its flag file far
# longer than it computes.
#
#   compare_tables.sh [options] WORK_DIR REFERENCE_SOLVER -- TARGET_COMMAND...
#
# The jobs: the worked example (its parameters and table as the tests hold
# them, written by write_worked_example), examples/IN_FM.txt, then every line
# of jobs.tsv beside this script, in order. The worked example's table must
# also equal the held one on both builds.
#
# Options:
#   --example-writer PATH  the native write_worked_example (required)
#   --start-timeout S      seconds for the first "0" (default 60)
#   --job-timeout S        seconds for each job's "2" (default 120)
#   --sessions N           resident processes a build (default 4)
#   --nan-spelling-differs the C libraries spell NaN differently: tables that
#                          differ only there pass, and are counted apart
#
# Prints one line a job and a closing "N passed, N failed"; exits 1 when any
# table differs or either process did not follow the protocol.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

start_timeout=60
job_timeout=120
example_writer=
nan_spelling_differs=false
sessions=4
while [ $# -gt 0 ]; do
    case $1 in
        --example-writer) example_writer=$2; shift 2 ;;
        --start-timeout) start_timeout=$2; shift 2 ;;
        --job-timeout) job_timeout=$2; shift 2 ;;
        --sessions) sessions=$2; shift 2 ;;
        --nan-spelling-differs) nan_spelling_differs=true; shift ;;
        --) shift; break ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
if [ $# -lt 4 ] || [ "$3" != "--" ] || [ -z "$example_writer" ] ||
    ! [[ $sessions =~ ^[1-9][0-9]*$ ]]; then
    sed -n '14p' "$0" >&2
    exit 2
fi
work=$1
reference=$2
shift 3
target=("$@")

rm -rf "$work"
mkdir -p "$work/inputs"

# The job inputs, named in running order.
jobs=(worked_example sample_file)
"$example_writer" "$work/inputs"
mv "$work/inputs/IN_FM.txt" "$work/inputs/worked_example.txt"
mv "$work/inputs/OUT_M.xls" "$work/worked_example_held.xls"
cp "$root/examples/IN_FM.txt" "$work/inputs/sample_file.txt"
names=(load_type boundary_type elastic_modulus poisson_ratio thickness load start_radius
       end_radius interval_count)
units=(- - N/mm2 - mm N mm mm -)
must_differ=()
while IFS=$'\t' read -r name cells; do
    case $name in
        '#'* | '') continue ;;
        '!differ') must_differ+=("$cells"); continue ;;
    esac
    IFS=$'\t' read -r -a values <<<"$cells"
    if [ ${#values[@]} -ne 9 ]; then
        echo "jobs.tsv: $name has ${#values[@]} cells, not 9" >&2
        exit 2
    fi
    {
        printf 'name\tunit\tvalue\r\n'
        for i in "${!names[@]}"; do
            printf '%s\t%s\t%s\r\n' "${names[$i]}" "${units[$i]}" "${values[$i]}"
        done
    } >"$work/inputs/$name.txt"
    jobs+=("$name")
done <"$here/jobs.tsv"

# The name of job $1's table in session $2: the job's name; the last job's,
# which every session ends with, with the session's number after it.
table_name() {
    if [ "$1" -eq $((${#jobs[@]} - 1)) ]; then
        echo "${jobs[$1]}.$2"
    else
        echo "${jobs[$1]}"
    fi
}

# Waits until the first byte of flag file $1 is $2, for at most $3 seconds.
wait_flag() {
    local deadline=$((SECONDS + $3))
    while [ "$(head -c 1 "$1" 2>/dev/null)" != "$2" ]; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.02
    done
}

# Runs jobs $2, $2 + N, $2 + 2N... (N sessions) through one resident process
# of the command given, in directory $1/run.$2, keeping the tables in
# $1/tables. Returns non-zero, with a message in $1/failure.$2, when the
# process breaks the protocol.
run_session() {
    local dir=$1 session=$2
    shift 2
    mkdir -p "$dir/run.$session" "$dir/tables"
    local run=$dir/run.$session
    local flag=$run/flag.txt
    (cd "$run" && exec "$@") >"$dir/solver.$session.log" 2>&1 &
    local pid=$!
    # However this session ends, its solver does not outlive it (each session
    # runs in a subshell of its own, so the variable is the session's).
    session_pid=$pid
    trap 'kill "$session_pid" 2>/dev/null || true' EXIT
    fail() {
        echo "$1" >"$dir/failure.$session"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return 1
    }
    wait_flag "$flag" 0 "$start_timeout" || { fail "no 0 in flag.txt after start-up"; return 1; }
    local k job table
    for ((k = session; ; k += sessions)); do
        # At or past the list's last job: that job, to end the session.
        k=$((k < ${#jobs[@]} - 1 ? k : ${#jobs[@]} - 1))
        job=${jobs[$k]}
        table=$(table_name "$k" "$session")
        cp "$work/inputs/$job.txt" "$run/IN_FM.txt"
        rm -f "$run/OUT_M.xls"
        printf 1 >"$flag"
        wait_flag "$flag" 2 "$job_timeout" || { fail "job $job: no 2 in flag.txt"; return 1; }
        cp "$run/OUT_M.xls" "$dir/tables/$table.xls" 2>/dev/null ||
            { fail "job $job: no OUT_M.xls"; return 1; }
        [ "$k" -lt $((${#jobs[@]} - 1)) ] || break
    done
    printf 3 >"$flag"
    wait_flag "$flag" 0 30 || { fail "reset: no 0 in flag.txt"; return 1; }
    printf Z >"$flag"
    local deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -ge $deadline ] && { fail "still running after Z"; return 1; }
        sleep 0.05
    done
    local status=0
    wait "$pid" || status=$?
    [ $status -eq 0 ] || { fail "exit status $status after Z"; return 1; }
}

started=$SECONDS
session_pids=()
for ((session = 0; session < sessions; ++session)); do
    run_session "$work/reference" "$session" "$reference" &
    session_pids+=($!)
    run_session "$work/target" "$session" "${target[@]}" &
    session_pids+=($!)
done
sessions_ok=true
for pid in "${session_pids[@]}"; do
    wait "$pid" || sessions_ok=false
done
echo "ran ${#jobs[@]} jobs on each build, $sessions processes a build, in $((SECONDS - started)) s"

# The tables with every NaN spelled "nan": the sign, the case, and the
# decorations of some C libraries ("nan(ind)", "1.#QNAN0") removed.
spell_nan_alike() {
    sed -E 's/-?(nan(\([^)]*\))?|1\.#(Q|S)?NAN[0-9]*|1\.#IND[0-9]*)/nan/gI' "$1"
}

passed=0
failed=0
nan_only=0
total_bytes=0
compared=("${jobs[@]:0:${#jobs[@]}-1}")
for ((session = 0; session < sessions; ++session)); do
    compared+=("$(table_name $((${#jobs[@]} - 1)) "$session")")
done
for job in "${compared[@]}"; do
    ref=$work/reference/tables/$job.xls
    tgt=$work/target/tables/$job.xls
    if [ ! -f "$ref" ] || [ ! -f "$tgt" ]; then
        echo "MISSING   $job"
        failed=$((failed + 1))
        continue
    fi
    verdict=
    if [ "$job" = worked_example ] && ! cmp -s "$ref" "$work/worked_example_held.xls"; then
        verdict="DIFFERENT $job: the native table is not the one the tests hold"
    elif cmp -s "$ref" "$tgt"; then
        verdict="same      $job ($(wc -c <"$ref") bytes)"
    elif $nan_spelling_differs && cmp -s <(spell_nan_alike "$ref") <(spell_nan_alike "$tgt"); then
        verdict="same      $job ($(wc -c <"$ref") bytes native, NaN spelt otherwise)"
        nan_only=$((nan_only + 1))
    else
        verdict="DIFFERENT $job"
    fi
    echo "$verdict"
    case $verdict in
        same*)
            passed=$((passed + 1))
            total_bytes=$((total_bytes + $(wc -c <"$ref")))
            ;;
        *)
            failed=$((failed + 1))
            # The first lines that differ, CR LF shown as they are.
            diff <(cat -A "$ref") <(cat -A "$tgt") | head -n 8 | sed 's/^/    /' || true
            ;;
    esac
done
for pair in "${must_differ[@]}"; do
    IFS=$'\t' read -r first second <<<"$pair"
    for side in reference target; do
        tables=$work/$side/tables
        if cmp -s "$tables/$first.xls" "$tables/$second.xls"; then
            echo "ALIKE     $side: $first and $second give the same table"
            failed=$((failed + 1))
        fi
    done
done
for side in reference target; do
    for failure in "$work/$side"/failure.*; do
        [ -f "$failure" ] || continue
        echo "PROTOCOL  $side, session ${failure##*.}: $(cat "$failure")"
        failed=$((failed + 1))
    done
done
$sessions_ok || [ $failed -gt 0 ] || failed=1
echo "compared $passed tables ($total_bytes bytes each side); $nan_only differ only in how NaN is spelt"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
