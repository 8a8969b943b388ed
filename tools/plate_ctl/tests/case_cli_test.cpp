// Case jobs from the command line: the case keys given by --set and by the
// lines of a file, what check, solve, sweep and design say of them and
// refuse (past --force where a case cannot be solved), and run, which hands
// no case job to the resident solver.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ctl_test_support.h"
#include "exports/plot_table.h"
#include "engine/solve_job.h"

using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using ctl_test::write_file;

namespace {

// The worked example's plate clamped outside and free inside, under a
// pressure.
const char case_lines[] = "outer_edge\t-\tclamped\ninner_edge\t-\tfree\npressure\tN/mm2\t0.1\n";

std::string case_file(const std::string& lines = case_lines) {
    return std::string(ctl_test::example_parameters) + lines;
}

// The same plate by --set.
const std::vector<std::string> case_set = {
    "--set",          "elastic_modulus=206000", "poisson_ratio=0.3", "thickness=3",
    "start_radius=10", "end_radius=50",          "interval_count=4",  "outer_edge=clamped",
    "inner_edge=free", "pressure=0.1"};

const char not_used[] =
    "a case job (inner_edge or outer_edge given): load_type, boundary_type and load (lines 2, 3 "
    "and 7) are not used";

// How many times `words` occurs in `text`.
std::size_t count_of(const std::string& text, const std::string& words) {
    std::size_t count = 0;
    for (std::size_t at = text.find(words); at != std::string::npos;
         at = text.find(words, at + 1)) {
        ++count;
    }
    return count;
}

TEST(CaseRun, RefusesACaseJobBeforeItWritesAnything) {
    ctl_test::temp_dir dir;
    write_file(dir / "case.txt", case_file());
    for (const auto& source :
         {std::vector<std::string>{"--input", (dir / "case.txt").string()}, case_set}) {
        const auto result = run_ctl(with({"run", "--dir", dir.path().string(), "--force"}, source));
        EXPECT_EQ(2, result.status) << result.err;
        EXPECT_EQ("", result.out);
        EXPECT_TRUE(contains(result.err,
                             "plate_ctl: run: the parameters describe a case job (inner_edge or "
                             "outer_edge given after line 10), which the resident solver cannot "
                             "compute"))
            << result.err;
        EXPECT_TRUE(contains(result.err, "compute it in this process with plate_ctl solve"))
            << result.err;
        EXPECT_EQ(std::vector<std::string>{"case.txt"}, ctl_test::entries(dir.path()));
    }
}

TEST(CaseSolve, SetAndTheFileGiveTheSameTableAndSayOnceWhatIsNotUsed) {
    ctl_test::temp_dir dir;
    write_file(dir / "case.txt", case_file());
    const auto by_file =
        run_ctl({"solve", "--input", (dir / "case.txt").string(), "--format", "csv"});
    ASSERT_EQ(0, by_file.status) << by_file.err;
    EXPECT_EQ(1u, count_of(by_file.err, not_used)) << by_file.err;
    const auto by_set = run_ctl(with({"solve", "--format", "csv"}, case_set));
    ASSERT_EQ(0, by_set.status) << by_set.err;
    EXPECT_EQ(by_file.out, by_set.out);
    EXPECT_EQ(by_file.err, by_set.err);
    // The plate is the case's: clamped outside, so no deflection at r = 50.
    EXPECT_TRUE(contains(by_file.out, "\n50,0,")) << by_file.out;
}

TEST(CaseSolve, ACaseThatCannotBeSolvedIsRefusedWithAndWithoutForce) {
    ctl_test::temp_dir dir;
    const struct {
        const char* lines;
        const char* says;
    } cases[] = {
        {"outer_edge\t-\tclamped\ninner_edge\t-\tfixed\n",
         "line 12, inner_edge \"fixed\" is no edge support"},
        {"outer_edge\t-\tclamped\ninner_edge\t-\tfree\npressure\t-\t0.1\npressure\t-\t0.2\n",
         "line 14 gives pressure again (first on line 13)"},
        {"outer_edge\t-\tguided\ninner_edge\t-\tfree\n", "no edge is supported"},
    };
    for (const auto& c : cases) {
        write_file(dir / "case.txt", case_file(c.lines));
        for (const bool force : {false, true}) {
            std::vector<std::string> args = {"solve", "--input", (dir / "case.txt").string(),
                                             "--output", (dir / "out.csv").string(), "--format",
                                             "csv"};
            if (force) args.push_back("--force");
            const auto result = run_ctl(args);
            EXPECT_EQ(2, result.status) << result.err;
            EXPECT_TRUE(contains(result.err,
                                 "plate_ctl: solve: the case cannot be solved as its lines "
                                 "describe it (--force does not change that):\n  "))
                << result.err;
            EXPECT_TRUE(contains(result.err, c.says)) << result.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
        }
        const auto checked = run_ctl({"check", (dir / "case.txt").string()});
        EXPECT_EQ(2, checked.status);
        EXPECT_TRUE(contains(checked.out, c.says)) << checked.out;
        EXPECT_TRUE(contains(checked.out, "and --force does not change that: the case cannot be "
                                          "solved as described"))
            << checked.out;
    }
}

TEST(CaseCheck, ListsTheCaseLinesAndTheThreeAsNotUsed) {
    ctl_test::temp_dir dir;
    write_file(dir / "case.txt", case_file() + "ring_force\tN\t 500 \nring_radius\tmm\t30\n");
    const auto result = run_ctl({"check", (dir / "case.txt").string()});
    EXPECT_EQ(0, result.status) << result.out << result.err;
    for (const char* line :
         {"2     load_type        \"0\"        not used  -\n",
          "7     load             \"1000\"     not used  N\n",
          "11    outer_edge       \"clamped\"  clamped   -\n",
          "13    pressure         \"0.1\"      0.1       N/mm^2\n",
          "14    ring_force       \" 500 \"    500       N\n", not_used}) {
        EXPECT_TRUE(contains(result.out, line)) << line << " in:\n" << result.out;
    }
}

TEST(CaseSweep, VariesEdgeWordsAndCaseNumbersIntoItsColumnsAndTableNames) {
    ctl_test::temp_dir dir;
    write_file(dir / "case.txt", case_file());
    const auto result = run_ctl(
        {"sweep", "--input", (dir / "case.txt").string(), "--vary",
         "outer_edge=simply_supported,clamped", "--vary", "pressure=0.1:0.3:3", "--tables",
         (dir / "tables").string()});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(0u, result.out.find("outer_edge,pressure [N/mm^2],max_abs_w [mm],")) << result.out;
    EXPECT_TRUE(contains(result.out, "\nsimply_supported,0.2,")) << result.out;
    EXPECT_TRUE(contains(result.out, "\nclamped,0.3,")) << result.out;
    EXPECT_EQ(1u, count_of(result.err, not_used)) << result.err;
    EXPECT_TRUE(contains(result.err, "every case: a case job")) << result.err;
    const auto tables = ctl_test::entries(dir / "tables");
    ASSERT_EQ(6u, tables.size());
    EXPECT_EQ("1_outer_edge=simply_supported_pressure=0.1.csv", tables[0]);
    // A case's table is the job that solve computes.
    const auto one =
        run_ctl(with({"solve", "--format", "csv"},
                     {"--set", "elastic_modulus=206000", "poisson_ratio=0.3", "thickness=3",
                      "start_radius=10", "end_radius=50", "interval_count=4",
                      "outer_edge=clamped", "inner_edge=free", "pressure=0.3"}));
    ASSERT_EQ(0, one.status) << one.err;
    EXPECT_EQ(one.out, read_file(dir / "tables" / "6_outer_edge=clamped_pressure=0.3.csv"));
}

TEST(CaseSweep, CasesThatCannotBeSolvedAreRefusedPastForceAndKeysNeedACase) {
    ctl_test::temp_dir dir;
    write_file(dir / "case.txt", case_file());
    const auto unsolvable = run_ctl({"sweep", "--input", (dir / "case.txt").string(), "--vary",
                                     "outer_edge=clamped,guided", "--force"});
    EXPECT_EQ(2, unsolvable.status);
    EXPECT_TRUE(contains(unsolvable.err,
                         "sweep: 1 of 2 cases describe a case that cannot be solved as given "
                         "(--force does not change that):\n  case 2 (outer_edge=guided): no edge "
                         "is supported"))
        << unsolvable.err;
    EXPECT_EQ("", unsolvable.out);
    const auto no_case =
        run_ctl({"sweep", "--input", PLATE_EXAMPLE_INPUT, "--vary", "pressure=0.1,0.2"});
    EXPECT_EQ(2, no_case.status);
    EXPECT_TRUE(contains(no_case.err, "--vary pressure: a case key, and the plate gives no "
                                      "inner_edge or outer_edge"))
        << no_case.err;
    const auto set_no_edge = run_ctl(
        {"sweep", "--set", "load_type=0", "boundary_type=0", "elastic_modulus=206000",
         "poisson_ratio=0.3", "load=1000", "start_radius=10", "end_radius=50",
         "interval_count=4", "ring_force=5", "--vary", "thickness=3,4"});
    EXPECT_EQ(2, set_no_edge.status);
    EXPECT_TRUE(contains(set_no_edge.err, "ring_force is a case key")) << set_no_edge.err;
}

TEST(CaseDesign, FindsACaseNumberOnlyWhereTheJobIsACase) {
    ctl_test::temp_dir dir;
    write_file(dir / "case.txt", case_file());
    const auto found = run_ctl({"design", "--input", (dir / "case.txt").string(), "--find",
                                "pressure", "--range", "0.1:2", "--limit",
                                "max_abs_sigma_r<=150", "--maximize"});
    ASSERT_EQ(0, found.status) << found.err;
    EXPECT_EQ(0u, found.out.find("pressure="));
    EXPECT_EQ(1u, count_of(found.err, not_used)) << found.err;
    // Sigma_r grows with the pressure, 20.3 N/mm^2 at 0.1 (the study above).
    const double answer = std::stod(found.out.substr(9));
    EXPECT_GT(answer, 0.5);
    EXPECT_LT(answer, 1);
    for (const auto& [source, find, says] :
         {std::tuple<std::string, std::string, std::string>{
              PLATE_EXAMPLE_INPUT, "pressure", "--find pressure: a case key, and the parameters "
                                               "give no inner_edge or outer_edge"},
          {(dir / "case.txt").string(), "load", "--find load: a case job"},
          {(dir / "case.txt").string(), "outer_edge", "--find outer_edge: an edge's support"}}) {
        const auto refused = run_ctl({"design", "--input", source, "--find", find, "--range",
                                      "0.1:2", "--limit", "max_abs_sigma_r<=150"});
        EXPECT_EQ(2, refused.status) << find;
        EXPECT_TRUE(contains(refused.err, says)) << refused.err;
    }
}

TEST(CaseWords, APlotTitleStatesTheEdgesAndLoadsInTheUnitsChosen) {
    const plate_ctl::prepared_job job = plate_ctl::prepare_job_file(
        case_file() + "inner_force\tN\t1000\nring_force\tN\t-5\nring_radius\tmm\t30\n");
    plate_ctl::plot_request request;
    request.parameters = job.parameters;
    request.rows = {plate_ctl::table_row{}, plate_ctl::table_row{}};
    EXPECT_EQ(
        "Outer edge clamped, inner edge free; pressure q = 0.1 N/mm^2, inner force 1000 N, ring "
        "force -5 N at r = 30 mm\nE = 206000 N/mm^2, ν = 0.3, h = 3 mm, r = 10 to 50 mm, N = 4",
        plate_ctl::plot_title(request));
    request.units = plate_ctl::unit_system::n_m;
    EXPECT_TRUE(contains(plate_ctl::plot_title(request), "pressure q = 0.1 Pa, inner force 1000 N"))
        << plate_ctl::plot_title(request);
    const plate_ctl::prepared_job solid =
        plate_ctl::prepare_job_file(ctl_test::example_with(8, "0") + "outer_edge\t-\tguided\n");
    request.parameters = solid.parameters;
    EXPECT_EQ(0u, plate_ctl::plot_title(request).find("Outer edge guided, solid plate; no load\n"));
}

}  // namespace
