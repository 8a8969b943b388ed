// `plate_ctl sweep` as a user runs it: its summary against single `solve`
// runs, bit for bit; the same bytes for any number of workers; refused
// studies; Ctrl-C and SIGTERM in the middle of a study; the design chart.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "ctl_test_support.h"
#include "study/sweep_chart.h"
#include "engine/parameter_study.h"
#include "engine_names.h"

using namespace std::chrono_literals;
using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;

namespace {

using csv_table = std::vector<std::vector<std::string>>;

csv_table parse_csv(const std::string& text) {
    csv_table table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::size_t begin = 0;
        for (;;) {
            const std::size_t comma = line.find(',', begin);
            cells.push_back(line.substr(begin, comma == std::string::npos ? comma : comma - begin));
            if (comma == std::string::npos) break;
            begin = comma + 1;
        }
        table.push_back(cells);
    }
    return table;
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The plate of the worked example with ten intervals, all but the varied
// parameters set.
std::vector<std::string> base_without(std::initializer_list<std::string> varied) {
    std::vector<std::string> args = {"--set"};
    for (const char* assignment :
         {"load_type=0", "boundary_type=0", "elastic_modulus=206000", "poisson_ratio=0.3",
          "thickness=3", "load=2.5", "start_radius=10", "end_radius=50", "interval_count=10"}) {
        const std::string text = assignment;
        bool skip = false;
        for (const std::string& name : varied) skip = skip || text.rfind(name + "=", 0) == 0;
        if (!skip) args.push_back(text);
    }
    return args;
}

// The largest magnitude of a solve CSV column and the radius of its first row.
struct expected_max {
    double value = 0;
    double radius = 0;
    bool non_finite = false;
};

expected_max column_max(const csv_table& rows, std::size_t column) {
    expected_max max;
    bool first = true;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i][column].empty()) continue;  // the final row has no Pe
        const double magnitude = std::fabs(number(rows[i][column]));
        if (!std::isfinite(magnitude)) max.non_finite = true;
        if (first || (!std::isnan(max.value) && (std::isnan(magnitude) || magnitude > max.value))) {
            max.value = magnitude;
            max.radius = number(rows[i][0]);
            first = false;
        }
    }
    return max;
}

class SweepCommand : public ::testing::Test {
protected:
    ctl_test::temp_dir work_;
};

