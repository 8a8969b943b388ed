// The real solver process in a temporary directory, driven at its real
// one-second period as the controlling program drives it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "support/solver_process.h"
#include "support/test_files.h"

using namespace std::chrono_literals;
using plate_test::example_parameters;
using plate_test::example_table;
using plate_test::read_file;
using plate_test::solver_process;
using plate_test::wait_for_flag;
using plate_test::write_file;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { dir_ = plate_test::make_temp_dir(); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path flag() const { return dir_ / "flag.txt"; }
    std::filesystem::path dir_;
};

TEST_F(EndToEnd, StartUpWritesZeroWhereNoFlagWas) {
    solver_process solver(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    EXPECT_EQ("0", read_file(flag()));
}

TEST_F(EndToEnd, StartUpWritesZeroOverAnOldFlag) {
    write_file(flag(), "1");
    write_file(dir_ / "IN_FM.txt", example_parameters);
    solver_process solver(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ("0", read_file(flag()));
    EXPECT_EQ("<missing>", read_file(dir_ / "OUT_M.xls"));
}

TEST_F(EndToEnd, JobRequestIsAnsweredWithTheCompleteTable) {
    solver_process solver(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    // With CR LF line ends, as a Windows controlling program writes the file.
    write_file(dir_ / "IN_FM.txt", plate_test::with_crlf_line_ends(example_parameters));
    write_file(flag(), "1");
    ASSERT_TRUE(wait_for_flag(dir_, '2', 5s));
    EXPECT_EQ("2", read_file(flag()));
    EXPECT_EQ(example_table(), read_file(dir_ / "OUT_M.xls"));
}

TEST_F(EndToEnd, ResetIsAnsweredWithZero) {
    solver_process solver(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    write_file(flag(), "3");
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    EXPECT_EQ("0", read_file(flag()));
}

TEST_F(EndToEnd, StopEndsTheProcessWithStatusZeroAboutASecondLater) {
    solver_process solver(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    write_file(flag(), "Z");
    const auto written = std::chrono::steady_clock::now();
    const std::optional<int> status = solver.wait_exit(5s);
    const auto elapsed = std::chrono::steady_clock::now() - written;
    ASSERT_TRUE(status.has_value()) << "the solver did not stop";
    EXPECT_EQ(0, *status);
    // The stop is read within one period and followed by one more sleep.
    EXPECT_GE(elapsed, 1000ms);
    EXPECT_LE(elapsed, 2500ms);
    EXPECT_EQ("Z", read_file(flag()));
}

TEST_F(EndToEnd, StopWrittenMidJobIsOverwrittenByTheAnswerAndTheLoopGoesOn) {
    // A job of a few tenths of a second, with a table of 1.4 MB.
    const std::string long_job =
        plate_test::parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50", "20000");
    solver_process solver(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    write_file(dir_ / "IN_FM.txt", long_job);
    write_file(flag(), "1");
    // An idle solver uses next to no CPU time: once it has used 20 ms, the
    // job (about a quarter of a second of work) is under way. The "Z" is written while the
    // solver is held still there, so it lands mid-job.
    const std::optional<std::chrono::nanoseconds> idle = solver.cpu_time();
    ASSERT_TRUE(idle.has_value());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        const std::optional<std::chrono::nanoseconds> used = solver.cpu_time();
        ASSERT_TRUE(used.has_value()) << "the solver ended";
        if (*used - *idle >= 20ms) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the job did not start";
        std::this_thread::sleep_for(100us);
    }
    ASSERT_TRUE(solver.pause()) << "the solver ended";
    const std::string before = read_file(flag());
    write_file(flag(), "Z");
    solver.resume();
    ASSERT_EQ("1", before) << "the job had been answered before the stop was written";

    ASSERT_TRUE(wait_for_flag(dir_, '2', 30s)) << "the job's answer did not come";
    EXPECT_EQ("2", read_file(flag()));
    const std::string whole = read_file(dir_ / "OUT_M.xls");
    EXPECT_EQ(20002, std::count(whole.begin(), whole.end(), '\n')) << "the header, 20000 rows, the end";
    // The overwritten stop is gone: the loop reads "2" and goes on, and
    // answers the next job.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(solver.running()) << "the solver stopped on a code its answer had replaced";
    write_file(dir_ / "IN_FM.txt", example_parameters);
    write_file(flag(), "1");
    ASSERT_TRUE(wait_for_flag(dir_, '2', 10s));
    EXPECT_EQ(example_table(), read_file(dir_ / "OUT_M.xls"));
    write_file(flag(), "Z");
    const std::optional<int> status = solver.wait_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the solver did not stop";
    EXPECT_EQ(0, *status);
}

// ---- one solver per directory ----------------------------------------------

std::string lock_of(const std::filesystem::path& dir) { return read_file(dir / ".plate_solver.lock"); }

TEST_F(EndToEnd, ASecondSolverBesideARunningOneEndsAtOnceTouchingNoFile) {
    solver_process first(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    EXPECT_EQ(std::to_string(first.pid()) + "\n", lock_of(dir_));
    // A byte that the first solver leaves alone, and that a second one's
    // start-up "0" would replace.
    write_file(flag(), "Q");

    const std::filesystem::path errors = dir_.parent_path() / (dir_.filename().string() + ".err");
    solver_process second(PLATE_SOLVER_PATH, dir_, errors);
    const std::optional<int> status = second.wait_exit(5s);
    const std::string said = read_file(errors);
    std::filesystem::remove(errors);
    ASSERT_TRUE(status.has_value()) << "the second solver did not end";
    EXPECT_EQ(1, *status);
    EXPECT_NE(std::string::npos, said.find("pid " + std::to_string(first.pid()))) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_EQ("Q", read_file(flag()));
    EXPECT_EQ(std::to_string(first.pid()) + "\n", lock_of(dir_));

    // The first solver goes on alone and answers the next job with its table.
    ASSERT_TRUE(first.running());
    write_file(dir_ / "IN_FM.txt", example_parameters);
    write_file(flag(), "1");
    ASSERT_TRUE(wait_for_flag(dir_, '2', 5s));
    EXPECT_EQ(example_table(), read_file(dir_ / "OUT_M.xls"));
}

TEST_F(EndToEnd, ALockLeftByASolverThatEndedIsTakenByTheNext) {
    {
        solver_process killed(PLATE_SOLVER_PATH, dir_);
        ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
        killed.kill();
    }
    write_file(flag(), "Q");
    solver_process next(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s)) << "the lock of an ended solver kept the next one out";
    EXPECT_EQ(std::to_string(next.pid()) + "\n", lock_of(dir_));
    write_file(flag(), "Z");
    const std::optional<int> status = next.wait_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(0, *status);
    // The file stays after a stop too; its lock went with the process.
    solver_process after_stop(PLATE_SOLVER_PATH, dir_);
    ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
    EXPECT_EQ(std::to_string(after_stop.pid()) + "\n", lock_of(dir_));
}

// Where nothing can be locked the solver works as it did before the lock.
TEST_F(EndToEnd, NoRegularFileUnderTheLockNameLeavesTheSolverRunningUnguarded) {
    for (const char* kind : {"directory", "fifo"}) {
        SCOPED_TRACE(kind);
        const std::filesystem::path lock = dir_ / ".plate_solver.lock";
        std::filesystem::remove_all(lock);
        if (std::string(kind) == "directory") {
            std::filesystem::create_directory(lock);
        } else {
            ASSERT_EQ(0, mkfifo(lock.c_str(), 0666));
        }
        std::filesystem::remove(flag());
        solver_process solver(PLATE_SOLVER_PATH, dir_);
        ASSERT_TRUE(wait_for_flag(dir_, '0', 5s));
        write_file(dir_ / "IN_FM.txt", example_parameters);
        write_file(flag(), "1");
        ASSERT_TRUE(wait_for_flag(dir_, '2', 5s));
        EXPECT_EQ(example_table(), read_file(dir_ / "OUT_M.xls"));
    }
}

}  // namespace

// ---- arguments --------------------------------------------------------------

// A person who asks the solver what it is gets an answer, and no solver
// starts in the directory: it stays empty. Any other argument is refused
// with status 2, the directory as empty.
TEST_F(EndToEnd, ArgumentsAreAnsweredWithoutStartingASolverOrTouchingTheDirectory) {
    struct asked {
        std::vector<std::string> arguments;
        int status;
        const char* said;  // on standard output for 0, on standard error otherwise
    };
    const asked table[] = {
        {{"--help"}, 0, "Usage: plate_solver"},
        {{"-h"}, 0, "flag.txt"},
        {{"--version"}, 0, "plate_solver "},
        {{"--start"}, 2, "takes no argument but --help or --version (given: --start)"},
        {{"--help", "extra"}, 2, "takes no argument"},
    };
    const std::filesystem::path out = dir_.parent_path() / (dir_.filename().string() + ".out");
    const std::filesystem::path err = dir_.parent_path() / (dir_.filename().string() + ".err");
    for (const asked& a : table) {
        SCOPED_TRACE(a.arguments.front());
        solver_process solver(PLATE_SOLVER_PATH, dir_, err, a.arguments, out);
        const std::optional<int> status = solver.wait_exit(5s);
        ASSERT_TRUE(status.has_value()) << "the solver did not end";
        EXPECT_EQ(a.status, *status);
        const std::string said = read_file(a.status == 0 ? out : err);
        EXPECT_NE(std::string::npos, said.find(a.said)) << said;
        EXPECT_TRUE(std::filesystem::is_empty(dir_));
    }
    std::filesystem::remove(out);
    std::filesystem::remove(err);
}
