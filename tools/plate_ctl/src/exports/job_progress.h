// How far a long job has come, as one line on a terminal: the share done,
// the time elapsed and the time left, redrawn in place and cleared at the end.
// Only on a terminal: nothing of it reaches a file or a pipe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "exports/job_timing.h"

namespace plate_ctl {

// The job estimated at more than this many seconds shows its progress:
// long_job_seconds, or the value of the environment variable
// PLATE_CTL_TEST_PROGRESS_SECONDS, a hook for the tests (which cannot spend
// seconds on a job) to lower it.
double progress_threshold_seconds();

// A job's time in two parts: the shooting for the boundary values, which
// makes no row and whose progress is judged from the time it has taken
// (`shooting_spent`: that time over the job's estimated total, of which
// the shooting takes `shooting_share`), then the table, whose progress is
// `table_done`, the share of its rows (or bytes) made. `table_started`: the
// first row has come.
double share_done(double shooting_share, double shooting_spent, bool table_started,
                  double table_done);

// "solve: 42% done, 12 s elapsed, about 16 s left": the time left from the
// pace so far once there is some, from `estimated_seconds` before.
std::string progress_text(const std::string& command, double share, double elapsed_seconds,
                          double estimated_seconds);

// The line on standard error, redrawn by draw() at most every `period` and
// cleared by clear() or at the end of its life; it draws nothing unless
// `shown`.
class progress_line {
public:
    explicit progress_line(bool shown,
                           std::chrono::milliseconds period = std::chrono::milliseconds(200));
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    bool shown() const { return shown_; }
    // Draws `text` now when the period has passed since the last time (the
    // first time at once).
    void draw(const std::string& text);
    void clear();

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::milliseconds period_;
    std::chrono::steady_clock::time_point last_{};
};

// The progress of solve: the job's rows counted as they come (count_row, from
// the job's thread), the line redrawn by a thread of its own every 200 ms,
// through the shooting too. Does nothing unless `shown`.
class solve_progress {
public:
    solve_progress(bool shown, const std::string& command, const job_estimate& job,
                   double estimated_seconds, double shooting_share);
    ~solve_progress();
    solve_progress(const solve_progress&) = delete;
    solve_progress& operator=(const solve_progress&) = delete;

    void count_row() {
        if (shown_)
            rows_.store(rows_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

private:
    void redraw_until_stopped();

    bool shown_;
    std::string command_;
    double rows_expected_;
    double estimated_seconds_;
    double shooting_share_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::uint64_t> rows_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace plate_ctl
