// One solver per directory, as plate_ctl sees it: real solvers, started by
// plate_ctl or by hand, a start cut short by signals, and a job collected by
// wait after its run gave up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ctl_test_support.h"

using namespace std::chrono_literals;
using ctl_test::contains;
using ctl_test::ctl_process;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

// Every plate_solver process whose working directory is `dir`.
std::vector<pid_t> solvers_in(const std::filesystem::path& dir) {
    const std::filesystem::path wanted = std::filesystem::canonical(dir);
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::error_code ignored;
        const std::filesystem::path cwd =
            std::filesystem::read_symlink(entry.path() / "cwd", ignored);
        if (ignored || cwd != wanted) continue;
        if (read_file(entry.path() / "comm") != "plate_solver\n") continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (ctl_test::process_alive(pid)) found.push_back(pid);
    }
    return found;
}

class OneSolver : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::filesystem::path& dir : {dir_.path(), elsewhere_.path() / "copy"}) {
            if (!std::filesystem::exists(dir)) continue;
            for (const pid_t pid : solvers_in(dir)) kill(pid, SIGKILL);
        }
    }
    std::string dir() const { return dir_.path().string(); }
    // plate_solver started as a user would, in the directory, not by
    // plate_ctl: a child of the test, reaped at the end.
    pid_t by_hand() {
        by_hand_.push_back(std::make_unique<plate_test::solver_process>(PLATE_SOLVER_PATH, dir_.path()));
        return by_hand_.back()->pid();
    }
    // Whether the solver started by hand as `pid` exits with `status` within `limit`.
    bool exited_with(pid_t pid, int status, std::chrono::milliseconds limit) {
        for (const auto& solver : by_hand_) {
            if (solver->pid() == pid) return solver->wait_exit(limit) == status;
        }
        return false;
    }

    ctl_test::temp_dir dir_;
    ctl_test::temp_dir elsewhere_;  // scripts, copies of DIR
    std::vector<std::unique_ptr<plate_test::solver_process>> by_hand_;
};

TEST_F(OneSolver, ASecondSolverExitsAtOnceAndTheNextRunGetsItsOwnTable) {
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir()}).status);
    const pid_t first = ctl_test::recorded_pid(dir_.path());
    ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '0', 10s));
    write_file(dir_ / "flag.txt", "2");
    const pid_t second = by_hand();
    // At once: well before the first's next poll could matter; the limit only
    // allows for a loaded or emulated machine's start-up.
    EXPECT_TRUE(exited_with(second, 1, 10s)) << "the second solver did not refuse";
    EXPECT_EQ("2", read_file(dir_ / "flag.txt")) << "the second solver touched the flag";
    write_file(dir_ / "flag.txt", "0");
    const auto result = run_ctl(with({"run", "--dir", dir(), "--output", (dir_ / "t.xls").string()},
                                     ctl_test::example_set_args()));
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(ctl_test::example_table(), read_file(dir_ / "t.xls"));
    EXPECT_EQ(std::vector<pid_t>{first}, solvers_in(dir_.path()));
}

TEST_F(OneSolver, StartBesideAHandStartedSolverRefusesNamingItAndStatusAndStopSeeIt) {
    const pid_t by_user = by_hand();
    ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '0', 10s));
    const std::string pid = std::to_string(by_user);

    const auto start = run_ctl({"start", "--dir", dir()});
    EXPECT_EQ(1, start.status);
    EXPECT_TRUE(contains(start.err, "a solver already runs in " + dir() + " (pid " + pid))
        << start.err;
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
    EXPECT_EQ(std::vector<pid_t>{by_user}, solvers_in(dir_.path()));

    const auto status = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(0, status.status);
    EXPECT_TRUE(contains(status.out, "runs (pid " + pid + "), not started by plate_ctl"))
        << status.out;

    const auto stop = run_ctl({"stop", "--dir", dir()});
    EXPECT_EQ(0, stop.status) << stop.err;
    EXPECT_TRUE(contains(stop.out, "pid " + pid)) << stop.out;
    EXPECT_TRUE(exited_with(by_user, 0, 5000ms));
}

