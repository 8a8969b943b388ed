// One job at a time, and each run's own table or a clear failure: real
// plate_ctl processes against the real solver at its one-second period,
// overlapping, interrupted, reset, stopped and with the solver killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <thread>

#include "ctl_test_support.h"
#include "engine/parameter_layout.h"
#include "engine_names.h"

using namespace std::chrono_literals;
using ctl_test::contains;
using ctl_test::ctl_process;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

// Lines in a table: its header, one per interval and the final row.
long lines_of(const std::string& table) { return std::count(table.begin(), table.end(), '\n'); }

bool ends_like_a_table(const std::string& table) {
    return table.size() > 2 && table.compare(table.size() - 2, 2, "\r\n") == 0;
}

// Whether a process has a handler for `signal` (/proc/PID/status, SigCgt).
bool catches(pid_t pid, int signal) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
    return (mask >> (signal - 1) & 1) != 0;
}

bool wait_until_catching(pid_t pid, int signal) {
    for (int i = 0; i < 2000; ++i) {
        if (catches(pid, signal)) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class JobControl : public ::testing::Test {
protected:
    void SetUp() override {
        const auto started = run_ctl({"start", "--dir", dir()}, dir_.path(), 30s);
        ASSERT_EQ(0, started.status) << started.err;
        solver_ = ctl_test::recorded_pid(dir_.path());
        ASSERT_GT(solver_, 0);
    }
    void TearDown() override {
        if (solver_ > 0 && ctl_test::process_alive(solver_)) kill(solver_, SIGKILL);
    }

    std::string dir() const { return dir_.path().string(); }
    std::vector<std::string> run_args() const { return {"run", "--dir", dir(), "--timeout", "120"}; }

    // A long job run in the background, its table copied to a file of its own.
    std::unique_ptr<ctl_process> long_run(int intervals, const std::string& copy) {
        return std::make_unique<ctl_process>(
            with(with(run_args(), {"--output", (out_ / copy).string()}),
                 ctl_test::example_set_args(intervals)));
    }

    // Waits until the solver has taken the job whose "1" is in the flag: its
    // table has been begun.
    bool wait_for_table_phase(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            if (std::filesystem::file_size(dir_ / "OUT_M.xls", error) > 0 && !error) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    bool stop_solver() {
        const auto stop = run_ctl({"stop", "--dir", dir()}, dir_.path(), 60s);
        return stop.status == 0;
    }

    ctl_test::temp_dir dir_;
    ctl_test::temp_dir out_;
    pid_t solver_ = -1;
};

// The second run starts at each phase of the first one's job; every run that
// exits 0 has its own table, and here both do, one after the other.
enum class phase { at_once, waiting_for_pickup, shooting, writing_the_table };

const char* phase_name(phase p) {
    switch (p) {
        case phase::at_once: return "AtOnce";
        case phase::waiting_for_pickup: return "BeforePickup";
        case phase::shooting: return "MidJob";
        default: return "MidTable";
    }
}

// Test names in listings come from the phase's name.
void PrintTo(phase p, std::ostream* out) { *out << phase_name(p); }

class OverlappingRuns : public JobControl, public ::testing::WithParamInterface<phase> {};

TEST_P(OverlappingRuns, EachRunGetsItsOwnTable) {
    constexpr int big = 150000;
    auto first = long_run(big, "big.xls");
    switch (GetParam()) {
        case phase::at_once:
            break;
        case phase::waiting_for_pickup:
            ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '1', 20s));
            break;
        case phase::shooting:
            // A tenth of a second into the shooting, which takes most of the job.
            ASSERT_TRUE(ctl_test::wait_for_cpu_time(solver_, 0.1, 60s));
            ASSERT_EQ("1", read_file(dir_ / "flag.txt")) << "the job ended before the second run";
            break;
        case phase::writing_the_table:
            ASSERT_TRUE(wait_for_table_phase(60s));
            break;
    }
    const auto small =
        run_ctl(with(with(run_args(), {"--output", (out_ / "small.xls").string()}),
                     ctl_test::example_set_args()),
                dir_.path(), 120s);
    const auto big_result = first->finish(120s);

    EXPECT_EQ(0, small.status) << small.err;
    EXPECT_EQ(ctl_test::example_table(), read_file(out_ / "small.xls"));
    EXPECT_EQ(0, big_result.status) << big_result.err;
    const std::string big_table = read_file(out_ / "big.xls");
    EXPECT_EQ(big + 2, lines_of(big_table));
    EXPECT_TRUE(ends_like_a_table(big_table));
    EXPECT_TRUE(stop_solver());
}

INSTANTIATE_TEST_SUITE_P(Phases, OverlappingRuns,
                         ::testing::Values(phase::at_once, phase::waiting_for_pickup,
                                           phase::shooting, phase::writing_the_table),
                         [](const auto& info) { return std::string(phase_name(info.param)); });

TEST_F(JobControl, NoWaitFailsAtOnceNamingTheDirectoryAndTheHolder) {
    auto first = long_run(150000, "big.xls");
    ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '1', 20s));
    for (const std::string command : {"run", "reset", "stop", "start"}) {
        std::vector<std::string> args = {command, "--dir", dir(), "--no-wait"};
        if (command == "run") args = with(args, ctl_test::example_set_args());
        const auto refused = run_ctl(args);
        EXPECT_EQ(1, refused.status) << command << ": " << refused.err;
        EXPECT_TRUE(contains(refused.err, dir() + " is in use by plate_ctl run (pid " +
                                              std::to_string(first->pid()) + ")"))
            << command << ": " << refused.err;
        EXPECT_LT(refused.elapsed, 10s) << command;
    }
    // Nothing of the refused commands reached the flag: the job ran as asked.
    EXPECT_EQ(0, first->finish(120s).status);
    EXPECT_EQ(150002, lines_of(read_file(out_ / "big.xls")));
    EXPECT_TRUE(stop_solver());
}

