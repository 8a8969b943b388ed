// One case of a parameter study computed as every face computes it: the job
// of the case's parameter file, with a tolerance at the interval count that
// meets it (or, where none can, at the count the search reached), its summary
// over the whole plate, the estimate columns and the small-hole flag. A face
// that writes the case's table takes its rows from here and writes the file
// itself.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "engine/parameter_study.h"
#include "engine/solve_job.h"
#include "engine/study_summary.h"

namespace plate {

// What a study asks of each case besides its summary: the error estimate
// (the summary's estimate columns) and an interval count chosen for a
// tolerance (above 0).
struct case_accuracy {
    bool estimate = false;
    double tolerance = 0;
};

// A case computed: its summary, its job (with its rows when they were kept)
// and, where the tolerance could not be met, why (the search's failure,
// naming the case); the summary then says tolerance_not_met and holds the
// values at the count the search reached.
struct computed_case {
    case_summary summary;
    solved_job job;
    std::string tolerance_not_met;
};

// Case `case_index` of the study. Without `keep_rows` the job keeps no rows
// and no table text (its summary is the same). Throws the search's failure
// where the tolerance cannot be met at any count it tried (none was).
computed_case compute_study_case(const study& s, std::size_t case_index,
                                 const case_accuracy& accuracy, bool keep_rows);

// Cases [first, end) of the study, each as compute_study_case computes it
// alone, bit for bit, handed to `done` one at a time in the order of their
// numbers. The cases' shootings run side by side, several in flight on one
// core (shoot_jobs); with a tolerance, the searches for the cases' interval
// counts run first, sixteen cases at a time, their error estimates at each
// count side by side (choose_interval_counts), then the shootings at the
// counts found; with the estimate alone, 256 cases' estimates side by side
// (estimate_jobs), then their shootings. A case whose computation throws is
// handed over with
// the exception in `failure` (and nothing computed); the cases after it are
// handed over as well. An exception of `done` ends them all.
struct study_case_outcome {
    std::size_t case_index = 0;
    computed_case computed;
    std::exception_ptr failure;
};
using study_case_receiver = std::function<void(study_case_outcome& outcome)>;
void compute_study_cases(const study& s, std::size_t first, std::size_t end,
                         const case_accuracy& accuracy, bool keep_rows,
                         const study_case_receiver& done);

// Whether a job's start radius is a small hole held by its edge condition,
// standing in for a solid plate (summary_status's "small-hole").
bool holds_small_hole(const job_parameters& job);

}  // namespace plate