// Another solver takes the lock after start has looked at it and before
// start's own solver does: the solver named to start is a script that starts
// an intruding solver in DIR, waits for its "0" and only then becomes the
// real solver. That "0" is no answer of start's solver, which refuses to
// run: start fails naming the intruder, which runs on, recorded nowhere and
// found by its lock.
TEST_F(OneSolver, ASolverThatTakesTheLockDuringStartIsNamedAndStartFails) {
    const std::filesystem::path script = elsewhere_ / "intruding_solver.sh";
    write_file(script, std::string("#!/bin/sh\n") + "'" + PLATE_SOLVER_PATH +
                           "' </dev/null >/dev/null 2>&1 &\n"
                           "i=0\n"
                           "while [ \"$(cat flag.txt 2>/dev/null)\" != 0 ] && [ $i -lt 3000 ]; do\n"
                           "  sleep 0.01; i=$((i + 1))\n"
                           "done\n"
                           "exec '" + PLATE_SOLVER_PATH + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    const auto start = run_ctl({"start", "--dir", dir(), "--solver", script.string()});
    EXPECT_EQ(1, start.status) << start.out;
    const std::vector<pid_t> running = solvers_in(dir_.path());
    ASSERT_EQ(1u, running.size()) << start.err;
    const std::string intruder = std::to_string(running[0]);
    EXPECT_TRUE(contains(start.err, "refused to run in " + dir() + ": another solver (pid " +
                                        intruder + ") holds .plate_solver.lock there"))
        << start.err;
    EXPECT_TRUE(contains(start.err, "it said \"plate_solver: another solver (pid " + intruder))
        << start.err;
    EXPECT_EQ("", start.out);
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
    const auto status = run_ctl({"status", "--dir", dir()});
    EXPECT_TRUE(contains(status.out, "runs (pid " + intruder + "), not started by plate_ctl"))
        << status.out;
}

// A process that holds a shared lock on the solver's lock file (another
// program looking at it, and holding on) lets start's own look through, but
// the solver cannot take its lock and refuses: start passes on the solver's
// own words, which go nowhere else.
TEST_F(OneSolver, TheSolversOwnRefusalReachesTheUser) {
    const std::filesystem::path lock = dir_ / ".plate_solver.lock";
    write_file(lock, "");
    const int shared = open(lock.c_str(), O_RDONLY);
    ASSERT_EQ(0, flock(shared, LOCK_SH));
    const auto start = run_ctl({"start", "--dir", dir()});
    close(shared);
    EXPECT_EQ(1, start.status) << start.out;
    EXPECT_TRUE(contains(start.err, "ended before it answered in " + dir() +
                                        ": it said \"plate_solver: another process holds "
                                        ".plate_solver.lock in this directory"))
        << start.err;
    EXPECT_FALSE(contains(start.err, "there is no flag.txt")) << start.err;
    EXPECT_TRUE(solvers_in(dir_.path()).empty());
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
}

// A directory copied whole (cp -a) while its solver runs: the copy's pid
// file names that live solver, which works in the original and holds no lock
// in the copy. In the copy no solver runs: status says so, run fails at once
// without asking for a job, and start gives the copy a solver of its own;
// the original's solver is untouched.
TEST_F(OneSolver, ACopiedDirectoryHasNoSolverThoughItsPidFileNamesALiveOne) {
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir()}).status);
    const std::string solver = std::to_string(ctl_test::recorded_pid(dir_.path()));
    const std::filesystem::path copy = elsewhere_ / "copy";
    ASSERT_EQ(0, std::system(("cp -a '" + dir() + "' '" + copy.string() + "'").c_str()));
    ASSERT_EQ(read_file(dir_ / ".plate_ctl.pid"), read_file(copy / ".plate_ctl.pid"));

    const auto status = run_ctl({"status", "--dir", copy.string()});
    EXPECT_EQ(1, status.status) << status.out;
    EXPECT_TRUE(contains(status.out, "solver:    none: .plate_ctl.pid names pid " + solver +
                                         ", which runs, but not in this directory"))
        << status.out;

    const auto run = run_ctl(
        with({"run", "--dir", copy.string(), "--timeout", "20"}, ctl_test::example_set_args()));
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(contains(run.err, "no solver runs in " + copy.string() +
                                      ": its .plate_ctl.pid names pid " + solver +
                                      ", which runs elsewhere"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "no job was asked for")) << run.err;
    EXPECT_FALSE(contains(run.err, "busy")) << run.err;
    EXPECT_LT(run.elapsed, 10s);
    EXPECT_EQ("0", read_file(copy / "flag.txt"));

    const auto start = run_ctl({"start", "--dir", copy.string()});
    EXPECT_EQ(0, start.status) << start.err;
    const auto own_run =
        run_ctl(with({"run", "--dir", copy.string()}, ctl_test::example_set_args()));
    EXPECT_EQ(0, own_run.status) << own_run.err;
    EXPECT_EQ(0, run_ctl({"stop", "--dir", copy.string()}).status);

    const auto original = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(0, original.status);
    EXPECT_TRUE(contains(original.out, "solver:    runs (pid " + solver + ")\n")) << original.out;
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir()}).status);
}

