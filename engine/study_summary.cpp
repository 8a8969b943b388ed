#include "engine/study_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/results_csv.h"
#include "engine/plate_error.h"
#include "input/read_parameters.h"
#include "engine/plate_description.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"

namespace plate {

const char* const summary_quantity_names[summary_quantity_with_estimates_count] = {
    "max_abs_w",        "r_at_max_abs_w",        "max_abs_Mr",      "r_at_max_abs_Mr",
    "max_abs_sigma_r",  "r_at_max_abs_sigma_r",  "max_abs_Pe",      "max_abs_Mt",
    "r_at_max_abs_Mt",  "max_abs_sigma_t",       "r_at_max_abs_sigma_t", "max_sigma_vm",
    "r_at_max_sigma_vm", "max_sigma_tresca",     "r_at_max_sigma_tresca", "est_err_w",
    "est_err_Mr",       "est_err_sigma_r"};

namespace {

// The surface stresses of a row, by the bit that names each when it is not
// finite.
struct stress_quantity {
    double table_row::*value;
    std::uint32_t bit;
    const char* symbol;  // as the status names it
};
const stress_quantity stress_quantities[] = {
    {&table_row::tangential_moment, non_finite_mt, "Mt"},
    {&table_row::tangential_stress, non_finite_sigma_t, "sigma_t"},
    {&table_row::von_mises, non_finite_sigma_vm, "sigma_vm"},
    {&table_row::tresca, non_finite_sigma_tresca, "sigma_tresca"},
};

}  // namespace

// Keeps the largest magnitude and the radius of its first row; a NaN beats
// every number and the first NaN stays.
void summary_builder::running_max::take(double candidate, double at) {
    const double size = std::fabs(candidate);
    if (!any || (!std::isnan(value) && (std::isnan(size) || size > value))) {
        value = size;
        radius = at;
        any = true;
    }
}

summary_builder::summary_builder(double thickness) : half_thickness_(thickness * 0.5) {}

void summary_builder::take(const table_row& row) {
    w_.take(row.deflection, row.radius);
    mr_.take(row.moment, row.radius);
    sigma_r_.take(row.stress, row.radius);
    if (row.sampled) pe_.take(row.pitch_error, row.radius);
    if (row.has_stresses) {
        mt_.take(row.tangential_moment, row.radius);
        sigma_t_.take(row.tangential_stress, row.radius);
        sigma_vm_.take(row.von_mises, row.radius);
        sigma_tresca_.take(row.tresca, row.radius);
        for (const stress_quantity& q : stress_quantities) {
            if (!std::isfinite(row.*q.value)) non_finite_ |= q.bit;
        }
    }
    for (std::size_t column = 0; column < result_column_count; ++column) {
        const auto index = result_column::index(column);
        const double value =
            index == result_column::pitch_error && !row.sampled ? 0.0 : column_value(row, index);
        if (!std::isfinite(value)) non_finite_ |= 1u << column;
    }
    if (std::fabs(row.deflection) > half_thickness_) deep_ = true;
}

case_summary summary_builder::summary() const {
    case_summary summary;
    summary.max_abs_w = w_.value;
    summary.r_at_max_abs_w = w_.radius;
    summary.max_abs_mr = mr_.value;
    summary.r_at_max_abs_mr = mr_.radius;
    summary.max_abs_sigma_r = sigma_r_.value;
    summary.r_at_max_abs_sigma_r = sigma_r_.radius;
    summary.max_abs_pe = pe_.value;
    summary.max_abs_mt = mt_.value;
    summary.r_at_max_abs_mt = mt_.radius;
    summary.max_abs_sigma_t = sigma_t_.value;
    summary.r_at_max_abs_sigma_t = sigma_t_.radius;
    summary.max_sigma_vm = sigma_vm_.value;
    summary.r_at_max_sigma_vm = sigma_vm_.radius;
    summary.max_sigma_tresca = sigma_tresca_.value;
    summary.r_at_max_sigma_tresca = sigma_tresca_.radius;
    summary.non_finite = non_finite_;
    summary.deep_deflection = deep_ ? 1 : 0;
    return summary;
}

case_summary summarize_rows(const std::vector<table_row>& rows, double thickness) {
    summary_builder builder(thickness);
    for (const table_row& row : rows) builder.take(row);
    return builder.summary();
}

void take_peaks(case_summary& summary, const plate_peaks& peaks) {
    summary.max_abs_w = peaks.w.value;
    summary.r_at_max_abs_w = peaks.w.radius;
    summary.max_abs_mr = peaks.mr.value;
    summary.r_at_max_abs_mr = peaks.mr.radius;
    summary.max_abs_sigma_r = peaks.sigma_r.value;
    summary.r_at_max_abs_sigma_r = peaks.sigma_r.radius;
    summary.max_abs_pe = peaks.pe.value;
    summary.max_abs_mt = peaks.mt.value;
    summary.r_at_max_abs_mt = peaks.mt.radius;
    summary.max_abs_sigma_t = peaks.sigma_t.value;
    summary.r_at_max_abs_sigma_t = peaks.sigma_t.radius;
    summary.max_sigma_vm = peaks.sigma_vm.value;
    summary.r_at_max_sigma_vm = peaks.sigma_vm.radius;
    summary.max_sigma_tresca = peaks.sigma_tresca.value;
    summary.r_at_max_sigma_tresca = peaks.sigma_tresca.radius;
}

summarized_job solve_and_summarize(const prepared_job& prepared, bool keep_rows) {
    return summarize_shot(shoot_job(prepared), keep_rows);
}

summarized_job summarize_shot(const shot_job& shot, bool keep_rows) {
    summarized_job out;
    out.job.parameters = shot.parameters;
    peak_finder peaks(shot);
    summary_builder builder(shot.parameters.thickness);
    if (keep_rows) {
        out.job.rows.reserve(static_cast<std::size_t>(
            std::min<std::int32_t>(result_row_count(shot.step_count), std::int32_t{1} << 20)));
        out.job.table.assign(result_table_header, result_table_header_size);
        stream_rows(shot, [&](const table_row& row, const char* text, std::size_t size) {
            out.job.rows.push_back(row);
            out.job.table.append(text, size);
            peaks.take(row);
            builder.take(row);
        });
    } else {
        stream_row_values(shot, [&](const table_row& row, const char*, std::size_t) {
            peaks.take(row);
            builder.take(row);
        });
    }
    out.summary = builder.summary();
    take_peaks(out.summary, peaks.finish());
    return out;
}

std::string stresses_beyond_radial(const case_summary& summary, const std::string& stress_unit) {
    struct stress {
        const char* name;
        double value;
        double radius;
    };
    const stress others[] = {
        {"|sigma_t|", summary.max_abs_sigma_t, summary.r_at_max_abs_sigma_t},
        {"sigma_vm", summary.max_sigma_vm, summary.r_at_max_sigma_vm},
        {"sigma_tresca", summary.max_sigma_tresca, summary.r_at_max_sigma_tresca},
    };
    const double radial = summary.max_abs_sigma_r;
    if (!std::isfinite(radial)) return "";
    std::vector<const stress*> above;
    for (const stress& s : others) {
        if (!std::isfinite(s.value)) return "";
        if (s.value > radial * 1.1) above.push_back(&s);
    }
    if (above.empty()) return "";
    const stress* largest = above.front();
    for (const stress* s : above) {
        if (s->value > largest->value) largest = s;
    }
    const std::string unit = stress_unit.empty() ? "" : " " + stress_unit;
    std::string line = std::string("the largest ") + largest->name + " is " +
                       short_number(largest->value) + unit + " at r = " +
                       short_number(largest->radius);
    if (radial > 0) line += ", " + short_number(largest->value / radial) + " times";
    line += " the largest |sigma_r| (" + short_number(radial) + unit + " at r = " +
            short_number(summary.r_at_max_abs_sigma_r) + ")";
    std::string also;
    for (const stress* s : above) {
        if (s != largest) also += std::string(also.empty() ? "" : " and ") + s->name;
    }
    if (!also.empty()) line += "; " + also + " too " + (above.size() > 2 ? "are" : "is") + " above it";
    return line + ": a limit on sigma_r alone misses this; limit max_abs_sigma_t, max_sigma_vm or "
                  "max_sigma_tresca";
}

std::string summary_status(const case_summary& summary) {
    const std::string not_met =
        summary.tolerance_not_met != 0
            ? "tolerance-not-met N=" + std::to_string(summary.interval_count_chosen)
            : "";
    if (summary.non_finite == 0) {
        std::string status = not_met;
        if (summary.small_hole != 0) status += status.empty() ? "small-hole" : "; small-hole";
        return status.empty() ? "ok" : status;
    }
    std::string status = not_met.empty() ? "non-finite" : not_met + "; non-finite";
    for (std::size_t column = 0; column < result_column_count; ++column) {
        if ((summary.non_finite & (1u << column)) != 0) {
            status += std::string(" ") + column_symbol(result_column::index(column));
        }
    }
    for (const stress_quantity& q : stress_quantities) {
        if ((summary.non_finite & q.bit) != 0) status += std::string(" ") + q.symbol;
    }
    if (summary.small_hole != 0) status += "; small-hole";
    return status;
}

std::optional<int> summary_quantity_named(const std::string& name) {
    for (int i = 0; i < summary_quantity_count; ++i) {
        std::string full = summary_quantity_names[i];
        std::string alias = full;
        const std::size_t abs = alias.find("abs_");
        if (abs != std::string::npos) alias.erase(abs, 4);
        if (name == full || name == alias) return i;
    }
    return std::nullopt;
}

double summary_quantity(const case_summary& summary, int quantity) {
    switch (quantity) {
        case summary_quantity_index::max_abs_w: return summary.max_abs_w;
        case summary_quantity_index::r_at_max_abs_w: return summary.r_at_max_abs_w;
        case summary_quantity_index::max_abs_mr: return summary.max_abs_mr;
        case summary_quantity_index::r_at_max_abs_mr: return summary.r_at_max_abs_mr;
        case summary_quantity_index::max_abs_sigma_r: return summary.max_abs_sigma_r;
        case summary_quantity_index::r_at_max_abs_sigma_r: return summary.r_at_max_abs_sigma_r;
        case summary_quantity_index::max_abs_mt: return summary.max_abs_mt;
        case summary_quantity_index::r_at_max_abs_mt: return summary.r_at_max_abs_mt;
        case summary_quantity_index::max_abs_sigma_t: return summary.max_abs_sigma_t;
        case summary_quantity_index::r_at_max_abs_sigma_t: return summary.r_at_max_abs_sigma_t;
        case summary_quantity_index::max_sigma_vm: return summary.max_sigma_vm;
        case summary_quantity_index::r_at_max_sigma_vm: return summary.r_at_max_sigma_vm;
        case summary_quantity_index::max_sigma_tresca: return summary.max_sigma_tresca;
        case summary_quantity_index::r_at_max_sigma_tresca: return summary.r_at_max_sigma_tresca;
        case summary_quantity_index::est_err_w: return summary.est_err_w;
        case summary_quantity_index::est_err_mr: return summary.est_err_mr;
        case summary_quantity_index::est_err_sigma_r: return summary.est_err_sigma_r;
        default: return summary.max_abs_pe;
    }
}

std::string summary_quantity_unit(int quantity, const unit_labels& units) {
    switch (quantity) {
        case summary_quantity_index::max_abs_mr:
        case summary_quantity_index::max_abs_mt:
        case summary_quantity_index::est_err_mr: return units.moment;
        case summary_quantity_index::max_abs_sigma_r:
        case summary_quantity_index::max_abs_sigma_t:
        case summary_quantity_index::max_sigma_vm:
        case summary_quantity_index::max_sigma_tresca:
        case summary_quantity_index::est_err_sigma_r: return units.stress;
        default: return units.length;  // w, Pe and the radii
    }
}

bool parameter_varied(const study& s, std::size_t field) {
    for (const study_axis& axis : s.axes) {
        if (axis.field == field) return true;
    }
    return false;
}

std::string parameter_unit(const study& s, std::size_t field, const unit_labels& units) {
    switch (key_field(field).kind) {
        case quantity_kind::stress: return units.stress;
        case quantity_kind::length: return units.length;
        case quantity_kind::force: return units.force;
        case quantity_kind::moment: return units.moment;
        case quantity_kind::load:
            if (parameter_varied(s, parameter::load_type)) return "";
            return load_unit(cell_to_int32(s.fixed[parameter::load_type].c_str()), units);
        case quantity_kind::none: break;
    }
    return "";
}

int summary_quantity_columns(const study_results& results) {
    return results.estimated ? summary_quantity_with_estimates_count : summary_quantity_count;
}

std::vector<std::string> summary_column_names(const study& s, const study_results& results,
                                             unit_system system) {
    const unit_labels units = ascii_units(system);
    std::vector<std::string> names;
    for (const study_axis& axis : s.axes) {
        names.push_back(key_field(axis.field).name +
                        bracketed(parameter_unit(s, axis.field, units)));
    }
    for (int i = 0; i < summary_quantity_columns(results); ++i) {
        names.push_back(summary_quantity_names[i] + bracketed(summary_quantity_unit(i, units)));
    }
    names.push_back("status");
    return names;
}

namespace {

void append_varied(std::string& out, const study_axis& axis, std::size_t index) {
    if (key_field(axis.field).word) {
        out += axis.texts[index];
    } else if (key_field(axis.field).integer) {
        out += std::to_string(static_cast<long long>(axis.values[index]));
    } else {
        append_number(out, axis.values[index]);
    }
}

}  // namespace

std::string summary_csv(const study& s, const study_results& results, unit_system units) {
    std::string csv;
    const std::vector<std::string> names = summary_column_names(s, results, units);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) csv += ',';
        csv += names[i];
    }
    csv += '\n';
    for (std::size_t c = 0; c < s.case_count; ++c) {
        if (!results.done[c]) continue;
        const std::vector<std::size_t> at = axis_indices(s, c);
        for (std::size_t a = 0; a < s.axes.size(); ++a) {
            append_varied(csv, s.axes[a], at[a]);
            csv += ',';
        }
        const case_summary& summary = results.summaries[c];
        for (int q = 0; q < summary_quantity_columns(results); ++q) {
            append_number(csv, summary_quantity(summary, q));
            csv += ',';
        }
        csv += summary_status(summary);
        csv += '\n';
    }
    return csv;
}

}  // namespace plate
