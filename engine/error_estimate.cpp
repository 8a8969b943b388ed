#include "engine/error_estimate.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "job/plate_job.h"
#include "engine/parameter_layout.h"
#include "engine/plate_error.h"

namespace plate {

namespace {

// The four columns that the estimate covers, in this order.
constexpr int w_column = 0, slope_column = 1, mr_column = 2, sigma_column = 3;

}  // namespace

double case_rounding_share(std::int32_t step_count) {
    return (4.0 * static_cast<double>(step_count)) * DBL_EPSILON;
}

namespace {

// Whether `largest` is at most a few ulps of `scale`.
bool rounding_residue(double largest, double scale) {
    return largest <= (16 * DBL_EPSILON) * scale;
}

double relative_to(double error, double largest) {
    if (largest > 0) return error / largest;
    return error == 0 ? 0.0 : std::numeric_limits<double>::infinity();
}

struct column_facts {
    const char* name;
    column_error error_estimate::*member;
    std::string unit_labels::*unit;
};

const column_facts columns[] = {
    {"w", &error_estimate::w, &unit_labels::length},
    {"slope", &error_estimate::slope, &unit_labels::slope},
    {"Mr", &error_estimate::mr, &unit_labels::moment},
    {"sigma_r", &error_estimate::sigma_r, &unit_labels::stress},
};

}  // namespace

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

double column_error::relative() const {
    return zero_to_rounding ? 0.0 : relative_to(estimated, largest);
}
double column_error::relative_shooting() const {
    return zero_to_rounding ? 0.0 : relative_to(shooting, largest);
}
const char* column_error::dominant() const {
    if (rounding > shooting && rounding > discretisation) return "rounding";
    return shooting > discretisation ? "shooting" : "discretisation";
}

error_estimate estimate_error(const std::string& parameter_file) {
    return estimate_error(prepare_job_file(parameter_file));
}

std::string why_no_estimate(const job_parameters& job) {
    const std::int32_t n = job.interval_count;
    const std::int32_t type = job.boundary_type;
    if (!job.case_job && type != 0 && type != 1 && type != 2) {
        return "boundary type " + std::to_string(type) +
               " continues the state a previous job left: no estimate";
    }
    if (n < 1 || n > largest_interval_count / 2) {
        return "interval_count " + std::to_string(n) +
               " cannot be doubled within the solver's limit of " +
               std::to_string(largest_interval_count) + ": no estimate";
    }
    return "";
}

error_estimate estimate_error(const prepared_job& job) {
    const job_parameters& parameters = job.parameters;
    const std::int32_t n = parameters.interval_count;
    const std::string why = why_no_estimate(parameters);
    if (!why.empty()) return no_estimate(n, why);
    const estimate_wants rows{true, false};
    if (parameters.case_job) {
        const estimate_shot ten = case_rows_for_estimate(job, n, 1, rows);
        return estimate_from_shots(parameters, ten, ten, case_rows_for_estimate(job, 2 * n, 2, rows));
    }
    const estimate_shot ten = shoot_for_estimate(job, n, estimate_shooting::ten_iterations, rows);
    const estimate_shot settled = shoot_for_estimate(job, n, estimate_shooting::settled, rows);
    return estimate_from_shots(parameters, ten, settled,
                               shoot_for_estimate(job, n, estimate_shooting::settled_fine, rows));
}

error_estimate no_estimate(std::int32_t interval_count, const std::string& why) {
    error_estimate estimate;
    estimate.interval_count = interval_count;
    estimate.unavailable = why;
    return estimate;
}

error_estimate estimate_from_shots(const job_parameters& parameters, const estimate_shot& ten,
                                   const estimate_shot& settled, const estimate_shot& fine) {
    error_estimate estimate;
    const std::int32_t n = parameters.interval_count;
    estimate.interval_count = n;
    const bool by_superposition = parameters.case_job.has_value();
    estimate.shooting_iterations = settled.outcome.integrated;
    estimate.shooting_settled = by_superposition || settled.outcome.period > 0;
    estimate.superposition = by_superposition;

    if (settled.rows.size() != ten.rows.size() || fine.rows.size() != ten.rows.size()) {
        estimate.unavailable = "the tables at N and 2N share no radii: no estimate";
        return estimate;
    }
    std::array<column_error, 4> found{};
    for (std::size_t i = 0; i < ten.rows.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            const double y = ten.rows[i][c];
            const double discretisation = ((settled.rows[i][c] - fine.rows[i][c]) * 16.0) / 15.0;
            const double shot = y - settled.rows[i][c];
            column_error& e = found[c];
            if (!std::isfinite(y) || !std::isfinite(discretisation) || !std::isfinite(shot)) {
                estimate.unavailable = "the tables hold values that are not finite: no estimate";
                return estimate;
            }
            e.largest = std::max(e.largest, std::fabs(y));
            e.discretisation = std::max(e.discretisation, std::fabs(discretisation));
            e.shooting = std::max(e.shooting, std::fabs(shot));
            e.estimated = std::max(e.estimated, std::fabs(discretisation + shot));
        }
    }
    // w is the slope integrated over the span, and the slope w over it.
    const double span = std::fabs(parameters.end_radius - parameters.start_radius);
    found[w_column].zero_to_rounding =
        rounding_residue(found[w_column].largest, found[slope_column].largest * span);
    found[slope_column].zero_to_rounding =
        span > 0 && rounding_residue(found[slope_column].largest, found[w_column].largest / span);
    if (by_superposition) {
        const double share = case_rounding_share(step_count_for(n));
        for (column_error& e : found) {
            e.rounding = e.largest * share;
            e.estimated = e.estimated + e.rounding;
        }
    }
    estimate.w = found[w_column];
    estimate.slope = found[slope_column];
    estimate.mr = found[mr_column];
    estimate.sigma_r = found[sigma_column];
    estimate.available = true;
    return estimate;
}

