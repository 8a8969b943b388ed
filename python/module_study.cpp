#include "module_study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/case_ranges.h"
#include "engine/study_case.h"
#include "engine/study_checks.h"

namespace plate_python {

using namespace plate;

namespace {

// What the module's messages name: its keyword arguments.
const study_words python_words{"force=True", "tolerance=", ""};

}  // namespace

std::vector<std::string> check_study(const study& s, bool force, unit_system units,
                                     unsigned threads) {
    return refuse_or_warn_of_cases(s, check_cases_on_threads(s, threads, units), force,
                                   python_words);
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

// Ends a handful of cases early, once the study stops.
struct stopped_early {};

// Computes cases from the queue into `out` (indexed from `first`) until none
// is left, each handful with its cases in flight side by side on this thread
// (compute_study_cases); on the calling thread, `keep_going` is asked between
// cases.
void work_through(const study& s, std::size_t first, const case_accuracy& options,
                  case_queue& queue, std::vector<case_summary>& out,
                  std::vector<std::string>& not_met, const std::function<bool()>* keep_going) {
    using clock = std::chrono::steady_clock;
    clock::time_point asked = clock::now();
    const auto take = [&](study_case_outcome& outcome) {
        const std::size_t c = outcome.case_index;
        if (outcome.failure) {
            try {
                std::rethrow_exception(outcome.failure);
            } catch (...) {
                queue.fail(c);
            }
        } else {
            out[c - first] = outcome.computed.summary;
            not_met[c - first] = std::move(outcome.computed.tolerance_not_met);
        }
        if (keep_going && clock::now() - asked > std::chrono::milliseconds(100)) {
            asked = clock::now();
            if (!(*keep_going)()) queue.stop();
        }
        if (queue.stopped()) throw stopped_early{};
    };
    for (auto [from, to] = queue.take(); from < to; std::tie(from, to) = queue.take()) {
        try {
            compute_study_cases(s, from, to, options, false, take);
        } catch (const stopped_early&) {
            return;
        }
    }
}

}  // namespace

std::vector<case_summary> solve_cases(const study& s, std::size_t first, std::size_t end,
                                      unsigned threads, const case_accuracy& options,
                                      const std::function<bool()>& keep_going, bool& stopped,
                                      std::map<std::size_t, std::string>& reasons) {
    end = std::min(end, s.case_count);
    first = std::min(first, end);
    const std::size_t count = end - first;
    std::vector<case_summary> out(count);
    std::vector<std::string> not_met(count);
    const std::size_t helpers = std::min<std::size_t>(threads == 0 ? 1 : threads, count);
    // Small handfuls, so that cases of different cost still share out evenly.
    const std::size_t chunk = std::max<std::size_t>(
        1, std::min<std::size_t>(64, count / (8 * std::max<std::size_t>(helpers, 1))));
    case_queue queue(first, end, chunk);
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < helpers; ++t) {
        workers.emplace_back(
            [&] { work_through(s, first, options, queue, out, not_met, nullptr); });
    }
    work_through(s, first, options, queue, out, not_met, &keep_going);
    for (std::thread& worker : workers) worker.join();
    queue.rethrow_failure();
    stopped = queue.stopped();
    for (std::size_t k = 0; k < count; ++k) {
        if (!not_met[k].empty()) reasons[first + k] = tolerance_reason(std::move(not_met[k]));
    }
    return out;
}

std::vector<std::string> column_names(const study& s, bool estimated) {
    study_results results;
    results.estimated = estimated;
    return summary_column_names(s, results, unit_system::none);
}

namespace {

// Why each case that could not meet the tolerance could not, in case order:
// the reason solve_cases gave with the case's record where there is one; else
// the case's search run again, each such case on a thread of its own (up to
// the CPUs): the same search, to the same end.
std::vector<std::string> tolerance_reasons(const study& s,
                                           const std::vector<case_summary>& summaries,
                                           double tolerance,
                                           const std::map<std::size_t, std::string>& known) {
    std::vector<std::size_t> failed;
    for (std::size_t c = 0; c < summaries.size(); ++c) {
        if (summaries[c].tolerance_not_met != 0) failed.push_back(c);
    }
    std::vector<std::string> reasons(failed.size());
    std::vector<std::size_t> unknown;
    for (std::size_t k = 0; k < failed.size(); ++k) {
        const auto found = known.find(failed[k]);
        if (found != known.end()) {
            reasons[k] = found->second;
        } else {
            unknown.push_back(k);
        }
    }
    if (unknown.empty()) return reasons;
    case_accuracy options;
    options.tolerance = tolerance;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t u = next.fetch_add(1); u < unknown.size(); u = next.fetch_add(1)) {
            const std::size_t k = unknown[u];
            try {
                reasons[k] = tolerance_reason(
                    compute_study_case(s, failed[k], options, false).tolerance_not_met);
            } catch (...) {
                std::lock_guard<std::mutex> hold(mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), unknown.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    return reasons;
}

}  // namespace

std::string tolerance_reason(std::string search_failure) {
    const std::string option = "--tolerance ";
    const std::size_t at = search_failure.find(option);
    if (at != std::string::npos) search_failure.replace(at, option.size(), python_words.tolerance);
    return search_failure;
}

study_outcome outcome_of(const study& s, const std::vector<case_summary>& summaries,
                         unit_system units, double tolerance,
                         const std::map<std::size_t, std::string>& reasons) {
    study_outcome out;
    out.warnings = tolerance_reasons(s, summaries, tolerance, reasons);
    const study_case_counts counts = count_cases(s, summaries, {}, units);
    out.warnings.insert(out.warnings.end(), counts.warnings.begin(), counts.warnings.end());
    out.failure = study_failure(s, counts, tolerance, python_words);
    return out;
}

}  // namespace plate_python
