// The `plate_ctl solve` command: what it prints and writes, what it leaves
// alone, its usage errors, and its tables against a real resident solver.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <ostream>
#include <sstream>

#include "ctl_test_support.h"
#include "engine/parameter_layout.h"
#include "engine/result_table.h"
#include "engine/solve_job.h"
#include "engine_names.h"

using namespace std::chrono_literals;
using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

const std::vector<std::string> example_set = ctl_test::example_set_args();

// A directory that holds a solver's three files, which solve must not touch.
class SolveCommand : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(work_ / "IN_FM.txt", "not these parameters\n");
        write_file(work_ / "flag.txt", "1");
        write_file(work_ / "OUT_M.xls", "not this table\n");
    }
    void expect_solver_files_untouched(std::vector<std::string> also = {}) {
        EXPECT_EQ("not these parameters\n", read_file(work_ / "IN_FM.txt"));
        EXPECT_EQ("1", read_file(work_ / "flag.txt"));
        EXPECT_EQ("not this table\n", read_file(work_ / "OUT_M.xls"));
        also.insert(also.end(), {"IN_FM.txt", "OUT_M.xls", "flag.txt"});
        std::sort(also.begin(), also.end());
        EXPECT_EQ(also, ctl_test::entries(work_.path()));
    }
    ctl_test::temp_dir work_;
};

TEST_F(SolveCommand, PrintsWhatRunPrintsAndTouchesNoSolverFile) {
    const auto result = run_ctl({"solve", "--input", PLATE_EXAMPLE_INPUT}, work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(ctl_test::example_table_text(), result.out);
    // Only the warnings of run's checks (the six decimals of a small curvature).
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(0u, line.find("plate_ctl: warning: ")) << line;
    }
    expect_solver_files_untouched();
}

