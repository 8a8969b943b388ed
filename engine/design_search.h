// The value of one parameter that a plate's limits allow: the smallest (or
// the largest) value in a range at which every limit on the summary's
// largest magnitudes is met, such as the thickness that keeps sigma-r at or
// below the allowable stress. Each value tried is one job computed in this
// process as solve computes it.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/parameter_check.h"
#include "engine/parameter_layout.h"
#include "engine/units.h"
#include "engine/study_summary.h"

namespace plate {

// QUANTITY<=VALUE: one of the summary's largest magnitudes and its bound.
struct design_limit {
    int quantity = 0;  // a summary_quantity_index: max_abs_w, _mr, _sigma_r or _pe
    double bound = 0;
    std::string text;  // as given, for messages
};

// The limit of a --limit; throws a usage error naming the quantities that
// may be limited.
design_limit parse_limit(const std::string& text);

// The parameter of a --find (a real one: of the nine, or a case job's
// number) and the range of a --range LO:HI (finite, LO below HI); each
// throws a usage error.
std::size_t parse_find(const std::string& name);
void parse_range(const std::string& text, double& low, double& high);

struct design_request {
    parameter_values fixed;  // every parameter's text; the one found is replaced
    std::size_t field = 0;   // the parameter found (key_field)
    double low = 0, high = 0;
    std::vector<design_limit> limits;
    bool maximize = false;   // the largest value that meets them, not the smallest
    double precision = 1e-6; // relative width the bisection narrows to
    double tolerance = 0;    // above 0: each job at the interval count that meets it
    int samples = 33;        // evenly spaced values tried first, both ends included
};

// One value tried.
struct design_point {
    double value = 0;
    case_summary summary;
    // Each summary quantity's estimated error (maxima_error.h): a limit is met
    // only when the quantity and its error together are within it, so that
    // it holds for the plate's exact solution, between the rows too.
    std::array<double, summary_quantity_count> error{};
    bool met = false;              // every limit met, every limited quantity finite
    std::int32_t interval_count = 0;
};

struct design_outcome {
    bool found = false;
    design_point answer;               // the value on the safe side, when found
    double broken_side = 0;            // the nearest value tried that breaks a limit
    bool at_range_end = false;         // the answer is an end of the range
    std::string failure;               // when not found: which limits fail where
    std::vector<std::string> warnings; // quantities that are not monotonic, and their crossings
    int evaluations = 0;
};

// Throws a usage error when the parameter found is not one the job uses: a
// case key where no edge makes a case job, the load where one does.
void check_find_fits_job(const design_request& request);

// Samples the range, finds where the limits go from met to broken, and
// bisects there to the precision. Each value tried counts the estimated error
// of the limited maxima against the limits. Throws a failure when a job
// cannot be computed (a tolerance that cannot be met) or has no error
// estimate, which would leave the answer unguarded.
design_outcome find_design(const design_request& request);

// The parameter file of the request at `value`.
std::string design_parameter_file(const design_request& request, double value);

// The range's ends checked as solve checks a job, in one report: each
// problem followed by the end it was found at (" (at thickness=0)"), each
// warning once; forcible when both ends are. A face refuses the range on it,
// or searches it when forced.
parameter_report check_range_ends(const design_request& request);

// How the answer was found, as design says it on standard error after
// "design: ": "thickness=2.7 is the smallest value that meets every limit, to
// 1e-06 relative (thickness=2.6 breaks one; 31 jobs)", or that an end of the
// range already meets every limit.
std::string design_found_words(const design_request& request, const design_outcome& outcome);

// A design limited by sigma_r (or nothing of the stresses) whose answer has
// a tangential or equivalent stress well above its largest sigma_r: the
// warning "design: at the answer ..." that says so, since the answer would
// mislead one who reads only sigma_r; empty otherwise.
std::string unlimited_stresses_warning(const design_request& request, const design_point& answer,
                                       unit_system units);

// What design prints on standard output: NAME=VALUE, then the answer's
// summary, a line "name<TAB>value<TAB>unit" each, and each limit's margin.
std::string design_report(const design_request& request, const design_outcome& outcome,
                          unit_system units);

}  // namespace plate
