#include "solver/kept_trajectory.h"

#include <cstddef>
#include <new>
#include <vector>

#include "solver/rk4_lanes.h"
#include "solver/ten_iterations.h"

namespace {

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

// A thread's own, as the job record it belongs to is.
thread_local kept_trajectory kept[2];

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

double* centre_rows_for(int iteration, const trial_starts& starts) {
    kept_trajectory& slot = kept[iteration & 1];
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

void keep_centre_rows(int iteration) { kept[iteration & 1].kept = true; }

void forget_kept_rows() {
    for (kept_trajectory& slot : kept) slot.kept = false;
}

const double* kept_rows_for(const plate_job_record& job, std::int32_t step_count) {
    const step_constants constants = step_constants_of(job);
    for (const kept_trajectory& slot : kept) {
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
