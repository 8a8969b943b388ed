// The checks made before a job: every parameter file that would give a table
// of NaNs, infinities, a wrapped step count or flipped signs is refused, and
// the files that the solver reads as meant pass.
#include "engine/parameter_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "support/test_files.h"

using plate_test::example_with;
using plate::check_parameter_file;
using plate::parameter_report;

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(ParameterCheck, TheWorkedExamplePassesWithoutAWord) {
    const parameter_report report = check_parameter_file(plate_test::example_parameters);
    EXPECT_EQ("", joined(report.problems));
    EXPECT_EQ("", joined(report.warnings));
}

TEST(ParameterCheck, LeavesTheJobRecordAsItWas) {
    plate_job.thickness = -7.25;
    plate_job.interval_count = -77;
    check_parameter_file(plate_test::example_parameters);
    EXPECT_EQ(-7.25, plate_job.thickness);
    EXPECT_EQ(-77, plate_job.interval_count);
}

struct check_case {
    const char* name;
    std::string file;
    const char* fragment;  // in the one problem (or, with no problem, the one warning)
};

void PrintTo(const check_case& c, std::ostream* out) { *out << c.name; }

class Refused : public ::testing::TestWithParam<check_case> {};

TEST_P(Refused, WithOneProblemNamingTheLineAndTheValue) {
    const parameter_report report = check_parameter_file(GetParam().file);
    ASSERT_EQ(1u, report.problems.size()) << joined(report.problems);
    EXPECT_TRUE(plate_test::contains(report.problems[0], GetParam().fragment))
        << report.problems[0];
}

// Degenerate plates: each would give NaNs, infinities, a wrapped step count or
// flipped signs in the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        check_case{"zero_thickness", example_with(6, "0"), "line 6, thickness \"0\" (read as 0)"},
        check_case{"negative_thickness", example_with(6, "-3"), "thickness must be above 0"},
        check_case{"zero_modulus", example_with(4, "0"), "elastic modulus must be above 0"},
        check_case{"negative_modulus", example_with(4, "-206000"), "line 4"},
        check_case{"ratio_one", example_with(5, "1"), "between -1 and 1"},
        check_case{"ratio_minus_one", example_with(5, "-1.0"), "line 5"},
        check_case{"equal_radii", example_with(9, "10"), "no width"},
        check_case{"zero_start_radius", example_with(8, "0"), "line 8, start_radius"},
        check_case{"negative_end_radius", example_with(9, "-50"), "line 9, end_radius"},
        check_case{"zero_intervals", example_with(10, "0"), "1 to 214748364"},
        check_case{"negative_intervals", example_with(10, "-4"), "line 10"},
        check_case{"intervals_that_wrap", example_with(10, "214748365"), "(read as 214748365)"},
        check_case{"intervals_that_saturate", example_with(10, "99999999999"),
                   "(read as 2147483647)"},
        check_case{"boundary_type_four", example_with(3, "4"), "no boundary type"},
        check_case{"boundary_type_negative", example_with(3, "-1"), "line 3"},
        check_case{"load_type_two", example_with(2, "2"), "no load type"},
        check_case{"infinite_load", example_with(7, "inf"), "line 7, load \"inf\" (read as inf)"},
        check_case{"overflowing_modulus", example_with(4, "1e999"), "not a finite number"},
        check_case{"nan_radius", example_with(8, "nan"), "line 8"},
        check_case{"empty_cell", example_with(6, ""), "line 6, thickness: the third cell is empty"},
        check_case{"text_cell", example_with(4, "E"), "holds no number: \"E\""},
        check_case{"decimal_comma_in_an_integer", example_with(10, ",4"), "line 10"},
        check_case{"rigidity_overflows", example_with(6, "1e120"), "flexural rigidity"},
        check_case{"rigidity_vanishes", example_with(6, "1e-120"), "flexural rigidity"},
        check_case{"a_unit_behind_the_number", example_with(4, "206000 N/mm2"), "a unit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParameterCheck, AFileWithBlanksForTabsIsRefusedCellByCell) {
    std::string pasted = plate_test::example_parameters;
    for (char& c : pasted) {
        if (c == '\t') c = ' ';
    }
    const parameter_report report = check_parameter_file(pasted);
    EXPECT_EQ(9u, report.problems.size()) << joined(report.problems);
    EXPECT_TRUE(plate_test::contains(report.problems[0], "tabs, not blanks")) << report.problems[0];
}

