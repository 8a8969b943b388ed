// Checks shared by the job targets.
#pragma once

#include <cstdint>
#include <string>

// Reports what broke and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char* what);

// A function that fuzz_fail calls first (one at most), to undo what a target
// changed in the process before the fuzzer writes out the failing input.
void set_before_fuzz_fail(void (*undo)());

// Aborts unless `table` is a whole table for `steps` Runge-Kutta steps: the
// header, a row of seven "%f" fields before every tenth step, a final row of
// six, every line ended by CR LF, nothing after the final row.
void check_table_shape(const std::string& table, std::int32_t steps);

// Counts the jobs run and those that took at least one Runge-Kutta step, and
// prints both when the process exits ("jobs: N, integrating: M").
void count_job(std::int32_t steps);
