#include "output/write_result_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "platform/platform.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <share.h>
#else
#include <pwd.h>
#include <unistd.h>

#include "support/solver_process.h"
#endif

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

// "%f" of the doubles that the longest row holds, written out digit by digit.
const std::string minus_dbl_max =
    "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
    "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
    "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
    "168738177180919299881250404026184124858368.000000";
const std::string dbl_max_over_8 =
    "22471164185778946351815927966463044599758820940730624574864684600394657597503567345073694"
    "82909585977144255736918929780802929016586118302284605844333794218962325623882206891025953"
    "06862612986661180094835635568917427880729046129028685207260699165154185343497282755180903"
    "96092272147614912485156300503273015607296.000000";
// sigma = 6 Mr = -6 DBL_MAX / 8, rounded to the nearest double.
const std::string six_eighths_of_minus_dbl_max =
    "-13482698511467367312129479396197873845762114305228733228055995651372409182865329797741243"
    "93021649941662604304835465341248196238846858600271452556890436689858916079372203349107571"
    "69935190077805414212597770433882500095045566317607227797330281696916538983960198532998148"
    "608751365696299370805041564943778068824064.000000";
// Pe = -DBL_MAX h / 2.
const std::string half_of_minus_dbl_max =
    "-89884656743115785407263711865852178399035283762922498299458738401578630390014269380294779"
    "31638343908577022947675719123211716066344473209138423377335176875849302495528827564103812"
    "27450451946644720379342542275669711522916184516114740829042796660616741373989131020723615"
    "84369088590459649940625202013092062429184.000000";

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

    const std::string expected = minus_dbl_max + "\t" + minus_dbl_max + "\t" + minus_dbl_max + "\t" +
                                 dbl_max_over_8 + "\t-" + dbl_max_over_8 + "\t" +
                                 six_eighths_of_minus_dbl_max + "\t" + half_of_minus_dbl_max + "\r\n";
    EXPECT_EQ(2223u, expected.size());  // 3 x 317 + 315 + 316 + 317 + 316, 6 tabs, CR LF
    EXPECT_EQ(expected, row);
    EXPECT_EQ(317u, longest_fixed_field) << "-DBL_MAX is the longest field";
    EXPECT_EQ(longest_fixed_field, minus_dbl_max.size());
}

TEST(FormatResultRow, NonFiniteValuesPrintAsTheCLibrarySpellsThem) {
    plate_job = plate_job_record{};  // radius 0, state 0: Mr = -(0 / 0) is NaN
    const std::string row = format(true);
    EXPECT_TRUE(std::regex_match(row, std::regex("0\\.000000\t0\\.000000\t0\\.000000\t0\\.000000\t"
                                                 "-?nan\t-?nan\t0\\.000000\r\n")))
        << row;
}