TEST(ParameterCheck, NoFileAtAllIsNineMissingNumbers) {
    EXPECT_EQ(9u, check_parameter_file("").problems.size());
}

TEST(ParameterCheck, EveryProblemIsListed) {
    std::string file = example_with(6, "0");
    file.replace(file.find("load_type\t-\t0"), 13, "load_type\t-\t5");
    const parameter_report report = check_parameter_file(file);
    ASSERT_EQ(2u, report.problems.size()) << joined(report.problems);
    EXPECT_TRUE(plate_test::contains(report.problems[0], "line 2")) << report.problems[0];
    EXPECT_TRUE(plate_test::contains(report.problems[1], "line 6")) << report.problems[1];
}

class Accepted : public ::testing::TestWithParam<check_case> {};

TEST_P(Accepted, WithOneWarningOrNone) {
    const parameter_report report = check_parameter_file(GetParam().file);
    EXPECT_EQ("", joined(report.problems));
    if (GetParam().fragment[0] == '\0') {
        EXPECT_EQ("", joined(report.warnings));
    } else {
        ASSERT_EQ(1u, report.warnings.size()) << joined(report.warnings);
        EXPECT_TRUE(plate_test::contains(report.warnings[0], GetParam().fragment))
            << report.warnings[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Accepted,
    ::testing::Values(
        check_case{"inward_plate", example_with(9, "5"), ""},
        check_case{"uniform_pressure", example_with(2, "1"), ""},
        check_case{"blank_before_the_number", example_with(6, " 3"), ""},
        check_case{"largest_interval_count", example_with(10, "214748364"), ""},
        check_case{"negative_poisson_ratio", example_with(5, "-0.5"), ""},
        check_case{"crlf_line_ends", plate_test::with_crlf_line_ends(plate_test::example_parameters), ""},
        check_case{"poisson_ratio_above_a_half", example_with(5, "0.6"), "above 0.5"},
        check_case{"no_shooting", example_with(3, "3"), "previous job"},
        check_case{"blanks_at_both_ends", example_with(5, "  0.3  "), ""},
        check_case{"hole_a_hundredth_of_the_plate", example_with(8, "0.5"), ""},
        check_case{"small_clamped_hole", example_with(8, "0.49"),
                   "small hole, clamped (boundary type 0)"},
        check_case{"small_supported_hole", example_with(3, "1").replace(
                                               example_with(3, "1").find("\t10\n"), 4, "\t0.01\n"),
                   "simply supported (boundary type 1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cells of which the solver would read only the start: each refused, naming
// the line, the cell, the value the solver would read and the likely cause.
struct misread_case {
    const char* name;
    int line;
    const char* cell;
    const char* read_as;
    const char* cause;
};

void PrintTo(const misread_case& c, std::ostream* out) { *out << c.name; }

class Misread : public ::testing::TestWithParam<misread_case> {};

TEST_P(Misread, IsOneProblemNamingLineCellValueAndCause) {
    const misread_case& c = GetParam();
    const parameter_report report = check_parameter_file(example_with(c.line, c.cell));
    ASSERT_EQ(1u, report.problems.size()) << joined(report.problems);
    const std::string& problem = report.problems[0];
    EXPECT_TRUE(plate_test::contains(problem, "line " + std::to_string(c.line) + ", ")) << problem;
    EXPECT_TRUE(plate_test::contains(problem, "\"" + std::string(c.cell) + "\" (read as " +
                                                c.read_as + ")"))
        << problem;
    EXPECT_TRUE(plate_test::contains(problem, c.cause)) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, Misread,
    ::testing::Values(
        misread_case{"decimal_comma", 5, "0,3", "0", "decimal comma"},
        misread_case{"decimal_comma_in_thickness", 6, "2,5", "2", "write 2.5"},
        misread_case{"blank_digit_groups", 4, "206 000", "206", "write 206000"},
        misread_case{"apostrophe_digit_groups", 4, "206'000", "206", "write 206000"},
        misread_case{"comma_digit_groups", 4, "206,000", "206", "digit groups separated by commas"},
        misread_case{"a_unit_stuck_on", 7, "1000N", "1000", "a unit"},
        misread_case{"exponent_without_digits", 7, "1e", "1", "exponent without digits"},
        misread_case{"integer_decimal_comma", 10, "4,7", "4", "decimal comma"},
        misread_case{"integer_digit_groups", 10, "40 000", "40", "write 40000"},
        misread_case{"integer_with_a_unit", 10, "4 intervals", "4", "a unit"},
        // A whole number with an exponent or a fraction: the solver reads it
        // up to the point or the exponent, a million intervals as one.
        misread_case{"integer_with_an_exponent", 10, "1e6", "1", "for 1000000, write 1000000"},
        misread_case{"integer_with_a_fraction_and_an_exponent", 10, "1.5e3", "1",
                     "for 1500, write 1500"},
        misread_case{"integer_with_a_fraction", 10, "4.7", "4", "4.7 is no whole number"},
        misread_case{"integer_with_an_exponent_beyond_32_bits", 10, "1.5e30", "1",
                     "1.5e30 is outside the 32-bit integer range"},
        misread_case{"whole_number_with_a_point", 10, "40.0", "40", "write 40"},
        misread_case{"boundary_type_with_a_point", 3, "2.0", "2", "write 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The solver reads lines by their place: lines swapped with their names
// would run another plate.
TEST(ParameterCheck, LinesSwappedWithTheirNamesAreRefusedNamingBothLines) {
    std::string file = plate_test::example_parameters;
    const std::string thickness = "thickness\tmm\t3\n", load = "load\tN\t1000\n";
    file.replace(file.find(thickness), thickness.size() + load.size(), load + thickness);
    const parameter_report report = check_parameter_file(file);
    ASSERT_EQ(2u, report.problems.size()) << joined(report.problems);
    EXPECT_TRUE(plate_test::contains(report.problems[0],
                                   "line 6 is named \"load\", but the solver reads line 6 as "
                                   "thickness and load from line 7"))
        << report.problems[0];
    EXPECT_TRUE(plate_test::contains(report.problems[1], "line 7 is named \"thickness\""))
        << report.problems[1];
}

// The reader drops carriage returns wherever they are, so a name cell read
// through them is the name; the heading line and a missing unit cell are no
// name at all.
TEST(ParameterCheck, NamesAreReadAsTheReaderReadsThemThroughCarriageReturns) {
    struct named_case {
        const char* what;
        std::string from, to;
        const char* problem;  // "" for none
    };
    const std::string crlf = [] {
        std::string file;
        for (const char c : std::string(plate_test::example_parameters)) {
            if (c == '\n') file += '\r';
            file += c;
        }
        return file;
    }();
    const named_case cases[] = {
        {"a CR inside the name cell", "thickness\tmm", "lo\rad\tmm", "line 6 is named \"load\""},
        {"a CR inside the unit cell", "thickness\tmm", "h\tend_\rradius", "line 6 is named \"end_radius\""},
        {"a line of one cell holding a name", "thickness\tmm\t3", "load", "line 6 is named \"load\""},
        {"a name in the heading line", "name\tunit", "load\tunit", ""},
    };
    for (const named_case& c : cases) {
        for (const std::string& base : {std::string(plate_test::example_parameters), crlf}) {
            std::string file = base;
            file.replace(file.find(c.from), c.from.size(), c.to);
            std::vector<std::string> named;
            for (const std::string& problem : check_parameter_file(file).problems) {
                if (plate_test::contains(problem, " is named ")) named.push_back(problem);
            }
            const bool crlf_file = base.size() != std::string(plate_test::example_parameters).size();
            if (std::string(c.problem).empty()) {
                EXPECT_TRUE(named.empty()) << c.what << (crlf_file ? " (CRLF)" : "");
            } else {
                ASSERT_EQ(1u, named.size()) << c.what << (crlf_file ? " (CRLF)" : "");
                EXPECT_TRUE(plate_test::contains(named[0], c.problem)) << c.what << ": " << named[0];
            }
        }
    }
}

TEST(ParameterCheck, ANameInTheUnitCellCountsAndOtherTextDoesNot) {
    std::string file = plate_test::example_parameters;
    file.replace(file.find("thickness\tmm"), 12, "h\tend_radius");
    const parameter_report report = check_parameter_file(file);
    ASSERT_EQ(1u, report.problems.size()) << joined(report.problems);
    EXPECT_TRUE(plate_test::contains(report.problems[0], "line 6 is named \"end_radius\""))
        << report.problems[0];
    EXPECT_TRUE(plate_test::contains(report.problems[0], "from line 9")) << report.problems[0];
}

// The worked example's file with every tab made `separator`, and each cell
// in double quotes when `quoted`.
std::string separated_by(const std::string& separator, bool quoted = false) {
    const std::string quote = quoted ? "\"" : "";
    std::string file = quote;
    for (const char c : std::string(plate_test::example_parameters)) {
        if (c == '\t') {
            file += quote + separator + quote;
        } else if (c == '\n') {
            file += quote + "\n" + quote;
        } else {
            file += c;
        }
    }
    if (quoted) file.pop_back();
    return file;
}

// The worked example's bytes as UTF-16, each character two bytes, in either
// byte order, after a byte-order mark or not.
std::string utf16(bool little_endian, bool mark) {
    std::string file;
    if (mark) file += little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : std::string(plate_test::example_parameters)) {
        file += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return file;
}

// The worked example with `line` put in before line `before` (counting from 1).
std::string with_line_before(int before, const std::string& line) {
    std::string file = plate_test::example_parameters;
    std::size_t at = 0;
    for (int n = 1; n < before; ++n) at = file.find('\n', at) + 1;
    return file.insert(at, line + "\n");
}

// The worked example's nine lines in reverse order, under the heading.
std::string reversed_lines() {
    const std::string file = plate_test::example_parameters;
    const std::size_t heading = file.find('\n') + 1;
    std::vector<std::string> lines;
    for (std::size_t at = heading; at < file.size();) {
        const std::size_t end = file.find('\n', at);
        lines.push_back(file.substr(at, end + 1 - at));
        at = end + 1;
    }
    std::string out = file.substr(0, heading);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) out += *line;
    return out;
}

struct layout_case {
    const char* name;
    std::string file;
    std::vector<const char*> fragments;  // all in the one problem
};

void PrintTo(const layout_case& c, std::ostream* out) { *out << c.name; }

class LaidOutOtherwise : public ::testing::TestWithParam<layout_case> {};

// A file made with another separator or encoding, or with its lines moved,
// reads wrong in every cell: one problem says why, not one a cell.
TEST_P(LaidOutOtherwise, GivesOneProblemForTheWholeFile) {
    const parameter_report report = check_parameter_file(GetParam().file);
    ASSERT_EQ(1u, report.problems.size()) << joined(report.problems);
    for (const char* fragment : GetParam().fragments) {
        EXPECT_TRUE(plate_test::contains(report.problems[0], fragment))
            << fragment << " in " << report.problems[0];
    }
    EXPECT_FALSE(plate_test::contains(report.problems[0], "tabs, not blanks")) << report.problems[0];
    EXPECT_EQ("", joined(report.warnings));
}

const char in_place_names[] =
    "load_type on line 3, boundary_type on line 4, elastic_modulus on line 5, poisson_ratio on "
    "line 6, thickness on line 7, load on line 8, start_radius on line 9, end_radius on line 10, "
    "interval_count on line 11";

INSTANTIATE_TEST_SUITE_P(
    Files, LaidOutOtherwise,
    ::testing::Values(
        layout_case{"semicolons", separated_by(";"),
                    {"separated by semicolons, not tabs, as a spreadsheet's CSV export",
                     "reads every parameter as 0"}},
        layout_case{"commas", separated_by(","), {"separated by commas, not tabs"}},
        layout_case{"spreadsheet_csv_export",
                    [] {
                        std::string file = separated_by(";", true);
                        file.replace(file.find("0.3"), 3, "0,3");
                        return file;
                    }(),
                    {"separated by semicolons, not tabs, each in double quotes, with decimal "
                     "commas, as a spreadsheet's CSV export writes them",
                     "save the file as tab-separated text"}},
        layout_case{"utf16_little_endian_with_a_mark", utf16(true, true),
                    {"UTF-16 text (little-endian, with a byte-order mark)"}},
        layout_case{"utf16_big_endian_with_a_mark", utf16(false, true),
                    {"UTF-16 text (big-endian, with a byte-order mark)"}},
        layout_case{"utf16_little_endian_without_a_mark", utf16(true, false),
                    {"UTF-16 text (little-endian, without a byte-order mark)"}},
        layout_case{"utf16_big_endian_without_a_mark", utf16(false, false),
                    {"UTF-16 text (big-endian, without a byte-order mark)"}},
        layout_case{"blank_line_after_the_heading", with_line_before(2, ""),
                    {"never by its name: line 2 is blank; the names stand as ", in_place_names}},
        layout_case{"blank_line_before_the_last", with_line_before(10, "  "),
                    {"line 10 is blank", "end_radius on line 9, interval_count on line 11"}},
        layout_case{"comment_line", with_line_before(2, "# plate A"),
                    {"line 2 is a comment (\"# plate A\")", in_place_names}},
        layout_case{"lines_reversed", reversed_lines(),
                    {"do not hold the nine parameters in their order",
                     "load_type on line 10, boundary_type on line 9", "interval_count on line 2",
                     "put the nine lines right after the heading line"}},
        layout_case{"no_heading_line",
                    std::string(plate_test::example_parameters)
                        .substr(std::string(plate_test::example_parameters).find('\n') + 1),
                    {"load_type on line 1,", "interval_count on line 9"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The modulus tells N and m from N and mm: no solid is stiffer than 1e7 N/mm2
// or softer than 1e6 Pa.
TEST(ParameterCheck, AModulusThatDoesNotFitTheUnitsIsWarnedAbout) {
    using plate::unit_system;
    const std::string in_pa = example_with(4, "206e9");
    const std::string in_n_per_mm2 = plate_test::example_parameters;
    EXPECT_EQ("", joined(check_parameter_file(in_pa).warnings)) << "units not known";
    const auto pa_under_mm = check_parameter_file(in_pa, unit_system::n_mm).warnings;
    ASSERT_EQ(1u, pa_under_mm.size()) << joined(pa_under_mm);
    EXPECT_TRUE(plate_test::contains(pa_under_mm[0], "line 4, elastic_modulus \"206e9\""));
    EXPECT_TRUE(plate_test::contains(pa_under_mm[0], "--units N-m")) << pa_under_mm[0];
    const auto mm_under_m = check_parameter_file(in_n_per_mm2, unit_system::n_m).warnings;
    ASSERT_EQ(1u, mm_under_m.size()) << joined(mm_under_m);
    EXPECT_TRUE(plate_test::contains(mm_under_m[0], "--units N-mm")) << mm_under_m[0];
    EXPECT_EQ("", joined(check_parameter_file(in_pa, unit_system::n_m).warnings));
    EXPECT_EQ("", joined(check_parameter_file(in_n_per_mm2, unit_system::n_mm).warnings));
    EXPECT_EQ("", joined(check_parameter_file(in_pa, unit_system::none).warnings));
    EXPECT_EQ(pa_under_mm, plate::unit_warnings(in_pa, unit_system::n_mm));
    // At the edges: 1e7 N/mm2 and 1e6 Pa are still taken as meant.
    EXPECT_EQ("", joined(check_parameter_file(example_with(4, "1e7"), unit_system::n_mm).warnings));
    EXPECT_EQ("", joined(check_parameter_file(example_with(4, "1e6"), unit_system::n_m).warnings));
}

struct units_case {
    const char* name;
    plate::unit_system units;
    const char* modulus;
    const char* thickness;
    const char* said;  // in the one warning; "" for none
};

void PrintTo(const units_case& c, std::ostream* out) { *out << c.name; }

class UnitsOfTheValues : public ::testing::TestWithParam<units_case> {};

// Each --units against the modulus (and, between psi and Pa, the thickness)
// that its labels fit, and those they do not: the --units that fits is named.
TEST_P(UnitsOfTheValues, AreNamedWhereTheLabelsDoNotFit) {
    std::string file = example_with(4, GetParam().modulus);
    file.replace(file.find("thickness\tmm\t3"), 14, std::string("thickness\tmm\t") + GetParam().thickness);
    const std::vector<std::string> said = plate::unit_warnings(file, GetParam().units);
    if (GetParam().said[0] == '\0') {
        EXPECT_EQ("", joined(said));
        return;
    }
    ASSERT_EQ(1u, said.size()) << joined(said);
    EXPECT_TRUE(plate_test::contains(said[0], GetParam().said)) << said[0];
    EXPECT_EQ(said, check_parameter_file(file, GetParam().units).warnings);
}

using plate::unit_system;

INSTANTIATE_TEST_SUITE_P(
    EachUnits, UnitsOfTheValues,
    ::testing::Values(
        units_case{"n_mm_steel", unit_system::n_mm, "206000", "3", ""},
        units_case{"n_mm_pascal", unit_system::n_mm, "206e9", "0.003", "look like N and m, so give --units N-m"},
        units_case{"n_mm_psi", unit_system::n_mm, "30e6", "0.125",
                   "above 1e7, stiffer than any solid in N/mm^2 (steel is 206000): the numbers "
                   "look like lbf and in (steel is 30e6 psi), so give --units lbf-in, or every "
                   "value in N and mm"},
        units_case{"n_mm_psi_modulus_on_a_metre_plate", unit_system::n_mm, "30e6", "0.003",
                   "--units N-m"},
        units_case{"n_m_steel", unit_system::n_m, "2.06e11", "0.003", ""},
        units_case{"n_m_rubber", unit_system::n_m, "30e6", "0.003", ""},
        units_case{"n_m_n_per_mm2", unit_system::n_m, "206000", "3", "look like N and mm, so give --units N-mm"},
        units_case{"n_m_psi", unit_system::n_m, "30e6", "0.25",
                   "is a rubber's modulus in Pa, on a plate 0.25 m thick: the numbers look like "
                   "lbf and in (steel is 30e6 psi), so give --units lbf-in, or every value in N "
                   "and m"},
        units_case{"lbf_in_steel", unit_system::lbf_in, "30e6", "0.125", ""},
        units_case{"lbf_in_diamond", unit_system::lbf_in, "1.7e8", "0.125", ""},
        units_case{"lbf_in_pascal", unit_system::lbf_in, "2.06e11", "0.003",
                   "above 2e8, stiffer than any solid in psi (steel is 30e6): the numbers look "
                   "like N and m, so give --units N-m, or every value in lbf and in"},
        units_case{"none_names_no_unit", unit_system::none, "2.06e11", "0.003", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitsOfValues, FollowTheModulusAndTheThickness) {
    EXPECT_EQ(unit_system::n_mm, plate::units_of_values(206000, 3, unit_system::n_mm));
    EXPECT_EQ(unit_system::lbf_in, plate::units_of_values(30e6, 0.125, unit_system::n_mm));
    EXPECT_EQ(unit_system::n_m, plate::units_of_values(2.06e11, 0.003, unit_system::n_mm));
    EXPECT_EQ(unit_system::n_mm, plate::units_of_values(206000, 3, unit_system::n_m));
    EXPECT_EQ(unit_system::n_m, plate::units_of_values(2.06e11, 0.003, unit_system::lbf_in));
    EXPECT_EQ(unit_system::none, plate::units_of_values(2.06e11, 0.003, unit_system::none));
    // A modulus that is not a number above 0 says nothing of units.
    EXPECT_EQ(unit_system::n_mm, plate::units_of_values(-1, 3, unit_system::n_mm));
}

}  // namespace

namespace {

// A case job on the worked example's plate: its nine lines with `line` and
// `cell` in place (none when 0), then `case_lines`.
std::string case_file(const std::string& case_lines, int line = 0, const std::string& cell = "") {
    return (line == 0 ? std::string(plate_test::example_parameters) : example_with(line, cell)) +
           case_lines;
}

const char clamped_free[] = "outer_edge\t-\tclamped\ninner_edge\t-\tfree\npressure\t-\t0.1\n";

const char not_used[] =
    "a case job (inner_edge or outer_edge given): load_type, boundary_type and load (lines 2, 3 "
    "and 7) are not used";

TEST(CaseCheck, ASoundCaseSaysOnlyThatTheThreeAreNotUsedWhateverTheyHold) {
    for (const auto& [line, cell] : {std::pair{0, ""}, std::pair{2, "x"}, std::pair{3, "9"},
                                     std::pair{7, "0,5"}, std::pair{3, "2.5"}}) {
        const parameter_report report = check_parameter_file(case_file(clamped_free, line, cell));
        EXPECT_EQ("", joined(report.problems)) << line << " " << cell;
        ASSERT_EQ(1u, report.warnings.size()) << joined(report.warnings);
        EXPECT_TRUE(plate_test::contains(report.warnings[0], not_used)) << report.warnings[0];
        EXPECT_TRUE(report.forcible);
    }
}

TEST(CaseCheck, ASolidPlateHasARadiusOfZeroButNotTwo) {
    const std::string solid = "outer_edge\t-\tclamped\npressure\t-\t0.1\n";
    EXPECT_EQ("", joined(check_parameter_file(case_file(solid, 8, "0")).problems));
    EXPECT_EQ("", joined(check_parameter_file(case_file(solid, 9, "0")).problems));
    // Without an edge the same radius is refused as the resident solver's.
    EXPECT_TRUE(plate_test::contains(joined(check_parameter_file(example_with(8, "0")).problems),
                                     "a radius must be above 0"));
    const std::string zeros = example_with(8, "0");
    const parameter_report none = check_parameter_file(
        zeros.substr(0, zeros.find("end_radius")) + "end_radius\tmm\t0\ninterval_count\t-\t4\n" +
        solid);
    ASSERT_EQ(1u, none.problems.size()) << joined(none.problems);
    EXPECT_TRUE(plate_test::contains(none.problems[0], "a solid plate has one radius 0"))
        << none.problems[0];
    const parameter_report negative = check_parameter_file(case_file(clamped_free, 8, "-1"));
    ASSERT_EQ(1u, negative.problems.size()) << joined(negative.problems);
    EXPECT_TRUE(plate_test::contains(negative.problems[0],
                                     "line 8, start_radius \"-1\" (read as -1): a radius must "
                                     "be 0 (the centre of a solid plate) or above"));
    EXPECT_TRUE(negative.forcible);
}

TEST(CaseCheck, TheNineLineChecksStillHoldForTheValuesACaseUses) {
    const parameter_report report = check_parameter_file(case_file(clamped_free, 6, "0"));
    ASSERT_EQ(1u, report.problems.size()) << joined(report.problems);
    EXPECT_TRUE(plate_test::contains(report.problems[0], "the thickness must be above 0"));
    EXPECT_TRUE(report.forcible);
}

TEST(CaseCheck, ACaseThatCannotBeSolvedIsNoProblemThatForceSendsPast) {
    // A case line that does not read, and a plate that no solver computes.
    const parameter_report unread =
        check_parameter_file(case_file("outer_edge\t-\tclamped\npressure\t-\t0,1\n", 6, "0"));
    ASSERT_EQ(2u, unread.problems.size()) << joined(unread.problems);
    EXPECT_TRUE(plate_test::contains(unread.problems[1], "line 12, pressure \"0,1\""));
    EXPECT_FALSE(unread.forcible);

    plate::plate_case unheld;
    unheld.inner_edge = plate::edge_support::free;
    unheld.outer_edge = plate::edge_support::guided;
    const std::vector<std::string> expected = plate::case_problems(unheld, 10, 50);
    ASSERT_FALSE(expected.empty());
    const parameter_report report =
        check_parameter_file(case_file("outer_edge\t-\tguided\ninner_edge\t-\tfree\n"));
    EXPECT_EQ(joined(expected), joined(report.problems));
    EXPECT_FALSE(report.forcible);
}

TEST(CaseCheck, ASmallHoleSuggestsASolidPlateInstead) {
    const parameter_report report = check_parameter_file(case_file(clamped_free, 8, "0.1"));
    EXPECT_EQ("", joined(report.problems));
    ASSERT_EQ(2u, report.warnings.size()) << joined(report.warnings);
    EXPECT_TRUE(plate_test::contains(
        report.warnings[1],
        "line 8, start_radius \"0.1\" (read as 0.10000000000000001) is below 1/100 of line 9, "
        "end_radius \"50\" (read as 50): the inner edge is a small hole (inner_edge free), not a "
        "solid plate's centre"))
        << report.warnings[1];
    EXPECT_TRUE(plate_test::contains(report.warnings[1],
                                     "for a solid plate give start_radius 0 and leave inner_edge "
                                     "out"));
}

TEST(CaseCheck, CaseKeysWithoutAnEdgeAreWarnedAboutAsNotRead) {
    const parameter_report report =
        check_parameter_file(case_file("pressure\tN/mm2\t0.1\na note\t\tpressure\n"));
    EXPECT_EQ("", joined(report.problems));
    ASSERT_EQ(1u, report.warnings.size()) << joined(report.warnings);
    EXPECT_TRUE(plate_test::contains(report.warnings[0],
                                     "line 11 gives pressure, a case key, but no inner_edge or "
                                     "outer_edge makes this a case job"))
        << report.warnings[0];
}

}  // namespace
