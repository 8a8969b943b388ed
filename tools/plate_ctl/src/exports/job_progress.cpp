#include "exports/job_progress.h"

#include "engine/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plate_ctl {

double progress_threshold_seconds() {
    if (const char* hook = std::getenv("PLATE_CTL_TEST_PROGRESS_SECONDS")) {
        const std::optional<double> seconds = finite_number_in(hook);
        if (seconds && *seconds >= 0) return *seconds;
    }
    return long_job_seconds;
}

double share_done(double shooting_share, double shooting_spent, bool table_started,
                  double table_done) {
    const double shooting = std::clamp(shooting_share, 0.0, 1.0);
    if (!table_started) {
        // The shooting ends when its rows begin: until then it is never done.
        return std::clamp(shooting_spent, 0.0, shooting * 0.99);
    }
    return std::clamp(shooting + (1 - shooting) * std::clamp(table_done, 0.0, 1.0), 0.0, 1.0);
}

std::string progress_text(const std::string& command, double share, double elapsed_seconds,
                          double estimated_seconds) {
    // The pace so far, once a few percent are done and a second has passed;
    // the estimate before.
    double left = estimated_seconds - elapsed_seconds;
    if (share >= 0.03 && elapsed_seconds >= 1) left = elapsed_seconds * (1 - share) / share;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.0f%% done, %s elapsed, about %s left", command.c_str(),
                  std::floor(share * 100), duration_text(elapsed_seconds).c_str(),
                  duration_text(std::max(left, 0.0)).c_str());
    return text;
}

progress_line::progress_line(bool shown, std::chrono::milliseconds period)
    : shown_(shown), period_(period) {}

progress_line::~progress_line() { clear(); }

void progress_line::draw(const std::string& text) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < period_) return;
    last_ = now;
    std::fprintf(stderr, "\rplate_ctl: %s\033[K", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void progress_line::clear() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    drawn_ = false;
}

solve_progress::solve_progress(bool shown, const std::string& command, const job_estimate& job,
                               double estimated_seconds, double shooting_share)
    : shown_(shown),
      command_(command),
      rows_expected_(static_cast<double>(job.table.rows)),
      estimated_seconds_(estimated_seconds),
      shooting_share_(shooting_share),
      start_(std::chrono::steady_clock::now()) {
    if (shown_) thread_ = std::thread([this] { redraw_until_stopped(); });
}

solve_progress::~solve_progress() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void solve_progress::redraw_until_stopped() {
    progress_line line(true, std::chrono::milliseconds(0));
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const std::uint64_t rows = rows_.load(std::memory_order_relaxed);
        const double share = share_done(
            shooting_share_, estimated_seconds_ > 0 ? elapsed / estimated_seconds_ : 0, rows > 0,
            rows_expected_ > 0 ? static_cast<double>(rows) / rows_expected_ : 0);
        line.draw(progress_text(command_, share, elapsed, estimated_seconds_));
        wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; });
    }
    line.clear();
}

}  // namespace plate_ctl
