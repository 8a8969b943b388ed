#include "run_job.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ctl_error.h"
#include "deadline.h"
#include "file_io.h"
#include "flag_file.h"
#include "result_table.h"

namespace plate_ctl {

namespace {

// Often against the solver's one-second period, cheap for the file system.
constexpr auto poll_pause = std::chrono::milliseconds(20);
constexpr auto progress_period = std::chrono::milliseconds(100);

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The elapsed-time line on a terminal, redrawn in place and cleared at the end.
class progress_line {
public:
    explicit progress_line(bool shown) : shown_(shown) {}
    ~progress_line() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    void update(clock_type::time_point start) {
        if (!shown_ || clock_type::now() - last_ < progress_period) return;
        last_ = clock_type::now();
        std::fprintf(stderr, "\rplate_ctl: waiting for the solver: %.1f s\033[K",
                     seconds_since(start));
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    bool shown_;
    bool drawn_ = false;
    clock_type::time_point last_{};
};

}  // namespace

std::string run_job(const job_request& request) {
    const std::filesystem::path& dir = request.dir;
    const std::filesystem::path table_file = dir / "OUT_M.xls";
    // The solver rewrites the table for every job; with the old one gone, no
    // earlier table can pass for this job's. A table that cannot be removed
    // (or a directory in its place) is left for the solver to deal with.
    try {
        remove_file_if_present(table_file);
    } catch (const ctl_error&) {
    }
    write_whole_file(dir / "IN_FM.txt", request.parameter_file);
    write_flag(dir, '1');

    const auto start = clock_type::now();
    const auto deadline = deadline_after(request.timeout_seconds);
    {
        progress_line progress(request.show_progress);
        for (;;) {
            const std::optional<char> code = flag_code(dir);
            if (code == '2') break;
            if (code && *code != '1') {
                throw ctl_error(exit_failed,
                                "the job in " + dir.string() +
                                    " was not run: the request \"1\" was replaced and " +
                                    describe_flag(dir) + " (a reset, a stop or a solver starting)");
            }
            if (clock_type::now() >= deadline) {
                throw ctl_error(
                    exit_failed,
                    "no solver answered in " + dir.string() + " within " +
                        seconds_text(request.timeout_seconds) + "; " + describe_flag(dir) +
                        " (is a solver running there? plate_ctl start --dir " + dir.string() + ")");
            }
            progress.update(start);
            std::this_thread::sleep_for(poll_pause);
        }
    }

    // The solver empties the table, or removes it, when a job could not run.
    std::optional<std::string> table;
    try {
        table = read_file_if_present(table_file);
    } catch (const ctl_error& error) {
        throw ctl_error(exit_failed,
                        "the job in " + dir.string() + " did not complete: " + error.what());
    }
    if (!table || table->empty()) {
        throw ctl_error(exit_failed, "the job in " + dir.string() +
                                         " did not complete: the solver answered \"2\" but " +
                                         table_file.string() +
                                         (table ? " is empty" : " is missing") +
                                         " (it could not read IN_FM.txt or write the table)");
    }
    return *table;
}

void run_and_deliver(const job_request& request) {
    const std::string table = run_job(request);
    if (request.output) {
        write_whole_file(*request.output, table);
        return;
    }
    const std::string text = table_as_text(table);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        throw ctl_error(exit_failed, "cannot write the table to standard output");
    }
}

}  // namespace plate_ctl