TEST_F(SweepCommand, EachRowHoldsTheExtremesOfThatCasesSolution) {
    const auto sweep = run_ctl(
        with(with({"sweep", "-j", "3", "--force"}, base_without({"thickness", "boundary_type", "load_type"})),
             {"--vary", "thickness=0.5,2.5", "--vary", "boundary_type=0:3:4", "--vary", "load_type=0,1"}),
        work_.path());
    // Like solve, sweep fails once it has delivered cases with NaNs.
    EXPECT_EQ(1, sweep.status) << sweep.err;
    EXPECT_TRUE(contains(sweep.err, "sweep: 4 of 16 cases hold values that are not finite"))
        << sweep.err;
    const csv_table summary = parse_csv(sweep.out);
    ASSERT_EQ(17u, summary.size()) << sweep.out;
    EXPECT_EQ((std::vector<std::string>{"thickness [mm]", "boundary_type", "load_type",
                                        "max_abs_w [mm]", "r_at_max_abs_w [mm]",
                                        "max_abs_Mr [N*mm/mm]", "r_at_max_abs_Mr [mm]",
                                        "max_abs_sigma_r [N/mm^2]", "r_at_max_abs_sigma_r [mm]",
                                        "max_abs_Pe [mm]", "max_abs_Mt [N*mm/mm]",
                                        "r_at_max_abs_Mt [mm]", "max_abs_sigma_t [N/mm^2]",
                                        "r_at_max_abs_sigma_t [mm]", "max_sigma_vm [N/mm^2]",
                                        "r_at_max_sigma_vm [mm]", "max_sigma_tresca [N/mm^2]",
                                        "r_at_max_sigma_tresca [mm]", "status"}),
              summary[0]);

    std::size_t not_ok = 0;
    for (std::size_t c = 1; c < summary.size(); ++c) {
        const std::vector<std::string>& row = summary[c];
        const auto solved = run_ctl(
            with(with({"solve", "--format", "csv", "--force"},
                      base_without({"thickness", "boundary_type", "load_type"})),
                 {"thickness=" + row[0], "boundary_type=" + row[1], "load_type=" + row[2]}),
            work_.path());
        // solve delivers a table with non-finite values and then fails: just
        // the cases whose status is not ok.
        const std::string& case_status = row.back();
        EXPECT_EQ(case_status == "ok" ? 0 : 1, solved.status) << "case " << c << ": " << solved.err;
        const csv_table rows = parse_csv(solved.out);
        ASSERT_EQ(12u, rows.size()) << solved.out;
        // Solve's columns: r, w, slope, curvature, Mr, sigma_r, Pe.
        // The summary's maxima are the solution's over the whole plate: where
        // the rows are not all finite, those of the rows, bit for bit; else at
        // least the largest row's and, at these ten intervals, within 10 % of
        // it, at a radius inside the span.
        const expected_max w = column_max(rows, 1), mr = column_max(rows, 4),
                           sigma = column_max(rows, 5), pe = column_max(rows, 6);
        const std::pair<expected_max, std::size_t> checks[] = {
            {w, 3}, {mr, 5}, {sigma, 7}, {pe, 9}};
        for (const auto& [expected, at] : checks) {
            const double value = number(row[at]);
            if (expected.non_finite || case_status != "ok") {
                EXPECT_TRUE(same_bits(expected.value, value))
                    << "case " << c << ": " << expected.value << " against " << row[at];
                continue;
            }
            EXPECT_GE(value, expected.value) << "case " << c << ", column " << at;
            EXPECT_LE(value, expected.value * 1.1) << "case " << c << ", column " << at;
            if (at == 9) continue;  // Pe has no radius column
            const double radius = number(row[at + 1]);
            EXPECT_GE(radius, std::fmin(number(rows[1][0]), number(rows.back()[0])));
            EXPECT_LE(radius, std::fmax(number(rows[1][0]), number(rows.back()[0])));
        }
        std::string status;
        const char* const names[] = {"r", "w", "slope", "curvature", "Mr", "sigma_r", "Pe"};
        for (std::size_t column = 0; column < 7; ++column) {
            if (column_max(rows, column).non_finite) status += std::string(" ") + names[column];
        }
        // The surface stresses are not finite wherever the radial stress is not.
        if (column_max(rows, 5).non_finite) status += " Mt sigma_t sigma_vm sigma_tresca";
        EXPECT_EQ(status.empty() ? "ok" : "non-finite" + status, case_status) << "case " << c;
        if (case_status != "ok") ++not_ok;
    }
    // Boundary type 3 meets no conditions and starts from the fresh record's
    // zero radius: its cases are the non-finite ones, and only they.
    EXPECT_EQ(4u, not_ok);
}

TEST_F(SweepCommand, TheSameBytesWhateverTheNumberOfWorkers) {
    const std::vector<std::string> study =
        with(base_without({"thickness", "load"}),
             {"--vary", "thickness=1:4:7", "--vary", "load=1:1000:4:log", "--units", "N-m"});
    std::string first;
    std::vector<std::string> first_tables;
    for (const char* workers : {"1", "3", "28", ""}) {
        const std::string dir = std::string("tables") + workers;
        std::vector<std::string> args = with({"sweep", "--tables", dir}, study);
        if (*workers != '\0') args = with(args, {"-j", workers});
        const auto result = run_ctl(args, work_.path());
        ASSERT_EQ(0, result.status) << result.err;
        const std::vector<std::string> tables = ctl_test::entries(work_ / dir);
        if (first.empty()) {
            first = result.out;
            first_tables = tables;
            continue;
        }
        EXPECT_EQ(first, result.out) << "-j " << workers;
        ASSERT_EQ(first_tables, tables) << "-j " << workers;
        for (const std::string& table : tables) {
            EXPECT_EQ(read_file(work_ / "tables1" / table), read_file(work_ / dir / table)) << table;
        }
    }
    ASSERT_EQ(29u, parse_csv(first).size());
    ASSERT_EQ(28u, first_tables.size());
    EXPECT_EQ("01_thickness=1_load=1.csv", first_tables.front());
    // A case's table is what solve --format csv prints for it, byte for byte.
    const auto solved = run_ctl(with(with({"solve", "--format", "csv", "--units", "N-m"},
                                          base_without({"thickness", "load"})),
                                     {"thickness=1.5", "load=100"}),
                                work_.path());
    ASSERT_EQ(0, solved.status) << solved.err;
    EXPECT_EQ(solved.out, read_file(work_ / "tables1" / "07_thickness=1.5_load=100.csv"));
}