// A start cut short by a signal at several points of its work: whatever it
// leaves running, status names and stop (or a kill) ends; nothing runs
// unseen.
TEST_F(OneSolver, AnInterruptedStartLeavesNoSolverThatStatusCannotSee) {
    bool stopped_one = false;
    for (const int signal : {SIGINT, SIGKILL}) {
        for (const int delay_ms : {0, 2, 4, 7, 12, 25}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delay_ms) +
                         " ms");
            {
                ctl_process start({"start", "--dir", dir()}, dir_.path());
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                kill(start.pid(), signal);
                start.finish(30s);
            }
            // A solver launched just before the signal takes its lock at once,
            // but on a loaded machine it may be a moment before it runs: look
            // until two looks 150 ms apart agree.
            std::vector<pid_t> running = solvers_in(dir_.path());
            for (int look = 0; look < 20; ++look) {
                std::this_thread::sleep_for(150ms);
                const std::vector<pid_t> again = solvers_in(dir_.path());
                if (again == running) break;
                running = again;
            }
            ASSERT_LE(running.size(), 1u);
            const auto status = run_ctl({"status", "--dir", dir()});
            if (running.empty()) {
                EXPECT_EQ(1, status.status) << status.out;
                continue;
            }
            EXPECT_EQ(0, status.status) << status.out;
            EXPECT_TRUE(contains(status.out, "runs (pid " + std::to_string(running[0])))
                << status.out;
            if (!stopped_one) {
                const auto stop = run_ctl({"stop", "--dir", dir()});
                EXPECT_EQ(0, stop.status) << stop.err;
                EXPECT_TRUE(ctl_test::wait_until_gone(running[0], 5s));
                stopped_one = true;
            } else {
                kill(running[0], SIGKILL);
                ASSERT_TRUE(ctl_test::wait_until_gone(running[0], 5s));
            }
        }
    }
}

// A run that gives up before its job is done leaves it running; wait
// collects the whole table and verifies it byte for byte (100,000 intervals).
TEST_F(OneSolver, WaitAfterATimedOutRunDeliversTheWholeTable) {
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir()}).status);
    const auto run = run_ctl(
        with({"run", "--dir", dir(), "--timeout", "0.5"}, ctl_test::example_set_args(100000)));
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(contains(run.err, "collect its table with: plate_ctl wait --dir " + dir()))
        << run.err;
    const std::filesystem::path copy = dir_ / "collected.xls";
    const auto wait =
        run_ctl({"wait", "--dir", dir(), "--timeout", "60", "--output", copy.string()});
    EXPECT_EQ(0, wait.status) << wait.err;
    const std::string table = read_file(copy);
    EXPECT_EQ(100002, std::count(table.begin(), table.end(), '\n'));
    EXPECT_EQ(table, read_file(dir_ / "OUT_M.xls"));
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir()}).status);
}

// A run gives up on a job that the solver has taken, then a stop: the job's
// "2" overwrites stop's "Z", stop writes "Z" again and the solver ends. wait
// still delivers the whole table, verified byte for byte against the request
// (100,000 intervals), as status described it; once.
TEST_F(OneSolver, WaitAfterAStopDeliversTheTableThatTheFinishedJobLeft) {
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir()}).status);
    const pid_t solver = ctl_test::recorded_pid(dir_.path());
    const auto run = run_ctl(
        with({"run", "--dir", dir(), "--timeout", "0.5"}, ctl_test::example_set_args(100000)));
    ASSERT_EQ(1, run.status) << run.err;
    // The solver has taken the job (or finished it) before the stop.
    ASSERT_TRUE(ctl_test::wait_for_cpu_time(solver, 0.05, 30000ms));
    const auto stop = run_ctl({"stop", "--dir", dir()});
    ASSERT_EQ(0, stop.status) << stop.err;
    ASSERT_EQ("Z", read_file(dir_ / "flag.txt"));
    const auto status = run_ctl({"status", "--dir", dir()});
    EXPECT_TRUE(contains(status.out, "whole and well-formed for the job in IN_FM.txt (100000"))
        << status.out;

    const std::filesystem::path copy = elsewhere_ / "collected.xls";
    const auto wait = run_ctl({"wait", "--dir", dir(), "--output", copy.string()});
    EXPECT_EQ(0, wait.status) << wait.err;
    EXPECT_TRUE(contains(wait.err, "overwritten before it could be read")) << wait.err;
    const std::string table = read_file(copy);
    EXPECT_EQ(100002, std::count(table.begin(), table.end(), '\n'));
    EXPECT_TRUE(table == read_file(dir_ / "OUT_M.xls"));
    const auto again = run_ctl({"wait", "--dir", dir()});
    EXPECT_EQ(1, again.status);
    EXPECT_TRUE(contains(again.err, "no job asked for by plate_ctl waits")) << again.err;
}

