// Reading the result table's rows as numbers, as the solver writes it and as
// plate_ctl prints it.
#include "engine/result_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "engine/plate_error.h"
#include "support/test_files.h"

using plate::parse_table;

namespace {

// Equality is exact, with no tolerance: each expected value is the double that strtod gives for
// the decimal text. The size is asserted first because a failed ASSERT returns from this helper,
// which keeps rows[4] from reading past the end.
void expect_example_rows(const std::vector<plate::table_row>& rows) {
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ(10.0, rows[0].radius);
    EXPECT_EQ(0.0, rows[0].deflection);
    EXPECT_EQ(std::strtod("187.246105", nullptr), rows[0].moment);
    EXPECT_EQ(std::strtod("124.830737", nullptr), rows[0].stress);
    EXPECT_EQ(30.0, rows[2].radius);
    EXPECT_EQ(std::strtod("-0.030004", nullptr), rows[2].deflection);
    // The final row has six cells, not seven.
    EXPECT_EQ(50.0, rows[4].radius);
    EXPECT_EQ(std::strtod("-0.051586", nullptr), rows[4].deflection);
    EXPECT_EQ(std::strtod("-68.904497", nullptr), rows[4].moment);
    EXPECT_EQ(std::strtod("-45.936331", nullptr), rows[4].stress);
}

TEST(ParseTable, ReadsTheSolversTable) {
    expect_example_rows(parse_table(plate_test::example_table(), "t"));
}

TEST(ParseTable, ReadsTheTableAsRunPrintsIt) {
    // The printed text must give exactly the numbers that the solver's own table gives, so both
    // tests share one set of expectations.
    expect_example_rows(parse_table(plate_test::example_table_text(), "t"));
}

struct bad_table {
    const char* name;
    std::string table;
    const char* fragment;
};

// Test names in listings come from the case name, not the bytes of the case.
void PrintTo(const bad_table& c, std::ostream* out) { *out << c.name; }

class BadTable : public ::testing::TestWithParam<bad_table> {};

// FAIL returns from the test without throwing, so the handler sees only what parse_table threw; an
// exception of another type escapes it and fails the test.
TEST_P(BadTable, IsAFailureThatNamesTheFileAndLine) {
    try {
        parse_table(GetParam().table, "some.xls");
        FAIL() << "parsed";
    } catch (const plate::plate_error& error) {
        EXPECT_EQ(plate::exit_failed, error.status());
        const std::string message = error.what();
        // Position 0 means that the message starts with the name passed in.
        EXPECT_EQ(0u, message.find("some.xls: ")) << message;
        EXPECT_NE(std::string::npos, message.find(GetParam().fragment)) << message;
    }
}

const std::string row = "1\t2\t3\t4\t5\t6\t7\r\n";

// Five and eight cells lie just outside the accepted six and seven. The text, nan, infinite and
// empty cells sit in rows of six, so the cell itself is what fails, not the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTable,
    ::testing::Values(bad_table{"empty", "", "no rows"},
                      bad_table{"header_only", "header\r\n", "no rows"},
                      bad_table{"five_cells", "h\r\n" + row + "1\t2\t3\t4\t5\r\n", "line 3"},
                      bad_table{"eight_cells", "h\r\n1\t2\t3\t4\t5\t6\t7\t8\r\n", "line 2"},
                      bad_table{"text_cell", "h\r\n" + row + row + "1\t2\tx\t4\t5\t6\r\n",
                                "line 4"},
                      bad_table{"not_finite", "h\r\n1\t2\t3\t4\tnan\t6\r\n",
                                "line 2, column 5 holds nan: the job's numbers are not finite"},
                      bad_table{"infinite", "h\r\n" + row + "1\t-inf\t3\t4\t5\t6\r\n",
                                "line 3, column 2 holds -inf"},
                      bad_table{"empty_cell", "h\r\n1\t2\t\t4\t5\t6\r\n", "line 2"},
                      bad_table{"blank_line_inside", "h\r\n" + row + "\r\n" + row, "line 3"},
                      bad_table{"parameter_file", plate_test::example_parameters, "line 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
