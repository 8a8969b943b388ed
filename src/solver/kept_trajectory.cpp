#include "solver/kept_trajectory.h"

#include <cstddef>
#include <new>
#include <utility>

#include "solver/rk4_lanes.h"
#include "solver/ten_iterations.h"

namespace {

// A thread's own, as the job record it belongs to is.
thread_local kept_trajectories thread_kept;

bool same_bits(double a, double b) { return value_bits(a) == value_bits(b); }

bool same_constants(const step_constants& a, const step_constants& b) {
    return a.uniform == b.uniform && same_bits(a.load, b.load) &&
           same_bits(a.rigidity, b.rigidity) && same_bits(a.pi, b.pi) &&
           same_bits(a.step, b.step);
}

bool holds_a_nan(const std::vector<double>& values) {
    for (const double value : values) {
        if ((value_bits(value) & 0x7fffffffffffffffu) > 0x7ff0000000000000u) return true;
    }
    return false;
}

}  // namespace

void swap_kept_rows(kept_trajectories& other) {
    for (int i = 0; i < 2; ++i) std::swap(thread_kept.slot[i], other.slot[i]);
}

double* centre_rows_for(int iteration, const trial_starts& starts) {
    return centre_rows_for(thread_kept, iteration, starts);
}

double* centre_rows_for(kept_trajectories& kept, int iteration, const trial_starts& starts) {
    kept_trajectory& slot = kept.slot[iteration & 1];
    slot.kept = false;
    const std::int32_t rows = result_row_count(starts.step_count);
    if (rows > most_kept_rows + 1) return nullptr;
    slot.constants = starts.constants;
    slot.radius = starts.radius;
    slot.slope = starts.slope[1];
    slot.curvature = starts.curvature[1];
    slot.step_count = starts.step_count;
    try {
        slot.rows.resize(static_cast<std::size_t>(rows) * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;  // the table integrates its steps, as without the rows
    }
    return slot.rows.data();
}

void keep_centre_rows(int iteration) { keep_centre_rows(thread_kept, iteration); }

void keep_centre_rows(kept_trajectories& kept, int iteration) { kept.slot[iteration & 1].kept = true; }

void forget_kept_rows() { forget_kept_rows(thread_kept); }

void forget_kept_rows(kept_trajectories& kept) {
    for (kept_trajectory& slot : kept.slot) slot.kept = false;
}

const double* kept_rows_for(const plate_job_record& job, std::int32_t step_count) {
    const step_constants constants = step_constants_of(job);
    for (const kept_trajectory& slot : thread_kept.slot) {
        if (!slot.kept || slot.step_count != step_count) continue;
        // The trials start level and undeflected: w = +0.
        if (!same_bits(job.state[0], 0.0) || !same_bits(job.radius, slot.radius) ||
            !same_bits(job.state[1], slot.slope) || !same_bits(job.state[2], slot.curvature) ||
            !same_constants(constants, slot.constants))
            continue;
        if (holds_a_nan(slot.rows)) return nullptr;
        return slot.rows.data();
    }
    return nullptr;
}
