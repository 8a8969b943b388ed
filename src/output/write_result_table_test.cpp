#include "output/write_result_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "job/platform.h"
#include "support/test_files.h"

using plate_test::bits;
using plate_test::read_file;
using plate_test::scoped_work_dir;

namespace {

// The record of the one-row example: r 10, w -0.25, w' 0.001, w'' -0.0002,
// nu 0.3, h 2, D 1000.
void set_row_example() {
    plate_job = plate_job_record{};
    plate_job.radius = 10;
    plate_job.state[0] = -0.25;
    plate_job.state[1] = 0.001;
    plate_job.state[2] = -0.0002;
    plate_job.poisson_ratio = 0.3;
    plate_job.thickness = 2;
    plate_job.rigidity = 1000;
}

std::string format(bool sampled) {
    char row[result_row_buffer_size];
    const std::size_t length = format_result_row(row, sampled);
    return std::string(row, length);
}

std::vector<std::string> lines_of(const std::string& table) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = table.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(table.substr(from, at - from));
    EXPECT_EQ(from, table.size()) << "every line ends in CR LF";
    return lines;
}

TEST(ResultHeader, IsTheFixedShiftJisBytesWithCrLf) {
    const unsigned char expected[] = {
        0x94, 0xBC, 0x8C, 0x61, 0x09, 0x95, 0xCF, 0x88, 0xCA, 0x09, 0x8C, 0x58, 0x8E, 0xCE,
        0x09, 0x8B, 0xC8, 0x97, 0xA6, 0x09, 0xD3, 0xB0, 0xD2, 0xDD, 0xC4, 0x4D, 0x72, 0x09,
        0x89, 0x9E, 0x97, 0xCD, 0x83, 0xD0, 0x72, 0x09, 0x83, 0x73, 0x83, 0x62, 0x83, 0x60,
        0x8C, 0xEB, 0x8D, 0xB7, 0x50, 0x65, 0x0D, 0x0A};
    ASSERT_EQ(sizeof expected, result_table_header_size);
    EXPECT_EQ(0, std::memcmp(expected, result_table_header, sizeof expected));
}

TEST(FormatResultRow, SampledRowOfTheExample) {
    set_row_example();
    const std::string row = format(true);
    EXPECT_EQ("10.000000\t-0.250000\t0.001000\t-0.000200\t0.170000\t0.255000\t0.001000\r\n", row);
    EXPECT_EQ(67u, row.size());  // 66 characters and the CR of the line end
    EXPECT_EQ(bits(0.17), bits(plate_job.moment));
    EXPECT_EQ(bits(0.255), bits(plate_job.stress));
    EXPECT_EQ(bits(0.001), bits(plate_job.pitch_error));
}

TEST(FormatResultRow, FinalRowHasNoPitchErrorAndKeepsTheLastOne) {
    set_row_example();
    plate_job.pitch_error = 42.0;
    const std::string row = format(false);
    EXPECT_EQ("10.000000\t-0.250000\t0.001000\t-0.000200\t0.170000\t0.255000\r\n", row);
    EXPECT_EQ(58u, row.size());
    EXPECT_EQ(42.0, plate_job.pitch_error);
}

TEST(FormatResultRow, ZeroBracketGivesNegativeZeroMomentAndStress) {
    // The start row of a simply supported plate: w'' = -(nu w' / r) exactly.
    set_row_example();
    plate_job.state[1] = 0.001;
    plate_job.state[2] = -((0.3 * 0.001) / 10.0);
    const std::string row = format(true);
    EXPECT_EQ(bits(-0.0), bits(plate_job.moment));
    EXPECT_EQ(bits(-0.0), bits(plate_job.stress));
    EXPECT_NE(std::string::npos, row.find("\t-0.000000\t-0.000000\t"));
}

TEST(FormatResultRow, LargeValuesPrintInFullFixedPoint) {
    set_row_example();
    plate_job.radius = 1e20;
    const std::string row = format(true);
    EXPECT_EQ(0u, row.find("100000000000000000000.000000\t"));
}