// The solver, held still (SIGSTOP), never reads the "1" of a run that gives
// up; a stop writes "Z" over it, and the solver, let go, ends without running
// the job. wait says why there is nothing to collect.
TEST_F(OneSolver, WaitAfterAStopBeforeTheJobSaysWhyThereIsNoTable) {
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir()}).status);
    const pid_t solver = ctl_test::recorded_pid(dir_.path());
    ASSERT_EQ(0, kill(solver, SIGSTOP));
    const auto run =
        run_ctl(with({"run", "--dir", dir(), "--timeout", "0.3"}, ctl_test::example_set_args()));
    ASSERT_EQ(1, run.status) << run.err;
    {
        ctl_process stop({"stop", "--dir", dir()}, dir_.path());
        ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), 'Z', 20s));
        kill(solver, SIGCONT);
        EXPECT_EQ(0, stop.finish().status);
    }
    const auto wait = run_ctl({"wait", "--dir", dir()});
    EXPECT_EQ(1, wait.status);
    // The stop has ended the solver and forgotten it.
    EXPECT_TRUE(contains(wait.err, "no solver runs in " + dir() +
                                       ": flag.txt holds \"Z\" (a stop written over "
                                       "the job's \"1\") and the job was not answered: there is "
                                       "no " +
                                       (dir_ / "OUT_M.xls").string()))
        << wait.err;
    EXPECT_FALSE(contains(wait.err, "waiting for")) << wait.err;
}

// A solver killed with a request unanswered: wait names it as ended, not as
// the solver of a job in flight.
TEST_F(OneSolver, WaitNamesADeadSolverAsDead) {
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir()}).status);
    const pid_t solver = ctl_test::recorded_pid(dir_.path());
    ASSERT_EQ(0, kill(solver, SIGSTOP));
    const auto run =
        run_ctl(with({"run", "--dir", dir(), "--timeout", "0.3"}, ctl_test::example_set_args()));
    ASSERT_EQ(1, run.status) << run.err;
    kill(solver, SIGKILL);
    ASSERT_TRUE(ctl_test::wait_until_gone(solver, 5000ms));
    const auto wait = run_ctl({"wait", "--dir", dir()});
    EXPECT_EQ(1, wait.status);
    EXPECT_TRUE(contains(wait.err, "the solver in " + dir() + " (pid " + std::to_string(solver) +
                                       ") has ended: the flag still reads \"1\""))
        << wait.err;
    EXPECT_FALSE(contains(wait.err, "waiting for the job in flight")) << wait.err;
}

// A pid that no process has any more: a child's that has been reaped.
pid_t ended_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// plate_ctl writes its own files in DIR whole, through a temporary beside
// each; a command killed mid-write (kill -9) leaves its temporary. The next
// command that takes DIR's lock removes those whose writer has ended, and
// none of a live process nor any file of another name; status, which takes
// no lock, removes nothing.
TEST(AbandonedTemporaries, TheNextCommandThatLocksTheDirectoryRemovesThem) {
    const std::string ended = std::to_string(ended_pid());
    const std::string live = std::to_string(getpid());
    const std::vector<std::string> abandoned = {"..plate_ctl.pid." + ended + "-1.part",
                                                "..plate_ctl.request." + ended + "-3.part"};
    const std::vector<std::string> kept = {"..plate_ctl.pid." + live + "-1.part",
                                           ".notes.txt." + ended + "-1.part",
                                           "..plate_ctl.pid." + ended + "-1.part.old"};
    for (const char* command : {"status", "wait", "reset", "stop", "run"}) {
        SCOPED_TRACE(command);
        ctl_test::temp_dir dir;
        for (const std::string& name : ctl_test::with(abandoned, kept)) write_file(dir / name, "4");
        std::vector<std::string> args = {command, "--dir", dir.path().string(), "--timeout", "0.2"};
        if (std::string(command) == "status") args.resize(3);
        if (std::string(command) == "run") args = with(args, ctl_test::example_set_args());
        run_ctl(args, dir.path());
        for (const std::string& name : abandoned) {
            EXPECT_EQ(std::string(command) == "status", std::filesystem::exists(dir / name))
                << name;
        }
        for (const std::string& name : kept) {
            EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
        }
    }
}

}  // namespace
