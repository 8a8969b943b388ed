#include "study/study_run.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "exports/deliver_results.h"
#include "exports/xlsx_export.h"
#include "exports/job_timing.h"
#include "engine/parameter_check.h"
#include "engine/error_estimate.h"
#include "study/case_ranges.h"
#include "study/sweep_chart.h"
#include "engine/parameter_study.h"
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

// How many messages of each kind are listed before the rest is counted.
constexpr std::size_t most_listed = 50;

// "case 3 (thickness=0)", "cases 1, 4, 7 (thickness=...)" or "every case".
std::string cases_words(const study& s, const std::vector<std::size_t>& cases) {
    if (cases.size() == s.case_count && s.case_count > 1) return "every case";
    if (cases.size() == 1) {
        return "case " + std::to_string(cases[0] + 1) + " (" + case_label(s, cases[0]) + ")";
    }
    std::string words = "cases";
    const std::size_t shown = std::min<std::size_t>(cases.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) {
        words += (i == 0 ? " " : ", ") + std::to_string(cases[i] + 1);
    }
    if (shown < cases.size()) words += " and " + std::to_string(cases.size() - shown) + " more";
    return words;
}

// Messages with the cases that gave each, in the order first given.
class grouped_messages {
public:
    void add(const std::string& message, std::size_t case_index) {
        std::vector<std::size_t>& cases = group_of(message);
        if (cases.empty() || cases.back() != case_index) cases.push_back(case_index);
        if (affected_.empty() || affected_.back() != case_index) affected_.push_back(case_index);
    }
    // Appends the messages of cases that all come after this one's.
    void append(const grouped_messages& later) {
        for (const auto& [message, cases] : later.groups_) {
            std::vector<std::size_t>& mine = group_of(message);
            mine.insert(mine.end(), cases.begin(), cases.end());
        }
        affected_.insert(affected_.end(), later.affected_.begin(), later.affected_.end());
    }
    bool empty() const { return groups_.empty(); }
    std::size_t affected_cases() const { return affected_.size(); }

    // One line a message, the cases first.
    std::vector<std::string> line_list(const study& s) const {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < groups_.size() && i < most_listed; ++i) {
            lines.push_back(cases_words(s, groups_[i].second) + ": " + groups_[i].first);
        }
        if (groups_.size() > most_listed) {
            lines.push_back("... and " + std::to_string(groups_.size() - most_listed) +
                            " more messages");
        }
        return lines;
    }
    // The lines, each after `prefix`.
    std::string lines(const study& s, const std::string& prefix) const {
        std::string text;
        for (const std::string& line : line_list(s)) text += prefix + line;
        return text;
    }

private:
    // The cases of a message, a new group when it is new.
    std::vector<std::size_t>& group_of(const std::string& message) {
        auto found = index_.find(message);
        if (found == index_.end()) {
            found = index_.emplace(message, groups_.size()).first;
            groups_.push_back({message, {}});
        }
        return groups_[found->second].second;
    }

    std::vector<std::pair<std::string, std::vector<std::size_t>>> groups_;
    std::map<std::string, std::size_t> index_;
    std::vector<std::size_t> affected_;
};

// The problems and warnings of every case, grouped as if the cases had been
// checked one after the other: each range of cases is checked on a thread of
// its own, and the ranges' messages are appended in case order.
struct case_checks {
    grouped_messages problems, warnings;
    grouped_messages unsolvable;  // the problems of cases that no --force computes
};

