// Work over the cases of a study spread over a few threads, each taking a
// contiguous range of cases, for what a face does with every case in its own
// process before any is computed (checking them all): with thousands of cases
// that each take a fraction of a millisecond to compute, those checks would
// otherwise take a good share of the study's wall time. One copy for every
// face (plate_ctl, the Python module). The one header of the engine that
// starts threads: a study's own work spread over the cores, not the
// operating system's business of files, processes or clocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <utility>
#include <thread>
#include <vector>

#include "engine/parameter_study.h"
#include "engine/study_checks.h"
#include "engine/units.h"

namespace plate {

// How many ranges `count` cases are cut into for at most `threads` threads, so
// that no range holds fewer than `fewest` cases (a thread costs more than a
// few cases' work): at least 1.
inline std::size_t case_range_count(std::size_t count, unsigned threads, std::size_t fewest) {
    const std::size_t most = (count + fewest - 1) / fewest;
    return std::max<std::size_t>(1, std::min<std::size_t>(threads, most));
}

// Calls work(range, first, last) for each of `ranges` contiguous ranges that
// together cover cases 0 to count - 1 in order, each range on a thread of its
// own (the first on the calling thread), and returns when all are done. Where
// the system will not start another thread, the calling thread does the ranges
// left over. An exception thrown by any range is thrown again here, once every
// thread has ended.
template <typename Work>
void for_each_case_range(std::size_t count, std::size_t ranges, const Work& work) {
    std::vector<std::exception_ptr> failures(ranges);
    const auto run = [&](std::size_t range) {
        try {
            work(range, count * range / ranges, count * (range + 1) / ranges);
        } catch (...) {
            failures[range] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::size_t started = 1;
    for (; started < ranges; ++started) {
        try {
            threads.emplace_back(run, started);
        } catch (const std::system_error&) {
            break;
        }
    }
    run(0);
    for (std::size_t range = started; range < ranges; ++range) run(range);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// Every case of the study checked (check_case_range), the ranges on up to
// `threads` threads, and their checks appended in case order: the messages
// grouped as if the cases had been checked one after the other.
inline plate::case_checks check_cases_on_threads(const plate::study& s, unsigned threads,
                                                 plate::unit_system units) {
    const std::size_t ranges = case_range_count(s.case_count, threads, 256);
    std::vector<plate::case_checks> checks(ranges);
    for_each_case_range(s.case_count, ranges,
                        [&](std::size_t range, std::size_t first, std::size_t last) {
                            plate::check_case_range(s, first, last, units, checks[range]);
                        });
    for (std::size_t range = 1; range < ranges; ++range) checks[0].append(checks[range]);
    return std::move(checks[0]);
}

}  // namespace plate
