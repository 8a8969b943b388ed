// The one record through which every stage of a job talks: the parameters read
// from "IN_FM.txt", the constants derived from them, the integration state of
// the plate, and the quantities of the last table row written.
//
// There is exactly one instance a thread, `plate_job`, zero when the thread
// starts and never cleared between jobs: each job overwrites what it uses. The
// resident solver runs its jobs on its one thread; a process that solves jobs
// on several threads at once (the Python module) gives each its own record.
#pragma once

#include <cstdint>

struct plate_job_record {
    // Parameters, lines 2 to 10 of "IN_FM.txt".
    std::int32_t load_type;      // 1: `load` is q per unit area; otherwise a total force P
    std::int32_t boundary_type;  // 0, 1 or 2 selects the edge conditions; others: no shooting
    double elastic_modulus;      // E
    double poisson_ratio;        // nu
    double thickness;            // h
    double load;                 // q or P
    double start_radius;         // r0: every integration starts here
    double end_radius;           // r1: and ends here
    std::int32_t interval_count; // N: sampled rows; 10 N Runge-Kutta steps

    // Derived at the start of every job.
    double pi;        // 3.14159265358979 exactly as written, not the nearest double to pi
    double step;      // dr = (r1 - r0) / (10 N)
    double rigidity;  // D = E h^3 / (12 (1 - nu^2))

    // Integration state: the radius and (deflection w, slope w', curvature w'').
    double radius;
    double state[3];

    // The last row written to the table.
    double moment;       // Mr
    double stress;       // sigma_r
    double pitch_error;  // Pe, sampled rows only
};

// Defined here, inline, so that every file sees its constant initialisation
// and reads it as a plain thread-local variable, through no initialising call.
inline thread_local plate_job_record plate_job{};

// The 15-digit value of pi that every job uses.
constexpr double plate_pi = 3.14159265358979;

// 10 x interval_count in 32-bit arithmetic, wrapping around as a 32-bit
// two's-complement multiplication does, so that a huge count cannot overflow
// into undefined behaviour.
std::int32_t step_count_for(std::int32_t interval_count);

// The rows that a table of `step_count` steps holds below its header: one at
// every tenth step (steps 0, 10, 20, ... below step_count; none when the count
// is not above 0, as a wrapped one may be), then the final row.
std::int32_t result_row_count(std::int32_t step_count);

// The flexural rigidity D of the record's plate, as every job computes it.
double flexural_rigidity(const plate_job_record& job);