TEST(FormatResultRow, TheLongestRowsAreNotCut) {
    // Every field near DBL_MAX in size, so each prints 315 to 317 characters:
    // nu = 0 and D = 1 make Mr = -w'', and h = 1 makes sigma = 6 Mr.
    plate_job = plate_job_record{};
    plate_job.radius = -DBL_MAX;
    plate_job.state[0] = -DBL_MAX;
    plate_job.state[1] = -DBL_MAX;
    plate_job.state[2] = DBL_MAX / 8.0;
    plate_job.rigidity = 1.0;
    plate_job.poisson_ratio = 0.0;
    plate_job.thickness = 1.0;
    const std::string row = format(true);

    std::vector<char> roomy(10000);
    const int n = std::snprintf(roomy.data(), roomy.size(), "%f\t%f\t%f\t%f\t%f\t%f\t%f\r\n",
                                -DBL_MAX, -DBL_MAX, -DBL_MAX, DBL_MAX / 8.0, plate_job.moment,
                                plate_job.stress, plate_job.pitch_error);
    EXPECT_EQ(std::string(roomy.data(), n), row);
    EXPECT_GT(row.size(), 2200u);
    EXPECT_TRUE(std::isfinite(plate_job.stress));

    char field[result_row_buffer_size];
    EXPECT_EQ(static_cast<int>(longest_fixed_field), std::snprintf(field, sizeof field, "%f", -DBL_MAX));
}

TEST(FormatResultRow, NonFiniteValuesPrintAsTheCLibrarySpellsThem) {
    plate_job = plate_job_record{};  // radius 0, state 0: Mr = -(0 / 0) is NaN
    const std::string row = format(true);
    EXPECT_TRUE(std::regex_match(row, std::regex("0\\.000000\t0\\.000000\t0\\.000000\t0\\.000000\t"
                                                 "-?nan\t-?nan\t0\\.000000\r\n")))
        << row;
}

class WriteResultTable : public ::testing::Test {
protected:
    scoped_work_dir dir_;
};

// Sets the example plate (total force, clamped centre) at the start state
// of a clamped start with the given curvature.
void set_table_plate(std::int32_t interval_count) {
    plate_job = plate_job_record{};
    plate_job.poisson_ratio = 0.3;
    plate_job.thickness = 3;
    plate_job.load = 1000;
    plate_job.start_radius = 10;
    plate_job.end_radius = 50;
    plate_job.pi = plate_pi;
    plate_job.rigidity = 509340.65934065933;
    plate_job.step = 40.0 / (10.0 * interval_count);
    plate_job.radius = 10;
    plate_job.state[2] = -0.000368;
}

TEST_F(WriteResultTable, WritesHeaderSampledRowsAndSixFieldFinalRow) {
    set_table_plate(4);
    write_result_table(40);
    const std::vector<std::string> lines = lines_of(read_file("OUT_M.xls"));
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(std::string(result_table_header, result_table_header_size - 2), lines[0]);
    const char* radii[] = {"10.000000\t", "20.000000\t", "30.000000\t", "40.000000\t", "50.000000\t"};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(0u, lines[i].find(radii[i - 1])) << lines[i];
        const auto tabs = std::count(lines[i].begin(), lines[i].end(), '\t');
        EXPECT_EQ(i < 5 ? 6 : 5, tabs) << lines[i];
    }
    EXPECT_EQ(bits(50.0), bits(plate_job.radius));
}

// What a sink is handed: the table's rows, byte for byte, each while the
// record holds that row's values, and the record left as by the file writer.
struct kept_rows {
    std::string text;
    std::vector<bool> sampled;
};

void keep_row(void* context, bool sampled, const char* text, std::size_t size) {
    kept_rows& kept = *static_cast<kept_rows*>(context);
    kept.text.append(text, size);
    kept.sampled.push_back(sampled);
    // The row's values are those in the record as the sink sees it.
    char row[result_row_buffer_size];
    EXPECT_EQ(std::string(text, size), std::string(row, format_result_row(row, sampled)));
}

