// The checks of a received table: its structure against the job's
// parameters, and its bytes against the same job computed here. Each spoiled
// table is the worked example's (a header, four sampled rows, the final row)
// changed in the way a second solver, another program or a cut write spoils
// one, and each check must name the first line that is wrong.
#include "engine/table_verify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/plate_error.h"
#include "support/test_files.h"

using plate_test::contains;
using plate::check_table_structure;
using plate::job_parameters;
using plate::table_fault;

namespace {

// The worked example's parameters, with some changed by name.
std::string parameters_with(const std::string& name = "", const std::string& value = "") {
    std::string file;
    const std::string example = plate_test::example_parameters;
    std::size_t start = 0;
    while (start < example.size()) {
        const std::size_t end = example.find('\n', start);
        std::string line = example.substr(start, end - start);
        // The tab after the name keeps a name from matching a longer one that starts the same way,
        // as load would match load_type. A name that no line starts with changes nothing and
        // raises no error.
        if (!name.empty() && line.rfind(name + "\t", 0) == 0) {
            // Only the text after the last tab is replaced, so whatever columns stand between the
            // name and the value are kept.
            line = line.substr(0, line.rfind('\t') + 1) + value;
        }
        file += line + "\n";
        // The example must end with a line feed: without one, find gives npos, end + 1 wraps to 0
        // and the loop starts again from the first line.
        start = end + 1;
    }
    return file;
}

// Unchanged example: start radius 10, end radius 50 and 4 intervals, so a whole table has six
// lines: the header, rows at 10, 20, 30 and 40, and the final row at 50.
job_parameters example_job() { return plate::read_job_parameters(parameters_with()); }

// The lines of a table, each with its line end.
std::vector<std::string> lines_of(const std::string& table) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < table.size()) {
        const std::size_t end = table.find('\n', start);
        // A last piece without a line feed still counts as a line and runs to the end of the
        // table. A table that ends in a line feed gives no empty line after it.
        const std::size_t next = end == std::string::npos ? table.size() : end + 1;
        lines.push_back(table.substr(start, next - start));
        start = next;
    }
    return lines;
}

// Undoes lines_of. It adds no line ends, so a line put in by a test must bring its own CR LF
// unless the lack of one is what is tested.
std::string joined(const std::vector<std::string>& lines) {
    std::string table;
    for (const std::string& line : lines) table += line;
    return table;
}

// Replaces line `number` (from 1) of the example table.
std::string with_line(int number, const std::string& line) {
    std::vector<std::string> lines = lines_of(plate_test::example_table());
    // The number must lie from 1 to 6, the lines of the example table, since the index is not
    // checked.
    lines[number - 1] = line;
    return joined(lines);
}

// A NaN as the solver prints one here: the C library's spelling, "-nan" with
// glibc, "nan" with mingw-w64, which prints no sign.
const std::string nan_field = [] {
    char text[16];
    // Printing through the same C library, rather than writing the text out, lets the ANaN case
    // expect whatever spelling this platform gives.
    std::snprintf(text, sizeof text, "%f", -std::numeric_limits<double>::quiet_NaN());
    return std::string(text);
}();

// One way to spoil the table and the fault it must give. The table is a function, so it is built,
// and where needed solved, only when its test runs and not while the program starts up.
struct spoiled_case {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest demands.
    const char* name;
    std::function<std::string()> table;
    long long line;       // the line that must be named
    std::string problem;  // a part of what must be said about it
    // Compared with the escaped text of the line: a tab appears as \x09 and a NUL as \x00, hence
    // the doubled backslashes in the cases.
    std::string holds;    // a part of what it must be shown to hold
};

