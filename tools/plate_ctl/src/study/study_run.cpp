#include "study/study_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exports/deliver_results.h"
#include "exports/xlsx_export.h"
#include "exports/job_timing.h"
#include "engine/parameter_check.h"
#include "engine/error_estimate.h"
#include "study/case_ranges.h"
#include "study/sweep_chart.h"
#include "engine/parameter_study.h"
#include "engine/study_checks.h"
#include "engine/study_summary.h"
#include "engine_names.h"
#include "study/summary_workbook.h"
#include "study/sweep_workers.h"
#include "sys/atomic_file.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"
#include "sys/host_facts.h"
#include "sys/interrupt.h"
#include "sys/warning.h"

namespace plate_ctl {

parameter_values fixed_values_from_set(const std::vector<std::string>& assignments,
                                       const std::vector<std::string>& varies) {
    std::vector<std::string> all = assignments;
    for (const std::string& vary : varies) {
        const study_axis axis = parse_vary(vary);
        const std::string name = key_field(axis.field).name;
        for (const std::string& assignment : assignments) {
            if (assignment.compare(0, name.size() + 1, name + "=") == 0) {
                throw ctl_error(exit_usage, name + " is given by --set and varied by --vary: "
                                                   "give it once");
            }
        }
        // Stands in for the varied value, so that the set is complete.
        all.push_back(name + "=" + axis.texts.front());
    }
    return values_from_assignments(all);
}

namespace {

// What plate_ctl's messages name: its options.
const study_words ctl_words{"--force", "--tolerance ", ", and the chart leaves them out"};

std::string all_quantity_names() {
    std::string names;
    for (int i = 0; i < summary_quantity_count; ++i) {
        names += std::string(i == 0 ? "" : ", ") + summary_quantity_names[i];
    }
    return names;
}

// What the command line asks for, checked before any case runs.
struct sweep_plan {
    bool workbook = false;  // the summary is a workbook, not CSV
    chart_request chart;    // with request.plot
};

// The format of --output, from its extension.
bool summary_is_workbook(const std::filesystem::path& output) {
    const std::string extension = lower_extension(output);
    if (extension != ".csv" && extension != ".xlsx") {
        throw ctl_error(exit_usage, "--output: cannot tell the format of " + output.string() +
                                        ": name it .csv or .xlsx");
    }
    check_parent_dir("--output", output);
    return extension == ".xlsx";
}

// The chart that --plot, --x and --y ask for.
chart_request chart_of(const sweep_request& request, const study& s) {
    chart_request chart;
    const std::optional<plot_format> format = format_for_name(*request.plot);
    if (!format) {
        throw ctl_error(exit_usage, "--plot: cannot tell the format of " +
                                        request.plot->string() + ": name it .svg or .png");
    }
    check_parent_dir("--plot", *request.plot);
    chart.format = *format;
    chart.x_axis = s.axes.size();
    for (std::size_t a = 0; a < s.axes.size(); ++a) {
        if (request.x.empty() || request.x == key_field(s.axes[a].field).name) {
            chart.x_axis = a;
            break;
        }
    }
    if (chart.x_axis == s.axes.size()) {
        throw ctl_error(exit_usage, "--x " + request.x + ": not a varied parameter");
    }
    if (request.y.empty()) {
        throw ctl_error(exit_usage, "--plot needs --y QUANTITY, one of " + all_quantity_names());
    }
    const std::optional<int> quantity = summary_quantity_named(request.y);
    if (!quantity) {
        throw ctl_error(exit_usage, "--y " + request.y + ": not a summary column; one of " +
                                        all_quantity_names());
    }
    chart.quantity = *quantity;
    chart.units = request.units;
    chart.gnuplot = request.gnuplot;
    return chart;
}

// Everything that can be wrong with the command is said before any case runs.
sweep_plan plan_of(const sweep_request& request, const study& s) {
    sweep_plan plan;
    if (request.output) plan.workbook = summary_is_workbook(*request.output);
    // The summary sheet: a heading row and one row a case.
    if (plan.workbook && static_cast<long long>(s.case_count) + 1 > sheet_row_limit) {
        throw ctl_error(exit_usage,
                        "--output " + request.output->string() + ": a summary workbook of " +
                            std::to_string(s.case_count) + " cases would need " +
                            std::to_string(s.case_count + 1) + " rows, more than the " +
                            std::to_string(sheet_row_limit) +
                            " a sheet can hold; name a .csv summary, or vary fewer values (at "
                            "most " +
                            std::to_string(sheet_row_limit - 1) + " cases); nothing was computed");
    }
    if (request.plot) {
        plan.chart = chart_of(request, s);
    } else if (!request.x.empty() || !request.y.empty()) {
        throw ctl_error(exit_usage, "--x and --y choose what --plot FILE draws; give --plot too");
    }
    if (request.tables) {
        std::error_code error;
        if (!std::filesystem::is_directory(*request.tables, error)) {
            if (std::filesystem::exists(*request.tables, error)) {
                throw ctl_error(exit_usage,
                                "--tables: not a directory: " + request.tables->string());
            }
            check_parent_dir("--tables", *request.tables);
        }
    }
    return plan;
}

// Every case is checked as solve checks its job, before any is computed:
// refused without --force, warned about otherwise.
void check_every_case(const sweep_request& request, const study& s, unsigned threads) {
    const std::vector<std::string> warnings = refuse_or_warn_of_cases(
        s, check_cases_on_threads(s, threads, request.units), request.force, ctl_words);
    for (const std::string& warning : warnings) warn(warning);
}

// Whether `name` is that of a case table, as case_table_name makes them:
// the case number, then NAME=VALUE parts, each after an underscore, ".csv".
bool looks_like_case_table(const std::string& name) {
    const std::size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || name[digits] != '_') return false;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0) return false;
    if (name.find('=') == std::string::npos) return false;
    return name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ.+-_=") == std::string::npos;
}

