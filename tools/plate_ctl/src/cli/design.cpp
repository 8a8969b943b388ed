// plate_ctl design: the value of one parameter that meets limits on the
// plate's largest deflection, moment, stress or pitch error.
#include <cstdio>
#include <memory>

#include "cli/accuracy_options.h"
#include "engine/number_text.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "engine/parameter_check.h"
#include "sys/report_refusal.h"
#include "engine/design_search.h"
#include "study/study_run.h"
#include "engine/parameter_study.h"
#include "engine_names.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

struct design_options {
    parameter_source parameters;
    std::string find;
    std::string range;
    std::vector<std::string> limits;
    bool maximize = false;
    double precision = 1e-6;
    unit_system units = unit_system::n_mm;
    bool force = false;
    accuracy_options accuracy;
};

const CLI::Validator positive_precision(
    [](std::string& text) -> std::string {
        const std::optional<double> value = number_in(text);
        if (!value || !(*value > 0) || !(*value < 1)) {
            return "'" + text + "' is not a relative precision above 0 and below 1";
        }
        return "";
    },
    "");

// The range's ends are checked as solve checks a job: a range that reaches
// a zero thickness or equal radii is refused, or computed with --force.
void check_range_ends(const design_request& request, bool force) {
    refuse_or_warn(plate::check_range_ends(request), force,
                   "design: the range reaches parameters that would not give a table to trust "
                   "(--force searches it all the same):",
                   "searched with --force: ",
                   "design: the range reaches a case that cannot be solved as described "
                   "(--force does not change that):");
}

int design(const design_options& options) {
    const parameter_source source =
        with_start_interval_count(options.parameters, options.accuracy,
                                  {options.find + "=0"});
    require_one_source("design", source, " for the parameters that are not searched");
    design_request request;
    request.field = parse_find(options.find);
    for (const std::string& assignment : source.assignments) {
        if (assignment.compare(0, options.find.size() + 1, options.find + "=") == 0) {
            throw ctl_error(exit_usage, options.find + " is given by --set and searched by "
                                                       "--find: leave it out of --set");
        }
    }
    parse_range(options.range, request.low, request.high);
    for (const std::string& text : options.limits) request.limits.push_back(parse_limit(text));
    request.maximize = options.maximize;
    request.precision = options.precision;
    if (options.accuracy.has_tolerance()) request.tolerance = options.accuracy.tolerance;
    // The searched parameter stands in the set at either end of its range.
    request.fixed = source.input_option->count() > 0
                        ? parameter_values_of_file(read_whole_file(source.input, exit_usage))
                        : fixed_values_from_set(source.assignments,
                                                {options.find + "=" + shortest_text(request.low) +
                                                 "," + shortest_text(request.high)});
    check_find_fits_job(request);
    check_range_ends(request, options.force);

    const design_outcome outcome = find_design(request);
    for (const std::string& warning : outcome.warnings) warn(warning);
    if (!outcome.found) throw ctl_error(exit_failed, "design: " + outcome.failure);
    write_to_stdout(design_report(request, outcome, options.units));
    // A design limited by sigma_r alone whose answer has a tangential or
    // equivalent stress well above it: said, as solve says it.
    const std::string unlimited = unlimited_stresses_warning(request, outcome.answer, options.units);
    if (!unlimited.empty()) warn(unlimited);
    std::fprintf(stderr, "plate_ctl: design: %s\n", design_found_words(request, outcome).c_str());
    return exit_ok;
}

}  // namespace

command_runner declare_design(CLI::App& command) {
    auto options = std::make_shared<design_options>();
    add_parameter_source(command, options->parameters,
                         "Read the other parameters from this file (the searched one's cell is "
                         "replaced)",
                         "Give every parameter but the searched one, as run --set takes them");
    command.add_option("--find", options->find,
                       "The parameter to find: elastic_modulus, poisson_ratio, thickness, load, "
                       "start_radius or end_radius; of a case job also pressure, inner_force, "
                       "outer_force, ring_force, ring_radius, inner_moment or outer_moment")
        ->type_name("PARAM")
        ->required();
    command.add_option("--range", options->range, "Search the values from LO to HI")
        ->type_name("LO:HI")
        ->required();
    command
        .add_option("--limit", options->limits,
                    "A limit every answer meets: max_abs_w, max_abs_Mr, max_abs_sigma_r or "
                    "max_abs_Pe, <= a value (max_sigma_r<=150 will do); give one or more")
        ->type_name("QUANTITY<=VALUE")
        ->required();
    command.add_flag("--maximize", options->maximize,
                     "Find the largest value that meets the limits (such as the load a plate "
                     "carries), not the smallest");
    command.add_option("--precision", options->precision,
                       "Bisect until the met and the broken value differ by at most this, "
                       "relative")
        ->type_name("REL")
        ->check(positive_precision)
        ->capture_default_str();
    add_tolerance_option(command, options->accuracy,
                         "Compute each value's job at the interval_count (doubled from the one "
                         "given, 10 when --set leaves it out) whose estimated error is at most "
                         "REL");
    add_units_option(command, options->units,
                     "The units that the summary names; labels only, the values are not "
                     "converted");
    command.add_flag("--force", options->force,
                     "Search even when the check finds problems at an end of the range");
    command.footer(
        "Prints PARAM=VALUE on the first line: the value on the safe side, where every limit is "
        "met; then that job's summary and each limit's margin (the limit less the value).\n"
        "Exit status: 0 found, 1 no value in the range meets every limit (or a job failed), 2 "
        "bad usage or parameters refused.");
    return [options](const command_context&) { return design(*options); };
}

}  // namespace plate_ctl
