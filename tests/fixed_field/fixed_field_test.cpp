// The table's number formatter against the C library's "%f", which defines
// what a table holds: a set of cases that are easy to get wrong, and a short
// sample of the long differential run (fixed_field_check runs 10^8 and more).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "fixed_field_cases.h"
#include "output/write_result_table.h"

namespace {

std::string formatted(double value) {
    char field[longest_fixed_field];
    return std::string(field, format_fixed_field(field, value));
}

std::string printed(double value) {
    char text[longest_fixed_field + 1];
    const int length = std::snprintf(text, sizeof text, "%f", value);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

TEST(FixedField, SpellsWhatTheTableHeld) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {-1e-9, "-0.000000"},  // negative, all six decimals zero
        {0.0078125, "0.007812"},   // exact halfway: to even, down
        {0.0234375, "0.023438"},   // exact halfway: to even, up
        {-0.0078125, "-0.007812"},
        {0.0000005, "0.000000"},   // the double lies just below the half
        {0.1234565, "0.123456"},   // and this one too
        {0.9999995, "1.000000"},   // this one just above: a carry into the units
        {2.0000000000000009, "2.000000"},
        {1e20, "100000000000000000000.000000"},
        {187.246105, "187.246105"},
        {-68.904497, "-68.904497"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, formatted(c.value)) << c.text;
}

TEST(FixedField, NonFiniteValuesAreTheCLibrarysSpelling) {
    const double values[] = {HUGE_VAL, -HUGE_VAL, fixed_field_cases::from_bits(0x7FF8000000000000u),
                             fixed_field_cases::from_bits(0xFFF8000000000000u),
                             fixed_field_cases::from_bits(0x7FF0000000000001u)};
    for (const double value : values) EXPECT_EQ(printed(value), formatted(value));
    EXPECT_EQ("inf", formatted(HUGE_VAL));
    EXPECT_EQ("-inf", formatted(-HUGE_VAL));
}

TEST(FixedField, LongestFieldsAreWholeAndExact) {
    EXPECT_EQ(longest_fixed_field, formatted(-DBL_MAX).size());
    EXPECT_EQ(printed(-DBL_MAX), formatted(-DBL_MAX));
    EXPECT_EQ(printed(DBL_MAX / 3), formatted(DBL_MAX / 3));
    EXPECT_EQ(printed(std::ldexp(1.0, -1074)), formatted(std::ldexp(1.0, -1074)));
}

// A short sample of the stream the long run checks; every kind of case is in it.
TEST(FixedField, AgreesWithPrintfOnASampleOfTheDifferentialRun) {
    const std::uint64_t count = 200000;
    std::uint64_t failures = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const double value = fixed_field_cases::value_at(i);
        const std::string expected = printed(value);
        const std::string actual = formatted(value);
        if (expected != actual && ++failures <= 10) {
            ADD_FAILURE() << "case " << i << " (bits " << std::hex
                          << fixed_field_cases::bits_of(value) << std::dec << "): \"%f\" gives "
                          << expected << ", the table " << actual;
        }
    }
    EXPECT_EQ(0u, failures);
}

TEST(FormatRowText, JoinsTheFieldsWithTabsAndEndsInCrLf) {
    const result_row row{10, -0.25, 0.001, -0.0002, 0.17, 0.255, 0.001};
    char buffer[result_row_buffer_size];
    EXPECT_EQ("10.000000\t-0.250000\t0.001000\t-0.000200\t0.170000\t0.255000\t0.001000\r\n",
              std::string(buffer, format_row_text(buffer, row, true)));
    EXPECT_EQ("10.000000\t-0.250000\t0.001000\t-0.000200\t0.170000\t0.255000\r\n",
              std::string(buffer, format_row_text(buffer, row, false)));
}

}  // namespace
