// The options that several commands share, declared and checked in one
// place, each stored as the type it stands for: seconds as a double, units and
// formats as enums, directories as absolute paths.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exports/deliver_results.h"
#include "exports/gnuplot_run.h"
#include "exports/plot_table.h"
#include "engine/solve_job.h"
#include "engine/units.h"
#include "resident/dir_lock.h"
#include "resident/resident_job.h"
#include "engine/choices.h"
#include "engine_names.h"

namespace plate_ctl {

// The directory that messages name: absolute, so that it can be found again.
std::filesystem::path full_dir(const std::string& dir);

// --dir DIR: an existing directory, "." by default.
void add_dir_option(CLI::App& command, std::string& dir);

// --no-wait: fail at once when another plate_ctl command holds DIR's lock.
void add_no_wait_flag(CLI::App& command, bool& no_wait);

// --timeout SECONDS: a finite number above zero, with its default shown.
void add_timeout_option(CLI::App& command, double& seconds, const std::string& help);

// --verify and --no-verify: whether a table received from the solver is also
// compared byte for byte with the job computed here (by default up to
// 100,000 intervals); its structure is checked every time.
void add_comparison_flags(CLI::App& command, table_comparison& comparison);

// How a command waits for DIR's lock.
lock_wait lock_for(double timeout_seconds, bool no_wait, bool show_waiting);

// An option that takes one of `names` and stores the value paired with it.
// A word not among them is refused with the list of the words.
// `target` is the enum or an optional of it; `shown` is what help prints of
// the choices after the option's type name (nothing when empty).
template <typename Target, typename Enum>
CLI::Option* add_choice_option(CLI::App& command, const std::string& name, Target& target,
                               const choice_list<Enum>& names, const std::string& help,
                               const std::string& shown = "");

// --units: the units that headers, sheets and plots name.
void add_units_option(CLI::App& command, unit_system& units, const std::string& help);

// Where a job's parameters come from: --input FILE or --set NAME=VALUE ...,
// exactly one of them.
struct parameter_source {
    std::string input;
    std::vector<std::string> assignments;
    CLI::Option* input_option = nullptr;
    CLI::Option* set_option = nullptr;
};
void add_parameter_source(CLI::App& command, parameter_source& source, const std::string& input_help,
                          const std::string& set_help);
// Throws a usage error, naming `command_name`, unless exactly one was given;
// `missing_hint` ends the message when neither was.
void require_one_source(const char* command_name, const parameter_source& source,
                        const std::string& missing_hint = "");
// The parameter file of a job: a copy of --input, or laid out from --set.
std::string parameter_file_of(const char* command_name, const parameter_source& source);

// The results' form, shared by run and solve.
struct result_options {
    result_format format = result_format::table;
    std::string output;
    unit_system units = unit_system::n_mm;
    std::string plot;  // also draw the results here
    bool panels = false;
};
void add_result_options(CLI::App& command, result_options& options, const char* format_help);
// Where the results go; a usage error for an xlsx without a file, or an
// output whose directory does not exist.
result_delivery delivery_of(const result_options& options);

// The picture that --plot asks for, checked before any job runs: its format
// from the file's name and an existing directory to go in.
struct picture_request {
    std::filesystem::path file;
    plot_format format = plot_format::svg;
    bool panels = false;
};
std::optional<picture_request> picture_of(const result_options& options);
// Draws `rows` of the job with `parameters` as the picture asks.
void draw_picture(const picture_request& picture, const std::vector<table_row>& rows,
                  const job_parameters& parameters, unit_system units, bool full_precision);
// The same for the rows that `thinner` took as the job made them.
void draw_picture(const picture_request& picture, plot_thinner& thinner,
                  const job_parameters& parameters, unit_system units, bool full_precision);

// ---- template definition

template <typename Target, typename Enum>
CLI::Option* add_choice_option(CLI::App& command, const std::string& name, Target& target,
                               const choice_list<Enum>& names, const std::string& help,
                               const std::string& shown) {
    const std::string words = choice_names(names, ",");
    return command
        .add_option_function<std::string>(
            name,
            [&target, names](const std::string& word) {
                if (const std::optional<Enum> value = choice_named(names, word)) target = *value;
            },
            help)
        ->check(CLI::Validator(
            [names, words](std::string& word) -> std::string {
                if (choice_named(names, word)) return "";
                return word + " not in {" + words + "}";
            },
            shown));
}

}  // namespace plate_ctl
