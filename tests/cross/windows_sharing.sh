#!/usr/bin/env bash
# The Windows solver under wine against a program that holds OUT_M.xls or
# flag.txt open without sharing write access (hold_file.exe), as a Windows
# spreadsheet or editor holds a file it has open:
#
#   table held briefly  the job's open of the table is retried, and once the
#                       file is let go within the retries the same job writes
#                       its table and answers "2";
#   table held long     the job is not answered while the earlier table can be
#                       neither rewritten nor removed: the flag keeps its "1"
#                       and the earlier table stays; once let go, the job runs
#                       again and answers over its own table;
#   flag held briefly   the "2" is retried and written once the flag is let go;
#   flag held long      the answer fails and leaves the "1"; once let go, the
#                       next pass reads the "1" and runs the job again;
#   second solver       a second solver started beside the first finds its
#                       lock file held and ends with status 1, naming the
#                       first one's pid, without touching the flag.
#
# Which job wrote the table tells the cases apart: when the file is let go,
# IN_FM.txt is replaced by another job's parameters, so a retried job gives
# the first job's table and a job run again gives the second's.
#
#   windows_sharing.sh WORK_DIR EXAMPLE_WRITER -- SOLVER_COMMAND... -- HOLDER_COMMAND...
#
# Prints one line a case and "N passed, N failed"; exits 1 when any failed.
set -euo pipefail