// A job estimated long shows how far the solver has come in place of the
// time waited; the tests' hook lowers the threshold so that a short job does.
TEST_F(JobControl, ALongJobShowsTheSolversProgressOnATerminalOnly) {
    const std::vector<std::string> args =
        with(with(run_args(), {"--output", (out_ / "progress.xls").string()}),
             ctl_test::example_set_args(100000));
    ::setenv("PLATE_CTL_TEST_PROGRESS_SECONDS", "0", 1);
    const auto terminal = ctl_test::run_ctl_on_terminal(args, "/");
    const auto pipe = run_ctl(args, "/");
    ::unsetenv("PLATE_CTL_TEST_PROGRESS_SECONDS");
    EXPECT_EQ(0, terminal.status) << terminal.err;
    const std::size_t line = terminal.err.find("\rplate_ctl: run: ");
    ASSERT_NE(std::string::npos, line) << terminal.err;
    EXPECT_TRUE(contains(terminal.err.substr(line), "% done, ")) << terminal.err;
    EXPECT_TRUE(contains(terminal.err.substr(line), " elapsed, about ")) << terminal.err;
    EXPECT_TRUE(contains(terminal.err.substr(line), "\r\033[K")) << terminal.err;
    EXPECT_FALSE(contains(terminal.err, "waiting for the solver")) << terminal.err;
    EXPECT_EQ(0, pipe.status) << pipe.err;
    EXPECT_FALSE(contains(pipe.err, "% done")) << pipe.err;
    EXPECT_FALSE(contains(pipe.err, "\r")) << pipe.err;
    EXPECT_EQ(100002, lines_of(read_file(out_ / "progress.xls")));
    EXPECT_TRUE(stop_solver());
}

TEST_F(JobControl, AWaitForTheLockIsSaidOnATerminalAndBounded) {
    auto first = long_run(150000, "big.xls");
    ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '1', 20s));
    const auto second = ctl_test::run_ctl_on_terminal(
        with({"run", "--dir", dir(), "--timeout", "1"}, ctl_test::example_set_args()), "/");
    EXPECT_EQ(1, second.status) << second.err;
    const std::string holder = "plate_ctl run (pid " + std::to_string(first->pid()) + ")";
    EXPECT_TRUE(contains(second.err, "waiting for " + holder + " to finish in " + dir()))
        << second.err;
    EXPECT_TRUE(contains(second.err, dir() + " is still in use by " + holder + " after 1 s"))
        << second.err;
    EXPECT_EQ(0, first->finish(120s).status);
    EXPECT_TRUE(stop_solver());
}

