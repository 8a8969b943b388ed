// `plate_ctl sweep`: a parameter study from the command line to its summary,
// its case tables and its design chart.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/parameter_layout.h"
#include "exports/plot_table.h"
#include "engine/units.h"
#include "engine_names.h"

namespace plate_ctl {

// The fixed values of a study given by --set: every parameter that is not
// varied, each exactly once. Throws a usage error listing what is wrong, and
// when a parameter is both set and varied.
parameter_values fixed_values_from_set(const std::vector<std::string>& assignments,
                                       const std::vector<std::string>& varies);

struct sweep_request {
    parameter_values fixed;           // from --input or fixed_values_from_set
    std::vector<std::string> varies;  // the NAME=VALUES of each --vary, in order
    unsigned workers = 0;             // 0: one for each CPU available
    std::optional<std::filesystem::path> output;  // .csv or .xlsx; standard output when absent
    std::optional<std::filesystem::path> tables;  // a directory, made when missing
    std::optional<std::filesystem::path> plot;    // .svg or .png
    std::string x;                    // the chart's parameter; empty: the first varied
    std::string y;                    // the chart's quantity
    std::string gnuplot = "gnuplot";
    unit_system units = unit_system::n_mm;
    bool force = false;
    bool overwrite = false;  // remove the case tables of an earlier study in `tables` first
    bool show_progress = false;
    bool accuracy = false;  // the summary's estimate columns
    double tolerance = 0;   // above 0: each case at the interval count that meets it
};

// Runs the study and returns the exit status: 0 when every case was computed,
// gave finite values, and everything asked for was written. Usage errors,
// refused studies (status 2) and failures (status 1: also cases with
// non-finite values, after the summary, tables and chart are written) are
// thrown. When SIGINT, SIGTERM or
// SIGHUP stops the study, the summary of the cases done is still written, the
// count of finished cases is reported on standard error, and plate_ctl ends
// by that same signal, as a shell expects of an interrupted command.
// Before any case runs, a study whose outputs would not fit their disks is
// refused (status 2; --force goes on), and so is a --tables directory that
// holds files other than this study's case tables, unless `overwrite`
// removes the case tables of an earlier study from it first.
int sweep(const sweep_request& request);

}  // namespace plate_ctl
