// plate_ctl check: what the solver will make of a parameter file, without a
// job: the nine values as it reads them, every problem and warning, and what
// the job would cost. A controlling program in any language can run it on the
// file it wrote before it writes "1".
#include <cstdio>
#include <memory>

#include "engine/quoted_text.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "engine/results_csv.h"
#include "input/read_parameters.h"
#include "exports/job_timing.h"
#include "engine/parameter_check.h"
#include "engine/number_text.h"
#include "engine/parameter_layout.h"
#include "engine_names.h"
#include "resident/flag_file.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

struct check_options {
    std::string file;
    std::string dir;
    unit_system units = unit_system::n_mm;
};

// The unit of a parameter in the labels of `units`; the load's follows the
// load type, a force or a pressure.
std::string unit_of(const parameter_field& field, std::int32_t load_type,
                    const unit_labels& units) {
    std::string unit;
    switch (field.kind) {
        case quantity_kind::none:
            break;
        case quantity_kind::length:
            unit = units.length;
            break;
        case quantity_kind::stress:
            unit = units.stress;
            break;
        case quantity_kind::load:
            unit = load_type == 1 ? units.stress : units.force;
            break;
        case quantity_kind::force:
            unit = units.force;
            break;
        case quantity_kind::moment:
            unit = units.moment;
            break;
    }
    return unit.empty() ? "-" : unit;
}

// The value that the solver reads from a cell, as its shortest exact text.
std::string value_read(const parameter_field& field, const char* cell) {
    if (field.integer) return std::to_string(cell_to_int32(cell));
    std::string text;
    append_number(text, cell_to_double(cell));
    return text;
}

std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + "  " : text + std::string(width - text.size() + 2, ' ');
}

std::string values_table(const prepared_job& job, unit_system units) {
    const parameter_cells& cells = job.cells;
    const unit_labels labels = ascii_units(units);
    const std::int32_t load_type = cell_to_int32(cells.text[parameter::load_type]);
    std::vector<std::array<std::string, 5>> lines = {{"line", "name", "cell", "read as", "unit"}};
    const bool case_job = job.parameters.case_job.has_value();
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const parameter_field& field = parameter_fields[i];
        const bool unused = case_job && (i == parameter::load_type ||
                                         i == parameter::boundary_type || i == parameter::load);
        lines.push_back({std::to_string(field.line), field.name, quote_bytes(cells.text[i]),
                         unused ? "not used" : value_read(field, cells.text[i]),
                         unit_of(field, load_type, labels)});
    }
    // A case job's lines after line 10, as its reader takes them.
    for (const file_line& line : case_job ? lines_after_parameters(job.parameter_file)
                                          : std::vector<file_line>{}) {
        const std::size_t key = key_named(line.name);
        if (!is_case_key(key)) continue;
        const parameter_field& field = key_field(key);
        const std::string value = trimmed_cell(line.value);
        const std::optional<double> number = finite_number_in(value);
        lines.push_back({std::to_string(line.number), field.name, quote_bytes(line.value),
                         field.word ? value : number ? value_read(field, value.c_str()) : "?",
                         unit_of(field, load_type, labels)});
    }
    std::array<std::size_t, 5> widths{};
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], line[c].size());
        }
    }
    std::string text;
    for (const auto& line : lines) {
        std::string row;
        for (std::size_t c = 0; c < line.size(); ++c) {
            row += c + 1 < line.size() ? padded(line[c], widths[c]) : line[c];
        }
        text += row + "\n";
    }
    return text;
}

std::string cost_lines(const prepared_job& prepared, unit_system units) {
    const std::optional<job_estimate> job = estimate_job(prepared, units);
    if (!job) return "cost: none estimated, the interval count is no count of intervals\n";
    const auto one = [&](result_format format, const char* name) {
        return std::string(name) + " " + size_text(table_bytes(job->table, format)) + " and " +
               duration_text(estimated_seconds(*job, format));
    };
    return "table: " + std::to_string(job->table.rows) + " rows below the header; " +
           std::to_string(job->steps) + " Runge-Kutta steps from r0 to r1 an integration\n" +
           "cost on this machine, about: " + one(result_format::table, "OUT_M.xls") + "; " +
           one(result_format::csv, "CSV") + "; " + one(result_format::xlsx, "xlsx") + "\n";
}

int check(const check_options& options) {
    if (!options.file.empty() && !options.dir.empty()) {
        throw ctl_error(exit_usage, "check: give a FILE or --dir DIR, not both");
    }
    const std::filesystem::path file =
        !options.file.empty() ? std::filesystem::path(options.file)
                              : full_dir(options.dir.empty() ? "." : options.dir) / "IN_FM.txt";
    const prepared_job job = prepare_job_file(read_whole_file(file, exit_usage));
    const parameter_report report = check_parameter_file(job, options.units);

    std::string out = file.string() + " as the solver will read it:\n" +
                      values_table(job, options.units);
    if (!report.problems.empty()) {
        out += report.forcible
                   ? "problems (run, solve and sweep refuse the file; --force sends it all the "
                     "same):\n"
                   : "problems (run, solve and sweep refuse the file, and --force does not "
                     "change that: the case cannot be solved as described):\n";
        for (const std::string& problem : report.problems) out += "  " + problem + "\n";
    }
    if (!report.warnings.empty()) {
        out += "warnings:\n";
        for (const std::string& warning : report.warnings) out += "  " + warning + "\n";
    }
    if (report.problems.empty() && report.warnings.empty()) out += "no problems, no warnings\n";
    out += cost_lines(job, options.units);
    write_to_stdout(out);
    if (!report.problems.empty()) {
        throw ctl_error(exit_usage, "check: " + std::to_string(report.problems.size()) +
                                        (report.problems.size() == 1 ? " problem" : " problems") +
                                        " in " + file.string());
    }
    return exit_ok;
}

}  // namespace

command_runner declare_check(CLI::App& command) {
    auto options = std::make_shared<check_options>();
    command.add_option("FILE", options->file, "The parameter file (default: IN_FM.txt in DIR)")
        ->check(CLI::ExistingFile.description(""));
    command
        .add_option("--dir", options->dir, "Check IN_FM.txt in this directory (default: .)")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""));
    add_units_option(command, options->units,
                     "The units that the values are meant in, for the unit column and the check "
                     "of the elastic modulus against them");
    command.footer(
        "Prints the nine values as the solver will read them (line, name, cell text, value "
        "read, unit), and a case job's case lines, every problem and warning of the checks that run, solve and sweep make, "
        "the table's size and the job's CPU time. Exit status: 0 nothing would be refused "
        "(warnings allowed), 2 the file would be refused or cannot be read.");
    return [options](const command_context&) { return check(*options); };
}

}  // namespace plate_ctl