// What "%.6f" makes of `value`: the definition of a field.
std::string printf_fixed(double value) {
    char text[longest_fixed_field + 1];
    const int length = std::snprintf(text, sizeof text, "%.6f", value);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The field that format_fixed_field writes, checking that it writes nothing
// past the length it returns.
std::string fixed_field(double value) {
    char text[longest_fixed_field + 8];
    std::memset(text, '#', sizeof text);
    const std::size_t length = format_fixed_field(text, value);
    EXPECT_LE(length, longest_fixed_field);
    for (std::size_t i = length; i < sizeof text; ++i) {
        if (text[i] != '#') {
            ADD_FAILURE() << "written past the field's end at " << i;
            break;
        }
    }
    return std::string(text, std::min(length, longest_fixed_field));
}

std::string hex_of(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

double from_bits(std::uint64_t pattern) {
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
}

TEST(FormatFixedField, HardCasesAreWhatPrintfWrites) {
    const double below = -std::numeric_limits<double>::infinity();
    const double above = std::numeric_limits<double>::infinity();
    std::vector<double> cases = {
        // Zeros, and values that round to zero with their sign kept.
        0.0, -0.0, 1e-9, -1e-9, std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(), std::nextafter(DBL_MIN, 0.0),
        -std::nextafter(DBL_MIN, 0.0), DBL_MIN, -DBL_MIN,
        // Exact halves of a millionth (odd multiples of 1/128), to even
        // either way, and dyadic values that are no halves.
        0.0078125, -0.0078125, 3.0 / 128, 5.0 / 128, 7.0 / 128, 127.0 / 128, 1.0 / 64, 0.25,
        1.0 + 1.0 / 128, 999999999999.0 + 127.0 / 128, 549755813887.0 + 1.0 / 128,
        // Half a millionth, and the decimals just below and above a half unit.
        0.0000005, -0.0000005, std::nextafter(0.0000005, 0.0), std::nextafter(0.0000005, 1.0),
        0.0000015, 0.0000025, 1.0000005, 0.9999995, 0.1, 0.3, 2.675, 123456.789,
        // Where the decimals carry into the units.
        999999.9999995, std::nextafter(999999.9999995, 0.0), std::nextafter(999999.9999995, 1e7),
        -999999.9999995, 0.9999996, 9.9999995, 99999.9999999,
        // Either side of 10^12, where integer printing gives way to to_chars.
        1e12, -1e12, std::nextafter(1e12, 0.0), -std::nextafter(1e12, 0.0),
        std::nextafter(1e12, above), std::nextafter(-1e12, below), 999999999999.0, 1e11,
        123456789012.345678, 4503599627370496.0, 4503599627370495.5, 9007199254740992.0, 1e20,
        // Whole numbers and simple values.
        9.5, -9.5, 0.5, 1.0, 10.0, 42.0, 1099511627775.0, 0.001, -0.25,
        // Around the powers of two where the exact product's shift is at its
        // shortest (2^39 to 2^40), the longest that leaves a nonzero result
        // (just below 2^-20), or runs past the product.
        0x1p-11, std::nextafter(0x1p-11, 0.0), 0x1p-12, std::nextafter(0x1p-12, 0.0),
        0x1p-20, std::nextafter(0x1p-20, 0.0), 0x1p-21, std::nextafter(0x1p-21, 0.0),
        0x1p-21 * 1.05, 0x1p-22, 0x1p39, std::nextafter(0x1p40, 0.0), 0x1p40,
    };
    for (int odd = 1; odd <= 41; odd += 2) cases.push_back(0.5e-6 * odd);
    for (const double value : cases) {
        for (const double signed_value : {value, -value}) {
            EXPECT_EQ(printf_fixed(signed_value), fixed_field(signed_value)) << hex_of(signed_value);
        }
    }
}

TEST(FormatFixedField, SeededSweepIsWhatPrintfWrites) {
    std::mt19937_64 random(0x706c617465u);
    int mismatches = 0;
    const auto check = [&](double value) {
        const std::string expected = printf_fixed(value);
        const std::string field = fixed_field(value);
        if (field != expected && ++mismatches <= 10) {
            ADD_FAILURE() << hex_of(value) << ": " << field << " rather than " << expected;
        }
    };
    const std::uint64_t sign_bit = std::uint64_t{1} << 63;
    const std::uint64_t exponent_mask = std::uint64_t{0x7FF} << 52;

    // Any finite bit pattern: mostly tiny values, or huge ones of hundreds of
    // digits (slow to print, so fewer of these).
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t pattern = random();
        if ((pattern & exponent_mask) == exponent_mask) continue;
        check(from_bits(pattern));
    }

    // Spread evenly in exponent over 10^-8 to 10^13 (positive doubles are
    // ordered as their bit patterns), either sign.
    std::uint64_t smallest, largest;
    const double low_end = 1e-8, high_end = 1e13;
    std::memcpy(&smallest, &low_end, sizeof smallest);
    std::memcpy(&largest, &high_end, sizeof largest);
    for (int i = 0; i < 90000; ++i) {
        const std::uint64_t draw = random();
        const std::uint64_t pattern = smallest + (draw >> 1) % (largest - smallest + 1);
        check(from_bits(pattern | (draw & 1) << 63));
    }

    // Multiples of 2^-k for k from 1 to 60 with up to 53 significant bits,
    // and odd multiples of 1/128 (every one an exact half of a millionth) up
    // to 2^40, where the rounding goes to even.
    for (int i = 0; i < 60000; ++i) {
        const std::uint64_t draw = random();
        const int k = 1 + static_cast<int>(draw % 60);
        const std::uint64_t multiple = random() >> (11 + (draw >> 8) % 53);
        const double value = std::ldexp(static_cast<double>(multiple), -k);
        check((draw & sign_bit) != 0 ? -value : value);
    }
    for (int i = 0; i < 30000; ++i) {
        const std::uint64_t draw = random();
        const std::uint64_t odd = (draw >> (17 + draw % 40)) | 1;
        check(std::ldexp(static_cast<double>(odd), -7));
    }
    EXPECT_EQ(0, mismatches);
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

// The worked example as the shooting leaves it: load type 0, boundary type 0,
// E 206000, nu 0.3, h 3, P 1000, r 10 to 50, 4 intervals, and the start
// curvature that the tenth Newton iteration found.
void set_worked_example_start() {
    plate_job = plate_job_record{};
    plate_job.elastic_modulus = 206000;
    plate_job.poisson_ratio = 0.3;
    plate_job.thickness = 3;
    plate_job.load = 1000;
    plate_job.start_radius = 10;
    plate_job.end_radius = 50;
    plate_job.interval_count = 4;
    plate_job.pi = plate_pi;
    plate_job.step = 1;
    plate_job.rigidity = 509340.65934065933;
    plate_job.radius = 10;
    plate_job.state[2] = -0x1.817b734d42b24p-12;
}

TEST_F(WriteResultTable, WorkedExampleGivesTheDocumentedTableByteForByte) {
    set_worked_example_start();
    EXPECT_TRUE(write_result_table(40));
    EXPECT_EQ(plate_test::example_table(), read_file("OUT_M.xls"));
    EXPECT_EQ(bits(50.0), bits(plate_job.radius));
}

TEST_F(WriteResultTable, WritesHeaderSampledRowsAndSixFieldFinalRow) {
    set_table_plate(4);
    EXPECT_TRUE(write_result_table(40));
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

void keep_row(void* context, const result_row* row, bool sampled, const char* text,
              std::size_t size) {
    kept_rows& kept = *static_cast<kept_rows*>(context);
    kept.text.append(text, size);
    kept.sampled.push_back(sampled);
    // The values the sink gets are the row's: they print as its text, and the
    // record holds the moment, stress and pitch error of the row.
    ASSERT_NE(nullptr, row);
    char again[result_row_buffer_size];
    EXPECT_EQ(std::string(text, size), std::string(again, format_row_text(again, *row, sampled)));
    EXPECT_EQ(bits(row->moment), bits(plate_job.moment));
    EXPECT_EQ(bits(row->stress), bits(plate_job.stress));
    if (sampled) {
        EXPECT_EQ(bits(row->pitch_error), bits(plate_job.pitch_error));
    }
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

// Rows without their text: the same values, row for row, and the same record
// at the end; no byte is formatted.
void keep_values(void* context, const result_row* row, bool sampled, const char* text,
                 std::size_t size) {
    auto& kept = *static_cast<std::vector<std::pair<result_row, bool>>*>(context);
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0u, size);
    kept.push_back({*row, sampled});
}

TEST_F(WriteResultTable, RowsWithoutTheirTextHoldTheSameValues) {
    for (const std::int32_t intervals : {4, 1, 0, 7}) {
        set_table_plate(intervals);
        std::vector<std::pair<result_row, bool>> with_text;
        integrate_result_rows(
            step_count_for(intervals),
            [](void* context, const result_row* row, bool sampled, const char*, std::size_t) {
                static_cast<std::vector<std::pair<result_row, bool>>*>(context)->push_back(
                    {*row, sampled});
            },
            &with_text);
        const plate_job_record after_text = plate_job;

        set_table_plate(intervals);
        std::vector<std::pair<result_row, bool>> values;
        integrate_result_rows(step_count_for(intervals), keep_values, &values, false);
        ASSERT_EQ(with_text.size(), values.size()) << intervals;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const result_row& a = with_text[i].first;
            const result_row& b = values[i].first;
            EXPECT_EQ(with_text[i].second, values[i].second);
            for (const auto member : {&result_row::radius, &result_row::deflection,
                                      &result_row::slope, &result_row::curvature,
                                      &result_row::moment, &result_row::stress,
                                      &result_row::pitch_error}) {
                EXPECT_EQ(bits(a.*member), bits(b.*member)) << intervals << ", row " << i;
            }
        }
        for (const double plate_job_record::*member :
             {&plate_job_record::radius, &plate_job_record::moment, &plate_job_record::stress,
              &plate_job_record::pitch_error}) {
            EXPECT_EQ(bits(after_text.*member), bits(plate_job.*member)) << intervals;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bits(after_text.state[i]), bits(plate_job.state[i])) << intervals;
        }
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
    const bool answered = write_result_table(10);
    platform_set_sleep(previous);
    EXPECT_TRUE(answered) << "no table is left to be taken for this job's";
    EXPECT_TRUE(std::filesystem::is_directory("OUT_M.xls"));
    EXPECT_EQ(retry_attempts - 1, pauses) << "the open is retried, with a pause between tries";
    // The record ends as after any table: at the end radius, with the final row's values.
    EXPECT_EQ(bits(50.0), bits(plate_job.radius));
    EXPECT_NE(0.0, plate_job.moment);
}

TEST_F(WriteResultTable, DiscardingLeavesAnEmptyTable) {
    plate_test::write_file("OUT_M.xls", "an earlier job's table");
    EXPECT_TRUE(discard_result_table());
    EXPECT_EQ("", read_file("OUT_M.xls"));
}

// An earlier table that can be neither rewritten nor removed: on Windows one
// that another program holds open without sharing write access; elsewhere a
// read-only one in a directory that may not be written (root passes those
// checks, so under root the stages run with the effective user "nobody").
TEST_F(WriteResultTable, AnEarlierTableThatStaysIsReportedByBothStages) {
    const std::string earlier = "an earlier job's table";
    plate_test::write_file("OUT_M.xls", earlier);
    namespace fs = std::filesystem;
#ifdef _WIN32
    std::FILE* holder = _fsopen("OUT_M.xls", "rb", _SH_DENYWR);
    ASSERT_NE(nullptr, holder);
#else
    fs::permissions("OUT_M.xls", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    uid_t as_user = geteuid();
    if (as_user == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" to run the stage as";
        if (const std::string why = plate_test::unreachable_for(dir_.path(), nobody->pw_uid, nobody->pw_gid);
            !why.empty())
            GTEST_SKIP() << why;
        as_user = nobody->pw_uid;
    }
#endif
    const sleep_function previous = platform_set_sleep([](int) {});
    bool written = true, discarded = true;
    {
#ifndef _WIN32
        ASSERT_EQ(0, seteuid(as_user));
#endif
        set_table_plate(1);
        written = write_result_table(10);
        discarded = discard_result_table();
#ifndef _WIN32
        ASSERT_EQ(0, seteuid(getuid()));
#endif
    }
    platform_set_sleep(previous);
#ifdef _WIN32
    std::fclose(holder);
#endif
    EXPECT_FALSE(written) << "write_result_table vouched for a table it did not write";
    EXPECT_FALSE(discarded) << "discard_result_table vouched for a table it did not empty";
    EXPECT_EQ(earlier, read_file("OUT_M.xls"));
    EXPECT_EQ(bits(50.0), bits(plate_job.radius)) << "the integration still ran to the end";
}

}  // namespace
