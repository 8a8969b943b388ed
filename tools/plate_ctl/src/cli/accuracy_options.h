// --accuracy and --tolerance: the error estimate of a job and the interval
// count chosen for a tolerance, as solve, run, sweep and design take them.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/error_estimate.h"
#include "engine/interval_choice.h"
#include "engine_names.h"

namespace plate_ctl {

struct accuracy_options {
    bool accuracy = false;
    double tolerance = 0;
    CLI::Option* tolerance_option = nullptr;

    bool has_tolerance() const { return tolerance_option != nullptr && tolerance_option->count() > 0; }
};

// --accuracy: the error estimate on standard error (and in a workbook).
void add_accuracy_flag(CLI::App& command, accuracy_options& options, const std::string& help);

// --tolerance REL: a finite number above 0.
void add_tolerance_option(CLI::App& command, accuracy_options& options, const std::string& help);

// With --tolerance, --set may leave interval_count out: the search starts at
// 10. Returns the source with "interval_count=10" added where it is missing
// and not among the NAME=VALUES of `varies`.
parameter_source with_start_interval_count(const parameter_source& source,
                                           const accuracy_options& options,
                                           const std::vector<std::string>& varies = {});

// The job at the interval count --tolerance chooses, said on standard error;
// the job itself without --tolerance. `estimate` receives the estimate there,
// when there is one.
prepared_job apply_tolerance(const accuracy_options& options, const prepared_job& job,
                             error_estimate* estimate = nullptr);

// With --accuracy: the estimate of the job (`known` when it is already
// computed), its block printed on standard error, and its figures for a
// workbook's parameters sheet. Nothing without --accuracy.
std::vector<result_figure> report_accuracy(const accuracy_options& options,
                                           const prepared_job& job, unit_system units,
                                           const error_estimate* known = nullptr);

}  // namespace plate_ctl
