#include "engine/estimate_shots.h"

#include <optional>

#include "engine/plate_maxima.h"
#include "engine/plate_quantities.h"
#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/kept_trajectory.h"
#include "solver/lockstep_trials.h"
#include "solver/shoot_boundary_values.h"

namespace plate {

std::int32_t shooting_interval_count(estimate_shooting shooting, std::int32_t n) {
    return shooting == estimate_shooting::settled_fine ? 2 * n : n;
}

std::int64_t shooting_row_stride(estimate_shooting shooting) {
    return shooting == estimate_shooting::settled_fine ? 2 : 1;
}

namespace {

// Keeps every `stride`-th sampled row and the final row: the radii that a
// table of N intervals shares with one of stride * N.
struct row_keeper {
    std::vector<estimated_row>* rows;
    std::int64_t sampled = 0;
    std::int64_t stride = 1;

    void take(double w, double slope, double moment, double stress, bool is_sampled) {
        if (is_sampled && sampled++ % stride != 0) return;
        rows->push_back({w, slope, moment, stress});
    }
};

// Where a shooting's rows go: the kept rows, the summary and its peaks, each
// only where it is wanted.
struct row_taking {
    row_keeper* keeper;
    summary_builder* builder;
    peak_finder* peaks;
    plate_section plate;
};

void take_row(void* context, const result_row* row, bool sampled, const char*, std::size_t) {
    const row_taking& t = *static_cast<const row_taking*>(context);
    if (t.keeper != nullptr)
        t.keeper->take(row->deflection, row->slope, row->moment, row->stress, sampled);
    if (t.builder == nullptr) return;
    const table_row taken = row_with_stresses(*row, sampled, t.plate);
    t.builder->take(taken);
    t.peaks->take(taken);
}

void reserve_rows(estimate_shot& out, std::int32_t interval_count, std::int64_t stride) {
    out.rows.reserve(static_cast<std::size_t>(interval_count / stride + 2));
}

}  // namespace

estimate_shot take_shot_rows(const job_parameters& parameters, std::int32_t interval_count,
                             std::int32_t step_count, std::int64_t stride, estimate_wants wants) {
    estimate_shot out;
    row_keeper keeper{&out.rows, 0, stride};
    if (wants.rows) reserve_rows(out, interval_count, stride);
    // The peaks keep a copy of the record as the shooting left it, before
    // the rows move it on.
    shot_job shot;
    shot.parameters = parameters;
    shot.parameters.interval_count = interval_count;
    shot.step_count = step_count;
    std::optional<peak_finder> peaks;
    std::optional<summary_builder> builder;
    if (wants.maxima) {
        peaks.emplace(shot);
        builder.emplace(plate_job.thickness);
    }
    row_taking taking{wants.rows ? &keeper : nullptr, builder ? &*builder : nullptr,
                      peaks ? &*peaks : nullptr,
                      {plate_job.poisson_ratio, plate_job.rigidity, plate_job.thickness}};
    integrate_result_rows(step_count, take_row, &taking);
    if (wants.maxima) {
        out.summary = builder->summary();
        take_peaks(out.summary, peaks->finish());
    }
    return out;
}

std::int32_t store_job_at(const prepared_job& job, std::int32_t interval_count) {
    plate_job = plate_job_record{};
    store_parameters(job.cells);
    plate_job.interval_count = interval_count;
    return derive_job_constants();
}

estimate_shot shoot_for_estimate(const prepared_job& job, std::int32_t n,
                                 estimate_shooting shooting, estimate_wants wants) {
    const std::int32_t interval_count = shooting_interval_count(shooting, n);
    const std::int32_t step_count = store_job_at(job, interval_count);
    iteration_outcome outcome{};
    if (shooting == estimate_shooting::ten_iterations) {
        shoot_boundary_values(step_count);
    } else {
        // The settling iterations start from 0.0 and read nothing of the
        // record but its parameters and constants, and the shooting writes
        // nothing else: the job's ten iterations, once run before them,
        // change no bit of what they leave. None of their rows are kept.
        forget_kept_rows();
        outcome = shoot_until_settled(chosen_shooting_path(), step_count, most_settling_iterations);
    }
    estimate_shot out = take_shot_rows(job.parameters, interval_count, step_count,
                                       shooting_row_stride(shooting), wants);
    out.outcome = outcome;
    return out;
}

estimate_shot case_rows_for_estimate(const prepared_job& job, std::int32_t interval_count,
                                     std::int64_t stride, estimate_wants wants) {
    prepared_job at = job;
    at.parameters.interval_count = interval_count;
    const shot_job shot = shoot_job(at);
    estimate_shot out;
    if (wants.rows) reserve_rows(out, interval_count, stride);
    row_keeper keeper{&out.rows, 0, stride};
    std::optional<peak_finder> peaks;
    std::optional<summary_builder> builder;
    if (wants.maxima) {
        peaks.emplace(shot);
        builder.emplace(at.parameters.thickness);
    }
    stream_row_values(shot, [&](const table_row& row, const char*, std::size_t) {
        if (wants.rows) keeper.take(row.deflection, row.slope, row.moment, row.stress, row.sampled);
        if (!wants.maxima) return;
        builder->take(row);
        peaks->take(row);
    });
    if (wants.maxima) {
        out.summary = builder->summary();
        take_peaks(out.summary, peaks->finish());
    }
    return out;
}

}  // namespace plate