double largest_relative_error(const error_estimate& estimate) {
    return std::max({estimate.w.relative(), estimate.mr.relative(), estimate.sigma_r.relative()});
}

double largest_relative_shooting_error(const error_estimate& estimate) {
    return std::max({estimate.w.relative_shooting(), estimate.mr.relative_shooting(),
                     estimate.sigma_r.relative_shooting()});
}

std::string accuracy_block(const error_estimate& estimate, unit_system system) {
    if (!estimate.available) return "accuracy: " + estimate.unavailable + "\n";
    const unit_labels units = ascii_units(system);
    std::string block = "accuracy at interval_count " + std::to_string(estimate.interval_count) +
                        " (estimated largest error; against 2N";
    if (estimate.superposition) {
        block += "; the edges met by superposition, with no shooting to settle):\n";
    } else {
        block += ", and the shooting settled";
        block += estimate.shooting_settled
                     ? " after " + std::to_string(estimate.shooting_iterations) + " iterations):\n"
                     : " not within " + std::to_string(estimate.shooting_iterations) +
                           " iterations: its part is a lower bound):\n";
    }
    for (const column_facts& column : columns) {
        const column_error& e = estimate.*column.member;
        char line[200];
        const std::string relative =
            e.zero_to_rounding ? "no relative error: the column is zero to rounding (largest " +
                                     number_text(e.largest) + ")"
                               : number_text(e.relative()) + " of its largest magnitude";
        std::snprintf(line, sizeof line, "  %-8s %-9s %s, %s, %s\n", column.name,
                      number_text(e.estimated).c_str(),
                      (units.*column.unit).empty() ? "(no unit)" : (units.*column.unit).c_str(),
                      relative.c_str(), e.dominant());
        block += line;
    }
    return block;
}

std::vector<result_figure> accuracy_figures(const error_estimate& estimate, unit_system system) {
    std::vector<result_figure> figures;
    if (!estimate.available) {
        figures.push_back({"est_err", std::numeric_limits<double>::quiet_NaN(), "",
                           estimate.unavailable});
        return figures;
    }
    const unit_labels units = ascii_units(system);
    for (const column_facts& column : columns) {
        const column_error& e = estimate.*column.member;
        figures.push_back({std::string("est_err_") + column.name, e.estimated, units.*column.unit,
                           std::string("estimated largest error of ") + column.name + ", " +
                               e.dominant() + " dominates"});
        figures.push_back(
            {std::string("est_rel_err_") + column.name,
             e.zero_to_rounding ? std::numeric_limits<double>::quiet_NaN() : e.relative(), "",
             e.zero_to_rounding
                 ? std::string("none: the column is zero to rounding")
                 : std::string("the same, relative to the largest |") + column.name + "|"});
    }
    return figures;
}

std::string with_interval_count(const std::string& parameter_file, std::int32_t interval_count) {
    return with_interval_count(prepare_job_file(parameter_file), interval_count).parameter_file;
}

}  // namespace plate
