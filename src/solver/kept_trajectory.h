// The centre trial's rows, kept from the shooting for the table.
//
// When the Newton iteration ends on a fixed point, the value found is the one
// that the last iteration started from, and that iteration's centre trial
// integrated, step for step, the very trajectory that the table integrates
// again from the record: the same constants, the same start radius and start
// state, the same steps. A lockstep pass can keep that trial's radius,
// deflection, slope and curvature before every tenth step and after the
// last (trial_starts::centre_rows), and the table then reads them instead of
// integrating the steps a second time. Two buffers alternate between
// iterations, so the rows of the last two iterations that kept any are at
// hand: a fixed point and either value of a two-cycle.
//
// The rows are used only where they are the table's own bits: everything the
// trajectory depends on has the bits of the record's, and no value in them is
// a NaN (which NaN an operation passes on may differ between a SIMD lane and
// the table's plain doubles; every other value is fixed by its operands).
#pragma once

#include <cstdint>
#include <vector>

#include "job/plate_job.h"
#include "solver/lockstep_trials.h"

// The longest table whose rows are kept: 65,536 sampled rows (N up to
// 65,535), 2 MiB in each of the two buffers. Longer jobs integrate the
// table's steps again, as they always did.
constexpr std::int32_t most_kept_rows = 1 << 16;

// What a kept trajectory was integrated from, and its rows.
struct kept_trajectory {
    bool kept = false;
    step_constants constants{};
    double radius = 0.0;
    double slope = 0.0;
    double curvature = 0.0;
    std::int32_t step_count = 0;
    std::vector<double> rows;
};

// The two buffers of one job's shooting. Each thread has its own, which the
// table reads; a study's cases in flight have one each while they shoot, and
// a case's are swapped into the thread's (swap_kept_rows) when its table is
// made.
struct kept_trajectories {
    kept_trajectory slot[2];
};

// Exchanges the thread's kept rows with `other`'s: the buffers move, no row
// is copied.
void swap_kept_rows(kept_trajectories& other);

// As the functions below, on a given pair of buffers rather than the thread's.
double* centre_rows_for(kept_trajectories& kept, int iteration, const trial_starts& starts);
void keep_centre_rows(kept_trajectories& kept, int iteration);
void forget_kept_rows(kept_trajectories& kept);

// Room for the centre trial's rows of the iteration about to run in `starts`,
// in the buffer for iteration `iteration` (the two alternate), or nullptr when
// the job is too long to keep or the memory cannot be had. What the buffer held is forgotten until
// keep_centre_rows says that the pass has written it.
double* centre_rows_for(int iteration, const trial_starts& starts);

// The pass has filled the buffer of `iteration`.
void keep_centre_rows(int iteration);

// The rows of the trajectory that starts from the record's radius and state
// with the record's constants and runs `step_count` steps, when a pass kept
// them and none is a NaN: 4 * result_row_count(step_count) doubles, the
// sampled rows then the end. Otherwise nullptr.
const double* kept_rows_for(const plate_job_record& job, std::int32_t step_count);

// Forgets every kept row: the table integrates its steps whatever the
// shooting did.
void forget_kept_rows();
