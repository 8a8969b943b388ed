#include "study/sweep_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <vector>

#include "engine/results_csv.h"
#include "engine/study_case.h"
#include "engine_names.h"
#include "sys/atomic_file.h"
#include "sys/child_process.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

// The table and warning of a computed case, as compute_case gives them.
void deliver_case(const study& s, const computed_case& computed, std::size_t case_index,
                  const std::optional<std::filesystem::path>& tables, unit_system units) {
    if (!computed.tolerance_not_met.empty()) warn(computed.tolerance_not_met);
    if (tables) {
        write_file_atomically(*tables / case_table_name(s, case_index),
                              results_csv(computed.job.rows, units));
    }
}

}  // namespace

case_summary compute_case(const study& s, std::size_t case_index,
                          const std::optional<std::filesystem::path>& tables, unit_system units,
                          const case_accuracy& accuracy) {
    // No case table asked for: no rows kept and no table text made.
    const computed_case computed =
        compute_study_case(s, case_index, accuracy, tables.has_value());
    deliver_case(s, computed, case_index, tables, units);
    return computed.summary;
}

void compute_cases(const study& s, std::size_t first, std::size_t end,
                   const std::optional<std::filesystem::path>& tables, unit_system units,
                   const case_accuracy& accuracy, const case_done& done) {
    compute_study_cases(s, first, end, accuracy, tables.has_value(),
                        [&](study_case_outcome& outcome) {
        std::string failure;
        try {
            if (outcome.failure) std::rethrow_exception(outcome.failure);
            deliver_case(s, outcome.computed, outcome.case_index, tables, units);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure.empty()) {
            done(outcome.case_index, &outcome.computed.summary, nullptr);
        } else {
            done(outcome.case_index, nullptr, failure.c_str());
        }
    });
}

namespace {

// What a worker writes for each case it has done, or for the case it failed.
struct worker_record {
    std::uint64_t case_index;
    case_summary summary;
    std::uint32_t failed;
    char message[244];
};

// What the controller writes to give a worker cases: the range [first, end).
struct worker_batch {
    std::uint64_t first;
    std::uint64_t end;
};

// A worker hands its records over in groups, so that the controller wakes
// once a group and not once a case. Records wait here until then; a SIGTERM
// writes them out before the worker ends, so that no finished case is lost.
// Slow cases are not held back for a group: a record that has waited this
// long goes at once, so the count on the terminal keeps up with the work.
constexpr std::size_t record_group = 32;
constexpr std::chrono::milliseconds longest_record_wait{100};
worker_record unsent[record_group];
volatile sig_atomic_t unsent_count = 0;
int worker_results = -1;

extern "C" void on_worker_terminate(int) {
    // Only write and _exit here: both are async-signal-safe. The main loop
    // blocks SIGTERM while it writes, so the records are never sent twice.
    (void)write_fully(worker_results, unsent,
                      static_cast<std::size_t>(unsent_count) * sizeof(worker_record));
    ::_exit(exit_failed);
}

void send_unsent() {
    sigset_t terminate, previous;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &terminate, &previous);
    const bool sent = write_fully(worker_results, unsent,
                                static_cast<std::size_t>(unsent_count) * sizeof(worker_record));
    unsent_count = 0;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!sent) ::_exit(exit_failed);  // the controller has gone
}

// The body of a worker process: cases in, summaries out, until the
// controller closes the task pipe. Never returns.
[[noreturn]] void worker_main(const study_run_request& request, int tasks, int results) {
    // Ctrl-C reaches the whole process group; the controller decides what
    // happens to the workers and ends them with SIGTERM.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_DFL);
    worker_results = results;
    struct sigaction terminate {};
    terminate.sa_handler = on_worker_terminate;
    sigemptyset(&terminate.sa_mask);
    ::sigaction(SIGTERM, &terminate, nullptr);

    worker_batch batch{};
    std::chrono::steady_clock::time_point last_sent = std::chrono::steady_clock::now();
    while (read_fully(tasks, &batch, sizeof batch) == sizeof batch) {
        const auto send = [&](std::size_t c, const case_summary* summary, const char* failure) {
            worker_record& record = unsent[unsent_count];
            record = worker_record{};
            record.case_index = c;
            if (summary != nullptr) record.summary = *summary;
            if (failure != nullptr) {
                record.failed = 1;
                std::snprintf(record.message, sizeof record.message, "%s", failure);
            }
            // The record is whole before the handler may count it.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            unsent_count = unsent_count + 1;
            const bool failed = record.failed != 0;
            const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
            if (failed || unsent_count == record_group || c + 1 == batch.end ||
                now - last_sent >= longest_record_wait) {
                send_unsent();
                last_sent = now;
            }
            if (failed) ::_exit(exit_failed);
        };
        compute_cases(*request.parameter_study, static_cast<std::size_t>(batch.first),
                      static_cast<std::size_t>(batch.end), request.tables, request.units,
                      request.accuracy, send);
    }
    ::_exit(exit_ok);
}