TEST_F(SweepCommand, RefusesAStudyWithBadCasesAndListsThem) {
    const std::vector<std::string> study =
        with(base_without({"thickness"}), {"--vary", "thickness=0,1,-2", "--output", "s.csv",
                                           "--tables", "tables"});
    const auto refused = run_ctl(with({"sweep"}, study), work_.path());
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("", refused.out);
    EXPECT_TRUE(contains(refused.err, "2 of 3 cases have parameters that would spoil the job"))
        << refused.err;
    EXPECT_TRUE(contains(refused.err, "\n  case 1 (thickness=0): line 6, thickness \"0\""))
        << refused.err;
    EXPECT_TRUE(contains(refused.err, "\n  case 3 (thickness=-2): line 6, thickness \"-2\""))
        << refused.err;
    EXPECT_FALSE(contains(refused.err, "case 2")) << refused.err;
    EXPECT_EQ(std::vector<std::string>{}, ctl_test::entries(work_.path()));

    // A problem of a parameter that is not varied spoils every case.
    const auto every = run_ctl(
        with({"sweep"}, with(base_without({"thickness", "poisson_ratio"}),
                             {"poisson_ratio=1", "--vary", "thickness=1,2"})),
        work_.path());
    EXPECT_EQ(2, every.status);
    EXPECT_TRUE(contains(every.err, "\n  every case: line 5, poisson_ratio \"1\"")) << every.err;

    const auto forced = run_ctl(with({"sweep", "--force"}, study), work_.path());
    // The zero thickness gives NaNs, which fail the study once it is written.
    EXPECT_EQ(1, forced.status) << forced.err;
    EXPECT_TRUE(contains(forced.err, "1 of 3 cases hold values that are not finite")) << forced.err;
    EXPECT_TRUE(contains(forced.err, "warning: --force: 2 of 3 cases are computed")) << forced.err;
    const csv_table summary = parse_csv(read_file(work_ / "s.csv"));
    ASSERT_EQ(4u, summary.size());
    EXPECT_EQ("non-finite w slope curvature Mr sigma_r Pe Mt sigma_t sigma_vm sigma_tresca",
              summary[1].back());
    EXPECT_EQ("ok", summary[2].back());
    EXPECT_EQ(3u, ctl_test::entries(work_ / "tables").size());
}

// A large study is checked on several threads: its refusal must read as if
// the cases had been checked one after the other.
TEST_F(SweepCommand, ARefusedLargeStudyIsListedAlikeWhateverTheNumberOfWorkers) {
    // 2000 cases: every other one has no thickness, and the second half a
    // Poisson's ratio out of range, so the messages span every thread's range.
    const std::vector<std::string> study = with(
        base_without({"thickness", "poisson_ratio", "load"}),
        {"--vary", "poisson_ratio=0.3,1.5", "--vary", "load=1:500:500", "--vary", "thickness=0,1"});
    const auto one = run_ctl(with({"sweep", "-j", "1"}, study), work_.path());
    const auto eight = run_ctl(with({"sweep", "-j", "8"}, study), work_.path());
    EXPECT_EQ(2, one.status);
    EXPECT_EQ(2, eight.status);
    EXPECT_EQ(one.err, eight.err);
    EXPECT_TRUE(contains(eight.err, "1500 of 2000 cases have parameters")) << eight.err;
    const std::size_t thickness = eight.err.find("\n  cases 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 and "
                                                 "990 more: line 6, thickness \"0\"");
    const std::size_t poisson = eight.err.find("\n  cases 1001, 1002, 1003, 1004, 1005, 1006, "
                                               "1007, 1008, 1009, 1010 and 990 more: line 5, "
                                               "poisson_ratio \"1.5\"");
    EXPECT_NE(std::string::npos, thickness) << eight.err;
    EXPECT_NE(std::string::npos, poisson) << eight.err;
    EXPECT_LT(thickness, poisson) << eight.err;
}

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