TEST_F(JobControl, ALiveSolverThatDoesNotAnswerInTimeIsBusyAndTheNextRunWaitsForItsJob) {
    const auto late = run_ctl(with({"run", "--dir", dir(), "--timeout", "1", "--output",
                                    (out_ / "big.xls").string()},
                                   ctl_test::example_set_args(600000)));
    EXPECT_EQ(1, late.status) << late.err;
    EXPECT_TRUE(contains(late.err, "the solver in " + dir() + " (pid " + std::to_string(solver_) +
                                       ") runs but has not answered this job within 1 s: it is "
                                       "busy; flag.txt holds \"1\" and has for "))
        << late.err;
    EXPECT_TRUE(contains(late.err, "The job goes on")) << late.err;
    const auto next = run_ctl(with(run_args(), ctl_test::example_set_args()), dir_.path(), 120s);
    EXPECT_EQ(0, next.status) << next.err;
    EXPECT_EQ(ctl_test::example_table_text(), next.out);
    EXPECT_TRUE(contains(next.err, "still unanswered")) << next.err;
    EXPECT_TRUE(stop_solver());
}

TEST_F(JobControl, AnInterruptedRunLeavesItsJobToFinishAndTheNextRunWaitsForIt) {
    auto first = long_run(150000, "big.xls");
    ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '1', 20s));
    ASSERT_TRUE(wait_until_catching(first->pid(), SIGINT));
    kill(first->pid(), SIGINT);
    const auto interrupted = first->finish(20s);
    EXPECT_EQ(SIGINT, first->signal()) << interrupted.err;
    EXPECT_TRUE(contains(interrupted.err, "the job still runs in " + dir())) << interrupted.err;
    EXPECT_TRUE(contains(interrupted.err, "OUT_M.xls when flag.txt reads \"2\"")) << interrupted.err;
    EXPECT_LT(interrupted.elapsed, 10s);
    // It let go of the directory although its job still runs.
    EXPECT_EQ("1", read_file(dir_ / "flag.txt"));
    EXPECT_EQ("", read_file(dir_ / ".plate_ctl.lock"));

    const auto next = run_ctl(with(run_args(), ctl_test::example_set_args()), dir_.path(), 120s);
    EXPECT_EQ(0, next.status) << next.err;
    EXPECT_EQ(ctl_test::example_table_text(), next.out);
    EXPECT_TRUE(contains(next.err, "a job asked for earlier in " + dir() + " is still unanswered"))
        << next.err;
    EXPECT_TRUE(stop_solver());
}

TEST_F(JobControl, SigtermWhileWaitingForTheLockAsksForNothing) {
    auto first = long_run(150000, "big.xls");
    ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '1', 20s));
    ctl_process second(with(run_args(), ctl_test::example_set_args()));
    ASSERT_TRUE(wait_until_catching(second.pid(), SIGTERM));
    // Long enough to be waiting for the lock, not still starting.
    std::this_thread::sleep_for(200ms);
    kill(second.pid(), SIGTERM);
    const auto ended = second.finish(20s);
    EXPECT_EQ(SIGTERM, second.signal()) << ended.err;
    EXPECT_TRUE(contains(ended.err, "nothing was done")) << ended.err;
    EXPECT_EQ(0, first->finish(120s).status);
    EXPECT_EQ(150002, lines_of(read_file(out_ / "big.xls")));
    // The job of the first run is the last one asked for.
    EXPECT_EQ("interval_count\t-\t150000\n",
              read_file(dir_ / "IN_FM.txt").substr(read_file(dir_ / "IN_FM.txt").rfind("interval")));
    EXPECT_TRUE(stop_solver());
}

