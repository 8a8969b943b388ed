#include "module_study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/parameter_check.h"
#include "engine/plate_error.h"
#include "module_jobs.h"

namespace plate_python {

using namespace plate;

namespace {

// How many messages of each kind are listed before the rest is counted.
constexpr std::size_t most_listed = 50;

// "case 3 (thickness=0)", "cases 1, 4, 7" or "every case", as sweep says it.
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
struct grouped_messages {
    std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
    std::map<std::string, std::size_t> index;
    std::vector<std::size_t> affected;

    void add(const std::string& message, std::size_t case_index) {
        auto found = index.find(message);
        if (found == index.end()) {
            found = index.emplace(message, groups.size()).first;
            groups.push_back({message, {}});
        }
        std::vector<std::size_t>& cases = groups[found->second].second;
        if (cases.empty() || cases.back() != case_index) cases.push_back(case_index);
        if (affected.empty() || affected.back() != case_index) affected.push_back(case_index);
    }
    void append(const grouped_messages& later) {
        for (const auto& group : later.groups) {
            for (const std::size_t c : group.second) add(group.first, c);
        }
    }
    std::vector<std::string> lines(const study& s) const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < groups.size() && i < most_listed; ++i) {
            out.push_back(cases_words(s, groups[i].second) + ": " + groups[i].first);
        }
        if (groups.size() > most_listed) {
            out.push_back("... and " + std::to_string(groups.size() - most_listed) +
                          " more messages");
        }
        return out;
    }
};

struct case_checks {
    grouped_messages problems, warnings;
    grouped_messages unsolvable;  // the problems of cases that no force computes
};

// Calls work(first, last) for `ranges` contiguous ranges of [0, count), each
// on a thread of its own, the first on the calling thread.
template <typename Work>
void for_each_range(std::size_t count, std::size_t ranges, const Work& work) {
    std::vector<std::exception_ptr> failures(ranges);
    const auto run = [&](std::size_t range) {
        try {
            work(range, count * range / ranges, count * (range + 1) / ranges);
        } catch (...) {
            failures[range] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t range = 1; range < ranges; ++range) threads.emplace_back(run, range);
    run(0);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// The study refused for its cases' problems (those no force computes
// first), or the warnings that sweep gives of them.
std::vector<std::string> refuse_or_warn(const study& s, const case_checks& checks, bool force) {
    const grouped_messages& problems = checks.problems;
    std::string listed;
    for (const std::string& line : problems.lines(s)) listed += "\n  " + line;
    if (!checks.unsolvable.groups.empty()) {
        std::string unsolvable;
        for (const std::string& line : checks.unsolvable.lines(s)) unsolvable += "\n  " + line;
        throw plate_error(exit_usage, "sweep: " + std::to_string(checks.unsolvable.affected.size()) +
                                          " of " + std::to_string(s.case_count) +
                                          " cases describe a case that cannot be solved as given "
                                          "(force=True does not change that):" +
                                          unsolvable + listed);
    }
    const std::string affected = std::to_string(problems.affected.size()) + " of " +
                                 std::to_string(s.case_count) + " cases";
    if (!problems.groups.empty() && !force) {
        throw plate_error(exit_usage, "sweep: " + affected +
                                          " have parameters that would spoil the job (force=True "
                                          "computes them all the same):" + listed);
    }
    std::vector<std::string> warnings;
    if (!problems.groups.empty()) {
        warnings.push_back("force=True: " + affected +
                           " are computed despite these problems:" + listed);
    }
    for (const std::string& line : checks.warnings.lines(s)) warnings.push_back(line);
    return warnings;
}

}  // namespace

std::vector<std::string> check_study(const study& s, bool force, unit_system units,
                                     unsigned threads) {
    // A thread costs more than a few cases' checks.
    const std::size_t ranges =
        std::max<std::size_t>(1, std::min<std::size_t>(threads, (s.case_count + 255) / 256));
    std::vector<case_checks> checks(ranges);
    for_each_range(s.case_count, ranges, [&](std::size_t range, std::size_t first, std::size_t last) {
        for (std::size_t c = first; c < last; ++c) {
            const parameter_report report = check_parameter_file(case_parameter_file(s, c), units);
            grouped_messages& kind = report.forcible ? checks[range].problems : checks[range].unsolvable;
            for (const std::string& problem : report.problems) kind.add(problem, c);
            for (const std::string& warning : report.warnings) checks[range].warnings.add(warning, c);
        }
    });
    for (std::size_t range = 1; range < ranges; ++range) {
        checks[0].problems.append(checks[range].problems);
        checks[0].warnings.append(checks[range].warnings);
        checks[0].unsolvable.append(checks[range].unsolvable);
    }
    return refuse_or_warn(s, checks[0], force);
}

namespace {

// The cases of a range handed out a few at a time to whichever thread is
// free, and the first failure by case order.
class case_queue {
public:
    case_queue(std::size_t first, std::size_t end, std::size_t chunk)
        : next_(first), end_(end), chunk_(chunk), failed_at_(end) {}

    // The next cases to compute, [from, to); empty when none is left.
    std::pair<std::size_t, std::size_t> take() {
        if (stop_.load()) return {end_, end_};
        const std::size_t from = std::min(next_.fetch_add(chunk_), end_);
        return {from, std::min(from + chunk_, end_)};
    }
    void stop() { stop_.store(true); }
    bool stopped() const { return stop_.load(); }
    void fail(std::size_t case_index) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (case_index < failed_at_) {
            failed_at_ = case_index;
            failure_ = std::current_exception();
        }
        stop_.store(true);
    }
    void rethrow_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::atomic<std::size_t> next_;
    std::size_t end_, chunk_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::size_t failed_at_;
    std::exception_ptr failure_;
};

// Computes cases from the queue into `out` (indexed from `first`) until none
// is left; on the calling thread, `keep_going` is asked between cases.
void work_through(const study& s, std::size_t first, const case_options& options,
                  case_queue& queue, std::vector<case_summary>& out,
                  const std::function<bool()>* keep_going) {
    using clock = std::chrono::steady_clock;
    clock::time_point asked = clock::now();
    for (auto [from, to] = queue.take(); from < to; std::tie(from, to) = queue.take()) {
        for (std::size_t c = from; c < to && !queue.stopped(); ++c) {
            try {
                out[c - first] = summarize_case(case_parameter_file(s, c), options.estimate,
                                                options.tolerance, case_label(s, c));
            } catch (...) {
                queue.fail(c);
            }
            if (keep_going && clock::now() - asked > std::chrono::milliseconds(100)) {
                asked = clock::now();
                if (!(*keep_going)()) queue.stop();
            }
        }
    }
}

}  // namespace

