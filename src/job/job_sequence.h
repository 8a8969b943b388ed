// A job from start to end: the stages in the order they run, above every one
// of them. The stages themselves (input, solver, output) know only the record
// in job/plate_job.h.
#pragma once

#include <cstdint>

// The middle of a job, on the parameters in the record: derives the constants
// and shoots for the boundary values. Returns step_count, for the table.
std::int32_t prepare_job();

// The first half of prepare_job: the constants derived (pi, the step, the
// rigidity), nothing shot. Returns step_count. For a study that shoots
// several cases' records side by side (shoot_cases).
std::int32_t derive_job_constants();

// One whole job: reads the parameters, derives the constants, shoots for the
// boundary conditions and writes "OUT_M.xls". Always returns. When "IN_FM.txt"
// cannot be read, nothing is computed and "OUT_M.xls" is left empty (or removed
// if it cannot be emptied), so that no earlier table passes for this job's.
// Returns true when "OUT_M.xls" holds this job's complete table, is empty or is
// gone; false when a table that is not this job's (an earlier or a partial
// one) stays under the name because it could be neither rewritten nor removed.
bool run_job();