// A reset or a stop written over the "1" of a job that the solver has taken:
// the solver finishes the job and answers "2", so the run has its table.
class CodeMidJob : public JobControl, public ::testing::WithParamInterface<char> {};

TEST_P(CodeMidJob, TheRunStillGetsItsTableAndSaysWhatWasWritten) {
    auto first = long_run(150000, "big.xls");
    ASSERT_TRUE(wait_for_table_phase(60s));
    // plate_ctl reset and stop wait for the run; another controller does not.
    write_file(dir_ / "flag.txt", std::string(1, GetParam()));
    const auto result = first->finish(120s);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(150002, lines_of(read_file(out_ / "big.xls")));
    EXPECT_TRUE(contains(result.err, "was written over the job's \"1\"")) << result.err;
    EXPECT_TRUE(contains(result.err, "answered it with \"2\"")) << result.err;
    // The stop was lost under the job's "2": the solver still runs.
    EXPECT_TRUE(ctl_test::process_alive(solver_));
    EXPECT_TRUE(stop_solver());
}

INSTANTIATE_TEST_SUITE_P(Codes, CodeMidJob, ::testing::Values('3', 'Z'),
                         [](const auto& info) {
                             return std::string(info.param == '3' ? "Reset" : "Stop");
                         });

// A reset written right after the "1": the solver either reads the "3"
// first and answers "0" (the job did not run) or has taken the job; a run
// never claims the one without the other.
TEST_F(JobControl, AResetRightAfterTheRequestIsToldAsItHappened) {
    ctl_process run(with(with(run_args(), {"--output", (out_ / "t.xls").string()}),
                         ctl_test::example_set_args()));
    ASSERT_TRUE(ctl_test::wait_for_flag(dir_.path(), '1', 20s));
    write_file(dir_ / "flag.txt", "3");
    const auto result = run.finish(60s);
    if (result.status == 0) {
        EXPECT_EQ(ctl_test::example_table(), read_file(out_ / "t.xls"));
    } else {
        EXPECT_EQ(1, result.status) << result.err;
        EXPECT_TRUE(contains(result.err, "was not run: flag.txt holds \"0\"")) << result.err;
        EXPECT_EQ("<missing>", read_file(out_ / "t.xls"));
    }
    EXPECT_TRUE(stop_solver());
}

TEST_F(JobControl, AKilledSolverIsKnownAtOnce) {
    kill(solver_, SIGKILL);
    ASSERT_TRUE(ctl_test::wait_until_gone(solver_, 10s));
    const auto result = run_ctl(with(run_args(), ctl_test::example_set_args()));
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "the solver in " + dir() + " (pid " +
                                         std::to_string(solver_) + ") has ended"))
        << result.err;
    EXPECT_LT(result.elapsed, 5s) << "it waited for the timeout";
    // Nothing was asked for of a solver that is gone.
    EXPECT_EQ("0", read_file(dir_ / "flag.txt"));

    const auto status = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(1, status.status);
    EXPECT_TRUE(contains(status.out, "has ended")) << status.out;
}

TEST_F(JobControl, ASolverKilledMidJobFailsTheRunWithinAboutASecond) {
    auto first = long_run(300000, "big.xls");
    ASSERT_TRUE(ctl_test::wait_for_cpu_time(solver_, 0.2, 60s));
    ASSERT_EQ("1", read_file(dir_ / "flag.txt")) << "the job ended before the kill";
    kill(solver_, SIGKILL);
    const auto killed_at = std::chrono::steady_clock::now();
    const auto result = first->finish(120s);
    const auto after_kill = std::chrono::steady_clock::now() - killed_at;
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_TRUE(contains(result.err, "has ended before it answered the job")) << result.err;
    EXPECT_LT(after_kill, 5s);
    EXPECT_EQ("<missing>", read_file(out_ / "big.xls"));

    // The request that no solver will answer is not called a job in flight.
    const auto status = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(1, status.status);
    EXPECT_TRUE(contains(status.out,
                         "\"1\" no solver runs: the flag still reads 1, the request "
                         "was not answered"))
        << status.out;
}

