// A number written as text: the whole text one number, or none.
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "support/test_files.h"

namespace {

struct text_case {
    const char* text;
    bool number;  // the whole text is a number
    bool finite;  // and a finite one
    double value; // what it reads as, when finite
};

class NumberText : public testing::TestWithParam<text_case> {};

TEST_P(NumberText, IsANumberOnlyWhenTheConversionReachesTheEnd) {
    const text_case& c = GetParam();
    const std::optional<double> number = plate::number_in(c.text);
    const std::optional<double> finite = plate::finite_number_in(c.text);
    EXPECT_EQ(c.number, number.has_value());
    EXPECT_EQ(c.finite, finite.has_value());
    if (c.finite) {
        EXPECT_EQ(plate_test::bits(c.value), plate_test::bits(*finite));
        EXPECT_EQ(plate_test::bits(c.value), plate_test::bits(*number));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberText,
    testing::Values(text_case{"3", true, true, 3}, text_case{"-0", true, true, -0.0},
                    text_case{"0.1", true, true, 0.1}, text_case{"2.06e5", true, true, 206000},
                    text_case{" 5", true, true, 5},  // strtod skips white space before
                    text_case{"1e400", true, false, 0}, text_case{"inf", true, false, 0},
                    text_case{"-nan", true, false, 0}, text_case{"", false, false, 0},
                    text_case{" ", false, false, 0}, text_case{"5 ", false, false, 0},
                    text_case{"0,3", false, false, 0}, text_case{"1000N", false, false, 0},
                    text_case{"3 mm", false, false, 0}, text_case{".", false, false, 0},
                    text_case{"e5", false, false, 0}));

}  // namespace
