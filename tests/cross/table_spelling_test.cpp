// The spelling of non-finite values in a table row. Infinities and zeros keep
// their signs on every platform. A NaN prints as the C library spells it: its
// sign is not part of its value, and it differs between processors (x86-64
// makes 0 / 0 a NaN with the sign bit set, AArch64 one without) and between C
// libraries (glibc prints the sign, mingw-w64 does not), so a NaN field reads
// "nan" or "-nan", and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include "job/plate_job.h"
#include "output/write_result_table.h"

namespace {

double from_bits(std::uint64_t pattern) {
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
}

std::string row_of(bool sampled) {
    char row[result_row_buffer_size];
    return std::string(row, format_result_row(row, sampled));
}

// The record at a row of the table: its radius and state, and what Mr and
// sigma_r are computed with.
void set_row_record(double radius, double w, double slope, double curvature) {
    plate_job = plate_job_record{};
    plate_job.radius = radius;
    plate_job.state[0] = w;
    plate_job.state[1] = slope;
    plate_job.state[2] = curvature;
    plate_job.poisson_ratio = 0.3;
    plate_job.thickness = 2;
    plate_job.rigidity = 1000;
}

TEST(TableSpelling, EveryNanPrintsAsNanWithAtMostASign) {
    const std::uint64_t patterns[] = {
        0x7FF8000000000000u,  // the quiet NaN of AArch64's invalid operations
        0xFFF8000000000000u,  // the one of x86-64's
        0x7FF0000000000001u,  // signalling, smallest payload
        0xFFFFFFFFFFFFFFFFu,  // sign set, largest payload
        0x7FF4000000000123u,
    };
    for (const std::uint64_t pattern : patterns) {
        const double nan = from_bits(pattern);
        set_row_record(nan, nan, nan, nan);
        const std::regex sampled("(-?nan\t){6}-?nan\r\n");
        const std::regex final_row("(-?nan\t){5}-?nan\r\n");
        EXPECT_TRUE(std::regex_match(row_of(true), sampled)) << std::hex << pattern << " " << row_of(true);
        EXPECT_TRUE(std::regex_match(row_of(false), final_row)) << std::hex << pattern << " " << row_of(false);
    }
}

TEST(TableSpelling, InfinitiesAndZerosKeepTheirSigns) {
    const double inf = from_bits(0x7FF0000000000000u);
    // w' = 0 and w'' = -0 make the bracket of Mr +0, so Mr and sigma-r are -0.
    set_row_record(10, -inf, 0.0, -0.0);
    EXPECT_EQ("10.000000\t-inf\t0.000000\t-0.000000\t-0.000000\t-0.000000\t0.000000\r\n",
              row_of(true));
    // An infinite curvature makes Mr and sigma-r infinite, of the other sign.
    set_row_record(10, inf, 0.0, inf);
    EXPECT_EQ("10.000000\tinf\t0.000000\tinf\t-inf\t-inf\r\n", row_of(false));
}

}  // namespace