TEST_F(JobControl, StatusTellsTheSolverTheFlagAndTheTable) {
    ASSERT_EQ(0, run_ctl(with(run_args(), ctl_test::example_set_args())).status);
    const auto status = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(0, status.status) << status.err;
    EXPECT_TRUE(contains(status.out, "runs (pid " + std::to_string(solver_) + ")")) << status.out;
    EXPECT_TRUE(contains(status.out, "\"2\" done")) << status.out;
    EXPECT_TRUE(contains(status.out, "OUT_M.xls, 394 bytes")) << status.out;
    EXPECT_TRUE(contains(status.out, "lock:      free")) << status.out;
    EXPECT_TRUE(stop_solver());
    const auto after = run_ctl({"status", "--dir", dir()});
    EXPECT_EQ(1, after.status);
    EXPECT_TRUE(contains(after.out, "none started by plate_ctl")) << after.out;
    EXPECT_TRUE(contains(after.out, "\"Z\" stop requested")) << after.out;
}

struct parameter_case {
    const char* name;
    std::string file;
    const char* problem;  // in the refusal
    int forced_status;    // of the run with --force: 1 when the table holds NaN or inf
};

void PrintTo(const parameter_case& c, std::ostream* out) { *out << c.name; }

class ParameterCase : public JobControl, public ::testing::WithParamInterface<parameter_case> {};

TEST_P(ParameterCase, IsRefusedWithNothingWrittenAndRunsWithForce) {
    const std::filesystem::path input = out_ / "IN_FM.txt";
    write_file(input, GetParam().file);
    const auto refused = run_ctl({"run", "--dir", dir(), "--input", input.string()});
    EXPECT_EQ(2, refused.status) << refused.err;
    EXPECT_EQ("", refused.out);
    EXPECT_TRUE(contains(refused.err, "no job was asked for")) << refused.err;
    EXPECT_TRUE(contains(refused.err, GetParam().problem)) << refused.err;
    EXPECT_EQ("<missing>", read_file(dir_ / "IN_FM.txt"));
    EXPECT_EQ("0", read_file(dir_ / "flag.txt"));

    const auto forced =
        run_ctl({"run", "--dir", dir(), "--input", input.string(), "--force", "--output",
                 (out_ / "t.xls").string()});
    EXPECT_EQ(GetParam().forced_status, forced.status) << forced.err;
    EXPECT_TRUE(contains(forced.err, "warning: sent with --force: ")) << forced.err;
    EXPECT_TRUE(contains(forced.err, GetParam().problem)) << forced.err;
    // The table is delivered either way, and its NaNs and infinities are what
    // the status says.
    const std::string table = read_file(out_ / "t.xls");
    EXPECT_EQ(table, read_file(dir_ / "OUT_M.xls"));
    const bool not_finite = contains(table, "nan") || contains(table, "inf");
    EXPECT_EQ(forced.status == 1, not_finite) << table;
    if (forced.status == 1) {
        EXPECT_TRUE(contains(forced.err, "the table holds ")) << forced.err;
        EXPECT_TRUE(contains(forced.err, "likely the parameters sent with --force")) << forced.err;
    }
    EXPECT_TRUE(stop_solver());
}

std::string with_blanks_for_tabs() {
    std::string file = ctl_test::example_parameters;
    std::replace(file.begin(), file.end(), '\t', ' ');
    return file;
}

