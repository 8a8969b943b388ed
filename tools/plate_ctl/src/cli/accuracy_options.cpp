#include "cli/accuracy_options.h"

#include "engine/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plate_ctl {

namespace {

const CLI::Validator positive_fraction(
    [](std::string& text) -> std::string {
        const std::optional<double> value = finite_number_in(text);
        if (!value || *value <= 0) {
            return "'" + text + "' is not a number above 0";
        }
        return "";
    },
    "");

}  // namespace

void add_accuracy_flag(CLI::App& command, accuracy_options& options, const std::string& help) {
    command.add_flag("--accuracy", options.accuracy, help);
}

void add_tolerance_option(CLI::App& command, accuracy_options& options, const std::string& help) {
    options.tolerance_option =
        command.add_option("--tolerance", options.tolerance, help)->type_name("REL")->check(positive_fraction);
}

parameter_source with_start_interval_count(const parameter_source& source,
                                           const accuracy_options& options,
                                           const std::vector<std::string>& varies) {
    parameter_source out = source;
    if (!options.has_tolerance() || source.set_option == nullptr || source.set_option->count() == 0) {
        return out;
    }
    for (const std::string& assignment : source.assignments) {
        if (assignment.compare(0, 15, "interval_count=") == 0) return out;
    }
    for (const std::string& vary : varies) {
        if (vary.compare(0, 15, "interval_count=") == 0) return out;
    }
    out.assignments.push_back("interval_count=10");
    return out;
}

prepared_job apply_tolerance(const accuracy_options& options, const prepared_job& job,
                             error_estimate* estimate) {
    if (!options.has_tolerance()) return job;
    const interval_choice choice = choose_interval_count(job, options.tolerance);
    std::fprintf(stderr, "plate_ctl: %s\n", choice_words(choice, options.tolerance).c_str());
    if (estimate != nullptr) *estimate = choice.estimate;
    return choice.job;
}

std::vector<result_figure> report_accuracy(const accuracy_options& options,
                                           const prepared_job& job, unit_system units,
                                           const error_estimate* known) {
    if (!options.accuracy) return {};
    const error_estimate estimate = known != nullptr ? *known : estimate_error(job);
    std::fflush(stdout);
    std::fprintf(stderr, "plate_ctl: %s", accuracy_block(estimate, units).c_str());
    return accuracy_figures(estimate, units);
}

}  // namespace plate_ctl
