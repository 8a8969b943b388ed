// Helpers for plate_ctl's tests: running the real plate_ctl executable with
// its output captured, and watching the processes it starts; on the helpers
// that every test program shares (tests/support/).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/solver_process.h"
#include "support/test_files.h"

namespace ctl_test {

// Shared with the tests of the core and the engine (tests/support/test_files.h):
// temporary directories, whole files, the flag, and the worked example.
using plate_test::contains;
using plate_test::example_parameters;
using plate_test::example_table;
using plate_test::example_table_text;
using plate_test::example_with;
using plate_test::read_file;
using plate_test::temp_dir;
using plate_test::wait_for_flag;
using plate_test::write_file;

// `head` followed by `tail`: a command line with more words.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail);

// The names of the entries of a directory, sorted.
std::vector<std::string> entries(const std::filesystem::path& dir);

struct command_result {
    int status = -1;  // exit status; -1 when it was killed for overrunning
    std::string out;
    std::string err;
    std::chrono::duration<double> elapsed{};
};

// Runs plate_ctl with `args` in `cwd`, standard input from /dev/null, and
// collects standard output and error until both close. A command still
// running (or still holding the pipes open) after `limit` is killed.
command_result run_ctl(const std::vector<std::string>& args,
                       const std::filesystem::path& cwd = std::filesystem::current_path(),
                       std::chrono::seconds limit = std::chrono::seconds(60));

// Like run_ctl, but standard error is the slave side of a new pseudo-terminal;
// what the command wrote there is in `err`.
command_result run_ctl_on_terminal(const std::vector<std::string>& args,
                                   const std::filesystem::path& cwd,
                                   std::chrono::seconds limit = std::chrono::seconds(60));

// plate_ctl running in the background, standard input from /dev/null, its
// output collected by a thread of the test: to overlap commands and to send
// signals to one.
class ctl_process {
public:
    ctl_process(const std::vector<std::string>& args,
                const std::filesystem::path& cwd = std::filesystem::current_path());
    ~ctl_process();
    ctl_process(const ctl_process&) = delete;
    ctl_process& operator=(const ctl_process&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until it has ended (killing it after `limit`); `status` is -1 when
    // a signal ended it, and `signal` is that signal.
    command_result finish(std::chrono::seconds limit = std::chrono::seconds(60));
    int signal() const { return signal_; }
    bool finished() const { return done_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int signal_ = 0;
    bool done_ = false;
    std::chrono::steady_clock::time_point start_;
};

// Whether a process with this id still runs (a zombie counts as ended).
bool process_alive(pid_t pid);

// Waits until a process has used `seconds` of processor time (user and
// system): a solver that has, has surely taken its job and is computing it,
// whatever the load on the machine. False if it ended or `limit` passed first.
bool wait_for_cpu_time(pid_t pid, double seconds, std::chrono::milliseconds limit);

// The pid that plate_ctl recorded in `dir`, or -1.
pid_t recorded_pid(const std::filesystem::path& dir);

// Waits until `pid` has ended; false if it still runs after `limit`.
bool wait_until_gone(pid_t pid, std::chrono::milliseconds limit);

// The worked example's --set arguments.
std::vector<std::string> example_set_args();

// The same plate with another interval count, and optionally other load and
// boundary types: about 6 us of solver time and 71 table bytes per interval.
std::vector<std::string> example_set_args(int intervals, const char* load_type = "0",
                                          const char* boundary_type = "0");

// What `run` says on standard error about the worked example's table: its
// curvatures stay below 0.001, so their six decimals show three digits.
std::string example_warning();

// Plays the solver's part once in a thread of its own: waits up to 30 s for
// "1" in `dir`, then does what `answer` says; joined at the end of its life.
class stand_in {
public:
    template <typename answer_function>
    stand_in(const std::filesystem::path& dir, answer_function answer)
        : thread_([dir, answer] {
              if (wait_for_flag(dir, '1', std::chrono::seconds(30))) answer(dir);
          }) {}
    ~stand_in() { thread_.join(); }
    stand_in(const stand_in&) = delete;
    stand_in& operator=(const stand_in&) = delete;

private:
    std::thread thread_;
};

}  // namespace ctl_test
