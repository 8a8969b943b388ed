// What a finished table is checked for: the first NaN or infinity, columns
// whose six decimals show few digits, and deflections beyond thin plates.
#include "engine/table_quality.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "support/test_files.h"

using plate::check_result_table;
using plate::table_report;

namespace {

const std::string header = "h\r\n";

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(TableCheck, TheFirstNotFiniteCellIsNamedWithTheCause) {
    const table_report report = check_result_table(
        header + "1.000000\t0.000000\t0.000000\t0.000000\t5.000000\t6.000000\t0.000000\r\n" +
            "2.000000\t1.000000\t-nan\t4.000000\tinf\t6.000000\t7.000000\r\n",
        3, "the cause");
    EXPECT_EQ("the table holds -nan in line 3, column 3 (slope): the cause", report.failure);
}

TEST(TableCheck, TheWorkedExampleWarnsOnlyAboutItsCurvatures) {
    const table_report report = check_result_table(plate_test::example_table(), 3, "");
    EXPECT_EQ("", report.failure);
    EXPECT_EQ("", joined(report.warnings));
    ASSERT_EQ(1u, report.decimal_warnings.size()) << joined(report.decimal_warnings);
    EXPECT_TRUE(plate_test::contains(report.decimal_warnings[0], "column 4 (curvature)"));
}

struct digits_case {
    const char* name;
    const char* largest;  // the column's cell of largest magnitude; the others are 0.000000
    const char* said;     // what the warning says, or "" for none
};

void PrintTo(const digits_case& c, std::ostream* out) { *out << c.name; }

class SmallColumn : public ::testing::TestWithParam<digits_case> {};

TEST_P(SmallColumn, SaysHowManyDigitsTheSixDecimalsShow) {
    // Column 2, the deflection; every other column well above 0.001.
    const std::string table = header +
                              "1.000000\t0.000000\t1.000000\t1.000000\t1.000000\t1.000000\t1.0\r\n" +
                              "2.000000\t" + GetParam().largest +
                              "\t1.000000\t1.000000\t1.000000\t1.000000\r\n";
    // A thick plate, so that no deflection here is large.
    const table_report report = check_result_table(table, 1000, "");
    if (GetParam().said[0] == '\0') {
        EXPECT_EQ("", joined(report.decimal_warnings));
        return;
    }
    EXPECT_EQ("", joined(report.warnings));
    ASSERT_EQ(1u, report.decimal_warnings.size()) << joined(report.decimal_warnings);
    const std::string& said = report.decimal_warnings[0];
    EXPECT_TRUE(plate_test::contains(said, "column 2 (deflection)"));
    EXPECT_TRUE(plate_test::contains(said, GetParam().said)) << said;
    EXPECT_TRUE(plate_test::contains(said, "smaller unit")) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallColumn,
    ::testing::Values(digits_case{"three_digits", "-0.000368", "show 3 significant digits"},
                      digits_case{"one_digit", "-0.000001", "show 1 significant digit;"},
                      digits_case{"only_a_sign", "-0.000000", "show no significant digit"},
                      digits_case{"zero_everywhere", "0.000000", ""},
                      digits_case{"at_the_limit", "0.001000", ""},
                      digits_case{"large", "-12.500000", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct advice_case {
    const char* name;
    std::optional<plate::unit_system> units;
    const char* said;
};

void PrintTo(const advice_case& c, std::ostream* out) { *out << c.name; }

class LengthAdvice : public ::testing::TestWithParam<advice_case> {};

// A deflection of few digits: the advice follows the units that the values
// are in, and names mm rather than m only where they are in m.
TEST_P(LengthAdvice, FollowsTheUnits) {
    const std::string table = header +
                              "1.000000\t0.000000\t1.000000\t1.000000\t1.000000\t1.000000\t1.0\r\n" +
                              "2.000000\t-0.000052\t1.000000\t1.000000\t1.000000\t1.000000\r\n";
    const table_report report = check_result_table(table, 1000, "", GetParam().units);
    ASSERT_EQ(1u, report.decimal_warnings.size()) << joined(report.decimal_warnings);
    const std::string& said = report.decimal_warnings[0];
    EXPECT_TRUE(plate_test::contains(said, std::string("show 2 significant digits; ") +
                                               GetParam().said +
                                               ", or use a full-precision format"))
        << said;
    if (GetParam().units != plate::unit_system::n_m) {
        EXPECT_FALSE(plate_test::contains(said, "mm rather than m")) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachUnits, LengthAdvice,
    ::testing::Values(
        advice_case{"n_mm", plate::unit_system::n_mm,
                    "the lengths are in mm already, so only a length unit smaller still "
                    "(micrometres, every value converted) shows more of it"},
        advice_case{"n_m", plate::unit_system::n_m,
                    "give the lengths in a smaller unit (mm rather than m: every value in N and "
                    "mm, with --units N-mm)"},
        advice_case{"lbf_in", plate::unit_system::lbf_in,
                    "the lengths are in inches, and mm (every value in N and mm, with --units "
                    "N-mm) show 25.4 times more of it"},
        advice_case{"none", plate::unit_system::none, "give the lengths in a smaller unit"},
        advice_case{"not_known", std::nullopt, "give the lengths in a smaller unit"}),
    [](const auto& info) { return std::string(info.param.name); });

struct rounding_case {
    const char* name;
    double slope;        // the final row's slope, printed "-0.000000"
    bool warned;         // whether column 3 is warned about
};

void PrintTo(const rounding_case& c, std::ostream* out) { *out << c.name; }

class SignsOfZero : public ::testing::TestWithParam<rounding_case> {};

// A table of one interval, clamped and guided: its slope is 0 at both rows,
// the last one a residue of rounding that prints as "-0.000000". Told the
// rows' values, the check leaves such a column alone and still warns of one
// whose values are too small for six decimals.
TEST_P(SignsOfZero, AreAColumnOfZerosWhenTheValuesAreARoundingResidue) {
    plate::table_checker checker(3, "");
    const std::string lines[] = {
        "10.000000\t0.000000\t0.000000\t-0.000368\t187.407576\t124.938384\t0.000000",
        "50.000000\t-0.051570\t-0.000000\t0.000135\t-68.888151\t-45.925434"};
    const plate::table_row rows[] = {
        {10, 0, 0, -0.000368, 187.407576, 124.938384, 0, true},
        {50, -0.051570, GetParam().slope, 0.000135, -68.888151, -45.925434, 0, false}};
    for (int i = 0; i < 2; ++i) {
        checker.take_line(lines[i], i + 2);
        checker.take_values(rows[i]);
    }
    const table_report report = checker.report();
    EXPECT_EQ(GetParam().warned, plate_test::contains(joined(report.decimal_warnings), "column 3"))
        << joined(report.decimal_warnings);
    EXPECT_TRUE(plate_test::contains(joined(report.decimal_warnings), "column 4 (curvature)"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignsOfZero,
    ::testing::Values(rounding_case{"rounding_residue", -5.421010862427522e-19, false},
                      rounding_case{"a_small_slope", -3e-7, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableCheck, SignsOfZeroWithoutTheValuesAreWarnedAbout) {
    plate::table_checker checker(3, "");
    checker.take_line("10.000000\t0.000000\t0.000000\t1.0\t1.0\t1.0\t0.000000", 2);
    checker.take_line("50.000000\t-0.051570\t-0.000000\t1.0\t1.0\t1.0", 3);
    EXPECT_TRUE(plate_test::contains(joined(checker.report().decimal_warnings),
                                     "column 3 (slope) never reaches 0.001 (largest 0.000000)"));
}

TEST(TableCheck, ADeflectionAboveHalfTheThicknessIsWarnedAbout) {
    const std::string table =
        header + "1.000000\t-1.600000\t1.000000\t1.000000\t1.000000\t1.000000\t1.000000\r\n";
    EXPECT_EQ(1u, check_result_table(table, 3, "").warnings.size());
    EXPECT_EQ(0u, check_result_table(table, 3.2, "").warnings.size());
}

}  // namespace
