// plate_ctl plot: a picture of a result table.
#include <memory>

#include "cli/commands.h"
#include "cli/options.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

struct plot_options {
    std::string table;
    std::string output;
    std::optional<plot_format> format;  // from the output's name when not given
    std::string gnuplot = "gnuplot";
    unit_system units = unit_system::n_mm;
    bool panels = false;
};

int plot(const plot_options& options) {
    const std::optional<plot_format> format =
        options.format ? options.format : format_for_name(options.output);
    if (!format) {
        throw ctl_error(exit_usage, "plot: cannot tell the format of " + options.output +
                                        ": name it .svg or .png, or give --format svg|png");
    }
    check_parent_dir("--output", options.output);
    plot_request request;
    request.format = *format;
    request.gnuplot = options.gnuplot;
    request.units = options.units;
    request.panels = options.panels;
    plot_table(options.table, options.output, request);
    return exit_ok;
}

}  // namespace

command_runner declare_plot(CLI::App& command) {
    auto options = std::make_shared<plot_options>();
    command
        .add_option("TABLE", options->table, "A result table (OUT_M.xls, or what run printed)")
        ->type_name("FILE")
        ->required()
        ->check(CLI::ExistingFile.description(""));
    command.add_option("-o,--output", options->output, "The picture to write: .svg or .png")
        ->type_name("FILE")
        ->required();
    add_choice_option(command, "--format", options->format, plot_format_choices(),
                      "The picture's format, whatever its name",
                      "{" + choice_names(plot_format_choices(), ",") + "}")
        ->type_name("FORMAT");
    add_units_option(command, options->units, "The units that the axes name (labels only)");
    command.add_flag("--panels", options->panels, "Add slope and pitch error panels");
    command.add_option("--gnuplot", options->gnuplot, "The gnuplot program to draw with")
        ->type_name("PATH")
        ->capture_default_str();
    return [options](const command_context&) { return plot(*options); };
}

}  // namespace plate_ctl
