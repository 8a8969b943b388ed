// A parameter study for the Python module: its cases checked as plate_ctl
// sweep checks them, a range of them solved on threads of this process, and
// their summaries as named columns with what sweep would warn of.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/parameter_study.h"
#include "engine/study_summary.h"
#include "engine/units.h"

namespace plate_python {

// How the cases are computed: with `estimate` the summary's estimate
// columns, with a tolerance above 0 each case at the interval count that
// meets it.
struct case_options {
    bool estimate = false;
    double tolerance = 0;
};

// Every case checked as plate_ctl sweep checks them before any is computed,
// on up to `threads` threads: a usage error listing the problems and the
// cases that have them unless `force`; the warnings returned otherwise, each
// with its cases.
std::vector<std::string> check_study(const plate::study& s, bool force, plate::unit_system units,
                                     unsigned threads);

// Cases [first, end) of the study, each as plate_ctl sweep computes it, on up
// to `threads` threads (the calling one among them), in case order whatever
// thread computed which. `keep_going` is called on the calling thread about
// every 100 ms; when it returns false the others stop after their case and
// the cases are not all computed: `stopped` is then set. The failure of a
// case (a tolerance that cannot be met) is thrown, the first case's first.
std::vector<plate::case_summary> solve_cases(const plate::study& s, std::size_t first,
                                             std::size_t end, unsigned threads,
                                             const case_options& options,
                                             const std::function<bool()>& keep_going,
                                             bool& stopped);

// The summary's column names without their units: the varied parameters,
// the quantities (the estimates too with `estimated`), then "status".
std::vector<std::string> column_names(const plate::study& s, bool estimated);

// What plate_ctl sweep warns of once the cases are done: deep deflections,
// tangential or equivalent stresses well above the radial one. `non_finite`
// counts the cases with values that are not finite.
std::vector<std::string> outcome_warnings(const plate::study& s,
                                          const std::vector<plate::case_summary>& summaries,
                                          plate::unit_system units, std::size_t& non_finite);

}  // namespace plate_python
