#include "cli/options.h"

#include <cmath>
#include <cstdlib>

#include "engine/number_text.h"
#include "engine/parameter_layout.h"
#include "engine_names.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

// A duration in seconds: a finite number above zero.
const CLI::Validator positive_seconds(
    [](std::string& text) -> std::string {
        const std::optional<double> value = finite_number_in(text);
        if (!value || *value <= 0) {
            return "'" + text + "' is not a positive number of seconds";
        }
        return "";
    },
    "");

// An existing directory, named in the message as an absolute path.
const CLI::Validator existing_dir(
    [](std::string& text) -> std::string {
        std::error_code error;
        if (std::filesystem::is_directory(text, error)) return "";
        return "directory does not exist: " + full_dir(text).string();
    },
    "");

}  // namespace

std::filesystem::path full_dir(const std::string& dir) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::canonical(dir, error);
    return error ? std::filesystem::absolute(dir) : full;
}

void add_dir_option(CLI::App& command, std::string& dir) {
    command.add_option("--dir", dir, "The solver's working directory")
        ->type_name("DIR")
        ->check(existing_dir)
        ->capture_default_str();
}

void add_no_wait_flag(CLI::App& command, bool& no_wait) {
    command.add_flag("--no-wait", no_wait,
                     "Fail at once when another plate_ctl command works in DIR, instead of "
                     "waiting for it");
}

void add_timeout_option(CLI::App& command, double& seconds, const std::string& help) {
    command.add_option("--timeout", seconds, help)
        ->type_name("SECONDS")
        ->check(positive_seconds)
        ->capture_default_str();
}

void add_comparison_flags(CLI::App& command, table_comparison& comparison) {
    CLI::Option* always = command.add_flag_callback(
        "--verify", [&comparison] { comparison = table_comparison::always; },
        "Compare the table with the job computed here, byte for byte, whatever its size "
        "(boundary types 0, 1 and 2; by default up to 100,000 intervals)");
    CLI::Option* never = command.add_flag_callback(
        "--no-verify", [&comparison] { comparison = table_comparison::never; },
        "Check only the table's structure, not its bytes against the job computed here");
    always->excludes(never);
}

lock_wait lock_for(double timeout_seconds, bool no_wait, bool show_waiting) {
    lock_wait wait;
    wait.timeout_seconds = timeout_seconds;
    wait.no_wait = no_wait;
    wait.show_waiting = show_waiting;
    return wait;
}

void add_units_option(CLI::App& command, unit_system& units, const std::string& help) {
    add_choice_option(command, "--units", units, unit_system_choices(), help)
        ->type_name(choice_names(unit_system_choices(), "|"))
        ->default_str("N-mm");
}

void add_parameter_source(CLI::App& command, parameter_source& source, const std::string& input_help,
                          const std::string& set_help) {
    source.input_option = command.add_option("--input", source.input, input_help);
    source.input_option->type_name("FILE")->check(CLI::ExistingFile.description(""));
    source.set_option = command.add_option("--set", source.assignments, set_help);
    source.set_option->type_name("NAME=VALUE");
}

void require_one_source(const char* command_name, const parameter_source& source,
                        const std::string& missing_hint) {
    const bool has_input = source.input_option->count() > 0;
    const bool has_set = source.set_option->count() > 0;
    if (has_input == has_set) {
        throw ctl_error(exit_usage,
                        std::string(command_name) +
                            (has_input ? ": give either --input FILE or --set NAME=VALUE ..., not both"
                                       : ": give --input FILE or --set NAME=VALUE ..." + missing_hint));
    }
}

std::string parameter_file_of(const char* command_name, const parameter_source& source) {
    require_one_source(command_name, source);
    return source.input_option->count() > 0
               ? read_whole_file(source.input, exit_usage)
               : lay_out_parameter_file(values_from_assignments(source.assignments));
}

void add_result_options(CLI::App& command, result_options& options, const char* format_help) {
    add_choice_option(command, "--format", options.format, result_format_choices(), format_help)
        ->type_name(choice_names(result_format_choices(), "|"))
        ->default_str("table");
    command
        .add_option("--output", options.output,
                    "Write the results to FILE instead of standard output (needed for xlsx; "
                    "\"-\": standard output, the table as its raw bytes)")
        ->type_name("FILE");
    command
        .add_option("--plot", options.plot,
                    "Also plot the results into FILE (.svg or .png), titled with the plate")
        ->type_name("FILE");
    command.add_flag("--panels", options.panels, "With --plot, add slope and pitch error panels");
    add_units_option(command, options.units,
                     "The units that headers, sheets and plots name; labels only, the values are "
                     "not converted");
}

result_delivery delivery_of(const result_options& options) {
    result_delivery delivery;
    delivery.format = options.format;
    delivery.units = options.units;
    if (!options.output.empty()) {
        if (options.output != "-") check_parent_dir("--output", options.output);
        delivery.output = options.output;
    }
    if (delivery.format == result_format::xlsx && (!delivery.output || options.output == "-")) {
        throw ctl_error(exit_usage, "--format xlsx needs --output FILE");
    }
    return delivery;
}

std::optional<picture_request> picture_of(const result_options& options) {
    if (options.plot.empty()) return std::nullopt;
    const std::optional<plot_format> format = format_for_name(options.plot);
    if (!format) {
        throw ctl_error(exit_usage,
                        "--plot: cannot tell the format of " + options.plot + ": name it .svg or .png");
    }
    check_parent_dir("--plot", options.plot);
    picture_request picture;
    picture.file = options.plot;
    picture.format = *format;
    picture.panels = options.panels;
    return picture;
}

namespace {

void draw_request(const picture_request& picture, plot_request& plot,
                  const job_parameters& parameters, unit_system units, bool full_precision) {
    plot.parameters = parameters;
    plot.units = units;
    plot.panels = picture.panels;
    plot.full_precision = full_precision;
    plot.format = picture.format;
    draw_plot(plot, picture.file);
}

}  // namespace

void draw_picture(const picture_request& picture, const std::vector<table_row>& rows,
                  const job_parameters& parameters, unit_system units, bool full_precision) {
    plot_request plot;
    plot.rows = rows;
    draw_request(picture, plot, parameters, units, full_precision);
}

void draw_picture(const picture_request& picture, plot_thinner& thinner,
                  const job_parameters& parameters, unit_system units, bool full_precision) {
    plot_request plot;
    thinner.fill(plot);
    draw_request(picture, plot, parameters, units, full_precision);
}

}  // namespace plate_ctl
