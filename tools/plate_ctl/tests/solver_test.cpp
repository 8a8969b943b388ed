// plate_ctl against the real solver process, at the solver's real
// one-second period.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "ctl_test_support.h"
#include "engine/parameter_layout.h"
#include "engine_names.h"

using namespace std::chrono_literals;
using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;

namespace {

pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    long parent = -1;
    fields >> state >> parent;
    return static_cast<pid_t>(parent);
}

class WithSolver : public ::testing::Test {
protected:
    // A solver that a failed test left running is ended here.
    void TearDown() override {
        const pid_t pid = ctl_test::recorded_pid(dir_.path());
        if (pid > 0 && ctl_test::process_alive(pid)) kill(pid, SIGKILL);
    }

    std::string dir() const { return dir_.path().string(); }

    // Starts the solver beside plate_ctl; returns its pid.
    pid_t start() {
        const auto result = run_ctl({"start", "--dir", dir()}, dir_.path(), 30s);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_LT(result.elapsed, 20s) << "start kept its output open after it returned";
        const pid_t pid = ctl_test::recorded_pid(dir_.path());
        EXPECT_TRUE(contains(result.out, "pid " + std::to_string(pid))) << result.out;
        return pid;
    }

    ctl_test::temp_dir dir_;
};

TEST_F(WithSolver, StartRunWithSetRunWithInputStop) {
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    EXPECT_EQ("0", read_file(dir_ / "flag.txt"));
    EXPECT_TRUE(ctl_test::process_alive(pid));
    // Detached: a session of its own, and not this test's child.
    EXPECT_NE(getsid(0), getsid(pid));
    EXPECT_NE(pid, getsid(pid)) << "the solver leads its session and could gain a terminal";
    EXPECT_NE(getpid(), parent_of(pid));

    // A job laid out from --set, run from another directory.
    const auto with_set = run_ctl(with({"run", "--dir", dir()}, ctl_test::example_set_args()), "/");
    EXPECT_EQ(0, with_set.status) << with_set.err;
    EXPECT_EQ(ctl_test::example_table_text(), with_set.out);
    EXPECT_EQ(ctl_test::example_warning(), with_set.err);
    EXPECT_EQ(ctl_test::example_parameters, read_file(dir_ / "IN_FM.txt"));
    EXPECT_EQ(ctl_test::example_table(), read_file(dir_ / "OUT_M.xls"));
    EXPECT_EQ("2", read_file(dir_ / "flag.txt"));

    // The shipped file copied as it is, the table copied to a file of the
    // caller's, named relative to the caller's directory.
    ctl_test::temp_dir caller;
    const auto with_input =
        run_ctl({"run", "--dir", dir(), "--input", PLATE_EXAMPLE_INPUT, "--output", "table.xls"},
                caller.path());
    EXPECT_EQ(0, with_input.status) << with_input.err;
    EXPECT_EQ("", with_input.out);
    EXPECT_EQ(read_file(PLATE_EXAMPLE_INPUT), read_file(dir_ / "IN_FM.txt"));
    EXPECT_EQ(ctl_test::example_table(), read_file(caller / "table.xls"));

    const auto stop = run_ctl({"stop", "--dir", dir()}, dir_.path());
    EXPECT_EQ(0, stop.status) << stop.err;
    // It returned only once the process had ended.
    EXPECT_FALSE(ctl_test::process_alive(pid));
    EXPECT_EQ("Z", read_file(dir_ / "flag.txt"));
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
    // The solver's three files and its lock, plate_ctl's lock, and the copy made elsewhere.
    EXPECT_EQ((std::vector<std::string>{".plate_ctl.lock", ".plate_solver.lock", "IN_FM.txt",
                                        "OUT_M.xls", "flag.txt"}),
              ctl_test::entries(dir_.path()));
}

TEST_F(WithSolver, AJobWithOtherValuesGetsItsOwnTable) {
    ASSERT_GT(start(), 0);
    // Simply supported edge and ten intervals: another table, row count and all.
    auto args = ctl_test::example_set_args();
    for (std::string& arg : args) {
        if (arg == "interval_count=4") arg = "interval_count=10";
        if (arg == "boundary_type=0") arg = "boundary_type=1";
    }
    const auto result = run_ctl(with({"run", "--dir", dir()}, args));
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_NE(ctl_test::example_table_text(), result.out);
    EXPECT_EQ(12, std::count(result.out.begin(), result.out.end(), '\n')) << result.out;
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir()}).status);
}

TEST_F(WithSolver, ASecondStartRefusesAndLeavesTheFirstSolverRunning) {
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    const auto again = run_ctl({"start", "--dir", dir()});
    EXPECT_EQ(1, again.status);
    EXPECT_TRUE(contains(again.err, "already runs in " + dir())) << again.err;
    EXPECT_TRUE(ctl_test::process_alive(pid));
    EXPECT_EQ(pid, ctl_test::recorded_pid(dir_.path()));
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir()}).status);
    EXPECT_FALSE(ctl_test::process_alive(pid));
}

TEST_F(WithSolver, AStalePidFileDoesNotBlockAStart) {
    // A process that has ended, so its id names nothing of ours.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    ctl_test::write_file(dir_ / ".plate_ctl.pid", std::to_string(ended) + " 12345\n");
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    EXPECT_NE(ended, pid);
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir()}).status);
}

// A directory where the table goes cannot be removed: said before any job.
TEST_F(WithSolver, ATableThatCannotBeRemovedIsSaidAndNoJobIsAskedFor) {
    ASSERT_GT(start(), 0);
    std::filesystem::create_directory(dir_ / "OUT_M.xls");
    const auto result = run_ctl(with({"run", "--dir", dir()}, ctl_test::example_set_args()));
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, "OUT_M.xls cannot be removed: it is a directory"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "no job was asked for")) << result.err;
    EXPECT_EQ("0", ctl_test::read_file(dir_ / "flag.txt"));
    EXPECT_EQ("<missing>", ctl_test::read_file(dir_ / "IN_FM.txt"));
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir()}).status);
}

}  // namespace