// A --tables directory holds this study's case tables or nothing: the tables
// of an earlier study beside this one's would pass for its cases. With
// `overwrite`, those earlier tables are removed; anything that is no case
// table is never touched and refuses the study.
void clear_tables_dir(const sweep_request& request, const study& s) {
    std::error_code error;
    if (!std::filesystem::is_directory(*request.tables, error)) return;
    std::vector<std::string> names;
    names.reserve(s.case_count);
    for (std::size_t c = 0; c < s.case_count; ++c) names.push_back(case_table_name(s, c));
    std::sort(names.begin(), names.end());
    std::vector<std::filesystem::path> earlier;
    for (const auto& entry : std::filesystem::directory_iterator(*request.tables, error)) {
        const std::string name = entry.path().filename().string();
        if (std::binary_search(names.begin(), names.end(), name)) continue;
        std::error_code kind_error;
        const bool table = entry.is_regular_file(kind_error) && looks_like_case_table(name);
        if (!table || !request.overwrite) {
            throw ctl_error(
                exit_usage,
                "--tables: " + request.tables->string() + " holds " + entry.path().string() +
                    (table ? ", a case table of another study" : ", which is no case table") +
                    ": give an empty or new directory" +
                    (table ? std::string(", or --overwrite to remove the earlier study's tables")
                           : std::string()));
        }
        earlier.push_back(entry.path());
    }
    if (error) {
        throw ctl_error(exit_failed, "cannot read the directory " + request.tables->string() +
                                         ": " + error.message());
    }
    for (const std::filesystem::path& file : earlier) remove_file_if_present(file);
}

// The study's cost: every case's steps, and the bytes of its case tables and
// summary; refused before any case runs when they would not fit their disks.
void weigh_study(const sweep_request& request, const study& s, unsigned workers) {
    // The steps of every case, from the interval counts it takes.
    std::uint64_t intervals = 0;
    const auto varied = std::find_if(s.axes.begin(), s.axes.end(), [](const study_axis& a) {
        return a.field == parameter::interval_count;
    });
    if (varied != s.axes.end()) {
        for (const double count : varied->values) {
            if (count >= 1 && count <= largest_interval_count) {
                intervals += static_cast<std::uint64_t>(count);
            }
        }
        intervals *= s.case_count / varied->values.size();
    } else {
        const long long count = std::atoll(s.fixed[parameter::interval_count].c_str());
        if (count >= 1 && count <= largest_interval_count) {
            intervals = static_cast<std::uint64_t>(count) * s.case_count;
        }
    }
    // A row's bytes from the first case, which stand for every case's.
    const std::optional<job_estimate> first =
        estimate_job(case_parameter_file(s, 0), request.units);
    if (!first) return;
    job_estimate all;
    all.steps = 10 * intervals;
    all.table.rows = intervals + s.case_count;
    const double row_bytes =
        static_cast<double>(first->table.csv_bytes) / static_cast<double>(first->table.rows);
    all.table.csv_bytes = static_cast<std::uint64_t>(row_bytes * static_cast<double>(all.table.rows));

    if (request.show_progress) {
        const double seconds =
            estimated_seconds(all, request.tables ? result_format::csv : result_format::table);
        const unsigned parallel = std::max(1u, std::min(workers, available_cpus()));
        if (seconds / parallel > long_job_seconds) {
            std::fprintf(stderr,
                         "plate_ctl: sweep: %zu cases take about %s of CPU time on this machine, "
                         "%s on %u workers%s\n",
                         s.case_count, duration_text(seconds).c_str(),
                         duration_text(seconds / parallel).c_str(), parallel,
                         request.tables
                             ? ("; their tables about " + size_text(all.table.csv_bytes)).c_str()
                             : "");
            std::fflush(stderr);
        }
    }
    std::vector<planned_output> outputs;
    if (request.tables) {
        outputs.push_back(planned(*request.tables / case_table_name(s, 0), all.table.csv_bytes));
    }
    if (request.output) {
        // A summary line: the varied values and eight columns, at most 25 bytes each.
        const std::uint64_t line = 25 * (s.axes.size() + summary_quantity_count + 1);
        outputs.push_back(planned(*request.output, line * (s.case_count + 1)));
    }
    refuse_outputs_that_do_not_fit(outputs, request.force, "sweep");
}

