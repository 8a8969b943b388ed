#include "engine/design_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>

#include "engine/number_text.h"
#include "engine/results_csv.h"
#include "engine/error_estimate.h"
#include "engine/interval_choice.h"
#include "engine/job_estimates.h"
#include "engine/maxima_error.h"
#include "engine/solve_job.h"
#include "engine/parameter_study.h"
#include "engine/plate_error.h"

namespace plate {

namespace {

const int limited_quantities[] = {
    summary_quantity_index::max_abs_w,       summary_quantity_index::max_abs_mr,
    summary_quantity_index::max_abs_sigma_r, summary_quantity_index::max_abs_pe,
    summary_quantity_index::max_abs_mt,      summary_quantity_index::max_abs_sigma_t,
    summary_quantity_index::max_sigma_vm,    summary_quantity_index::max_sigma_tresca};

std::string limited_names() {
    std::string names;
    for (const int q : limited_quantities) {
        names += std::string(names.empty() ? "" : ", ") + summary_quantity_names[q];
    }
    return names;
}

bool finite_number(const std::string& text, double& value) {
    const std::optional<double> number = finite_number_in(text);
    if (number) value = *number;
    return number.has_value();
}

std::string value_text(double value) { return shortest_text(value); }

std::string short_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A limited quantity at a value tried, with its estimated error: the most
// that the exact plate may have.
double guarded(const design_limit& limit, const design_point& p) {
    return summary_quantity(p.summary, limit.quantity) +
           p.error[static_cast<std::size_t>(limit.quantity)];
}

bool limit_met(const design_limit& limit, const design_point& p) {
    const double q = guarded(limit, p);
    return std::isfinite(q) && q <= limit.bound;
}

bool all_met(const std::vector<design_limit>& limits, const design_point& p) {
    for (const design_limit& limit : limits) {
        if (!limit_met(limit, p)) return false;
    }
    return p.summary.non_finite == 0;
}

class evaluator {
public:
    explicit evaluator(const design_request& request) : request_(request) {}

    design_point at(double value) {
        ++evaluations;
        prepared_job prepared = prepare_job_file(design_parameter_file(request_, value));
        if (request_.tolerance > 0) {
            // The search estimated the maxima at the count it chose.
            interval_choice choice =
                choose_interval_count(prepared, request_.tolerance, what_at(value));
            return point_at(value, choice.job, choice.maxima);
        }
        return point_at(value, prepared, estimate_summary_error(prepared));
    }

    // The evenly spaced samples, each as at() gives it, but estimated side
    // by side: with a tolerance, the searches one interval count at a time
    // (choose_interval_counts), otherwise the maxima in one estimate_jobs
    // call. The first sample that fails throws, as at() would have at it.
    std::vector<design_point> at_all(const std::vector<double>& values) {
        const std::size_t count = values.size();
        std::vector<prepared_job> prepared(count);
        std::vector<std::exception_ptr> failures(count);
        std::vector<const prepared_job*> jobs;
        std::vector<std::size_t> sample_of_job;
        std::vector<std::string> what;
        for (std::size_t i = 0; i < count; ++i) {
            try {
                prepared[i] = prepare_job_file(design_parameter_file(request_, values[i]));
                jobs.push_back(&prepared[i]);
                sample_of_job.push_back(i);
                what.push_back(what_at(values[i]));
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        std::vector<summary_error> maxima(count);
        if (request_.tolerance > 0) {
            std::vector<interval_search_outcome> searched =
                choose_interval_counts(jobs.data(), jobs.size(), request_.tolerance, what);
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                const std::size_t i = sample_of_job[k];
                failures[i] = searched[k].failure;
                if (failures[i]) continue;
                prepared[i] = std::move(searched[k].choice.job);
                maxima[i] = std::move(searched[k].choice.maxima);
            }
        } else {
            std::vector<job_estimate_outcome> estimates =
                estimate_jobs(jobs.data(), jobs.size(), {false, true});
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                const std::size_t i = sample_of_job[k];
                failures[i] = estimates[k].failure;
                maxima[i] = std::move(estimates[k].estimates.maxima);
            }
        }
        std::vector<design_point> points;
        for (std::size_t i = 0; i < count; ++i) {
            ++evaluations;
            if (failures[i]) std::rethrow_exception(failures[i]);
            points.push_back(point_at(values[i], prepared[i], maxima[i]));
        }
        return points;
    }