// The thickness and load lines of the worked example swapped, names and all.
std::string with_lines_swapped() {
    std::string file = ctl_test::example_parameters;
    const std::string thickness = "thickness\tmm\t3\n", load = "load\tN\t1000\n";
    return file.replace(file.find(thickness), thickness.size() + load.size(), load + thickness);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterCase,
    ::testing::Values(
        parameter_case{"ZeroThickness", ctl_test::example_with(6, "0"), "thickness must be above 0", 1},
        parameter_case{"NegativeThickness", ctl_test::example_with(6, "-3"), "line 6, thickness", 0},
        parameter_case{"ZeroModulus", ctl_test::example_with(4, "0"), "elastic modulus", 1},
        parameter_case{"PoissonRatioOne", ctl_test::example_with(5, "1"), "between -1 and 1", 1},
        parameter_case{"EqualRadii", ctl_test::example_with(9, "10"), "no width", 1},
        parameter_case{"ZeroStartRadius", ctl_test::example_with(8, "0"), "divides by r", 1},
        parameter_case{"NegativeRadii", ctl_test::example_with(8, "-10"), "line 8, start_radius", 0},
        parameter_case{"ZeroIntervals", ctl_test::example_with(10, "0"), "1 to 214748364", 1},
        parameter_case{"NegativeIntervals", ctl_test::example_with(10, "-4"), "line 10", 1},
        parameter_case{"WrappingIntervals", ctl_test::example_with(10, "214748365"), "(read as 214748365)",
                       1},
        parameter_case{"BoundaryTypeFour", ctl_test::example_with(3, "4"), "no boundary type", 1},
        parameter_case{"LoadTypeTwo", ctl_test::example_with(2, "2"), "no load type", 0},
        parameter_case{"InfiniteLoad", ctl_test::example_with(7, "1e999"), "not a finite number", 1},
        parameter_case{"BlanksForTabs", with_blanks_for_tabs(), "tabs, not blanks", 1},
        // Cells of which the solver reads only the start.
        parameter_case{"DecimalComma", ctl_test::example_with(5, "0,3"),
                       "line 5, poisson_ratio \"0,3\" (read as 0)", 0},
        parameter_case{"DigitGroups", ctl_test::example_with(4, "206 000"), "likely digit groups", 0},
        parameter_case{"UnitStuckOn", ctl_test::example_with(7, "1000N"), "likely a unit", 0},
        parameter_case{"ExponentWithoutDigits", ctl_test::example_with(6, "1e"), "(read as 1)", 0},
        parameter_case{"IntegerDigitGroups", ctl_test::example_with(10, "40 000"),
                       "line 10, interval_count \"40 000\" (read as 40)", 0},
        parameter_case{"LinesSwapped", with_lines_swapped(), "line 6 is named \"load\"", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobControl, ANaNTableIsPrintedAndFails) {
    // No shooting in a solver's first job: the integration starts at radius 0.
    const auto result = run_ctl(with(run_args(), {"--set", "load_type=0", "boundary_type=3",
                                                  "elastic_modulus=206000", "poisson_ratio=0.3",
                                                  "thickness=3", "load=1000", "start_radius=10",
                                                  "end_radius=50", "interval_count=4"}));
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ(6, std::count(result.out.begin(), result.out.end(), '\n')) << result.out;
    EXPECT_TRUE(contains(result.err, "warning: line 3, boundary_type")) << result.err;
    EXPECT_TRUE(contains(result.err, "nan in line 2, column 5 (moment Mr)")) << result.err;
    EXPECT_TRUE(contains(result.err, "likely boundary type 3")) << result.err;
    EXPECT_TRUE(stop_solver());
}

TEST_F(JobControl, SmallNumbersAndLargeDeflectionsAreWarnedAbout) {
    // The worked example in N and m: deflections of about 5e-5 m, pitch
    // errors of about 3e-6 m.
    const auto si = run_ctl(with(run_args(), {"--set", "load_type=0", "boundary_type=0",
                                              "elastic_modulus=2.06e11", "poisson_ratio=0.3",
                                              "thickness=0.003", "load=1000", "start_radius=0.01",
                                              "end_radius=0.05", "interval_count=4"}));
    EXPECT_EQ(0, si.status) << si.err;
    EXPECT_TRUE(contains(si.out, "0.050000\t-0.000052\t")) << si.out;
    EXPECT_TRUE(contains(si.err, "column 2 (deflection) never reaches 0.001 (largest -0.000052): "
                                 "its six decimals show 2 significant digits"))
        << si.err;
    EXPECT_TRUE(contains(si.err, "column 7 (pitch error Pe)")) << si.err;
    EXPECT_TRUE(contains(si.err, "smaller unit")) << si.err;
    EXPECT_FALSE(contains(si.err, "column 4")) << si.err;

    // A tenth of the thickness: a thousand times the deflection, 52 mm on 0.3 mm.
    auto thin = ctl_test::example_set_args();
    std::replace(thin.begin(), thin.end(), std::string("thickness=3"), std::string("thickness=0.3"));
    const auto large = run_ctl(with(run_args(), thin));
    EXPECT_EQ(0, large.status) << large.err;
    EXPECT_TRUE(contains(large.err, "more than half the thickness 0.3")) << large.err;
    EXPECT_TRUE(stop_solver());
}

TEST_F(JobControl, OutputDashWritesTheTablesBytesToStandardOutput) {
    const auto result =
        run_ctl(with(with(run_args(), {"--output", "-"}), ctl_test::example_set_args()));
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(ctl_test::example_table(), result.out);
    EXPECT_EQ("<missing>", read_file(dir_ / "-"));
    EXPECT_TRUE(stop_solver());
}

// The writes of flag.txt, counted by the kernel as they happen, so that none
// is missed however short it stands. The kernel merges an event with an
// identical one still unread before it, so opens are watched too: every
// write's close then follows an open, and no two closes are merged.
class flag_writes {
public:
    explicit flag_writes(const std::filesystem::path& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CLOSE_WRITE);
    }
    ~flag_writes() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int count() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) return count_;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_CLOSE_WRITE) != 0 && event->len > 0 &&
                    std::strcmp(event->name, "flag.txt") == 0) {
                    ++count_;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_ = -1;
    int count_ = 0;
};