// The write end of the pipe that the signal handler wakes the controller
// through, and the signal it caught.
int signal_pipe_write = -1;
volatile sig_atomic_t caught_signal = 0;

extern "C" void on_stop_signal(int signal_number) {
    const int saved = errno;
    if (caught_signal == 0) caught_signal = signal_number;
    const char byte = 1;
    if (signal_pipe_write >= 0) {
        const ssize_t ignored = ::write(signal_pipe_write, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers for the study's duration and restores the previous
// dispositions afterwards.
class signal_guard {
public:
    signal_guard() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw system_failure("cannot make a pipe", errno);
        }
        read_end_ = fds[0];
        signal_pipe_write = fds[1];
        caught_signal = 0;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i) ::sigaction(stop_signals[i], &action, &saved_[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &saved_pipe_);
    }
    ~signal_guard() {
        for (int i = 0; i < 3; ++i) ::sigaction(stop_signals[i], &saved_[i], nullptr);
        ::sigaction(SIGPIPE, &saved_pipe_, nullptr);
        ::close(read_end_);
        ::close(signal_pipe_write);
        signal_pipe_write = -1;
    }
    signal_guard(const signal_guard&) = delete;
    signal_guard& operator=(const signal_guard&) = delete;

    int read_end() const { return read_end_; }

private:
    int read_end_ = -1;
    struct sigaction saved_[3] {};
    struct sigaction saved_pipe_ {};
};

struct worker {
    pid_t pid = -1;
    int tasks = -1;    // the controller's write end
    int results = -1;  // the controller's read end
    std::deque<std::size_t> batches;  // sizes of the batches handed out and not yet done
    std::size_t done_in_front = 0;    // records received of the first of them
    std::vector<char> pending;        // a record's bytes received so far
    bool lost = false;                // ended with cases not done, unasked
};

using clock_type = std::chrono::steady_clock;

// The count of cases done, the rate and the time left, on a terminal, redrawn
// in place and cleared at the end.
class case_count_line {
public:
    case_count_line(bool shown, std::size_t total) : shown_(shown), total_(total) {}
    ~case_count_line() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    case_count_line(const case_count_line&) = delete;
    case_count_line& operator=(const case_count_line&) = delete;

    void update(std::size_t done) {
        const clock_type::time_point now = clock_type::now();
        if (!shown_ || (drawn_ && now - last_ < std::chrono::milliseconds(200))) return;
        last_ = now;
        drawn_ = true;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\rplate_ctl: sweep: %zu of %zu cases", done, total_);
        if (done > 0 && seconds > 0) {
            const double rate = static_cast<double>(done) / seconds;
            const double left = static_cast<double>(total_ - done) / rate;
            std::fprintf(stderr, ", %.0f cases/s, %.0f s left", rate, left);
        }
        std::fputs("\033[K", stderr);
        std::fflush(stderr);
    }

private:
    bool shown_;
    std::size_t total_;
    bool drawn_ = false;
    clock_type::time_point start_ = clock_type::now();
    clock_type::time_point last_{};
};

std::string exit_words(int status) {
    if (WIFSIGNALED(status)) {
        return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

std::string pipe_failure(const char* what) { return what + std::string(std::strerror(errno)); }

// The controller's side of a study: it starts the workers, hands out batches
// of cases, collects the records they send back, and reaps them at the end.
class study_controller {
public:
    study_controller(const study_run_request& request, const signal_guard& signals)
        : request_(request), s_(*request.parameter_study), signals_(signals) {}

    // Forks up to `count` workers; a failure to start one stops the study
    // with those that did start.
    void start_workers(std::size_t count) {
        workers_.resize(count);
        std::vector<int> controller_fds;  // every pipe end the controller keeps
        for (worker& w : workers_) {
            if (!start_worker(w, controller_fds)) break;
            controller_fds.push_back(w.tasks);
            controller_fds.push_back(w.results);
        }
        while (!workers_.empty() && workers_.back().pid < 0) workers_.pop_back();
        // Made after the workers, which therefore never hold a copy: a
        // worker's memory does not grow with the number of cases.
        outcome_.results.summaries.assign(s_.case_count, case_summary{});
        outcome_.results.done.assign(s_.case_count, false);
        stopping_ = !failure_.empty();
    }

    // Two batches each, so that a worker never waits for its next one.
    void hand_out_first_batches() {
        for (int round = 0; round < 2; ++round) {
            for (worker& w : workers_) hand_out(w);
        }
        for (worker& w : workers_) {
            if (w.batches.empty()) close_tasks(w);
        }
        if (stopping_) stop_all();
    }

    // Waits on the workers' pipes and the signal pipe until every worker has
    // closed its results, taking their records and handing out more cases.
    void collect() {
        case_count_line progress(request_.show_progress, s_.case_count);
        for (;;) {
            std::vector<pollfd> polled{{signals_.read_end(), POLLIN, 0}};
            std::vector<worker*> polled_workers;
            for (worker& w : workers_) {
                if (w.results < 0) continue;
                polled.push_back({w.results, POLLIN, 0});
                polled_workers.push_back(&w);
            }
            if (polled_workers.empty()) return;
            progress.update(outcome_.finished);
            const int ready = ::poll(polled.data(), polled.size(), 200);
            if (ready < 0 && errno != EINTR) {
                failure_ = pipe_failure("cannot wait for the workers: ");
                stop_all();
                continue;
            }
            if (polled[0].revents != 0) drain_signal_pipe();
            if (caught_signal != 0 && outcome_.signal == 0) {
                outcome_.signal = caught_signal;
                stop_all();
            }
            for (std::size_t i = 0; i < polled_workers.size(); ++i) {
                if (polled[i + 1].revents != 0) read_from(*polled_workers[i]);
            }
        }
    }

    // Waits for every worker to end, and removes the tables of cases whose
    // summaries never arrived.
    study_run_outcome reap() {
        for (worker& w : workers_) {
            const int status = plate_ctl::reap(w.pid).value_or(0);
            if (w.lost && failure_.empty()) {
                failure_ = "a worker process (pid " + std::to_string(w.pid) +
                           ") ended before its cases were done: it " + exit_words(status);
            }
        }
        if (caught_signal != 0 && outcome_.signal == 0) outcome_.signal = caught_signal;
        // A worker that ended between batches loses none it was given, but
        // the cases that nobody was given are missing all the same.
        if (failure_.empty() && outcome_.signal == 0 && outcome_.finished != s_.case_count) {
            failure_ = std::to_string(s_.case_count - outcome_.finished) + " of " +
                       std::to_string(s_.case_count) +
                       " cases were never computed: the workers ended before they were handed out";
        }
        outcome_.failure = failure_;

        // A table written by a case whose summary never arrived belongs to no row.
        if (request_.tables) {
            for (std::size_t c = 0; c < cursor_; ++c) {
                if (outcome_.results.done[c]) continue;
                // unlink, not remove: a directory in the table's place stays.
                ::unlink((*request_.tables / case_table_name(s_, c)).c_str());
            }
            remove_worker_temporaries();
        }
        return std::move(outcome_);
    }

private:
    // A worker killed while it wrote a table leaves that table's temporary
    // file (".NAME.PID-N.part", see atomic_file.h); the workers have all
    // ended, so every such file of theirs is a leftover.
    void remove_worker_temporaries() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(*request_.tables, error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() < 6 || name[0] != '.' ||
                name.compare(name.size() - 5, 5, ".part") != 0) {
                continue;
            }
            for (const worker& w : workers_) {
                if (name.find("." + std::to_string(w.pid) + "-") != std::string::npos) {
                    ::unlink(entry.path().c_str());
                    break;
                }
            }
        }
    }

    bool start_worker(worker& w, const std::vector<int>& controller_fds) {
        int tasks[2], results[2];
        if (::pipe2(tasks, O_CLOEXEC) != 0) {
            failure_ = pipe_failure("cannot make a pipe: ");
            return false;
        }
        if (::pipe2(results, O_CLOEXEC) != 0) {
            failure_ = pipe_failure("cannot make a pipe: ");
            ::close(tasks[0]);
            ::close(tasks[1]);
            return false;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A worker keeps only its own two ends: another worker's task pipe
            // held open here would never reach its end.
            for (const int fd : controller_fds) ::close(fd);
            ::close(signals_.read_end());
            ::close(tasks[1]);
            ::close(results[0]);
            worker_main(request_, tasks[0], results[1]);
        }
        ::close(tasks[0]);
        ::close(results[1]);
        if (pid < 0) {
            failure_ = pipe_failure("cannot start a worker process: ");
            ::close(tasks[1]);
            ::close(results[0]);
            return false;
        }
        w.pid = pid;
        w.tasks = tasks[1];
        w.results = results[0];
        return true;
    }

    void hand_out(worker& w) {
        if (stopping_ || cursor_ == s_.case_count || w.tasks < 0) return;
        // Large batches while much is left, single cases at the end.
        const std::size_t left = s_.case_count - cursor_;
        const std::size_t size = std::clamp<std::size_t>(left / (workers_.size() * 4), 1, 256);
        const worker_batch batch{cursor_, cursor_ + size};
        if (!write_fully(w.tasks, &batch, sizeof batch)) return;  // its end shows why
        cursor_ += size;
        w.batches.push_back(size);
    }

    static void close_tasks(worker& w) {
        if (w.tasks >= 0) ::close(w.tasks);
        w.tasks = -1;
    }

    void stop_all() {
        stopping_ = true;
        for (worker& w : workers_) {
            close_tasks(w);
            if (w.results >= 0) ::kill(w.pid, SIGTERM);
        }
    }

    void drain_signal_pipe() {
        char drained[64];
        while (::read(signals_.read_end(), drained, sizeof drained) > 0) {
        }
    }

    // Takes what a worker's pipe holds: whole records, or its end.
    void read_from(worker& w) {
        char buffer[16 * sizeof(worker_record)];
        const ssize_t got = ::read(w.results, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) return;
        if (got <= 0) {
            // The worker has gone: done, ended by the controller, or dead.
            ::close(w.results);
            w.results = -1;
            close_tasks(w);
            if (!w.batches.empty() && !stopping_) {
                w.lost = true;
                stop_all();
            }
            return;
        }
        w.pending.insert(w.pending.end(), buffer, buffer + got);
        std::size_t used = 0;
        while (w.pending.size() - used >= sizeof(worker_record)) {
            worker_record record;
            std::memcpy(&record, w.pending.data() + used, sizeof record);
            used += sizeof record;
            take(w, record);
        }
        w.pending.erase(w.pending.begin(), w.pending.begin() + static_cast<long>(used));
    }

    void take(worker& w, const worker_record& record) {
        if (record.failed != 0) {
            if (failure_.empty()) {
                failure_ =
                    "case " + std::to_string(record.case_index + 1) + ": " +
                    std::string(record.message, strnlen(record.message, sizeof record.message));
            }
            stop_all();
            return;
        }
        if (record.case_index < s_.case_count && !outcome_.results.done[record.case_index]) {
            outcome_.results.summaries[record.case_index] = record.summary;
            outcome_.results.done[record.case_index] = true;
            ++outcome_.finished;
        }
        if (!w.batches.empty() && ++w.done_in_front == w.batches.front()) {
            w.batches.pop_front();
            w.done_in_front = 0;
            hand_out(w);
            if (w.batches.empty()) close_tasks(w);
        }
    }

    const study_run_request& request_;
    const study& s_;
    const signal_guard& signals_;
    std::vector<worker> workers_;
    study_run_outcome outcome_;
    std::string failure_;
    std::size_t cursor_ = 0;  // cases [0, cursor_) have been handed out
    bool stopping_ = false;
};

}  // namespace

study_run_outcome run_study(const study_run_request& request) {
    const study& s = *request.parameter_study;
    if (s.case_count == 0) return study_run_outcome{};

    const std::size_t worker_count =
        std::max<std::size_t>(1, std::min<std::size_t>(request.workers, s.case_count));
    const signal_guard signals;
    // Nothing buffered may be written twice, by a worker too.
    std::fflush(stdout);
    std::fflush(stderr);

    study_controller controller(request, signals);
    controller.start_workers(worker_count);
    controller.hand_out_first_batches();
    controller.collect();
    return controller.reap();
}

}  // namespace plate_ctl
