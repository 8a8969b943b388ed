# Shared by scripts/cross-aarch64.sh and scripts/cross-windows.sh; sourced
# from the repository's root.

# Builds the native solver and write_worked_example in build-host, the
# reference for the cross builds' tables, and sets host_solver and
# host_example_writer to their absolute paths.
# PLATE_HOST_BUILD names a native Release tree made before (scripts/test.sh
# gives its own, once its suite passed) to take them from instead.
build_host_reference() {
    local tree=${PLATE_HOST_BUILD:-build-host}
    echo "== native reference build ($tree)"
    if [ -z "${PLATE_HOST_BUILD:-}" ]; then
        cmake -S . -B build-host -DCMAKE_BUILD_TYPE=Release -DPLATE_BENCHMARKS=OFF >/dev/null
    fi
    cmake --build "$tree" -j"$(nproc 2>/dev/null || echo 2)" \
        --target plate_solver write_worked_example >/dev/null
    host_solver=$(cd "$tree" && pwd)/plate_solver
    host_example_writer=$(cd "$tree" && pwd)/tests/cross/write_worked_example
}

# check_no_instructions OBJDUMP ARCHIVE MNEMONIC_REGEX WHAT: fails, listing
# them, when any function of the archive uses an instruction whose mnemonic
# matches the extended regular expression.
check_no_instructions() {
    local found
    found=$("$1" -d --no-show-raw-insn "$2" | awk -F'\t' -v pattern="$3" '
        /^[0-9a-f]+ <.*>:$/ { function_name = $0 }
        NF >= 2 { split($2, words, " "); if (words[1] ~ pattern) print function_name ": " $0 }')
    if [ -n "$found" ]; then
        echo "$2 uses $4:" >&2
        echo "$found" | head -n 20 >&2
        return 1
    fi
    echo "no $4 in $2"
}