std::vector<case_summary> solve_cases(const study& s, std::size_t first, std::size_t end,
                                      unsigned threads, const case_options& options,
                                      const std::function<bool()>& keep_going, bool& stopped) {
    end = std::min(end, s.case_count);
    first = std::min(first, end);
    const std::size_t count = end - first;
    std::vector<case_summary> out(count);
    const std::size_t helpers = std::min<std::size_t>(threads == 0 ? 1 : threads, count);
    // Small handfuls, so that cases of different cost still share out evenly.
    const std::size_t chunk = std::max<std::size_t>(
        1, std::min<std::size_t>(64, count / (8 * std::max<std::size_t>(helpers, 1))));
    case_queue queue(first, end, chunk);
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < helpers; ++t) {
        workers.emplace_back([&] { work_through(s, first, options, queue, out, nullptr); });
    }
    work_through(s, first, options, queue, out, &keep_going);
    for (std::thread& worker : workers) worker.join();
    queue.rethrow_failure();
    stopped = queue.stopped();
    return out;
}

std::vector<std::string> column_names(const study& s, bool estimated) {
    study_results results;
    results.estimated = estimated;
    return summary_column_names(s, results, unit_system::none);
}

std::vector<std::string> outcome_warnings(const study& s, const std::vector<case_summary>& summaries,
                                          unit_system units, std::size_t& non_finite) {
    std::size_t deep = 0, beyond = 0;
    non_finite = 0;
    double worst_ratio = 0;
    std::string worst;
    for (std::size_t c = 0; c < summaries.size(); ++c) {
        const case_summary& summary = summaries[c];
        if (summary.deep_deflection != 0) ++deep;
        if (summary.non_finite != 0) ++non_finite;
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
    const std::string of = " of " + std::to_string(summaries.size()) + " cases ";
    std::vector<std::string> warnings;
    if (deep > 0) {
        warnings.push_back("in " + std::to_string(deep) + of +
                           "the largest deflection is above half the thickness: beyond what "
                           "thin-plate theory describes");
    }
    if (beyond > 0) {
        warnings.push_back("in " + std::to_string(beyond) + of +
                           "the tangential or an equivalent stress is more than 10 % above the "
                           "largest |sigma_r|; most so at " + worst);
    }
    return warnings;
}

}  // namespace plate_python