TEST_F(WriteResultTable, ASinkGetsTheRowsOfTheFileAndTheRecordEndsTheSame) {
    for (const std::int32_t intervals : {4, 1, 0, 7}) {
        set_table_plate(intervals);
        write_result_table(step_count_for(intervals));
        const plate_job_record after_file = plate_job;
        const std::string table = read_file("OUT_M.xls");

        set_table_plate(intervals);
        kept_rows kept;
        integrate_result_rows(step_count_for(intervals), keep_row, &kept);
        EXPECT_EQ(table, std::string(result_table_header, result_table_header_size) + kept.text)
            << intervals;
        ASSERT_EQ(static_cast<std::size_t>(std::max(intervals, 0) + 1), kept.sampled.size());
        EXPECT_FALSE(kept.sampled.back());
        EXPECT_EQ(bits(after_file.radius), bits(plate_job.radius));
        EXPECT_EQ(bits(after_file.state[2]), bits(plate_job.state[2]));
        EXPECT_EQ(bits(after_file.moment), bits(plate_job.moment));
        EXPECT_EQ(bits(after_file.pitch_error), bits(plate_job.pitch_error));
    }
}

TEST_F(WriteResultTable, NoIntervalsGiveHeaderAndFinalRowAtTheStart) {
    for (std::int32_t steps : {0, -10}) {
        set_table_plate(1);
        plate_job.pitch_error = 7.0;
        write_result_table(steps);
        const std::vector<std::string> lines = lines_of(read_file("OUT_M.xls"));
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ("10.000000\t0.000000\t0.000000\t-0.000368\t187.437363\t124.958242", lines[1]);
        EXPECT_EQ(7.0, plate_job.pitch_error);
    }
}

TEST_F(WriteResultTable, OneIntervalGivesOneSampledRowAndTheEnd) {
    set_table_plate(1);
    write_result_table(10);
    const std::vector<std::string> lines = lines_of(read_file("OUT_M.xls"));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(0u, lines[1].find("10.000000\t"));
    EXPECT_EQ(0u, lines[2].find("50.000000\t"));
}

TEST_F(WriteResultTable, StepCountNotAMultipleOfTenStillSamplesEveryTenth) {
    set_table_plate(4);
    plate_job.step = 1.0;
    write_result_table(25);  // rows before steps 1, 11 and 21, then the final row
    EXPECT_EQ(5u, lines_of(read_file("OUT_M.xls")).size());
}

TEST_F(WriteResultTable, InwardIntegrationPrintsFallingRadii) {
    set_table_plate(2);
    plate_job.radius = 50;
    plate_job.step = -2.0;
    write_result_table(20);
    const std::vector<std::string> lines = lines_of(read_file("OUT_M.xls"));
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(0u, lines[1].find("50.000000\t"));
    EXPECT_EQ(0u, lines[2].find("30.000000\t"));
    EXPECT_EQ(0u, lines[3].find("10.000000\t"));
}

TEST_F(WriteResultTable, ShorterTableReplacesALongerOneWhole) {
    set_table_plate(4);
    write_result_table(40);
    set_table_plate(1);
    write_result_table(10);
    EXPECT_EQ(3u, lines_of(read_file("OUT_M.xls")).size());
}

TEST_F(WriteResultTable, DirectoryInThePlaceOfTheTableIsLeftAloneAndTheStageReturns) {
    std::filesystem::create_directory("OUT_M.xls");
    static int pauses;
    pauses = 0;
    const sleep_function previous = platform_set_sleep([](int) { ++pauses; });
    set_table_plate(1);
    write_result_table(10);
    platform_set_sleep(previous);
    EXPECT_TRUE(std::filesystem::is_directory("OUT_M.xls"));
    EXPECT_EQ(retry_attempts - 1, pauses) << "the open is retried, with a pause between tries";
    // The record ends as after any table: at the end radius, with the final row's values.
    EXPECT_EQ(bits(50.0), bits(plate_job.radius));
    EXPECT_NE(0.0, plate_job.moment);
}

TEST_F(WriteResultTable, DiscardingLeavesAnEmptyTable) {
    plate_test::write_file("OUT_M.xls", "an earlier job's table");
    discard_result_table();
    EXPECT_EQ("", read_file("OUT_M.xls"));
}

}  // namespace