case_checks check_cases(const study& s, unsigned threads, unit_system units) {
    const std::size_t ranges = case_range_count(s.case_count, threads, 256);
    std::vector<case_checks> checks(ranges);
    for_each_case_range(s.case_count, ranges,
                        [&](std::size_t range, std::size_t first, std::size_t last) {
                            case_checks& out = checks[range];
                            for (std::size_t c = first; c < last; ++c) {
                                const parameter_report report =
                                    check_parameter_file(case_parameter_file(s, c), units);
                                grouped_messages& kind =
                                    report.forcible ? out.problems : out.unsolvable;
                                for (const std::string& problem : report.problems) {
                                    kind.add(problem, c);
                                }
                                for (const std::string& warning : report.warnings) {
                                    out.warnings.add(warning, c);
                                }
                            }
                        });
    for (std::size_t range = 1; range < ranges; ++range) {
        checks[0].problems.append(checks[range].problems);
        checks[0].warnings.append(checks[range].warnings);
        checks[0].unsolvable.append(checks[range].unsolvable);
    }
    return std::move(checks[0]);
}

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
    const auto [problems, warnings, unsolvable] = check_cases(s, threads, request.units);
    if (!unsolvable.empty()) {
        throw ctl_error(exit_usage,
                        "sweep: " + std::to_string(unsolvable.affected_cases()) + " of " +
                            std::to_string(s.case_count) +
                            " cases describe a case that cannot be solved as given (--force "
                            "does not change that):" +
                            unsolvable.lines(s, "\n  ") + problems.lines(s, "\n  "));
    }
    if (!problems.empty() && !request.force) {
        throw ctl_error(exit_usage,
                        "sweep: " + std::to_string(problems.affected_cases()) + " of " +
                            std::to_string(s.case_count) +
                            " cases have parameters that would spoil the job (--force computes "
                            "them all the same):" +
                            problems.lines(s, "\n  "));
    }
    if (!problems.empty()) {
        warn("--force: " + std::to_string(problems.affected_cases()) + " of " +
             std::to_string(s.case_count) + " cases are computed despite these problems:" +
             problems.lines(s, "\n  "));
    }
    for (const std::string& line : warnings.line_list(s)) warn(line);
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

// Warns of the cases done whose deflection goes beyond thin-plate theory, and
// of those whose tangential or equivalent stress is well above the radial one
// (naming the case where it is most so); returns the count of cases done with
// values that are not finite.
struct case_counts {
    std::size_t non_finite = 0;
    std::size_t tolerance_not_met = 0;
};

case_counts warn_of_cases(const study& s, const study_run_outcome& outcome, unit_system units) {
    std::size_t deep = 0, non_finite = 0, beyond = 0, not_met = 0;
    double worst_ratio = 0;
    std::string worst;
    for (std::size_t c = 0; c < s.case_count; ++c) {
        if (!outcome.results.done[c]) continue;
        const case_summary& summary = outcome.results.summaries[c];
        if (summary.deep_deflection != 0) ++deep;
        if (summary.non_finite != 0) ++non_finite;
        if (summary.tolerance_not_met != 0) ++not_met;
        const std::string said = stresses_beyond_radial(summary, ascii_units(units).stress);
        if (said.empty()) continue;
        ++beyond;
        const double ratio = std::fmax(summary.max_abs_sigma_t,
                                       std::fmax(summary.max_sigma_vm, summary.max_sigma_tresca)) /
                             summary.max_abs_sigma_r;
        if (worst.empty() || ratio > worst_ratio) {
            worst_ratio = ratio;
            worst = case_label(s, c) + ": " + said;
        }
    }
    if (deep > 0) {
        warn("in " + std::to_string(deep) + " of " + std::to_string(outcome.finished) +
             " cases the largest deflection is above half the thickness: beyond what "
             "thin-plate theory describes");
    }
    if (beyond > 0) {
        warn("in " + std::to_string(beyond) + " of " + std::to_string(outcome.finished) +
             " cases the tangential or an equivalent stress is more than 10 % above the "
             "largest |sigma_r|; most so at " + worst);
    }
    return {non_finite, not_met};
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

    // The cases done are kept, whatever stopped the rest.
    const case_counts counts = warn_of_cases(s, outcome, request.units);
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
    if (counts.non_finite > 0) {
        throw ctl_error(exit_failed,
                        "sweep: " + std::to_string(counts.non_finite) + " of " +
                            std::to_string(s.case_count) +
                            " cases hold values that are not finite; their status column names "
                            "the quantities, and the chart leaves them out");
    }
    if (counts.tolerance_not_met > 0) {
        throw ctl_error(exit_failed,
                        "sweep: " + std::to_string(counts.tolerance_not_met) + " of " +
                            std::to_string(s.case_count) + " cases could not meet --tolerance " +
                            number_text(request.tolerance) +
                            "; the summary holds their values at the interval count the search "
                            "reached, their status says tolerance-not-met and that count");
    }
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