    int evaluations = 0;

private:
    // "thickness=3": the value tried, as messages name it.
    std::string what_at(double value) const {
        return std::string(key_field(request_.field).name) + "=" + value_text(value);
    }

    // The point at `value`, the job of `prepared` with `estimate` of its
    // maxima; throws where it has none.
    design_point point_at(double value, const prepared_job& prepared,
                          const summary_error& estimate) const {
        if (!estimate.available) {
            throw plate_error(exit_failed, what_at(value) + ": " + estimate.unavailable +
                                               " of the maxima, so no answer can be guarded "
                                               "against the error of the job");
        }
        design_point point;
        point.value = value;
        point.summary = estimate.summary;
        point.error = estimate.error;
        point.interval_count = prepared.parameters.interval_count;
        point.met = all_met(request_.limits, point);
        return point;
    }


    const design_request& request_;
};

// Whether the samples of a quantity rise and fall, beyond rounding.
bool monotonic(const std::vector<design_point>& samples, int quantity) {
    double largest = 0;
    for (const design_point& p : samples) {
        largest = std::max(largest, std::fabs(summary_quantity(p.summary, quantity)));
    }
    const double noise = largest * 1e-9;
    int direction = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double step = summary_quantity(samples[i].summary, quantity) -
                            summary_quantity(samples[i - 1].summary, quantity);
        if (std::isnan(step)) continue;
        if (std::fabs(step) <= noise) continue;
        const int now = step > 0 ? 1 : -1;
        if (direction != 0 && now != direction) return false;
        direction = now;
    }
    return true;
}

// "max_abs_sigma_r 1123.48, max_abs_w 0.2": the limits broken at a value.
std::string failing_limits(const std::vector<design_limit>& limits, const design_point& p) {
    std::string names;
    for (const design_limit& limit : limits) {
        if (limit_met(limit, p)) continue;
        names += std::string(names.empty() ? "" : ", ") + summary_quantity_names[limit.quantity] +
                 " " + short_text(guarded(limit, p));
    }
    return names.empty() ? "a value that is not finite" : names;
}

}  // namespace

design_limit parse_limit(const std::string& text) {
    const std::size_t at = text.find("<=");
    design_limit limit;
    limit.text = text;
    if (at == std::string::npos) {
        throw plate_error(exit_usage, "--limit " + text + ": give QUANTITY<=VALUE, QUANTITY one of " +
                                        limited_names());
    }
    const std::optional<int> quantity = summary_quantity_named(text.substr(0, at));
    const bool limitable =
        quantity && std::find(std::begin(limited_quantities), std::end(limited_quantities),
                              *quantity) != std::end(limited_quantities);
    if (!limitable) {
        throw plate_error(exit_usage, "--limit " + text + ": " + text.substr(0, at) +
                                        " cannot be limited; one of " + limited_names());
    }
    if (!finite_number(text.substr(at + 2), limit.bound)) {
        throw plate_error(exit_usage, "--limit " + text + ": " + text.substr(at + 2) +
                                        " is not a finite number");
    }
    limit.quantity = *quantity;
    return limit;
}

std::size_t parse_find(const std::string& name) {
    const std::size_t field = key_named(name);
    if (field < key_count && key_field(field).integer) {
        throw plate_error(exit_usage, "--find " + name + ": a whole-number code, not a real "
                                                       "parameter that can be searched");
    }
    if (field < key_count && key_field(field).word) {
        throw plate_error(exit_usage, "--find " + name + ": an edge's support, a word, not a real "
                                                       "parameter that can be searched (sweep "
                                                       "--vary compares the supports)");
    }
    if (field == key_count) {
        throw plate_error(exit_usage,
                          "--find " + name + ": not a parameter; one of elastic_modulus, "
                          "poisson_ratio, thickness, load, start_radius, end_radius, or of a "
                          "case job pressure, inner_force, outer_force, ring_force, ring_radius, "
                          "inner_moment, outer_moment");
    }
    return field;
}