TEST_F(SolveCommand, WritesTheSolversBytesFromSetValues) {
    const auto result =
        run_ctl(with({"solve", "--output", "table.xls"}, example_set), work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_EQ(ctl_test::example_table(), read_file(work_ / "table.xls"));
    expect_solver_files_untouched({"table.xls"});
}

TEST_F(SolveCommand, CsvOnStandardOutputWithTheUnitsAsked) {
    const auto result = run_ctl(
        {"solve", "--input", PLATE_EXAMPLE_INPUT, "--format", "csv", "--units", "N-m"},
        work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(0u, result.out.find("r [m],w [m],slope [rad],curvature [1/m],Mr [N*m/m],"
                                  "sigma_r [Pa],Pe [m],Mt [N*m/m],sigma_t [Pa],sigma_vm [Pa],"
                                  "sigma_tresca [Pa]\n10,0,0,-0.00036762450038512113,"))
        << result.out;
    // Six lines, LF only; the final row leaves Pe empty and has the stresses.
    EXPECT_EQ(6, std::count(result.out.begin(), result.out.end(), '\n'));
    EXPECT_EQ(std::string::npos, result.out.find('\r'));
    EXPECT_TRUE(contains(result.out, "\n50,-0.05158570336545884,2.710505431213761e-20,"
                                     "0.0001352817527464131,-68.90449714061809,"
                                     "-45.93633142707873,,-20.671349142185427,"
                                     "-13.780899428123618,40.82910445421198,"
                                     "45.93633142707873\n"))
        << result.out;
    expect_solver_files_untouched();
}

// One interval, clamped and guided: the slope is 0 at both rows, the last a
// rounding residue that prints "-0.000000". No warning names the column, and
// --accuracy gives it no relative error.
TEST_F(SolveCommand, AColumnZeroToRoundingIsNotWarnedAbout) {
    const auto result =
        run_ctl(with({"solve", "--accuracy"}, ctl_test::example_set_args(1)), work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(contains(result.out, "50.000000\t-0.051570\t-0.000000\t")) << result.out;
    EXPECT_FALSE(contains(result.err, "column 3")) << result.err;
    EXPECT_TRUE(contains(result.err, "column 4 (curvature)")) << result.err;
    EXPECT_TRUE(contains(result.err, "slope    ")) << result.err;
    EXPECT_TRUE(contains(result.err, "no relative error: the column is zero to rounding"))
        << result.err;
}

struct advice_case {
    const char* name;
    std::vector<std::string> values;  // after the worked example's
    const char* units;
    const char* said;                  // in the deflection's warning
};

void PrintTo(const advice_case& c, std::ostream* out) { *out << c.name; }

class LengthAdvice : public ::testing::TestWithParam<advice_case> {};

// A plate thirty times the worked example's thickness, whose deflections stay
// below 0.001: the advice follows --units and what the values are in.
TEST_P(LengthAdvice, FollowsTheUnitsOfTheValues) {
    ctl_test::temp_dir work;
    std::vector<std::string> args = {"solve", "--units", GetParam().units, "--set"};
    for (const std::string& value : GetParam().values) args.push_back(value);
    const auto result = run_ctl(args, work.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(contains(result.err, "column 2 (deflection) never reaches 0.001")) << result.err;
    EXPECT_TRUE(contains(result.err, GetParam().said)) << result.err;
}

const std::vector<std::string> thick_in_mm = {
    "load_type=0",  "boundary_type=0",  "elastic_modulus=206000", "poisson_ratio=0.3",
    "thickness=30", "load=1000",        "start_radius=10",        "end_radius=50",
    "interval_count=4"};
const std::vector<std::string> in_m = {
    "load_type=0",     "boundary_type=0", "elastic_modulus=2.06e11", "poisson_ratio=0.3",
    "thickness=0.003", "load=1000",       "start_radius=0.01",       "end_radius=0.05",
    "interval_count=4"};
const std::vector<std::string> in_inches = {
    "load_type=0",      "boundary_type=0", "elastic_modulus=30e6", "poisson_ratio=0.3",
    "thickness=0.5",    "load=100",        "start_radius=0.5",     "end_radius=2",
    "interval_count=4"};

INSTANTIATE_TEST_SUITE_P(
    Units, LengthAdvice,
    ::testing::Values(
        advice_case{"mm_under_n_mm", thick_in_mm, "N-mm", "the lengths are in mm already"},
        advice_case{"m_under_n_m", in_m, "N-m", "(mm rather than m: every value in N and mm"},
        advice_case{"m_under_n_mm", in_m, "N-mm", "(mm rather than m: every value in N and mm"},
        advice_case{"inches_under_lbf_in", in_inches, "lbf-in", "the lengths are in inches"},
        advice_case{"inches_under_n_mm", in_inches, "N-mm", "the lengths are in inches"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SolveCommand, AnswersAJobOfFortyIntervalsAtOnce) {
    const auto result = run_ctl(
        with({"solve", "--format", "csv"},
             {"--set", "load_type=0", "boundary_type=0", "elastic_modulus=206000", "poisson_ratio=0.3",
              "thickness=3", "load=1000", "start_radius=10", "end_radius=50",
              "interval_count=40"}),
        work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(42, std::count(result.out.begin(), result.out.end(), '\n'));
    // No handshake: far below the resident solver's one-second period, even
    // on a loaded machine (the benchmark measures it properly).
    EXPECT_LT(result.elapsed, 5s);
}

// At an edge free of moment the tangential stress is the plate's largest,
// where the radial one is zero: solve and sweep say so, once; a plate whose
// radial stress is its largest gets no word.
TEST_F(SolveCommand, SaysWhenTheTangentialStressOutweighsTheRadialOne) {
    const std::vector<std::string> free_edge = {
        "load_type=0",  "elastic_modulus=206000", "poisson_ratio=0.3", "load=200",
        "start_radius=5", "end_radius=40",        "interval_count=40"};
    const auto solved =
        run_ctl(with({"solve", "--set", "boundary_type=1", "thickness=1"}, free_edge), work_.path());
    EXPECT_EQ(0, solved.status) << solved.err;
    EXPECT_TRUE(contains(solved.err,
                         "plate_ctl: warning: the largest |sigma_t| is 382.971 N/mm^2 at r = 5, "
                         "3.73448 times the largest |sigma_r| (102.55 N/mm^2 at r = 40); "))
        << solved.err;
    EXPECT_EQ(1, std::count(solved.err.begin(), solved.err.end(), '\n')) << solved.err;

    const auto clamped = run_ctl(with({"solve"}, example_set), work_.path());
    EXPECT_EQ(0, clamped.status) << clamped.err;
    EXPECT_FALSE(contains(clamped.err, "sigma_t")) << clamped.err;

    const auto swept = run_ctl(with(with({"sweep", "--set"}, free_edge),
                                    {"--vary", "boundary_type=0,1", "--vary", "thickness=1,2"}),
                               work_.path());
    EXPECT_EQ(0, swept.status) << swept.err;
    EXPECT_TRUE(contains(swept.err,
                         "plate_ctl: warning: in 2 of 4 cases the tangential or an equivalent "
                         "stress is more than 10 % above the largest |sigma_r|; most so at "
                         "boundary_type=1, thickness=1: the largest |sigma_t| is 382.971"))
        << swept.err;
}

TEST_F(SolveCommand, AWorkbookThatCannotBeWrittenIsAFailure) {
    std::filesystem::create_directory(work_ / "book.xlsx");
    ctl_test::write_file(work_ / "book.xlsx" / "keep", "x");
    const auto result = run_ctl(
        with({"solve", "--format", "xlsx", "--output", "book.xlsx"}, example_set), work_.path());
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "cannot write the workbook")) << result.err;
    EXPECT_EQ("x", read_file(work_ / "book.xlsx" / "keep"));
    expect_solver_files_untouched({"book.xlsx"});
}

struct solve_usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* fragment;
};

void PrintTo(const solve_usage_case& c, std::ostream* out) { *out << c.name; }

class SolveUsage : public ::testing::TestWithParam<solve_usage_case> {};

TEST_P(SolveUsage, ExitsTwoAndWritesNothing) {
    ctl_test::temp_dir work;
    const auto result = run_ctl(GetParam().args, work.path());
    EXPECT_EQ(2, result.status) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(contains(result.err, GetParam().fragment)) << result.err;
    EXPECT_EQ(std::vector<std::string>{}, ctl_test::entries(work.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolveUsage,
    ::testing::Values(
        solve_usage_case{"no_parameters", {"solve"}, "--input FILE or --set"},
        solve_usage_case{"input_and_set", with({"solve", "--input", PLATE_EXAMPLE_INPUT}, example_set),
                         "not both"},
        solve_usage_case{"bad_value",
                         {"solve", "--set", "load_type=0", "boundary_type=0",
                          "elastic_modulus=206000", "poisson_ratio=0.3", "thickness=3mm",
                          "load=1000", "start_radius=10", "end_radius=50", "interval_count=4"},
                         "thickness='3mm'"},
        solve_usage_case{"unknown_format", with({"solve", "--format", "ods"}, example_set), "ods"},
        solve_usage_case{"unknown_units", with({"solve", "--units", "cgs"}, example_set), "cgs"},
        solve_usage_case{"xlsx_without_output", with({"solve", "--format", "xlsx"}, example_set),
                         "--output FILE"},
        solve_usage_case{"output_in_missing_dir",
                         with({"solve", "--output", "nowhere/t.csv"}, example_set), "nowhere"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter check of run: problems refuse the job, --force computes it.
TEST_F(SolveCommand, RefusesParametersThatSpoilTheJobUnlessForced) {
    std::vector<std::string> args = {"solve", "--set"};
    for (const std::string& arg : example_set) {
        if (arg.rfind("--", 0) == 0) continue;
        args.push_back(arg.rfind("interval_count=", 0) == 0 ? "interval_count=0" : arg);
    }
    const auto refused = run_ctl(args, work_.path());
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("", refused.out);
    EXPECT_TRUE(contains(refused.err, "interval_count")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "--force")) << refused.err;

    args.push_back("--force");
    // Computed and printed: the header and the final row at the start
    // radius, of NaNs; as with run, a table of NaNs is no success.
    const auto forced = run_ctl(args, work_.path());
    EXPECT_EQ(1, forced.status) << forced.err;
    EXPECT_TRUE(contains(forced.out, "\n10.000000\t0.000000\t0.000000\t-nan\tnan\tnan\n"))
        << forced.out;
    EXPECT_TRUE(contains(forced.err, "holds -nan in line 2")) << forced.err;
    expect_solver_files_untouched();
}

// The resident solver and solve, job after job, byte for byte.
class AgainstTheSolver : public ::testing::Test {
protected:
    void TearDown() override {
        const pid_t pid = ctl_test::recorded_pid(solver_dir_.path());
        if (pid > 0 && ctl_test::process_alive(pid)) kill(pid, SIGKILL);
    }
    ctl_test::temp_dir solver_dir_;
    ctl_test::temp_dir caller_;
};

TEST_F(AgainstTheSolver, EveryJobGivesTheSameTableBytes) {
    const std::string dir = solver_dir_.path().string();
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir}, caller_.path(), 30s).status);
    // Jobs that pass the parameter check: every edge type, both load types,
    // inward, many intervals, every digit of large values, radii on exact
    // ties. Boundary types 0, 1 and 2 start afresh, so no job depends on the
    // ones before it; the degenerate jobs are compared in-process.
    const std::vector<std::vector<std::string>> jobs = {
        {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "4"},
        {"1", "1", "110000", "0.34", "1.5", "0.2", "2", "40", "16"},
        {"1", "2", "45000", "0.35", "4", "0.8", "20", "200", "30"},
        {"1", "1", "70000", "0.33", "2", "0.05", "60", "5", "30"},
        {"1", "0", "206000", "0.3", "3", "0.1", "1", "100", "1500"},
        {"0", "0", "206000", "0.311", "3", "1e16", "1", "1000", "50"},
        {"0", "2", "70000", "0.45", "2", "9.87654321987654321e15", "2", "400", "35"},
        {"1", "0", "206000", "0.3", "3", "0.5", "0.0078125", "0.1796875", "1"},
    };
    const char* names[] = {"load_type",    "boundary_type", "elastic_modulus",
                           "poisson_ratio", "thickness",     "load",
                           "start_radius",  "end_radius",    "interval_count"};
    int index = 0;
    for (const auto& values : jobs) {
        std::vector<std::string> set{"--set"};
        for (std::size_t i = 0; i < values.size(); ++i) set.push_back(std::string(names[i]) + "=" + values[i]);
        const std::string job = "job" + std::to_string(index++);
        const auto run = run_ctl(with({"run", "--dir", dir, "--output", job + ".run"}, set),
                                 caller_.path(), 60s);
        ASSERT_EQ(0, run.status) << job << ": " << run.err;
        const auto solve =
            run_ctl(with({"solve", "--output", job + ".solve"}, set), caller_.path(), 60s);
        ASSERT_EQ(0, solve.status) << job << ": " << solve.err;
        const std::string table = read_file(caller_ / (job + ".run"));
        EXPECT_GT(table.size(), 50u) << job;
        EXPECT_EQ(table, read_file(caller_ / (job + ".solve"))) << job;
    }
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir}, caller_.path(), 30s).status);
}

// run exports the table it received: the six decimals as the solver printed
// them, and the stresses of the same job computed here, as CSV, as a workbook
// and as a plot titled with the plate.
TEST_F(AgainstTheSolver, RunExportsTheValuesOfTheTableItReceived) {
    const std::string dir = solver_dir_.path().string();
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir}, caller_.path(), 30s).status);
    const auto csv = run_ctl(
        with({"run", "--dir", dir, "--format", "csv", "--plot", "run.svg"}, example_set),
        caller_.path(), 60s);
    EXPECT_EQ(0, csv.status) << csv.err;
    EXPECT_EQ(
        "r [mm],w [mm],slope [rad],curvature [1/mm],Mr [N*mm/mm],sigma_r [N/mm^2],Pe [mm],"
        "Mt [N*mm/mm],sigma_t [N/mm^2],sigma_vm [N/mm^2],sigma_tresca [N/mm^2]\n"
        "10,0,0,-0.000368,187.246105,124.830737,0,"
        "56.173831624781414,37.44922108318761,110.95198592146849,124.83073694395873\n"
        "20,-0.011193,-0.001763,-6.3e-05,45.498024,30.332016,-0.002645,"
        "54.50800323161956,36.33866882107971,33.73877526880626,36.33866882107971\n"
        "30,-0.030004,-0.001835,3.7e-05,-9.41826,-6.27884,-0.002753,"
        "25.532965429990124,17.02197695332675,20.881805632769648,23.300817141495163\n"
        "40,-0.045453,-0.001159,9.5e-05,-43.718896,-29.145931,-0.001738,"
        "0.31176873667742905,0.20784582445161937,29.250407296760226,29.35377636675285\n"
        "50,-0.051586,0,0.000135,-68.904497,-45.936331,,"
        "-20.671349142185427,-13.780899428123618,40.82910445421198,45.93633142707873\n",
        csv.out);
    EXPECT_TRUE(contains(read_file(caller_ / "run.svg"),
                         "Total force P = 1000 N, clamped at r0, guided at r1"));

    const auto book = run_ctl(
        with({"run", "--dir", dir, "--format", "xlsx", "--output", "run.xlsx"}, example_set),
        caller_.path(), 60s);
    EXPECT_EQ(0, book.status) << book.err;
    EXPECT_EQ("PK", read_file(caller_ / "run.xlsx").substr(0, 2));
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir}, caller_.path(), 30s).status);
}