const spoiled_case spoiled_cases[] = {
    {"CutMidField", [] { const std::string t = plate_test::example_table(); return t.substr(0, t.size() - 12); },
     6, "cut short in this line", "\"50.000000\\x09-0.051586"},
    {"CutAfterARow", [] { std::vector<std::string> l = lines_of(plate_test::example_table()); l.pop_back(); return joined(l); },
     6, "should be the final row, but the table ends before it", "nothing"},
    {"HeaderOnly", [] { return lines_of(plate_test::example_table())[0]; },
     2, "should be sampled row 1 of 4, but the table ends before it", "nothing"},
    {"Empty", [] { return std::string(); }, 1, "should be the header", "nothing"},
    {"NulBytesOverARow", [] { return with_line(3, std::string(70, '\0') + "\r\n"); },
     3, "byte 1 of the line is a NUL byte", "\\x00\\x00"},
    {"NulBytesAfterTheTable", [] { return plate_test::example_table() + std::string(100000, '\0'); },
     7, "nothing may follow the final row", "... (100000 bytes)"},
    {"ARowTwice", [] {
         std::vector<std::string> l = lines_of(plate_test::example_table());
         l.insert(l.begin() + 3, l[3]);
         return joined(l);
     },
     5, "the radius 30.000000 after 30.000000", "\"30.000000\\x09-0.030004\\x09"},
    {"RadiiFalling", [] {
         std::vector<std::string> l = lines_of(plate_test::example_table());
         std::swap(l[2], l[3]);
         return joined(l);
     },
     4, "the radii rise from row to row", "20.000000"},
    {"AnotherJobsTableWithMoreRows", [] { return plate::solve_job(parameters_with("interval_count", "10")).table; },
     6, "the final row has 6 tab-separated fields, this line 7", "26.000000"},
    {"AnotherJobsTableWithFewerRows", [] { return plate::solve_job(parameters_with("interval_count", "3")).table; },
     5, "sampled row 4 of 4, but a sampled row has 7 tab-separated fields, this line 6", "50.000000"},
    {"AnotherJobsTableFromAnotherStart", [] { return plate::solve_job(parameters_with("start_radius", "12")).table; },
     2, "the first radius, 12.000000, is not the start radius 10.000000", "12.000000"},
    {"BareLineFeeds", [] {
         std::string t = plate_test::example_table();
         std::string out;
         // Every line loses its CR, but only the first wrong line is reported, which is the
         // header.
         for (char c : t) if (c != '\r') out += c;
         return out;
     },
     1, "bare LF instead of CR LF", "\\x94\\xBC"},
    {"AHeaderInUtf8", [] { return with_line(1, "\xE5\x8D\x8A\xE5\xBE\x84\tw\tslope\tcurvature\tMr\tsr\tPe\r\n"); },
     1, "not the header's bytes", "\\xE5\\x8D"},
    {"ACrWithinALine", [] { return with_line(4, "30.000000\t-0.030004\r\t-0.001835\t0.000037\t-9.418260\t-6.278840\t-0.002753\r\n"); },
     4, "a CR within the line", "\\x0D"},
    {"AFieldMissing", [] { return with_line(3, "20.000000\t-0.011193\t-0.001763\t-0.000063\t45.498024\t30.332016\r\n"); },
     3, "a sampled row has 7 tab-separated fields, this line 6", "45.498024"},
    {"AFieldEmpty", [] { return with_line(3, "20.000000\t\t-0.001763\t-0.000063\t45.498024\t30.332016\t-0.002645\r\n"); },
     3, "field 2 (deflection) is empty", "20.000000"},
    {"AnExponent", [] { return with_line(3, "2e+01\t-0.011193\t-0.001763\t-0.000063\t45.498024\t30.332016\t-0.002645\r\n"); },
     3, "field 1 (radius) \"2e+01\" is not a number as the solver prints it", "2e+01"},
    {"FiveDecimals", [] { return with_line(3, "20.000000\t-0.01119\t-0.001763\t-0.000063\t45.498024\t30.332016\t-0.002645\r\n"); },
     3, "field 2 (deflection) \"-0.01119\" is not a number", "-0.01119"},
    {"APlusSign", [] { return with_line(4, "30.000000\t-0.030004\t-0.001835\t+0.000037\t-9.418260\t-6.278840\t-0.002753\r\n"); },
     4, "field 4 (curvature) \"+0.000037\"", "+0.000037"},
    {"ALeadingZero", [] { return with_line(5, "040.000000\t-0.045453\t-0.001159\t0.000095\t-43.718896\t-29.145931\t-0.001738\r\n"); },
     5, "field 1 (radius) \"040.000000\"", "040.000000"},
    {"ANaN", [] { return with_line(4, "30.000000\t-0.030004\t-0.001835\t0.000037\t" + nan_field + "\t-6.278840\t-0.002753\r\n"); },
     4, "field 5 (moment Mr) is " + nan_field + ": not a finite number", nan_field},
    {"AnInfinity", [] { return with_line(6, "50.000000\t-0.051586\t0.000000\t0.000135\t-68.904497\tinf\r\n"); },
     6, "field 6 (stress sigma_r) is inf: not a finite number", "inf"},
    {"AVeryLongLine",
     [] { return with_line(3, "20.000000\t" + std::string(5000, 'x') + "\t-0.001763\t-0.000063\t45.498024\t30.332016\t-0.002645\r\n"); },
     3, "field 2 (deflection) \"xxxx", "... (5060 bytes)"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// spoiled_case. Without it, a failure would print the struct as raw bytes.
void PrintTo(const spoiled_case& c, std::ostream* out) { *out << c.name; }

class SpoiledTable : public ::testing::TestWithParam<spoiled_case> {};

// Runs once for each entry of spoiled_cases, always against the unchanged example job. The length
// limit at the end allows 100 bytes of the line at four characters each, as in \x00, and 40
// characters for what surrounds them: 440 in all, even for the line of 100000 NULs.
TEST_P(SpoiledTable, TheFirstWrongLineIsNamedWithWhatItHolds) {
    const spoiled_case& c = GetParam();
    const std::optional<table_fault> fault = check_table_structure(c.table(), example_job());
    // An ASSERT, because the lines below read through the optional, which must not be empty there.
    ASSERT_TRUE(fault.has_value()) << "the spoiled table passed";
    EXPECT_EQ(c.line, fault->line) << plate::describe(*fault);
    EXPECT_TRUE(contains(fault->problem, c.problem)) << fault->problem;
    EXPECT_TRUE(contains(fault->holds, c.holds)) << fault->holds;
    // A line is shown cut, never whole when long.
    EXPECT_LE(fault->holds.size(), 4u * 100 + 40) << fault->holds;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoiledTable, ::testing::ValuesIn(spoiled_cases),
                         [](const ::testing::TestParamInfo<spoiled_case>& info) {
                             return std::string(info.param.name);
                         });

// The cases above look only for parts of the fault; this one pins the whole sentence that describe
// builds from its line, contents and problem, using the same 12-byte cut as CutMidField.
TEST(TableStructure, TheMessageNamesTheLineWhatItShouldBeAndWhatItHolds) {
    const std::string table = plate_test::example_table();
    const std::optional<table_fault> fault =
        check_table_structure(table.substr(0, table.size() - 12), example_job());
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ("line 6 holds \"50.000000\\x09-0.051586\\x090.000000\\x090.000135\\x09-68.904497\\x09\": "
              "it should be the final row, but the table is cut short in this line: it has no line end",
              plate::describe(*fault));
}

// Tables that the solver's own code writes pass, whatever the job's shape.
TEST(TableStructure, EveryTableTheSolverWritesPasses) {
    // Each inner list holds names and values in turn, all applied to one file. The empty list is
    // the example job itself.
    const std::vector<std::vector<std::string>> jobs = {
        {},
        {"interval_count", "1"},
        {"interval_count", "20000"},
        {"start_radius", "50", "end_radius", "10"},          // integrated inward: radii fall
        {"start_radius", "10", "end_radius", "10.000001"},   // radii that print alike
        {"boundary_type", "1"},                              // -0.000000 in its first row
        {"boundary_type", "2", "load_type", "1"},
    };
    for (const std::vector<std::string>& changes : jobs) {
        std::string file = parameters_with();
        std::string label;
        for (std::size_t i = 0; i + 1 < changes.size(); i += 2) {
            // The name must occur in the file: otherwise at is npos and substr throws
            // out_of_range, where parameters_with would quietly leave the file unchanged.
            const std::size_t at = file.find(changes[i] + "\t");
            const std::size_t end = file.find('\n', at);
            const std::string line = file.substr(at, end - at);
            // Edits the same text in each round, so a job can change several parameters, which
            // parameters_with cannot do.
            file.replace(at, end - at, line.substr(0, line.rfind('\t') + 1) + changes[i + 1]);
            label += changes[i] + "=" + changes[i + 1] + " ";
        }
        const plate::solved_job solved = plate::solve_job(file);
        // Checks against the parameters that solve_job read from this very file, so the expected
        // row count and radii belong to the table.
        const std::optional<table_fault> fault = check_table_structure(solved.table, solved.parameters);
        // The text after << is evaluated only when the expectation fails, so fault is read through
        // only when it holds something.
        EXPECT_FALSE(fault.has_value()) << label << plate::describe(*fault);
    }
}

// Jobs with no spacing (no interval, or start and end at one radius) divide
// by zero: their tables are well-formed but not finite, and say so.
TEST(TableStructure, ATableOfADegenerateJobIsReportedAsNotFinite) {
    for (const char* count : {"0", "-3"}) {
        SCOPED_TRACE(count);
        const plate::solved_job solved = plate::solve_job(parameters_with("interval_count", count));
        ASSERT_EQ(2u, lines_of(solved.table).size()) << "the header and the final row";
        const std::optional<table_fault> fault = check_table_structure(solved.table, solved.parameters);
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(2, fault->line);
        EXPECT_TRUE(contains(fault->problem, "should be the final row, but field 4 (curvature) is"));
        // Leaves out the sign, so that it matches both "-nan" and "nan".
        EXPECT_TRUE(contains(fault->problem, "nan: not a finite number")) << fault->problem;
    }
}

// ---- the bytes against the job computed here ---------------------------------

TEST(TableBytes, TheSolversOwnTableIsTheSameBytes) {
    // An empty result means that no line differs, so false is the passing answer here.
    EXPECT_FALSE(plate::compare_with_own_solve(plate_test::example_table(), parameters_with()));
}

TEST(TableBytes, TheFirstDifferingLineIsNamedWithBothContents) {
    // One digit of the deflection in line 4: structurally sound, but not this job's.
    const std::string changed =
        with_line(4, "30.000000\t-0.030005\t-0.001835\t0.000037\t-9.418260\t-6.278840\t-0.002753\r\n");
    // Shows that the structural check cannot see the changed digit, so only the comparison with a
    // fresh solve can find it.
    ASSERT_FALSE(check_table_structure(changed, example_job()).has_value());
    const std::optional<plate::table_difference> difference =
        plate::compare_with_own_solve(changed, parameters_with());
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(4, difference->line);
    EXPECT_EQ("line 4 holds \"30.000000\\x09-0.030005\\x09-0.001835\\x090.000037\\x09-9.418260\\x09"
              "-6.278840\\x09-0.002753\\x0D\\x0A\" where this job gives \"30.000000\\x09-0.030004"
              "\\x09-0.001835\\x090.000037\\x09-9.418260\\x09-6.278840\\x09-0.002753\\x0D\\x0A\"",
              plate::describe(*difference));
}

TEST(TableBytes, ATableThatEndsEarlyDiffersAtTheLineItLacks) {
    std::vector<std::string> lines = lines_of(plate_test::example_table());
    lines.pop_back();
    const std::optional<plate::table_difference> difference =
        plate::first_difference(joined(lines), plate_test::example_table());
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(6, difference->line);
    EXPECT_EQ("nothing (the table ends before it)", difference->received);
    EXPECT_TRUE(contains(difference->expected, "50.000000")) << difference->expected;
}

TEST(TableBytes, AnotherJobsTableDiffersFromItsSecondLine) {
    // Only the load differs, so the header is the same and the first row is the earliest line that
    // can differ.
    const std::string other = plate::solve_job(parameters_with("load", "2000")).table;
    const std::optional<plate::table_difference> difference =
        plate::compare_with_own_solve(other, parameters_with());
    ASSERT_TRUE(difference.has_value());
    // The first row's radius, deflection and slope are the same: 0 at the clamped start.
    EXPECT_EQ(2, difference->line);
}

TEST(TableBytes, OnlyTheBoundaryTypesThatSetTheWholeStartCanBeComputedHere) {
    for (const char* type : {"0", "1", "2"}) {
        EXPECT_TRUE(plate::can_recompute(plate::read_job_parameters(parameters_with("boundary_type", type))));
    }
    // Values on both sides of the range 0 to 2 are tried, not just the next one up.
    for (const char* type : {"3", "-1", "7"}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(plate::can_recompute(plate::read_job_parameters(parameters_with("boundary_type", type))));
        // It must throw rather than return an empty optional, since empty would mean that the
        // bytes are the same.
        EXPECT_THROW(plate::compare_with_own_solve(plate_test::example_table(),
                                                       parameters_with("boundary_type", type)),
                     plate::plate_error);
    }
}

}  // namespace