void make_tables_dir(const std::filesystem::path& tables) {
    if (std::filesystem::is_directory(tables)) return;
    std::error_code error;
    std::filesystem::create_directory(tables, error);
    if (error) {
        throw ctl_error(exit_failed,
                        "cannot make the directory " + tables.string() + ": " + error.message());
    }
}

// The summary of the cases done, to --output or standard output; whether it
// was written. A study stopped by a signal still ends by it (after a hang-up
// the terminal may take no summary), so a failure then is only said.
bool write_summary(const sweep_request& request, const sweep_plan& plan, const study& s,
                   const study_run_outcome& outcome) {
    try {
        if (request.output && plan.workbook) {
            write_summary_workbook(*request.output, s, outcome.results, request.units);
        } else if (request.output) {
            write_file_atomically(*request.output, summary_csv(s, outcome.results, request.units));
        } else {
            write_to_stdout(summary_csv(s, outcome.results, request.units));
        }
        return true;
    } catch (const ctl_error& error) {
        if (outcome.signal == 0) throw;
        std::fprintf(stderr, "plate_ctl: %s\n", error.what());
        return false;
    }
}

// Which interval counts the cases' tolerance chose, on standard error.
void say_counts_chosen(const study& s, const study_results& results, double tolerance) {
    std::int32_t fewest = 0, most = 0;
    std::size_t most_case = 0;
    for (std::size_t c = 0; c < s.case_count; ++c) {
        if (!results.done[c]) continue;
        const std::int32_t n = results.summaries[c].interval_count_chosen;
        if (fewest == 0 || n < fewest) fewest = n;
        if (n > most) {
            most = n;
            most_case = c;
        }
    }
    if (most == 0) return;
    char tolerance_text[32];
    std::snprintf(tolerance_text, sizeof tolerance_text, "%.2g", tolerance);
    std::fprintf(stderr, "plate_ctl: sweep: --tolerance %s: interval_count %s\n", tolerance_text,
                 fewest == most ? (std::to_string(most) + " in every case").c_str()
                                : (std::to_string(fewest) + " to " + std::to_string(most) +
                                   ", the most in case " + std::to_string(most_case + 1) + " (" +
                                   case_label(s, most_case) + ")")
                                      .c_str());
}

// Runs the checked study and delivers what it gave: the summary, the warning
// about deep deflections, the chart, and the status.
int run_planned_study(const sweep_request& request, sweep_plan plan, const study& s,
                      unsigned workers) {
    study_run_request run;
    run.parameter_study = &s;
    run.workers = workers;
    run.tables = request.tables;
    run.units = request.units;
    run.show_progress = request.show_progress;
    run.accuracy.estimate = request.accuracy;
    run.accuracy.tolerance = request.tolerance;
    study_run_outcome outcome = run_study(run);
    outcome.results.estimated = request.accuracy;
    if (request.tolerance > 0) say_counts_chosen(s, outcome.results, request.tolerance);

    // The cases done are kept, whatever stopped the rest. Warned of: the cases
    // done whose deflection goes beyond thin-plate theory, and those whose
    // tangential or equivalent stress is well above the radial one.
    const study_case_counts counts =
        count_cases(s, outcome.results.summaries, outcome.results.done, request.units);
    for (const std::string& warning : counts.warnings) warn(warning);
    const bool summary_written = write_summary(request, plan, s, outcome);

    const std::string kept = std::to_string(outcome.finished) + " of " +
                             std::to_string(s.case_count) + " cases finished";
    if (outcome.signal != 0) {
        std::fprintf(stderr, "plate_ctl: sweep interrupted (%s): %s; %s%s\n",
                     strsignal(outcome.signal), kept.c_str(),
                     summary_written ? "the summary holds them" : "the summary could not be written",
                     request.plot ? ", no chart was drawn" : "");
        std::fflush(stderr);
        // Ended by the signal, as the shell expects of a command it interrupted.
        end_by_signal(outcome.signal);
    }
    if (!outcome.failure.empty()) {
        throw ctl_error(exit_failed, "sweep: " + outcome.failure + "; " + kept +
                                         " and the summary holds them");
    }
    if (request.plot) {
        plan.chart.parameter_study = &s;
        plan.chart.results = &outcome.results;
        draw_study_chart(plan.chart, *request.plot);
    }
    // As solve fails on a table of NaNs or infinities, once it is delivered.
    const std::string failure = study_failure(s, counts, request.tolerance, ctl_words);
    if (!failure.empty()) throw ctl_error(exit_failed, failure);
    return exit_ok;
}

}  // namespace

int sweep(const sweep_request& request) {
    const study s = make_study(request.fixed, request.varies);
    const sweep_plan plan = plan_of(request, s);
    const unsigned workers = request.workers == 0 ? available_cpus() : request.workers;
    // No more threads than CPUs to run them, whatever -j asks for.
    check_every_case(request, s, std::min(workers, available_cpus()));
    weigh_study(request, s, workers);
    if (request.tables) {
        clear_tables_dir(request, s);
        make_tables_dir(*request.tables);
    }
    return run_planned_study(request, plan, s, workers);
}

}  // namespace plate_ctl
