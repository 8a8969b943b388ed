// The laid-out "IN_FM.txt" read by the solver's own reader: the nine values
// come back exactly as their text means, bit for bit.
#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ctl_test_support.h"
#include "input/read_parameters.h"
#include "job/plate_job.h"
#include "engine/parameter_layout.h"
#include "engine_names.h"

namespace {

std::uint64_t bits(double value) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

struct readback_case {
    const char* name;
    std::vector<std::string> values;  // in file order
};

// Test names in listings come from the case name, not the bytes of the case.
void PrintTo(const readback_case& c, std::ostream* out) { *out << c.name; }

class ReadBack : public ::testing::TestWithParam<readback_case> {
protected:
    plate_test::scoped_work_dir dir_;
};

TEST_P(ReadBack, TheSolverReadsTheSameNineValues) {
    const std::vector<std::string>& values = GetParam().values;
    std::vector<std::string> assignments;
    // Given in reverse order, to show that the file's order comes from the layout.
    for (std::size_t i = plate_ctl::parameter_count; i-- > 0;) {
        assignments.push_back(std::string(plate_ctl::parameter_fields[i].name) + "=" + values[i]);
    }
    const auto laid_out = plate_ctl::values_from_assignments(assignments);
    ctl_test::write_file("IN_FM.txt", plate_ctl::lay_out_parameter_file(laid_out));

    // A record that no case produces, so that every field is seen to be written.
    plate_job.load_type = plate_job.boundary_type = plate_job.interval_count = -77;
    plate_job.elastic_modulus = plate_job.poisson_ratio = plate_job.thickness = -7.25;
    plate_job.load = plate_job.start_radius = plate_job.end_radius = -7.25;
    ASSERT_TRUE(read_parameters());

    const auto integer = [&](int i) {
        return static_cast<std::int32_t>(std::strtol(values[i].c_str(), nullptr, 10));
    };
    const auto real = [&](int i) { return bits(std::strtod(values[i].c_str(), nullptr)); };
    EXPECT_EQ(integer(0), plate_job.load_type);
    EXPECT_EQ(integer(1), plate_job.boundary_type);
    EXPECT_EQ(real(2), bits(plate_job.elastic_modulus)) << plate_job.elastic_modulus;
    EXPECT_EQ(real(3), bits(plate_job.poisson_ratio)) << plate_job.poisson_ratio;
    EXPECT_EQ(real(4), bits(plate_job.thickness)) << plate_job.thickness;
    EXPECT_EQ(real(5), bits(plate_job.load)) << plate_job.load;
    EXPECT_EQ(real(6), bits(plate_job.start_radius)) << plate_job.start_radius;
    EXPECT_EQ(real(7), bits(plate_job.end_radius)) << plate_job.end_radius;
    EXPECT_EQ(integer(8), plate_job.interval_count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBack,
    ::testing::Values(
        readback_case{"worked_example", {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "4"}},
        readback_case{"pressure_load",
                      {"1", "2", "70000", "0.33", "1.5", "0.01", "0", "100", "20"}},
        readback_case{"exponent_and_sign_forms",
                      {"+1", "-0", "2.06E+5", ".3", "3.", "-1e3", "1e-1", "5e1", "+0004"}},
        readback_case{
            "hexadecimal_reals",
            {"0", "1", "0x1.92p+17", "0x1.3333333333333p-2", "0x3", "0x1p10", "0xA", "0x32", "8"}},
        readback_case{"negative_zero_and_tiny",
                      {"0", "0", "-0", "-0.0", "4.9406564584124654e-324", "2.2250738585072014e-308",
                       "1e-310", "1e-400", "1"}},
        readback_case{
            "largest_magnitudes",
            {"-2147483648", "2147483647", "1.7976931348623157e308", "-1.7976931348623157e308",
             "9007199254740993", "0.1000000000000000055511151231257827",
             "123456789012345678901234567890", "0.30000000000000004", "2147483647"}},
        readback_case{"long_digit_strings",
                      {"0", "0", std::string(198, '0') + "7", "0." + std::string(197, '3'), "3",
                       "1000", "10", "50", std::string(198, '0') + "4"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
