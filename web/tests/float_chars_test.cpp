// The floating-point conversions that the page's build uses in place of the
// standard library's (compat/float_chars.h), against the standard library's
// own std::to_chars and std::from_chars here: the same characters for every
// double, the same double for every text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "float_chars.h"

namespace {

double from_bits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The doubles the conversions meet: every kind of value (zeros, subnormals,
// the largest, infinities, NaNs of both signs), powers of two and ten and
// their neighbours, where the shortest decimal and the rounding interval are
// least regular, values of a table's size, and random bit patterns.
std::vector<double> values_to_convert() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308,
                                  2.2250738585072009e-308, 1.7976931348623157e308, inf, -inf,
                                  std::nan(""), -std::nan(""), 0.1, 0.3, 0.1 + 0.2, 1e21, 1e22,
                                  1e23, 9007199254740993.0, 123456789012345678.0, 0.5, 2.5e-7,
                                  1e15, 1.5e16, 12300000.0, 2.710505431213761e-20};
    for (int e = -1074; e <= 1023; e += 7) {
        const double power = std::ldexp(1.0, e);
        for (const double v : {power, std::nextafter(power, 0.0), std::nextafter(power, inf)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (int e = -323; e <= 308; ++e) {
        const double power = std::pow(10.0, e);
        values.push_back(power);
        values.push_back(std::nextafter(power, inf));
    }
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> table_sized(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-12, 16);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(from_bits(random()));
        values.push_back(std::ldexp(table_sized(random), exponent(random) * 3));
    }
    return values;
}

std::string standard_shortest(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string stand_in_shortest(double value) {
    char text[64];
    const char* end = plate_web::to_chars_shortest(text, text + sizeof text, value).ptr;
    return std::string(static_cast<const char*>(text), end);
}

std::string standard_fixed(double value) {
    char text[400];
    return std::string(
        text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr);
}

std::string stand_in_fixed(double value) {
    char text[400];
    const char* end = plate_web::to_chars_precision(text, text + sizeof text, value, 'f', 6).ptr;
    return std::string(static_cast<const char*>(text), end);
}

TEST(FloatChars, ShortestTextIsTheStandardLibrarys) {
    for (const double value : values_to_convert()) {
        EXPECT_EQ(standard_shortest(value), stand_in_shortest(value)) << std::hexfloat << value;
    }
}

TEST(FloatChars, SixDecimalsAreTheStandardLibrarys) {
    for (const double value : values_to_convert()) {
        EXPECT_EQ(standard_fixed(value), stand_in_fixed(value)) << std::hexfloat << value;
    }
}

TEST(FloatChars, TooLittleRoomIsReportedAsTheStandardLibraryDoes) {
    char text[4];
    EXPECT_EQ(EOVERFLOW, plate_web::to_chars_shortest(text, text + sizeof text, 0.125).error);
    EXPECT_EQ(std::errc::value_too_large, std::to_chars(text, text + sizeof text, 0.125).ec);
    EXPECT_EQ(0, plate_web::to_chars_shortest(text, text + sizeof text, 0.25).error);
}

// Fixed text as a table's six decimals spell it, and general text besides.
TEST(FloatChars, ReadingGivesTheStandardLibrarysDoubleAndEnd) {
    const std::vector<std::pair<std::string, bool>> texts = {
        {"0.000000", false},   {"-0.000000", false},    {"124.830737", false},
        {"-68.904497", false}, {"1e5", false},          {"1e5", true},
        {"2.5E-3x", true},     {"7.", false},           {".5", false},
        {"-", false},          {"x1", false},           {"1e", true},
        {"inf", false},        {"-Infinity", true},     {"nan", false},
        {"1e999", true},       {"1e-999", true},        {"123456789012345678901234567890", false},
        {"0.1000000000000000055511151231257827", false}};
    for (const auto& [text, general] : texts) {
        const std::chars_format format = general ? std::chars_format::general : std::chars_format::fixed;
        double expected = -42, actual = -42;
        const auto standard = std::from_chars(text.data(), text.data() + text.size(), expected, format);
        const plate_web::chars_result stand_in =
            plate_web::from_chars(text.data(), text.data() + text.size(), actual, general);
        EXPECT_EQ(standard.ptr - text.data(), stand_in.ptr - text.data()) << text;
        EXPECT_EQ(standard.ec == std::errc{}, stand_in.error == 0) << text;
        if (standard.ec == std::errc{}) {
            EXPECT_TRUE(expected == actual || (std::isnan(expected) && std::isnan(actual))) << text;
        }
    }
}

}  // namespace