// The comma-separated cells of each line after a CSV's header.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream split(line + ",");
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

double read_cell(const std::string& cell) {
    char* end = nullptr;
    const double value = std::strtod(cell.c_str(), &end);
    EXPECT_EQ('\0', *end) << cell;
    return value;
}

// run's CSV holds, row for row, the seven values of the solver's table read
// back from its six decimals and the four stresses of the job computed here,
// bit for bit; the same whether the verification computed the job (its rows
// are taken) or was told not to (the job is computed for the export).
TEST_F(AgainstTheSolver, RunTakesTheStressesOfTheJobComputedHereRowForRow) {
    const std::string dir = solver_dir_.path().string();
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir}, caller_.path(), 30s).status);
    for (const auto& set : {ctl_test::example_set_args(30, "1", "1"),
                            ctl_test::example_set_args(25, "0", "2"),
                            ctl_test::example_set_args(40, "1", "0")}) {
        const plate_ctl::solved_job own = plate_ctl::solve_job(plate_ctl::lay_out_parameter_file(
            plate_ctl::values_from_assignments({set.begin() + 1, set.end()})));
        const std::vector<plate_ctl::table_row> printed = plate_ctl::parse_table(own.table, "own");
        const std::string job = set[2] + " " + set[1];
        const auto verified = run_ctl(with({"run", "--dir", dir, "--format", "csv"}, set),
                                      caller_.path(), 60s);
        ASSERT_EQ(0, verified.status) << job << ": " << verified.err;
        const auto unverified = run_ctl(
            with({"run", "--dir", dir, "--format", "csv", "--no-verify"}, set), caller_.path(), 60s);
        ASSERT_EQ(0, unverified.status) << job << ": " << unverified.err;
        EXPECT_EQ(verified.out, unverified.out) << job;

        const auto rows = csv_rows(verified.out);
        ASSERT_EQ(own.rows.size(), rows.size()) << job;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(11u, rows[r].size()) << job << " row " << r;
            for (std::size_t c = 0; c < 7; ++c) {
                const auto column = plate_ctl::result_column::index(c);
                if (column == plate_ctl::result_column::pitch_error && !printed[r].sampled) {
                    EXPECT_EQ("", rows[r][c]);
                    continue;
                }
                EXPECT_EQ(plate_test::bits(plate_ctl::column_value(printed[r], column)),
                          plate_test::bits(read_cell(rows[r][c])))
                    << job << " row " << r << " column " << c;
            }
            const plate_ctl::table_row& exact = own.rows[r];
            const double stresses[4] = {exact.tangential_moment, exact.tangential_stress,
                                        exact.von_mises, exact.tresca};
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(plate_test::bits(stresses[k]), plate_test::bits(read_cell(rows[r][7 + k])))
                    << job << " row " << r << " column " << 7 + k;
            }
        }
    }
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir}, caller_.path(), 30s).status);
}

