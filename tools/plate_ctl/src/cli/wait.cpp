// plate_ctl wait: collects the job that plate_ctl asked for in DIR and that
// nobody has collected yet (its run timed out or was interrupted, or another
// plate_ctl asked for it), once the solver has answered it.
#include <memory>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/resident_delivery.h"
#include "exports/xlsx_export.h"
#include "engine/parameter_check.h"
#include "engine/solve_job.h"
#include "engine_names.h"
#include "resident/resident_job.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

struct wait_options {
    std::string dir = ".";
    result_options results;
    double timeout = 30;
    bool no_wait = false;
    table_comparison comparison = table_comparison::automatic;
};

int wait(const wait_options& options, const command_context& context) {
    const std::filesystem::path dir = full_dir(options.dir);
    const result_delivery delivery = delivery_of(options.results);
    const std::optional<picture_request> picture = picture_of(options.results);
    // A workbook that a sheet cannot hold is refused before the wait, while
    // the job is still there to be collected in another form.
    if (delivery.format == result_format::xlsx) {
        if (const std::optional<std::string> copy = read_file_if_present(dir / request_copy_name)) {
            check_results_fit_a_sheet(prepare_job_file(*copy).parameters.interval_count);
        }
    }
    const collected_job job = collect_and_deliver_resident_job(
        dir, options.timeout, options.no_wait, context.stderr_is_terminal, options.comparison,
        [&](const collected_job& collected) {
            deliver_resident_table(collected.table, collected.job, collected.own_rows, delivery,
                                   picture);
        });
    report_table_values(job.table, job.job, delivery.units, check_parameter_file(job.job));
    return exit_ok;
}

}  // namespace

command_runner declare_wait(CLI::App& command) {
    auto options = std::make_shared<wait_options>();
    add_dir_option(command, options->dir);
    add_result_options(command, options->results,
                       "table: the solver's table (with --output, its bytes as the solver wrote "
                       "them); csv or xlsx: the table's values, six decimals as the solver "
                       "printed them, and Mt, sigma_t, sigma_vm and sigma_tresca of the job "
                       "computed here");
    add_timeout_option(command, options->timeout,
                       "Seconds to wait in all: for DIR's lock and the solver's answer");
    add_no_wait_flag(command, options->no_wait);
    add_comparison_flags(command, options->comparison);
    return [options](const command_context& context) { return wait(*options, context); };
}

}  // namespace plate_ctl