void check_find_fits_job(const design_request& request) {
    const std::string name = key_field(request.field).name;
    const bool case_job = describes_case(request.fixed);
    if (is_case_key(request.field) && !case_job) {
        throw plate_error(exit_usage, "--find " + name + ": a case key, and the parameters give "
                                                       "no inner_edge or outer_edge, so the job "
                                                       "is the resident solver's, which reads "
                                                       "no case key");
    }
    if (case_job && request.field == parameter::load) {
        throw plate_error(exit_usage, "--find load: a case job (inner_edge or outer_edge given) "
                                      "does not use load; find one of its loads instead "
                                      "(pressure, inner_force, outer_force, ring_force, "
                                      "inner_moment, outer_moment)");
    }
}

void parse_range(const std::string& text, double& low, double& high) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || !finite_number(text.substr(0, colon), low) ||
        !finite_number(text.substr(colon + 1), high) || !(low < high)) {
        throw plate_error(exit_usage,
                        "--range " + text + ": give LO:HI, two finite numbers with LO below HI");
    }
}

std::string design_parameter_file(const design_request& request, double value) {
    parameter_values values = request.fixed;
    values[request.field] = value_text(value);
    return lay_out_parameter_file(values);
}

namespace {

// The evenly spaced values tried first, both ends of the range included.
std::vector<design_point> sample_range(const design_request& request, evaluator& evaluate) {
    const int count = std::max(request.samples, 2);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(i + 1 == count
                             ? request.high
                             : request.low + (request.high - request.low) * i / (count - 1));
    }
    return evaluate.at_all(values);
}

// A quantity that rises and falls may meet its limit in more than one
// stretch of the range: a warning for each such quantity, listing each
// crossing between the samples.
std::vector<std::string> crossing_warnings(const design_request& request,
                                           const std::vector<design_point>& samples) {
    const std::string& name = key_field(request.field).name;
    std::vector<std::string> warnings;
    for (const design_limit& limit : request.limits) {
        if (monotonic(samples, limit.quantity)) continue;
        std::string crossings;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            const bool before = limit_met(limit, samples[i - 1]);
            const bool after = limit_met(limit, samples[i]);
            if (before == after) continue;
            crossings += "\n  between " + name + "=" + short_text(samples[i - 1].value) + " and " +
                         short_text(samples[i].value) + (after ? ": met above" : ": broken above");
        }
        warnings.push_back(
            std::string(summary_quantity_names[limit.quantity]) + " is not monotonic in " + name +
            " over " + short_text(request.low) + ":" + short_text(request.high) +
            (crossings.empty() ? "; its limit is not crossed between the samples"
                               : "; " + limit.text + " is crossed" + crossings));
    }
    return warnings;
}

// The index of the first sample that meets every limit, from the end the
// search starts at; the count of samples when none does.
std::size_t first_met(const design_request& request, const std::vector<design_point>& samples) {
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::size_t i = request.maximize ? samples.size() - 1 - k : k;
        if (samples[i].met) return i;
    }
    return samples.size();
}

// Why no sample meets every limit: the limits that fail at both ends, and
// what fails at each end.
std::string nothing_met(const design_request& request, const std::vector<design_point>& samples) {
    const std::string& name = key_field(request.field).name;
    const design_point& low = samples.front();
    const design_point& high = samples.back();
    std::string both;
    for (const design_limit& limit : request.limits) {
        if (!limit_met(limit, low) && !limit_met(limit, high)) {
            both += std::string(both.empty() ? "" : ", ") + limit.text;
        }
    }
    const std::string at_low = name + "=" + short_text(low.value);
    const std::string at_high = name + "=" + short_text(high.value);
    return "no " + name + " in " + short_text(request.low) + ":" + short_text(request.high) +
           " meets every limit: " + (both.empty() ? "" : both + " fails at both ends; ") + "at " +
           at_low + " " + failing_limits(request.limits, low) + ", at " + at_high + " " +
           failing_limits(request.limits, high);
}

// Bisects between a value that meets every limit and one that breaks one,
// to the request's precision or until no double lies between them.
void bisect(const design_request& request, evaluator& evaluate, design_point met, double broken,
            design_outcome& outcome) {
    while (std::fabs(met.value - broken) >
           request.precision * std::max(std::fabs(met.value), std::fabs(broken))) {
        const double middle = (met.value + broken) * 0.5;
        if (middle == met.value || middle == broken) break;  // no double lies between
        design_point tried = evaluate.at(middle);
        if (tried.met) {
            met = tried;
        } else {
            broken = middle;
        }
    }
    outcome.answer = met;
    outcome.broken_side = broken;
}

}  // namespace

