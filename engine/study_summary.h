// The summary of a parameter study: one row a case, the varied values and the
// largest magnitudes of deflection, moments, stresses (radial, tangential and
// the equivalent stresses of von Mises and Tresca) and pitch error, with the
// radius where each occurs; and the summary as CSV.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/plate_maxima.h"
#include "engine/result_table.h"
#include "engine/solve_job.h"

#include "engine/result_table.h"
#include "engine/parameter_study.h"
#include "engine/units.h"

namespace plate {

// What one case contributes to the summary. Plain data of fixed size, so that
// a worker process can hand it over through a pipe as it is.
struct case_summary {
    double max_abs_w = 0;
    double r_at_max_abs_w = 0;
    double max_abs_mr = 0;
    double r_at_max_abs_mr = 0;
    double max_abs_sigma_r = 0;
    double r_at_max_abs_sigma_r = 0;
    double max_abs_pe = 0;
    // The tangential moment and stress, and the equivalent stresses at the
    // surface (plate_quantities.h): the stresses a plate is designed by.
    double max_abs_mt = 0;
    double r_at_max_abs_mt = 0;
    double max_abs_sigma_t = 0;
    double r_at_max_abs_sigma_t = 0;
    double max_sigma_vm = 0;
    double r_at_max_sigma_vm = 0;
    double max_sigma_tresca = 0;
    double r_at_max_sigma_tresca = 0;
    std::uint32_t non_finite = 0;     // one bit a quantity (see non_finite_bit)
    std::uint32_t deep_deflection = 0;  // 1: |w| above half the thickness somewhere
    std::uint32_t small_hole = 0;  // 1: a start radius below 1/100 of the end radius, held
    // With --accuracy: each column's estimated largest error (NaN when the
    // case has no estimate); with --tolerance: the interval count chosen.
    double est_err_w = 0;
    double est_err_mr = 0;
    double est_err_sigma_r = 0;
    std::int32_t interval_count_chosen = 0;
    // 1: --tolerance could not be met; the values are those at
    // interval_count_chosen, the count the search reached.
    std::uint32_t tolerance_not_met = 0;
};

// The quantities whose non-finite values the status names, in this order: a
// bit a result column, by its index (result_column).
enum non_finite_bit : std::uint32_t {
    non_finite_r = 1u << result_column::radius,
    non_finite_w = 1u << result_column::deflection,
    non_finite_slope = 1u << result_column::slope,
    non_finite_curvature = 1u << result_column::curvature,
    non_finite_mr = 1u << result_column::moment,
    non_finite_sigma_r = 1u << result_column::stress,
    non_finite_pe = 1u << result_column::pitch_error,
    non_finite_mt = 1u << 7,
    non_finite_sigma_t = 1u << 8,
    non_finite_sigma_vm = 1u << 9,
    non_finite_sigma_tresca = 1u << 10,
};

// The summary of a case's rows, all of them, the final one included (which
// has no Pe). Each maximum is of the magnitude, and its radius is that of the
// first row where it occurs; a NaN counts as larger than any number, so a
// quantity with a NaN anywhere has the maximum NaN, at the first NaN's row.
// The surface stresses count only from rows that hold them (a row read back
// from a table's text has none). No rows at all give zeros.
case_summary summarize_rows(const std::vector<table_row>& rows, double thickness);

// The summary's maxima taken from the peaks of the plate's solution over its
// whole span (plate_maxima.h), between the rows too, with their radii; the
// status and the other facts stay as the rows gave them.
void take_peaks(case_summary& summary, const plate_peaks& peaks);

// A job solved here (solve_job) with its summary over the whole plate: the
// rows' facts and the peaks of its solution. The rows are made once; without
// `keep_rows`, only the parameters and the summary are kept (no rows, no
// table text), for a study that writes no case table.
struct summarized_job {
    solved_job job;
    case_summary summary;
};
summarized_job solve_and_summarize(const prepared_job& job, bool keep_rows = true);

// The same for a job already shot (shoot_job, shoot_jobs), while the
// process's record still holds it.
summarized_job summarize_shot(const shot_job& shot, bool keep_rows);

// summarize_rows a row at a time, as a job hands its rows over.
class summary_builder {
public:
    explicit summary_builder(double thickness);
    void take(const table_row& row);
    case_summary summary() const;

private:
    struct running_max {
        double value = 0;
        double radius = 0;
        bool any = false;
        void take(double candidate, double at);
    };
    double half_thickness_;
    running_max w_, mr_, sigma_r_, pe_, mt_, sigma_t_, sigma_vm_, sigma_tresca_;
    std::uint32_t non_finite_ = 0;
    bool deep_ = false;
};

// What a user who reads only sigma_r would miss: when the largest |sigma_t|,
// sigma_vm or sigma_tresca is more than 10 % above the largest |sigma_r|, one
// line naming the largest of them, where it lies and how many times sigma_r's
// largest it is, and the others that are above too; empty otherwise (and
// when the maxima are not finite). `stress_unit` labels the values.
std::string stresses_beyond_radial(const case_summary& summary, const std::string& stress_unit);

// "ok", or "non-finite" and the quantities that were not finite somewhere,
// e.g. "non-finite w slope Mr"; "small-hole" for a solid plate modelled by a
// small held hole, whose values at r0 are the hole's ("non-finite w;
// small-hole" when both); "tolerance-not-met N=COUNT" first where --tolerance
// could not be met and the values are those at the count the search reached.
std::string summary_status(const case_summary& summary);

// The numeric summary columns, in order; the status column follows them.
namespace summary_quantity_index {
enum index : int {
    max_abs_w,
    r_at_max_abs_w,
    max_abs_mr,
    r_at_max_abs_mr,
    max_abs_sigma_r,
    r_at_max_abs_sigma_r,
    max_abs_pe,
    max_abs_mt,
    r_at_max_abs_mt,
    max_abs_sigma_t,
    r_at_max_abs_sigma_t,
    max_sigma_vm,
    r_at_max_sigma_vm,
    max_sigma_tresca,
    r_at_max_sigma_tresca,
    // With --accuracy only.
    est_err_w,
    est_err_mr,
    est_err_sigma_r,
};
}  // namespace summary_quantity_index
// The columns every summary has; the estimates follow them with --accuracy.
constexpr int summary_quantity_count = 15;
constexpr int summary_quantity_with_estimates_count = 18;
extern const char* const summary_quantity_names[summary_quantity_with_estimates_count];

// The index of a summary column named by --y: one of summary_quantity_names,
// or the same without "abs_" (max_sigma_r); nothing otherwise.
std::optional<int> summary_quantity_named(const std::string& name);

double summary_quantity(const case_summary& summary, int quantity);

// The unit of a summary column, in plain ASCII or for a plot.
std::string summary_quantity_unit(int quantity, const unit_labels& units);

// Whether the study varies the parameter at `field`.
bool parameter_varied(const study& s, std::size_t field);

// The unit of a parameter; the load's follows the load type, and has none
// when the load type itself is varied.
std::string parameter_unit(const study& s, std::size_t field, const unit_labels& units);

// The completed cases of a study, in case order.
struct study_results {
    std::vector<case_summary> summaries;  // one a case
    std::vector<bool> done;               // whether the case finished
    bool estimated = false;               // the estimate columns are shown
};

// The summary columns of these results: the estimates too when computed.
int summary_quantity_columns(const study_results& results);

// The names of the summary's columns, each with its unit after a blank in
// brackets: the varied parameters, the summary quantities, then "status".
std::vector<std::string> summary_column_names(const study& s, const study_results& results,
                                             unit_system units);

// The summary as CSV: a header of the varied parameters' names and the summary
// columns, each with its unit after a blank in brackets, then one line for
// each finished case, in case order; numbers as the shortest text that reads
// back as the same double, LF line ends.
std::string summary_csv(const study& s, const study_results& results, unit_system units);


}  // namespace plate
