#include "engine/maxima_error.h"

#include <cmath>

#include "engine/error_estimate.h"
#include "engine/parameter_layout.h"
#include "engine/plate_maxima.h"
#include "engine/plate_quantities.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/lockstep_trials.h"
#include "solver/shoot_boundary_values.h"

namespace plate {

namespace {

// The maxima that a summary holds, by their quantity index; the radii between
// them are not estimated.
const int estimated_quantities[] = {
    summary_quantity_index::max_abs_w,       summary_quantity_index::max_abs_mr,
    summary_quantity_index::max_abs_sigma_r, summary_quantity_index::max_abs_pe,
    summary_quantity_index::max_abs_mt,      summary_quantity_index::max_abs_sigma_t,
    summary_quantity_index::max_sigma_vm,    summary_quantity_index::max_sigma_tresca};

struct summarizing {
    summary_builder* builder;
    peak_finder* peaks;
    plate_section plate;
};

void summarize_row(void* context, const result_row* row, bool sampled, const char*, std::size_t) {
    const summarizing& s = *static_cast<const summarizing*>(context);
    const table_row taken = row_with_stresses(*row, sampled, s.plate);
    s.builder->take(taken);
    s.peaks->take(taken);
}

// The summary of the job of `cells` at `interval_count` intervals, from a
// fresh record as solve runs it, its maxima over the whole plate; with
// `settled`, its shooting continued until the value repeats (or the limit of
// the error estimate).
case_summary summary_of(const prepared_job& job, std::int32_t interval_count, bool settled) {
    if (job.parameters.case_job) {
        // Met by superposition: nothing to settle.
        prepared_job at = job;
        at.parameters.interval_count = interval_count;
        const shot_job shot = shoot_job(at);
        peak_finder peaks(shot);
        summary_builder builder(at.parameters.thickness);
        stream_row_values(shot, [&](const table_row& row, const char*, std::size_t) {
            builder.take(row);
            peaks.take(row);
        });
        case_summary summary = builder.summary();
        take_peaks(summary, peaks.finish());
        return summary;
    }
    const parameter_cells& cells = job.cells;
    plate_job = plate_job_record{};
    store_parameters(cells);
    plate_job.interval_count = interval_count;
    const std::int32_t step_count = prepare_job();
    if (settled) {
        shoot_until_settled(chosen_shooting_path(), step_count, most_settling_iterations);
    }
    shot_job shot;
    shot.parameters = job.parameters;
    shot.parameters.interval_count = interval_count;
    shot.step_count = step_count;
    peak_finder peaks(shot);
    summary_builder builder(plate_job.thickness);
    summarizing context{&builder, &peaks,
                        {plate_job.poisson_ratio, plate_job.rigidity, plate_job.thickness}};
    integrate_result_rows(step_count, summarize_row, &context);
    case_summary summary = builder.summary();
    take_peaks(summary, peaks.finish());
    return summary;
}

}  // namespace

summary_error estimate_summary_error(const prepared_job& job) {
    summary_error out;
    const std::int32_t n = job.parameters.interval_count;
    out.unavailable = why_no_estimate(job.parameters);
    if (!out.unavailable.empty()) return out;
    out.summary = summary_of(job, n, false);
    const case_summary settled = summary_of(job, n, true);
    const case_summary fine = summary_of(job, 2 * n, true);
    for (const int q : estimated_quantities) {
        const double value = summary_quantity(out.summary, q);
        const double at_settled = summary_quantity(settled, q);
        const double discretisation = ((at_settled - summary_quantity(fine, q)) * 16.0) / 15.0;
        double error = std::fabs(discretisation) + std::fabs(value - at_settled);
        if (job.parameters.case_job) {
            error = error + std::fabs(value) * case_rounding_share(step_count_for(n));
        }
        if (!std::isfinite(value) || !std::isfinite(error)) {
            out.unavailable = std::string(summary_quantity_names[q]) +
                              " or its estimate is not finite: no estimate";
            return out;
        }
        out.error[static_cast<std::size_t>(q)] = error;
    }
    out.available = true;
    return out;
}

}  // namespace plate
