// What a finished table is checked for: the first NaN or infinity, columns
// whose six decimals show few digits, and deflections beyond thin plates.
#include "engine/table_quality.h"

#include <gtest/gtest.h>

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

TEST(TableCheck, ADeflectionAboveHalfTheThicknessIsWarnedAbout) {
    const std::string table =
        header + "1.000000\t-1.600000\t1.000000\t1.000000\t1.000000\t1.000000\t1.000000\r\n";
    EXPECT_EQ(1u, check_result_table(table, 3, "").warnings.size());
    EXPECT_EQ(0u, check_result_table(table, 3.2, "").warnings.size());
}

}  // namespace