// A job of boundary type 3 goes on from the solver's previous job, which this
// process cannot compute: its stress cells are empty, and run says so once.
TEST_F(AgainstTheSolver, RunOfBoundaryTypeThreeLeavesTheStressesEmpty) {
    const std::string dir = solver_dir_.path().string();
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir}, caller_.path(), 30s).status);
    ASSERT_EQ(0, run_ctl(with({"run", "--dir", dir}, example_set), caller_.path(), 60s).status);
    const auto csv = run_ctl(
        with({"run", "--dir", dir, "--format", "csv"}, ctl_test::example_set_args(4, "0", "3")),
        caller_.path(), 60s);
    ASSERT_EQ(0, csv.status) << csv.err;
    const std::string warning =
        "plate_ctl: warning: Mt, sigma_t, sigma_vm and sigma_tresca are left empty: boundary "
        "type 3 continues from the solver's previous job, whose state this process does not "
        "have\n";
    const std::size_t at = csv.err.find(warning);
    EXPECT_NE(std::string::npos, at) << csv.err;
    EXPECT_EQ(std::string::npos, csv.err.find(warning, at + 1)) << csv.err;
    const auto rows = csv_rows(csv.out);
    ASSERT_EQ(5u, rows.size()) << csv.out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(11u, rows[r].size()) << csv.out;
        for (std::size_t c = 0; c < 6; ++c) EXPECT_NE("", rows[r][c]) << r << " " << c;
        EXPECT_EQ(r + 1 < rows.size(), !rows[r][6].empty()) << r;
        for (std::size_t c = 7; c < 11; ++c) EXPECT_EQ("", rows[r][c]) << r << " " << c;
    }
    // A workbook of the same job: written, its stress cells blank.
    const auto book = run_ctl(with({"run", "--dir", dir, "--format", "xlsx", "--output", "t3.xlsx"},
                                   ctl_test::example_set_args(4, "0", "3")),
                              caller_.path(), 60s);
    EXPECT_EQ(0, book.status) << book.err;
    EXPECT_TRUE(contains(book.err, warning)) << book.err;
    EXPECT_EQ("PK", read_file(caller_ / "t3.xlsx").substr(0, 2));
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir}, caller_.path(), 30s).status);
}