design_outcome find_design(const design_request& request) {
    design_outcome outcome;
    evaluator evaluate(request);
    const std::vector<design_point> samples = sample_range(request, evaluate);
    outcome.warnings = crossing_warnings(request, samples);
    const std::size_t first = first_met(request, samples);
    if (first == samples.size()) {
        outcome.failure = nothing_met(request, samples);
    } else if (request.maximize ? first + 1 == samples.size() : first == 0) {
        outcome.found = true;
        outcome.answer = samples[first];
        outcome.at_range_end = true;
        outcome.broken_side = samples[first].value;
    } else {
        // Between the last broken sample and the first met one.
        outcome.found = true;
        bisect(request, evaluate, samples[first],
               samples[request.maximize ? first + 1 : first - 1].value, outcome);
    }
    outcome.evaluations = evaluate.evaluations;
    return outcome;
}

std::string design_report(const design_request& request, const design_outcome& outcome,
                          unit_system system) {
    const unit_labels units = ascii_units(system);
    std::string out = std::string(key_field(request.field).name) + "=" +
                      value_text(outcome.answer.value) + "\n";
    for (int q = 0; q < summary_quantity_count; ++q) {
        out += std::string(summary_quantity_names[q]) + "\t";
        append_number(out, summary_quantity(outcome.answer.summary, q));
        out += "\t" + summary_quantity_unit(q, units) + "\n";
    }
    out += "interval_count\t" + std::to_string(outcome.answer.interval_count) + "\t\n";
    for (const design_limit& limit : request.limits) {
        out += std::string("est_err_") + summary_quantity_names[limit.quantity] + "\t";
        append_number(out, outcome.answer.error[static_cast<std::size_t>(limit.quantity)]);
        out += "\t" + summary_quantity_unit(limit.quantity, units) + "\n";
    }
    // What is left of each limit once the estimated error is counted.
    for (const design_limit& limit : request.limits) {
        out += "margin " + limit.text + "\t";
        append_number(out, limit.bound - guarded(limit, outcome.answer));
        out += "\t" + summary_quantity_unit(limit.quantity, units) + "\n";
    }
    return out;
}

parameter_report check_range_ends(const design_request& request) {
    parameter_report both;
    std::set<std::string> seen;
    for (const double end : {request.low, request.high}) {
        const parameter_report report = check_parameter_file(design_parameter_file(request, end));
        const std::string at = std::string(" (at ") + key_field(request.field).name + "=" +
                               shortest_text(end) + ")";
        for (const std::string& problem : report.problems) both.problems.push_back(problem + at);
        both.forcible = both.forcible && report.forcible;
        for (const std::string& warning : report.warnings) {
            if (seen.insert(warning).second) both.warnings.push_back(warning);
        }
    }
    return both;
}

std::string design_found_words(const design_request& request, const design_outcome& outcome) {
    const std::string name = key_field(request.field).name;
    const std::string value = shortest_text(outcome.answer.value);
    const std::string jobs = std::to_string(outcome.evaluations) + " jobs";
    const std::string which = request.maximize ? "largest" : "smallest";
    if (outcome.at_range_end) {
        return name + "=" + value + ", the " + (request.maximize ? "upper" : "lower") +
               " end of the range, already meets every limit: the " + which +
               " value may lie beyond it (" + jobs + ")";
    }
    char precision[32];
    std::snprintf(precision, sizeof precision, "%.2g", request.precision);
    return name + "=" + value + " is the " + which + " value that meets every limit, to " +
           precision + " relative (" + name + "=" + shortest_text(outcome.broken_side) +
           " breaks one; " + jobs + ")";
}

std::string unlimited_stresses_warning(const design_request& request, const design_point& answer,
                                       unit_system units) {
    for (const design_limit& limit : request.limits) {
        if (limit.quantity == summary_quantity_index::max_abs_sigma_t ||
            limit.quantity == summary_quantity_index::max_sigma_vm ||
            limit.quantity == summary_quantity_index::max_sigma_tresca) {
            return "";
        }
    }
    const std::string beyond = stresses_beyond_radial(answer.summary, ascii_units(units).stress);
    return beyond.empty() ? "" : "design: at the answer " + beyond;
}

}  // namespace plate