void PrintTo(const usage_case& c, std::ostream* out) { *out << c.name; }

class SweepUsage : public ::testing::TestWithParam<usage_case> {};

TEST_P(SweepUsage, IsRefusedWithStatus2AndWritesNothing) {
    ctl_test::temp_dir work;
    const auto result = run_ctl(with({"sweep"}, GetParam().args), work.path());
    EXPECT_EQ(2, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, GetParam().says)) << result.err;
    EXPECT_EQ(std::vector<std::string>{}, ctl_test::entries(work.path()));
}

std::vector<std::string> thickness_study(std::vector<std::string> more) {
    return with(with(base_without({"thickness"}), {"--vary", "thickness=1,2"}), more);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SweepUsage,
    ::testing::Values(
        usage_case{"NoVary", base_without({}), "--vary is required"},
        usage_case{"NoParameters", {"--vary", "thickness=1,2"}, "give --input FILE or --set"},
        usage_case{"SetAndVaried", with(base_without({}), {"--vary", "thickness=1,2"}),
                   "thickness is given by --set and varied by --vary"},
        usage_case{"SetIncomplete", with(base_without({"thickness", "load"}), {"--vary", "thickness=1"}),
                   "load is missing"},
        usage_case{"MalformedVary", with(base_without({"thickness"}), {"--vary", "thickness=1:2"}),
                   "--vary thickness=1:2: VALUES is"},
        usage_case{"NoWorkers", thickness_study({"-j", "0"}), "-j"},
        usage_case{"OutputOfNoKnownFormat", thickness_study({"--output", "s.txt"}),
                   "name it .csv or .xlsx"},
        usage_case{"PlotOfNoKnownFormat", thickness_study({"--plot", "c.pdf", "--y", "max_abs_w"}),
                   "name it .svg or .png"},
        usage_case{"PlotWithoutQuantity", thickness_study({"--plot", "c.svg"}), "--plot needs --y"},
        usage_case{"UnknownQuantity", thickness_study({"--plot", "c.svg", "--y", "max_abs_slope"}),
                   "--y max_abs_slope: not a summary column"},
        usage_case{"AxisNotVaried", thickness_study({"--plot", "c.svg", "--y", "max_abs_w", "--x", "load"}),
                   "--x load: not a varied parameter"},
        usage_case{"AxisWithoutPlot", thickness_study({"--y", "max_abs_w"}), "give --plot too"},
        usage_case{"OutputDirectoryMissing", thickness_study({"--output", "no/s.csv"}),
                   "directory does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs plate_ctl in a process group of its own, as a shell runs a job, with
// standard output and error to files; once `ready` holds, does `act` to it
// (its pid, which is also its process group's id).
struct interrupted_run {
    int wait_status = 0;
    std::string out;
    std::string err;
    bool group_empty = false;  // no worker outlived plate_ctl
};

interrupted_run run_and_act(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                            const std::function<bool()>& ready,
                            const std::function<void(pid_t)>& act,
                            const cpu_set_t* cpus = nullptr) {
    const std::filesystem::path out = cwd / "out.txt", err = cwd / "err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (cpus != nullptr && sched_setaffinity(0, sizeof *cpus, cpus) != 0) _exit(126);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        if (out_fd < 0 || err_fd < 0 || null < 0 || ::chdir(cwd.c_str()) != 0) _exit(127);
        dup2(null, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        std::vector<std::string> argv = with({PLATE_CTL_PATH}, args);
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    setpgid(pid, pid);
    interrupted_run run;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    act(pid);
    waitpid(pid, &run.wait_status, 0);
    run.group_empty = kill(-pid, 0) != 0 && errno == ESRCH;
    if (!run.group_empty) kill(-pid, SIGKILL);
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

// About ten seconds of work for two workers, with a table for each case.
std::vector<std::string> long_study() {
    return with(with({"sweep", "-j", "2", "--tables", "tables"},
                     base_without({"thickness", "interval_count"})),
                {"interval_count=400", "--vary", "thickness=1:6:2000"});
}

// The rows come in case order, and exactly the finished cases have tables,
// each of them complete: the summary's largest |w| is that of its table.
void expect_rows_match_tables(const csv_table& summary, const std::filesystem::path& dir) {
    const std::vector<std::string> tables = ctl_test::entries(dir);
    ASSERT_EQ(summary.size() - 1, tables.size());
    double previous = 0;
    for (std::size_t i = 1; i < summary.size(); ++i) {
        const double thickness = number(summary[i][0]);
        EXPECT_LT(previous, thickness);
        previous = thickness;
        const std::string& name = tables[i - 1];
        EXPECT_TRUE(contains(name, "_thickness=" + summary[i][0] + ".csv")) << name;
        const csv_table rows = parse_csv(read_file(dir / name));
        ASSERT_EQ(402u, rows.size()) << name;
        EXPECT_TRUE(same_bits(column_max(rows, 1).value, number(summary[i][1]))) << name;
    }
}

struct stop_case {
    const char* name;
    int signal_number;
    bool whole_group;
};

void PrintTo(const stop_case& c, std::ostream* out) { *out << c.name; }

class SweepStopped : public ::testing::TestWithParam<stop_case> {};

TEST_P(SweepStopped, KeepsTheCasesDoneAndEndsByTheSignal) {
    ctl_test::temp_dir work;
    std::filesystem::create_directory(work / "tables");
    const interrupted_run run = run_and_act(
        long_study(), work.path(), [&] { return ctl_test::entries(work / "tables").size() >= 4; },
        [&](pid_t pid) { kill(GetParam().whole_group ? -pid : pid, GetParam().signal_number); });

    ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << run.wait_status << "\n" << run.err;
    EXPECT_EQ(GetParam().signal_number, WTERMSIG(run.wait_status));
    EXPECT_TRUE(run.group_empty) << "a worker outlived plate_ctl";

    const csv_table summary = parse_csv(run.out);
    ASSERT_GE(summary.size(), 2u) << run.err;
    const std::size_t finished = summary.size() - 1;
    EXPECT_LT(finished, 2000u);
    EXPECT_TRUE(contains(run.err, "sweep interrupted (")) << run.err;
    EXPECT_TRUE(contains(run.err, ": " + std::to_string(finished) + " of 2000 cases finished"))
        << run.err;
    expect_rows_match_tables(summary, work / "tables");
}

INSTANTIATE_TEST_SUITE_P(Signals, SweepStopped,
                         ::testing::Values(stop_case{"CtrlC", SIGINT, true},
                                           stop_case{"TerminateTheControllerAlone", SIGTERM, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The children of a process, from /proc.
std::vector<pid_t> children_of(pid_t pid) {
    const std::string path =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::istringstream in(read_file(path));
    std::vector<pid_t> children;
    for (pid_t child = 0; in >> child;) children.push_back(child);
    return children;
}

TEST_F(SweepCommand, AWorkerKilledFailsTheStudyAndKeepsTheCasesDone) {
    if (!std::filesystem::exists("/proc/self/task/" + std::to_string(getpid()) + "/children")) {
        GTEST_SKIP() << "/proc does not list a process's children here";
    }
    std::filesystem::create_directory(work_ / "tables");
    const interrupted_run run = run_and_act(
        long_study(), work_.path(), [&] { return ctl_test::entries(work_ / "tables").size() >= 4; },
        [&](pid_t pid) {
            const std::vector<pid_t> workers = children_of(pid);
            if (!workers.empty()) kill(workers.front(), SIGKILL);
        });
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << run.wait_status << "\n" << run.err;
    EXPECT_EQ(1, WEXITSTATUS(run.wait_status)) << run.err;
    EXPECT_TRUE(run.group_empty) << "a worker outlived plate_ctl";
    EXPECT_TRUE(contains(run.err, ") ended before its cases were done: it was ended by signal 9"))
        << run.err;
    const csv_table summary = parse_csv(run.out);
    EXPECT_TRUE(contains(run.err, std::to_string(summary.size() - 1) + " of 2000 cases finished"))
        << run.err;
    expect_rows_match_tables(summary, work_ / "tables");
}

TEST_F(SweepCommand, StartsAWorkerForEachCpuThatItMayUse) {
    if (!std::filesystem::exists("/proc/self/task/" + std::to_string(getpid()) + "/children")) {
        GTEST_SKIP() << "/proc does not list a process's children here";
    }
    // Two of the CPUs this test may use, whatever the machine has.
    cpu_set_t mine, two;
    CPU_ZERO(&mine);
    CPU_ZERO(&two);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof mine, &mine));
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "this test may use only one CPU";
    std::vector<std::string> args = long_study();
    args.erase(args.begin() + 1, args.begin() + 3);  // no -j 2: the default
    std::size_t workers = 0;
    std::filesystem::create_directory(work_ / "tables");
    const interrupted_run run = run_and_act(
        args, work_.path(), [&] { return ctl_test::entries(work_ / "tables").size() >= 1; },
        [&](pid_t pid) {
            workers = children_of(pid).size();
            kill(-pid, SIGINT);
        },
        &two);
    EXPECT_EQ(2u, workers);
    EXPECT_TRUE(WIFSIGNALED(run.wait_status)) << run.err;
}

TEST_F(SweepCommand, ATableThatCannotBeWrittenFailsTheStudy) {
    // A directory where the second case's table would go.
    std::filesystem::create_directories(work_ / "tables" / "2_thickness=2.csv");
    const auto result = run_ctl(
        with(with({"sweep", "-j", "1", "--tables", "tables"}, base_without({"thickness"})),
             {"--vary", "thickness=1,2,3"}),
        work_.path());
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "sweep: case 2: ")) << result.err;
    EXPECT_TRUE(contains(result.err, "2_thickness=2.csv")) << result.err;
    EXPECT_TRUE(contains(result.err, "1 of 3 cases finished")) << result.err;
    // The first case's row and table are kept, the directory is left alone.
    EXPECT_EQ(2u, parse_csv(result.out).size()) << result.out;
    EXPECT_EQ((std::vector<std::string>{"1_thickness=1.csv", "2_thickness=2.csv"}),
              ctl_test::entries(work_ / "tables"));
    EXPECT_TRUE(std::filesystem::is_directory(work_ / "tables" / "2_thickness=2.csv"));
}

TEST_F(SweepCommand, ShowsProgressOnATerminalOnly) {
    const std::vector<std::string> args =
        with(with({"sweep"}, base_without({"thickness"})), {"--vary", "thickness=1:6:50"});
    const auto quiet = run_ctl(args, work_.path());
    EXPECT_EQ(0, quiet.status);
    EXPECT_EQ("", quiet.err);
    const auto shown = ctl_test::run_ctl_on_terminal(args, work_.path());
    EXPECT_EQ(0, shown.status) << shown.err;
    EXPECT_TRUE(contains(shown.err, "plate_ctl: sweep: ")) << shown.err;
    EXPECT_TRUE(contains(shown.err, " of 50 cases")) << shown.err;
    EXPECT_EQ(quiet.out, shown.out);
}

// One worker's first batch is a quarter of the study, 16 cases. Its cases
// are alike and shoot side by side, up to eight in flight on one core, so the
// count moves a flight at a time, and the line is drawn at most every 0.2 s,
// when the controller wakes (at least every 0.2 s): a flight must outlast
// that, with room to spare. At N = 150000 a flight takes about half a second
// here, longer on a loaded machine. The count on the terminal must follow the
// finished cases within the batch, not wait for the batch to end. The other
// 48 cases are at N of about 1000, so that the whole costs little more than
// the batch. A solver built with the sanitizers integrates some nine times
// slower: a seventh of the count gives it flights as long.
TEST_F(SweepCommand, ProgressCountsCasesAsTheyFinishNotBatchByBatch) {
#ifdef PLATE_LIBRARIES_SANITIZED
    const std::string long_count = "20000";
#else
    const std::string long_count = "150000";
#endif
    std::vector<std::string> args =
        with({"sweep", "-j", "1"}, base_without({"thickness", "interval_count"}));
    args = with(args, {"--vary", "interval_count=" + long_count + ",1000,1001,1002", "--vary",
                       "thickness=1:64:16"});
    const auto shown = ctl_test::run_ctl_on_terminal(args, work_.path());
    EXPECT_EQ(0, shown.status) << shown.err;
    bool within_the_first_batch = false;
    for (int done = 1; done < 16; ++done) {
        within_the_first_batch =
            within_the_first_batch ||
            contains(shown.err, "sweep: " + std::to_string(done) + " of 64 cases");
    }
    EXPECT_TRUE(within_the_first_batch) << shown.err;
}

TEST_F(SweepCommand, DrawsOneCurveForOneVariedParameter) {
    const auto result = run_ctl(
        with(with({"sweep", "--output", "s.csv", "--plot", "chart.svg", "--y", "max_sigma_r"},
                  base_without({"thickness"})),
             {"--vary", "thickness=1:6:6"}),
        work_.path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::string svg = read_file(work_ / "chart.svg");
    EXPECT_EQ(0u, svg.find("<?xml")) << svg.substr(0, 100);
    EXPECT_TRUE(contains(svg, "gnuplot_plot_1"));
    EXPECT_FALSE(contains(svg, "gnuplot_plot_2"));
    for (const char* text : {">thickness h [mm]<", "| against thickness h<", "N/mm", ">largest |σ"}) {
        EXPECT_TRUE(contains(svg, text)) << text;
    }
}

TEST_F(SweepCommand, DrawsALabelledCurveForEachValueOfTheSecondParameter) {
    const auto result = run_ctl(
        with(with({"sweep", "--output", "s.csv", "--plot", "chart.svg", "--y", "max_abs_w", "--x",
                   "thickness", "--units", "lbf-in"},
                  base_without({"thickness", "boundary_type"})),
             {"--vary", "boundary_type=0,1,2", "--vary", "thickness=1:6:6"}),
        work_.path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::string svg = read_file(work_ / "chart.svg");
    EXPECT_TRUE(contains(svg, "gnuplot_plot_3"));
    EXPECT_FALSE(contains(svg, "gnuplot_plot_4"));
    for (const char* text :
         {">boundary type 0 (clamped at r0, guided at r1)<",
          ">boundary type 1 (simply supported at r0, guided at r1)<",
          ">boundary type 2 (clamped at r0, free of moment at r1)<", ">thickness h [in]<",
          ">largest |w| [in]<"}) {
        EXPECT_TRUE(contains(svg, text)) << text;
    }

    const auto png = run_ctl(
        with(with({"sweep", "--plot", "chart.png", "--y", "max_abs_Mr", "--x", "boundary_type"},
                  base_without({"thickness", "boundary_type"})),
             {"--vary", "boundary_type=0,1,2", "--vary", "thickness=1,2"}),
        work_.path());
    ASSERT_EQ(0, png.status) << png.err;
    EXPECT_EQ(0u, read_file(work_ / "chart.png").find("\x89PNG\r\n"));
}

TEST_F(SweepCommand, AChartWithoutAScratchDirectoryNamesTheTemporaryDirectory) {
    const std::string missing = (work_ / "no such dir").string();
    setenv("TMPDIR", missing.c_str(), 1);
    const auto result = run_ctl(
        with(with({"sweep", "--output", "s.csv", "--plot", "chart.svg", "--y", "max_abs_w"},
                  base_without({"thickness"})),
             {"--vary", "thickness=1,2"}),
        work_.path());
    unsetenv("TMPDIR");
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_TRUE(contains(result.err, "TMPDIR names " + missing + ", which is not a directory"))
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(work_ / "chart.svg"));
}

TEST(SweepChart, ALogSpacedParameterGetsALogAxis) {
    using namespace plate_ctl;
    const study s = make_study(parameter_values_of_file(ctl_test::example_parameters),
                               {"load=1:1000:4:log", "thickness=1,2"});
    study_results results;
    results.summaries.assign(8, case_summary{});
    results.done.assign(8, true);
    for (std::size_t c = 0; c < 8; ++c) results.summaries[c].max_abs_w = 1.0 + c;
    results.done[5] = false;
    chart_request request;
    request.parameter_study = &s;
    request.results = &results;
    request.quantity = 0;
    const std::vector<chart_curve> curves = chart_curves(request);
    ASSERT_EQ(2u, curves.size());
    EXPECT_EQ("thickness h = 1 mm", curves[0].title);
    EXPECT_EQ((std::vector<std::pair<double, double>>{{1, 1}, {10, 3}, {100, 5}, {1000, 7}}),
              curves[0].points);
    // An unfinished case leaves no point.
    EXPECT_EQ((std::vector<std::pair<double, double>>{{1, 2}, {10, 4}, {1000, 8}}),
              curves[1].points);
    EXPECT_TRUE(contains(chart_script(request, curves), "\nset logscale x\n"));
    request.x_axis = 1;
    EXPECT_FALSE(contains(chart_script(request, chart_curves(request)), "logscale"));
}

// Reads the summary workbook back with Python's openpyxl, where it is installed.
TEST_F(SweepCommand, WritesTheSummaryAsAWorkbook) {
    // The system's Python, where a Python of the user's own on PATH lacks it.
    std::string python;
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) {
            python = candidate;
            break;
        }
    }
    if (python.empty()) GTEST_SKIP() << "python3 with openpyxl is not installed";
    const std::vector<std::string> study =
        with(base_without({"thickness"}), {"--vary", "thickness=1:3:5"});
    ASSERT_EQ(0, run_ctl(with({"sweep", "--output", "s.xlsx"}, study), work_.path()).status);
    ASSERT_EQ(0, run_ctl(with({"sweep", "--output", "s.csv"}, study), work_.path()).status);
    ctl_test::write_file(work_ / "read.py",
                         "import openpyxl\n"
                         "book = openpyxl.load_workbook('s.xlsx')\n"
                         "print(book.sheetnames)\n"
                         "for row in book['summary'].iter_rows(values_only=True):\n"
                         "    print(','.join(repr(v) if isinstance(v, float) else str(v) for v in row))\n"
                         "print(book['study']['A6'].value, book['study']['D6'].value)\n");
    const std::string command = "cd '" + work_.path().string() + "' && " + python + " read.py > read.txt 2> read.err";
    ASSERT_EQ(0, std::system(command.c_str())) << read_file(work_ / "read.err");
    const csv_table read = parse_csv(read_file(work_ / "read.txt"));
    const csv_table csv = parse_csv(read_file(work_ / "s.csv"));
    ASSERT_EQ(csv.size() + 2, read.size());
    EXPECT_EQ("['summary'", read[0][0]);
    EXPECT_EQ(csv[0], read[1]);
    for (std::size_t r = 1; r < csv.size(); ++r) {
        ASSERT_EQ(csv[r].size(), read[r + 1].size());
        for (std::size_t c = 0; c + 1 < csv[r].size(); ++c) {
            // A workbook holds 16 significant digits.
            const double expected = number(csv[r][c]);
            EXPECT_NEAR(expected, number(read[r + 1][c]), std::fabs(expected) * 1e-15) << r << "," << c;
        }
        EXPECT_EQ("ok", read[r + 1].back());
    }
    EXPECT_EQ("thickness 1:3:5", read.back()[0]);
}

}  // namespace
