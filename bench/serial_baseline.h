// The job as the solver ran it before the trials ran side by side and the
// rows were printed with to_chars, kept here as the benchmarks' yardstick:
// rk4_step an out-of-line call on the record, three serial trials per
// iteration, the table's integration through rk4_step and every row through
// snprintf("%f"). It writes the same table and leaves the same record.
#pragma once

#include <cstddef>
#include <cstdint>

// rk4_step as it was, in a translation unit of its own.
void baseline_rk4_step();

// One serial trial: from r0 with the given start slope and curvature,
// `step_count` calls of baseline_rk4_step.
void baseline_trial(double slope, double curvature, std::int32_t step_count);

void baseline_shoot_boundary_values(std::int32_t step_count);

// A row of the table as snprintf formats it from the record.
std::size_t baseline_format_result_row(char* buffer, bool sampled);

bool baseline_write_result_table(std::int32_t step_count);

// read_parameters, the derived constants, shooting and table, as run_job.
bool baseline_run_job();
