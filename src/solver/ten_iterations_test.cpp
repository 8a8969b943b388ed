// The cycle arithmetic of the ten iterations on maps written out value by
// value, against the same map iterated ten times in full: fixed points,
// cycles of every length that ten iterations can close, values that never
// repeat, a repeated NaN (never taken for a repeat) and the two zeros (two
// different values).
#include "solver/ten_iterations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/test_files.h"

using plate_test::bits;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// A map given as pairs (value, next value), looked up by bits; a value it
// does not list goes to 1000 + the number of calls so far, which never
// repeats within ten.
struct listed_map {
    std::vector<std::pair<double, double>> next;
    int calls = 0;

    double operator()(double value) {
        ++calls;
        for (const auto& pair : next) {
            if (bits(pair.first) == bits(value)) return pair.second;
        }
        return 1000.0 + calls;
    }
};

struct map_case {
    const char* name;
    std::vector<std::pair<double, double>> next;
    int integrated;  // iterations until the repeat is seen
    int period;      // 0: none seen
};

const map_case maps[] = {
    {"fixed_at_once", {{0.0, 0.0}}, 1, 1},
    {"fixed_after_three", {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 3.0}}, 4, 1},
    {"two_cycle", {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 2.0}}, 4, 2},
    {"two_cycle_through_the_start", {{0.0, 5.0}, {5.0, 0.0}}, 2, 2},
    {"three_cycle", {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 1.0}}, 4, 3},
    {"five_cycle_late", {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 4.0}, {4.0, 5.0},
                         {5.0, 6.0}, {6.0, 7.0}, {7.0, 3.0}}, 8, 5},
    {"ten_cycle_closes_on_the_tenth",
     {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 4.0}, {4.0, 5.0}, {5.0, 6.0}, {6.0, 7.0},
      {7.0, 8.0}, {8.0, 9.0}, {9.0, 0.0}}, 10, 10},
    {"nine_cycle_after_one", {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 4.0}, {4.0, 5.0},
                              {5.0, 6.0}, {6.0, 7.0}, {7.0, 8.0}, {8.0, 9.0}, {9.0, 1.0}}, 10, 9},
    {"no_repeat", {}, 10, 0},
    {"negative_zero_is_not_the_start", {{0.0, -0.0}, {-0.0, -0.0}}, 2, 1},
    {"zeros_alternate", {{0.0, -0.0}, {-0.0, 0.0}}, 2, 2},
    {"a_nan_is_never_a_repeat", {{0.0, 1.0}, {1.0, nan}, {nan, nan}}, 10, 0},
    {"a_nan_then_a_value_seen_before", {{0.0, nan}, {nan, 0.0}}, 2, 2},
    {"infinity_repeats", {{0.0, -inf}, {-inf, -inf}}, 2, 1},
    {"smallest_steps_apart", {{0.0, 5e-324}, {5e-324, 1e-323}, {1e-323, 5e-324}}, 3, 2},
};

TEST(TenIterations, ReadTheTenthValueOffTheCycle) {
    for (const map_case& m : maps) {
        listed_map full{m.next};
        const iteration_outcome ten = ten_iterations(full, shooting_iterations::all_ten);
        EXPECT_EQ(10, full.calls) << m.name;
        EXPECT_EQ(10, ten.integrated) << m.name;
        EXPECT_EQ(0, ten.period) << m.name;

        listed_map until{m.next};
        const iteration_outcome found = ten_iterations(until, shooting_iterations::until_repeat);
        EXPECT_EQ(bits(ten.value), bits(found.value)) << m.name;
        EXPECT_EQ(m.integrated, found.integrated) << m.name;
        EXPECT_EQ(m.integrated, until.calls) << m.name;
        EXPECT_EQ(m.period, found.period) << m.name;
    }
}

}  // namespace