if [ $# -lt 5 ] || [ "$3" != "--" ]; then
    sed -n '24p' "$0" >&2
    exit 2
fi
work=$1
example_writer=$2
shift 3
solver=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    solver+=("$1")
    shift
done
[ $# -gt 1 ] || { sed -n '24p' "$0" >&2; exit 2; }
shift
holder=("$@")

rm -rf "$work"
mkdir -p "$work/run" "$work/inputs"
run=$work/run
flag=$run/flag.txt

# A: the worked example; B: a job of a few tenths of a second, its table 1.4 MB.
"$example_writer" "$work/inputs"
mv "$work/inputs/IN_FM.txt" "$work/inputs/A.txt"
{
    printf 'name\tunit\tvalue\r\n'
    printf '%s\t%s\t%s\r\n' load_type - 0 boundary_type - 0 elastic_modulus N/mm2 206000 \
        poisson_ratio - 0.3 thickness mm 3 load N 1000 start_radius mm 10 end_radius mm 50 \
        interval_count - 20000
} >"$work/inputs/B.txt"

flag_is() { [ "$(head -c 1 "$flag" 2>/dev/null)" = "$1" ]; }
# wait_flag CODE SECONDS
wait_flag() {
    local deadline=$((SECONDS + $2))
    until flag_is "$1"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.01
    done
}
# wait_file PATH SECONDS
wait_file() {
    local deadline=$((SECONDS + $2))
    until [ -e "$1" ]; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.01
    done
}
now_ms() { date +%s%3N; }
use_input() { cp "$work/inputs/$1.txt" "$run/IN_FM.txt"; }

(cd "$run" && exec "${solver[@]}") >"$work/solver.log" 2>&1 &
solver_pid=$!
holder_pid=
trap 'kill $solver_pid $holder_pid 2>/dev/null || true' EXIT
wait_flag 0 180 || { echo "no 0 in flag.txt after start-up"; exit 1; }

# The two tables, from jobs that nothing disturbs.
for job in A B; do
    use_input "$job"
    printf 1 >"$flag"
    wait_flag 2 120 || { echo "job $job: no 2"; exit 1; }
    cp "$run/OUT_M.xls" "$work/$job.xls"
done
cmp -s "$work/A.xls" "$work/B.xls" && { echo "jobs A and B give the same table"; exit 1; }

passed=0
failed=0
verdict() {
    if [ "$2" = ok ]; then
        echo "passed    $1"
        passed=$((passed + 1))
    else
        echo "FAILED    $1: $2"
        failed=$((failed + 1))
    fi
}
# start_holder TARGET GRAB_WHEN RELEASE_WHEN DELAY_MS: starts hold_file in the
# solver's directory and waits until it runs.
start_holder() {
    rm -f "$run/hold.ready" "$run/hold.held" "$run/release"
    (cd "$run" && exec "${holder[@]}" "$@") >>"$work/holder.log" 2>&1 &
    holder_pid=$!
    wait_file "$run/hold.ready" 120
}
finish_holder() {
    local status=0
    wait "$holder_pid" || status=$?
    holder_pid=
    return $status
}
# same_table NAME: OUT_M.xls is job NAME's table.
same_table() { cmp -s "$run/OUT_M.xls" "$work/$1.xls"; }

# --- The table held briefly. The start of a pass is seen in the answer to a
# reset; the job asked for right after it starts at the next pass, a second
# later, and its open of the table is retried for about a second from then.
# The table is let go in the middle of those retries.
case_name="table held briefly: the open is retried and the same job answers"
start_holder OUT_M.xls - release 0
wait_file "$run/hold.held" 60
printf 3 >"$flag"
wait_flag 0 30
pass_start=$(now_ms)
use_input A
printf 1 >"$flag"
sleep "$(awk -v left=$((pass_start + 1450 - $(now_ms))) 'BEGIN { print (left > 0 ? left : 0) / 1000 }')"
result=ok
flag_is 1 || result="answered while the table was held"
same_table B || result="the held table changed"
use_input B
touch "$run/release"
finish_holder || result="the holder failed"
if [ "$result" = ok ]; then
    if ! wait_flag 2 30; then
        result="no answer after the table was let go"
    elif same_table B; then
        result="the job answered without writing its table"
    elif ! same_table A; then
        result="not the table of the job that was running (the job ran again: not retried?)"
    fi
fi
verdict "$case_name" "$result"

# --- The table held for longer than the retries: no answer over the
# earlier table, which stays; after it is let go the job runs again.
case_name="table held long: no answer while held, the job runs again once let go"
start_holder OUT_M.xls - release 0
wait_file "$run/hold.held" 60
use_input B
printf 1 >"$flag"
sleep 4
result=ok
flag_is 1 || result="the flag left \"1\" while the earlier table was held"
same_table A || result="the held table changed"
touch "$run/release"
finish_holder || result="the holder failed"
if [ "$result" = ok ]; then
    if ! wait_flag 2 30; then
        result="no answer after the table was let go"
    elif ! same_table B; then
        result="the answer is not over the job's own table"
    fi
fi
verdict "$case_name" "$result"

# --- The flag held from the moment the table is begun until shortly after
# it is complete: the "2" fails, is retried, and is written once let go.
case_name="flag held briefly: the answer is retried and written"
rm -f "$run/OUT_M.xls"
use_input B
start_holder flag.txt OUT_M.xls "OUT_M.xls:$(wc -c <"$work/B.xls")" 300
printf 1 >"$flag"
result=ok
wait_file "$run/hold.held" 60 || result="the table was never begun"
use_input A
finish_holder || result="the holder failed"
if [ "$result" = ok ]; then
    if ! wait_flag 2 30; then
        result="no answer after the flag was let go"
    elif ! same_table B; then
        result="not the table of the job that was running (the job ran again: not retried?)"
    fi
fi
verdict "$case_name" "$result"

# --- The flag held past the retries of the answer: the "1" stays, and the
# next pass after the flag is let go runs the job again.
case_name="flag held long: the request stays and the job runs again once let go"
rm -f "$run/OUT_M.xls"
use_input B
start_holder flag.txt OUT_M.xls release 0
printf 1 >"$flag"
result=ok
wait_file "$run/hold.held" 60 || result="the table was never begun"
use_input A
sleep 4
flag_is 1 || result="the flag left \"1\" while it was held"
touch "$run/release"
finish_holder || result="the holder failed"
if [ "$result" = ok ]; then
    if ! wait_flag 2 30; then
        result="no answer after the flag was let go"
    elif ! same_table A; then
        result="the job did not run again from the request that stayed"
    fi
fi
verdict "$case_name" "$result"

# --- A second solver in the same directory finds the first one's lock file
# held open for writing (shared for reading only): it ends at once with
# status 1, naming the first one's pid, and writes none of the files.
case_name="second solver: ends with status 1 naming the first, the flag untouched"
printf Q >"$flag"
first_pid=$(head -n 1 "$run/.plate_solver.lock" | tr -d '\r')
result=ok
second_status=0
(cd "$run" && exec "${solver[@]}") >"$work/second.out" 2>"$work/second.err" || second_status=$?
if [ "$second_status" -ne 1 ]; then
    result="exit status $second_status"
elif ! grep -q "pid $first_pid)" "$work/second.err"; then
    result="its message does not name pid $first_pid: $(head -c 300 "$work/second.err")"
elif ! flag_is Q || [ "$(wc -c <"$flag")" -ne 1 ]; then
    result="the flag changed: $(head -c 20 "$flag" | od -An -c)"
elif [ "$(head -n 1 "$run/.plate_solver.lock" | tr -d '\r')" != "$first_pid" ]; then
    result="the lock file no longer names the first solver"
fi
verdict "$case_name" "$result"

printf 3 >"$flag"
wait_flag 0 30 || verdict "reset after the cases" "no 0"
printf Z >"$flag"
status=0
wait "$solver_pid" || status=$?
[ $status -eq 0 ] || verdict "stop after the cases" "exit status $status"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