TEST_F(JobControl, StopDuringAJobAsksAgainWhenTheJobsAnswerOverwritesZ) {
    // About two seconds of work on an idle machine; the stop is sent once the
    // solver has surely taken the job, so it lands while the job runs.
    const std::string parameters = plate_ctl::lay_out_parameter_file(
        plate_ctl::values_from_assignments({"load_type=0", "boundary_type=0",
                                            "elastic_modulus=206000", "poisson_ratio=0.3",
                                            "thickness=3", "load=1000", "start_radius=10",
                                            "end_radius=50", "interval_count=300000"}));
    write_file(dir_ / "IN_FM.txt", parameters);
    write_file(dir_ / "flag.txt", "1");
    ASSERT_TRUE(ctl_test::wait_for_cpu_time(solver_, 0.2, 60s));
    ASSERT_EQ("1", read_file(dir_ / "flag.txt")) << "the job ended before the stop";

    flag_writes writes(dir_.path());
    ASSERT_TRUE(writes.ok());
    const auto stop = run_ctl({"stop", "--dir", dir(), "--timeout", "90"}, dir_.path(), 100s);
    EXPECT_EQ(0, stop.status) << stop.err;
    EXPECT_FALSE(ctl_test::process_alive(solver_));
    // The job ran to its end, and only then did the solver read a "Z".
    EXPECT_EQ(300002, lines_of(read_file(dir_ / "OUT_M.xls")));
    // Three writes: stop's "Z", the job's "2" over it, stop's "Z" again.
    EXPECT_EQ(3, writes.count());
    EXPECT_EQ("Z", read_file(dir_ / "flag.txt"));
}

TEST_F(JobControl, StopLeavesAProcessThatReusedThePidAlone) {
    ASSERT_TRUE(stop_solver());
    // A live process of someone else's, under the id that the pid file names,
    // with another start time.
    const pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    write_file(dir_ / ".plate_ctl.pid", std::to_string(other) + " 1\n");
    const auto stop = run_ctl({"stop", "--dir", dir(), "--timeout", "20"});
    EXPECT_EQ(0, stop.status) << stop.err;
    EXPECT_TRUE(contains(stop.out, "had already ended")) << stop.out;
    EXPECT_LT(stop.elapsed, 10s) << "it waited for the other process";
    int status = 0;
    EXPECT_EQ(0, waitpid(other, &status, WNOHANG)) << "the other process was ended";
    kill(other, SIGKILL);
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "it was signalled";
    EXPECT_EQ("<missing>", read_file(dir_ / ".plate_ctl.pid"));
}

}  // namespace
