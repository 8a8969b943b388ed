// Work over the cases of a study spread over a few threads, each taking a
// contiguous range of cases, for what the controller itself does with every
// case (checking them all before any is computed): with thousands of cases
// that each take a fraction of a millisecond to compute, that part would
// otherwise take a good share of the study's wall time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace plate_ctl {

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

}  // namespace plate_ctl
