// A parameter study for the Python module: its cases checked as plate_ctl
// sweep checks them, a range of them solved on threads of this process, and
// their summaries as named columns with what sweep would warn of.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/parameter_study.h"
#include "engine/study_case.h"
#include "engine/study_summary.h"
#include "engine/units.h"

namespace plate_python {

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
// the cases are not all computed: `stopped` is then set. A case that cannot
// meet the tolerance is computed at the count the search reached and says so
// in its status; any other failure of a case is thrown, the first case's first.
// Why each such case could not meet it goes into `reasons` by its case
// index, in the module's words (tolerance_reason).
std::vector<plate::case_summary> solve_cases(const plate::study& s, std::size_t first,
                                             std::size_t end, unsigned threads,
                                             const plate::case_accuracy& options,
                                             const std::function<bool()>& keep_going,
                                             bool& stopped,
                                             std::map<std::size_t, std::string>& reasons);

// Why a case could not meet the tolerance, in the words plate_ctl sweep warns
// with, the option read as the keyword ("tolerance=" for "--tolerance ").
std::string tolerance_reason(std::string search_failure);

// The summary's column names without their units: the varied parameters,
// the quantities (the estimates too with `estimated`), then "status".
std::vector<std::string> column_names(const plate::study& s, bool estimated);

// What plate_ctl sweep says once the cases are done: its warnings (deep
// deflections, tangential or equivalent stresses well above the radial one),
// and why the study fails (cases with values that are not finite, else
// cases that could not meet `tolerance`), empty when it does not. The
// warnings start with why each case that could not meet the tolerance could
// not, in case order: from `reasons` (by case index, as solve_cases gives
// them) where they hold the case, else from its search run again.
struct study_outcome {
    std::vector<std::string> warnings;
    std::string failure;
};
study_outcome outcome_of(const plate::study& s, const std::vector<plate::case_summary>& summaries,
                         plate::unit_system units, double tolerance,
                         const std::map<std::size_t, std::string>& reasons);

}  // namespace plate_python
