// Running the cases of a study on worker processes. plate_ctl forks the
// workers (it is single-threaded, so a forked copy is a sound one); each
// computes whole cases with the solver's code exactly as `solve` does, and
// hands back each case's summary through a pipe. Cases are handed out in
// batches that shrink towards the end, so that no worker idles while another
// still holds a long list. Where a case's summary lands depends only on its
// number, never on which worker computed it or when.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/parameter_study.h"
#include "engine/study_case.h"
#include "engine/study_summary.h"
#include "engine/units.h"
#include "engine_names.h"

namespace plate_ctl {

// Computes one case in this process as the engine computes a study's case
// (compute_study_case: --accuracy's estimates, --tolerance's interval count),
// and with `tables` writes its full-precision CSV (`solve --format csv`, byte
// for byte) there under case_table_name. A case that cannot meet the
// tolerance is warned of on standard error, and its summary says so. Throws a
// failure when the table cannot be written, or when the tolerance's search
// fails before it computes any count.
case_summary compute_case(const study& s, std::size_t case_index,
                          const std::optional<std::filesystem::path>& tables, unit_system units,
                          const case_accuracy& accuracy = {});

// compute_case for the cases [first, end), several in flight at once on this
// core where the engine can (compute_study_cases), each case's summary, table
// and warning the same as compute_case's. `done(case_index, summary,
// failure)` is called for each case in the order of their numbers: with the
// summary, or with what compute_case would have thrown as `failure` (a
// message, the summary then empty).
using case_done = std::function<void(std::size_t case_index, const case_summary* summary,
                                     const char* failure)>;
void compute_cases(const study& s, std::size_t first, std::size_t end,
                   const std::optional<std::filesystem::path>& tables, unit_system units,
                   const case_accuracy& accuracy, const case_done& done);

struct study_run_request {
    const study* parameter_study = nullptr;  // the study whose cases are run
    unsigned workers = 1;                         // at most one a case is started
    std::optional<std::filesystem::path> tables;  // write each case's table here
    unit_system units = unit_system::n_mm;        // of the tables' headers
    bool show_progress = false;                   // a progress line on standard error
    case_accuracy accuracy;                       // estimates and tolerance of each case
};

struct study_run_outcome {
    study_results results;
    std::size_t finished = 0;  // cases done
    // The signal (SIGINT, SIGTERM or SIGHUP) that stopped the study, or 0. The
    // workers are ended at once and the cases done so far are kept.
    int signal = 0;
    // Why the study stopped short otherwise (a table that could not be
    // written, a worker that died), or empty.
    std::string failure;
};

// Runs every case of the study on `workers` worker processes and returns when
// all have ended. While it runs, SIGINT, SIGTERM and SIGHUP stop the study
// rather than end plate_ctl, and SIGPIPE is ignored; the previous dispositions
// are restored before it returns. Tables of cases that did not finish are
// removed, so that every table left in the directory belongs to a summary row.
study_run_outcome run_study(const study_run_request& request);

}  // namespace plate_ctl