// run says what solve says of a plate whose tangential stress outweighs its
// radial one, from the job computed here: when it verifies the table, and
// when it exports the stresses without verifying.
TEST_F(AgainstTheSolver, RunSaysWhenTheTangentialStressOutweighsTheRadialOne) {
    const std::string dir = solver_dir_.path().string();
    ASSERT_EQ(0, run_ctl({"start", "--dir", dir}, caller_.path(), 30s).status);
    const std::vector<std::string> free_edge = {
        "--set", "load_type=0", "boundary_type=1", "elastic_modulus=206000", "poisson_ratio=0.3",
        "thickness=1", "load=200", "start_radius=5", "end_radius=40", "interval_count=40"};
    const std::string said = "plate_ctl: warning: the largest |sigma_t| is 382.971 N/mm^2 at r = 5";
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{}, std::vector<std::string>{"--no-verify", "--format", "csv"}}) {
        const auto ran = run_ctl(with(with({"run", "--dir", dir}, how), free_edge), caller_.path(), 60s);
        EXPECT_EQ(0, ran.status) << ran.err;
        EXPECT_TRUE(contains(ran.err, said)) << ran.err;
    }
    EXPECT_EQ(0, run_ctl({"stop", "--dir", dir}, caller_.path(), 30s).status);
}

}  // namespace
