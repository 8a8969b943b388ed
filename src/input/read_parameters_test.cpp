/*
 * Checks how parameter files become the nine fields of the global plate_job. A table of file texts
 * is run twice, once through IN_FM.txt on disk and once through the in-memory reader, so both
 * paths are held to the same expected values. Each of those runs first fills the record with
 * values that no case expects, then reads, then compares a snapshot of the record. Separate tests
 * cover a read that fails, the fields a read must leave alone, and the integer conversion by
 * itself.
 */
#include "input/read_parameters.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "support/test_files.h"

using plate_test::bits;
using plate_test::parameter_file;
using plate_test::scoped_work_dir;
using plate_test::write_file;

namespace {

struct parameters {
    std::int32_t load_type, boundary_type;
    double elastic_modulus, poisson_ratio, thickness, load, start_radius, end_radius;
    std::int32_t interval_count;
};

// Returns a copy, so a later write to plate_job does not change a snapshot already taken.
parameters of_record() {
    const plate_job_record& j = plate_job;
    return {j.load_type,  j.boundary_type, j.elastic_modulus, j.poisson_ratio, j.thickness,
            j.load,       j.start_radius,  j.end_radius,      j.interval_count};
}

// The reals are compared through bits() with no tolerance, since a parsed number must match
// exactly. The value streamed after each check is there to make a failure readable.
void expect_same(const parameters& want, const parameters& got) {
    EXPECT_EQ(want.load_type, got.load_type);
    EXPECT_EQ(want.boundary_type, got.boundary_type);
    EXPECT_EQ(bits(want.elastic_modulus), bits(got.elastic_modulus)) << got.elastic_modulus;
    EXPECT_EQ(bits(want.poisson_ratio), bits(got.poisson_ratio)) << got.poisson_ratio;
    EXPECT_EQ(bits(want.thickness), bits(got.thickness)) << got.thickness;
    EXPECT_EQ(bits(want.load), bits(got.load)) << got.load;
    EXPECT_EQ(bits(want.start_radius), bits(got.start_radius)) << got.start_radius;
    EXPECT_EQ(bits(want.end_radius), bits(got.end_radius)) << got.end_radius;
    EXPECT_EQ(want.interval_count, got.interval_count);
}

// A record full of values that no case below produces, to see what a read overwrites.
const parameters untouched = {-7, -7, -7.5, -7.5, -7.5, -7.5, -7.5, -7.5, -7};

// Writes the nine parameters only; any other field of plate_job keeps what an earlier test left in
// it.
void set_record(const parameters& p) {
    plate_job_record& j = plate_job;
    j.load_type = p.load_type;
    j.boundary_type = p.boundary_type;
    j.elastic_modulus = p.elastic_modulus;
    j.poisson_ratio = p.poisson_ratio;
    j.thickness = p.thickness;
    j.load = p.load;
    j.start_radius = p.start_radius;
    j.end_radius = p.end_radius;
    j.interval_count = p.interval_count;
}

// The same numbers appear as text in example_lf and with_cell, so the three must be changed
// together.
const parameters example = {0, 0, 206000, 0.3, 3, 1000, 10, 50, 4};

std::string example_lf() {
    return parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50", "4");
}

// The example file with the third cell of line `line` replaced.
std::string with_cell(int line, const std::string& text) {
    std::vector<std::string> v = {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "4"};
    v[line - 2] = text;
    return parameter_file(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// The expected counterpart of with_cell, with the same line numbers. One double serves both kinds
// of field because it holds every 32-bit integer exactly, INT32_MIN and INT32_MAX included.
parameters example_with(int line, double value) {
    parameters p = example;
    switch (line) {
        case 2: p.load_type = static_cast<std::int32_t>(value); break;
        case 3: p.boundary_type = static_cast<std::int32_t>(value); break;
        case 4: p.elastic_modulus = value; break;
        case 5: p.poisson_ratio = value; break;
        case 6: p.thickness = value; break;
        case 7: p.load = value; break;
        case 8: p.start_radius = value; break;
        case 9: p.end_radius = value; break;
        case 10: p.interval_count = static_cast<std::int32_t>(value); break;
    }
    return p;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. Replacing "\n" by "\textra\tcells\n" puts a new
    // "\n" in, and a search from the same place would find it again without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct reader_case {
    const char* name;
    std::string file;
    parameters expected;
};

// Test names in listings come from the case name, not the bytes of the case.
void PrintTo(const reader_case& c, std::ostream* out) { *out << c.name; }

std::vector<reader_case> reader_cases() {
    const std::string lf = example_lf();
    std::vector<reader_case> cases = {
        {"lf_line_ends", lf, example},
        {"crlf_line_ends", plate_test::with_crlf_line_ends(lf), example},
        {"cr_inside_digits_is_dropped", with_cell(4, "20\r6000"), example},
        {"empty_cell_is_zero", with_cell(5, ""), example_with(5, 0.0)},
        {"empty_integer_cell_is_zero", with_cell(10, ""), example_with(10, 0)},
        {"blank_before_number_is_skipped", with_cell(5, " 0.3"), example},
        {"decimal_comma_stops_the_number", with_cell(5, "0,3"), example_with(5, 0.0)},
        {"real_in_integer_cell_stops_at_point", with_cell(3, "2.0"), example_with(3, 2)},
        {"exponent_in_integer_cell_stops", with_cell(10, "2e1"), example_with(10, 2)},
        {"unit_after_number_is_ignored", with_cell(4, "206000 N/mm2"), example},
        {"label_cell_holds_no_number", with_cell(6, "thick"), example_with(6, 0.0)},
        {"exponent_form_real", with_cell(4, "2.06e5"), example},
        {"negative_values", with_cell(8, "-10"), example_with(8, -10)},
        {"integer_saturates_high", with_cell(10, "99999999999999999999"),
         example_with(10, INT32_MAX)},
        {"integer_saturates_low", with_cell(2, "-99999999999"), example_with(2, INT32_MIN)},
        {"extra_cells_and_lines_are_ignored",
         replace_all(lf, "\n", "\textra\tcells\n") + "line 11\t\t99\nline 12\t\t98\n", example},
        {"cell_of_199_bytes_is_read_whole", with_cell(5, std::string(196, ' ') + "0.3"), example},
        {"byte_200_of_a_cell_is_dropped", with_cell(5, std::string(197, ' ') + "0.3"),
         example_with(5, 0.0)},
        {"huge_cell_is_cut_after_199_bytes", with_cell(5, "0.3" + std::string(100000, '7')),
         example_with(5, plate_test::decimal(("0.3" + std::string(196, '7')).c_str()))},
        {"eleventh_cell_is_ignored",
         replace_all(lf, "interval_count\t-\t4\n", "interval_count\t-\t4\t4\t5\t6\t7\t8\t9\t10\t11\t12\n"),
         example},
        {"many_tabs_are_ignored", replace_all(lf, "\t4\n", "\t4" + std::string(50000, '\t') + "x\n"),
         example},
        {"unterminated_last_cell_still_ends", lf.substr(0, lf.size() - 1), example},
        {"bare_cr_at_end_of_last_cell", lf.substr(0, lf.size() - 1) + "\r", example},
        {"missing_lines_read_as_zero",
         "h\nload_type\t-\t1\nboundary_type\t-\t2\nE\t-\t5\n",
         {1, 2, 5, 0, 0, 0, 0, 0, 0}},
        {"byte_ff_is_an_ordinary_character", with_cell(7, "1000\xff"), example},
        {"empty_file_reads_all_zero", "", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // A line with only two cells: the third is never written, so 0.
    std::string two_cells = replace_all(lf, "thickness\tmm\t3\n", "thickness\tmm\n");
    cases.push_back({"line_with_two_cells_reads_zero", two_cells, example_with(6, 0.0)});
    // Lines beyond the hundredth are never stored; values stand where they should.
    std::string long_file = lf;
    // The example already has ten lines, so numbering goes on from 11. Each added line has a
    // number in its third cell, where a value would be picked up if the row were not checked.
    for (int line = 11; line <= 5000; ++line) long_file += "x\ty\t" + std::to_string(line) + "\n";
    cases.push_back({"lines_after_100_are_ignored", long_file, example});
    // A file of nothing but line feeds: 100 empty lines, then everything is ignored.
    cases.push_back({"only_line_feeds", std::string(100000, '\n'), {0, 0, 0, 0, 0, 0, 0, 0, 0}});
    return cases;
}

class ReadParameters : public ::testing::TestWithParam<reader_case> {
protected:
    // Built afresh for each test before its body runs, so no case finds the IN_FM.txt of another.
    scoped_work_dir dir_;
};

TEST_P(ReadParameters, FillsTheNineFields) {
    // A field that the read skips would still hold -7 or -7.5 and fail the comparison, even where
    // zero is expected.
    set_record(untouched);
    write_file("IN_FM.txt", GetParam().file);
    ASSERT_TRUE(read_parameters());
    expect_same(GetParam().expected, of_record());
}

// A controller reads a file's bytes in memory to check them before a job; it
// must see exactly the values the solver will read from the file.
TEST_P(ReadParameters, BytesInMemoryGiveTheSameFields) {
    set_record(untouched);
    const std::string& file = GetParam().file;
    // The size is passed along with the pointer, so the empty case hands over no bytes and still
    // stores nine zeros.
    store_parameters(parameter_cells_from_bytes(file.data(), file.size()));
    expect_same(GetParam().expected, of_record());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadParameters, ::testing::ValuesIn(reader_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadParametersFile, MissingFileLeavesTheRecordAsItWas) {
    scoped_work_dir dir;
    set_record(untouched);
    EXPECT_FALSE(read_parameters());
    expect_same(untouched, of_record());
}

TEST(ReadParametersFile, DirectoryInPlaceOfTheFileCountsAsUnreadable) {
    scoped_work_dir dir;
    // Whether the open or the first read fails, read_parameters returns before it stores anything.
    std::filesystem::create_directory("IN_FM.txt");
    set_record(untouched);
    EXPECT_FALSE(read_parameters());
    expect_same(untouched, of_record());
}

TEST(ReadParametersFile, OnlyTheParameterFieldsChange) {
    scoped_work_dir dir;
    // These three are not among the parameters, so they get values that a clearing of the whole
    // record would wipe out.
    plate_job.radius = 123.0;
    plate_job.state[1] = 4.0;
    plate_job.rigidity = 5.0;
    write_file("IN_FM.txt", example_lf());
    ASSERT_TRUE(read_parameters());
    EXPECT_EQ(plate_job.radius, 123.0);
    EXPECT_EQ(plate_job.state[1], 4.0);
    EXPECT_EQ(plate_job.rigidity, 5.0);
}

struct int_case {
    const char* text;
    std::int32_t value;
};

// Both stages of saturation are covered: 2147483648 fits in 64 bits and is clamped afterwards,
// while the long row of nines already saturates in strtoll. "0x1A" gives 0 because base 10 stops
// at the x.
TEST(CellToInt32, FollowsTheDecimalRulesAndSaturates) {
    const int_case cases[] = {
        {"0", 0},           {"42", 42},        {"  \t7", 7},     {"+5", 5},
        {"-3", -3},         {"12abc", 12},     {"abc", 0},       {"", 0},
        {"0x1A", 0},        {"2147483647", INT32_MAX},           {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},            {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
    };
    // The quotes make blanks and the empty text visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(c.value, cell_to_int32(c.text)) << '"' << c.text << '"';
}

}  // namespace
